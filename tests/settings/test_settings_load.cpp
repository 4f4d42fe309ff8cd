/*
 * Runs settings files of many shapes through a SettingsStore and checks what the program would see
 * and what goes back to disk. The usual path is to put raw bytes at path() or old_path(), load a
 * store, compare its typed fields or file_object(), then write() and parse the file again. Loading
 * and writing are separate steps, so several tests look at the disk between them. The early
 * language read and the masking of secrets need no store and are called directly.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>

#include "SettingsDir.h"
#include "base/Constants.h"
#include "settings/SettingsMapping.h"
#include "settings/SettingsSchema.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWords.h"
#include "station/ConnectSettings.h"
#include "support/TestSupport.h"

using namespace orvenda;

namespace {

// The host names here serve as recognisable defaults: a first start has to show
// reflector.example.org as login host and status.example.org as live server, which proves that
// defaults come from the network configuration passed in.
NetworkConfig example_network() {
    NetworkConfig net;
    net.reflector_host = "reflector.example.org";
    net.live_servers.push_back(
        LiveServer{"status.example.org", "Example", "status.example.org", 443, "websockets", true, "/mqtt"});
    net.chat_broker_host = "chat.example.org";
    return net;
}

// The first-start test depends on there being no file yet at path() or old_path(). Tests that loop
// over cases share one directory, so each case overwrites the file of the one before.
class SettingsFiles : public test::SettingsDir {
protected:
    // Builds a new store on each call, so a second call in the same test acts like a restart and
    // reads the disk again. In load()->settings() the temporary store lives until the end of the
    // full expression, so copy a value out if it is needed later.
    std::unique_ptr<SettingsStore> load(int debounce_ms = SettingsStore::SAVE_DEBOUNCE_MS) {
        auto store = std::make_unique<SettingsStore>(path(), old_path(), example_network(), debounce_ms);
        store->load();
        return store;
    }
    // Reads the disk and not the store's memory. Text that is not valid JSON throws here and so
    // fails the test.
    Json file_json() const { return Json::parse(test::read_file(path()).toStdString()); }
};

}  // namespace

// The order of the keys counts as well as their presence. The list is not alphabetical (host,
// port, call), so a Json type that sorted its keys would fail.
TEST_F(SettingsFiles, FirstStartHasTheDefaultRecordInTableOrder) {
    auto store = load();
    const std::vector<std::string> expected = {"host",
                                               "port",
                                               "call",
                                               "key",
                                               "sysop",
                                               "default_tg",
                                               "monitor",
                                               "idle",
                                               "location",
                                               "locator",
                                               "lat",
                                               "lon",
                                               "ptt_toggle",
                                               "ptt_key",
                                               "ptt_key_code",
                                               "mic",
                                               "speaker",
                                               "tot",
                                               "tx_gain",
                                               "rx_gain",
                                               "tx_agc",
                                               "rx_agc",
                                               "roger_enabled",
                                               "roger_char",
                                               "audio_debug",
                                               "dev_mode",
                                               "buddy_calls",
                                               "buddies",
                                               "buddy_beep",
                                               "tx_gate_enabled",
                                               "tx_gate_threshold",
                                               "opus_bitrate",
                                               "chat_status",
                                               "chat_on_top",
                                               "chat_sound_group",
                                               "chat_sound_dm",
                                               "chat_sound_online",
                                               "chat_sound_volume",
                                               "chat_user_panel_width",
                                               "font_scale",
                                               "chat_font_scale",
                                               "midi_enabled",
                                               "midi_device",
                                               "midi_channel",
                                               "midi_note",
                                               "midi_type"};
    std::vector<std::string> keys;
    // A local object gives begin() and end() the same container to walk, whatever file_object()
    // returns.
    const Json object = store->file_object();
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(store->settings().login.host, "reflector.example.org");
    EXPECT_EQ(store->settings().display.live_server.get(), "status.example.org");
    EXPECT_EQ(store->settings().talk_groups.monitor, "9, 262, 2621, 26298");
    // splitter_sizes is not among the keys above, yet the field reads a full default: a key can be
    // absent from the record while its field still has a value.
    EXPECT_EQ(store->settings().layout.splitter_sizes.get(), (std::vector<int>{200, 150, 130, 100}));
    ASSERT_TRUE(store->write());
    EXPECT_EQ(file_json(), store->file_object());
}

TEST_F(SettingsFiles, OldFileIsCopiedLoadedAndKept) {
    // 5300 differs from the default port 5308, so a store that ignored the old file would not pass
    // by luck.
    test::write_file(old_path(), R"({"call": "N0CALL-TRX", "port": 5300})");
    // Three days back is far enough that a copy stamped with the present time cannot be mistaken
    // for one that kept the old file's time.
    const QDateTime stamp = QDateTime::currentDateTime().addDays(-3);
    {
        // setFileTime() works only on an open file. The inner block closes the handle before the
        // store reads the file.
        QFile old(old_path());
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(old.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    auto store = load();
    EXPECT_EQ(store->settings().login.call, "N0CALL-TRX");
    EXPECT_EQ(store->settings().login.port, 5300);
    EXPECT_TRUE(QFileInfo::exists(old_path()));
    EXPECT_TRUE(QFileInfo::exists(path()));
    // One second of tolerance absorbs rounding where the file system or the conversion drops
    // fractions.
    EXPECT_LE(std::abs(QFileInfo(path()).lastModified().secsTo(stamp)), 1);
    // The settings can hold the login key, so the copy must not be readable by group or others.
    EXPECT_EQ(QFileInfo(path()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST_F(SettingsFiles, UnknownKeysSurviveASave) {
    // The unknown value mixes an object, a list, a fraction and text, so its content has to
    // survive and not just its name. The list sits inside an object, and 2.5 must come back as
    // 2.5.
    test::write_file(path(), R"({"future_key": {"nested": [1, 2.5, "x"]}, "call": "N0CALL"})");
    auto store = load();
    ASSERT_TRUE(store->write());
    const Json saved = file_json();
    EXPECT_EQ(saved["future_key"], Json::parse(R"({"nested": [1, 2.5, "x"]})"));
    EXPECT_EQ(saved["call"], "N0CALL");
}

TEST_F(SettingsFiles, Windows1252FileLoadsAndIsSavedAsUtf8) {
    // A lone 0xFC or 0x80 is not valid UTF-8, which forces the fallback. 0x80 is the euro sign in
    // Windows-1252 but a control character in Latin-1, so it tells the two encodings apart.
    test::write_file(path(), "{\"location\": \"M\xFCnchen \x80\", \"call\": \"DL1AB\"}");
    auto store = load();
    EXPECT_EQ(store->settings().location.location, QStringLiteral("München €"));
    ASSERT_TRUE(store->write());
    const QByteArray bytes = test::read_file(path());
    EXPECT_TRUE(bytes.contains("\"location\": \"München €\""));  // written as is, not escaped
}

TEST_F(SettingsFiles, UnusableFilesGiveDefaultsAndAreReplacedOnSave) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool backup;  // a damaged file is kept aside before the next save replaces it
    };
    // Empty and blank files hold nothing worth keeping, so they get no backup. The binary case
    // passes its length, 6, because it begins with a zero byte and would otherwise end up empty.
    // The 300000 nested brackets would exhaust the stack of a parser that recurses once per level.
    const Case cases[] = {
        {"empty", "", false},
        {"blanks", "   \n\t  ", false},
        {"corrupt", "{\"call\": \"N0CALL\",", true},
        {"array at top", "[1, 2, 3]", true},
        {"text at top", "\"hello\"", true},
        {"binary", QByteArray("\x00\x81\x8D\xFF\x00\x01", 6), true},
        {"deeply nested", QByteArray(300000, '[') + QByteArray(300000, ']'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A backup left by an earlier case would make the existence check below meaningless, so
        // each case starts without one.
        QFile::remove(path() + ".damaged");
        test::write_file(path(), c.bytes);
        auto store = load();
        EXPECT_EQ(store->file_object(), default_settings_record(example_network()));
        // Checked before write(): the damaged bytes must already be set aside by the load, since
        // the save replaces the only other copy.
        EXPECT_EQ(QFileInfo::exists(path() + ".damaged"), c.backup);
        if (c.backup) {
            EXPECT_EQ(QFileInfo(path() + ".damaged").size(), c.bytes.size());
        }
        ASSERT_TRUE(store->write());
        EXPECT_EQ(file_json(), default_settings_record(example_network()));
    }
}

TEST_F(SettingsFiles, ByteOrderMarkIsAccepted) {
    // The three bytes EF BB BF precede the opening brace and must count neither as damage nor as
    // text in another encoding.
    test::write_file(path(), "\xEF\xBB\xBF{\"call\": \"N0CALL\"}");
    EXPECT_EQ(load()->settings().login.call, "N0CALL");
}

TEST_F(SettingsFiles, WrongTypesReadAsDefaultsAndStayInTheFileUntilSaved) {
    // Text is not converted to a number, so "5300" gives port 5308. A fraction is accepted and
    // read as 150, not rounded up to 151. One bad element discards the whole splitter list, and
    // null counts as no value, so idle reads 60. Speaker 3 is valid and shows that bad neighbours
    // do not spoil a good key.
    const QByteArray original = R"({"port": "5300", "ptt_toggle": "yes", "call": 42, "mic": "USB", "tx_gain": 150.7,
        "splitter_sizes": [1, "x"], "speaker": 3, "tx_eq": [1], "idle": null})";
    test::write_file(path(), original);
    auto store = load();
    EXPECT_EQ(store->settings().login.port, 5308);
    EXPECT_TRUE(store->settings().ptt.toggle);
    EXPECT_EQ(store->settings().login.call, "");
    EXPECT_EQ(store->settings().audio.mic, std::nullopt);
    EXPECT_EQ(store->settings().audio.speaker, 3);
    EXPECT_EQ(store->settings().audio.tx_gain, 150);
    EXPECT_EQ(store->settings().layout.splitter_sizes.get(), (std::vector<int>{200, 150, 130, 100}));
    EXPECT_EQ(eq_settings_json(store->settings().audio.tx_eq.get()),
              Json::parse(R"({"enabled": false, "gains": [0, 0, 0, 0, 0]})"));
    EXPECT_EQ(store->settings().talk_groups.idle, 60);
    EXPECT_TRUE(settings_key_value(store->settings(), "unknown").is_null());
    // Loading alone must leave the file byte for byte as it was, so a value that could not be read
    // is not lost just by starting the program.
    EXPECT_EQ(test::read_file(path()), original);
}

TEST_F(SettingsFiles, DefaultTalkGroupIsUnsigned32Bit) {
    struct Case {
        const char* value;
        std::uint32_t tg;  // the default (26298) where the value is no talk group
    };
    // 3000000000 lies above the signed limit 2147483647 and must not turn negative. 4294967295 is
    // the largest value that fits; one more falls back to 26298 instead of wrapping to 0, and -5
    // does not wrap to a huge number. A number in quotes is refused too.
    const Case cases[] = {{"3000000000", 3000000000U},
                          {"4294967295", 4294967295U},
                          {"262", 262},
                          {"4294967296", 26298},
                          {"-5", 26298},
                          {"\"9\"", 26298}};
    for (const Case& c : cases) {
        test::write_file(path(), QByteArray("{\"default_tg\": ") + c.value + "}");
        auto store = load();
        EXPECT_EQ(store->settings().talk_groups.default_tg, c.tg) << c.value;
        // The same number must reach the connection parameters, so a signed conversion on the way
        // there would fail for the first two cases.
        EXPECT_EQ(connect_params_from(*store).default_tg, c.tg) << c.value;
    }
}

TEST_F(SettingsFiles, PttKeyNamesAreMigrated) {
    // Two old names fold into one new name, so the side of the key is lost. Names outside the old
    // set, such as F5, must pass through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"Strg Links", "Strg (Ctrl)"},
        {"Strg Rechts", "Strg (Ctrl)"},
        {"Alt Links", "Alt/Option"},
        {"Alt Rechts", "Alt/Option"},
        {"F5", "F5"},
        {"Leertaste", "Leertaste"},
    };
    for (const auto& [old_name, new_name] : cases) {
        test::write_file(path(), QByteArray("{\"ptt_key\": \"") + old_name + "\"}");
        EXPECT_EQ(load()->settings().ptt.key, QString::fromUtf8(new_name)) << old_name;
    }
}

TEST_F(SettingsFiles, AudioDebugSetsTheProcessFlag) {
    test::write_file(path(), R"({"audio_debug": true})");
    // The returned store is dropped at once; the flag belongs to the process and outlives it. The
    // second load therefore has to clear the flag actively, which also leaves it off for tests
    // that run later in this process.
    load();
    EXPECT_TRUE(DEBUG_AUDIO);
    test::write_file(path(), R"({"audio_debug": false})");
    load();
    EXPECT_FALSE(DEBUG_AUDIO);
}

TEST_F(SettingsFiles, EarlyLanguageRead) {
    // Anything but a text value under language in a readable object gives "de". The last case does
    // name "en", but its lone 0xFC is invalid UTF-8, and this read has no Windows-1252 fallback
    // like the one the store uses.
    const std::pair<QByteArray, const char*> cases[] = {
        {R"({"language": "en"})", "en"}, {R"({"call": "x"})", "de"}, {"not json", "de"},
        {R"({"language": 5})", "de"},    {"[\"en\"]", "de"},         {"{\"language\": \"en\", \"x\": \"\xFC\"}", "de"},
    };
    for (const auto& [bytes, expected] : cases) {
        test::write_file(path(), bytes);
        EXPECT_EQ(read_early_language(path()), expected) << bytes.toStdString();
    }
    // A file that does not exist must give the default as well, without an error.
    QFile::remove(path());
    EXPECT_EQ(read_early_language(path()), "de");
    // The early read never looks at the predecessor's file.
    test::write_file(old_path(), R"({"language": "en"})");
    EXPECT_EQ(read_early_language(path()), "de");
}

TEST(SettingsMasking, SecretsAreHiddenAlsoInProfiles) {
    // Secrets are placed at the top level and inside a profile, so masking has to descend into
    // nested objects.
    const Json record = Json::parse(R"({"call": "N0CALL", "key": "s3cret", "chat_network_key": "net",
        "profiles": {"Home": {"key": "other-secret", "host": "h"}}, "empty": {"key": ""}})");
    const std::string shown = masked_settings(record).dump();
    EXPECT_EQ(shown.find("s3cret"), std::string::npos);
    EXPECT_EQ(shown.find("other-secret"), std::string::npos);
    // The quotes are part of the search, because a bare net also occurs in the key name
    // chat_network_key.
    EXPECT_EQ(shown.find("\"net\""), std::string::npos);
    EXPECT_NE(shown.find("N0CALL"), std::string::npos);
    // An empty key stays empty, so the masked output still shows that no key was set.
    EXPECT_EQ(masked_settings(record)["empty"]["key"], "");
}

// The chat window used to do this itself, behind a check that the default record always defeated.
TEST_F(SettingsFiles, OlderFilesOneChatSoundIsTakenForBothKinds) {
    // The file lacks chat_sound_group, which the default record contains. The migration therefore
    // has to judge the file's own keys, before defaults are filled in; afterwards the newer key
    // would appear to be present in every file.
    test::write_file(path(), R"({"call": "N0CALL", "chat_sound_type": "bling"})");
    auto store = load();
    EXPECT_EQ(settings_word(store->settings().chat.sound_group), "bling");
    EXPECT_EQ(settings_word(store->settings().chat.sound_dm), "bling");
    ASSERT_TRUE(store->write());
    EXPECT_EQ(file_json().at("chat_sound_group"), "bling");
    // The old key is written back beside the new ones, like other keys the fields do not use.
    EXPECT_EQ(file_json().at("chat_sound_type"), "bling");
}
