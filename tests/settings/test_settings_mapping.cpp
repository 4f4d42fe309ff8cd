// The typed settings value and its one mapping to and from the file: what the fields read, where keys go, what a
// value of the wrong type does, and the migrations of older files.
#include <gtest/gtest.h>

#include <QDir>

#include "FixtureNetwork.h"
#include "settings/SettingsMapping.h"
#include "settings/SettingsSchema.h"
#include "settings/SettingsWords.h"
#include "support/TestSupport.h"

using namespace orvenda;

namespace {

// ORVENDA_TEST_DATA takes precedence over the source path compiled in, so the tests can run where
// the source tree is absent. ORVENDA_SOURCE_DIR must expand to a string literal, because it is
// joined to the next literal at compile time.
Json fixture_json(const char* name) {
    QString data = qEnvironmentVariable("ORVENDA_TEST_DATA");
    if (data.isEmpty()) data = QStringLiteral(ORVENDA_SOURCE_DIR "/tests/data");
    return Json::parse(
        test::read_file(QDir(data).filePath(QStringLiteral("settings/") + QLatin1String(name))).toStdString());
}

// Keeps only the settings and drops the report of what was migrated; the migrations still run. A
// test that needs the report calls settings_from_file() itself.
Settings read(const Json& file) {
    return settings_from_file(file, test::fixture_network()).value;
}

// Returns the keys in the order the object iterates them, which is what the tests on key positions
// compare.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

}  // namespace

TEST(SettingsMapping, TheFieldsReadWhatTheSetupDialogWrote) {
    const Settings s = read(fixture_json("setup_change.json"));
    EXPECT_EQ(s.login.call, "N0CALL-TRX");
    EXPECT_EQ(s.login.host, "reflector.example.org");
    EXPECT_EQ(s.talk_groups.default_tg, 262u);
    EXPECT_EQ(s.talk_groups.monitor, "9, 262+, 2621++");
    EXPECT_EQ(s.talk_groups.idle, 120);
    EXPECT_EQ(s.location.location, "München");
    EXPECT_FALSE(s.ptt.toggle);
    EXPECT_EQ(s.ptt.key, "F5");
    // The key code is stored next to the name, so both have to be read and agree on F5.
    EXPECT_EQ(s.ptt.key_code, 0x01000034);  // Qt::Key_F5
    EXPECT_EQ(s.ptt.tot.minutes, 2);
    // An empty optional stands for no chosen device, as opposed to a device numbered 0.
    EXPECT_EQ(s.audio.mic, std::nullopt);
    EXPECT_TRUE(s.audio.tx_gate_enabled);
    EXPECT_EQ(s.audio.tx_gate_threshold, 35);
    EXPECT_EQ(s.audio.opus_bitrate, 16000);
    EXPECT_EQ(s.display.language.get(), "en");
    EXPECT_TRUE(s.display.speech.get());
    EXPECT_EQ(s.display.speech_volume.get(), 60);
    EXPECT_EQ(s.midi.channel, 3);
    EXPECT_EQ(s.midi.kind, MidiKind::Any);
    EXPECT_EQ(s.chat.sound_group, ChatSound::IcqMsg1);
    // is_set() tells a key missing from the file from one that holds its default value; get()
    // alone cannot show the difference.
    EXPECT_FALSE(s.ptt.tones.is_set());

    const Settings p = read(fixture_json("profiles.json"));
    ASSERT_TRUE(p.profiles.list.is_set());
    // ASSERT stops the test here when the count is wrong, because the lines below index both
    // entries.
    ASSERT_EQ(p.profiles.list.get().size(), 2u);
    EXPECT_EQ(p.profiles.list.get()[0].name, "Standard");
    EXPECT_EQ(p.profiles.list.get()[1].name, "Portabel");
    // A profile's values stay JSON under their file keys and are not turned into typed fields,
    // hence the lookup by name.
    EXPECT_EQ(p.profiles.list.get()[1].values.at("host"), "other.example.org");
    EXPECT_EQ(p.profiles.active.get(), "Standard");
}

TEST(SettingsMapping, DefaultsAreTheDefaultRecordAndLaterKeysStayAbsentUntilSet) {
    Settings s = default_settings(test::fixture_network());
    const Json fresh = fixture_json("fresh.json");
    // live_server, window size and splitter sizes all have defaults, but an untouched value must
    // not write them out. Only the keys of the default record appear.
    EXPECT_EQ(settings_to_file(s), fresh);
    EXPECT_EQ(default_settings_record(test::fixture_network()), fresh);
    EXPECT_EQ(s.display.live_server.get(), "status.example.org");
    EXPECT_EQ(s.layout.w.get(), 1100);
    // window_x has no default to report, so the answer is null. splitter_sizes, absent from the
    // file as well, does have one and returns it.
    EXPECT_EQ(settings_key_value(s, "window_x"), Json());
    EXPECT_EQ(settings_key_value(s, "splitter_sizes"), Json::array({200, 150, 130, 100}));
    EXPECT_EQ(settings_key_value(s, "chat_network_key"), "example-network-key");

    // A key set to its default is in the file from then on, as when the operator chose it.
    s.ptt.tones = false;
    s.layout.chat_w = 800;
    Json file = settings_to_file(s);
    // Exactly two more keys: the two assignments above. The reads before them must not have marked
    // any field as set.
    EXPECT_EQ(file.size(), fresh.size() + 2);
    EXPECT_EQ(file.at("ptt_tone_enabled"), false);
    EXPECT_EQ(file.at("chat_window_w"), 800);
    // clear() returns the field to absent, so its key leaves the file instead of being written
    // with a default.
    s.layout.chat_w.clear();
    file = settings_to_file(s);
    EXPECT_FALSE(file.contains("chat_window_w"));
}

TEST(SettingsMapping, KeysOutsideTheDefaultRecordKeepTheirPlaces) {
    // The three added keys follow the default record in the order they are added here: zeta,
    // language, alpha.
    Json in = fixture_json("fresh.json");
    in["zeta"] = 1;
    in["language"] = "en";
    in["alpha"] = Json{{"nested", true}};
    Settings s = read(in);
    s.layout.w = 1200;  // set now: after what the file held
    // language already has a place from the file, so setting it changes the value and not the
    // position. window_w had none and goes to the end, although it was set first.
    s.display.language = QStringLiteral("de");
    const std::vector<std::string> keys = keys_of(settings_to_file(s));
    // Only the last four keys matter here; the ones before them are the default record's.
    const std::vector<std::string> tail(keys.end() - 4, keys.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"zeta", "language", "alpha", "window_w"}));
    EXPECT_EQ(settings_to_file(s).at("alpha"), in.at("alpha"));
}

// A value the field cannot read stays in the file as it was, and the field reads its default; once the field
// is set, the new value replaces it.
TEST(SettingsMapping, WrongTypedValuesAreKeptUntilTheFieldIsSet) {
    // The two functions let each row reach its own typed field, while the test works on the JSON
    // key alone.
    struct Case {
        const char* key;
        Json in;
        std::function<void(const Settings&)> reads_default;
        std::function<void(Settings&)> set;
        Json written_after_set;
    };
    // Each row holds a key, the value in the file, a check of the field, a change, and the JSON
    // expected after it. The tx_gain row differs a little: the field reads 150, yet the file keeps
    // 150.5 until the field is set. 4294967296 is one more than 32 bits can hold.
    const Case cases[] = {
        {"port", "5308", [](const Settings& s) { EXPECT_EQ(s.login.port, 5308); },
         [](Settings& s) { s.login.port = 5400; }, 5400},
        {"tx_gain", 150.5, [](const Settings& s) { EXPECT_EQ(s.audio.tx_gain, 150); },
         [](Settings& s) { s.audio.tx_gain = 120; }, 120},
        {"default_tg", 4294967296LL, [](const Settings& s) { EXPECT_EQ(s.talk_groups.default_tg, 26298u); },
         [](Settings& s) { s.talk_groups.default_tg = 91; }, 91},
        {"chat_status", "away", [](const Settings& s) { EXPECT_EQ(s.chat.status, ChatStatus::Online); },
         [](Settings& s) { s.chat.status = ChatStatus::Busy; }, "busy"},
        {"midi_type", "pitch", [](const Settings& s) { EXPECT_EQ(s.midi.kind, MidiKind::Any); },
         [](Settings& s) { s.midi.kind = MidiKind::Cc; }, "cc"},
        {"midi_note", "C4", [](const Settings& s) { EXPECT_EQ(s.midi.note, std::nullopt); },
         [](Settings& s) { s.midi.note = 60; }, 60},
        {"language", 5, [](const Settings& s) { EXPECT_EQ(s.display.language.get(), "de"); },
         [](Settings& s) { s.display.language = QStringLiteral("en"); }, "en"},
        {"buddies", "N0CALL", [](const Settings& s) { EXPECT_TRUE(s.buddies.list.empty()); },
         [](Settings& s) {
             // Only the call is set, so the sound "bling" and the enabled flag expected in the
             // file come from a new Buddy's own defaults.
             Buddy b;
             b.call = QStringLiteral("N0CALL");
             s.buddies.list.push_back(b);
         },
         Json::array({{{"call", "N0CALL"}, {"sound", "bling"}, {"enabled", true}}})},
        {"window_w", Json(), [](const Settings& s) { EXPECT_EQ(s.layout.w.get(), 1100); },
         [](Settings& s) { s.layout.w = 900; }, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Every case starts from a new copy of the fixture, so a bad value never carries over to
        // the next key.
        Json in = fixture_json("fresh.json");
        in[c.key] = c.in;
        Settings s = read(in);
        c.reads_default(s);
        // Reading and writing without a change must give back the input, unreadable value
        // included. This has to come before set(), which replaces that value.
        EXPECT_EQ(settings_to_file(s), in);
        c.set(s);
        EXPECT_EQ(settings_to_file(s).at(c.key), c.written_after_set);
    }
}

TEST(SettingsMapping, ChangedEntriesKeepTheFieldsOfOtherVersions) {
    Json in = fixture_json("fresh.json");
    // The entry has its own key order, a lower-case call and a note that the typed Buddy is not
    // seen to use. All three must outlive an edit to another field of the entry.
    in["buddies"] = Json::array({{{"sound", "off"}, {"call", "dl1abc"}, {"enabled", false}, {"note", "Klub"}}});
    in["tx_eq"] = Json{{"enabled", true}, {"gains", {1, 2, 3, 4, 5}}, {"q", 0.7}};
    Settings s = read(in);
    ASSERT_EQ(s.buddies.list.size(), 1u);
    // The field shows the call in upper case, while the file keeps dl1abc. Writing must therefore
    // compare by meaning, or an untouched entry would be rewritten.
    EXPECT_EQ(s.buddies.list[0].call, "DL1ABC");
    EXPECT_FALSE(s.buddies.list[0].enabled);
    EXPECT_EQ(s.audio.tx_eq.get().gains, (std::array<int, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(settings_to_file(s), in);

    s.buddies.list[0].enabled = true;
    // The value is copied out, changed and assigned back as a whole, so the assignment marks the
    // field as set. Only the first gain differs afterwards, and q stays at 0.7.
    EqSettings eq = s.audio.tx_eq.get();
    eq.gains[0] = -3;
    s.audio.tx_eq = eq;
    const Json out = settings_to_file(s);
    EXPECT_EQ(out.at("buddies"),
              Json::array({{{"sound", "off"}, {"call", "dl1abc"}, {"enabled", true}, {"note", "Klub"}}}));
    EXPECT_EQ(out.at("tx_eq"), (Json{{"enabled", true}, {"gains", {-3, 2, 3, 4, 5}}, {"q", 0.7}}));
}

TEST(SettingsMapping, OlderFilesAreMigrated) {
    Json in = Json::object();
    in["ptt_key"] = "Alt Rechts";
    in["chat_sound_type"] = "bling";
    in["buddy_calls"] = "dl1abc, N0CALL";
    // Called directly because the checks below need the migration report as well as the settings.
    SettingsFromFile from = settings_from_file(in, test::fixture_network());
    EXPECT_EQ(from.value.ptt.key, "Alt/Option");
    EXPECT_EQ(from.value.chat.sound_group, ChatSound::Bling);
    EXPECT_EQ(from.value.chat.sound_dm, ChatSound::Bling);
    ASSERT_EQ(from.value.buddies.list.size(), 2u);
    // The old text is emptied once its two calls are in the list, so the same calls are not held
    // in two places.
    EXPECT_EQ(from.value.buddies.old_calls, "");
    EXPECT_TRUE(from.buddies_migrated);
    // Three old keys are present but two entries are reported; the buddies have their own flag,
    // checked above.
    EXPECT_EQ(from.migrations.size(), 2);
    EXPECT_EQ(settings_to_file(from.value).at("chat_sound_type"), "bling");  // the old key stays, unused

    // A file that names the group sound already is the newer form: the old key changes nothing.
    in["chat_sound_group"] = "off";
    // The old key still says bling, yet sound_dm reads IcqMsg. The presence of the group key alone
    // switches the migration off for both sounds, even though chat_sound_dm is missing.
    from = settings_from_file(in, test::fixture_network());
    EXPECT_EQ(from.value.chat.sound_group, ChatSound::Off);
    EXPECT_EQ(from.value.chat.sound_dm, ChatSound::IcqMsg);

    // What the program holds already is not migrated again.
    EXPECT_EQ(settings_from_record(in, test::fixture_network()).ptt.key, "Alt Rechts");
}

TEST(SettingsWords, TransmitTimeoutAndEnumWords) {
    // The number in front decides: a leading blank is tolerated, while a missing number, empty
    // text or a negative one gives 0, which means no limit is read.
    for (const auto& [word, minutes] : std::vector<std::pair<const char*, int>>{
             {"AUS", 0}, {"1 Min", 1}, {" 3 Min", 3}, {"5 Min", 5}, {"Min", 0}, {"", 0}, {"-2 Min", 0}}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(transmit_timeout_from_word(QString::fromUtf8(word)).minutes, minutes);
    }
    EXPECT_EQ(settings_word(TransmitTimeout{0}), "AUS");
    // 4 is not among the words parsed above, which shows that the word is built from the number
    // and not looked up in a fixed list.
    EXPECT_EQ(settings_word(TransmitTimeout{4}), "4 Min");
    // Each enum value must survive the trip to its word and back, or a saved choice would change
    // at the next start. A new enumerator has to be added to these lists by hand.
    for (ChatSound c : {ChatSound::Off, ChatSound::IcqMsg, ChatSound::IcqMsg1, ChatSound::Bling})
        EXPECT_EQ(chat_sound_from_word(settings_word(c)), c);
    for (ChatStatus c : {ChatStatus::Online, ChatStatus::Busy, ChatStatus::Offline})
        EXPECT_EQ(chat_status_from_word(settings_word(c)), c);
    for (MidiKind k : {MidiKind::Any, MidiKind::Note, MidiKind::Cc})
        EXPECT_EQ(midi_kind_from_word(settings_word(k)), k);
    // Words match by exact case, and an unknown one gives no value, which leaves the choice of a
    // default to the caller.
    EXPECT_EQ(chat_sound_from_word(QStringLiteral("Bling")), std::nullopt);
}
