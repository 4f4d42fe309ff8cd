// What --chat-only makes of the lines on its standard input: the commands, and the split into lines of input
// that arrives in pieces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <thread>

#include "cli/ChatInput.h"
#include "support/TestSupport.h"

using namespace orvenda;
using Kind = ChatInputLine::Kind;

TEST(ChatInput, Commands) {
    struct Case {
        const char* line;
        Kind kind;
        const char* target;
        std::int64_t tg;
        const char* text;
    };
    const Case cases[] = {
        {"", Kind::Empty, "", 0, ""},
        {"  \t\r", Kind::Empty, "", 0, ""},
        {"Hallo Runde 73\r", Kind::Group, "", 0, "Hallo Runde 73"},
        {"//dm ist kein Befehl", Kind::Group, "", 0, "/dm ist kein Befehl"},
        {"/dm DL2XY Guten Abend,  wie geht's?", Kind::Direct, "DL2XY", 0, "Guten Abend,  wie geht's?"},
        {"/dm  DL2XY-TRX\t73", Kind::Direct, "DL2XY-TRX", 0, "73"},
        {"/tg 262 Wer ist QRV?", Kind::TalkGroup, "", 262, "Wer ist QRV?"},
        {"/tg 4294967295 max", Kind::TalkGroup, "", 4294967295LL, "max"},
        {"/room r1_1000 Treffen um 8", Kind::Room, "r1_1000", 0, "Treffen um 8"},
        {"/ack DL2XY 17_1700000000", Kind::Ack, "DL2XY", 0, "17_1700000000"},
        // Missing parts, bad numbers, unknown commands.
        {"/dm DL2XY", Kind::Error, "", 0, ""},
        {"/dm", Kind::Error, "", 0, ""},
        {"/tg 262", Kind::Error, "", 0, ""},
        {"/tg abc text", Kind::Error, "", 0, ""},
        {"/tg -1 text", Kind::Error, "", 0, ""},
        {"/tg 4294967296 text", Kind::Error, "", 0, ""},
        {"/ack DL2XY", Kind::Error, "", 0, ""},
        {"/me winkt", Kind::Error, "", 0, ""},
        // A target is one topic level: no separator, no wildcard.
        {"/dm DL2XY/../group text", Kind::Error, "", 0, ""},
        {"/dm # text", Kind::Error, "", 0, ""},
        {"/room r+ text", Kind::Error, "", 0, ""},
        // Nor anything but a callsign or a room id of the chat's own form.
        {"/dm dl2xy text", Kind::Error, "", 0, ""},
        {"/ack DL2XY-TOOLONG 1_1000", Kind::Error, "", 0, ""},
        {"/room Stammtisch text", Kind::Error, "", 0, ""},
    };
    for (const Case& c : cases) {
        const ChatInputLine l = parse_chat_input(QString::fromUtf8(c.line));
        SCOPED_TRACE(c.line);
        EXPECT_EQ(l.kind, c.kind) << l.error.toStdString();
        if (c.kind == Kind::Error) {
            EXPECT_FALSE(l.error.isEmpty());
            continue;
        }
        EXPECT_EQ(l.target, QString::fromUtf8(c.target));
        EXPECT_EQ(l.tg, c.tg);
        EXPECT_EQ(l.text, QString::fromUtf8(c.text));
    }
}

namespace {

// A pipe standing in for standard input.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fd), 0); }
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) close(f);
    }
    void write_all(const QByteArray& bytes) {
        EXPECT_EQ(::write(fd[1], bytes.constData(), bytes.size()), bytes.size());
    }
    void close_writer() {
        close(fd[1]);
        fd[1] = -1;
    }
};

}  // namespace

TEST(ChatInput, LinesArriveWholeWhateverThePieces) {
    test::app();
    Pipe input;
    QStringList lines;
    QStringList problems;
    StdinLines reader([&](const QString& l) { lines << l; }, [&](const QString& p) { problems << p; }, input.fd[0]);

    // A line split over two writes, two lines in one, UTF-8 cut inside a character.
    const QByteArray umlaut = QStringLiteral("Grüße").toUtf8();
    input.write_all("erste Zei");
    input.write_all("le\nzweite\n" + umlaut.left(3));
    ASSERT_TRUE(test::wait_until([&] { return lines.size() == 2; }));
    input.write_all(umlaut.mid(3) + "\n");
    ASSERT_TRUE(test::wait_until([&] { return lines.size() == 3; }));
    EXPECT_EQ(lines, (QStringList{"erste Zeile", "zweite", "Grüße"}));

    // An overlong line is dropped as a whole, the next one still arrives.
    // (Written from a thread: the pipe holds less than the line, and the reader needs this thread's loop.)
    std::thread writer([&] {
        const QByteArray chunk(64 * 1024, 'x');
        for (int i = 0; i <= StdinLines::MAX_LINE_BYTES / chunk.size(); ++i) input.write_all(chunk);
        input.write_all("Ende\ndanach\n");
    });
    const bool arrived = test::wait_until([&] { return lines.size() == 4; });
    writer.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(lines.last(), "danach");
    EXPECT_EQ(problems.size(), 1);

    // The end of the input hands over a last line without its newline, and reading stops.
    input.write_all("ohne Zeilenende");
    input.close_writer();
    ASSERT_TRUE(test::wait_until([&] { return lines.size() == 5; }));
    EXPECT_EQ(lines.last(), "ohne Zeilenende");
    QCoreApplication::processEvents();
    EXPECT_EQ(lines.size(), 5);
}

TEST(ChatInput, AClosedInputIsNoInput) {
    test::app();
    int fd[2];
    ASSERT_EQ(pipe(fd), 0);
    close(fd[0]);
    close(fd[1]);
    int calls = 0;
    StdinLines reader([&](const QString&) { ++calls; }, [&](const QString&) { ++calls; }, fd[0]);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

TEST(ChatInput, AProgramStartedWithoutStandardInputReadsNoOtherFile) {
    // Closed, its number would go to the next file the program opens (an event counter of the toolkit), which
    // would then be read as typed lines.
    test::app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settings = dir.filePath(QStringLiteral("s.json"));
    test::write_file(settings, "{}");
    QProcess cli;
    cli.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                     QStringLiteral("exec 0<&-; exec \"$0\" --chat-only --call "
                                                    "DL9NUL --settings \"$1\" --network \"$1\""),
                                     QStringLiteral(ORVENDA_CLI_PATH), settings});
    ASSERT_TRUE(cli.waitForStarted());
    const QString fd0 = QStringLiteral("/proc/%1/fd/0").arg(cli.processId());
    // Settled once the program has its event loop (its own descriptors are open by then).
    ASSERT_TRUE(test::wait_until([&] { return cli.readAllStandardError().contains("Settings"); }));
    EXPECT_EQ(QFileInfo(fd0).symLinkTarget().toStdString(), "/dev/null");
    cli.terminate();
    EXPECT_TRUE(cli.waitForFinished(5000));
}
