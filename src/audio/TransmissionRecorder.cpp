/*
 * Collects the decoded audio of one transmission in memory and turns it into a WAV file when the
 * transmission is over. A talker start opens a recording, frames are appended, and a talker stop
 * only notes the time, so that late frames still fit in. The writing itself happens in one place,
 * reached from the next talker start, from flush or from the destructor. One mutex covers all of
 * this state, and the methods ending in _locked expect the caller to hold it.
 */
#include "audio/TransmissionRecorder.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "audio/Wav.h"
#include "base/Console.h"
#include "base/Constants.h"

namespace orvenda {

namespace {
// At 16000 Hz this is 28,800,000 samples, about 58 MB held in memory until the file is written.
constexpr std::size_t MAX_SAMPLES = std::size_t(SAMPLE_RATE) * 60 * 30;  // 30 minutes per file
}

TransmissionRecorder::TransmissionRecorder(QString dir, Clock clock, ErrorSink on_error)
    : dir_(std::move(dir)), clock_(std::move(clock)), on_error_(std::move(on_error)) {
    if (!on_error_) on_error_ = [](const QString& line) { console_line(line); };
    if (!clock_)
        clock_ = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
}

TransmissionRecorder::~TransmissionRecorder() {
    // Forced, so a transmission that is still running or within its grace is written too.
    flush(true);
}

QString TransmissionRecorder::file_name(const QDateTime& start, const QString& call, std::uint32_t tg) {
    QString safe;
    for (const QChar c : call.left(32)) {
        const bool ok = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
        // Letters outside ASCII, dots and slashes become underscores: "AB/1" gives "AB_1", and
        // "---" stays as it is.
        safe += ok ? c : QLatin1Char('_');
    }
    if (safe.isEmpty()) safe = QStringLiteral("unknown");
    return QStringLiteral("%1_%2_TG%3.wav").arg(start.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")), safe).arg(tg);
}

void TransmissionRecorder::talker_start(std::uint32_t tg, const QString& call) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Audio that overtook its talker start began as an unannounced talker: the announcement names it.
    if (open_ && ended_at_ < 0 && call_ == QLatin1String("---") && tg_ == tg) {
        call_ = call;
        return;
    }
    // The previous talker is written even if no stop arrived or its grace is not over, since there
    // is room for only one recording at a time.
    if (open_) _write_locked();
    open_ = true;
    ended_at_ = -1;
    start_ = QDateTime::currentDateTime();
    call_ = call;
    tg_ = tg;
    samples_.clear();
}

void TransmissionRecorder::frame(const std::int16_t* pcm, std::size_t n) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Once the grace is over, frames are refused even if flush has not run yet, so later audio
    // cannot end up in the old recording. A frame that would pass the size limit is left out
    // whole.
    if (!open_ || _tail_over_locked() || samples_.size() + n > MAX_SAMPLES) return;
    samples_.insert(samples_.end(), pcm, pcm + n);
}

void TransmissionRecorder::talker_stop() {
    std::lock_guard<std::mutex> guard(mutex_);
    // A repeated stop keeps the first time and so does not extend the grace.
    if (open_ && ended_at_ < 0) ended_at_ = clock_();
}

QString TransmissionRecorder::flush(bool force) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!open_ || !(force || _tail_over_locked())) return {};
    return _write_locked();
}

// With a stop at 10.0 s this is false at 10.2 and true at 10.5. It stays false while the
// transmission runs, because ended_at_ is then negative.
bool TransmissionRecorder::_tail_over_locked() const {
    return ended_at_ >= 0 && clock_() - ended_at_ >= TAIL_GRACE;
}

QStringList TransmissionRecorder::files() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return files_;
}

int TransmissionRecorder::failures() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return failures_;
}

int TransmissionRecorder::dropped() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return dropped_;
}

// Closes the current recording and returns its path, or an empty string when no file was kept. The
// error sink is called with the mutex held, so it must not call back into this recorder.
QString TransmissionRecorder::_write_locked() {
    // Closed before anything else, so that each way out leaves the recorder ready for the next
    // talker.
    open_ = false;
    ended_at_ = -1;
    // A kerchunk or an announcement without audio worth hearing: no file.
    if (samples_.size() < static_cast<std::size_t>(MIN_SECONDS * SAMPLE_RATE)) {
        samples_.clear();
        return {};
    }
    // The times are in ascending order, so only the front can have expired. With 60 files begun
    // between 0 and 59 s, a recording at 59.5 s is dropped, while one at 60.0 s finds the first
    // entry removed and is written.
    const double now = clock_();
    while (!written_at_.empty() && now - written_at_.front() >= 60.0) written_at_.pop_front();
    if (written_at_.size() >= static_cast<std::size_t>(FILES_PER_MINUTE)) {
        samples_.clear();
        ++dropped_;
        if (!bound_reported_)
            on_error_(QStringLiteral("⚠️ Aufnahme: %1 Dateien in einer Minute, weitere Aufnahmen werden verworfen")
                          .arg(FILES_PER_MINUTE));
        bound_reported_ = true;
        return {};
    }
    bound_reported_ = false;
    // Noted before the write, so failed attempts use up the bound as well.
    written_at_.push_back(now);
    const QString path = QDir(dir_).filePath(file_name(start_, call_, tg_));
    // Written under a name of its own and given its name when whole: whoever watches the folder (a script, the
    // operator's player) never opens a file whose header does not yet say what it holds.
    const QString part = path + QStringLiteral(".part");
    int rename_error = 0;
    const auto move_into_place = [&] {
        const bool moved = std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) == 0;
        // Taken at once, because later library calls may overwrite errno.
        if (!moved) rename_error = errno;
        return moved;
    };
    WavWriter w;
    QString error;
    const bool written = w.open(part, SAMPLE_RATE, error) && w.write(samples_.data(), samples_.size());
    // Called even after a failed write: it trims the file and corrects its header, so that a
    // partial recording stays playable.
    const bool finished = w.finish();
    // A file must say what it holds: all of it, cut back to what reached the disk, or gone when that is nothing.
    const bool kept = finished && w.data_bytes() > 0 && move_into_place();
    if (!kept) QFile::remove(part);
    // Needed for the message below, as the samples are released first.
    const std::size_t sample_count = samples_.size();
    samples_.clear();
    if (kept && written) {
        files_ << path;
        return path;
    }
    ++failures_;
    // The first reason found wins: opening, then writing or finishing, then the rename.
    if (error.isEmpty()) error = w.error();
    if (error.isEmpty() && rename_error != 0) error = QString::fromLocal8Bit(std::strerror(rename_error));
    on_error_(kept ? QStringLiteral("❌ Aufnahme unvollständig: %1 (%2; %3 von %4 s gespeichert)")
                         .arg(path, error)
                         .arg(w.data_bytes() / 2.0 / SAMPLE_RATE, 0, 'f', 1)
                         .arg(sample_count / double(SAMPLE_RATE), 0, 'f', 1)
                   : QStringLiteral("❌ Aufnahme fehlgeschlagen: %1 (%2)").arg(path, error));
    if (!kept) return {};
    // An incomplete file counts as a failure and is listed as well, since it does hold audio.
    files_ << path;
    return path;
}

}  // namespace orvenda
