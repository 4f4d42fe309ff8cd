// Live-feed messages: topic, a NUL byte, then the payload.
#include "base/Signals.h"
#include "live/MQTTHandler.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Splits each input into topic and payload, hands both to one handler, then looks up a node
// location under the topic's text. Hub and handler are built once and serve all inputs of the
// process.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static orvenda::Signals hub;
    static orvenda::MQTTHandler handler(&hub);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Without a NUL the whole input is the topic; later NULs stay in the payload.
    const auto split = input.find('\0');
    const std::string_view topic = split == std::string_view::npos ? input : input.substr(0, split);
    const std::string_view payload = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    handler.handle_message(topic, payload);
    (void)handler.get_node_location(QString::fromUtf8(topic.data(), static_cast<int>(topic.size())));
    return 0;
}
