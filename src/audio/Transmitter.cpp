/*
 * Sends one transmission at a time on a thread of its own, taking 20 ms frames from the microphone
 * or from samples in memory through the processing chain and the encoder to the link. begin joins
 * the previous thread before starting the next, and the loop runs until the shared transmitting
 * flag is cleared, the link stops, the file ends or the microphone is given up. Those endings
 * still send the flush and call the ended callback; a failure thrown as an exception skips both.
 * The loop keeps its own schedule, so that lateness is either caught up or dropped.
 */
#include "audio/Transmitter.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "audio/AudioHost.h"
#include "audio/JitterBuffer.h"
#include "audio/OpusCodec.h"
#include "base/Constants.h"
#include "base/Signals.h"
#include "base/ThreadPriority.h"
#include "i18n/Lang.h"

namespace orvenda {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto FRAME_TIME = std::chrono::milliseconds(20);
// Applies to frames that do not come from the microphone; those follow what the device has
// buffered instead.
constexpr auto MAX_BEHIND = std::chrono::milliseconds(100);
constexpr int HOST_ERROR = -9999;  // PortAudio's unanticipated host error
constexpr int MAX_PACKET = 400;
// After the microphone is lost: the default one is tried every 100 ms, for one second.
constexpr int MIC_RETRY_FRAMES = 5;
// The count starts at 0 when the microphone is lost: attempts come on passes 1, 6, 11 and so on up
// to 46, ten in all, and pass 50 gives up.
constexpr int MIC_GIVE_UP_FRAMES = 50;

// Ends the transmission from inside the loop. The code is that of the audio library, or 0 when the
// failure has nothing to do with audio.
struct TxFailure : std::runtime_error {
    int code;
    TxFailure(int c, const QString& text) : std::runtime_error(text.toStdString()), code(c) {}
};

QString rate_text(double rate) {
    return rate > 0 ? QString::number(static_cast<int>(rate)) : QStringLiteral("?");
}

}  // namespace

// Only a reference is bound here, so it does not matter that own_flag_ is initialised after it. A
// flag passed in must outlive this object, since the destructor and the transmit thread write to
// it.
Transmitter::Transmitter(Signals* hub, std::atomic<bool>* flag)
    : transmitting(flag != nullptr ? *flag : own_flag_), hub_(hub) {}

Transmitter::~Transmitter() {
    // Cleared first, or the join would last as long as the operator keeps talking. The thread has
    // to be joined because it uses members of this object.
    transmitting = false;
    wait();
}

void Transmitter::_log(const QString& text, const char* level) const {
    if (hub_) emit hub_->log(text, QLatin1String(level));
}

// Must not be called from the transmit thread, and so not from a TxLink callback: the thread would
// be joining itself.
void Transmitter::wait() {
    std::lock_guard<std::mutex> guard(thread_mutex_);
    if (thread_.joinable()) thread_.join();
}

// Blocks until the previous thread has ended but does not tell it to end; that takes end() or one
// of the loop's own reasons to stop. Like wait, it must not be called from a TxLink callback.
void Transmitter::begin(TxLink link, std::shared_ptr<OpusCodec> codec,
                        std::shared_ptr<const std::vector<std::int16_t>> file_samples) {
    std::lock_guard<std::mutex> guard(thread_mutex_);
    // Only one transmit thread at a time: a quick re-press waits for the previous flush.
    if (thread_.joinable()) thread_.join();
    // Set only after the join: the old thread clears this same flag as it leaves and would
    // otherwise cancel the new transmission.
    transmitting = true;
    // Each transmission starts without the gain left over from the last one. No thread is using
    // the chain at this point.
    chain.tx_agc.reset();
    frames_sent_ = 0;
    // Set before the thread exists, so thread_running() is already true when begin returns.
    thread_busy_ = true;
    thread_ = std::thread(&Transmitter::_tx_loop, this, std::move(link), std::move(codec), std::move(file_samples));
}

// Checks the configured device and falls back to DEFAULT_DEVICE when it is unknown or has no
// input. The result is a choice, not a promise: with no default microphone either, DEFAULT_DEVICE
// is still returned and the opening reports the failure.
int Transmitter::_choose_mic() {
    const int mic_idx = mic_device.load();
    const bool debug = DEBUG_AUDIO.load();
    int chosen = DEFAULT_DEVICE;
    try {
        if (debug) {
            _log(QStringLiteral("🎤 DEBUG: Suche Mikrofon (gewählt=%1)")
                     .arg(mic_idx >= 0 ? QString::number(mic_idx) : ::tr("main.default_device")),
                 "info");
            for (const auto& [i, name] : get_input_devices())
                _log(QStringLiteral("🎤 DEBUG: [%1] %2 (rate=%3)")
                         .arg(i)
                         .arg(name.isEmpty() ? QStringLiteral("?") : name, rate_text(device_default_rate(i))),
                     "info");
        }
        if (mic_idx >= 0) {
            // Negative means that there is no such device, 0 that it can only play.
            const int channels = device_max_input_channels(mic_idx);
            if (channels < 0) {
                _log(QStringLiteral("⚠️ Device %1 nicht gefunden, nutze Standard").arg(mic_idx), "warn");
            } else if (channels == 0) {
                _log(QStringLiteral("⚠️ Device %1 hat keinen Input, nutze Standard").arg(mic_idx), "warn");
            } else {
                const QString name = device_name(mic_idx);
                _log(QStringLiteral("🎤 Verwende: %1").arg(name.isEmpty() ? QStringLiteral("Unbekannt") : name), "info");
                if (debug)
                    _log(QStringLiteral("🎤 DEBUG: Device Rate: %1 Hz").arg(rate_text(device_default_rate(mic_idx))),
                         "info");
                chosen = mic_idx;
            }
        }
        if (chosen == DEFAULT_DEVICE) {
            const int def = default_input_device();
            if (def < 0) {
                _log(QStringLiteral("⚠️ Kein Standard-Mikrofon gefunden"), "warn");
            } else {
                const QString name = device_name(def);
                _log(QStringLiteral("🎤 Standard: %1").arg(name.isEmpty() ? QStringLiteral("Default") : name), "info");
                if (debug)
                    _log(QStringLiteral("🎤 DEBUG: Default Rate: %1 Hz").arg(rate_text(device_default_rate(def))),
                         "info");
            }
        }
    } catch (const std::exception& e) {
        // A failed query is only logged; chosen keeps its last value, which is the default unless
        // the configured device had already passed.
        _log(QStringLiteral("⚠️ Mikrofon-Check: %1").arg(QString::fromUtf8(e.what())), "warn");
    }
    return chosen;
}

void Transmitter::_tx_loop(TxLink link, std::shared_ptr<OpusCodec> codec,
                           std::shared_ptr<const std::vector<std::int16_t>> file_samples) {
    const bool from_file = file_samples != nullptr;
    raise_voice_thread_priority();
    AudioStream mic;
    const auto open_mic = [&mic](int device, AudioError& err) {
        return mic.open(AudioStream::Direction::Input, device, AudioStream::Format::Int16, 1, SAMPLE_RATE, FRAME_SIZE,
                        err);
    };
    AudioError lost_err;  // why the microphone was lost, then why it could not be opened again
    int lost_frames = 0;
    // Opening the microphone takes part of this wait.
    std::this_thread::sleep_until(link.not_before);
    // An exception leaving a thread function would end the process, so failures are turned into
    // log lines here.
    try {
        if (!from_file && !audio_host_ready()) {
            _log(QStringLiteral("❌ TX: Audio-Bibliothek nicht verfügbar"), "err");
            if (hub_) emit hub_->audio_devices(false, true);
            thread_busy_ = false;
            return;
        }
        if (!from_file) {
            const int mic_idx = _choose_mic();
            _log(QStringLiteral("🎤 TX Start (mic=%1)")
                     .arg(mic_idx >= 0 ? QString::number(mic_idx) : ::tr("main.default_device")),
                 "info");
            AudioError err;
            bool opened = open_mic(mic_idx, err);
            // The second attempt overwrites err, so if both fail the reason reported is that of
            // the default device.
            if (!opened && mic_idx >= 0) {
                _log(QStringLiteral("⚠️ Device %1 fehlgeschlagen, versuche Standard...").arg(mic_idx), "warn");
                opened = open_mic(DEFAULT_DEVICE, err);
            }
            if (!opened) throw TxFailure(err.code, err.text);
            if (DEBUG_AUDIO.load())
                _log(QStringLiteral("🎤 DEBUG: Stream opened @ %1Hz, buffer=%2").arg(SAMPLE_RATE).arg(FRAME_SIZE), "ok");
            _log(QStringLiteral("✅ Mikrofon geöffnet"), "ok");
        } else {
            _log(QStringLiteral("🎤 TX Start (Datei)"), "info");
        }

        // A pace of 0.1 gives 2 ms per frame, ten times as fast as spoken; the microphone ignores
        // the pace.
        const Clock::duration frame_time =
            from_file ? std::chrono::duration_cast<Clock::duration>(FRAME_TIME * file_pace.load())
                      : Clock::duration(FRAME_TIME);
        auto next = Clock::now();
        PcmFrame frame;
        std::uint8_t packet[MAX_PACKET];
        QByteArray datagram_audio;
        datagram_audio.reserve(MAX_PACKET);
        std::size_t file_pos = 0;
        // Tested before each frame: a release while the microphone was still being opened sends no
        // audio, only the flush.
        while (transmitting.load() && link.running()) {
            bool from_mic = false;
            if (from_file) {
                if (file_pos >= file_samples->size()) break;
                // The last frame is filled up with zeros: with 320 samples per frame, 800 samples
                // make two full frames and one of 160 samples plus 160 zeros.
                const std::size_t n = std::min<std::size_t>(FRAME_SIZE, file_samples->size() - file_pos);
                std::copy_n(file_samples->data() + file_pos, n, frame.begin());
                std::fill(frame.begin() + static_cast<std::ptrdiff_t>(n), frame.end(), std::int16_t{0});
                file_pos += n;
            } else if (!mic.is_open()) {
                // Lost: the default microphone is tried every few frames for a while, the datagrams carrying
                // silence meanwhile; without one the transmission ends as a release would, flush included,
                // instead of sending silence until the operator notices.
                frame.fill(0);
                // The counter goes up whether or not an attempt is due. After a successful opening
                // this pass still sends silence, and reading begins with the next one.
                if (lost_frames++ % MIC_RETRY_FRAMES == 0 && open_mic(DEFAULT_DEVICE, lost_err)) {
                    _log(QStringLiteral("🎤 Weiter mit dem Standard-Mikrofon"), "warn");
                } else if (lost_frames >= MIC_GIVE_UP_FRAMES) {
                    _log(QStringLiteral("❌ Kein Mikrofon mehr: %1 – Sendung beendet").arg(lost_err.text), "err");
                    if (hub_) emit hub_->audio_devices(false, true);
                    break;
                }
            } else if (!mic.read(frame.data(), FRAME_SIZE, &lost_err)) {
                // A microphone that went away (unplugged, dropped by the sound server) fails every read from then
                // on and never recovers.
                frame.fill(0);
                _log(QStringLiteral("⚠️ Mikrofon verloren: %1").arg(lost_err.text), "warn");
                mic.close();
                // Starts the count afresh for each loss, so the first attempt comes on the very
                // next pass.
                lost_frames = 0;
            } else {
                from_mic = true;
            }
            // Silence frames go through the chain as well, so its state and the level display move
            // on during a gap.
            const int level = chain.process(frame.data(), frame.size());
            if (hub_) emit hub_->vu_tx(level);
            int len = codec ? codec->encode(frame.data(), packet, MAX_PACKET) : -1;
            // Covers a missing codec (-1), encoder errors and results too short to send as voice.
            // A silence packet goes out instead, so the datagrams keep coming at their regular
            // pace.
            if (len < 3)
                datagram_audio.setRawData(reinterpret_cast<const char*>(OPUS_SILENCE.data()),
                                          static_cast<int>(OPUS_SILENCE.size()));
            else
                datagram_audio.setRawData(reinterpret_cast<const char*>(packet), len);
            // The array only points at packet or at the constant silence bytes, and packet is
            // overwritten on the next pass. The callback must therefore be done with the data when
            // it returns, or make a deep copy.
            if (!link.send_audio(datagram_audio)) throw TxFailure(0, QStringLiteral("UDP-Senden fehlgeschlagen"));
            frames_sent_.fetch_add(1);
            // Advances by a fixed step from the planned time, not from now, so that small delays
            // do not add up: after 7 ms of work the sleep is 13 ms.
            next += frame_time;
            const auto now = Clock::now();
            if (next > now) {
                std::this_thread::sleep_until(next);
            } else if (from_mic) {
                // Behind (this thread was held up): what the microphone buffered meanwhile goes out without
                // waiting, or it would ride along as latency and be cut off at the release. Once it holds less
                // than a frame, the loop is as current as the microphone and its schedule starts from now.
                if (mic.read_available() < long(FRAME_SIZE)) next = now;
            } else if (now - next > MAX_BEHIND) {
                // Shorter delays are made up by skipping the sleep: 60 ms late means about three
                // frames back to back. Beyond the limit the lost time is written off rather than
                // sent as a burst.
                next = now;
            }
        }
        if (link.can_flush()) link.send_flush();
        if (hub_) emit hub_->vu_tx(0);
        _log(QStringLiteral("🎤 TX Ende"), "info");
        // Runs while thread_busy_ is still set, and transmitting may be too when the file ended or
        // the microphone was given up.
        if (link.ended) link.ended();
    } catch (const TxFailure& e) {
        const QString text = QString::fromStdString(e.what());
        if (hub_) emit hub_->audio_devices(false, true);
        // Either sign is enough, as the error may be recognisable only by its text.
        if (e.code == HOST_ERROR || text.contains(QLatin1String("Unanticipated"))) {
            _log(QStringLiteral("❌ Mikrofon blockiert oder keine Berechtigung!"), "err");
            _log(QStringLiteral("💡 Windows: Einstellungen → Datenschutz → Mikrofon"), "warn");
            _log(QStringLiteral("💡 Prüfe ob anderes Programm das Mikrofon nutzt"), "warn");
        } else {
            _log(QStringLiteral("❌ TX Fehler: %1").arg(text), "err");
        }
    } catch (const std::exception& e) {
        _log(QStringLiteral("❌ TX Fehler: %1").arg(QString::fromUtf8(e.what())), "err");
    }
    mic.close();
    // Whatever ended it (release, end of file, lost link, error), no transmission is left marked as running.
    transmitting = false;
    // Cleared last, so whoever sees thread_running() turn false finds the microphone closed and
    // the transmitting flag cleared.
    thread_busy_ = false;
}

}  // namespace orvenda
