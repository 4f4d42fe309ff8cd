#pragma once

#include "base/NetworkConfig.h"

namespace orvenda::test {

// The installation the settings fixtures were written with: their defaults (host, live server) come from it.
inline NetworkConfig fixture_network() {
    NetworkConfig net;
    net.reflector_host = "reflector.example.org";
    net.live_servers.push_back(
        LiveServer{"status.example.org", "Example", "status.example.org", 443, "websockets", true, "/mqtt"});
    net.chat_broker_host = "chat.example.org";
    net.chat_network_key = "example-network-key";
    return net;
}

}  // namespace orvenda::test
