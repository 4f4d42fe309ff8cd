#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace orvenda {

class Signals;
class SettingsStore;
class TTS;
class PTTTone;
class VoiceAudio;
class MQTTHandler;
class ChatMQTT;
namespace reflector {
class ReflectorClient;
}

// Window state shared by the main window and its panels; touched on the user-interface thread only.
struct WindowState {
    bool ptt_active = false;           // this window is transmitting
    double ptt_off_time = 0;           // wall seconds of the last PTT release
    bool receiving_on_our_tg = false;  // somebody else talks on our talk group; blocks PTT
    std::optional<double> tx_start_time;
    std::optional<int> _tts_last_tg;  // last talk group announced
    bool _monitor_mode = false;       // keyboard monitor-TG navigation is active
};

// What the main window hands to each panel it creates: the long-lived workers it owns, the shared state,
// and the few window operations a panel may call. Every pointer outlives the panels.
struct WindowContext {
    Signals* sig = nullptr;
    reflector::ReflectorClient* client = nullptr;
    VoiceAudio* voice = nullptr;  // receive playback (`rx`) and the transmitter
    SettingsStore* settings = nullptr;
    TTS* tts = nullptr;
    PTTTone* ptt_tone = nullptr;
    WindowState* state = nullptr;
    std::function<double()> wall_clock;  // seconds since the epoch; injectable for tests
    MQTTHandler* mqtt = nullptr;         // live feed: node locations for the talker display
    ChatMQTT* chat = nullptr;            // chat client: presence follows the talk group
};

}  // namespace orvenda
