// WAV files given to --tx-wav and the built-in sounds' container format.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "audio/Wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    orvenda::WavData wav;
    QString error;
    if (orvenda::parse_wav(bytes, wav, error)) {
        const int frame = wav.channels * wav.bits_per_sample / 8;
        if (frame <= 0 || wav.data.size() % frame != 0) __builtin_trap();
    }
    return 0;
}
