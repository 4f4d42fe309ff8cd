/*
 * Starts the helper servers and recorder the tests run against and turns their output into values
 * a test can check. Both virtual servers go the same way: the constructor runs a bash script with
 * "start", reads KEY=value lines from its output and publishes the result in this process's
 * environment, and the destructor runs the same script with "stop". AudioRecorder needs a running
 * VirtualAudio, lets parec write raw samples to a file, and computes sample counts and loudness by
 * rereading that file, so two calls during a recording can see different lengths.
 */
#include "support/Peers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <cmath>
#include <cstring>

#include "support/TestSupport.h"

namespace orvenda::test {

namespace {

// Runs a peer script with extra environment entries; its exit code, -1 when it hung.
int run_script(const QString& path, const char* action, const QProcessEnvironment& extra, QByteArray* output) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inserted after the inherited entries, so a key in extra replaces one of the same name.
    for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
    p.setProcessEnvironment(env);
    // Standard error is merged in, so the failure messages built from this output also carry what
    // the script complained about.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {path, QLatin1String(action)});
    if (!p.waitForStarted(10000)) return -1;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    if (output) *output = p.readAll();
    // A crash is reported as -1 too, since exitCode() means nothing then.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Takes the first line that starts with the key and '='; the '=' keeps a longer key with the same
// beginning from matching. Without such a line the result is a null string.
QString value_of(const QByteArray& output, const QByteArray& key) {
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith(key + '=')) return QString::fromUtf8(line.mid(key.size() + 1).trimmed());
    return {};
}

}  // namespace

VirtualAudio::VirtualAudio() : dir_(QStringLiteral("/tmp/orvenda-audio-XXXXXX")) {
    app();
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; the destructor relies on that difference to unset or restore.
    old_pulse_server_ = qgetenv("PULSE_SERVER");
    old_pulse_cookie_ = qgetenv("PULSE_COOKIE");
    QByteArray output;
    const int rc = script("start", &output);
    const QString server = value_of(output, "PULSE_SERVER");
    // On failure pulse_server_ stays empty, which is what ok() tests, and the environment is left
    // untouched.
    if (rc != 0 || server.isEmpty()) {
        error_ = QStringLiteral("virtual-audio.sh start failed (%1): %2").arg(rc).arg(QString::fromUtf8(output));
        return;
    }
    pulse_server_ = server;
    qputenv("PULSE_SERVER", server.toUtf8());
    // A client reads, and at first creates, its cookie under a blocking write lock; the home folder's one would be
    // shared by every test process on the machine, so one stuck holder would stall all the others.
    qputenv("PULSE_COOKIE", value_of(output, "PULSE_COOKIE").toUtf8());
}

VirtualAudio::~VirtualAudio() {
    // Runs before dir_ is destroyed, so the script still finds its folder. It also runs after a
    // failed start.
    script("stop", nullptr);
    if (old_pulse_server_.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", old_pulse_server_);
    if (old_pulse_cookie_.isNull())
        qunsetenv("PULSE_COOKIE");
    else
        qputenv("PULSE_COOKIE", old_pulse_cookie_);
}

int VirtualAudio::script(const char* action, QByteArray* output) {
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("VIRTUAL_AUDIO_DIR"), dir_.path());
    return run_script(QStringLiteral(ORVENDA_SOURCE_DIR "/tests/peers/audio/virtual-audio.sh"), action, extra, output);
}

struct AudioRecorder::Impl {
    // Declared before parec, so the process object is destroyed first and the folder is removed
    // after it.
    QTemporaryDir dir;
    QString file;
    QProcess parec;
};

AudioRecorder::AudioRecorder(const VirtualAudio& audio, const QString& source) : impl_(std::make_unique<Impl>()) {
    impl_->file = impl_->dir.filePath(QStringLiteral("recording.raw"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), audio.pulse_server());
    impl_->parec.setProcessEnvironment(env);
    impl_->parec.setStandardOutputFile(impl_->file);
    impl_->parec.setStandardErrorFile(QProcess::nullDevice());
    impl_->parec.start(
        QStringLiteral("parec"),
        {QStringLiteral("--latency-msec=20"), QStringLiteral("--device=") + source, QStringLiteral("--rate=16000"),
         QStringLiteral("--channels=1"), QStringLiteral("--format=s16le"), QStringLiteral("--raw")});
    // With a failed VirtualAudio this short-circuits to false without waiting.
    ok_ = audio.ok() && impl_->parec.waitForStarted(5000);
    // The recording has begun once the first samples arrive.
    if (ok_) ok_ = wait_until([this] { return samples() > 0; }, std::chrono::seconds(5));
}

AudioRecorder::~AudioRecorder() {
    if (impl_->parec.state() != QProcess::NotRunning) {
        impl_->parec.terminate();
        // SIGTERM first, then SIGKILL if parec has not ended within 2 s.
        if (!impl_->parec.waitForFinished(2000)) {
            impl_->parec.kill();
            impl_->parec.waitForFinished(2000);
        }
    }
}

qint64 AudioRecorder::samples() const {
    // Two bytes per sample; a half-written last one is not counted, so 641 bytes give 320.
    return QFileInfo(impl_->file).size() / 2;
}

std::vector<qint16> AudioRecorder::pcm() const {
    const QByteArray bytes = read_file(impl_->file);
    std::vector<qint16> out(static_cast<std::size_t>(bytes.size() / 2));
    if (!out.empty()) std::memcpy(out.data(), bytes.constData(), out.size() * 2);
    return out;
}

std::vector<double> AudioRecorder::block_rms() const {
    const QByteArray bytes = read_file(impl_->file);
    // An incomplete last block is left out: 1500 bytes are 750 samples, hence 2 blocks, and the
    // last 110 samples are ignored.
    const int count = bytes.size() / 2 / BLOCK;
    std::vector<double> rms;
    rms.reserve(static_cast<std::size_t>(count));
    for (int b = 0; b < count; ++b) {
        double sum = 0;
        for (int i = 0; i < BLOCK; ++i) {
            qint16 s;
            // Copied out rather than read through a cast pointer, which would assume alignment and
            // break aliasing rules.
            std::memcpy(&s, bytes.constData() + (b * BLOCK + i) * 2, 2);
            sum += static_cast<double>(s) * s;
        }
        rms.push_back(std::sqrt(sum / BLOCK));
    }
    return rms;
}

int AudioRecorder::first_loud_block(double threshold, int from) const {
    const std::vector<double> rms = block_rms();
    // A negative start counts as 0. The index converts to time at 20 ms a block, so block 50
    // begins 1 s into the recording.
    for (int b = std::max(0, from); b < static_cast<int>(rms.size()); ++b)
        if (rms[static_cast<std::size_t>(b)] > threshold) return b;
    return -1;
}

int AudioRecorder::last_loud_block(double threshold) const {
    const std::vector<double> rms = block_rms();
    for (int b = static_cast<int>(rms.size()) - 1; b >= 0; --b)
        if (rms[static_cast<std::size_t>(b)] > threshold) return b;
    return -1;
}

// The process id in the name keeps test processes running side by side on separate servers.
VirtualMidi::VirtualMidi()
    : dir_(QStringLiteral("/tmp/orvenda-midi-XXXXXX")),
      name_(QStringLiteral("orvenda-test-%1").arg(QCoreApplication::applicationPid())) {
    app();
    QByteArray output;
    const int rc = script("start", &output);
    // The script must report back the very name it was given; exit code 0 alone is not enough.
    if (rc != 0 || value_of(output, "JACK_DEFAULT_SERVER") != name_) {
        error_ = QStringLiteral("virtual-midi.sh start failed (%1): %2").arg(rc).arg(QString::fromUtf8(output));
        return;
    }
    qputenv("JACK_DEFAULT_SERVER", name_.toUtf8());
    ok_ = true;
}

VirtualMidi::~VirtualMidi() {
    script("stop", nullptr);
}

int VirtualMidi::script(const char* action, QByteArray* output) {
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("VIRTUAL_MIDI_SERVER"), name_);
    extra.insert(QStringLiteral("VIRTUAL_MIDI_DIR"), dir_.path());
    return run_script(QStringLiteral(ORVENDA_SOURCE_DIR "/tests/peers/midi/virtual-midi.sh"), action, extra, output);
}

}  // namespace orvenda::test
