#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace orvenda {

// Writes each received transmission to its own WAV file in a folder, named after its start time, callsign
// and talk group. A reflector can announce talkers as fast as it likes: a transmission shorter than
// MIN_SECONDS is not kept, and at most FILES_PER_MINUTE files are written in any minute (one line says when
// that bound drops recordings). Frames arrive on the UDP thread, talker start and stop on the TCP thread, and the last
// datagrams of a transmission can arrive after its stop: an ended transmission still takes frames for
// TAIL_GRACE seconds and is written by `flush` after that, by the next talker start, or at destruction.
class TransmissionRecorder {
public:
    using Clock = std::function<double()>;  // monotonic seconds
    // Receives one line per recording that could not be written, with the reason.
    using ErrorSink = std::function<void(const QString& line)>;
    static constexpr double TAIL_GRACE = 0.3;
    static constexpr double MIN_SECONDS = 0.5;
    static constexpr int FILES_PER_MINUTE = 60;

    explicit TransmissionRecorder(QString dir, Clock clock = {}, ErrorSink on_error = {});
    ~TransmissionRecorder();

    void talker_start(std::uint32_t tg, const QString& call);
    void frame(const std::int16_t* pcm, std::size_t n);
    void talker_stop();
    // Writes an ended transmission once its grace is over, or the current one at once with `force`; returns
    // the file written, or empty (nothing due, or nothing heard).
    QString flush(bool force = false);
    QStringList files() const;
    // Recordings lost or cut short by a write error (a full disk, a folder taken away) so far.
    int failures() const;
    // Recordings long enough but dropped because FILES_PER_MINUTE files were written in the last minute.
    int dropped() const;

    // The file name for a transmission; characters that could leave the folder or upset a file system are
    // replaced, since the callsign comes from the network.
    static QString file_name(const QDateTime& start, const QString& call, std::uint32_t tg);

private:
    QString _write_locked();

    bool _tail_over_locked() const;

    QString dir_;
    Clock clock_;
    ErrorSink on_error_;
    mutable std::mutex mutex_;
    bool open_ = false;
    double ended_at_ = -1;  // clock time of the talker stop; negative while the transmission runs
    QDateTime start_;
    QString call_;
    std::uint32_t tg_ = 0;
    std::vector<std::int16_t> samples_;
    QStringList files_;
    int failures_ = 0;
    std::deque<double> written_at_;  // clock times of the files of the last minute
    int dropped_ = 0;
    bool bound_reported_ = false;  // the line for this run of dropped recordings is out
};

}  // namespace orvenda
