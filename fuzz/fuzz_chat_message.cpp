// The chat client's message callback: a topic line, then the payload. Every outcome is a drop or a notification,
// never a crash; the tables stay readable afterwards.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "base/Signals.h"
#include "chat/ChatCipher.h"
#include "chat/ChatMQTT.h"

using namespace orvenda;

namespace {

const char* TOPICS[] = {
    "/server/mqtt/orvenda/version",
    "/server/mqtt/orvenda/chat/reaction",
    "/server/mqtt/orvenda/chat/presence/DL2XY",
    "/server/mqtt/orvenda/chat/ack/DL1AB",
    "/server/mqtt/orvenda/chat/tg_members/262/DL2XY",
    "/server/mqtt/orvenda/chat/room_members/r1_1000/DL2XY",
    "/server/mqtt/orvenda/chat/group",
    "/server/mqtt/orvenda/chat/direct/DL1AB",
    "/server/mqtt/orvenda/chat/tg/262",
    "/server/mqtt/orvenda/chat/room/r1_1000",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Signals* hub = new Signals;
    static ChatMQTT* chat = [] {
        auto* c = new ChatMQTT(hub);
        c->set_network_key("0f3a9c1e-7b22-4d6a-9e55-c0ffee123456");
        c->attach_link(nullptr, QStringLiteral("DL1AB"), false, true);
        return c;
    }();
    if (size == 0) return 0;
    // First byte: one of the real topics, or (past them) a topic given as the first line of the input.
    const std::size_t pick = data[0] % (std::size(TOPICS) + 1);
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string topic;
    if (pick < std::size(TOPICS)) {
        topic = TOPICS[pick];
    } else {
        const std::size_t nl = rest.find('\n');
        topic = rest.substr(0, nl);
        rest = nl == std::string::npos ? std::string() : rest.substr(nl + 1);
    }
    chat->on_link_message(topic, rest);
    (void)chat->online_users();
    (void)chat->room_members();
    (void)chat->get_tg_member_list(262);
    return 0;
}
