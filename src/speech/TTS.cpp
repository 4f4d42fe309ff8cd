/*
 * Turns queued texts into runs of an external speech program, one at a time. speak() adds to a
 * bounded queue and starts a worker thread if none runs; the worker builds a command for each
 * text, waits in _run() for the child to end, and exits when the queue is empty. Queue, flags and
 * serial numbers are shared under lock_, which is not held while a child runs. An interrupt is a
 * note and not a direct kill: stop() records the serial of the current text, and the polling loop
 * in _run() sees it and kills the child.
 */
#include "speech/TTS.h"

#include "base/Console.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#ifdef Q_OS_MACOS
#include <QDir>
#include <QTemporaryFile>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <algorithm>
#include <exception>
#include <system_error>

namespace orvenda {

namespace {

// Milliseconds allowed for a child to start, and again for it to disappear after a kill.
constexpr int START_TIMEOUT_MS = 5000;

// Built once on first use; the initialisation of a local static is thread-safe in C++, so callers
// on different threads can share the table.
const QHash<QChar, QString>& nato() {
    static const QHash<QChar, QString> table = [] {
        const char* words[] = {"Alpha",  "Bravo",   "Charlie", "Delta",  "Echo",   "Foxtrott", "Golf",
                               "Hotel",  "India",   "Juliett", "Kilo",   "Lima",   "Mike",     "November",
                               "Oscar",  "Papa",    "Quebec",  "Romeo",  "Sierra", "Tango",    "Uniform",
                               "Victor", "Whiskey", "X-Ray",   "Yankee", "Zulu"};
        // Digits are spoken in German whatever the interface language.
        const char* digits[] = {"Null", "Eins", "Zwei", "Drei", "Vier", "Fünf", "Sechs", "Sieben", "Acht", "Neun"};
        QHash<QChar, QString> t;
        // The position in the list picks the letter, so the words must stay in alphabetical order:
        // i = 2 gives 'C' and "Charlie".
        for (int i = 0; i < 26; ++i) t.insert(QChar('A' + i), QString::fromUtf8(words[i]));
        for (int i = 0; i < 10; ++i) t.insert(QChar('0' + i), QString::fromUtf8(digits[i]));
        return t;
    }();
    return table;
}

void report(const QString& error) {
    console_line(QStringLiteral("🗣️ TTS Fehler: %1").arg(error));
}

}  // namespace

TTS::TTS()
    : TTS(detect_speech_engine(current_speech_platform(),
                               [](const QString& name) { return !QStandardPaths::findExecutable(name).isEmpty(); })) {}

TTS::TTS(std::optional<QStringList> engine, std::chrono::milliseconds process_timeout)
    : cmd_(std::move(engine)), process_timeout_(process_timeout) {
    if (cmd_ && !cmd_->isEmpty())
        console_line(QStringLiteral("🗣️ TTS verfügbar: %1").arg(cmd_->first()));
    else
        console_line(QStringLiteral("🗣️ TTS nicht verfügbar (kein say/espeak/spd-say)"));
}

// Flag and kill request are set under one lock, so the worker is either cut off in its current
// text or finds the flag at its next turn. The join must come after the lock is released, because
// the worker needs lock_ to end. On macOS a synthesis in progress is not cut off, so the join can
// wait for it.
TTS::~TTS() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        shutting_down_ = true;
        queue_.clear();
        kill_request_ = process_;
    }
    if (thread_.joinable()) thread_.join();
}

// Drops everything from the first hyphen on, then looks up each upper-cased character; one without
// an entry, such as "/", is kept as it is. "ab1-7" becomes "Alpha Bravo Eins".
QString TTS::callsign_to_nato(const QString& call) {
    const QString base = call.section(QLatin1Char('-'), 0, 0).toUpper();
    QStringList words;
    for (const QChar c : base) words << nato().value(c, QString(c));
    return words.join(QLatin1Char(' '));
}

void TTS::set_volume(int volume) {
    volume_ = std::clamp(volume, 0, 100);
}

// Relies on the clamp in set_volume: from 95 the sum 105 becomes 100, which is returned.
int TTS::volume_up() {
    set_volume(volume_ + 10);
    return volume_;
}

int TTS::volume_down() {
    set_volume(volume_ - 10);
    return volume_;
}

// Returns a copy under the lock, as the worker reads the language while another thread may be
// setting it.
QString TTS::lang() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lang_;
}

void TTS::set_lang(const QString& lang) {
    std::lock_guard<std::mutex> guard(lock_);
    lang_ = lang;
}

// lang() takes lock_, which is not recursive, so this must not be called with the lock held.
SpeechCommand TTS::_build_cmd(const QString& text) const {
    return build_speech_command(current_speech_platform(), cmd_.value_or(QStringList{}), text, volume_, lang());
}

QStringList TTS::pending() const {
    std::lock_guard<std::mutex> guard(lock_);
    return QStringList(queue_.begin(), queue_.end());
}

bool TTS::speaking() const {
    std::lock_guard<std::mutex> guard(lock_);
    return speaking_;
}

// Both conditions are needed: the queue is already empty while the last text is still being
// spoken.
bool TTS::wait_until_idle(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    return idle_.wait_for(guard, timeout, [this] { return !speaking_ && queue_.empty(); });
}

// Only marks the current serial; _run() kills the child at its next poll. Between texts process_
// is 0, which matches no text. Waiting texts stay queued and are spoken next.
void TTS::stop() {
    std::lock_guard<std::mutex> guard(lock_);
    kill_request_ = process_;
}

// The enabled flag is checked only here, so texts already queued are still spoken after it is
// switched off.
void TTS::speak(const QString& text, bool interrupt) {
    if (!enabled_ || !available() || text.isEmpty()) return;
    std::lock_guard<std::mutex> guard(lock_);
    if (shutting_down_) return;
    if (interrupt) {
        kill_request_ = process_;
        queue_.clear();
    }
    // Beyond ten waiting texts the oldest goes: an eleventh pushes out the first.
    queue_.push_back(text);
    while (static_cast<int>(queue_.size()) > QUEUE_CAPACITY) queue_.pop_front();
    if (!speaking_) {
        speaking_ = true;
        // The previous worker marked itself as ended under this lock, so it is past every use of it.
        if (thread_.joinable()) thread_.join();
        try {
            thread_ = std::thread(&TTS::_worker, this);
        } catch (const std::system_error& e) {
            // No thread to speak with: the texts wait for the next speak.
            speaking_ = false;
            report(QString::fromUtf8(e.what()));
        }
    }
}

void TTS::speak_call(const QString& call, const QString& suffix, bool interrupt) {
    QString text = callsign_to_nato(call);
    if (!suffix.isEmpty()) text += QLatin1Char(' ') + suffix;
    speak(text, interrupt);
}

void TTS::_worker() {
    for (;;) {
        QString text;
        std::uint64_t serial = 0;
        {
            std::lock_guard<std::mutex> guard(lock_);
            process_ = 0;
            // Tested under the same lock as the push in speak(), so a new text is either seen here
            // or finds speaking_ false and starts a new worker.
            if (queue_.empty() || shutting_down_) {
                speaking_ = false;
                idle_.notify_all();
                return;
            }
            text = queue_.front();
            queue_.pop_front();
            // The text counts as being spoken from here on, so a stop() that comes before its
            // process has started still cuts it off.
            serial = ++serial_;
            process_ = serial;
        }
        // An exception leaving a thread function would end the whole program, so a failing text is
        // counted and the loop goes on.
        try {
#ifdef Q_OS_MACOS
            _speak_mac(text, serial);
#else
            _speak_one(text, serial);
#endif
        } catch (const std::exception& e) {
            ++failures_;
            report(QString::fromUtf8(e.what()));
        } catch (...) {
            ++failures_;
            report(QStringLiteral("unbekannter Fehler"));
        }
    }
}

// An interrupted text counts neither as spoken nor as failed, and nothing is printed for it.
void TTS::_speak_one(const QString& text, std::uint64_t serial) {
    QString error;
    const Outcome outcome = _run(_build_cmd(text), serial, &error);
    if (outcome == Outcome::Done) ++spoken_;
    if (outcome == Outcome::Failed || outcome == Outcome::TimedOut) {
        ++failures_;
        report(error);
    }
}

#ifdef Q_OS_MACOS
void TTS::_speak_mac(const QString& text, std::uint64_t serial) {
    // Created exclusively under a random name; removed when it goes out of scope, whatever happened.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/orvenda_tts_XXXXXX.aiff"));
    if (!file.open()) {
        ++failures_;
        console_line(QStringLiteral("🗣️ TTS macOS Fehler: %1").arg(file.errorString()));
        return;
    }
    file.close();
    const SpeechCommand synth = build_speech_command(SpeechPlatform::MacOS, cmd_.value_or(QStringList{}), text, volume_,
                                                     lang(), file.fileName());
    // Synthesis and playback are two runs, and each gets the full process timeout.
    QString error;
    // Only the playback is the current speech process: the synthesis runs to its end.
    Outcome outcome = _run(synth, 0, &error);
    if (outcome == Outcome::Done) {
        // An interrupt that came during the synthesis also cuts off its playback.
        outcome = _run(mac_playback_command(volume_, file.fileName()), serial, &error);
    }
    if (outcome == Outcome::Done) ++spoken_;
    if (outcome == Outcome::Failed || outcome == Outcome::TimedOut) {
        ++failures_;
        console_line(QStringLiteral("🗣️ TTS macOS Fehler: %1").arg(error));
    }
}
#endif

// Alternates between short waits for the child and checks for interrupt and timeout. The error
// text is written for Failed and TimedOut only. Each check with a serial other than 0 takes lock_,
// so the caller must not hold it.
TTS::Outcome TTS::_run(const SpeechCommand& cmd, std::uint64_t serial, QString* error) {
    const auto interrupted = [this, serial] {
        if (serial == 0) return false;
        std::lock_guard<std::mutex> guard(lock_);
        return kill_request_ == serial;
    };
    if (interrupted()) return Outcome::Interrupted;

    QProcess process;
    process.setProgram(cmd.program);
    process.setArguments(cmd.args);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!cmd.env.isEmpty()) {
        // setProcessEnvironment replaces the whole environment, so the extra entries go on top of
        // a copy of the system's; without it the child would lose PATH and the rest.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : cmd.env) env.insert(name, value);
        process.setProcessEnvironment(env);
    }
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->flags |= CREATE_NO_WINDOW;
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_HIDE;
    });
#endif
    process.start();
    if (!process.waitForStarted(START_TIMEOUT_MS)) {
        *error = QStringLiteral("%1: %2").arg(cmd.program, process.errorString());
        return Outcome::Failed;
    }

    // Measured from the successful start, so the time the child needs to start does not count
    // toward the limit.
    QElapsedTimer clock;
    clock.start();
    Outcome outcome = Outcome::Done;
    while (!process.waitForFinished(static_cast<int>(KILL_POLL.count()))) {
        // waitForFinished also returns false for a process that has already ended; the exit checks
        // below then decide the outcome.
        if (process.state() == QProcess::NotRunning) break;
        const bool cut = interrupted();
        if (cut || clock.elapsed() >= process_timeout_.count()) {
            process.kill();
            // Lets the kill take effect before the QProcess object is destroyed.
            process.waitForFinished(START_TIMEOUT_MS);
            if (cut) return Outcome::Interrupted;
            *error = QStringLiteral("%1: nach %2 s abgebrochen")
                         .arg(cmd.program)
                         .arg(static_cast<double>(process_timeout_.count()) / 1000.0);
            return Outcome::TimedOut;
        }
    }
    // The exit code has a meaning only after a normal exit, so a crash is sorted out first.
    if (process.exitStatus() != QProcess::NormalExit) {
        *error = QStringLiteral("%1: %2").arg(cmd.program, process.errorString());
        outcome = Outcome::Failed;
    } else if (process.exitCode() != 0) {
        *error = QStringLiteral("%1: Exit-Code %2").arg(cmd.program).arg(process.exitCode());
        outcome = Outcome::Failed;
    }
    return outcome;
}

}  // namespace orvenda
