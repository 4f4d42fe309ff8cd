#include "cli/AudioCommand.h"

#include <QDir>
#include <QObject>
#include <QTemporaryFile>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "app/Probes.h"
#include "audio/AudioHost.h"
#include "audio/ReceivePath.h"
#include "audio/TransmissionRecorder.h"
#include "audio/Wav.h"
#include "base/Console.h"
#include "base/HubMailbox.h"
#include "base/Signals.h"
#include "cli/CliOptions.h"
#include "settings/SettingsStore.h"
#include "station/Station.h"
#include "station/VoiceAudio.h"

namespace orvenda {

QString device_list_text() {
    QString text = QStringLiteral("Input devices:\n");
    const auto add = [&text](const DeviceList& list) {
        if (list.empty()) text += QStringLiteral("  (none)\n");
        for (const auto& [index, name] : list) text += QStringLiteral("  %1  %2\n").arg(index, 3).arg(name);
    };
    add(get_input_devices());
    text += QStringLiteral("Output devices:\n");
    add(get_output_devices());
    return text;
}

int run_list_devices() {
    run_probes();
    const bool ok = audio_host_ready();
    output_text(device_list_text());
    if (!ok) std::fprintf(stderr, "orvenda-cli: the audio library could not be initialised\n");
    return ok ? 0 : 1;
}

namespace {

// Checked before connecting, by writing there: a recorder that cannot write would lose every transmission.
QString recording_folder_error(const QString& dir) {
    if (!QDir().mkpath(dir)) return QStringLiteral("cannot create the recording folder %1").arg(dir);
    // Qt replaces the XXXXXX with a unique suffix and removes the file when probe goes out of
    // scope, so the test neither overwrites a recording nor leaves a file behind.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".orvenda-write-test-XXXXXX")));
    if (!probe.open())
        return QStringLiteral("cannot write into the recording folder %1: %2").arg(dir, probe.errorString());
    return {};
}

}  // namespace

CliVoice::CliVoice(const CliOptions& o, SettingsStore& s, Station& station, Signals* hub) : station_(station) {
    if (!o.tx_wav.isEmpty()) {
        auto samples = std::make_shared<std::vector<std::int16_t>>();
        if (!read_voice_wav(o.tx_wav, *samples, error_)) return;
        tx_samples_ = std::move(samples);
    }
    if (!o.record_dir.isEmpty()) {
        error_ = recording_folder_error(o.record_dir);
        if (!error_.isEmpty()) return;
        recorder_ = std::make_shared<TransmissionRecorder>(o.record_dir, TransmissionRecorder::Clock{},
                                                           [hub](const QString& line) { emit hub->log(line, "err"); });
    }
    tx_tg_ = static_cast<std::uint32_t>(o.tx_tg);
    LOSS_RECOVERY = !o.no_loss_recovery;
    // The flags stand in for the settings' devices; the station takes them from the settings on every login.
    s.update([&o](Settings& settings) {
        if (o.mic >= 0) settings.audio.mic = o.mic;
        if (o.speaker >= 0) settings.audio.speaker = o.speaker;
    });
    station_.voice().set_recorder(recorder_);
    if (recorder_) {
        // Directly on the client's thread: the file boundaries must not wait for the event loop.
        std::shared_ptr<TransmissionRecorder> rec = recorder_;
        QObject::connect(
            hub, &Signals::talker_start, hub,
            [rec](quint32 tg, const QString& call, bool) { rec->talker_start(tg, call); }, Qt::DirectConnection);
        QObject::connect(
            hub, &Signals::talker_stop, hub, [rec](quint32, bool) { rec->talker_stop(); }, Qt::DirectConnection);
        // The file is written once the datagrams that trail the stop have had their chance.
        // Coalesced: a flood of stops arms one flush, not one timer each.
        QObject::connect(hub->mailbox(), &HubMailbox::talker_stop, hub, [rec, hub](quint32, bool) {
            QTimer::singleShot(std::chrono::milliseconds(int(TransmissionRecorder::TAIL_GRACE * 1000) + 20), hub,
                               [rec] { rec->flush(); });
        });
    }
}

CliVoice::~CliVoice() {
    // The station lets go of the recorder before the final flush closes it.
    station_.voice().set_recorder(nullptr);
    if (recorder_) recorder_->flush(true);
}

bool CliVoice::finish_recordings() {
    if (!recorder_) return true;
    recorder_->flush(true);
    return recorder_->failures() == 0;
}

void CliVoice::after_login() {
    if (tx_samples_) station_.ptt_on(tx_samples_, tx_tg_);
}

bool CliVoice::tx_finished() const {
    return station_.tx_finished();
}

}  // namespace orvenda
