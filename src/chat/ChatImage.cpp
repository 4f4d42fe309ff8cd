/*
 * Turns picture files into Base64 text small enough for a chat message, and turns received Base64
 * text back into pictures. Outgoing pictures are shrunk once and then encoded at falling quality
 * until they fit. Incoming text passes a length limit, strict Base64 decoding and a header check
 * before any pixel is decoded; the check function stops there, the decoding function goes on with
 * the same bytes. Nothing is shared between calls, and failures come back as empty text or an
 * error string.
 */
#include "chat/ChatImage.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <cmath>

#include "base/Console.h"
#include "chat/ChatCipher.h"

namespace orvenda {

namespace {

// An empty array means the encoder failed; compress_image relies on that to tell a failure from a
// small result.
QByteArray encode_jpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image)) return {};
    return bytes;
}

}  // namespace

std::string compress_image(const QString& file_path, int max_kb, int max_px) {
    QImageReader reader(file_path);
    // Must be set before read(): it applies the orientation stored in the file, so the new JPEG is
    // upright without that metadata.
    reader.setAutoTransform(true);
    const QImage original = reader.read();
    if (original.isNull()) {
        console_line(QStringLiteral("Chat-Image: Datei nicht lesbar: %1 (%2)").arg(file_path, reader.errorString()));
        return {};
    }
    QImage image = original;
    // Pictures are only ever shrunk: 1600x1200 with max_px 800 becomes 800x600, while 640x480
    // stays as it is.
    if (image.width() > max_px || image.height() > max_px)
        image = original.scaled(max_px, max_px, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    static constexpr int QUALITIES[] = {80, 65, 50, 35, 20};
    QByteArray jpeg;
    // Each try encodes the scaled image afresh, so the losses of one quality do not add to those
    // of the next.
    for (int quality : QUALITIES) {
        jpeg = encode_jpeg(image, quality);
        console_line(QStringLiteral("Chat-Image: %1x%2 → %3x%4 q=%5 → %6KB")
                         .arg(original.width())
                         .arg(original.height())
                         .arg(image.width())
                         .arg(image.height())
                         .arg(quality)
                         .arg(static_cast<long long>(std::nearbyint(jpeg.size() / 1024.0))));
        // With max_kb 150 the limit is 153600 bytes. A failed encoding is empty and must not count
        // as fitting.
        if (!jpeg.isEmpty() && jpeg.size() <= static_cast<qint64>(max_kb) * 1024) break;
    }
    if (jpeg.isEmpty()) return {};
    return base64_encode(std::string_view(jpeg.constData(), static_cast<std::size_t>(jpeg.size())));
}

PictureCheck check_picture_bytes(const QByteArray& bytes) {
    PictureCheck out;
    QByteArray copy = bytes;  // QBuffer wants a mutable array; the copy shares the data
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead()) {
        out.error = QStringLiteral("kein lesbares Bild");
        return out;
    }
    out.size = reader.size();
    if (!out.size.isValid() || out.size.isEmpty()) {
        out.error = QStringLiteral("Bildgröße nicht lesbar");
        return out;
    }
    // Widened before multiplying, since 65536x65536 would overflow an int. The area counts, not
    // the sides: 8192x2048 equals the limit and passes.
    const qint64 pixels = qint64(out.size.width()) * out.size.height();
    if (pixels > CHAT_PICTURE_MAX_PIXELS)
        out.error = QStringLiteral("Bild zu groß (%1x%2, höchstens 4096x4096 Pixel)")
                        .arg(out.size.width())
                        .arg(out.size.height());
    return out;
}

namespace {

// Keeps the decoded bytes beside their check, so decode_chat_picture need not decode the Base64 a
// second time.
struct PictureBytes {
    QByteArray bytes;
    PictureCheck check;
};

PictureBytes picture_bytes(const std::string& base64_text) {
    PictureBytes out;
    if (base64_text.size() > CHAT_PICTURE_MAX_BASE64) {
        out.check.error = QStringLiteral("Bilddaten zu groß");
        return out;
    }
    const std::optional<std::string> raw = base64_decode_strict(base64_text);
    if (!raw) {
        out.check.error = QStringLiteral("kein gültiges Base64");
        return out;
    }
    out.bytes = QByteArray(raw->data(), static_cast<int>(raw->size()));
    out.check = check_picture_bytes(out.bytes);
    return out;
}

}  // namespace

PictureCheck check_chat_picture(const std::string& base64_text) {
    return picture_bytes(base64_text).check;
}

ChatPicture decode_chat_picture(const std::string& base64_text, const QSize& fit) {
    ChatPicture out;
    PictureBytes picture = picture_bytes(base64_text);
    if (!picture.check.ok()) {
        out.error = picture.check.error;
        return out;
    }
    QBuffer buffer(&picture.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = picture.check.size;
    // The scaled size has to be set before read(). Rounding can bring a side to zero: 10000x10
    // fitted into 100x100 gives 100x0, which expandedTo raises to 100x1.
    if (fit.isValid() && (size.width() > fit.width() || size.height() > fit.height()))
        reader.setScaledSize(size.scaled(fit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    out.image = reader.read();
    if (out.image.isNull()) out.error = QStringLiteral("Bild nicht lesbar (%1)").arg(reader.errorString());
    return out;
}

}  // namespace orvenda
