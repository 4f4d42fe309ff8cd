/*
 * Plays the built-in sounds, which are stored as Base64 text around zlib-compressed WAV data.
 * Decoding happens on the caller's thread and its result is cached; parsing, volume scaling and
 * output run in the job given to play_sound(). Buddy sounds take the same path unless their name
 * starts with "cw_", which sends them to a Morse player instead. Decoding and playback errors end
 * in a console line.
 */
#include "audio/BuiltinSounds.h"

#include <zlib.h>

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "audio/AudioHost.h"
#include "audio/CWPlayer.h"
#include "audio/SoundPlayer.h"
#include "audio/Wav.h"
#include "base/Console.h"

namespace orvenda {

namespace {

// Guards cache, and is held during decoding too, so two threads asking for the same sound do not
// both unpack it.
std::mutex cache_lock;
std::map<QString, QByteArray> cache;

// Limits the unpacked size. It is checked after each chunk is appended, so out can pass it by at
// most one 16 KiB chunk before inflation fails.
constexpr std::size_t MAX_SOUND_BYTES = 4 * 1024 * 1024;

// Succeeds only when zlib reports the end of the stream. On failure out may hold partial data,
// which the caller must discard.
bool inflate_bytes(const QByteArray& in, QByteArray& out, QString& error) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        error = QStringLiteral("zlib init");
        return false;
    }
    // zlib declares its input pointer non-const but does not write through it, hence the
    // const_cast.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    zs.avail_in = static_cast<uInt>(in.size());
    char chunk[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof(chunk);
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(chunk, static_cast<int>(sizeof(chunk) - zs.avail_out));
        if (static_cast<std::size_t>(out.size()) > MAX_SOUND_BYTES) {
            rc = Z_MEM_ERROR;
            break;
        }
        // Room left in the chunk shows that zlib had nothing more to give. With a full chunk,
        // output may still be pending although the input is used up, so the loop runs again.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            rc = Z_DATA_ERROR;  // input ended before the stream did
            break;
        }
    }
    // The loop leaves by break rather than return so that zlib's state is freed on failure as
    // well.
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        error = QStringLiteral("zlib error %1").arg(rc);
        return false;
    }
    return true;
}

// One player serves all buddy sounds, so its pending flag also joins requests for different
// characters: a second one is dropped while the first waits or sounds.
CWPlayer& buddy_cw_player() {
    static CWPlayer player;
    return player;
}

}  // namespace

QByteArray decode_chat_sound(const QString& name) {
    std::lock_guard<std::mutex> guard(cache_lock);
    const auto hit = cache.find(name);
    if (hit != cache.end()) return hit->second;
    const auto it = BUILTIN_SOUND_DATA.find(name);
    if (it == BUILTIN_SOUND_DATA.end()) return {};
    // Invalid Base64 yields an empty array, which is why the message below falls back to "Base64"
    // when inflation left no error text.
    const QByteArray compressed =
        QByteArray::fromBase64(QByteArray(it->second), QByteArray::AbortOnBase64DecodingErrors);
    QByteArray wav;
    QString error;
    if (compressed.isEmpty() || !inflate_bytes(compressed, wav, error)) {
        console_line(QStringLiteral("Sound decode error (%1): %2")
                         .arg(name, error.isEmpty() ? QStringLiteral("Base64") : error));
        return {};
    }
    // Only successes are stored; a sound that fails is decoded, and reported, again on the next
    // request.
    cache[name] = wav;
    return wav;
}

// Works in place on little-endian samples whatever the host's byte order, and leaves an odd last
// byte alone. Truncation goes toward zero: -5 at volume 0.5 becomes -2.
void scale_pcm16(QByteArray& data, double volume) {
    auto* p = reinterpret_cast<uchar*>(data.data());
    const qsizetype n = data.size() / 2;
    for (qsizetype i = 0; i < n; ++i) {
        const double v = std::trunc(qFromLittleEndian<qint16>(p + 2 * i) * volume);
        qToLittleEndian<qint16>(static_cast<qint16>(std::clamp(v, -32768.0, 32767.0)), p + 2 * i);
    }
}

void play_chat_sound(const QString& name, double volume) {
    if (name.isEmpty() || !audio_host_ready()) return;
    const QByteArray wav_bytes = decode_chat_sound(name);
    if (wav_bytes.isEmpty()) return;
    // NaN would pass through std::clamp unchanged, so it is caught first and means full volume.
    volume = std::isnan(volume) ? 1.0 : std::clamp(volume, 0.0, 1.0);
    play_sound([wav_bytes, volume](const StopToken& token) {
        try {
            WavData wav;
            QString error;
            AudioError err;
            AudioStream stream;
            if (!parse_wav(wav_bytes, wav, error)) {
                console_line(QStringLiteral("Sound play error: %1").arg(error));
            } else if (wav.bits_per_sample != 16 || wav.channels != 1) {
                console_line(
                    QStringLiteral("Sound play error: %1 bit, %2 channels").arg(wav.bits_per_sample).arg(wav.channels));
            } else if (!stream.open(AudioStream::Direction::Output, -1, AudioStream::Format::Int16, 1, wav.sample_rate,
                                    0, err)) {
                console_line(QStringLiteral("Sound play error: %1").arg(err.text));
            } else {
                if (volume < 0.99) scale_pcm16(wav.data, volume);
                const long frames = static_cast<long>(wav.data.size() / 2);
                if (write_in_blocks(stream, wav.data.constData(), frames, 2, token, err))
                    stream.drain_and_close();
                else if (!token.stop_requested())
                    console_line(QStringLiteral("Sound play error: %1").arg(err.text));
            }
        } catch (const std::exception& e) {
            console_line(QStringLiteral("Sound play error: %1").arg(QString::fromUtf8(e.what())));
        }
    });
}

void play_buddy_sound(const QString& sound, double volume) {
    if (sound.isEmpty() || sound == QLatin1String("off")) return;
    if (sound.startsWith(QLatin1String("cw_"))) {
        CWPlayer& cw = buddy_cw_player();
        // Full volume gives 0.15, the player's own default, and 0.5 gives 0.075. It is set before
        // play(), which computes the samples from it.
        cw.volume = 0.15 * (std::isnan(volume) ? 1.0 : std::clamp(volume, 0.0, 1.0));
        cw.play(sound.mid(3));
        return;
    }
    play_chat_sound(sound, volume);
}

}  // namespace orvenda
