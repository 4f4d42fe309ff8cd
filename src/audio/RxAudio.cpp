#include "audio/RxAudio.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "app/Constants.h"
#include "app/Signals.h"
#include "app/ThreadPriority.h"
#include "audio/AudioHost.h"
#include "audio/JitterBuffer.h"

namespace orvenda {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto FRAME_TIME = std::chrono::milliseconds(20);
constexpr auto MAX_BEHIND = std::chrono::milliseconds(100);
constexpr int NO_DEVICE_MARKER = -1000;  // equals no device, so the first pass opens a stream

void log(Signals* hub, const QString& text, const char* level) {
    if (hub) emit hub->log(text, QLatin1String(level));
}

// Advance the schedule by one frame; wait for it, or re-anchor when far behind instead of catching up.
// Returns true when the wake-up was late.
bool pace(Clock::time_point& next) {
    next += FRAME_TIME;
    const auto now = Clock::now();
    if (next > now) {
        std::this_thread::sleep_until(next);
        return false;
    }
    if (now - next > MAX_BEHIND) next = now;
    return true;
}

}  // namespace

RxAudio::RxAudio(JitterBuffer& buffer, Signals* hub) : buffer_(buffer), hub_(hub) {}

RxAudio::~RxAudio() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
}

void RxAudio::start() {
    if (!audio_host_ready()) return;
    if (thread_.joinable()) {
        running_ = false;
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (!thread_done_.load() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (thread_done_.load()) {
            thread_.join();
        } else {
            log(hub_, QStringLiteral("⚠️ RX-Thread hängt, starte trotzdem neu"), "warn");
            thread_.detach();
        }
    }
    running_ = true;
    thread_done_ = false;
    thread_ = std::thread([this] { _loop(); });
}

void RxAudio::stop() {
    running_ = false;
}

void RxAudio::_loop() {
    raise_voice_thread_priority();
    AudioStream stream;
    int current = NO_DEVICE_MARKER;
    PcmFrame frame{};
    const PcmFrame silence{};
    bool playing = false;
    int empty_count = 0;
    auto next = Clock::now();
    long debug_packets = 0, debug_underruns = 0, debug_late = 0;
    auto last_report = Clock::now();
    try {
        while (running_.load()) {
            const int wanted = output_device.load();
            if (wanted != current) {
                stream.close();
                current = wanted;
                AudioError err;
                const int dev = wanted >= 0 ? wanted : -1;
                if (stream.open(AudioStream::Direction::Output, dev, AudioStream::Format::Int16, 1, SAMPLE_RATE,
                                FRAME_SIZE, err)) {
                    QString name = QStringLiteral("Standard");
                    if (dev >= 0) {
                        name = device_name(dev);
                        if (name.isEmpty()) name = QStringLiteral("#%1").arg(dev);
                    }
                    log(hub_, QStringLiteral("🔊 Ausgabe: %1").arg(name), "ok");
                } else {
                    log(hub_, QStringLiteral("❌ Audio Output Error: %1").arg(err.text), "err");
                    AudioError err2;
                    if (stream.open(AudioStream::Direction::Output, -1, AudioStream::Format::Int16, 1, SAMPLE_RATE,
                                    FRAME_SIZE, err2)) {
                        log(hub_, QStringLiteral("🔊 Fallback: Standard-Ausgabe"), "warn");
                    } else {
                        log(hub_, QStringLiteral("❌ Audio Fallback fehlgeschlagen: %1").arg(err2.text), "err");
                        break;
                    }
                }
                playing = false;
                empty_count = 0;
                next = Clock::now();
            }
            if (!stream.is_open()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            if (buffer_.get(frame)) {
                if (!playing) {
                    // Pace from the first frame of a transmission: a schedule left over from before would hand
                    // out the prefill at once and leave nothing to absorb a late datagram. One frame of silence
                    // ahead of it keeps the device queue a frame deep, so a late wake-up of the sound server
                    // does not open a hole either.
                    next = Clock::now();
                    stream.write(silence.data(), FRAME_SIZE);
                }
                playing = true;
                empty_count = 0;
                AudioError err;
                if (!stream.write(frame.data(), FRAME_SIZE, &err) && DEBUG_AUDIO.load())
                    log(hub_, QStringLiteral("🔊 DEBUG: Write Error: %1").arg(err.text), "err");
                frames_written_.fetch_add(1);
                silence_run_ = 0;
                int peak = 0;
                for (const std::int16_t s : frame) peak = std::max(peak, std::abs(static_cast<int>(s)));
                if (hub_) emit hub_->vu_rx(peak * 100 / 32768);
                ++debug_packets;
                if (pace(next)) ++debug_late;
                if (DEBUG_AUDIO.load() && Clock::now() - last_report >= std::chrono::seconds(5)) {
                    last_report = Clock::now();
                    const JitterBuffer::Stats st = buffer_.get_stats();
                    log(hub_,
                        QStringLiteral("🔊 DEBUG: RX %1 pkts, underruns=%2, late=%3, jitter_buf=%4/%5 lost")
                            .arg(debug_packets)
                            .arg(debug_underruns)
                            .arg(debug_late)
                            .arg(st.total)
                            .arg(st.lost),
                        "info");
                }
                continue;
            }
            if (hub_) emit hub_->vu_rx(0);
            if (playing) {
                ++empty_count;
                ++debug_underruns;
                if (empty_count < SILENCE_BRIDGE_FRAMES) {
                    stream.write(silence.data(), FRAME_SIZE);
                    frames_written_.fetch_add(1);
                    silence_written_.fetch_add(1);
                    silence_run_.fetch_add(1);
                    pace(next);
                } else {
                    playing = false;
                    if (DEBUG_AUDIO.load())
                        log(hub_, QStringLiteral("🔊 DEBUG: Playback stopped (empty buffer)"), "info");
                }
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    } catch (const std::exception& e) {
        log(hub_, QStringLiteral("❌ Audio Output Error: %1").arg(QString::fromUtf8(e.what())), "err");
    }
    stream.drain_and_close();
    thread_done_ = true;
}

}  // namespace orvenda
