#pragma once

#include <QString>
#include <atomic>
#include <memory>

#include "base/ThreadSet.h"

namespace orvenda {

class JitterBuffer;
class Signals;

// Plays received voice: one frame from the jitter buffer every 20 ms onto the chosen output device,
// bridging short gaps with silence and reporting the level.
class RxAudio {
public:
    static constexpr int DEFAULT_DEVICE = -1;
    static constexpr int SILENCE_BRIDGE_FRAMES = 10;  // the 10th empty pass stops playing: 9 frames written
    static constexpr std::chrono::milliseconds HUNG_WAIT{2000};
    // After the device failed during playback, how often the default output is tried until one opens.
    static constexpr std::chrono::milliseconds REOPEN_INTERVAL{1000};

    RxAudio(JitterBuffer& buffer, Signals* hub);
    ~RxAudio();
    RxAudio(const RxAudio&) = delete;
    RxAudio& operator=(const RxAudio&) = delete;

    // The output device index from the settings, DEFAULT_DEVICE for the system default. Followed at once.
    std::atomic<int> output_device{DEFAULT_DEVICE};

    // Starts the playback loop. A loop still running from before is stopped first; one that does not end within
    // HUNG_WAIT is left behind with a warning, cut off from the buffer, the hub and this object.
    void start();
    // Returns at once; the loop ends within one frame.
    void stop();
    bool running() const { return loop_.active(); }
    // Frames written to the device (voice and bridging silence), for tests and diagnostics.
    long frames_written() const { return frames_written_.load(); }
    long silence_written() const { return silence_written_.load(); }
    // Silence frames written since the last voice frame.
    long silence_run() const { return silence_run_.load(); }

private:
    void _loop(const StopToken& token);

    JitterBuffer& buffer_;
    Signals* hub_;
    std::atomic<long> frames_written_{0};
    std::atomic<long> silence_written_{0};
    std::atomic<long> silence_run_{0};
    LoopThread loop_;
};

}  // namespace orvenda
