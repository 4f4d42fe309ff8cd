/*
 * Exercises the way a SettingsStore writes its file: format and permissions, the delay that merges
 * requests, suspension, and a writer killed while it works. The fixture's store has a 30 ms delay,
 * and its saved signal feeds a counter. A delayed save needs the event loop, so the tests sleep
 * past the delay and then process events before they count. The last test works on the file of a
 * separate process instead of the fixture's store.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

#include "StoreKeys.h"
#include "settings/SettingsStore.h"
#include "support/TestSupport.h"

using namespace orvenda;

namespace {

// Members are destroyed in reverse order, so the store goes before the directory it writes to.
// Keep dir declared above store.
class SettingsSave : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<SettingsStore>(path(), QString(), NetworkConfig{}, 30);
        // Adds 1 for a successful save and 0 for a failed one, so writes counts successes only.
        QObject::connect(store.get(), &SettingsStore::saved, [this](bool ok) { writes += ok; });
    }
    QString path() const { return dir.filePath(".orvenda_settings.json"); }

    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
    int writes = 0;
};

}  // namespace

TEST_F(SettingsSave, FileIsOwnerOnlyFormattedAndLeavesNoTemporaryFile) {
    test::write_file(path(), "{}");
    // The file starts out readable by others, so the save has to narrow the permissions and not
    // merely keep them.
    QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    test::set_file_keys(*store, {{"key", "s3cret"}});
    test::set_file_keys(*store, {{"location", "Köln 📻"}});
    ASSERT_TRUE(store->write());
    // The User bits describe the current user's access and can be reported along with the Owner
    // bits, so they are masked out before the comparison.
    EXPECT_EQ(QFileInfo(path()).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Each save has a temporary file of its own beside the file, gone once it is renamed.
    EXPECT_EQ(SettingsStore::temp_path_for(path()), dir.filePath(".orvenda_settings.tmp"));
    EXPECT_TRUE(QDir(dir.path()).entryList({".orvenda_settings.tmp*"}, QDir::Files | QDir::Hidden).isEmpty());
    const QByteArray text = test::read_file(path());
    EXPECT_TRUE(text.startsWith("{\n  \"host\": \"\",\n  \"port\": 5308,\n"));
    EXPECT_TRUE(text.contains("\"location\": \"Köln 📻\""));
}

TEST_F(SettingsSave, NumbersInsideArraysAreWrittenAsIntegers) {
    Json r = store->file_object();
    // Fractions are cut toward zero: 200.7 becomes 200 and -3.9 becomes -3, not -4.
    r["splitter_sizes"] = Json::array({200.7, 150.2, -3.9, 100});
    // The cut reaches into lists within lists, so 1.5 becomes 1, but stops at an object, where x
    // stays 2.5.
    r["nested"] = Json::parse(R"([[1.5, 2], {"x": 2.5}, "t"])");
    r["gain"] = 1.5;
    r["tx_eq"] = Json::parse(R"({"enabled": true, "gains": [1, -2, 0, 3, 12]})");
    const Json written = Json::parse(settings_file_text(r));
    EXPECT_EQ(written["splitter_sizes"].dump(), "[200,150,-3,100]");
    EXPECT_EQ(written["nested"].dump(), R"([[1,2],{"x":2.5},"t"])");
    EXPECT_EQ(written["gain"].dump(), "1.5");
    EXPECT_EQ(written["tx_eq"], r["tx_eq"]);
}

TEST_F(SettingsSave, BurstOfRequestsWritesOnceAfterTheLast) {
    for (int i = 0; i < 20; ++i) {
        // The last round sets 131 + 19 = 150, the value expected in the file.
        store->update([i](Settings& s) { s.audio.tx_gain = 131 + i; });
        store->request_save();
        QCoreApplication::processEvents();
        QThread::msleep(5);  // each request comes before the previous one's delay runs out
    }
    // The loop sleeps 100 ms in total, well past the 30 ms delay, so zero writes means each
    // request restarted the delay.
    EXPECT_EQ(writes, 0);
    ASSERT_TRUE(test::wait_until([&] { return writes > 0; }));
    // Twice the delay, so that a second, unwanted save would have come due.
    QThread::msleep(60);
    QCoreApplication::processEvents();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(Json::parse(test::read_file(path()).toStdString())["tx_gain"], 150);  // the last change
}

TEST_F(SettingsSave, ImmediateSaveCancelsThePendingOne) {
    store->request_save();
    EXPECT_TRUE(store->save_pending());
    store->save_immediate();
    EXPECT_FALSE(store->save_pending());
    EXPECT_EQ(writes, 1);
    QThread::msleep(60);
    QCoreApplication::processEvents();
    EXPECT_EQ(writes, 1);
}

TEST_F(SettingsSave, NoSavesWhileSuspended) {
    store->set_suspended(true);
    store->request_save();
    // A direct save must be held back as well as a delayed one.
    store->save_now();
    QThread::msleep(60);
    QCoreApplication::processEvents();
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(SettingsSave, KilledWriterLeavesOldOrNewFileNeverAMixture) {
    for (int round = 0; round < 25; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(SETTINGS_SAVE_LOOP), {path()});
        ASSERT_TRUE(writer.waitForStarted());
        // Output from the writer means a first save is done, so there is a file to parse even if
        // the kill comes early.
        ASSERT_TRUE(writer.waitForReadyRead(10000)) << "writer never saved";
        // A random pause of 1 to 39 ms lets the kill land at different points of a save.
        QThread::msleep(QRandomGenerator::global()->bounded(1, 40));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished(5000));
        const Json saved = Json::parse(test::read_file(path()).toStdString());
        // The two generations differ in both length and letter (300000 times a, 1000 times b), so
        // a short or mixed file cannot pass as either.
        const std::string generation = saved.at("generation").get<std::string>();
        ASSERT_TRUE(generation == "A" || generation == "B");
        EXPECT_EQ(saved.at("filler").get<std::string>(),
                  std::string(generation == "A" ? 300000 : 1000, generation == "A" ? 'a' : 'b'));
    }
}
