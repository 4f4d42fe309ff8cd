// Reading files that are not what they claim (pipes, devices, folders, sparse giants), and text from outside on
// the terminal.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "base/Console.h"
#include "base/FileRead.h"
#include "base/Json.h"
#include "support/TestSupport.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace orvenda;
using namespace std::chrono_literals;

#ifndef _WIN32
TEST(FileRead, EachKindOfSourceIsReadOnceWithinItsBound) {
    QTemporaryDir dir;
    const std::string plain = dir.filePath("plain").toStdString(), sparse = dir.filePath("sparse").toStdString();
    test::write_file(QString::fromStdString(plain), "{\"a\": 1}");
    // A sparse giant: refused by its size, without reading (or copying) a gigabyte.
    const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(::ftruncate(fd, 1LL << 30), 0);
    ::close(fd);
    struct Case {
        std::string path;
        bool ok;
        bool regular;
        bool too_large;
        const char* error;
    };
    const Case cases[] = {
        {plain, true, true, false, ""},
        {sparse, false, true, true, "zu groß"},
        {"/dev/zero", false, false, true, "zu groß"},  // reports no size; the bound holds while reading
        {"/dev/null", true, false, false, ""},
        {dir.path().toStdString(), false, false, false, "Ordner"},
        {dir.filePath("missing").toStdString(), false, false, false, "No such file"},
    };
    for (const Case& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const FileRead r = read_file_bounded(c.path, 1024 * 1024);
        EXPECT_EQ(r.bytes.has_value(), c.ok) << c.path;
        EXPECT_EQ(r.too_large, c.too_large) << c.path;
        if (c.ok) {
            EXPECT_EQ(r.regular, c.regular) << c.path;
        }
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.path << ": " << r.error;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << c.path;
    }
}

TEST(FileRead, APipeIsASourceAndOneWithoutWriterGivesUp) {
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("fifo").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // Nobody writes: the read ends after the wait with the reason, instead of blocking in open().
    const auto started = std::chrono::steady_clock::now();
    const FileRead idle = read_file_bounded(fifo, 1024, 200);
    EXPECT_FALSE(idle.bytes);
    EXPECT_NE(idle.error.find("Pipe"), std::string::npos) << idle.error;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);

    // A writer that opens late and writes in two parts: everything arrives, read once to the end.
    std::thread writer([&] {
        std::this_thread::sleep_for(50ms);
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "{\"call\": ", 9), 9);
        std::this_thread::sleep_for(50ms);
        ASSERT_EQ(::write(fd, "\"N0CALL\"}", 9), 9);
        ::close(fd);
    });
    const FileRead piped = read_file_bounded(fifo, 1024, 5000);
    writer.join();
    ASSERT_TRUE(piped.bytes) << piped.error;
    EXPECT_EQ(*piped.bytes, "{\"call\": \"N0CALL\"}");
    EXPECT_FALSE(piped.regular);
}
#endif

TEST(TerminalText, ControlCharactersFromOutsideAreReplaced) {
    const QString replaced(QChar::ReplacementCharacter);
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {QStringLiteral("EVIL2\x1b[2J\x1b]0;title\x07"),
         QStringLiteral("EVIL2") + replaced + "[2J" + replaced + "]0;title" + replaced},
        {QStringLiteral("a") + QChar(0x9b) + QStringLiteral("2J") + QChar(0x85) + QChar(0x7f),
         QStringLiteral("a") + replaced + "2J" + replaced + replaced},
        {QStringLiteral("two\nlines\r"), QStringLiteral("two") + replaced + "lines" + replaced},
        {QStringLiteral("Grüße\tDL1AB 📻 ½"), QStringLiteral("Grüße\tDL1AB 📻 ½")},  // tabs and text stay
        // Overrides, embeddings, isolates and marks would turn the rest of the line around: gone. Right-to-left
        // letters themselves stay.
        {QString::fromUtf8("N0CALL\u202e:rorre \u2066x\u2069\u202a\u200f\u061c"), QStringLiteral("N0CALL:rorre x")},
        {QString::fromUtf8("שלום DL1AB"), QString::fromUtf8("שלום DL1AB")},
    };
    for (const Case& c : cases) EXPECT_EQ(printable(c.in), c.out) << c.in.toStdString();
}

TEST(TerminalText, JsonLinesEscapeC0C1AndDel) {
    const Json line = {{"call",
                        "EVIL2\x1b[2J\xc2\x9b"
                        "1m\x7f"},
                       {"name", "Jürgen ½"}};
    const std::string text = json_line(line);
    EXPECT_EQ(text, R"({"call":"EVIL2\u001b[2J\u009b1m\u007f","name":"Jürgen ½"})");
    EXPECT_EQ(Json::parse(text), line);  // still the same value for a program reading it
}
