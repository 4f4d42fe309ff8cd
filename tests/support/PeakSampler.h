#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace orvenda::test {

// The highest value a reading gave while this lived, read every `every` on a thread of its own (a thread
// count, a resident size). `on_high` sees each new high at once, so a bench learns it even from a process
// that does not live to report.
class PeakSampler {
public:
    PeakSampler(std::function<long()> read, std::chrono::milliseconds every, std::function<void(long)> on_high = {})
        : thread_([this, read = std::move(read), every, on_high = std::move(on_high)] {
              while (!stop_) {
                  const long now = read();
                  if (now > peak_) {
                      peak_ = now;
                      if (on_high) on_high(now);
                  }
                  std::this_thread::sleep_for(every);
              }
          }) {}
    ~PeakSampler() { stop(); }
    PeakSampler(const PeakSampler&) = delete;
    PeakSampler& operator=(const PeakSampler&) = delete;
    long stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return peak_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> peak_{0};
    std::thread thread_;
};

}  // namespace orvenda::test
