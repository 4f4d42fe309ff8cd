#pragma once

#include <QString>

#include "gui/WindowState.h"

namespace orvenda {

// What the PTT control needs of the talker display: the window state, our transmission recorded in it, and the
// looks of its start, its end and of a connection lost during it. The talk-group panel is the display.
class TransmitDisplay {
public:
    virtual const WindowState& state() const = 0;
    // On: the transmission began at `now`; off: it ended then (monotonic seconds).
    virtual void set_transmitting(bool on, double now) = 0;
    // "TX" and our own callsign.
    virtual void show_transmitting() = 0;
    // "Standby"; the talker label keeps the station it shows, or falls back to the newest last-heard callsign.
    virtual void show_transmission_end(const QString& newest_heard) = 0;
    // No connection: nobody is heard, nothing is shown.
    virtual void show_offline() = 0;

protected:
    ~TransmitDisplay() = default;
};

}  // namespace orvenda
