#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/CommandThread.h"
#include "base/Json.h"
#include "base/ThreadSet.h"
#include "chat/ChatWire.h"
#include "reflector/ReflectorClient.h"
#include "station/SettingsChanges.h"

class QTimer;

namespace orvenda {

class Signals;
class SettingsStore;
class VoiceAudio;
class MQTTHandler;
class ChatMQTT;
class MidiPTT;
class TTS;
class PTTTone;
class Equalizer;
struct NodeRecord;
class DirectoryDownloads;
struct MidiSettings;

// What differs between the window, the headless client and the tests: which optional workers run, and the
// timing of the reflector link.
struct StationConfig {
    reflector::Timings timings{};
    std::optional<reflector::FailoverConfig> failover;  // network.json's when not given
    bool chat_on_connect = true;                        // the chat follows the reflector connection
    bool speech = true;                                 // a speech engine (the headless client has none)
    int reconnect_pause_ms = 500;                       // between the disconnect and the new login on a change
    bool save_on_shutdown = true;                       // the headless client leaves the settings file alone
    reflector::Clock clock = reflector::steady_seconds;
};

// One running station: the settings, every worker (reflector link, voice audio, live feed, chat, speech, MIDI,
// PTT tones), the connection's life and the PTT state. The window and the headless client each drive one.
//
// Lives on the thread that made it (the owner: the window's thread, or the headless client's main thread) and
// is called there. Whatever may block (a login, a socket send under a lock, a join) runs on the station's own
// command thread or the connecting thread, so a call returns at once. Workers report through the hub.
class Station : public QObject {
    Q_OBJECT
public:
    enum class Link { Offline, Connecting, Connected, Reconnecting };

    Station(SettingsStore* settings, Signals* hub, StationConfig config = {}, QObject* parent = nullptr);
    ~Station() override;
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    Signals* hub() const { return hub_; }
    // The settings as a const view; panels follow SettingsStore::changed. The station is their only writer.
    const SettingsStore& settings() const { return *settings_; }

    // ---- state, readable from the owner thread (link, PTT) or any thread (the rest)
    Link link() const { return link_; }
    bool connected() const;
    reflector::RoamingState roaming() const;
    std::optional<NodeRecord> node_location(const QString& call) const;
    // The live feed's clients on a talk group (a JSON array, empty when none).
    Json active_tg_clients(std::uint32_t tg) const;
    bool ptt_active() const { return ptt_active_; }
    bool transmitting() const;
    // The login the settings (and overrides) give: what connect() uses.
    reflector::ConnectParams connect_params() const;

    // ---- connection
    // Logs in on the connecting thread once a disconnect asked before has run; false unless offline.
    bool connect(std::optional<reflector::ConnectParams> params = std::nullopt);
    // Ends the connection, a login in progress, or a running reconnection.
    void disconnect();
    // Starts the live feed of the settings' live server (and its talk-group names).
    void start_live();

    // ---- talk groups (posted)
    void select_tg(std::uint32_t tg);
    void go_scan();
    void set_hold(bool on);
    void request_qsy(std::uint32_t tg);
    void set_active_talker(const QString& call, std::uint32_t tg);
    // The talker left: no active talker, and its stop time is now.
    void clear_active_talker();
    void update_presence(std::uint32_t tg, bool idle);

    // ---- push-to-talk. ptt_on refuses (false) when not connected or already transmitting; a file
    // transmission sends the samples on `tg` (0: the current or default talk group) and ends by itself.
    // Each transmission, whatever keyed it, ends at the transmit time-out the settings had when it began: the
    // station ends it as a release would, logs it through the hub and emits ptt_ended.
    bool ptt_on(std::shared_ptr<const std::vector<std::int16_t>> file_samples = nullptr, std::uint32_t tg = 0);
    void ptt_off();
    bool tx_finished() const;  // the last started transmission has sent its flush
    // The time-out of the running transmission in minutes; 0 when none is armed.
    int tot_minutes() const { return tot_ ? tot_->setting.minutes : 0; }

    // ---- audio controls of the window
    void set_levels(int tx_gain_percent, int rx_gain_percent, bool tx_agc, bool rx_agc);
    void set_roger(bool enabled, const QString& morse);
    Equalizer& equalizer(bool tx);
    void set_devices(int mic, int speaker);

    // ---- speech and PTT tones
    void speak(const QString& text, bool interrupt = false);
    // PTT tones on or off; switched on, the press tone confirms it.
    void set_ptt_tone(bool on);
    bool ptt_tone() const;
    void speak_call(const QString& call, const QString& suffix = {}, bool interrupt = true);

    // ---- chat (posted). What comes back (the local copy of a sent message, an invitation count, a new room's
    // id) is handed to `done` on the owner thread, unless `context` is gone by then.
    void chat_send(const ChatDestination& dest, const QString& text, const Json& reply_to, QObject* context,
                   std::function<void(std::optional<Json>)> done);
    // The picture is compressed on the command thread, not the window's.
    void chat_send_image(const ChatDestination& dest, const QString& file_path, QObject* context,
                         std::function<void(std::optional<Json>)> done);
    void chat_ack(const QString& msg_id, const QString& sender);
    void chat_reaction(const QString& msg_id, const QString& emoji, const QString& action);
    void chat_tg_invite(std::uint32_t tg, const QStringList& calls, QObject* context, std::function<void(int)> done);
    void chat_room_invite(const QString& room_id, const QString& name, const QStringList& calls, QObject* context,
                          std::function<void(int)> done);
    void chat_join_tg(std::uint32_t tg);
    void chat_leave_tg(std::uint32_t tg);
    void chat_create_room(const QString& name, QObject* context, std::function<void(QString)> done);
    void chat_join_room(const QString& room_id, const QString& name);
    void chat_leave_room(const QString& room_id);
    // The own chat status: the client's mode and topics, and the presence republished when connected.
    void chat_set_status(const QString& mode);
    // The chat client's tables and identity, read as copies under its lock (any thread).
    const ChatMQTT& chat_tables() const { return *chat_; }

    // ---- settings: a confirmed copy (a dialog's) takes the place of the settings, the station follows what
    // changes(old, new) finds and saves at once. Returns what was done, so the window can follow the
    // window-side actions (fonts, layout, header).
    std::vector<SettingAction> apply(const Settings& next);
    // A small change (a toggle, a moved divider or window) whose effect the caller has already brought about:
    // taken at once, saved a moment later. With `ProfileFollow::Yes` the active profile takes the changed keys too.
    enum class ProfileFollow { No, Yes };
    void update_settings(const std::function<void(Settings&)>& change, ProfileFollow follow = ProfileFollow::No);
    // Writes now whatever is pending (the window closing, a test).
    void save_settings_now();
    StationView view() const;

    // ---- end: saves, stops every worker in order and joins; idempotent.
    void shutdown();
    // Blocks until the posted commands have run (tests, and the headless client before it exits).
    void wait_idle();

    // The workers, for tests and for the headless client's recorder; panels use the calls above.
    reflector::ReflectorClient& client() { return *client_; }
    VoiceAudio& voice() { return *voice_; }
    MQTTHandler& live() { return *live_; }
    ChatMQTT& chat() { return *chat_; }
    MidiPTT& midi() { return *midi_; }
    TTS* tts() { return tts_.get(); }

signals:
    void link_changed(orvenda::Station::Link link);
    // The reconnection gave up after its last attempt.
    void reconnect_gave_up();
    // The station ended the transmission itself (the time-out): whoever shows it shows a release.
    void ptt_ended();

private:
    void _set_link(Link link);
    void _on_connected(bool up, bool reconnecting);
    void _on_connect_done(bool ok, unsigned request);
    void _apply_audio_settings();
    void _post(std::function<void()> cmd);
    void _arm_tot(bool file, unsigned number);
    void _tot_begun(unsigned number, double begun);
    void _check_tot();
    void _disarm_tot();
    void _log(const QString& text, const char* level) const;

    SettingsStore* settings_;
    Signals* hub_;
    StationConfig config_;
    std::unique_ptr<reflector::ReflectorClient> client_;
    std::unique_ptr<VoiceAudio> voice_;
    std::unique_ptr<MQTTHandler> live_;
    std::unique_ptr<ChatMQTT> chat_;
    std::unique_ptr<MidiPTT> midi_;
    std::unique_ptr<TTS> tts_;
    std::unique_ptr<PTTTone> ptt_tone_;

    Link link_ = Link::Offline;  // written on the owner thread only
    bool ptt_active_ = false;    // owner thread
    bool closed_ = false;
    struct MidiWanted;
    static MidiWanted _wanted_midi(const MidiSettings& midi);
    struct MidiWanted {
        QString device;
        int channel = 0;
        std::optional<int> note;
        QString type;
    };
    std::optional<MidiWanted> midi_wanted_;  // owner thread: what the listener was last started with
    std::atomic<unsigned> tx_started_{0};
    std::atomic<unsigned> request_{0};  // connects and disconnects asked (owner thread); a login runs for the last
    std::mutex login_mutex_;            // one login of the station at a time
    CommandThread commands_;            // select, scan, hold, QSY, disconnect, playback and chat start/stop, PTT
    ThreadSet connector_;               // the login
    std::unique_ptr<DirectoryDownloads> downloads_;  // talk-group names of a live server; cancelled at the end

    unsigned tx_count_ = 0;  // transmissions asked (owner thread); tx_started_: the last of them that has begun
    struct ArmedTimeout {
        double deadline;  // on config_.clock
        double limit;     // seconds on config_.clock
        TransmitTimeout setting;
        bool file;        // a file transmission: no release follows, it runs until its own end
        unsigned number;  // of the transmission, as tx_count_ counts
    };
    std::optional<ArmedTimeout> tot_;  // owner thread
    QTimer* tot_timer_;                // looks at the clock while a time-out is armed
};

}  // namespace orvenda
