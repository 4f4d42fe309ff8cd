// Saves onto a real file system that is full: the old settings file stays whole, the failure is said (a log line
// for the window, exit 1 for the headless client), and the next save after space is freed succeeds.
#include <gtest/gtest.h>

#include <QProcess>

#include "StoreKeys.h"
#include "base/Signals.h"
#include "settings/SettingsStore.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace orvenda;

namespace {

// Runs stores on a tiny disk that a test can fill and free again, with their messages collected
// through a hub as the window would see them. The disk is declared first and so outlives the other
// members.
class SettingsFullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        ORVENDA_REQUIRE_PEER(disk.ok(), disk.error().toStdString());
        QObject::connect(&hub, &Signals::log, &here, [this](const QString& t, const QString& l) {
            // Other levels are left out, so the tests can count warnings and errors exactly.
            if (l == QLatin1String("err") || l == QLatin1String("warn")) log_lines << t;
        });
    }
    std::unique_ptr<SettingsStore> store_on(const QString& path) {
        auto store = std::make_unique<SettingsStore>(path, QString(), NetworkConfig{}, 30);
        store->load();
        store->report_to(&hub);  // as the window does
        return store;
    }
    QStringList leftovers() const {
        return QDir(disk.path()).entryList({QStringLiteral("*.tmp.*")}, QDir::Files | QDir::Hidden);
    }

    test::SmallDisk disk{QStringLiteral("300k")};
    QObject here;
    Signals hub;
    QStringList log_lines;
};

}  // namespace

TEST_F(SettingsFullDisk, SaveKeepsTheOldFileWholeSaysSoAndRetriesOnceThereIsRoom) {
    constexpr qint64 PAGE = 4096;
    struct Case {
        const char* name;
        bool hard_linked;  // rewritten in place: the temporary copy fits, the larger file does not
    };
    // The two cases take different ways to disk. A plain file already fails when its new content
    // finds no room, while a hard-linked one fails later, during the rewrite in place.
    for (const Case& c : {Case{"plain file", false}, Case{"hard-linked file", true}}) {
        SCOPED_TRACE(c.name);
        log_lines.clear();
        const QString path = disk.file(QStringLiteral("%1.json").arg(c.hard_linked ? "linked" : "plain"));
        auto store = store_on(path);
        // This first save, made while there is room, creates the old file that the failed one must
        // leave alone.
        test::set_file_keys(*store, {{"call", "N0OLD"}});
        ASSERT_TRUE(store->write());
#ifndef _WIN32
        if (c.hard_linked) {
            ASSERT_EQ(::link(QFile::encodeName(path), QFile::encodeName(path + ".link")), 0);
        }
#endif
        const QByteArray before = test::read_file(path);
        test::set_file_keys(*store, {{"call", "N0NEW"}});
        // 3 * 4096 = 12288 extra characters push the record past the pages the old file occupies.
        // A change of a few bytes could fit into its last page and succeed on a full disk.
        test::set_file_keys(*store,
                            {{"chat_status", std::string(3 * PAGE, 'x')}});  // three pages more than the old file
        // Rounds up to whole pages: 13000 bytes give 3 + 1 = 4 pages. An exact multiple gets one
        // page more than it needs.
        const qint64 new_pages = static_cast<qint64>(settings_file_text(store->file_object()).size()) / PAGE + 1;
        // The argument is the room left free. The hard-linked case gets enough for the temporary
        // copy, which uses it up, so growing the real file by three pages then fails. The plain
        // case gets none.
        ASSERT_TRUE(disk.fill(c.hard_linked ? new_pages * PAGE : 0));

        EXPECT_FALSE(store->write());
        // In the hard-linked case this covers a rewrite that had already begun: the old bytes must
        // be back in the file.
        EXPECT_EQ(test::read_file(path).toStdString(), before.toStdString());
        test::app().processEvents();
        ASSERT_EQ(log_lines.size(), 1);
        EXPECT_TRUE(log_lines[0].startsWith(
            QStringLiteral("⚠️ Settings speichern fehlgeschlagen: No space left on device")))
            << log_lines[0].toStdString();
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();

        disk.unfill();
        // No key is set again, so the record kept in memory must be enough for the retry.
        ASSERT_TRUE(store->write());
        EXPECT_EQ(Json::parse(test::read_file(path).toStdString())["call"], "N0NEW");
        if (c.hard_linked) {
            // Both names must still share one file after a failed and a successful rewrite.
            EXPECT_EQ(test::read_file(path + ".link"), test::read_file(path));
        }
    }
}

TEST_F(SettingsFullDisk, DamagedFileThatCannotBeCopiedAsideIsNeverSavedOver) {
    const QString path = disk.file(QStringLiteral("damaged.json"));
    const QByteArray damaged = "{\"call\": \"N0KEEP\", \"key\": \"secret\", broken";
    test::write_file(path, damaged);
    // The disk has to be full before the store is made, since load() is where the copy of the
    // damaged file is attempted.
    ASSERT_TRUE(disk.fill(0));
    auto store = store_on(path);
    test::app().processEvents();
    // The block is decided while loading and names the system's reason, and it stays in force for
    // the life of this store.
    ASSERT_FALSE(store->save_blocked().isEmpty());
    EXPECT_TRUE(store->save_blocked().contains(QLatin1String("No space left on device")))
        << store->save_blocked().toStdString();
    disk.unfill();  // even with room again, the damaged file is not replaced
    EXPECT_FALSE(store->write());
    EXPECT_EQ(test::read_file(path).toStdString(), damaged.toStdString());
    test::app().processEvents();
    // At least two lines: the block, reported when the hub is attached, and then the refused
    // write. The first must be the block.
    ASSERT_GE(log_lines.size(), 2);
    EXPECT_TRUE(log_lines[0].startsWith(QStringLiteral("⚠️ Settings werden nicht gespeichert: ")))
        << log_lines[0].toStdString();
}

TEST_F(SettingsFullDisk, HeadlessSaveEndsWithExitOneAndTheFileWhole) {
    const QString path = disk.file(QStringLiteral("cli.json"));
    test::write_file(path, R"({"call": "N0CLI", "tx_gain": 80})");
    const QByteArray before = test::read_file(path);
    // Filled after the file is written and read, so the program can load it but finds no room for
    // a new one.
    ASSERT_TRUE(disk.fill(0));
    QByteArray out;
    // Runs the real headless program, so the failure has to reach its exit code and its output.
    // The network file named here is not created by the test.
    EXPECT_EQ(test::run_program(QStringLiteral(ORVENDA_CLI_PATH),
                                {"--save-settings", "--settings", path, "--network", disk.file("absent.json")}, &out),
              1)
        << out.toStdString();
    EXPECT_TRUE(out.contains("Settings speichern fehlgeschlagen: No space left on device")) << out.toStdString();
    // The callsign and the gain must survive byte for byte, with no partial temporary file beside
    // them.
    EXPECT_EQ(test::read_file(path).toStdString(), before.toStdString());
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}
