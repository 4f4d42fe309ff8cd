#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <mutex>
#include <vector>

namespace orvenda {

// Writes each received transmission to its own WAV file in a folder, named after its start time, callsign
// and talk group. Frames arrive on the UDP thread, talker start and stop on the TCP thread; a transmission is
// written out when it ends.
class TransmissionRecorder {
public:
    explicit TransmissionRecorder(QString dir);
    ~TransmissionRecorder();

    void talker_start(int tg, const QString& call);
    void frame(const std::int16_t* pcm, std::size_t n);
    // Writes the current transmission (if it holds audio); returns the file written, or empty.
    QString talker_stop();
    QStringList files() const;

    // The file name for a transmission; characters that could leave the folder or upset a file system are
    // replaced, since the callsign comes from the network.
    static QString file_name(const QDateTime& start, const QString& call, int tg);

private:
    QString _write_locked();

    QString dir_;
    mutable std::mutex mutex_;
    bool open_ = false;
    QDateTime start_;
    QString call_;
    int tg_ = 0;
    std::vector<std::int16_t> samples_;
    QStringList files_;
};

}  // namespace orvenda
