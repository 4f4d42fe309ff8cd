// orvenda-cli against the files people really give it: links, files of another user, pipes, devices, folders,
// two programs at once, and argument mistakes. Real processes throughout.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <thread>

#include "base/Json.h"
#include "support/TestSupport.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace orvenda;
using namespace std::chrono_literals;

namespace {

// One finished run. The two output streams stay apart, so a test can ask for a message on stderr
// and an empty stdout at once.
struct CliRun {
    int code;
    QByteArray out;
    QByteArray err;
};

// Runs orvenda-cli, or with `as_nobody` as user 65534 (needs root), to its end.
CliRun run_cli(const QStringList& args, bool as_nobody = false) {
    QProcess p;
    // setpriv changes the ids and then becomes the client in the same process, so the exit code
    // and the output are still the client's. Without --clear-groups the child would keep the
    // supplementary groups of root.
    if (as_nobody)
        p.start(
            QStringLiteral("setpriv"),
            QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", QStringLiteral(ORVENDA_CLI_PATH)} + args);
    else
        p.start(QStringLiteral(ORVENDA_CLI_PATH), args);
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. A run
    // that is still going after 30 s counts as a failure, and the destructor of QProcess then
    // kills it.
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// Fixture with a fresh folder for each test. The settings path is left to the test, because the
// kind of file found there is what these tests vary.
class CliFiles : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        ASSERT_TRUE(dir.isValid());
        // Another user must be able to reach the files the test prepares for it.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadOther | QFileDevice::ExeOther);
        // Only the path is formed. No test puts a file there, so the settings file under test is
        // the one input prepared.
        network = dir.filePath("absent-network.json");
    }
    // Takes the arguments by value: the file options are appended to a copy, and the caller's
    // list, such as one in a case table, stays as it was.
    QStringList with_files(const QString& settings, QStringList args) const {
        return args << "--settings" << settings << "--network" << network;
    }
    // Looks at the effective user id, which decides whether setpriv may switch to another user.
    static bool root() {
#ifndef _WIN32
        return ::geteuid() == 0;
#else
        return false;
#endif
    }

    QTemporaryDir dir;
    QString network;
};

}  // namespace

#ifndef _WIN32

// A save that puts a new file in place of the given path would turn the link into a plain file and
// leave the target old. The test therefore checks both ends: the link is still a link, and the new
// content is in the target.
TEST_F(CliFiles, SaveSettingsFollowsASymbolicLink) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("dotfiles"));
    const QString target = dir.filePath("dotfiles/orv.json"), link = dir.filePath(".orvenda_settings.json");
    test::write_file(target, R"({"call": "N0DOT", "mystery": 1})");
    ASSERT_TRUE(QFile::link(target, link));
    const CliRun r = run_cli(with_files(link, {"--save-settings"}));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    const Json saved = Json::parse(test::read_file(target).toStdString());
    EXPECT_EQ(saved["call"], "N0DOT");
    EXPECT_EQ(saved["mystery"], 1);
    EXPECT_EQ(saved["port"], 5308);  // the defaults were added: the target really was written
}

// A client that took an unreadable file for an empty one would write the defaults over it, and the
// call and key would be lost.
TEST_F(CliFiles, AFileThatCannotBeReadIsNeverSavedOver) {
    if (!root()) GTEST_SKIP() << "needs root to run the client as another user (setpriv)";
    // A file left by an earlier run with sudo: root's, owner-only; the operator's own run cannot read it.
    const QString settings = dir.filePath(".orvenda_settings.json");
    const QByteArray before = R"({"call": "N0ROOT", "key": "secret"})";
    test::write_file(settings, before);
    QFile::setPermissions(settings, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The folder is opened for writing by others on purpose. User 65534 could now replace the file
    // by a rename although it cannot read it, so the refusal has to come from the client and not
    // from the folder's permissions.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    const CliRun r = run_cli(with_files(settings, {"--save-settings"}), true);
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("nicht lesbar")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("unverändert")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("Settings saved"));
    // Compares bytes, not parsed values, so even a rewrite with the same content would be noticed.
    EXPECT_EQ(test::read_file(settings), before);
    EXPECT_FALSE(QFileInfo::exists(settings + ".damaged"));
    // The names begin with a dot. Without QDir::Hidden the list would be empty even if temporary
    // files had been left behind.
    EXPECT_TRUE(QDir(dir.path()).entryList({".orvenda_settings.tmp*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// Whether two saves really overlap is up to the scheduler, hence eight rounds on the same file.
TEST_F(CliFiles, TwoClientsSavingAtOnceBothSucceed) {
    const QString settings = dir.filePath(".orvenda_settings.json");
    test::write_file(settings, R"({"call": "N0TWO"})");
    for (int round = 0; round < 8; ++round) {
        QProcess a, b;
        // Both are started before either is waited for; waiting inside this loop would run them
        // one after the other.
        for (QProcess* p : {&a, &b})
            p->start(QStringLiteral(ORVENDA_CLI_PATH), with_files(settings, {"--save-settings"}));
        for (QProcess* p : {&a, &b}) {
            ASSERT_TRUE(p->waitForFinished(30000));
            const QByteArray err = p->readAllStandardError();
            EXPECT_EQ(p->exitCode(), 0) << "round " << round << ": " << err.toStdString();
            EXPECT_TRUE(err.contains("Settings saved"));
        }
        EXPECT_EQ(Json::parse(test::read_file(settings).toStdString())["call"], "N0TWO");
    }
    EXPECT_TRUE(QDir(dir.path()).entryList({".orvenda_settings.tmp*"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(CliFiles, PipesDevicesAndFoldersAsSettings) {
    // A FIFO whose writer comes late: the client says what it waits for, then reads it once (language and record).
    const QString fifo = dir.filePath("settings.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess p;
    // Started by hand because run_cli waits for the end, and this client cannot end before the
    // test has written to the FIFO.
    p.start(QStringLiteral(ORVENDA_CLI_PATH), with_files(fifo, {"--print-settings"}));
    QByteArray err;
    ASSERT_TRUE(test::wait_until(
        [&] {
            // Each read empties the buffer of QProcess, so the pieces are collected; the message
            // may arrive split over two of them.
            err += p.readAllStandardError();
            return err.contains("Warte auf Daten");
        },
        10s))
        << err.toStdString();
    {
        // The block ends before the wait below. Its end flushes and closes the writer, and that
        // end of file tells the client the record is complete; with the writer still open it would
        // go on waiting for data.
        QFile writer(fifo);
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
        writer.write(R"({"language": "en", "call": "N0PIPE"})");
    }
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(Json::parse(p.readAllStandardOutput().toStdString())["call"], "N0PIPE");

    const QString folder = dir.filePath("folder");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    struct Case {
        QString settings;
        QStringList args;
        int code;
        const char* message;
    };
    // The same bad source gives two outcomes: printing still ends with 0 and a message, while
    // saving ends with 1. /dev/zero never reaches an end, so reading it has to stop at a size
    // limit.
    const Case cases[] = {
        {"/dev/zero", {"--print-settings"}, 0, "zu groß"},
        {"/dev/zero", {"--save-settings"}, 1, "unverändert"},
        {folder, {"--print-settings"}, 0, "ist ein Ordner"},
        {folder, {"--save-settings"}, 1, "ist ein Ordner"},
    };
    for (const Case& c : cases) {
        const CliRun r = run_cli(with_files(c.settings, c.args));
        EXPECT_EQ(r.code, c.code) << c.settings.toStdString() << " " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << c.settings.toStdString() << " " << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(c.settings + ".damaged")) << c.settings.toStdString();
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // An entry in here would mean that the save had used the folder as a place to write.
    EXPECT_TRUE(QDir(folder).isEmpty());
}

// SetUp lets other users pass through the parent folder, so the client gets as far as rec and
// fails on writing there. The exit code is 2, as for a bad argument, and not the 1 of a failed
// save.
TEST_F(CliFiles, RecordingFolderMustBeWritableBeforeConnecting) {
    if (!root()) GTEST_SKIP() << "needs root to run the client as another user (setpriv)";
    const QString folder = dir.filePath("rec");
    ASSERT_TRUE(QDir(dir.path()).mkdir("rec"));  // root's, not writable for user 65534
    // Port 9 on loopback: nothing listens, and the folder is checked before any connection attempt.
    const CliRun r = run_cli(
        {"--record", folder, "--host", "127.0.0.1", "--port", "9", "--call", "T30", "--network", network}, true);
    EXPECT_EQ(r.code, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("cannot write into the recording folder")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Permission denied")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("TCP verbunden"));
}

#endif

TEST(CliArguments, OneRuleForBadArgumentsAndRunningModes) {
    test::app();
    // The message is a fragment searched for in stderr, so the text around it may change freely.
    struct Case {
        QStringList args;
        const char* message;
    };
    // One bad entry refuses the whole list: in "9,-262" the 9 is valid, yet the run ends with 2
    // and names -262. The list ", ;" holds nothing but separators and so gives no group at all.
    const Case cases[] = {
        // A bad argument is refused wherever --help stands.
        {{"--help", "--bogus"}, "unknown option --bogus"},
        {{"--bogus", "--help"}, "unknown option --bogus"},
        // Two modes that each run until stopped would share one signal handler and one event loop.
        {{"--live", "--connect"}, "--live and --connect cannot run in one process"},
        {{"--live", "--chat-only"}, "--live and --chat-only cannot run in one process"},
        {{"--connect", "--midi-listen", "x"}, "--connect and --midi-listen cannot run"},
        {{"--live", "--record", "/tmp"}, "--live and --connect"},
        // Monitor lists that would silently shrink to the default talk group.
        {{"--connect", "--monitor", "abc"}, "--monitor: abc is not a talk group"},
        {{"--connect", "--monitor", "9,-262"}, "--monitor: -262 is not a talk group"},
        {{"--connect", "--monitor", ", ;"}, "--monitor: no talk group given"},
        {{"--tx-wav", "/dev/zero", "--host", "127.0.0.1", "--port", "9", "--call", "T30"}, "larger than 64 MiB"},
    };
    for (const Case& c : cases) {
        const CliRun r = run_cli(c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        // For the two --help cases this also shows that the help text was not printed before the
        // refusal.
        EXPECT_TRUE(r.out.isEmpty()) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
}
