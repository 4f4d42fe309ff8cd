/*
 * Carries voice both ways between the reflector client and the audio side. Received Opus packets
 * enter through the sink, which decodes them into the jitter buffer that playback is built on, and
 * copies the frames to a recorder when one is set. A transmission goes the other way: start_tx
 * picks the talk group and hands tx a set of callbacks that send through the client. Both
 * directions take their codec from one mutex-guarded shared pointer, which init_opus must have
 * filled before any packet is decoded. The client is held by reference and has to outlive this
 * object.
 */
#include "station/VoiceAudio.h"

#include <QObject>

#include "audio/OpusCodec.h"
#include "audio/ReceivePath.h"
#include "audio/TransmissionRecorder.h"
#include "base/Capabilities.h"
#include "base/Signals.h"
#include "reflector/ReflectorClient.h"

namespace orvenda {

class VoiceAudio::Sink : public reflector::RxAudioSink {
public:
    explicit Sink(VoiceAudio& owner) : owner_(owner) {}

    bool has_decoder() const override {
        const auto codec = owner_._codec();
        return codec && codec->has_decoder();
    }

    void audio(std::uint32_t, std::uint16_t seq, const std::uint8_t* opus, std::size_t len) override {
        const auto codec = owner_._codec();
        if (!codec) return;
        // The pointer is copied under the lock and used after it, so set_recorder never waits for
        // a decode. The copy keeps a replaced recorder alive until this packet is done, so it may
        // still get these frames.
        std::shared_ptr<TransmissionRecorder> rec;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            rec = recorder_;
        }
        ReceivedFrames frames;
        const bool decoded =
            audio_packet_to_buffer(*codec, owner_.rx, owner_.jitter_buffer, seq, opus, len, rec ? &frames : nullptr);
        // Frames made up before a packet that then failed to decode are in the buffer too: record them alike.
        if (rec)
            for (int i = 0; i < frames.count; ++i) rec->frame(frames.frames[std::size_t(i)].data(), FRAME_SIZE);
        if (!decoded) return;
        // Reports on sequence numbers divisible by ten: 20 does, 21 to 29 do not. If packet 30
        // fails to decode, the next chance is 40.
        if (seq % 10 == 0 && owner_.hub_) emit owner_.hub_->latency(owner_.jitter_buffer.latency_ms());
    }

    void reset(bool talker) override {
        owner_.jitter_buffer.reset();
        // The gain control keeps its state across a plain buffer reset and starts afresh only when
        // the caller passes talker.
        if (talker) owner_.rx.rx_agc.reset();
    }

    reflector::JitterStats stats() const override {
        const JitterBuffer::Stats s = owner_.jitter_buffer.get_stats();
        reflector::JitterStats out;
        out.total = static_cast<std::uint64_t>(s.total);
        out.lost = static_cast<std::uint64_t>(s.lost);
        out.late = static_cast<std::uint64_t>(s.late);
        out.concealed = static_cast<std::uint64_t>(s.concealed);
        out.recovered = static_cast<std::uint64_t>(s.recovered);
        return out;
    }

    void set_recorder(std::shared_ptr<TransmissionRecorder> rec) {
        std::lock_guard<std::mutex> guard(mutex_);
        recorder_ = std::move(rec);
    }

private:
    VoiceAudio& owner_;
    std::mutex mutex_;
    std::shared_ptr<TransmissionRecorder> recorder_;
};

VoiceAudio::VoiceAudio(reflector::ReflectorClient& client, Signals* hub)
    : playback(jitter_buffer, hub), tx(hub, &client.transmitting), client_(client), hub_(hub) {
    sink_ = std::make_shared<Sink>(*this);
    client_.set_rx_sink(sink_);
    // The roger beep after another station's transmission; the client decides when.
    client_.set_roger_beep([this](const QString& morse) { roger.play(morse); });
}

VoiceAudio::~VoiceAudio() {
    // The sink and the roger callback both point back into this object, so they are detached
    // before anything is torn down. The transmission is then ended and waited for, as its
    // callbacks use the client.
    client_.set_rx_sink(nullptr);
    client_.set_roger_beep(nullptr);
    stop_tx();
    tx.wait();
    playback.stop();
}

void VoiceAudio::init_opus(int bitrate) {
    if (!HAS_OPUS) return;
    auto codec = std::make_shared<OpusCodec>();
    codec->init(hub_, bitrate);
    // The codec is published only after init, so a reader gets the former one or a ready one.
    // Whoever still holds the former one keeps it alive.
    std::lock_guard<std::mutex> guard(codec_mutex_);
    codec_ = std::move(codec);
}

void VoiceAudio::set_opus_bitrate(int bitrate) {
    // Only between transmissions would be safer for the encoder; the transmit thread holds its own reference
    // and the call is a plain control request, which the codec library permits between two encodes.
    if (const auto codec = _codec()) codec->set_bitrate(hub_, bitrate);
}

std::shared_ptr<OpusCodec> VoiceAudio::_codec() const {
    std::lock_guard<std::mutex> guard(codec_mutex_);
    return codec_;
}

void VoiceAudio::set_recorder(std::shared_ptr<TransmissionRecorder> recorder) {
    sink_->set_recorder(std::move(recorder));
}

void VoiceAudio::start_tx(std::shared_ptr<const std::vector<std::int16_t>> file_samples, std::uint32_t tg) {
    if (!client_.is_connected() || client_.transmitting.load()) return;
    const reflector::RoamingState r = client_.roaming();
    // An explicit group wins, then the current one, then the default: tg 0, current 0 and default
    // 9 give 9. If all three are 0, nothing is selected and the transmission still begins.
    const std::uint32_t target = tg != 0 ? tg : r.current_tg != 0 ? r.current_tg : r.default_tg;
    reflector::ReflectorClient* client = &client_;
    TxLink link;
    // In scan mode PTT selects the default talk group on the reflector before the first frame goes out.
    if (target != 0 && (r.is_idle || target != r.current_tg)) {
        client_.switch_tg(target);
        // Counted from after the switch was asked. With the target already current and no scan,
        // not_before keeps its default.
        link.not_before = std::chrono::steady_clock::now() + SELECT_SETTLE;
    }
    link.send_audio = [client](const QByteArray& opus) { return client->send_audio(opus); };
    link.send_flush = [client] { client->send_flush(); };
    link.can_flush = [client] { return client->client_id() != 0; };
    link.running = [client] { return client->is_connected(); };
    link.ended = [client] { client->note_activity(); };
    client_.note_activity();
    tx.begin(std::move(link), _codec(), std::move(file_samples));
}

void VoiceAudio::stop_tx() {
    tx.end();
    client_.note_activity();
}

}  // namespace orvenda
