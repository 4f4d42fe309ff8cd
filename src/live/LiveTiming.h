#pragma once

#include <chrono>

namespace orvenda {

// Every wait of the live feed and the directory downloads, in one place. The defaults are the product's
// values; tests shrink them before starting a worker. Set before the threads that read them start.
struct LiveTiming {
    std::chrono::milliseconds retry_delay{5000};          // between failed connection attempts
    std::chrono::milliseconds connect_timeout{10000};     // one connection attempt
    std::chrono::milliseconds worker_stop_wait{2000};     // set_server waits this long for the old worker
    std::chrono::milliseconds tg_db_timeout{5000};        // start download of the talk-group database
    std::chrono::milliseconds tg_db_server_timeout{8000}; // per-server download of the talk-group database
    std::chrono::milliseconds name_db_timeout{5000};      // call-name database
};

LiveTiming& live_timing();

}  // namespace orvenda
