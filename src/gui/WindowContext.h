#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "reflector/Timings.h"

namespace orvenda {

class Signals;
class SettingsStore;
class Station;

// Window state shared by the main window and its panels; touched on the user-interface thread only.
struct WindowState {
    bool ptt_active = false;                    // the PTT button shows a transmission (the station decides it)
    double ptt_off_time = 0;                    // monotonic seconds (WindowContext::mono_now) of the last PTT release
    bool receiving_on_our_tg = false;           // somebody else talks on our talk group; blocks PTT
    std::optional<double> tx_start_time;        // monotonic seconds
    std::optional<std::uint32_t> _tts_last_tg;  // last talk group announced
    bool _monitor_mode = false;                 // keyboard monitor-TG navigation is active
};

// What the main window hands to each panel it creates: the station (the panels' only way to the workers), its
// hub and settings, and the shared window state. Every pointer outlives the panels.
struct WindowContext {
    Station* station = nullptr;
    Signals* sig = nullptr;
    const SettingsStore* settings = nullptr;  // read-only: changes go through the station
    WindowState* state = nullptr;
    // Both injectable for tests. Times shown come from the wall clock; durations and time-outs from the monotonic
    // one, so that a clock set forward or back (by hand, by the time service) neither ends nor stretches them.
    std::function<double()> wall_clock;  // seconds since the epoch
    std::function<double()> mono_clock;  // seconds from an arbitrary start

    double wall_now() const { return wall_clock ? wall_clock() : QDateTime::currentMSecsSinceEpoch() / 1000.0; }
    double mono_now() const { return mono_clock ? mono_clock() : reflector::steady_seconds(); }
};

}  // namespace orvenda
