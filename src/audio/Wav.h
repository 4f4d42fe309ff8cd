#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <vector>

namespace orvenda {

// A PCM WAV file: header facts and the raw little-endian sample bytes.
struct WavData {
    int channels = 0;
    int sample_rate = 0;
    int bits_per_sample = 0;
    QByteArray data;
};

// Parses RIFF/WAVE with an uncompressed PCM "fmt " chunk (8, 16, 24 or 32 bits, 1 or 2 channels). Unknown
// chunks are skipped; a "data" chunk shorter than announced is refused as truncated. False with a reason.
bool parse_wav(const QByteArray& bytes, WavData& out, QString& error);

// Reads a file (at most 64 MiB) and checks it is 16 kHz mono 16-bit, the voice format.
bool read_voice_wav(const QString& path, std::vector<std::int16_t>& samples, QString& error);

QByteArray wav_header(int sample_rate, int channels, int bits, std::uint32_t data_bytes);

// Writes 16-bit mono samples as they arrive; the sizes in the header are fixed up by finish() (and the
// destructor), so a recording cut short is still a valid file. After a failed write (a full disk) the file is
// cut back to the whole samples that reached it, so its header always tells what it holds.
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool open(const QString& path, int sample_rate, QString& error);
    bool write(const std::int16_t* samples, std::size_t n);
    bool finish();
    bool is_open() const { return file_.isOpen(); }
    std::uint32_t data_bytes() const { return data_bytes_; }
    // Why the last write or finish failed.
    const QString& error() const { return error_; }

private:
    QFile file_;
    int sample_rate_ = 0;
    std::uint32_t data_bytes_ = 0;
    QString error_;
};

}  // namespace orvenda
