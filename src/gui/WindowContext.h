#pragma once

#include <QDateTime>
#include <functional>

#include "reflector/Timings.h"

namespace orvenda {

class ScreenReader;
class Signals;
class SettingsStore;
class Station;

// What the main window hands to each panel it creates: the station (the panels' only way to the workers), its
// hub and settings. Every pointer outlives the panels.
struct WindowContext {
    Station* station = nullptr;
    Signals* sig = nullptr;
    const SettingsStore* settings = nullptr;  // read-only: changes go through the station
    ScreenReader* reader = nullptr;           // the operator's screen reader, when one runs
    // Both injectable for tests. Times shown come from the wall clock; durations and time-outs from the monotonic
    // one, so that a clock set forward or back (by hand, by the time service) neither ends nor stretches them.
    std::function<double()> wall_clock;  // seconds since the epoch
    std::function<double()> mono_clock;  // seconds from an arbitrary start

    double wall_now() const { return wall_clock ? wall_clock() : QDateTime::currentMSecsSinceEpoch() / 1000.0; }
    double mono_now() const { return mono_clock ? mono_clock() : reflector::steady_seconds(); }
};

}  // namespace orvenda
