/*
 * Reads and writes PCM WAV data. Reading goes from a size-limited file through a chunk parser that
 * accepts several PCM layouts, and then through a stricter check that lets only mono 16-bit audio
 * at the voice rate become samples. Writing begins with a header that claims no data, appends
 * samples while counting the bytes that really reached the file, and puts the true size into the
 * header at the end. A writer therefore has to be finished, by finish, by a new open or by its
 * destructor, before its file describes its contents.
 */
#include "audio/Wav.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "base/Constants.h"
#include "base/FileRead.h"

namespace orvenda {

namespace {

// The error text in read_voice_wav names this limit and has to change along with it.
constexpr std::size_t MAX_WAV_FILE = 64 * 1024 * 1024;
// Far beyond any file we read whole: a data size this large is a streaming writer's placeholder.
constexpr std::uint32_t STREAMING_DATA_SIZE = 0x7fff0000U;

// The caller makes sure that four bytes are present at pos. The bytes need not be aligned, and the
// result is the same on hosts of either byte order.
std::uint32_t u32_at(const QByteArray& b, qsizetype pos) {
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(b.constData()) + pos);
}
std::uint16_t u16_at(const QByteArray& b, qsizetype pos) {
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(b.constData()) + pos);
}

}  // namespace

// Walks the chunks until the data chunk, skipping unknown ones. On failure error is set and
// out.data is empty, but the format fields may already be filled in.
bool parse_wav(const QByteArray& bytes, WavData& out, QString& error) {
    out = WavData{};
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        error = QStringLiteral("not a WAV file (no RIFF/WAVE header)");
        return false;
    }
    bool have_fmt = false;
    qsizetype pos = 12;
    // Eight bytes are the chunk's name and size; fewer left over at the end are ignored.
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        const std::uint32_t size = u32_at(bytes, pos + 4);
        const qsizetype body = pos + 8;
        const qsizetype left = bytes.size() - body;
        if (id == "fmt ") {
            // Both the declared and the present length must cover the 16 bytes read below. A
            // longer format chunk is accepted and its rest is skipped.
            if (size < 16 || left < 16) {
                error = QStringLiteral("WAV file truncated in the format chunk");
                return false;
            }
            const int format = u16_at(bytes, body);
            out.channels = u16_at(bytes, body + 2);
            // Capped before the conversion, since a large unsigned rate could turn into a negative
            // int.
            out.sample_rate = static_cast<int>(std::min<std::uint32_t>(u32_at(bytes, body + 4), 1000000));
            out.bits_per_sample = u16_at(bytes, body + 14);
            // 0xFFFE (extensible) is still plain PCM for these widths when the sub-format says so; we only
            // read the simple form.
            if (format != 1) {
                error = QStringLiteral("WAV encoding %1 is not plain PCM").arg(format);
                return false;
            }
            if (out.channels < 1 || out.channels > 2 || out.sample_rate < 1000 ||
                (out.bits_per_sample != 8 && out.bits_per_sample != 16 && out.bits_per_sample != 24 &&
                 out.bits_per_sample != 32)) {
                error = QStringLiteral("unsupported WAV format: %1 channel(s), %2 Hz, %3 bit")
                            .arg(out.channels)
                            .arg(out.sample_rate)
                            .arg(out.bits_per_sample);
                return false;
            }
            have_fmt = true;
        } else if (id == "data") {
            // Without the format the size of a frame is unknown, and the division by it below
            // would be by zero.
            if (!have_fmt) {
                error = QStringLiteral("WAV data chunk before the format chunk");
                return false;
            }
            // Writers that stream to a pipe (speech programs with --stdout) cannot know the length and put a
            // placeholder near 4 GiB or 2 GiB there: such a chunk runs to the end of the file.
            const bool streaming = size >= STREAMING_DATA_SIZE;
            if (!streaming && static_cast<qint64>(size) > static_cast<qint64>(left)) {
                error = QStringLiteral("WAV file truncated: %1 of %2 data bytes present").arg(left).arg(size);
                return false;
            }
            const int frame_bytes = out.channels * out.bits_per_sample / 8;
            const qsizetype present = streaming ? left : static_cast<qsizetype>(size);
            // Drops an incomplete last frame: 10 bytes of 16-bit stereo, with 4 bytes per frame,
            // leave 8.
            const qsizetype usable = present - present % frame_bytes;
            out.data = bytes.mid(body, usable);
            return true;
        }
        // Chunks are padded to an even length.
        const qint64 next = static_cast<qint64>(body) + size + (size & 1U);
        // The sum is 64 bits wide, so a huge size cannot wrap round to an earlier position. For a
        // body at 20 and a size of 5, next is 26. A chunk reaching past the end stops the search.
        if (next > bytes.size()) break;
        pos = static_cast<qsizetype>(next);
    }
    error = have_fmt ? QStringLiteral("WAV file has no data chunk (truncated?)")
                     : QStringLiteral("WAV file has no format chunk (truncated?)");
    return false;
}

// Nothing is converted: another rate, width or channel count is refused with a message. samples is
// cleared first and filled only after the last check, so it is empty after any failure.
bool read_voice_wav(const QString& path, std::vector<std::int16_t>& samples, QString& error) {
    samples.clear();
    // Read once with the bound enforced while reading: devices and pipes report no size.
    FileRead read = read_file_bounded(QFile::encodeName(path).toStdString(), MAX_WAV_FILE);
    if (!read.bytes) {
        error =
            QStringLiteral("cannot open %1: %2")
                .arg(path, read.too_large ? QStringLiteral("larger than 64 MiB") : QString::fromStdString(read.error));
        return false;
    }
    WavData wav;
    if (!parse_wav(QByteArray::fromStdString(*read.bytes), wav, error)) {
        error = QStringLiteral("%1: %2").arg(path, error);
        return false;
    }
    if (wav.channels != 1 || wav.sample_rate != SAMPLE_RATE || wav.bits_per_sample != 16) {
        error = QStringLiteral("%1: %2 Hz, %3 channel(s), %4 bit; only 16000 Hz mono 16-bit WAV can be sent")
                    .arg(path)
                    .arg(wav.sample_rate)
                    .arg(wav.channels)
                    .arg(wav.bits_per_sample);
        return false;
    }
    if (wav.data.isEmpty()) {
        error = QStringLiteral("%1 holds no audio (empty data chunk)").arg(path);
        return false;
    }
    // The division leaves no remainder, because the parser returned whole two-byte frames.
    samples.resize(static_cast<std::size_t>(wav.data.size() / 2));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(u16_at(wav.data, static_cast<qsizetype>(i * 2)));
    return true;
}

// For 16000 Hz, one channel, 16 bits and 32000 data bytes, the block is 2, the byte rate 32000 and
// the RIFF size 32036, which is the whole file less its first 8 bytes.
QByteArray wav_header(int sample_rate, int channels, int bits, std::uint32_t data_bytes) {
    uchar p[44] = {};
    const int block = channels * bits / 8;
    std::memcpy(p, "RIFF", 4);
    qToLittleEndian<quint32>(36 + data_bytes, p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(static_cast<quint16>(channels), p + 22);
    qToLittleEndian<quint32>(static_cast<quint32>(sample_rate), p + 24);
    qToLittleEndian<quint32>(static_cast<quint32>(sample_rate * block), p + 28);
    qToLittleEndian<quint16>(static_cast<quint16>(block), p + 32);
    qToLittleEndian<quint16>(static_cast<quint16>(bits), p + 34);
    std::memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(data_bytes, p + 40);
    return QByteArray(reinterpret_cast<const char*>(p), 44);
}

WavWriter::~WavWriter() {
    finish();
}

bool WavWriter::open(const QString& path, int sample_rate, QString& error) {
    // A file still open from before is completed first, as its byte count and sample rate are
    // about to be replaced.
    finish();
    file_.setFileName(path);
    error_.clear();
    // Unbuffered, so a short write (a full disk) is seen at once and its size is known.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        error = error_ = QStringLiteral("cannot write %1: %2").arg(path, file_.errorString());
        return false;
    }
    sample_rate_ = sample_rate;
    data_bytes_ = 0;
    // The size is not known yet; finish writes the header again over this one.
    if (file_.write(wav_header(sample_rate, 1, 16, 0)) == 44) return true;
    error = error_ = QStringLiteral("cannot write %1: %2").arg(path, file_.errorString());
    file_.close();
    return false;
}

// Returns false when no file is open or a write fails. What was written before the failure stays
// counted, and the file stays open for finish to complete.
bool WavWriter::write(const std::int16_t* samples, std::size_t n) {
    if (!file_.isOpen()) return false;
    // Holds 16384 samples, so a long recording is converted to little-endian piece by piece
    // instead of being copied whole.
    uchar chunk[32768];
    std::size_t done = 0;
    while (done < n) {
        const std::size_t count = std::min<std::size_t>(n - done, sizeof(chunk) / 2);
        for (std::size_t i = 0; i < count; ++i) qToLittleEndian<qint16>(samples[done + i], chunk + 2 * i);
        // A short write is followed by another, which fails with the reason (a full disk says so then).
        const auto* bytes = reinterpret_cast<const char*>(chunk);
        qint64 left = static_cast<qint64>(count * 2);
        while (left > 0) {
            const qint64 written = file_.write(bytes, left);
            if (written <= 0) {
                error_ = file_.errorString();
                return false;
            }
            // Counted after each partial write, so the total matches the disk even if the next
            // attempt fails.
            data_bytes_ += static_cast<std::uint32_t>(written);
            bytes += written;
            left -= written;
        }
        done += count;
    }
    return true;
}

// May be called repeatedly: with no open file it does nothing and returns true, which says nothing
// about earlier writes.
bool WavWriter::finish() {
    if (!file_.isOpen()) return true;
    data_bytes_ &= ~1U;  // only whole samples count
    // Cuts off half a sample left by a short write before the header is replaced: 1001 bytes count
    // as 1000, and the file becomes 1044 bytes long.
    bool ok = file_.resize(44 + static_cast<qint64>(data_bytes_)) && file_.seek(0) &&
              file_.write(wav_header(sample_rate_, 1, 16, data_bytes_)) == 44;
    // An earlier write error is kept, since it is the actual cause.
    if (!ok && error_.isEmpty()) error_ = file_.errorString();
    file_.close();
    return ok;
}

}  // namespace orvenda
