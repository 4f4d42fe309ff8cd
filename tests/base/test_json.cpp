#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "base/Json.h"
#include "support/TestSupport.h"

using namespace orvenda;

TEST(Utf8, ValidityTable) {
    struct Case {
        const char* bytes;
        bool valid;
    };
    const Case cases[] = {
        {"plain ascii", true},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         true},                            // Grüße
        {"\xF0\x9F\x93\xBB radio", true},  // 4-byte emoji
        {"M\xFC"
         "nchen",
         false},                      // Windows-1252 ü
        {"\xC3", false},              // truncated sequence
        {"\xC0\xAF", false},          // overlong '/'
        {"\xED\xA0\x80", false},      // UTF-16 surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xFF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

// Long ASCII runs are skipped in words: a bad or cut sequence right at, before or after a word's edge is found.
TEST(Utf8, FindsBadBytesBehindAsciiRuns) {
    for (const std::size_t at : {0u, 7u, 8u, 9u, 31u, 32u, 33u, 39u, 40u, 64u, 70u}) {
        const std::string ascii(at, 'a');
        EXPECT_FALSE(is_valid_utf8(ascii + "\xFF" + std::string(40, 'b'))) << at;
        EXPECT_FALSE(is_valid_utf8(ascii + "\xC3")) << at;  // cut at the end
        EXPECT_TRUE(is_valid_utf8(ascii + "\xC3\xBC" + std::string(40, 'b'))) << at;
    }
}

TEST(Cp1252, DecodesUmlautsAndPunctuationRefusesUndefinedBytes) {
    EXPECT_EQ(decode_cp1252("M\xFCnchen \x80 \x93x\x94"), std::optional<std::string>("München € “x”"));
    EXPECT_EQ(decode_cp1252("\x81"), std::nullopt);
    EXPECT_EQ(decode_cp1252("\x9D"), std::nullopt);
}

TEST(JsonText, ParsesOrRefusesWithoutThrowing) {
    EXPECT_TRUE(parse_json_text(R"({"a": [1, {"b": 2}]})").ok());
    EXPECT_FALSE(parse_json_text("{\"a\": ").ok());
    EXPECT_FALSE(parse_json_text("\x00\x01\x02").ok());
    // Deep nesting is refused before the parser sees it, so nothing later recurses that deep.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const JsonParse parsed = parse_json_text(deep);
    EXPECT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error.find("verschachtelt"), std::string::npos);
    // Brackets inside strings do not count as nesting.
    EXPECT_EQ(json_nesting_depth(R"({"a": "[[[[{{{{\"]]"})"), 1u);
}

TEST(JsonText, DepthLimitCountsOnlyNestingNotBracketsInStrings) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"[[[1]]]", true},                            // at the limit
        {"[[[[1]]]]", false},                         // one deeper
        {R"([{"a": "[[[[{{{{"}])", true},             // more brackets than the limit, all but two in a string
        {R"([1, [2], [3], {"b": [4]}, [5]])", true},  // many brackets, never deeper than three
    };
    for (const auto& c : cases) EXPECT_EQ(parse_json_text(c.text, 3).ok(), c.ok) << c.text;
}

TEST(JsonText, KeepsKeyOrder) {
    const JsonParse parsed = parse_json_text(R"({"z": 1, "a": 2, "m": 3})");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value.dump(), R"({"z":1,"a":2,"m":3})");
}

TEST(ReadFileLimited, RefusesLargeFilesAndReportsMissingOnes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f");
    test::write_file(path, QByteArray(2048, 'x'));
    std::string error;
    EXPECT_EQ(read_file_limited(path.toStdString(), 4096, error)->size(), 2048u);
    EXPECT_FALSE(read_file_limited(path.toStdString(), 1024, error).has_value());
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(read_file_limited(dir.filePath("missing").toStdString(), 1024, error).has_value());
    EXPECT_FALSE(read_file_limited(dir.path().toStdString(), 1024, error).has_value());  // a folder
}
