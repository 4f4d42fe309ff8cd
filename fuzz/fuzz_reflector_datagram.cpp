// UDP datagrams from the reflector: the header reader and the receive path up to the hand-over to audio.
#include "base/Signals.h"
#include "reflector/ReflectorClient.h"

#include <cstddef>
#include <cstdint>

using namespace orvenda;
using namespace orvenda::reflector;

namespace {

struct CheckingSink : RxAudioSink {
    const std::uint8_t* begin = nullptr;
    const std::uint8_t* end = nullptr;
    bool has_decoder() const override { return true; }
    void audio(std::uint32_t, std::uint16_t, const std::uint8_t* opus, std::size_t len) override {
        // The audio handed over must lie inside the datagram.
        if (len == 0 || opus < begin || opus + len > end) __builtin_trap();
    }
    void reset(bool) override {}
    JitterStats stats() const override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Signals hub;
    static ReflectorClient client(&hub);
    static auto sink = std::make_shared<CheckingSink>();
    static bool init = [] {
        client.set_rx_sink(sink);
        client.enter_connected_for_tests();
        return true;
    }();
    (void)init;
    if (size > UDP_BUFFER_BYTES) size = UDP_BUFFER_BYTES;  // what one receive can hold
    if (auto d = parse_datagram(data, size); d && d->audio && d->audio + d->audio_len > data + size) __builtin_trap();
    sink->begin = data;
    sink->end = data + size;
    client.handle_datagram(data, size);
    return 0;
}
