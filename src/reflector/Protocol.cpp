/*
 * Converts between the reflector's byte layouts and C++ values, in both directions, for the TCP
 * frames and the UDP datagrams. Outgoing payloads are built from put16, put32 and put_string and
 * then wrapped by encode_frame; incoming bytes go through FrameStream, which cuts them into frames
 * whose payloads the parse functions read. Numbers are written high byte first, and strings carry
 * a 16-bit length in front. The payload parsers check the length before they read, and a payload
 * that is too short yields an empty or partial result instead of an exception. The last part
 * builds the node information as pure ASCII JSON.
 */
#include "reflector/Protocol.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cstring>

#include "base/Console.h"

namespace orvenda::reflector {

void put16(QByteArray& out, std::uint16_t v) {
    out.append(static_cast<char>(v >> 8));
    out.append(static_cast<char>(v & 0xff));
}

void put32(QByteArray& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v >> 16));
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
}

void put_string(QByteArray& out, const QByteArray& bytes) {
    // The length field has 16 bits. Without the cut, 65536 bytes would be announced as 0 and the
    // text would be read as the following fields.
    const int n = std::min(bytes.size(), 65535);
    put16(out, static_cast<std::uint16_t>(n));
    out.append(bytes.constData(), n);
}

QByteArray encode_frame(std::uint16_t type, const QByteArray& payload) {
    QByteArray out;
    out.reserve(static_cast<int>(FRAME_HEADER_BYTES) + payload.size());
    // The size counts the two type bytes and the payload but not itself: a payload of 4 bytes
    // gives size 6 and a frame of 10 bytes.
    put32(out, static_cast<std::uint32_t>(payload.size()) + 2);
    put16(out, type);
    out.append(payload);
    return out;
}

// Reads six bytes without a check, so the caller must have made sure that they are there, as
// next() does.
FrameHeader parse_frame_header(const std::uint8_t* p) {
    return {be32(p), be16(p + 4)};
}

// Moves the rest to the front only when at least half of the buffer is consumed: of 100 bytes,
// pos_ at 40 leaves them in place, at 50 the remaining 50 move. So small frames do not each cost a
// move of the whole buffer.
void FrameStream::feed(const char* data, std::size_t n) {
    // Drop what has been consumed before growing, so a long stream never keeps old frames alive.
    if (pos_ > 0 && pos_ >= static_cast<std::size_t>(buf_.size()) / 2) {
        buf_.remove(0, static_cast<int>(pos_));
        pos_ = 0;
    }
    buf_.append(data, static_cast<int>(n));
}

// Meant to be called again after each Frame until it returns NeedMore. The output frame is written
// only when the result is Frame.
FrameStream::Result FrameStream::next(Frame& out, std::uint32_t* bad_size) {
    const std::size_t avail = buffered();
    if (avail < FRAME_HEADER_BYTES) return Result::NeedMore;
    const auto* p = reinterpret_cast<const std::uint8_t*>(buf_.constData()) + pos_;
    const FrameHeader h = parse_frame_header(p);
    if (!h.valid()) {
        if (bad_size) *bad_size = h.size;
        // Only the header is skipped, because an invalid size does not tell where the next frame
        // begins.
        pos_ += FRAME_HEADER_BYTES;
        return Result::BadSize;
    }
    // pos_ stays where it is, so the same header is read again once more bytes have arrived. With
    // a payload of 4 bytes, 8 buffered bytes are too few and 10 are enough.
    if (avail < FRAME_HEADER_BYTES + h.payload_size()) return Result::NeedMore;
    out.type = h.type;
    // A copy of its own, so the frame stays valid when feed() later moves or reallocates the
    // buffer.
    out.payload = QByteArray(reinterpret_cast<const char*>(p) + FRAME_HEADER_BYTES, static_cast<int>(h.payload_size()));
    pos_ += FRAME_HEADER_BYTES + h.payload_size();
    return Result::Frame;
}

QByteArray proto_ver_payload(std::uint16_t major, std::uint16_t minor) {
    QByteArray out;
    put16(out, major);
    put16(out, minor);
    return out;
}

QByteArray auth_digest(const QByteArray& key, const QByteArray& challenge) {
    // Qt takes the message first and the key second, the reverse of this function's parameters.
    // The result is an HMAC-SHA1 of 20 bytes.
    return QMessageAuthenticationCode::hash(challenge, key, QCryptographicHash::Sha1);
}

QByteArray auth_response_payload(const QString& call, const QByteArray& digest) {
    QByteArray out;
    put_string(out, call.toUtf8());
    put_string(out, digest);
    return out;
}

QByteArray select_tg_payload(std::uint32_t tg) {
    QByteArray out;
    put32(out, tg);
    return out;
}

QByteArray tg_monitor_payload(const std::vector<std::uint32_t>& tgs) {
    QByteArray out;
    // The same n serves as count and loop limit, so the announced number matches the entries even
    // when a longer list is cut.
    const std::size_t n = std::min(tgs.size(), MONITOR_TGS_MAX);
    put16(out, static_cast<std::uint16_t>(n));
    for (std::size_t i = 0; i < n; ++i) put32(out, tgs[i]);
    return out;
}

QByteArray request_qsy_payload(std::uint32_t tg) {
    return select_tg_payload(tg);
}

QByteArray node_info_payload(const std::string& json_ascii) {
    QByteArray out;
    put_string(out, QByteArray::fromStdString(json_ascii));
    return out;
}

QByteArray talker_payload(std::uint32_t tg, const QByteArray& call) {
    QByteArray out;
    put32(out, tg);
    put_string(out, call);
    return out;
}

// Keeps what could be read: below 4 bytes nothing is set, and with a missing or bad call length
// only tg is. Example: 00 00 00 5B 00 03 41 42 43 gives tg 91 and call ABC.
Talker parse_talker(const QByteArray& payload) {
    Talker t;
    const auto* p = reinterpret_cast<const std::uint8_t*>(payload.constData());
    const auto n = static_cast<std::size_t>(payload.size());
    if (n < 4) return t;
    t.tg = be32(p);
    if (n < 6) return t;
    const std::size_t len = be16(p + 4);
    // n is at least 6 here, so n - 6 cannot wrap around.
    if (len < 1 || len > static_cast<std::size_t>(TALKER_CALL_MAX) || n - 6 < len) return t;
    // Invalid UTF-8 sequences are dropped rather than replaced; so are bidirectional controls, with which a
    // callsign could turn the rest of a log line around.
    QString call;
    const QString decoded = QString::fromUtf8(payload.constData() + 6, static_cast<int>(len));
    call.reserve(decoded.size());
    for (QChar c : decoded)
        if (c != QChar::ReplacementCharacter && !is_bidi_control(c.unicode())) call.append(c);
    t.call = call.trimmed();
    return t;
}

std::optional<QByteArray> parse_challenge(const QByteArray& payload) {
    if (payload.size() < 2) return std::nullopt;
    const auto* p = reinterpret_cast<const std::uint8_t*>(payload.constData());
    const int len = be16(p);
    // An empty challenge would have us sign nothing: a digest anyone can compute for any key, so refused.
    if (len == 0 || payload.size() - 2 < len) return std::nullopt;
    // Bytes after the announced length are ignored.
    return payload.mid(2, len);
}

std::optional<std::uint16_t> parse_server_info(const QByteArray& payload) {
    if (payload.size() < 4) return std::nullopt;
    // The number sits at offset 2; the two bytes before it and anything behind it are not looked
    // at.
    return be16(reinterpret_cast<const std::uint8_t*>(payload.constData()) + 2);
}

QString parse_error_text(const QByteArray& payload) {
    QByteArray raw = payload;
    if (payload.size() >= 2) {
        const int len = be16(reinterpret_cast<const std::uint8_t*>(payload.constData()));
        // When the length does not fit, the whole payload counts as text. A bare "Denied" starts
        // with 0x44 0x65, which reads as 17509 and exceeds the 4 bytes left, so the text stays
        // complete.
        if (payload.size() - 2 >= len) raw = payload.mid(2, len);
    }
    // The text goes into a single log line: no control characters, bounded length.
    QString text = strip_bidi(QString::fromUtf8(raw.left(200)));
    // Blanks instead of removal keep words apart that were separated by a line break or tab; those
    // at the ends go with trimmed().
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char(' ');
    return text.trimmed();
}

std::optional<std::uint32_t> parse_u32(const QByteArray& payload) {
    if (payload.size() < 4) return std::nullopt;
    return be32(reinterpret_cast<const std::uint8_t*>(payload.constData()));
}

QString hex_prefix(const QByteArray& payload, int max_bytes) {
    return QString::fromLatin1(payload.left(max_bytes).toHex());
}

QByteArray encode_datagram(std::uint16_t type, std::uint16_t client_id, std::uint16_t seq, const QByteArray& audio) {
    QByteArray out;
    out.reserve(8 + audio.size());
    put16(out, type);
    put16(out, client_id);
    put16(out, seq);
    // Other types end after the sequence number and the audio argument is ignored. For audio of 3
    // bytes the datagram has 6 + 2 + 3 = 11 bytes.
    if (type == Msg::UDP_AUDIO) put_string(out, audio);
    return out;
}

// The audio is not copied: the result points into data and is usable only as long as that buffer
// keeps its content. Example: 20 bytes that announce 50 bytes of audio give a length of 12.
std::optional<Datagram> parse_datagram(const std::uint8_t* data, std::size_t n) {
    if (n < 8) return std::nullopt;
    Datagram d;
    d.type = be16(data);
    d.client_id = be16(data + 2);
    d.seq = be16(data + 4);
    if (d.type == Msg::UDP_AUDIO) {
        // Clipped to what arrived; a header announcing audio that is not there carries none.
        const std::size_t len = std::min<std::size_t>(be16(data + 6), n - 8);
        if (len > 0) {
            d.audio = data + 8;
            d.audio_len = len;
        }
    }
    return d;
}

namespace {

void append_json_string(std::string& out, const QString& value) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    for (QChar c : value) {
        const char16_t u = c.unicode();
        switch (u) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20 || u > 0x7e) {
                    // QString is UTF-16 already: a character beyond the BMP arrives as its two surrogates.
                    out += "\\u";
                    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 0xf];
                } else {
                    out += static_cast<char>(u);
                }
        }
    }
    out += '"';
}

// Cut to max characters, never between the two halves of a surrogate pair.
QString bounded(const QString& value, int max) {
    if (value.size() <= max) return value;
    // With max 5 and a high surrogate at index 4, four characters remain, since its partner at
    // index 5 would be cut off. max must be at least 1 for a longer value.
    return value.left(value.at(max - 1).isHighSurrogate() ? max - 1 : max);
}

void member(std::string& out, const char* key, const QString& value) {
    // A size of 1 means that only the opening brace is there, so the first member gets no comma.
    if (out.size() > 1) out += ", ";
    append_json_string(out, QLatin1String(key));
    out += ": ";
    append_json_string(out, value);
}

}  // namespace

// The fixed members come first; an optional one is left out when its text is empty. Values are
// shortened before escaping, so an escape sequence is never cut, though the output can be longer
// than the limit.
std::string node_info_json(const NodeInfo& info) {
    std::string out = "{";
    member(out, "sw", QStringLiteral("Orvenda"));
    member(out, "swVer", QString::fromStdString(info.sw_ver));
    member(out, "DefaultTG", QString::number(info.default_tg));
    member(out, "Mode", QStringLiteral("FM"));
    member(out, "Type", QStringLiteral("3"));
    member(out, "Verbund", QStringLiteral("FM-Talvora"));
    member(out, "Website", QString::fromStdString(info.website));
    if (!info.location.isEmpty()) member(out, "Location", bounded(info.location, STATION_TEXT_MAX));
    // Both coordinates or neither: one alone describes no place.
    if (!info.lat.isEmpty() && !info.lon.isEmpty()) {
        member(out, "LAT", bounded(info.lat, COORDINATE_TEXT_MAX));
        member(out, "LONG", bounded(info.lon, COORDINATE_TEXT_MAX));
    }
    if (!info.locator.isEmpty()) member(out, "Locator", bounded(info.locator, LOCATOR_TEXT_MAX));
    if (!info.sysop.isEmpty()) member(out, "Sysop", bounded(info.sysop, STATION_TEXT_MAX));
    out += "}";
    return out;
}

}  // namespace orvenda::reflector
