#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace mqtt {
class async_client;
}

namespace orvenda {

struct MqttWill {
    std::string topic;
    std::string payload;
    int qos = 0;
    bool retain = false;
};

struct MqttOptions {
    std::string host;
    int port = 1883;
    std::string transport = "tcp";  // or "websockets"
    bool tls = false;
    std::string ws_path = "/mqtt";
    std::string ca_file;  // extra CA certificates, trusted besides the system store
    std::string client_id;
    int keepalive_s = 60;
    bool clean_session = true;
    std::optional<MqttWill> will;
    std::string username;
    std::string password;
    std::chrono::milliseconds connect_timeout{10000};
    // The library re-establishes a lost connection on its own; the connected handler runs again each time.
    bool auto_reconnect = true;
    std::chrono::seconds reconnect_min{1};
    std::chrono::seconds reconnect_max{30};
};

// prefix followed by 64 random bits in hex. The broker drops the older of two connections with one id, so an id
// two clients could share (two started in the same second) or anyone could guess knocks users off.
std::string random_client_id(const std::string& prefix);

struct MqttResult {
    enum Kind { OK, DNS_FAILURE, REFUSED, FAILED, CANCELLED };
    Kind kind = FAILED;
    int rc = -1;        // the broker's refusal code for REFUSED
    std::string error;  // readable reason, empty for OK
    bool ok() const { return kind == OK; }
};

// The one MQTT 3.1.1 client of the program, over TCP or WebSocket, with or without TLS.
// The library runs its own network threads; every handler is called on one of them and must return quickly
// (post the work elsewhere, never wait there). publish() may be called from any thread at any time; no call
// waits without a time-out.
class MqttClient {
public:
    using MessageHandler = std::function<void(const std::string& topic, const std::string& payload, bool retained)>;
    using ConnectedHandler = std::function<void()>;
    // rc 0: we asked to disconnect; otherwise the connection was lost (cause: the library's reason, if any).
    using DisconnectedHandler = std::function<void(int rc, const std::string& cause)>;

    explicit MqttClient(MqttOptions options);
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // Set before connect().
    void set_message_handler(MessageHandler handler) { on_message_ = std::move(handler); }
    void set_connected_handler(ConnectedHandler handler) { on_connected_ = std::move(handler); }
    void set_disconnected_handler(DisconnectedHandler handler) { on_disconnected_ = std::move(handler); }

    // Resolves the host, then connects; waits at most connect_timeout. keep_going is polled while waiting;
    // when it returns false the attempt is abandoned with CANCELLED.
    MqttResult connect(const std::function<bool()>& keep_going = {});

    // Queue a subscription; with wait > 0 also wait up to that long for the broker's acknowledgement.
    bool subscribe(const std::string& filter, int qos, std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    bool unsubscribe(const std::string& filter);
    // Queue a publication; false when it could not be queued (not connected, buffer full).
    bool publish(const std::string& topic, const std::string& payload, int qos = 0, bool retain = false);
    // Ends the connection cleanly (the broker drops the will); waits at most timeout.
    void disconnect(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

    bool is_connected() const { return connected_; }
    const std::string& server_uri() const { return uri_; }
    const MqttOptions& options() const { return options_; }

    // "tcp://h:p", "ssl://h:p", "ws://h:p/path" or "wss://h:p/path".
    static std::string make_uri(const MqttOptions& options);
    // Empty when the host resolves, else the resolver's message.
    static std::string resolve_error(const std::string& host);

private:
    bool _prepare_trust_store(std::string& error);

    MqttOptions options_;
    std::string uri_;
    std::unique_ptr<mqtt::async_client> client_;
    std::string trust_store_;  // temporary file: system bundle + ca_file, removed with the client
    std::atomic<bool> connected_{false};
    std::atomic<bool> closing_{false};
    MessageHandler on_message_;
    ConnectedHandler on_connected_;
    DisconnectedHandler on_disconnected_;
};

}  // namespace orvenda
