#pragma once

#include <optional>

namespace orvenda {

// What the window knows of the air around it: our own transmission, a station heard on our talk group, the
// keyboard browsing the monitor buttons. The talk-group panel keeps it and is its one writer; the other panels
// read it there and tell the panel what happened. User-interface thread only.
struct WindowState {
    bool ptt_active = false;              // the PTT button shows a transmission (the station decides it)
    double ptt_off_time = 0;              // monotonic seconds (WindowContext::mono_now) of the last PTT release
    bool receiving_on_our_tg = false;     // somebody else talks on our talk group; blocks PTT
    std::optional<double> tx_start_time;  // monotonic seconds
    bool monitor_mode = false;            // keyboard monitor-TG navigation is active; PTT key presses are its
};

}  // namespace orvenda
