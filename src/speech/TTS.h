#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "speech/SpeechCommand.h"

namespace orvenda {

// Speaks short texts through the platform's speech program, one child process per text, one after the
// other on a worker thread, so the caller never waits for speech.
class TTS {
public:
    static constexpr int QUEUE_CAPACITY = 10;
    static constexpr std::chrono::milliseconds PROCESS_TIMEOUT{10000};
    // How often a running child is checked for an interrupt.
    static constexpr std::chrono::milliseconds KILL_POLL{20};

    // Detects the platform's engine and prints whether there is one.
    TTS();
    // Uses this command prefix (nullopt: no engine), e.g. {"spd-say", "-w"}.
    explicit TTS(std::optional<QStringList> engine, std::chrono::milliseconds process_timeout = PROCESS_TIMEOUT);
    // Drops what waits, cuts off what is spoken and ends the worker.
    ~TTS();
    TTS(const TTS&) = delete;
    TTS& operator=(const TTS&) = delete;

    // Queues a text; with interrupt, first cuts off what is spoken and drops what waits. Returns at once.
    // Ignored while disabled, without an engine, or for an empty text.
    void speak(const QString& text, bool interrupt = false);
    // A callsign in the spelling alphabet, then a blank and the suffix when one is given.
    void speak_call(const QString& call, const QString& suffix = {}, bool interrupt = true);
    // Kills the speech process now running.
    void stop();

    // "N0CALL-TRX" -> "November Null Charlie Alpha Lima Lima".
    static QString callsign_to_nato(const QString& call);

    int volume_up();
    int volume_down();

    bool available() const { return cmd_.has_value(); }
    const std::optional<QStringList>& engine() const { return cmd_; }

    bool enabled() const { return enabled_; }
    void set_enabled(bool on) { enabled_ = on; }
    int volume() const { return volume_; }
    void set_volume(int volume);
    QString lang() const;
    void set_lang(const QString& lang);

    // Texts waiting, oldest first (not the one being spoken).
    QStringList pending() const;
    // A worker is running.
    bool speaking() const;
    // Waits until nothing waits and no worker runs; false when the time ran out first.
    bool wait_until_idle(std::chrono::milliseconds timeout);
    // Texts whose program could not start, failed or ran out of time.
    int failures() const { return failures_; }
    // Texts spoken to their end.
    int spoken() const { return spoken_; }

private:
    enum class Outcome { Done, Failed, TimedOut, Interrupted };

    // The command for one text with the current volume and language.
    SpeechCommand _build_cmd(const QString& text) const;

    void _worker();
    void _speak_one(const QString& text, std::uint64_t serial);
#ifdef Q_OS_MACOS
    void _speak_mac(const QString& text, std::uint64_t serial);
#endif
    // Runs one child to its end. serial 0: stop() cannot cut it off. error gets the reason of a failure.
    Outcome _run(const SpeechCommand& cmd, std::uint64_t serial, QString* error);

    const std::optional<QStringList> cmd_;
    const std::chrono::milliseconds process_timeout_;
    std::atomic<bool> enabled_{false};
    std::atomic<int> volume_{80};
    std::atomic<int> failures_{0};
    std::atomic<int> spoken_{0};

    mutable std::mutex lock_;  // guards everything below
    QString lang_ = QStringLiteral("de");
    std::deque<QString> queue_;
    bool speaking_ = false;
    bool shutting_down_ = false;
    // The text now being handled, by serial number (0: none), and the one stop() asked to cut off.
    std::uint64_t serial_ = 0;
    std::uint64_t process_ = 0;
    std::uint64_t kill_request_ = 0;
    std::condition_variable idle_;
    std::thread thread_;
};

}  // namespace orvenda
