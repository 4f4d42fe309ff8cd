#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/MonitorList.h"

namespace orvenda::reflector {

// Message types. TCP and UDP have their own numbering: 1 is the heartbeat on both.
namespace Msg {
inline constexpr std::uint16_t HEARTBEAT = 1;
inline constexpr std::uint16_t PROTO_VER = 5;
inline constexpr std::uint16_t PROTO_VER_DOWNGRADE = 6;  // the server's "use this version" answer
inline constexpr std::uint16_t AUTH_CHALLENGE = 10;
inline constexpr std::uint16_t AUTH_RESPONSE = 11;
inline constexpr std::uint16_t AUTH_OK = 12;
inline constexpr std::uint16_t ERROR = 13;
inline constexpr std::uint16_t SERVER_INFO = 100;
inline constexpr std::uint16_t NODE_JOINED = 102;
inline constexpr std::uint16_t NODE_LEFT = 103;
inline constexpr std::uint16_t TALKER_START = 104;
inline constexpr std::uint16_t TALKER_STOP = 105;
inline constexpr std::uint16_t SELECT_TG = 106;
inline constexpr std::uint16_t TG_MONITOR = 107;
inline constexpr std::uint16_t REQUEST_QSY = 109;
inline constexpr std::uint16_t NODE_INFO = 111;

inline constexpr std::uint16_t UDP_HEARTBEAT = 1;
inline constexpr std::uint16_t UDP_AUDIO = 101;
inline constexpr std::uint16_t UDP_FLUSH = 102;
inline constexpr std::uint16_t UDP_ALL_SAMPLES_FLUSHED = 103;  // the server's answer to our own flush
}  // namespace Msg

inline constexpr std::uint32_t FRAME_SIZE_MIN = 2;
inline constexpr std::uint32_t FRAME_SIZE_MAX = 65536;
// The largest size field (type + payload) the reflector reads: it closes the connection on a bigger frame, and
// the login that follows sends the same frame again. Nothing bigger is ever sent.
inline constexpr std::uint32_t FRAME_SEND_MAX = 16384;
// A TG_MONITOR of the longest monitor list fits in such a frame.
static_assert(2 + 2 + 4 * MONITOR_TGS_MAX <= FRAME_SEND_MAX);
// What a station describes itself with in NODE_INFO, in characters. Escaped, one character takes up to six
// bytes: with these bounds the frame stays far below FRAME_SEND_MAX whatever the texts hold.
inline constexpr int STATION_TEXT_MAX = 200;    // location, sysop
inline constexpr int COORDINATE_TEXT_MAX = 32;  // latitude, longitude as entered
inline constexpr int LOCATOR_TEXT_MAX = 10;
inline constexpr std::size_t FRAME_HEADER_BYTES = 6;
inline constexpr std::size_t DATAGRAM_HEADER_BYTES = 6;
inline constexpr std::size_t UDP_BUFFER_BYTES = 2048;
inline constexpr int TALKER_CALL_MAX = 40;

// Big-endian helpers over raw bytes; the caller guarantees the length.
inline std::uint16_t be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
void put16(QByteArray& out, std::uint16_t v);
void put32(QByteArray& out, std::uint32_t v);
// u16 length + bytes; longer strings are cut at 65535 bytes.
void put_string(QByteArray& out, const QByteArray& bytes);

// One whole TCP frame: size, type, payload.
QByteArray encode_frame(std::uint16_t type, const QByteArray& payload);

struct FrameHeader {
    std::uint32_t size = 0;  // type + payload
    std::uint16_t type = 0;
    bool valid() const { return size >= FRAME_SIZE_MIN && size <= FRAME_SIZE_MAX; }
    std::size_t payload_size() const { return size - 2; }
};
FrameHeader parse_frame_header(const std::uint8_t* six_bytes);

struct Frame {
    std::uint16_t type = 0;
    QByteArray payload;
};

// Splits a byte stream into frames without any socket, for the scripted peers, the fuzzer and the benchmark.
// A header with an impossible size is reported once and its 6 bytes are skipped, as the socket reader does.
class FrameStream {
public:
    enum class Result { Frame, NeedMore, BadSize };
    void feed(const char* data, std::size_t n);
    // Next complete frame, or why there is none. bad_size receives the size of a rejected header.
    Result next(Frame& out, std::uint32_t* bad_size = nullptr);
    std::size_t buffered() const { return buf_.size() - pos_; }

private:
    QByteArray buf_;
    std::size_t pos_ = 0;
};

// Payloads of the messages the client sends.
QByteArray proto_ver_payload(std::uint16_t major = 2, std::uint16_t minor = 0);
QByteArray auth_digest(const QByteArray& key, const QByteArray& challenge);  // HMAC-SHA1, 20 bytes
QByteArray auth_response_payload(const QString& call, const QByteArray& digest);
QByteArray select_tg_payload(std::uint32_t tg);
// At most MONITOR_TGS_MAX talk groups, the first ones of the list.
QByteArray tg_monitor_payload(const std::vector<std::uint32_t>& tgs);
QByteArray request_qsy_payload(std::uint32_t tg);
QByteArray node_info_payload(const std::string& json_ascii);
QByteArray talker_payload(std::uint32_t tg, const QByteArray& call);  // for peers and tests

// Payloads the client reads.
struct Talker {
    std::uint32_t tg = 0;
    QString call;
};
Talker parse_talker(const QByteArray& payload);
// The challenge bytes; nullopt when they are missing, cut short or empty.
std::optional<QByteArray> parse_challenge(const QByteArray& payload);
// Client id from SERVER_INFO; nullopt when the payload is shorter than 4 bytes.
std::optional<std::uint16_t> parse_server_info(const QByteArray& payload);
// Text of an ERROR frame (u16 length + bytes), cleaned for a log line; the raw bytes when the length is wrong.
QString parse_error_text(const QByteArray& payload);
std::optional<std::uint32_t> parse_u32(const QByteArray& payload);

// First 20 payload bytes as lower-case hex without separators.
QString hex_prefix(const QByteArray& payload, int max_bytes = 20);

// UDP datagrams.
QByteArray encode_datagram(std::uint16_t type, std::uint16_t client_id, std::uint16_t seq,
                           const QByteArray& audio = {});
struct Datagram {
    std::uint16_t type = 0;
    std::uint16_t client_id = 0;
    std::uint16_t seq = 0;
    const std::uint8_t* audio = nullptr;  // points into the datagram
    std::size_t audio_len = 0;
};
// Reads a received datagram: nullopt below 8 bytes. audio is set only for UDP_AUDIO with length above 0,
// clipped to what the datagram holds.
std::optional<Datagram> parse_datagram(const std::uint8_t* data, std::size_t n);

// Station description for NODE_INFO.
struct NodeInfo {
    std::string sw_ver;
    std::uint32_t default_tg = 0;
    std::string website;
    QString location;
    QString locator;
    QString lat;
    QString lon;
    QString sysop;
};
// One-line JSON, ", " and ": " separators, every value a string, non-ASCII as \uXXXX (surrogate pairs beyond
// the BMP), so the text is pure ASCII. Each station text is cut to its bound (STATION_TEXT_MAX and the others).
std::string node_info_json(const NodeInfo& info);

}  // namespace orvenda::reflector
