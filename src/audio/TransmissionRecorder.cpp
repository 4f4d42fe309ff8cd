#include "audio/TransmissionRecorder.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>

#include "app/Console.h"
#include "app/Constants.h"
#include "audio/Wav.h"

namespace orvenda {

namespace {
constexpr std::size_t MAX_SAMPLES = std::size_t(SAMPLE_RATE) * 60 * 30;  // 30 minutes per file
}

TransmissionRecorder::TransmissionRecorder(QString dir, Clock clock) : dir_(std::move(dir)), clock_(std::move(clock)) {
    if (!clock_)
        clock_ = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
}

TransmissionRecorder::~TransmissionRecorder() {
    flush(true);
}

QString TransmissionRecorder::file_name(const QDateTime& start, const QString& call, int tg) {
    QString safe;
    for (const QChar c : call.left(32)) {
        const bool ok = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
        safe += ok ? c : QLatin1Char('_');
    }
    if (safe.isEmpty()) safe = QStringLiteral("unknown");
    return QStringLiteral("%1_%2_TG%3.wav").arg(start.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")), safe).arg(tg);
}

void TransmissionRecorder::talker_start(int tg, const QString& call) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Audio that overtook its talker start began as an unannounced talker: the announcement names it.
    if (open_ && ended_at_ < 0 && call_ == QLatin1String("---") && tg_ == tg) {
        call_ = call;
        return;
    }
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
    if (!open_ || _tail_over_locked() || samples_.size() + n > MAX_SAMPLES) return;
    samples_.insert(samples_.end(), pcm, pcm + n);
}

void TransmissionRecorder::talker_stop() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (open_ && ended_at_ < 0) ended_at_ = clock_();
}

QString TransmissionRecorder::flush(bool force) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!open_ || !(force || _tail_over_locked())) return {};
    return _write_locked();
}

bool TransmissionRecorder::_tail_over_locked() const {
    return ended_at_ >= 0 && clock_() - ended_at_ >= TAIL_GRACE;
}

QStringList TransmissionRecorder::files() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return files_;
}

QString TransmissionRecorder::_write_locked() {
    open_ = false;
    ended_at_ = -1;
    if (samples_.empty()) return {};
    const QString path = QDir(dir_).filePath(file_name(start_, call_, tg_));
    WavWriter w;
    QString error;
    if (!w.open(path, SAMPLE_RATE, error) || !w.write(samples_.data(), samples_.size()) || !w.finish()) {
        console_line(QStringLiteral("Aufnahme: %1").arg(error.isEmpty() ? path : error));
        samples_.clear();
        return {};
    }
    samples_.clear();
    files_ << path;
    return path;
}

}  // namespace orvenda
