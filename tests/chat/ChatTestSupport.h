#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "base/Json.h"
#include "base/Signals.h"
#include "chat/ChatMQTT.h"
#include "cli/EventPrinter.h"

namespace orvenda::test {

inline const std::string CHAT_KEY = "0f3a9c1e-7b22-4d6a-9e55-c0ffee123456";

// Every hub notification as the headless client prints it, parsed back into JSON, in arrival order.
class HubEvents {
public:
    explicit HubEvents(Signals* hub)
        : printer_(hub, EventPrinter::all_events(), true, [this](const QString& line) { add(line); }) {}

    std::vector<Json> named(const std::string& name) const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Json> out;
        for (const Json& e : events_)
            if (e.value("event", "") == name) out.push_back(e);
        return out;
    }
    std::size_t count(const std::string& name) const { return named(name).size(); }
    std::vector<std::string> logs() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return logs_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
        logs_.clear();
    }

private:
    void add(const QString& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (line.startsWith('[')) {
            logs_.push_back(line.toStdString());
            return;
        }
        events_.push_back(Json::parse(line.toStdString()));
    }

    mutable std::mutex mutex_;
    std::vector<Json> events_;
    std::vector<std::string> logs_;
    EventPrinter printer_;
};

}  // namespace orvenda::test

namespace orvenda::test {

// One chat client with its own hub, as one program instance would have.
struct ChatPeer {
    ChatPeer(const std::string& host, int port, std::chrono::milliseconds heartbeat = ChatMQTT::ROOM_HEARTBEAT_INTERVAL) {
        chat.set_broker(host, port);
        chat.set_network_key(CHAT_KEY);
        chat.set_room_heartbeat_interval(heartbeat);
    }
    Signals hub;
    HubEvents events{&hub};
    ChatMQTT chat{&hub};

    // A field of another station's presence as this peer sees it; empty while that station is not listed yet.
    std::string presence(const std::string& call, const char* field) const {
        const auto users = chat.online_users();
        const auto it = users.find(call);
        return it == users.end() ? std::string() : it->second.value(field, std::string());
    }
};

}  // namespace orvenda::test
