#include "station/Station.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <future>
#include <set>

#include "audio/PTTTone.h"
#include "base/Capabilities.h"
#include "base/Console.h"
#include "base/Constants.h"
#include "base/NetworkConfig.h"
#include "base/Signals.h"
#include "chat/ChatMQTT.h"
#include "i18n/Lang.h"
#include "live/Directories.h"
#include "live/MQTTHandler.h"
#include "ptt/MidiPTT.h"
#include "reflector/Protocol.h"
#include "settings/SettingsMapping.h"
#include "settings/SettingsProfiles.h"
#include "settings/SettingsSchema.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWords.h"
#include "speech/TTS.h"
#include "station/ConnectSettings.h"
#include "station/VoiceAudio.h"

namespace orvenda {

namespace {

// The audio side numbers "the system's device" -1.
int device_index(const std::optional<int>& device) {
    return device.value_or(-1);
}

void apply_eq_setting(Equalizer& eq, const EqSettings& stored) {
    eq.set_enabled(stored.enabled);
    std::vector<double> gains(Equalizer::BAND_COUNT, 0.0);
    for (std::size_t i = 0; i < gains.size() && i < stored.gains.size(); ++i) gains[i] = stored.gains[i];
    eq.set_gains(gains);
}

// A constant instead of conditional code at each use, so the MIDI branches are compiled on every
// platform. Where it is false, the view reports no MIDI platform and changes() issues no MIDI
// action.
constexpr bool MIDI_WITH_CONNECTION =
#ifdef Q_OS_MACOS
    true;
#else
    false;
#endif

}  // namespace

Station::Station(SettingsStore* settings, Signals* hub, StationConfig config, QObject* parent)
    : QObject(parent), settings_(settings), hub_(hub), config_(std::move(config)), tot_timer_(new QTimer(this)) {
    client_ = std::make_unique<reflector::ReflectorClient>(
        hub_, config_.timings, config_.clock,
        config_.failover ? *config_.failover : reflector::FailoverConfig::from_network());
    voice_ = std::make_unique<VoiceAudio>(*client_, hub_);
    live_ = std::make_unique<MQTTHandler>(hub_);
    chat_ = std::make_unique<ChatMQTT>(hub_);
    chat_->set_tg_name_lookup(chat_tg_name);
    midi_ = std::make_unique<MidiPTT>(hub_);
    ptt_tone_ = std::make_unique<PTTTone>(hub_);
    downloads_ = std::make_unique<DirectoryDownloads>();
    if (config_.speech) tts_ = std::make_unique<TTS>();
    voice_->tx.file_pace = config_.timings.second;
    // Precise: a coarse timer may fire a few percent early, and a time-out must not come before its time.
    tot_timer_->setTimerType(Qt::PreciseTimer);
    tot_timer_->setInterval(
        std::max(1, static_cast<int>(std::lround(config_.timings.tot_check * config_.timings.second * 1000))));
    QObject::connect(tot_timer_, &QTimer::timeout, this, &Station::_check_tot);

    const Settings s = settings_->settings();
    _apply_audio_settings();
    apply_eq_setting(voice_->tx.chain.tx_eq, s.audio.tx_eq.get());
    apply_eq_setting(voice_->rx.rx_eq, s.audio.rx_eq.get());
    voice_->set_opus_bitrate(s.audio.opus_bitrate);
    client_->set_roger(s.audio.roger_enabled, s.audio.roger_char);
    if (tts_) {
        tts_->set_enabled(s.display.speech.get());
        tts_->set_volume(s.display.speech_volume.get());
        tts_->set_lang(s.display.language.get());
    }
    ptt_tone_->enabled = s.ptt.tones.get();
    chat_->set_broker(s.chat.broker_host.get().toStdString(), network().chat_broker_port);
    chat_->set_network_key(s.chat.network_key.get().toStdString());

    // Whether a loss is followed by a reconnection is read when it is reported, on the reporting thread: by the
    // time this thread gets to it, a fast reconnection may already have given up. The steps themselves run here,
    // where the settings live.
    QObject::connect(
        hub_, &Signals::connected, this,
        [this](bool up) {
            const bool again = !up && (client_->reconnecting() || client_->last_connect_params().has_value());
            QMetaObject::invokeMethod(
                this, [this, up, again] { _on_connected(up, again); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    client_->set_gave_up_hook([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                _set_link(Link::Offline);
                emit reconnect_gave_up();
            },
            Qt::QueuedConnection);
    });
}

Station::~Station() {
    shutdown();
}

void Station::_log(const QString& text, const char* level) const {
    emit hub_->log(text, QLatin1String(level));
}

void Station::_post(std::function<void()> cmd) {
    commands_.post(std::move(cmd));
}

void Station::_set_link(Link link) {
    // Setting the same state again emits nothing. The member is written before the signal, so a
    // slot that asks link() sees the new state.
    if (link_ == link) return;
    link_ = link;
    emit link_changed(link);
}

// The settings' levels, gate and devices: the one mapping from the settings to the audio side.
void Station::_apply_audio_settings() {
    const AudioSettings a = settings_->settings().audio;
    voice_->tx.mic_device = device_index(a.mic);
    voice_->playback.output_device = device_index(a.speaker);
    set_levels(a.tx_gain, a.rx_gain, a.tx_agc, a.rx_agc);
    voice_->tx.chain.tx_gate.set_enabled(a.tx_gate_enabled);
    voice_->tx.chain.tx_gate.set_threshold(a.tx_gate_threshold / 1000.0);
}

Station::MidiWanted Station::_wanted_midi(const MidiSettings& midi) {
    return MidiWanted{midi.device, midi.channel, midi.note, settings_word(midi.kind)};
}

// ---------------------------------------------------------------- state

bool Station::connected() const {
    // Asks the client and not link_, and the two can disagree for a moment: after disconnect() the
    // link is Offline at once, while the client stays connected until the posted command has run.
    return client_->is_connected();
}

reflector::RoamingState Station::roaming() const {
    return client_->roaming();
}

std::optional<NodeRecord> Station::node_location(const QString& call) const {
    return live_->get_node_location(call);
}

// A talk group without an entry, or with one that is not an array, gives an empty array, so
// callers can iterate without a check.
Json Station::active_tg_clients(std::uint32_t tg) const {
    const auto lists = live_->active_tg_clients();
    const auto it = lists.find(static_cast<int>(tg));
    return it != lists.end() && it->second.is_array() ? it->second : Json::array();
}

bool Station::transmitting() const {
    return voice_->tx.transmitting.load();
}

reflector::ConnectParams Station::connect_params() const {
    return connect_params_from(*settings_);
}

StationView Station::view() const {
    StationView v;
    v.connected = connected();
    v.speaker_device = voice_->playback.output_device.load();
    v.live_server = QString::fromStdString(live_->server_key());
    v.midi_platform = MIDI_WITH_CONNECTION;
    // Both parts are needed: a setup was asked for and the listener really runs. If its start
    // failed, this is false and the next apply with MIDI enabled tries again.
    v.midi_running = midi_wanted_.has_value() && midi_->running();
    if (midi_wanted_) {
        v.midi_device = midi_wanted_->device;
        v.midi_channel = midi_wanted_->channel;
        v.midi_note = midi_wanted_->note;
        v.midi_type = midi_wanted_->type;
    }
    return v;
}

// ---------------------------------------------------------------- connection

bool Station::connect(std::optional<reflector::ConnectParams> params) {
    if (closed_ || link_ != Link::Offline) return false;
    const reflector::ConnectParams p = params ? *params : connect_params();
    voice_->tx.mic_device = device_index(settings_->settings().audio.mic);
    _set_link(Link::Connecting);
    const unsigned request = ++request_;
    // The login waits for the disconnect asked before it (posted, still ending the old connection) and for an
    // earlier login, so a quick disconnect-connect ends connected and never the other way round.
    auto turn = std::make_shared<std::promise<void>>();
    std::shared_future<void> ready = turn->get_future().share();
    _post([turn] { turn->set_value(); });
    connector_.start([this, p, request, ready] {
        ready.wait();
        bool ok = false;
        {
            std::lock_guard<std::mutex> lock(login_mutex_);
            if (request == request_) {
                try {
                    ok = client_->connect(p);
                } catch (const std::exception& e) {
                    _log(QStringLiteral("❌ Verbindung fehlgeschlagen: %1").arg(QString::fromUtf8(e.what())), "err");
                }
                // Asked away while logging in, before the disconnect had anything to end.
                if (ok && request != request_) {
                    client_->disconnect();
                    ok = false;
                }
            }
        }
        QMetaObject::invokeMethod(
            this, [this, ok, request] { _on_connect_done(ok, request); }, Qt::QueuedConnection);
    });
    return true;
}

void Station::_on_connect_done(bool ok, unsigned request) {
    // A login that failed while nothing else changed the state leaves the station offline; a login that a
    // later request overtook leaves the state to that request.
    if (!ok && link_ == Link::Connecting && request == request_) _set_link(Link::Offline);
}

void Station::disconnect() {
    // Raised before anything is posted, so a login that is waiting or running sees at once that it
    // is no longer wanted.
    ++request_;
    // The link is Offline before the connection has really ended. When the client's own report
    // arrives later, _on_connected finds Offline and leaves it.
    _set_link(Link::Offline);
    ptt_active_ = false;
    reflector::ReflectorClient* client = client_.get();
    VoiceAudio* voice = voice_.get();
    // The client's disconnect also cancels a login on the connecting thread; it joins the link's workers,
    // so it runs here and not on the caller's thread.
    _post([client, voice] {
        voice->stop_tx();
        voice->playback.stop();
        client->disconnect();
    });
}

void Station::_on_connected(bool up, bool reconnecting) {
    if (closed_) return;
    const Settings s = settings_->settings();
    if (!up) {
        ptt_active_ = false;
        // A login in progress ends in _on_connect_done; a loss starts the reconnection (which keeps the login),
        // a disconnect or a given-up reconnection drops it.
        if (link_ != Link::Offline && link_ != Link::Connecting)
            _set_link(reconnecting ? Link::Reconnecting : Link::Offline);
        VoiceAudio* voice = voice_.get();
        MidiPTT* midi = midi_.get();
        ChatMQTT* chat = chat_.get();
        midi_wanted_.reset();
        _post([voice, midi, chat] {
            voice->stop_tx();
            voice->playback.stop();
            midi->stop();
            chat->stop();
        });
        return;
    }
    // A login the operator has meanwhile disconnected: the connecting thread ends it again.
    if (link_ == Link::Offline) return;
    const int bitrate = s.audio.opus_bitrate;
    _apply_audio_settings();
    VoiceAudio* voice = voice_.get();
    Signals* hub = hub_;
    _post([voice, hub, bitrate] {
        voice->playback.stop();
        voice->init_opus(bitrate);
        voice->playback.start();
        emit hub->log(QStringLiteral("🔊 Audio RX gestartet"), QStringLiteral("info"));
    });
    if (config_.chat_on_connect) {
        const QString status = settings_word(s.chat.status);
        // The login's callsign and host, which the headless client's flags may have set.
        const auto login = client_->last_connect_params();
        const QString call = login ? login->call : s.login.call;
        const QString host = login ? QString::fromStdString(login->host) : s.login.host;
        const bool dev = s.login.dev_mode;
        ChatMQTT* chat = chat_.get();
        _post([chat, status, call, host, dev] {
            chat->set_chat_status_mode(status);
            chat->set_carrier(host);
            chat->start(call, dev, status != QLatin1String("offline"));
        });
    }
    if (MIDI_WITH_CONNECTION && s.midi.enabled && !s.midi.device.isEmpty()) {
        const MidiWanted w = _wanted_midi(s.midi);
        midi_wanted_ = w;
        MidiPTT* midi = midi_.get();
        _post([midi, w] { midi->start(w.device, w.channel, w.note, w.type); });
    }
    // Last: whoever follows the link posts after the steps above, so playback and codec are ready for it.
    _set_link(Link::Connected);
}

void Station::start_live() {
    const QString key = settings_->settings().display.live_server.get();
    if (!HAS_MQTT || key.isEmpty()) return;
    live_->set_server(key.toStdString());
    live_->start();
    downloads_->start_for_server(key.toStdString());
}

// ---------------------------------------------------------------- talk groups

void Station::select_tg(std::uint32_t tg) {
    // The calls of this section share one pattern: the client pointer and the arguments are copied
    // into a command, and the call returns before the client has acted. A result can therefore not
    // be read back right after the call.
    reflector::ReflectorClient* client = client_.get();
    _post([client, tg] { client->switch_tg(tg); });
}

void Station::go_scan() {
    reflector::ReflectorClient* client = client_.get();
    _post([client] { client->go_scan(); });
}

void Station::set_hold(bool on) {
    reflector::ReflectorClient* client = client_.get();
    _post([client, on] { client->set_hold(on); });
}

void Station::request_qsy(std::uint32_t tg) {
    reflector::ReflectorClient* client = client_.get();
    _post([client, tg] { client->request_qsy(tg); });
}

void Station::set_active_talker(const QString& call, std::uint32_t tg) {
    reflector::ReflectorClient* client = client_.get();
    _post([client, call, tg] { client->set_active_talker(call, tg); });
}

void Station::clear_active_talker() {
    reflector::ReflectorClient* client = client_.get();
    // Both steps go into one command, so no other posted command can come between them.
    _post([client] {
        client->set_active_talker(QString(), 0);
        client->note_talker_stop_time();
    });
}

void Station::update_presence(std::uint32_t tg, bool idle) {
    ChatMQTT* chat = chat_.get();
    _post([chat, tg, idle] { chat->update_presence(tg, idle); });
}

// ---------------------------------------------------------------- push-to-talk

bool Station::ptt_on(std::shared_ptr<const std::vector<std::int16_t>> file_samples, std::uint32_t tg) {
    if (!connected() || ptt_active_) return false;
    ptt_active_ = true;
    VoiceAudio* voice = voice_.get();
    std::atomic<unsigned>* started = &tx_started_;
    const unsigned number = ++tx_count_;
    PTTTone* tone = ptt_tone_.get();
    Signals* hub = hub_;
    const bool from_file = file_samples != nullptr;
    _arm_tot(from_file, number);
    const reflector::Clock clock = config_.clock;
    _post([this, voice, tone, hub, started, number, clock, file_samples = std::move(file_samples), tg, from_file] {
        if (voice->tx.transmitting.load()) {
            // A transmission the previous release did not end (it ended on a lost connection, say).
            emit hub->log(QStringLiteral("🔧 PTT: Stale TX-State bereinigt"), QStringLiteral("info"));
            voice->stop_tx();
            voice->tx.wait();
        }
        if (!from_file) tone->play_press();
        voice->start_tx(file_samples, tg);
        const double begun = clock();
        // Only now: until the transmission has begun, "not transmitting" does not mean "finished".
        *started = number;
        QMetaObject::invokeMethod(
            this, [this, number, begun] { _tot_begun(number, begun); }, Qt::QueuedConnection);
    });
    if (from_file) ptt_active_ = false;  // ends by itself; no release follows
    return true;
}

void Station::ptt_off() {
    if (!ptt_active_) return;
    ptt_active_ = false;
    _disarm_tot();
    VoiceAudio* voice = voice_.get();
    PTTTone* tone = ptt_tone_.get();
    _post([voice, tone] {
        tone->play_release();
        voice->stop_tx();
    });
}

bool Station::tx_finished() const {
    return tx_count_ > 0 && tx_started_.load() == tx_count_ && !voice_->tx.transmitting.load() &&
           !voice_->tx.thread_running();
}

// Armed from the settings of the moment of the press; a change during the transmission counts from the next one.
void Station::_arm_tot(bool file, unsigned number) {
    const TransmitTimeout tot = settings_->settings().ptt.tot;
    if (tot.minutes <= 0) {
        _disarm_tot();
        return;
    }
    const double limit = tot.minutes * 60.0 * config_.timings.second;
    tot_ = ArmedTimeout{config_.clock() + limit, limit, tot, file, number};
    tot_timer_->start();
}

// The limit is time on air: counted again from the moment the command thread began the transmission, which a
// previous flush or the login's audio set-up may have kept waiting after the press.
void Station::_tot_begun(unsigned number, double begun) {
    if (tot_ && tot_->number == number) tot_->deadline = begun + tot_->limit;
}

void Station::_disarm_tot() {
    tot_.reset();
    tot_timer_->stop();
}

void Station::_check_tot() {
    // A release, a lost connection or a file's own end left nothing to time out.
    if (!tot_ || closed_ || (tot_->file ? tx_finished() : !ptt_active_)) {
        _disarm_tot();
        return;
    }
    if (config_.clock() < tot_->deadline) return;
    const ArmedTimeout expired = *tot_;
    _disarm_tot();
    if (expired.file) {
        VoiceAudio* voice = voice_.get();
        _post([voice] { voice->stop_tx(); });
    } else {
        ptt_off();
    }
    _log(::tr("main.tot_expired", {{"tot_setting", settings_word(expired.setting)}}), "err");
    emit ptt_ended();
}

// ---------------------------------------------------------------- audio controls

void Station::set_levels(int tx_gain_percent, int rx_gain_percent, bool tx_agc, bool rx_agc) {
    // 100 percent is unity gain, so 150 gives 1.5 and 0 mutes. The values go to the audio side
    // only and are not stored.
    voice_->tx.chain.tx_gain = tx_gain_percent / 100.0;
    voice_->rx.rx_gain = rx_gain_percent / 100.0;
    voice_->tx.chain.tx_agc_enabled = tx_agc;
    voice_->rx.rx_agc_enabled = rx_agc;
}

void Station::set_roger(bool enabled, const QString& morse) {
    client_->set_roger(enabled, morse);
}

Equalizer& Station::equalizer(bool tx) {
    // Hands out the live equalizer of the chosen direction. The reference is valid only as long as
    // the station exists, and changes made through it do not enter the settings record.
    return tx ? voice_->tx.chain.tx_eq : voice_->rx.rx_eq;
}

void Station::set_devices(int mic, int speaker) {
    // Leaves the settings record alone, so the next apply compares the stored speaker with the one
    // set here and goes back to the stored one if they differ.
    voice_->tx.mic_device = mic;
    voice_->playback.output_device = speaker;
}

void Station::speak(const QString& text, bool interrupt) {
    if (tts_) tts_->speak(text, interrupt);
}

void Station::set_ptt_tone(bool on) {
    ptt_tone_->enabled = on;
    if (!on) return;
    PTTTone* tone = ptt_tone_.get();
    // The flag takes effect at once, while the tone is posted so that the caller does not wait for
    // it.
    _post([tone] { tone->play_press(); });
}

bool Station::ptt_tone() const {
    return ptt_tone_->enabled.load();
}

void Station::speak_call(const QString& call, const QString& suffix, bool interrupt) {
    if (tts_) tts_->speak_call(call, suffix, interrupt);
}

// ---------------------------------------------------------------- settings

std::vector<SettingAction> Station::apply(const Settings& next) {
    SettingsStore& s = *settings_;
    const Settings was = s.settings();
    const StationView before = view();
    for (const QString& line : settings_change_lines(was, next)) console_line(line);
    s.replace(next);
    const Settings now = s.settings();  // a copy: the actions below may change the settings again
    const std::vector<SettingAction> actions = changes(was, now, before);
    for (const SettingAction a : actions) {
        switch (a) {
            case SettingAction::Mic:
                voice_->tx.mic_device = device_index(now.audio.mic);
                break;
            case SettingAction::Speaker: {
                const int was = voice_->playback.output_device.load();
                voice_->playback.output_device = device_index(now.audio.speaker);
                console_line(QStringLiteral("🔊 Ausgabegerät geändert: %1 → %2")
                                 .arg(was)
                                 .arg(voice_->playback.output_device.load()));
                break;
            }
            case SettingAction::AudioDebug:
                DEBUG_AUDIO = now.audio.debug;
                if (DEBUG_AUDIO) _log(QStringLiteral("Audio Debug Modus AKTIVIERT"), "warn");
                break;
            case SettingAction::Buddies:
                s.update_buddy_set();
                break;
            case SettingAction::StationInfo:
                client_->set_station(now.location.location, now.location.locator, now.location.lat, now.location.lon);
                break;
            case SettingAction::Gate:
                voice_->tx.chain.tx_gate.set_enabled(now.audio.tx_gate_enabled);
                voice_->tx.chain.tx_gate.set_threshold(now.audio.tx_gate_threshold / 1000.0);
                break;
            case SettingAction::Bitrate:
                voice_->set_opus_bitrate(now.audio.opus_bitrate);
                break;
            case SettingAction::MidiRestart: {
                const MidiWanted w = _wanted_midi(now.midi);
                midi_wanted_ = w;
                MidiPTT* midi = midi_.get();
                _post([midi, w] { midi->start(w.device, w.channel, w.note, w.type); });
                break;
            }
            case SettingAction::MidiStop: {
                midi_wanted_.reset();
                MidiPTT* midi = midi_.get();
                _post([midi] { midi->stop(); });
                break;
            }
            case SettingAction::Save:
                s.save_immediate();
                break;
            case SettingAction::Speech:
                if (tts_) {
                    tts_->set_enabled(now.display.speech.get());
                    tts_->set_volume(now.display.speech_volume.get());
                    tts_->set_lang(now.display.language.get());
                }
                break;
            case SettingAction::PttTone:
                ptt_tone_->enabled = now.ptt.tones.get();
                break;
            case SettingAction::LiveServer:
                if (live_->running() || !before.live_server.isEmpty()) live_->stop();
                start_live();
                break;
            case SettingAction::Reconnect: {
                console_line(QStringLiteral("📋 Profilwechsel: Reconnect (%1:%2/%3 → %4:%5/%6)")
                                 .arg(was.login.host)
                                 .arg(was.login.port)
                                 .arg(was.login.call, now.login.host)
                                 .arg(now.login.port)
                                 .arg(now.login.call));
                disconnect();
                QTimer::singleShot(config_.reconnect_pause_ms, this, [this] {
                    // Another disconnect or connect during the pause has the last word.
                    if (link_ == Link::Offline) connect();
                });
                break;
            }
            case SettingAction::SetMonitor: {
                reflector::ConnectParams p = connect_params();
                reflector::ReflectorClient* client = client_.get();
                _post([client, p] { client->set_monitor(p.default_tg, p.monitor_tgs, p.monitor_tg_prio); });
                break;
            }
            case SettingAction::FontScale:
            case SettingAction::Layout:
            case SettingAction::CallLabel:
                break;  // the window's
        }
    }
    return actions;
}

// ---------------------------------------------------------------- end

void Station::wait_idle() {
    // Covers the posted commands only; a login on the connecting thread may still be running when
    // this returns.
    commands_.wait_idle();
}

void Station::update_settings(const std::function<void(Settings&)>& change, ProfileFollow follow) {
    settings_->update([&](Settings& s) {
        if (follow == ProfileFollow::No) return change(s);
        const Settings before = s;
        change(s);
        follow_in_active_profile(before, s);
    });
    settings_->request_save();
}

void Station::save_settings_now() {
    settings_->save_immediate();
}

void Station::shutdown() {
    if (closed_) return;
    closed_ = true;
    _disarm_tot();
    ++request_;                                                 // a login still waiting for its turn is not made
    if (config_.save_on_shutdown) settings_->save_immediate();  // first: whatever happens below, nothing is lost
    _set_link(Link::Offline);
    ptt_active_ = false;
    VoiceAudio* voice = voice_.get();
    reflector::ReflectorClient* client = client_.get();
    ChatMQTT* chat = chat_.get();
    MQTTHandler* live = live_.get();
    MidiPTT* midi = midi_.get();
    _post([=] {
        chat->stop();
        live->stop();
        midi->stop();
        voice->stop_tx();
        voice->playback.stop();
        client->disconnect();
    });
    commands_.stop();
    connector_.join_all();
    if (client_->is_connected()) client_->disconnect();  // a login that completed meanwhile
    voice_->tx.wait();
    client_->set_gave_up_hook(nullptr);
    // Nothing the workers report from here on reaches a station that is going away.
    QObject::disconnect(hub_, nullptr, this, nullptr);
    downloads_->stop();
}

}  // namespace orvenda
