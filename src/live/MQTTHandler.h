#pragma once

#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Json.h"
#include "live/LiveMessage.h"

namespace orvenda {

class MqttClient;
class Signals;

// Read-only client of the network's status broker: who talks where, who is active on which talk group,
// where the nodes stand. Reports on the hub; never publishes.
class MQTTHandler {
public:
    static constexpr int MAX_ATTEMPTS = 3;
    // A flood of distinct callsigns or talk groups must not grow the tables without end.
    static constexpr std::size_t MAX_NODES = 100000;
    static constexpr std::size_t MAX_ACTIVE_TGS = 100000;

    explicit MQTTHandler(Signals* hub);
    ~MQTTHandler();
    MQTTHandler(const MQTTHandler&) = delete;
    MQTTHandler& operator=(const MQTTHandler&) = delete;

    void start();
    void stop();
    void set_server(const std::string& server_key);
    std::string server_key() const;

    std::optional<NodeRecord> get_node_location(const QString& callsign) const;
    // Consistent copies for the user interface.
    std::vector<std::pair<std::string, NodeRecord>> node_locations() const;
    std::map<int, Json> active_tg_clients() const;

    bool running() const { return running_; }
    bool connected() const { return connected_; }
    int attempts_made() const { return attempts_; }

    // The message callback: one live message in, at most one notification out. Never throws.
    void handle_message(std::string_view topic, std::string_view payload);

private:
    struct Session;  // one connection attempt and its thread

    void _run(const std::shared_ptr<Session>& session, const std::string& key);
    void _connection_procedure(const std::shared_ptr<Session>& session, const std::string& key);
    void _cancel_current();
    void _reap_finished();

    Signals* hub_;
    std::atomic<bool> running_{false};
    std::atomic<bool> connected_{false};
    std::atomic<int> attempts_{0};

    mutable std::mutex control_mutex_;  // server key, sessions
    std::string server_key_;
    std::shared_ptr<Session> current_;
    std::vector<std::shared_ptr<Session>> sessions_;

    mutable std::mutex tables_mutex_;                        // node_locations and active_tg_clients
    std::vector<std::pair<std::string, NodeRecord>> nodes_;  // order of first arrival
    std::unordered_map<std::string, std::size_t> node_index_;
    std::map<int, Json> active_tgs_;
};

}  // namespace orvenda
