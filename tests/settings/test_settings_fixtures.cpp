// The settings files in tests/data/settings were written by the program itself (settings_fixture_writer): a
// first start, a confirmed setup dialog, profiles, a migrated older file, and a hand-edited file. Loading and
// saving must give the same bytes, so an update never rewrites what an operator's file holds.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FixtureNetwork.h"
#include "SettingsDir.h"
#include "StoreKeys.h"
#include "settings/SettingsStore.h"
#include "support/TestSupport.h"

using namespace orvenda;

namespace {

// ctest hands the test programs only the first entry of their environment list, so the source tree is the
// fallback for ORVENDA_TEST_DATA.
QString fixture(const QString& name) {
    QString data = qEnvironmentVariable("ORVENDA_TEST_DATA");
    if (data.isEmpty()) data = QStringLiteral(ORVENDA_SOURCE_DIR "/tests/data");
    return QDir(data).filePath(QStringLiteral("settings/") + name);
}

class SettingsFixtures : public test::SettingsDir {
protected:
    // What the window and the headless client do at start and on a save.
    QByteArray load_and_save(std::unique_ptr<SettingsStore>* keep = nullptr) {
        auto store = std::make_unique<SettingsStore>(path(), old_path(), test::fixture_network());
        store->load();
        store->update_buddy_set();
        EXPECT_TRUE(store->write());
        if (keep) *keep = std::move(store);
        return test::read_file(path());
    }
};

}  // namespace

TEST_F(SettingsFixtures, FirstStartWritesTheFreshFile) {
    EXPECT_EQ(load_and_save().toStdString(), test::read_file(fixture("fresh.json")).toStdString());
}

TEST_F(SettingsFixtures, FilesTheProgramWroteAreWrittenBackByteForByte) {
    for (const char* name : {"fresh.json", "setup_change.json", "profiles.json", "migrated.json", "foreign.json"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = test::read_file(fixture(QString::fromLatin1(name)));
        ASSERT_FALSE(bytes.isEmpty());
        test::write_file(path(), bytes);
        EXPECT_EQ(load_and_save().toStdString(), bytes.toStdString());
    }
}

TEST_F(SettingsFixtures, OtherFilesChangeOnlyWhereAMigrationSays) {
    struct Case {
        const char* input;
        bool as_old_file;  // only the predecessor's file exists
        const char* expected;
    };
    // The old file is Windows-1252 with a PTT key name and a buddy list of earlier versions; the hand-edited one
    // has unknown keys between the known ones, values of the wrong type and a buddy stored as text.
    for (const Case& c :
         {Case{"migration_input.json", true, "migrated.json"}, Case{"foreign_input.json", false, "foreign.json"}}) {
        SCOPED_TRACE(c.input);
        QFile::remove(path());
        QFile::remove(old_path());
        test::write_file(c.as_old_file ? old_path() : path(), test::read_file(fixture(QString::fromLatin1(c.input))));
        EXPECT_EQ(load_and_save().toStdString(),
                  test::read_file(fixture(QString::fromLatin1(c.expected))).toStdString());
    }
}

TEST_F(SettingsFixtures, UnknownKeysKeepTheirValuesAndOrder) {
    test::write_file(path(), test::read_file(fixture("foreign_input.json")));
    load_and_save();
    const Json in = Json::parse(test::read_file(fixture("foreign_input.json")).toStdString());
    const Json out = Json::parse(test::read_file(path()).toStdString());
    std::vector<std::string> unknown_in, unknown_out;
    for (const char* k : {"my_note", "chat_window_w", "plugin"}) EXPECT_EQ(out.at(k), in.at(k)) << k;
    for (auto it = out.begin(); it != out.end(); ++it)
        if (it.key() == "my_note" || it.key() == "chat_window_w" || it.key() == "plugin")
            unknown_out.push_back(it.key());
    EXPECT_EQ(unknown_out, (std::vector<std::string>{"my_note", "chat_window_w", "plugin"}));
}

// A value of the wrong type is kept in the file as the operator wrote it, so nothing typed by hand is lost; the
// program works with the key's default meanwhile. Once the key is set, the new value replaces it.
TEST_F(SettingsFixtures, WrongTypedValuesAreKeptAndReadAsTheDefault) {
    test::write_file(path(), test::read_file(fixture("foreign_input.json")));
    std::unique_ptr<SettingsStore> store;
    const Json out = Json::parse(load_and_save(&store).toStdString());
    EXPECT_EQ(out.at("port"), "5308");
    EXPECT_EQ(out.at("ptt_toggle"), "ja");
    EXPECT_EQ(out.at("midi_note"), "C4");
    EXPECT_EQ(out.at("language"), 5);
    EXPECT_EQ(out.at("default_tg"), 4294967296LL);
    EXPECT_EQ(out.at("tx_gain"), 150.5);

    EXPECT_EQ(store->settings().login.port, 5308);
    EXPECT_TRUE(store->settings().ptt.toggle);
    EXPECT_EQ(store->settings().midi.note, std::nullopt);
    EXPECT_EQ(store->settings().display.language.get(), "de");
    EXPECT_EQ(store->settings().talk_groups.default_tg, 26298u);
    EXPECT_EQ(store->settings().audio.tx_gain, 150);  // a fraction is cut, as the sliders would show it

    test::set_file_keys(*store, {{"port", 5400}});
    ASSERT_TRUE(store->write());
    EXPECT_EQ(Json::parse(test::read_file(path()).toStdString()).at("port"), 5400);
}

// A toggle or a moved window changes its field; the rest of a hand-edited file stays as it was.
TEST_F(SettingsFixtures, AnUpdateChangesOnlyItsFields) {
    test::write_file(path(), test::read_file(fixture("foreign_input.json")));
    std::unique_ptr<SettingsStore> store;
    load_and_save(&store);
    store->update([](Settings& s) {
        s.layout.listeners_w = 500;
        s.chat.on_top = true;
        s.login.port = 5400;  // was a text the program could not read
    });
    ASSERT_TRUE(store->write());
    Json expected = Json::parse(test::read_file(fixture("foreign.json")).toStdString());
    expected["chat_on_top"] = true;
    expected["port"] = 5400;
    expected["tg_listeners_w"] = 500;
    EXPECT_EQ(test::read_file(path()).toStdString(), settings_file_text(expected));
}
