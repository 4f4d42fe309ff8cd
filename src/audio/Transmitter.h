#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/AudioChains.h"

namespace orvenda {

class OpusCodec;
class Signals;

// What a transmission needs from the connection. The callbacks are called on the transmit thread.
struct TxLink {
    // One UDP_AUDIO datagram with the packet; false when the send failed (that ends the transmission).
    std::function<bool(const QByteArray& opus)> send_audio;
    // One UDP_FLUSH datagram; its errors are ignored.
    std::function<void()> send_flush;
    // Whether a flush can go out at all (client id known, socket open).
    std::function<bool()> can_flush;
    // The connection's running flag.
    std::function<bool()> running;
    // Called after the flush of a transmission that ended normally (may be empty).
    std::function<void()> ended;
    // No datagram before this time: a talk-group select sent just before must reach the reflector first.
    std::chrono::steady_clock::time_point not_before{};
};

// The transmit side of a connection: microphone (or a file) → gain control → equaliser → gate → Opus →
// one datagram per 20 ms, then the flush. One thread per transmission; only one runs at a time.
class Transmitter {
public:
    static constexpr int DEFAULT_DEVICE = -1;

    // `flag` is the connection's transmitting flag when given (cleared also by PTT control and connection
    // loss); otherwise the transmitter keeps its own.
    explicit Transmitter(Signals* hub, std::atomic<bool>* flag = nullptr);
    ~Transmitter();
    Transmitter(const Transmitter&) = delete;
    Transmitter& operator=(const Transmitter&) = delete;

    std::atomic<int> mic_device{DEFAULT_DEVICE};
    // Seconds taken per second of a file's sound: 1 sends it as spoken, tests send it faster. Read when a
    // transmission begins.
    std::atomic<double> file_pace{1.0};
    TxChain chain;
    std::atomic<bool>& transmitting;

    // Starts a transmission thread (after the previous one has ended). With file_samples the frames come
    // from those 16 kHz samples instead of the microphone, and the transmission ends with them.
    void begin(TxLink link, std::shared_ptr<OpusCodec> codec,
               std::shared_ptr<const std::vector<std::int16_t>> file_samples = nullptr);
    // Clears transmitting; the thread sends the flush and ends.
    void end() { transmitting = false; }
    // Waits for the current transmission thread to end.
    void wait();
    bool thread_running() const { return thread_busy_.load(); }
    // Datagrams and flushes sent by the last transmission (for tests and the headless client).
    long frames_sent() const { return frames_sent_.load(); }

private:
    void _tx_loop(TxLink link, std::shared_ptr<OpusCodec> codec,
                  std::shared_ptr<const std::vector<std::int16_t>> file_samples);
    int _choose_mic();
    void _log(const QString& text, const char* level) const;

    Signals* hub_;
    std::atomic<bool> own_flag_{false};
    std::mutex thread_mutex_;
    std::thread thread_;
    std::atomic<bool> thread_busy_{false};
    std::atomic<long> frames_sent_{0};
};

}  // namespace orvenda
