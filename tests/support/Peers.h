#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace orvenda::test {

// A private PulseAudio (tests/peers/audio/virtual-audio.sh) in a fresh folder: sink "speaker" whose
// monitor the test records, source "mic" fed through sink "mic_feed". Stopped on destruction.
// While it lives, this process and its children reach it through PULSE_SERVER, with a client cookie of its own
// (PULSE_COOKIE).
class VirtualAudio {
public:
    VirtualAudio();
    ~VirtualAudio();
    VirtualAudio(const VirtualAudio&) = delete;
    VirtualAudio& operator=(const VirtualAudio&) = delete;

    bool ok() const { return !pulse_server_.isEmpty(); }
    const QString& error() const { return error_; }
    const QString& pulse_server() const { return pulse_server_; }
    QString dir() const { return dir_.path(); }

private:
    int script(const char* action, QByteArray* output);

    QTemporaryDir dir_;
    QString pulse_server_;
    QString error_;
    QByteArray old_pulse_server_;
    QByteArray old_pulse_cookie_;
};

// Records a PulseAudio source (16 kHz mono 16-bit) into a file from construction on, with parec.
class AudioRecorder {
public:
    static constexpr int RATE = 16000;
    static constexpr int BLOCK = 320;  // 20 ms

    AudioRecorder(const VirtualAudio& audio, const QString& source = QStringLiteral("speaker.monitor"));
    ~AudioRecorder();

    bool ok() const { return ok_; }
    // Samples recorded so far.
    qint64 samples() const;
    // The samples recorded so far.
    std::vector<qint16> pcm() const;
    // RMS of each whole 20 ms block recorded so far, from the start of the recording.
    std::vector<double> block_rms() const;
    // First block at or after `from` whose RMS exceeds the threshold; -1 when none.
    int first_loud_block(double threshold, int from = 0) const;
    // Last block whose RMS exceeds the threshold; -1 when none.
    int last_loud_block(double threshold) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool ok_ = false;
};

// A JACK server with the dummy driver (tests/peers/midi/virtual-midi.sh) under a name of its own.
// While it lives, this process and its children reach it through JACK_DEFAULT_SERVER.
class VirtualMidi {
public:
    VirtualMidi();
    ~VirtualMidi();
    VirtualMidi(const VirtualMidi&) = delete;
    VirtualMidi& operator=(const VirtualMidi&) = delete;

    bool ok() const { return ok_; }
    const QString& error() const { return error_; }
    const QString& server_name() const { return name_; }

private:
    int script(const char* action, QByteArray* output);

    QTemporaryDir dir_;
    QString name_;
    QString error_;
    bool ok_ = false;
};

}  // namespace orvenda::test
