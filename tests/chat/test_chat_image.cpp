/*
 * Shrinks generated pictures with compress_image and measures the JPEG that comes back, then
 * checks that headers claiming too large a size are refused. The helpers build the inputs in code:
 * smooth gradients, noise that compresses badly, and PNG or JPEG bytes whose header promises more
 * than the data holds. The file tests write to a temporary directory because compress_image takes
 * a path, while the guard test passes bytes to check_picture_bytes and, as base64, to
 * decode_chat_picture.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "chat/ChatCipher.h"
#include "chat/ChatImage.h"
#include "support/TestSupport.h"

using namespace orvenda;

namespace {

QImage gradient(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    return img;
}

// The fixed seed gives the same pixels on each run, so the sizes compared below do not vary; noise
// leaves JPEG little to compress.
QImage noise(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(42);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, rng.generate());
    return img;
}

QByteArray encoded(const QImage& img, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    return bytes;
}

QImage decode_base64_jpeg(const std::string& b64) {
    const auto raw = base64_decode_strict(b64);
    // A null image has size 0x0, so undecodable text fails the caller's size comparison.
    if (!raw) return {};
    return QImage::fromData(QByteArray::fromStdString(*raw), "JPEG");
}

void put_be32(QByteArray& out, quint32 v) {
    for (int s = 24; s >= 0; s -= 8) out.append(static_cast<char>((v >> s) & 0xFF));
}

// The length counts the data alone, but the CRC covers type and data, hence the joined body. A
// wrong CRC could make a reader reject the chunk before the claimed size matters.
void put_chunk(QByteArray& png, const char* type, const QByteArray& data) {
    put_be32(png, static_cast<quint32>(data.size()));
    const QByteArray body = QByteArray(type) + data;
    png.append(body);
    put_be32(png, static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), body.size())));
}

// A PNG whose header promises width × height but that has almost no data behind it.
QByteArray png_header_only(quint32 width, quint32 height) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    // The explicit length keeps the zero bytes, which would otherwise end the literal after two
    // bytes.
    ihdr.append("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA
    put_chunk(png, "IHDR", ihdr);
    // qCompress puts a four-byte length before the zlib stream; PNG wants the bare stream, so
    // mid(4) drops it.
    put_chunk(png, "IDAT", qCompress(QByteArray(64, '\0')).mid(4));  // a zlib stream of a few bytes
    put_chunk(png, "IEND", {});
    return png;
}

// A real small JPEG whose frame header is rewritten to claim another size.
QByteArray jpeg_claiming(int width, int height) {
    QByteArray jpeg = encoded(gradient(16, 16), "JPEG");
    // After the two marker bytes come two length bytes and one precision byte, so the height
    // starts at offset 5 and the width at 7, high byte first: 5000 becomes 0x13 0x88.
    const int sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    // Without the marker the empty result reads as no picture, so a case expecting the size error
    // fails.
    if (sof < 0) return {};
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height & 0xFF);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
}

}  // namespace

class ChatImageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        ASSERT_TRUE(dir_.isValid());
    }
    QString save(const QImage& img, const char* name) {
        const QString path = dir_.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(img.save(path));
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(ChatImageFiles, ScalesLargePicturesIntoTheBoxAndKeepsSmallOnes) {
    struct Case {
        int w, h;
        QSize expected;
        const char* file;
    };
    // 4000x3000 shrinks by 5 to 800x600 and 900x1800 by 2.25 to 400x800; 800x800 lies on the edge
    // and stays as it is.
    const Case cases[] = {
        {4000, 3000, {800, 600}, "large.png"},
        {640, 480, {640, 480}, "small.jpg"},
        {900, 1800, {400, 800}, "tall.bmp"},
        {800, 800, {800, 800}, "edge.png"},
    };
    for (const Case& c : cases) {
        const std::string b64 = compress_image(save(gradient(c.w, c.h), c.file));
        ASSERT_FALSE(b64.empty()) << c.file;
        const QImage back = decode_base64_jpeg(b64);
        EXPECT_EQ(back.size(), c.expected) << c.file;
        // The limit applies to the JPEG bytes; their base64 text is about a third longer, up to
        // 204800 characters for 153600 bytes.
        EXPECT_LE(base64_decode_strict(b64)->size(), 150u * 1024u);
    }
}

TEST_F(ChatImageFiles, StepsQualityDownAndSendsQualityTwentyWhenNothingFits) {
    const QString path = save(noise(800, 800), "noise.png");
    const auto bytes_at = [&](int max_kb) { return base64_decode_strict(compress_image(path, max_kb))->size(); };
    const std::size_t fits = bytes_at(150);
    EXPECT_LE(fits, 150u * 1024u);
    // Far too small a limit: every quality fails and the last one is sent anyway.
    const std::size_t q20 = bytes_at(1);
    EXPECT_GT(q20, 1024u);
    EXPECT_LE(q20, fits);
    // WebP comes through the picture-format plugins.
    const QString webp = dir_.filePath(QStringLiteral("p.webp"));
    // Where no WebP writer is installed, save returns false and this check is skipped.
    if (gradient(50, 40).save(webp, "WEBP")) {
        EXPECT_EQ(decode_base64_jpeg(compress_image(webp)).size(), QSize(50, 40));
    }
}

TEST_F(ChatImageFiles, NoPictureNoText) {
    // The suffix claims PNG but the content is text; this file and a missing one both give empty
    // text.
    const QString text_file = dir_.filePath(QStringLiteral("notes.png"));
    test::write_file(text_file, "this is not a picture");
    EXPECT_EQ(compress_image(text_file), "");
    EXPECT_EQ(compress_image(dir_.filePath(QStringLiteral("missing.jpg"))), "");
}

TEST(ChatPictureGuard, RefusesHugeHeadersBeforeDecoding) {
    test::app();
    struct Case {
        QByteArray bytes;
        bool ok;
        const char* error;
        const char* what;
    };
    // 4097x4096 is 16781312 pixels, 4096 more than 4096x4096, while 4096x1 shows that a wide
    // picture can pass.
    const Case cases[] = {
        {encoded(gradient(800, 600), "JPEG"), true, "", "ordinary JPEG"},
        {encoded(gradient(4096, 1), "PNG"), true, "", "wide but small PNG"},
        {png_header_only(60000, 60000), false, "Bild zu groß (60000x60000", "PNG header claiming 60000x60000"},
        {png_header_only(4097, 4096), false, "Bild zu groß (4097x4096", "PNG header one column over the bound"},
        {jpeg_claiming(65000, 65000), false, "Bild zu groß (65000x65000", "JPEG frame claiming 65000x65000"},
        {jpeg_claiming(5000, 4000), false, "Bild zu groß (5000x4000", "JPEG frame claiming 20 Mpx"},
        {QByteArray("plain text, no picture"), false, "kein lesbares Bild", "no picture"},
        {QByteArray(), false, "kein lesbares Bild", "empty"},
    };
    for (const Case& c : cases) {
        const PictureCheck check = check_picture_bytes(c.bytes);
        EXPECT_EQ(check.ok(), c.ok) << c.what << ": " << check.error.toStdString();
        EXPECT_TRUE(c.ok || check.error.startsWith(QString::fromUtf8(c.error)))
            << c.what << ": " << check.error.toStdString();
        // The same bytes wrapped in base64 must get the same verdict, and a refusal must leave no
        // image behind.
        const ChatPicture picture = decode_chat_picture(base64_encode(c.bytes.toStdString()));
        EXPECT_EQ(picture.error.isEmpty(), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_TRUE(picture.image.isNull()) << c.what;
        }
    }
    EXPECT_EQ(decode_chat_picture("not base64!").error.toStdString(), "kein gültiges Base64");
    EXPECT_EQ(decode_chat_picture(base64_encode(encoded(gradient(30, 20), "JPEG").toStdString())).image.size(),
              QSize(30, 20));
}
