// The headless client as a user runs it: real process, real files.
#include "base/Json.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/TestSupport.h"

using namespace orvenda;

namespace {

struct CliRun {
    int code;
    QByteArray out;
    QByteArray err;
};

// Waits for the end and returns whatever code came back. A non-zero code is no failure here, since
// several tests expect one; only a run that does not finish within 20 s is.
CliRun run_cli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(ORVENDA_CLI_PATH), args);
    EXPECT_TRUE(p.waitForFinished(20000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

}  // namespace

TEST(CliProcess, VersionAndHelp) {
    test::app();
    const CliRun version = run_cli({"--version"});
    EXPECT_EQ(version.code, 0);
    // The literals are joined into one string and compared with the whole output, so any extra
    // line on stdout fails the test.
    EXPECT_EQ(version.out, "Orvenda V" ORVENDA_VERSION "\n");
    const CliRun help = run_cli({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains("--print-settings"));
}

TEST(CliProcess, BadArgumentsExitTwoWithOneLine) {
    test::app();
    // Three different mistakes: an unknown option, an option without its value, and no arguments
    // at all.
    for (const QStringList& args : {QStringList{"--nope"}, QStringList{"--settings"}, QStringList{}}) {
        const CliRun r = run_cli(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("orvenda-cli: "));
    }
}

// The file holds old forms that must come out converted: "Alt Links" as "Alt/Option", and the
// string "a1b" as the first entry of the buddies list with the call "A1B". The port is not in the
// file, so 5308 shows that defaults are filled in.
TEST(CliProcess, PrintSettingsMasksTheKeyAndShowsMigrations) {
    test::app();
    QTemporaryDir dir;
    const QString settings = dir.filePath("s.json");
    test::write_file(settings, R"({"call": "N0CALL", "key": "top-secret", "ptt_key": "Alt Links", "buddy_calls": "a1b"})");
    const QString network = dir.filePath("network.json");
    test::write_file(network, R"({"reflector_host": "127.0.0.1"})");
    const CliRun r = run_cli({"--print-settings", "--settings", settings, "--network", network});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("top-secret"));
    // The key must not slip out through a message on stderr either.
    EXPECT_FALSE(r.err.contains("top-secret"));
    const Json shown = Json::parse(r.out.toStdString());
    EXPECT_EQ(shown["call"], "N0CALL");
    EXPECT_EQ(shown["ptt_key"], "Alt/Option");
    EXPECT_EQ(shown["buddies"][0]["call"], "A1B");
    EXPECT_EQ(shown["port"], 5308);
    // Printing never writes.
    EXPECT_TRUE(test::read_file(settings).contains("Alt Links"));
}

TEST(CliProcess, SaveSettingsWritesAnOwnerOnlyFileAndKeepsUnknownKeys) {
    test::app();
    QTemporaryDir dir;
    const QString settings = dir.filePath("s.json");
    test::write_file(settings, R"({"key": "k", "mystery": [1, 2]})");
    const CliRun r = run_cli({"--save-settings", "--settings", settings, "--network", dir.filePath("absent.json")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const Json saved = Json::parse(test::read_file(settings).toStdString());
    EXPECT_EQ(saved["key"], "k");
    // An unknown key keeps its whole value, here an array, and not just its name.
    EXPECT_EQ(saved["mystery"], Json::array({1, 2}));
    EXPECT_EQ(saved["monitor"], "9, 262, 2621, 26298");
    // The mask picks the read bits of group and others; either one still set makes the result
    // non-zero.
    EXPECT_EQ(QFileInfo(settings).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

// A missing folder stops root as well, which a write-protected one would not, so the test gives
// the same result for any user.
TEST(CliProcess, SaveFailureExitsOne) {
    test::app();
    const CliRun r = run_cli({"--save-settings", "--settings", "/nonexistent-dir/s.json"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Settings speichern fehlgeschlagen"));
}
