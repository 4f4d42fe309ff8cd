#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Json.h"

namespace orvenda {

// A key that is absent from the file until something sets it; readers get its default meanwhile. Keys added by
// later versions are of this kind, so files written before them stay as they were.
template <typename T>
class AbsentUntilSet {
public:
    AbsentUntilSet() = default;
    explicit AbsentUntilSet(T fallback) : fallback_(std::move(fallback)) {}

    const T& get() const { return value_ ? *value_ : fallback_; }
    const T& fallback() const { return fallback_; }
    bool is_set() const { return value_.has_value(); }
    void set(T value) { value_ = std::move(value); }
    void clear() { value_.reset(); }
    AbsentUntilSet& operator=(T value) {
        set(std::move(value));
        return *this;
    }
    // Equal when they read the same; whether the key is in the file does not matter to a reader.
    bool operator==(const AbsentUntilSet& o) const { return get() == o.get(); }
    bool operator!=(const AbsentUntilSet& o) const { return !(*this == o); }

private:
    std::optional<T> value_;
    T fallback_{};
};

// Words the file stores, as enums.
enum class ChatStatus { Online, Busy, Offline };
enum class ChatSound { Off, IcqMsg, IcqMsg1, Bling };
enum class MidiKind { Any, Note, Cc };  // what the PTT mapping reacts to

// "AUS" or "N Min" in the file.
struct TransmitTimeout {
    int minutes = 0;  // 0: off
    bool operator==(const TransmitTimeout& o) const { return minutes == o.minutes; }
    bool operator!=(const TransmitTimeout& o) const { return !(*this == o); }
};

struct EqSettings {
    bool enabled = false;
    std::array<int, 5> gains{};  // dB per band, in the order of the processing chain
    bool operator==(const EqSettings& o) const { return enabled == o.enabled && gains == o.gains; }
    bool operator!=(const EqSettings& o) const { return !(*this == o); }
};

struct Buddy {
    QString call;  // upper case; empty for an entry the file holds in a form we do not read
    QString sound = QStringLiteral("bling");
    bool enabled = true;
    // The entry as the file held it when that differs from how we would write it (field order, fields of
    // other versions); written back as it was while call, sound and enabled stay unchanged.
    Json as_read;
    bool operator==(const Buddy& o) const { return call == o.call && sound == o.sound && enabled == o.enabled; }
    bool operator!=(const Buddy& o) const { return !(*this == o); }
};

// A named snapshot of the setup fields, in the file's form; the setup dialog reads and writes it.
struct Profile {
    QString name;
    Json values = Json::object();
    bool operator==(const Profile& o) const { return name == o.name && values == o.values; }
    bool operator!=(const Profile& o) const { return !(*this == o); }
};

struct LoginSettings {
    QString host;  // the installation's reflector host by default
    int port = 5308;
    QString call;
    QString key;
    QString sysop;
    bool dev_mode = false;  // incognito: no node information, no chat presence
    bool operator==(const LoginSettings& o) const {
        return host == o.host && port == o.port && call == o.call && key == o.key && sysop == o.sysop &&
               dev_mode == o.dev_mode;
    }
};

struct TalkGroupSettings {
    std::uint32_t default_tg = 26298;
    QString monitor = QStringLiteral("9, 262, 2621, 26298");
    int idle = 60;  // seconds back to scan mode; 0 off
    AbsentUntilSet<bool> show_names{false};
    bool operator==(const TalkGroupSettings& o) const {
        return default_tg == o.default_tg && monitor == o.monitor && idle == o.idle && show_names == o.show_names;
    }
};

struct LocationSettings {
    QString location;
    QString locator;
    QString lat;  // decimal degrees as typed
    QString lon;
    bool operator==(const LocationSettings& o) const {
        return location == o.location && locator == o.locator && lat == o.lat && lon == o.lon;
    }
};

struct PttSettings {
    bool toggle = true;
    QString key = QStringLiteral("Leertaste");  // "Keine": no keyboard PTT
    std::optional<int> key_code;
    TransmitTimeout tot;
    AbsentUntilSet<bool> tones{false};
    bool operator==(const PttSettings& o) const {
        return toggle == o.toggle && key == o.key && key_code == o.key_code && tot == o.tot && tones == o.tones;
    }
};

struct AudioSettings {
    std::optional<int> mic;  // device index; none: the system default
    std::optional<int> speaker;
    int tx_gain = 100;  // percent
    int rx_gain = 100;
    bool tx_agc = true;
    bool rx_agc = true;
    bool roger_enabled = true;
    QString roger_char = QStringLiteral("K");
    bool debug = false;
    bool tx_gate_enabled = false;
    int tx_gate_threshold = 20;  // thousandths of full scale
    int opus_bitrate = 24000;
    AbsentUntilSet<EqSettings> tx_eq;
    AbsentUntilSet<EqSettings> rx_eq;
    bool operator==(const AudioSettings& o) const {
        return mic == o.mic && speaker == o.speaker && tx_gain == o.tx_gain && rx_gain == o.rx_gain &&
               tx_agc == o.tx_agc && rx_agc == o.rx_agc && roger_enabled == o.roger_enabled &&
               roger_char == o.roger_char && debug == o.debug && tx_gate_enabled == o.tx_gate_enabled &&
               tx_gate_threshold == o.tx_gate_threshold && opus_bitrate == o.opus_bitrate && tx_eq == o.tx_eq &&
               rx_eq == o.rx_eq;
    }
};

struct BuddySettings {
    QString old_calls;  // the comma list of older files, emptied by the migration
    std::vector<Buddy> list;
    bool beep = true;
    bool operator==(const BuddySettings& o) const {
        return old_calls == o.old_calls && list == o.list && beep == o.beep;
    }
};

struct ChatSettings {
    ChatStatus status = ChatStatus::Online;
    bool on_top = false;
    ChatSound sound_group = ChatSound::IcqMsg1;
    ChatSound sound_dm = ChatSound::IcqMsg;
    bool sound_online = true;
    int sound_volume = 80;  // percent; also the buddy sounds
    int user_panel_width = 210;
    int font_scale = 100;
    AbsentUntilSet<bool> show_presence{false};
    AbsentUntilSet<QString> broker_host;  // the installation's by default
    AbsentUntilSet<QString> network_key;
    bool operator==(const ChatSettings& o) const {
        return status == o.status && on_top == o.on_top && sound_group == o.sound_group && sound_dm == o.sound_dm &&
               sound_online == o.sound_online && sound_volume == o.sound_volume &&
               user_panel_width == o.user_panel_width && font_scale == o.font_scale &&
               show_presence == o.show_presence && broker_host == o.broker_host && network_key == o.network_key;
    }
};

struct MidiSettings {
    bool enabled = false;
    QString device;
    int channel = 0;  // 0: every channel
    std::optional<int> note;
    MidiKind kind = MidiKind::Any;
    bool operator==(const MidiSettings& o) const {
        return enabled == o.enabled && device == o.device && channel == o.channel && note == o.note && kind == o.kind;
    }
};

struct DisplaySettings {
    int font_scale = 100;                                    // percent
    AbsentUntilSet<QString> language{QStringLiteral("de")};  // also the speech language
    AbsentUntilSet<QString> live_server;                     // a live-server key or a broker host
    AbsentUntilSet<bool> speech{false};
    AbsentUntilSet<int> speech_volume{80};
    bool operator==(const DisplaySettings& o) const {
        return font_scale == o.font_scale && language == o.language && live_server == o.live_server &&
               speech == o.speech && speech_volume == o.speech_volume;
    }
};

struct LayoutSettings {
    AbsentUntilSet<int> x, y;  // absent: placed by the system
    AbsentUntilSet<int> w{1100}, h{680};
    AbsentUntilSet<std::vector<int>> splitter_sizes{{200, 150, 130, 100}};
    AbsentUntilSet<std::vector<int>> h_splitter_sizes{{420, 280}};
    AbsentUntilSet<int> listeners_w{300}, listeners_h{300};
    AbsentUntilSet<int> chat_x, chat_y, chat_w, chat_h;  // the chat window; absent: its own size and place
    bool operator==(const LayoutSettings& o) const {
        return x == o.x && y == o.y && w == o.w && h == o.h && splitter_sizes == o.splitter_sizes &&
               h_splitter_sizes == o.h_splitter_sizes && listeners_w == o.listeners_w && listeners_h == o.listeners_h &&
               chat_x == o.chat_x && chat_y == o.chat_y && chat_w == o.chat_w && chat_h == o.chat_h;
    }
};

struct ProfileSettings {
    AbsentUntilSet<std::vector<Profile>> list;  // absent until the setup dialog first opens
    AbsentUntilSet<QString> active;
    bool operator==(const ProfileSettings& o) const { return list == o.list && active == o.active; }
};

// What the file holds besides the typed fields, so that a save changes only what was changed.
struct SettingsFileForm {
    struct Kept {
        Json as_read;     // the file's value
        Json typed_form;  // how the typed field read it; while the field still writes this, as_read is written
    };
    Json unknown = Json::object();    // keys of other versions, with their values
    std::vector<std::string> places;  // keys outside the default record (known or not) in the file's order
    std::map<std::string, Kept> kept;
};

// The operator's settings as one typed value. SettingsMapping turns it into the file's object and back.
struct Settings {
    LoginSettings login;
    TalkGroupSettings talk_groups;
    LocationSettings location;
    PttSettings ptt;
    AudioSettings audio;
    BuddySettings buddies;
    ChatSettings chat;
    MidiSettings midi;
    DisplaySettings display;
    LayoutSettings layout;
    ProfileSettings profiles;
    SettingsFileForm file;  // not compared: two values that read the same are equal

    bool operator==(const Settings& o) const {
        return login == o.login && talk_groups == o.talk_groups && location == o.location && ptt == o.ptt &&
               audio == o.audio && buddies == o.buddies && chat == o.chat && midi == o.midi && display == o.display &&
               layout == o.layout && profiles == o.profiles;
    }
    bool operator!=(const Settings& o) const { return !(*this == o); }
};

}  // namespace orvenda
