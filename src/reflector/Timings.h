#pragma once

#include <chrono>
#include <functional>
#include <vector>

namespace orvenda::reflector {

// Monotonic seconds; never 0, so 0 can mean "not set" in the time fields.
using Clock = std::function<double()>;
inline double steady_seconds() {
    return 1.0 + std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Every time constant of the reflector link in one place, with the values the network expects. Tests shrink them.
// Values counted "in seconds" by the operator (reconnect countdowns, the reconnect guard, the idle time-out,
// the master-check interval, the transmit time-out and the pace of a file transmission) are counted in ticks of
// `second`.
struct Timings {
    double second = 1.0;

    double tot_check = 0.1;  // in ticks of `second`: how often the transmit time-out looks at the clock

    double connect_timeout = 10.0;        // TCP connect
    double login_frame_timeout = 10.0;    // the whole of each frame of the login, from the moment we wait for it
    double tcp_header_timeout = 5.0;      // receive loop, waiting for a frame header
    double frame_payload_timeout = 30.0;  // the whole rest of a frame once its header arrived
    double udp_recv_timeout = 0.5;
    double silence_lost = 45.0;   // without any frame: "Kein Heartbeat"
    int silence_strikes_max = 4;  // above this many silence strikes the connection is lost
    int tcp_errors_max = 10;      // frames that failed in a row
    int handler_errors_max = 8;   // failures while handling frames

    double heartbeat_tick = 0.1;
    double heartbeat_interval = 3.0;
    int heartbeat_fail_max = 3;
    int login_udp_heartbeats = 5;
    double login_udp_heartbeat_gap = 0.05;

    double idle_tick = 0.5;
    double audio_timeout = 2.0;
    double stop_other_audio_window = 0.5;  // a stop naming another station is ignored while audio flows
    double stop_empty_audio_window = 0.3;
    double unannounced_after_stop = 0.5;  // for the audio side: no "---" talker right after a stop

    double reachability_timeout = 2.0;
    double master_reachability_timeout = 1.5;
    double internet_timeout = 2.0;

    double join_before_connect = 3.0;
    double join_on_disconnect = 2.0;
    double join_on_loss = 2.0;

    int reconnect_guard = 10;                                // seconds
    std::vector<int> reconnect_delays = {3, 5, 10, 15, 30};  // before attempt 1, 2, 3, 4, 5 onward
    int no_internet_delay = 30;
    int reconnect_attempts = 20;
};

}  // namespace orvenda::reflector
