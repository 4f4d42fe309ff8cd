#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <string>

namespace orvenda {

// A received picture is someone else's data: its header can promise any size, and decoding allocates that
// much. Anything larger than 4096 × 4096 pixels (64 MB decoded at 4 bytes per pixel) is refused before decoding;
// the program itself never sends more than 800 × 800.
inline constexpr qint64 CHAT_PICTURE_MAX_PIXELS = qint64(4096) * 4096;
// The Base64 text of a received picture is refused above this before it is even decoded.
inline constexpr std::size_t CHAT_PICTURE_MAX_BASE64 = 16u * 1024u * 1024u;

// Reads a picture file, scales it into max_px × max_px and encodes it as JPEG at the first quality of
// 80, 65, 50, 35, 20 that fits max_kb (quality 20 regardless); returns its Base64, or empty text when
// the file is no readable picture. Writes one console line per try.
std::string compress_image(const QString& file_path, int max_kb = 150, int max_px = 800);

struct PictureCheck {
    QSize size;     // as the header says; invalid when it could not be read
    QString error;  // empty when the picture may be decoded
    bool ok() const { return error.isEmpty(); }
};
// Looks at the header only: refuses data that is no picture and pictures above the bounds.
PictureCheck check_picture_bytes(const QByteArray& bytes);

struct ChatPicture {
    QImage image;
    QString error;  // empty on success
};
// The header check of the Base64 picture text of a received message, without decoding the picture.
PictureCheck check_chat_picture(const std::string& base64_text);
// Decodes it after that check. With `fit` the decoder itself scales it down into fit (aspect kept): a big
// picture shown small never exists at full size. Slow for big pictures: off the window's thread.
ChatPicture decode_chat_picture(const std::string& base64_text, const QSize& fit = QSize());

}  // namespace orvenda
