#include "cli/AudioCommand.h"

#include <QDir>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "app/Console.h"
#include "app/Probes.h"
#include "app/Signals.h"
#include "audio/AudioHost.h"
#include "audio/TransmissionRecorder.h"
#include "audio/VoiceAudio.h"
#include "audio/Wav.h"
#include "cli/CliOptions.h"
#include "reflector/ReflectorClient.h"
#include "settings/SettingsStore.h"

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

int setting_device(const SettingsStore& s, const char* key, int option) {
    if (option >= 0) return option;
    const Json v = s.value(key);
    return v.is_number_integer() ? v.get<int>() : -1;
}

std::vector<double> eq_gains(const Json& eq) {
    std::vector<double> gains;
    if (eq.is_object() && eq.contains("gains") && eq["gains"].is_array())
        for (const Json& g : eq["gains"])
            if (g.is_number()) gains.push_back(g.get<double>());
    return gains;
}

bool eq_enabled(const Json& eq) {
    return eq.is_object() && eq.value("enabled", false);
}

}  // namespace

CliVoice::CliVoice(const CliOptions& o, const SettingsStore& s, reflector::ReflectorClient& client, Signals* hub)
    : client_(client) {
    if (!o.tx_wav.isEmpty()) {
        auto samples = std::make_shared<std::vector<std::int16_t>>();
        if (!read_voice_wav(o.tx_wav, *samples, error_)) return;
        tx_samples_ = std::move(samples);
    }
    if (!o.record_dir.isEmpty()) {
        if (!QDir().mkpath(o.record_dir)) {
            error_ = QStringLiteral("cannot create the recording folder %1").arg(o.record_dir);
            return;
        }
        recorder_ = std::make_shared<TransmissionRecorder>(o.record_dir);
    }
    run_probes();
    tx_tg_ = static_cast<std::uint32_t>(o.tx_tg);
    bitrate_ = s.integer("opus_bitrate") > 0 ? s.integer("opus_bitrate") : 24000;

    voice_ = std::make_unique<VoiceAudio>(client, hub);
    voice_->tx.mic_device = setting_device(s, "mic", o.mic);
    voice_->playback.output_device = setting_device(s, "speaker", o.speaker);
    voice_->tx.chain.tx_gain = s.integer("tx_gain") / 100.0;
    voice_->tx.chain.tx_agc_enabled = s.flag("tx_agc");
    voice_->rx.rx_gain = s.integer("rx_gain") / 100.0;
    voice_->rx.rx_agc_enabled = s.flag("rx_agc");
    const Json tx_eq = s.value("tx_eq"), rx_eq = s.value("rx_eq");
    voice_->tx.chain.tx_eq.set_enabled(eq_enabled(tx_eq));
    voice_->tx.chain.tx_eq.set_gains(eq_gains(tx_eq));
    voice_->rx.rx_eq.set_enabled(eq_enabled(rx_eq));
    voice_->rx.rx_eq.set_gains(eq_gains(rx_eq));
    voice_->tx.chain.tx_gate.set_enabled(s.flag("tx_gate_enabled"));
    voice_->tx.chain.tx_gate.set_threshold(s.integer("tx_gate_threshold") / 1000.0);
    voice_->set_recorder(recorder_);
    if (recorder_) {
        // Directly on the client's thread: the file boundaries must not wait for the event loop.
        std::shared_ptr<TransmissionRecorder> rec = recorder_;
        QObject::connect(
            hub, &Signals::talker_start, hub, [rec](int tg, const QString& call, bool) { rec->talker_start(tg, call); },
            Qt::DirectConnection);
        QObject::connect(
            hub, &Signals::talker_stop, hub, [rec](int, bool) { rec->talker_stop(); }, Qt::DirectConnection);
        // The file is written once the datagrams that trail the stop have had their chance.
        QObject::connect(hub, &Signals::talker_stop, hub, [rec, hub](int, bool) {
            QTimer::singleShot(std::chrono::milliseconds(int(TransmissionRecorder::TAIL_GRACE * 1000) + 20), hub,
                               [rec] { rec->flush(); });
        });
    }
}

CliVoice::~CliVoice() {
    if (voice_) {
        voice_->stop_tx();
        voice_->tx.wait();
        voice_->playback.stop();
    }
    if (recorder_) recorder_->flush(true);
}

void CliVoice::after_login() {
    voice_->init_opus(bitrate_);
    voice_->playback.start();
    if (!tx_samples_) return;
    voice_->start_tx(tx_samples_, tx_tg_);
    tx_started_ = true;
}

bool CliVoice::tx_finished() const {
    // The transmit thread clears the flag when the file is sent; the flush goes out before the thread ends.
    return tx_started_.load() && !voice_->tx.transmitting.load() && !voice_->tx.thread_running();
}

}  // namespace orvenda
