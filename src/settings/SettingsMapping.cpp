/*
 * Converts settings between their typed fields and the JSON object of the settings file, driven by
 * one key table. Reading starts from the defaults, lets each known key's reader fill its field,
 * then writes the field out again and compares; a difference keeps the original value beside its
 * typed form. Writing uses that pair to return untouched values as they came, and the recorded
 * places to keep the key order. Migrations run on a copy of the object first, so reading sees only
 * their result. A reader that returns false must leave its field unchanged, since callers count on
 * it.
 */
#include "settings/SettingsMapping.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <set>

#include "settings/Buddies.h"
#include "settings/SettingsSchema.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWords.h"

namespace orvenda {

namespace {

// Marks "no such key in the file". It has to differ from null, because null is a real value here:
// an empty optional is written as null and its key stays in the file.
const Json ABSENT(Json::value_t::discarded);

// ---------------------------------------------------------------- reading values as the readers always did

std::optional<long long> as_integer(const Json& v) {
    // Whole numbers pass as they are and fractions are cut toward zero, so 9.7 gives 9 and -1.5
    // gives -1. Text, booleans and null give no value.
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The limit lies just below the largest long long (about 9.22e18), since converting a
        // double outside that range is undefined. NaN and infinity are refused here too.
        if (std::isfinite(d) && std::fabs(d) < 9.0e18) return static_cast<long long>(d);
    }
    return std::nullopt;
}

// Too large a number is pulled to the nearest limit instead of being refused: 3000000000 becomes
// 2147483647.
int clamp_int(long long n) {
    return static_cast<int>(std::clamp<long long>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool read_value(QString& out, const Json& v) {
    if (!v.is_string()) return false;
    out = QString::fromStdString(v.get<std::string>());
    return true;
}

bool read_value(bool& out, const Json& v) {
    if (!v.is_boolean()) return false;
    out = v.get<bool>();
    return true;
}

bool read_value(int& out, const Json& v) {
    const auto n = as_integer(v);
    if (!n) return false;
    out = clamp_int(*n);
    return true;
}

// Talk groups are unsigned 32-bit on the wire; anything outside reads as the default.
bool read_value(std::uint32_t& out, const Json& v) {
    // The full unsigned range is tested before any conversion to a signed type: 4294967295 is
    // accepted and 4294967296 is not.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= 0xffffffffULL) {
        out = static_cast<std::uint32_t>(v.get<std::uint64_t>());
        return true;
    }
    // Signed numbers and fractions come this way. Unlike the int reader, this one refuses what is
    // out of range, because a clamped number would name a different talk group.
    const auto n = as_integer(v);
    if (!n || *n < 0 || *n > 0xffffffffLL) return false;
    out = static_cast<std::uint32_t>(*n);
    return true;
}

// Null is "none" (the system's device, no learned key, every MIDI event).
bool read_value(std::optional<int>& out, const Json& v) {
    if (v.is_null()) {
        out.reset();
        return true;
    }
    const auto n = as_integer(v);
    if (!n) return false;
    out = clamp_int(*n);
    return true;
}

bool read_value(std::vector<int>& out, const Json& v) {
    if (!v.is_array()) return false;
    // Collected aside, so that one bad item refuses the whole list and leaves the field untouched:
    // [200, "x"] changes nothing, while [] is a valid empty list.
    std::vector<int> values;
    for (const Json& item : v) {
        const auto n = as_integer(item);
        if (!n) return false;
        values.push_back(clamp_int(*n));
    }
    out = std::move(values);
    return true;
}

// Shared by the enum readers. A word that from_word does not know is refused, so the field keeps
// its value and read_object keeps the unknown word for writing back.
template <typename E>
bool read_word(E& out, const Json& v, std::optional<E> (*from_word)(const QString&)) {
    if (!v.is_string()) return false;
    const auto e = from_word(QString::fromStdString(v.get<std::string>()));
    if (!e) return false;
    out = *e;
    return true;
}

bool read_value(ChatStatus& out, const Json& v) {
    return read_word(out, v, chat_status_from_word);
}

bool read_value(ChatSound& out, const Json& v) {
    return read_word(out, v, chat_sound_from_word);
}

bool read_value(MidiKind& out, const Json& v) {
    return read_word(out, v, midi_kind_from_word);
}

// Any text is accepted here, as the word function gives a value and not an optional. A word it
// reads loosely is noticed only later, when read_object compares the written form with the
// original.
bool read_value(TransmitTimeout& out, const Json& v) {
    if (!v.is_string()) return false;
    out = transmit_timeout_from_word(QString::fromStdString(v.get<std::string>()));
    return true;
}

// A missing or short gains list means 0 dB for the bands it leaves out.
bool read_value(EqSettings& out, const Json& v) {
    if (!v.is_object()) return false;
    EqSettings e;
    const auto enabled = v.find("enabled");
    e.enabled = enabled != v.end() && enabled->is_boolean() && enabled->get<bool>();
    const auto gains = v.find("gains");
    // Only as many gains are taken as there are bands; further ones are ignored. An item that is
    // not a number counts as 0, so [3, "x"] gives 3 for the first band and 0 for the second.
    if (gains != v.end() && gains->is_array())
        for (std::size_t i = 0; i < e.gains.size() && i < gains->size(); ++i)
            e.gains[i] = clamp_int(as_integer((*gains)[i]).value_or(0));
    out = e;
    return true;
}

Json write_value(const QString& v) {
    return v.toStdString();
}
Json write_value(bool v) {
    return v;
}
Json write_value(int v) {
    return v;
}
Json write_value(std::uint32_t v) {
    return v;
}
// An empty optional becomes null, not ABSENT, so its key stays in the file and the reader turns it
// back into an empty optional.
Json write_value(const std::optional<int>& v) {
    return v ? Json(*v) : Json(nullptr);
}
Json write_value(const std::vector<int>& v) {
    Json a = Json::array();
    for (int n : v) a.push_back(n);
    return a;
}
Json write_value(ChatStatus v) {
    return settings_word(v).toStdString();
}
Json write_value(ChatSound v) {
    return settings_word(v).toStdString();
}
Json write_value(MidiKind v) {
    return settings_word(v).toStdString();
}
Json write_value(const TransmitTimeout& v) {
    return settings_word(v).toStdString();
}
Json write_value(const EqSettings& e) {
    Json gains = Json::array();
    for (int g : e.gains) gains.push_back(g);
    return Json{{"enabled", e.enabled}, {"gains", gains}};
}

// The reference form of a buddy entry: these three fields in this order. An entry that differs
// from it in any way keeps its original in as_read.
Json canonical_buddy(const Buddy& b) {
    return Json{{"call", b.call.toStdString()}, {"sound", b.sound.toStdString()}, {"enabled", b.enabled}};
}

// Never fails: a missing or mistyped field keeps the default of Buddy, and so does everything in
// an entry that is not an object. Calls are normalised, so " dl1abc " is read as "DL1ABC".
Buddy buddy_from(const Json& entry) {
    Buddy b;
    if (!entry.is_object()) return b;
    const auto call = entry.find("call");
    if (call != entry.end() && call->is_string())
        b.call = QString::fromStdString(call->get<std::string>()).trimmed().toUpper();
    const auto sound = entry.find("sound");
    if (sound != entry.end() && sound->is_string()) b.sound = QString::fromStdString(sound->get<std::string>());
    const auto enabled = entry.find("enabled");
    if (enabled != entry.end() && enabled->is_boolean()) b.enabled = enabled->get<bool>();
    return b;
}

// Equal as the file would write them: the same key order, and a fraction never equal to a whole number.
bool same_in_file(const Json& a, const Json& b) {
    // Must come before the type check, because the JSON library has separate types for signed and
    // unsigned whole numbers and the same 5 can arrive as either. 5 and 5.0 stay different.
    if (a.is_number() && b.is_number()) return a.is_number_float() == b.is_number_float() && a == b;
    // The loops below rely on the equal sizes: they walk both values in step and test only the end
    // of the first.
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same_in_file(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object()) {
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
            if (x.key() != y.key() || !same_in_file(x.value(), y.value())) return false;
        return true;
    }
    // Two absent values count as the same without asking the library's ==, which need not call
    // discarded values equal. settings_to_file needs this to write back a refused value whose
    // field is still unset.
    return a.is_discarded() || a == b;
}

bool read_value(std::vector<Buddy>& out, const Json& v) {
    if (!v.is_array()) return false;
    std::vector<Buddy> list;
    for (const Json& entry : v) {
        Buddy b = buddy_from(entry);
        // as_read stays null for an entry already in the canonical form, and write_buddy takes
        // null as the sign that nothing else has to be preserved.
        if (!same_in_file(canonical_buddy(b), entry)) b.as_read = entry;
        list.push_back(std::move(b));
    }
    out = std::move(list);
    return true;
}

// An entry as read keeps its form; a changed one keeps the fields of other versions and changes only what differs.
Json write_buddy(const Buddy& b) {
    if (b.as_read.is_null()) return canonical_buddy(b);
    // Reads the original once more to learn what it meant, so that only real changes are written.
    // With {"call": "dl1abc", "x": 1} and a new sound, the call still reads as "DL1ABC" on both
    // sides, so its lower-case spelling and x both stay.
    const Buddy read = buddy_from(b.as_read);
    if (read == b) return b.as_read;
    if (!b.as_read.is_object()) return canonical_buddy(b);
    Json out = b.as_read;
    if (read.call != b.call) out["call"] = b.call.toStdString();
    if (read.sound != b.sound) out["sound"] = b.sound.toStdString();
    if (read.enabled != b.enabled) out["enabled"] = b.enabled;
    return out;
}

Json write_value(const std::vector<Buddy>& list) {
    Json a = Json::array();
    for (const Buddy& b : list) a.push_back(write_buddy(b));
    return a;
}

// Only the outer object is checked. Each profile's values are stored as raw JSON in the order
// found, and are interpreted no earlier than take_profile.
bool read_value(std::vector<Profile>& out, const Json& v) {
    if (!v.is_object()) return false;
    std::vector<Profile> list;
    for (auto it = v.begin(); it != v.end(); ++it) list.push_back(Profile{QString::fromStdString(it.key()), *it});
    out = std::move(list);
    return true;
}

Json write_value(const std::vector<Profile>& list) {
    Json o = Json::object();
    for (const Profile& p : list) o[p.name.toStdString()] = p.values;
    return o;
}

// Reads into a copy of the current value, with the reader for the inner type, and calls set only
// on success. A refused value therefore does not turn an unset key into a set one.
template <typename T>
bool read_value(AbsentUntilSet<T>& out, const Json& v) {
    T value = out.get();
    if (!read_value(value, v)) return false;
    out.set(std::move(value));
    return true;
}

template <typename T>
Json write_value(const AbsentUntilSet<T>& v) {
    return v.is_set() ? write_value(v.get()) : ABSENT;
}

// What a reader of the settings sees. A plain field has no unset state, so this is the same as its
// file form; the overload below gives the wrapper's value even while it is unset.
template <typename T>
Json effective_value(const T& v) {
    return write_value(v);
}

template <typename T>
Json effective_value(const AbsentUntilSet<T>& v) {
    return write_value(v.get());
}

// ---------------------------------------------------------------- the key table

enum class Place {
    Default,        // in the default record: always in the file
    Later,          // absent until set; readers get the default
    LaterNoDefault  // absent until set; absent means "not set" (the system places the window)
};

// The two value functions part ways for an unset Later key: file_value gives ABSENT, value gives
// the default. settings_to_file must use the first, or every default would end up in the file.
struct KeyMap {
    const char* name;
    Place place;
    std::function<Json(const Settings&)> file_value;  // ABSENT when the key is not in the file
    std::function<Json(const Settings&)> value;       // as a reader sees it
    std::function<bool(Settings&, const Json&)> read;
    bool fields = false;  // an object of fixed fields: a change keeps the other fields the file holds
};

// Builds the three accessors from one field selector. For LaterNoDefault, value gives null even
// when the field is set, so code that wants a window position has to ask for the file value.
template <typename Ref>
KeyMap key(const char* name, Place place, Ref ref) {
    return KeyMap{
        name, place, [ref](const Settings& s) { return write_value(ref(s)); },
        [ref, place](const Settings& s) { return place == Place::LaterNoDefault ? Json() : effective_value(ref(s)); },
        [ref](Settings& s, const Json& v) { return read_value(ref(s), v); }};
}

// Coordinates are text as typed; a file written by hand may hold them as numbers, which read as their text.
template <typename Ref>
KeyMap coordinate_key(const char* name, Ref ref) {
    // Only reading is replaced; writing still gives text. A 48.5 in the file is read as "48.5",
    // which differs from the number, so read_object keeps the number and it is written back until
    // the field changes.
    KeyMap k = key(name, Place::Default, ref);
    k.read = [ref](Settings& s, const Json& v) {
        if (!v.is_number()) return read_value(ref(s), v);
        ref(s) = QString::number(v.get<double>(), 'g', 15);
        return true;
    };
    return k;
}

KeyMap with_fields(KeyMap k) {
    k.fields = true;
    return k;
}

// A generic lambda that returns a reference, so one selector serves both the const Settings that
// is written and the mutable one that is read into.
#define FIELD(path)        \
    [](auto& s) -> auto& { \
        return s.path;     \
    }

// Keys of the default record first, in the file's order; then the others in the order a new one is appended.
const std::vector<KeyMap>& key_table() {
    using P = Place;
    // Built once on first use and never changed, so the pointers from find_key stay valid. Names
    // must be unique, because the search returns the first match. A key not listed here is carried
    // along as unknown.
    static const std::vector<KeyMap> table = {
        key("host", P::Default, FIELD(login.host)),
        key("port", P::Default, FIELD(login.port)),
        key("call", P::Default, FIELD(login.call)),
        key("key", P::Default, FIELD(login.key)),
        key("sysop", P::Default, FIELD(login.sysop)),
        key("default_tg", P::Default, FIELD(talk_groups.default_tg)),
        key("monitor", P::Default, FIELD(talk_groups.monitor)),
        key("idle", P::Default, FIELD(talk_groups.idle)),
        key("location", P::Default, FIELD(location.location)),
        key("locator", P::Default, FIELD(location.locator)),
        coordinate_key("lat", FIELD(location.lat)),
        coordinate_key("lon", FIELD(location.lon)),
        key("ptt_toggle", P::Default, FIELD(ptt.toggle)),
        key("ptt_key", P::Default, FIELD(ptt.key)),
        key("ptt_key_code", P::Default, FIELD(ptt.key_code)),
        key("mic", P::Default, FIELD(audio.mic)),
        key("speaker", P::Default, FIELD(audio.speaker)),
        key("tot", P::Default, FIELD(ptt.tot)),
        key("tx_gain", P::Default, FIELD(audio.tx_gain)),
        key("rx_gain", P::Default, FIELD(audio.rx_gain)),
        key("tx_agc", P::Default, FIELD(audio.tx_agc)),
        key("rx_agc", P::Default, FIELD(audio.rx_agc)),
        key("roger_enabled", P::Default, FIELD(audio.roger_enabled)),
        key("roger_char", P::Default, FIELD(audio.roger_char)),
        key("audio_debug", P::Default, FIELD(audio.debug)),
        key("dev_mode", P::Default, FIELD(login.dev_mode)),
        key("buddy_calls", P::Default, FIELD(buddies.old_calls)),
        key("buddies", P::Default, FIELD(buddies.list)),
        key("buddy_beep", P::Default, FIELD(buddies.beep)),
        key("tx_gate_enabled", P::Default, FIELD(audio.tx_gate_enabled)),
        key("tx_gate_threshold", P::Default, FIELD(audio.tx_gate_threshold)),
        key("opus_bitrate", P::Default, FIELD(audio.opus_bitrate)),
        key("chat_status", P::Default, FIELD(chat.status)),
        key("chat_on_top", P::Default, FIELD(chat.on_top)),
        key("chat_sound_group", P::Default, FIELD(chat.sound_group)),
        key("chat_sound_dm", P::Default, FIELD(chat.sound_dm)),
        key("chat_sound_online", P::Default, FIELD(chat.sound_online)),
        key("chat_sound_volume", P::Default, FIELD(chat.sound_volume)),
        key("chat_user_panel_width", P::Default, FIELD(chat.user_panel_width)),
        key("font_scale", P::Default, FIELD(display.font_scale)),
        key("chat_font_scale", P::Default, FIELD(chat.font_scale)),
        key("midi_enabled", P::Default, FIELD(midi.enabled)),
        key("midi_device", P::Default, FIELD(midi.device)),
        key("midi_channel", P::Default, FIELD(midi.channel)),
        key("midi_note", P::Default, FIELD(midi.note)),
        key("midi_type", P::Default, FIELD(midi.kind)),
        // The setup dialog's keys in the order its result holds them, then the window's.
        key("mqtt_live_server", P::Later, FIELD(display.live_server)),
        key("language", P::Later, FIELD(display.language)),
        key("tts_enabled", P::Later, FIELD(display.speech)),
        key("tts_volume", P::Later, FIELD(display.speech_volume)),
        key("active_profile", P::Later, FIELD(profiles.active)),
        key("profiles", P::Later, FIELD(profiles.list)),
        key("ptt_tone_enabled", P::Later, FIELD(ptt.tones)),
        key("show_tg_names", P::Later, FIELD(talk_groups.show_names)),
        key("chat_show_presence", P::Later, FIELD(chat.show_presence)),
        with_fields(key("tx_eq", P::Later, FIELD(audio.tx_eq))),
        with_fields(key("rx_eq", P::Later, FIELD(audio.rx_eq))),
        key("h_splitter_sizes", P::Later, FIELD(layout.h_splitter_sizes)),
        key("splitter_sizes", P::Later, FIELD(layout.splitter_sizes)),
        key("window_x", P::LaterNoDefault, FIELD(layout.x)),
        key("window_y", P::LaterNoDefault, FIELD(layout.y)),
        key("window_w", P::Later, FIELD(layout.w)),
        key("window_h", P::Later, FIELD(layout.h)),
        key("tg_listeners_w", P::Later, FIELD(layout.listeners_w)),
        key("tg_listeners_h", P::Later, FIELD(layout.listeners_h)),
        key("chat_window_x", P::LaterNoDefault, FIELD(layout.chat_x)),
        key("chat_window_y", P::LaterNoDefault, FIELD(layout.chat_y)),
        key("chat_window_w", P::LaterNoDefault, FIELD(layout.chat_w)),
        key("chat_window_h", P::LaterNoDefault, FIELD(layout.chat_h)),
        key("chat_broker_host", P::Later, FIELD(chat.broker_host)),
        key("chat_network_key", P::Later, FIELD(chat.network_key)),
    };
    return table;
}

#undef FIELD

const KeyMap* find_key(const std::string& name) {
    for (const KeyMap& k : key_table())
        if (name == k.name) return &k;
    return nullptr;
}

// ---------------------------------------------------------------- migrations of older files

// Each works on the file's object before it is read, so what it changed is written like any other change.
void migrate_file(Json& object, SettingsFromFile& out) {
    const auto ptt = object.find("ptt_key");
    if (ptt != object.end() && ptt->is_string()) {
        const QString name = QString::fromStdString(ptt->get<std::string>());
        const QString migrated = migrate_ptt_key_name(name);
        // Comparing first avoids a console line, and a rewritten value, when the name needs no
        // migration.
        if (migrated != name) {
            *ptt = migrated.toStdString();
            out.migrations << QStringLiteral("🔄 PTT-Taste migriert: %1 → %2").arg(name, migrated);
        }
    }
    // An older file names one sound for both kinds of chat message.
    const auto sound = object.find("chat_sound_type");
    // The test for chat_sound_group keeps this from running again on a file already migrated:
    // chat_sound_type itself is not removed and is carried along as an unknown key.
    if (sound != object.end() && sound->is_string() && !object.contains("chat_sound_group")) {
        // Copied before the new keys go in, since adding to the object may move its entries and
        // leave the iterator invalid.
        const Json word = *sound;
        object["chat_sound_group"] = word;
        object["chat_sound_dm"] = word;
        out.migrations
            << QStringLiteral("🔄 Chat-Sound migriert: %1").arg(QString::fromStdString(word.get<std::string>()));
    }
    out.buddies_migrated = migrate_buddies(object);
}

Settings read_object(const Json& object, const NetworkConfig& net) {
    Settings s = default_settings(net);
    for (auto it = object.begin(); it != object.end(); ++it) {
        const KeyMap* k = find_key(it.key());
        // The value of an unknown key is kept whole and its place recorded, so that saving puts it
        // back where it was.
        if (!k) {
            s.file.unknown[it.key()] = *it;
            s.file.places.push_back(it.key());
            continue;
        }
        // Keys of the default record have a fixed place in the file, so only the others need
        // theirs remembered.
        if (k->place != Place::Default) s.file.places.push_back(it.key());
        k->read(s, *it);
        // The result of read is not needed: writing the field out again reveals both a refusal and
        // a loss. For a whole-number field, "abc" leaves the default and 60.5 becomes 60; either
        // way the form differs and the original is kept.
        const Json typed = k->file_value(s);
        if (typed.is_discarded() || !same_in_file(typed, *it)) s.file.kept[it.key()] = {*it, typed};
    }
    return s;
}

}  // namespace

// The host is a plain field and is written to every file. The other three go in as the values of
// wrapped fields, so a file without those keys reads as this installation's addresses and key.
Settings default_settings(const NetworkConfig& net) {
    Settings s;
    s.login.host = QString::fromStdString(net.reflector_host);
    s.display.live_server = AbsentUntilSet<QString>(QString::fromStdString(net.home_live_server_key()));
    s.chat.broker_host = AbsentUntilSet<QString>(QString::fromStdString(net.chat_broker_host));
    s.chat.network_key = AbsentUntilSet<QString>(QString::fromStdString(net.chat_network_key));
    return s;
}

SettingsFromFile settings_from_file(const Json& object, const NetworkConfig& net) {
    SettingsFromFile out;
    // The caller's object is const, so the migrations work on a copy. They come before reading, so
    // that the kept originals already have the migrated form.
    Json migrated = object;
    migrate_file(migrated, out);
    out.value = read_object(migrated, net);
    return out;
}

Settings settings_from_record(const Json& record, const NetworkConfig& net) {
    return read_object(record, net);
}

Json settings_to_file(const Settings& s) {
    Json out = Json::object();
    std::set<std::string> written;
    // Writes one key at the end of the object, so the order of calls is the order in the file. The
    // name is noted as written even if nothing is put out, which stops a later pass from trying it
    // again.
    const auto put = [&](const std::string& name) {
        written.insert(name);
        const KeyMap* k = find_key(name);
        if (!k) {
            if (const auto it = s.file.unknown.find(name); it != s.file.unknown.end()) out[name] = *it;
            return;
        }
        const Json now = k->file_value(s);
        const auto kept = s.file.kept.find(name);
        // The field still has the form it had after reading, so the original goes back: a 60.5
        // that was read as 60 stays 60.5. Once the field holds 61, this test fails and 61 is
        // written.
        if (kept != s.file.kept.end() && same_in_file(now, kept->second.typed_form)) {
            out[name] = kept->second.as_read;
        } else if (kept != s.file.kept.end() && k->fields && kept->second.as_read.is_object() && now.is_object()) {
            // The new fields replace those of the same name and the rest remain: {"enabled": true,
            // "gains": [1], "q": 2} keeps q when the gains change.
            Json merged = kept->second.as_read;  // fields of other versions stay
            merged.update(now);
            out[name] = std::move(merged);
        } else if (!now.is_discarded()) {
            out[name] = now;
        }
    };
    // Three passes give the order: the default record in table order, then the keys in the places
    // the file gave them, then keys set since. In the last pass, put drops those that are still
    // unset.
    for (const KeyMap& k : key_table())
        if (k.place == Place::Default) put(k.name);
    for (const std::string& name : s.file.places)
        if (!written.count(name)) put(name);
    for (const KeyMap& k : key_table())
        if (!written.count(k.name)) put(k.name);
    return out;
}

EqSettings eq_settings_from(const Json& object) {
    EqSettings eq;
    read_value(eq, object);
    return eq;
}

Json eq_settings_json(const EqSettings& eq) {
    return write_value(eq);
}

Json settings_key_value(const Settings& s, const std::string& name) {
    const KeyMap* k = find_key(name);
    return k ? k->value(s) : Json();
}

QStringList settings_change_lines(const Settings& was, const Settings& now) {
    static const char* const MAIN[] = {"host",       "port", "call",    "key",      "monitor",
                                       "default_tg", "mic",  "speaker", "language", "mqtt_live_server"};
    QStringList lines;
    for (const char* key : MAIN) {
        // Compares the file form, not the reader's view, so a key that is set for the first time
        // counts as a change even if it equals the default. Its old value is null then and is
        // shown as empty text.
        const Json before = settings_key_file_value(was, key);
        const Json after = settings_key_file_value(now, key);
        if (before == after) continue;
        const QString name = QString::fromLatin1(key);
        // Passing all the texts to a single arg call matters: a value that itself contains "%2" is
        // not filled in again.
        lines << (is_secret_settings_key(key)
                      ? QStringLiteral("⚙️ %1 geändert").arg(name)
                      : QStringLiteral("⚙️ %1: %2 → %3")
                            .arg(name, before.is_null() ? QString() : QString::fromStdString(before.dump()),
                                 QString::fromStdString(after.dump())));
    }
    return lines;
}

Json settings_key_file_value(const Settings& s, const std::string& name) {
    const KeyMap* k = find_key(name);
    if (!k) return Json();
    const Json v = k->file_value(s);
    // Hides the internal marker from callers. An absent key and a key whose value is null
    // therefore look the same in the result.
    return v.is_discarded() ? Json() : v;
}

bool set_settings_key(Settings& s, const std::string& name, const Json& value) {
    const KeyMap* k = find_key(name);
    if (!k) return false;
    if (!k->read(s, value)) return false;  // the readers leave the field alone when they refuse
    // Without this, setting a field to the value it already had would bring the old original back:
    // for a refused "abc", choosing the default on purpose would still match the typed form and
    // write "abc".
    s.file.kept.erase(name);
    return true;
}

}  // namespace orvenda
