#include "audio/RxAudio.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "audio/AudioHost.h"
#include "audio/JitterBuffer.h"
#include "base/Constants.h"
#include "base/Signals.h"
#include "base/ThreadPriority.h"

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
    loop_.stop(HUNG_WAIT);
}

void RxAudio::start() {
    if (!audio_host_ready()) return;
    if (!loop_.stop(HUNG_WAIT)) log(hub_, QStringLiteral("⚠️ RX-Thread hängt, starte trotzdem neu"), "warn");
    loop_.start([this](const StopToken& token) { _loop(token); });
}

void RxAudio::stop() {
    loop_.request_stop();
}

// Everything that reaches this object, the buffer or the hub runs inside token.guard(), so a loop released while
// it hangs in the audio library touches nothing shared when it wakes up; only the stream is its own.
void RxAudio::_loop(const StopToken& token) {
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
    bool lost = false;            // the device failed while playing; waiting to reopen the default output
    bool retry_reported = false;  // the first failed reopen is told, the ones after it are not
    auto retry_at = Clock::now();
    const auto say = [&](const QString& text, const char* level) { token.guard([&] { log(hub_, text, level); }); };
    const auto open = [&](int dev, AudioError& err) {
        return stream.open(AudioStream::Direction::Output, dev, AudioStream::Format::Int16, 1, SAMPLE_RATE, FRAME_SIZE,
                           err);
    };
    // A fresh stream starts a fresh schedule.
    const auto restart = [&] {
        playing = false;
        empty_count = 0;
        next = Clock::now();
    };
    // A stream whose device went away (unplugged, dropped by the sound server) fails every write from then on
    // and never recovers: it is closed, said once, and the default output is opened in its place.
    const auto write = [&](const std::int16_t* samples) {
        AudioError err;
        if (stream.write(samples, FRAME_SIZE, &err)) return true;
        say(QStringLiteral("⚠️ Audio-Ausgabe verloren: %1 – wechsle zur Standard-Ausgabe").arg(err.text), "warn");
        stream.close();
        lost = true;
        retry_reported = false;
        retry_at = Clock::now();
        return false;
    };
    try {
        while (!token.stop_requested()) {
            int wanted = current;
            if (!token.guard([&] { wanted = output_device.load(); })) break;
            if (wanted != current) {
                stream.close();
                current = wanted;
                lost = false;
                AudioError err;
                const int dev = wanted >= 0 ? wanted : -1;
                if (open(dev, err)) {
                    QString name = QStringLiteral("Standard");
                    if (dev >= 0) {
                        name = device_name(dev);
                        if (name.isEmpty()) name = QStringLiteral("#%1").arg(dev);
                    }
                    say(QStringLiteral("🔊 Ausgabe: %1").arg(name), "ok");
                } else {
                    say(QStringLiteral("❌ Audio Output Error: %1").arg(err.text), "err");
                    AudioError err2;
                    if (open(-1, err2)) {
                        say(QStringLiteral("🔊 Fallback: Standard-Ausgabe"), "warn");
                    } else {
                        say(QStringLiteral("❌ Audio Fallback fehlgeschlagen: %1").arg(err2.text), "err");
                        token.guard([&] {
                            if (hub_) emit hub_->audio_devices(true, false);
                        });
                        break;
                    }
                }
                restart();
            } else if (lost && Clock::now() >= retry_at) {
                // The device went away during playback: the default output takes over as soon as there is one.
                AudioError err;
                if (open(-1, err)) {
                    say(QStringLiteral("🔊 Fallback: Standard-Ausgabe"), "warn");
                    lost = false;
                    restart();
                } else {
                    if (!retry_reported) {
                        say(QStringLiteral("❌ Keine Audio-Ausgabe: %1 (neuer Versuch jede Sekunde)").arg(err.text),
                            "err");
                        token.guard([&] {
                            if (hub_) emit hub_->audio_devices(true, false);
                        });
                    }
                    retry_reported = true;
                    retry_at = Clock::now() + REOPEN_INTERVAL;
                }
            }
            if (!stream.is_open()) {
                // Without a device the voice goes nowhere; dropping it keeps the buffer from replaying it late.
                if (lost && !token.guard([&] {
                        while (buffer_.get(frame)) {
                        }
                    }))
                    break;
                token.sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            bool got = false;
            JitterBuffer::Stats stats{};
            const bool report = DEBUG_AUDIO.load() && Clock::now() - last_report >= std::chrono::seconds(5);
            if (!token.guard([&] {
                    got = buffer_.get(frame);
                    if (got && report) stats = buffer_.get_stats();
                }))
                break;
            if (got) {
                if (!playing) {
                    // Pace from the first frame of a transmission: a schedule left over from before would hand
                    // out the prefill at once and leave nothing to absorb a late datagram. One frame of silence
                    // ahead of it keeps the device queue a frame deep, so a late wake-up of the sound server
                    // does not open a hole either.
                    next = Clock::now();
                    if (!write(silence.data())) continue;
                }
                playing = true;
                empty_count = 0;
                if (!write(frame.data())) continue;
                int peak = 0;
                for (const std::int16_t s : frame) peak = std::max(peak, std::abs(static_cast<int>(s)));
                token.guard([&] {
                    frames_written_.fetch_add(1);
                    silence_run_ = 0;
                    if (hub_) emit hub_->vu_rx(peak * 100 / 32768);
                });
                ++debug_packets;
                if (pace(next)) ++debug_late;
                if (report) {
                    last_report = Clock::now();
                    say(QStringLiteral(
                            "🔊 DEBUG: RX %1 pkts, underruns=%2, late=%3, jitter_buf=%4/%5 lost, %6 FEC, %7 PLC")
                            .arg(debug_packets)
                            .arg(debug_underruns)
                            .arg(debug_late)
                            .arg(stats.total)
                            .arg(stats.lost)
                            .arg(stats.recovered)
                            .arg(stats.concealed),
                        "info");
                }
                continue;
            }
            token.guard([&] {
                if (hub_) emit hub_->vu_rx(0);
            });
            if (playing) {
                ++empty_count;
                ++debug_underruns;
                if (empty_count < SILENCE_BRIDGE_FRAMES) {
                    if (!write(silence.data())) continue;
                    token.guard([&] {
                        frames_written_.fetch_add(1);
                        silence_written_.fetch_add(1);
                        silence_run_.fetch_add(1);
                    });
                    pace(next);
                } else {
                    playing = false;
                    if (DEBUG_AUDIO.load()) say(QStringLiteral("🔊 DEBUG: Playback stopped (empty buffer)"), "info");
                }
            } else {
                token.sleep_for(std::chrono::milliseconds(10));
            }
        }
    } catch (const std::exception& e) {
        say(QStringLiteral("❌ Audio Output Error: %1").arg(QString::fromUtf8(e.what())), "err");
    }
    if (token.released())
        stream.close();  // nobody waits for the tail any more
    else
        stream.drain_and_close();
}

}  // namespace orvenda
