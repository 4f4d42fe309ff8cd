// The wire codec: frames, payloads, datagrams, node information, the bound on every frame.
#include "reflector/Protocol.h"

#include <gtest/gtest.h>

#include "base/Json.h"

using namespace orvenda;
using namespace orvenda::reflector;

namespace {

// Goes through fromHex because these messages are full of zero bytes, which would end a plain C
// string early.
QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

}  // namespace

// The size field counts the two type bytes and the payload but not itself: SELECT_TG for 262 is
// size 6, type 0x6a, then 0x00000106. A heartbeat has no payload, so its size is 2.
TEST(Frames, EncodeAndStreamBackWhatever) {
    const QByteArray frame = encode_frame(Msg::SELECT_TG, select_tg_payload(262));
    EXPECT_EQ(frame, hex("00000006006a00000106"));
    FrameStream s;
    const QByteArray two = frame + encode_frame(Msg::HEARTBEAT, {});
    // Byte by byte: a frame appears only when it is complete.
    Frame f;
    int frames = 0;
    for (char c : two) {
        s.feed(&c, 1);
        // Loops until the stream has nothing complete left, as a reader must, since one feed may
        // in general finish several frames.
        while (s.next(f) == FrameStream::Result::Frame) {
            ++frames;
            if (frames == 1) {
                EXPECT_EQ(f.type, Msg::SELECT_TG);
                EXPECT_EQ(f.payload, select_tg_payload(262));
            } else {
                EXPECT_EQ(f.type, Msg::HEARTBEAT);
                EXPECT_TRUE(f.payload.isEmpty());
            }
        }
    }
    EXPECT_EQ(frames, 2);
    // Nothing may stay behind after the last frame, or the next header would be read from the
    // wrong offset.
    EXPECT_EQ(s.buffered(), 0u);
}

// The smallest valid size is 2, the type alone; the largest is 65536. The values next to both
// limits pin the comparison, and 0xffffffff shows that the size is not taken as a negative number.
TEST(Frames, SizeLimits) {
    struct Case {
        std::uint32_t size;
        bool valid;
    } cases[] = {{0, false}, {1, false}, {2, true}, {65536, true}, {65537, false}, {0xffffffff, false}};
    for (const auto& c : cases) {
        QByteArray h;
        put32(h, c.size);
        put16(h, 104);
        EXPECT_EQ(parse_frame_header(reinterpret_cast<const std::uint8_t*>(h.constData())).valid(), c.valid) << c.size;
        FrameStream s;
        // Only the six header bytes are fed. Size 2 is already a whole frame, 65536 still waits
        // for 65534 bytes, and a bad size is refused from the header without waiting for a
        // payload.
        s.feed(h.constData(), 6);
        Frame f;
        std::uint32_t bad = 0;
        const auto r = s.next(f, &bad);
        if (c.valid) {
            EXPECT_EQ(r, c.size == 2 ? FrameStream::Result::Frame : FrameStream::Result::NeedMore);
        } else {
            EXPECT_EQ(r, FrameStream::Result::BadSize);
            EXPECT_EQ(bad, c.size);
        }
    }
}

TEST(Payloads, SentMessagesByteForByte) {
    EXPECT_EQ(proto_ver_payload(), hex("00020000"));
    // A 16-bit count comes first, then 32 bits for each talk group; an empty list still sends its
    // count of zero.
    EXPECT_EQ(tg_monitor_payload({9, 262, 26298}), hex("0003"
                                                       "00000009"
                                                       "00000106"
                                                       "000066ba"));
    EXPECT_EQ(tg_monitor_payload({}), hex("0000"));
    EXPECT_EQ(request_qsy_payload(0), hex("00000000"));
    // HMAC-SHA1 test vector (RFC 2202, case 2).
    EXPECT_EQ(auth_digest("Jefe", "what do ya want for nothing?").toHex(), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    const QByteArray digest(20, '\x01');
    // Both parts carry their own 16-bit length: 6 for the callsign, then 0x14 for the 20 digest
    // bytes.
    EXPECT_EQ(auth_response_payload(QStringLiteral("N0CALL"), digest), hex("00064e3043414c4c0014") + digest);
    // Length in bytes, not characters.
    EXPECT_EQ(auth_response_payload(QStringLiteral("DÖ1"), digest).left(2), hex("0004"));
    // The header is three 16-bit fields: type, client id, sequence number. Only audio adds a
    // length after it; heartbeat and flush end at six bytes.
    EXPECT_EQ(encode_datagram(Msg::UDP_HEARTBEAT, 0x1234, 0xfffe), hex("00011234fffe"));
    EXPECT_EQ(encode_datagram(Msg::UDP_FLUSH, 1, 2), hex("006600010002"));
    EXPECT_EQ(encode_datagram(Msg::UDP_AUDIO, 1, 2, "abc"), hex("006500010002"
                                                                "0003") +
                                                                "abc");
}

// The payload is a 32-bit talk group, a 16-bit length and the callsign. A callsign that is cut
// off, empty or longer than 40 bytes is dropped whole while the talk group is kept; with fewer
// than four bytes the talk group is 0 as well.
TEST(Payloads, TalkerParser) {
    struct Case {
        const char* name;
        QByteArray payload;
        std::uint32_t tg;
        QString call;
    } cases[] = {
        {"normal", talker_payload(262, "N0CALL"), 262, "N0CALL"},
        {"trimmed", talker_payload(1, " N0CALL \t"), 1, "N0CALL"},
        {"short", hex("000001"), 0, ""},
        {"tg only", hex("00000106"), 262, ""},
        {"five bytes", hex("0000010600"), 262, ""},
        {"length 41", talker_payload(262, QByteArray(41, 'A')), 262, ""},
        {"length 40", talker_payload(262, QByteArray(40, 'A')), 262, QString(40, 'A')},
        {"length beyond payload", hex("00000106000a") + "ABC", 262, ""},
        {"length 0", hex("000001060000"), 262, ""},
        {"invalid utf8 dropped",
         talker_payload(7,
                        "N0\xff"
                        "CALL"),
         7, "N0CALL"},
        {"utf8",
         talker_payload(7,
                        "D\xc3\x96"
                        "1"),
         7, QStringLiteral("DÖ1")},
        {"bidi override dropped", talker_payload(7, QString::fromUtf8("N0\u202eLLAC").toUtf8()), 7, "N0LLAC"},
    };
    for (const auto& c : cases) {
        const Talker t = parse_talker(c.payload);
        EXPECT_EQ(t.tg, c.tg) << c.name;
        EXPECT_EQ(t.call, c.call) << c.name;
    }
}

TEST(Payloads, ReadMessages) {
    EXPECT_EQ(parse_challenge(hex("0003aabbcc")), hex("aabbcc"));
    // Announces five bytes but brings three: a challenge is refused rather than clipped, since a
    // digest over part of it could not match.
    EXPECT_FALSE(parse_challenge(hex("0005aabbcc")));
    EXPECT_FALSE(parse_challenge(hex("0000")));  // nothing to sign: refused, not answered
    EXPECT_FALSE(parse_challenge(hex("00")));
    // The id comes from the first four bytes; what follows them is ignored.
    EXPECT_EQ(parse_server_info(hex("0000abcd0102")), 0xabcd);
    EXPECT_FALSE(parse_server_info(hex("0000ab")));
    EXPECT_EQ(parse_error_text(hex("000d") + "Access denied"), "Access denied");
    // Control characters must not break the one-line message, so the newline becomes a space.
    EXPECT_EQ(parse_error_text(hex("0003") + "a\nb"), "a b");
    // Read as a length, "xy" would be 0x7879, far beyond the payload, so the raw bytes are taken
    // as the text.
    EXPECT_EQ(parse_error_text("xy"), "xy");
    EXPECT_EQ(parse_error_text(hex("0010") + QString::fromUtf8("Access \u202edenied").toUtf8()), "Access denied");
    // Only the first 20 of the 30 bytes are shown, which makes 40 hex digits.
    EXPECT_EQ(hex_prefix(QByteArray(30, '\xab')), QStringLiteral("ab").repeated(20));
    EXPECT_EQ(hex_prefix({}), "");
}

TEST(Datagrams, Reader) {
    // Six bytes lack the length field and are refused, so a heartbeat as encode_datagram writes it
    // does not parse here.
    EXPECT_FALSE(parse_datagram(reinterpret_cast<const std::uint8_t*>("\0\1\0\2\0\3"), 6));
    const QByteArray audio = encode_datagram(Msg::UDP_AUDIO, 9, 65535, "opusdata");
    auto d = parse_datagram(reinterpret_cast<const std::uint8_t*>(audio.constData()), audio.size());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->type, Msg::UDP_AUDIO);
    EXPECT_EQ(d->seq, 65535);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(d->audio), int(d->audio_len)), "opusdata");
    // A length beyond the datagram is clipped to what arrived.
    d = parse_datagram(reinterpret_cast<const std::uint8_t*>(audio.constData()), audio.size() - 3);
    // 16 bytes less 3 leave 13; the header and length field take 8, so 5 bytes of audio remain.
    EXPECT_EQ(d->audio_len, 5u);
    // Zero length and other types carry no audio.
    const QByteArray empty = hex("0065000100020000");
    EXPECT_FALSE(parse_datagram(reinterpret_cast<const std::uint8_t*>(empty.constData()), 8)->audio);
    // Clipping leaves nothing here, and audio is then null although the datagram itself parsed.
    // Callers must check the pointer as well as the result.
    const QByteArray announced_only = hex("0065000100020101");  // length 257, no bytes
    EXPECT_FALSE(parse_datagram(reinterpret_cast<const std::uint8_t*>(announced_only.constData()), 8)->audio);
    const QByteArray flushed = hex("0067000100020000");
    EXPECT_FALSE(parse_datagram(reinterpret_cast<const std::uint8_t*>(flushed.constData()), 8)->audio);
}

TEST(NodeInfoJson, ExactTextAndAsciiEscapes) {
    NodeInfo info;
    info.sw_ver = "V1.65.18";
    info.default_tg = 26298;
    info.website = "https://www.example.org";
    // The text is compared literally, so key order and spacing count. DefaultTG is a string, and
    // fields left empty do not appear at all.
    EXPECT_EQ(node_info_json(info),
              R"({"sw": "Orvenda", "swVer": "V1.65.18", "DefaultTG": "26298", "Mode": "FM", "Type": "3", )"
              R"("Verbund": "FM-Talvora", "Website": "https://www.example.org"})");
    info.location = QStringLiteral("Münster \"Süd\"");
    info.lat = "52.0";
    info.lon = "";  // LAT and LONG only together
    info.locator = "JO32";
    info.sysop = QStringLiteral("Ann 😀");
    const std::string json = node_info_json(info);
    EXPECT_NE(json.find(R"("Location": "M\u00fcnster \"S\u00fcd\"")"), std::string::npos) << json;
    EXPECT_EQ(json.find("LAT"), std::string::npos);
    // A character beyond 16 bits is written as its surrogate pair, two escapes of six bytes each.
    EXPECT_NE(json.find(R"("Locator": "JO32", "Sysop": "Ann \ud83d\ude00"})"), std::string::npos) << json;
    for (char c : json) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    info.lon = "7.5";
    EXPECT_NE(node_info_json(info).find(R"("LAT": "52.0", "LONG": "7.5", "Locator")"), std::string::npos);
    // The length field counts the escaped ASCII text.
    const QByteArray payload = node_info_payload(json);
    // The casts keep a byte of 0x80 or more from being sign-extended where char is signed.
    EXPECT_EQ(std::size_t(((unsigned char)payload[0] << 8) | (unsigned char)payload[1]), json.size());
}

// The reflector closes the connection on a frame above FRAME_SEND_MAX, and every login would send it again.
TEST(FrameBound, EveryFrameOfTheStationFitsWhateverTheInput) {
    std::vector<std::uint32_t> tgs(5000);
    for (std::size_t i = 0; i < tgs.size(); ++i) tgs[i] = static_cast<std::uint32_t>(i + 1);
    const QByteArray monitor = tg_monitor_payload(tgs);
    // The 2 is the frame's type field: 2 + 2 for the count + 4095 * 4 = 16384.
    EXPECT_EQ(monitor.size() + 2, static_cast<int>(FRAME_SEND_MAX));  // the longest list that fits, exactly
    EXPECT_EQ(monitor.left(2), hex("0fff"));
    EXPECT_EQ(monitor.right(4), hex("00000fff"));  // the first ones of the list

    // Every character escaped to six bytes, every text far too long.
    NodeInfo info;
    info.sw_ver = "V1";
    info.website = "https://www.example.org";
    info.location = QString(3000, QChar(0xfc));
    info.sysop = QStringLiteral("😀").repeated(3000);
    info.lat = info.lon = QString(3000, QChar(0xe9));
    info.locator = QString(3000, QChar(0xdf));
    const std::string json = node_info_json(info);
    EXPECT_LE(node_info_payload(json).size() + 2, static_cast<int>(FRAME_SEND_MAX));
    // Parsing the result shows that the shortening never cuts through an escape or loses the
    // closing brace.
    const orvenda::Json parsed = orvenda::Json::parse(json);
    // The limit counts UTF-16 units before escaping, so "ü" uses one and an emoji two.
    EXPECT_EQ(QString::fromStdString(parsed["Location"].get<std::string>()), QString(STATION_TEXT_MAX, QChar(0xfc)));
    // Cut between two emoji, never inside one.
    EXPECT_EQ(QString::fromStdString(parsed["Sysop"].get<std::string>()),
              QStringLiteral("😀").repeated(STATION_TEXT_MAX / 2));

    QString error;
    // The same number 4095 times: repeated entries count towards the limit.
    const QString fits = QStringLiteral("1 ").repeated(int(MONITOR_TGS_MAX));
    EXPECT_TRUE(normalize_monitor_text(fits, error)) << error.toStdString();
    // Typed text over the limit is refused with a message, whereas tg_monitor_payload silently
    // keeps the first 4095.
    EXPECT_FALSE(normalize_monitor_text(fits + QStringLiteral("2"), error));
    EXPECT_EQ(error, "4096 talk groups, at most 4095");
}
