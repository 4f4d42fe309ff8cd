// A hostile reflector's TCP byte stream: frame reading and the dispatch of every frame into the client's
// roaming logic (no socket: what the client would send goes nowhere).
#include "base/Constants.h"
#include "base/Signals.h"
#include "reflector/ReflectorClient.h"

#include <cstddef>
#include <cstdint>

using namespace orvenda;
using namespace orvenda::reflector;

namespace {

struct NullSink : RxAudioSink {
    bool has_decoder() const override { return true; }
    void audio(std::uint32_t, std::uint16_t, const std::uint8_t*, std::size_t) override {}
    void reset(bool) override {}
    JitterStats stats() const override { return {3, 1, 0}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Signals hub;
    static ReflectorClient client(&hub);
    static bool init = [] {
        client.set_rx_sink(std::make_shared<NullSink>());
        client.set_roger_beep([](const QString&) {});
        client.set_monitor(9, {9, 262, 2621}, {{2621, 2}});
        client.enter_connected_for_tests();
        return true;
    }();
    (void)init;
    if (size > 0) DEBUG_AUDIO = data[0] & 1;
    FrameStream stream;
    stream.feed(reinterpret_cast<const char*>(data), size);
    Frame f;
    for (;;) {
        const auto r = stream.next(f);
        if (r == FrameStream::Result::NeedMore) break;
        if (r == FrameStream::Result::Frame) client.handle_frame(f.type, f.payload);
    }
    client.idle_checks();
    return 0;
}
