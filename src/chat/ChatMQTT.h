#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Json.h"
#include "chat/ChatPresence.h"
#include "chat/ChatWire.h"

namespace orvenda {

class Signals;

// What the chat needs of a broker connection. Both calls only queue and may come from any thread.
class ChatLink {
public:
    virtual ~ChatLink() = default;
    virtual bool publish(const std::string& topic, const std::string& payload, int qos, bool retain) = 0;
    virtual bool subscribe(const std::string& filter, int qos) = 0;
    // Ends the connection cleanly (the broker then drops the will).
    virtual void close() {}
};

// The network side of the chat: one connection to the chat broker, presence, the send operations, the tables
// of who is online and who is in which talk-group chat and room, and every received message handed to the
// hub. Never touches a widget. Callbacks run on the MQTT library's threads; the operations on the caller's.
class ChatMQTT : public ChatTopics {
public:
    static constexpr int BROKER_PORT = 1883;
    static constexpr int KEEPALIVE_S = 60;
    static constexpr std::chrono::milliseconds ROOM_HEARTBEAT_INTERVAL{60000};
    static constexpr int ROOM_STALE_S = 120;
    // Payloads beyond this are damage or an attack, not a chat message (a picture is about 270 KB).
    static constexpr std::size_t MAX_PAYLOAD_BYTES = 16u * 1024u * 1024u;
    // A presence is a handful of short fields (about 200 bytes); a bigger one is refused unread.
    static constexpr std::size_t MAX_PRESENCE_BYTES = 4096;
    // Members named in a room invitation that are shown; the rest of a longer list is left out.
    static constexpr std::size_t MAX_INVITE_MEMBERS = 100;

    explicit ChatMQTT(Signals* hub);
    ~ChatMQTT();
    ChatMQTT(const ChatMQTT&) = delete;
    ChatMQTT& operator=(const ChatMQTT&) = delete;

    // Installation values: the broker and the network's cipher key. The key is never written anywhere.
    void set_broker(std::string host, int port = BROKER_PORT);
    void set_network_key(std::string key);
    // Local wall clock for every `time` field and the staleness rule; tests move it.
    void set_clock(std::function<QDateTime()> now);
    void set_room_heartbeat_interval(std::chrono::milliseconds interval);
    // Talk-group names for invitations; "TG <n>" when unset.
    void set_tg_name_lookup(std::function<std::string(std::int64_t)> lookup);

    // Lifecycle.
    void start(const QString& callsign, bool dev_mode = false, bool chat_enabled = true);
    void stop();
    void update_presence(std::int64_t tg = 0, bool is_idle = true);

    // Text and picture operations: the local copy for the sender's own view, or nullopt when nothing was sent.
    std::optional<Json> send_group(const QString& text, const Json& reply_to = Json());
    std::optional<Json> send_direct(const QString& to_call, const QString& text, const Json& reply_to = Json());
    std::optional<Json> send_tg_chat(std::int64_t tg, const QString& text, const Json& reply_to = Json());
    std::optional<Json> send_room_chat(const QString& room_id, const QString& text, const Json& reply_to = Json());
    std::optional<Json> send_image_group(const QString& file_path);
    std::optional<Json> send_image_direct(const QString& to_call, const QString& file_path);
    std::optional<Json> send_image_tg_chat(std::int64_t tg, const QString& file_path);
    std::optional<Json> send_image_room(const QString& room_id, const QString& file_path);
    void send_ack(const QString& msg_id, const QString& sender_call);
    void send_reaction(const QString& msg_id, const QString& emoji, const QString& action = QStringLiteral("set"));
    int send_tg_invite(std::int64_t tg, const QStringList& target_calls);
    int send_room_invite(const QString& room_id, const QString& room_name, const QStringList& target_calls);

    // Talk-group chats and rooms.
    void subscribe_tg_chat(std::int64_t tg);
    void join_tg_chat(std::int64_t tg);
    void leave_tg_chat(std::int64_t tg);
    QStringList get_tg_member_list(std::int64_t tg) const;
    QString create_room(const QString& room_name);
    void join_room(const QString& room_id, const QString& room_name = QString());
    void leave_room(const QString& room_id);

    // Read by the user interface: copies taken under the lock.
    QString my_call() const;
    bool dev_mode() const { return dev_mode_; }
    bool connected() const { return connected_; }
    bool running() const { return running_; }
    std::int64_t current_tg() const;
    bool is_idle() const;
    std::map<std::string, Json> online_users() const;
    std::map<std::string, Json> all_clients() const;
    // Their sizes, without the copies.
    std::size_t online_user_count() const;
    std::size_t client_count() const;
    std::map<std::string, std::set<std::string>> room_members() const;
    std::map<std::string, std::string> room_names() const;
    // Written by the main window.
    QString carrier() const;
    void set_carrier(const QString& host);
    QString chat_status_mode() const;
    void set_chat_status_mode(const QString& mode);
    bool chat_enabled() const { return chat_enabled_; }
    void set_chat_enabled(bool enabled) { chat_enabled_ = enabled; }

    // What a link reports: the end of its connection attempt (rc 0: connected), its loss, and each message received.
    // The broker's link calls these from the MQTT library's threads; a link of another kind (and the fuzzer) may
    // drive them as well.
    void on_link_connected(int rc);
    void on_link_disconnected(int rc);
    void on_link_message(const std::string& topic, const std::string& payload);
    // Gives the client a link and marks it running, without a broker connection of its own.
    void attach_link(std::shared_ptr<ChatLink> link, const QString& callsign, bool dev_mode, bool chat_enabled);

private:
    std::optional<Json> _send_text(const ChatDestination& dest, const QString& text, const Json& reply_to);
    std::optional<Json> _send_image(const ChatDestination& dest, const QString& file_path);
    bool _publish(const std::string& topic, const Json& payload, int qos, bool retain);
    bool _subscribe(const std::string& filter, int qos);
    Json _own_presence();
    void _store_own_presence(const Json& presence);
    void _subscribe_room(const std::string& room_id);
    void _room_heartbeat_loop();
    void _leave_all_rooms();
    void _connect_procedure();
    std::string _now_text() const;
    QDateTime _now() const;

    void _on_version(const Json& m);
    void _on_reaction(const Json& m);
    void _on_presence(const std::string& level, const Json& m);
    void _on_ack(const Json& m);
    void _on_tg_member(const std::string& rest, const Json& m);
    void _on_room_member(const std::string& rest, const Json& m);
    void _on_chat_message(const std::string& topic, Json m);
    bool _route_by_topic(const std::string& topic, Json& m);

    Signals* hub_;
    std::string broker_host_;
    int broker_port_ = BROKER_PORT;
    std::string key_;
    std::function<QDateTime()> clock_;
    std::function<std::string(std::int64_t)> tg_name_;
    std::chrono::milliseconds heartbeat_interval_ = ROOM_HEARTBEAT_INTERVAL;

    std::atomic<bool> running_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> dev_mode_{false};
    std::atomic<bool> chat_enabled_{true};

    // One lock for the tables, the subscription records and the fields the user interface writes.
    mutable std::mutex mutex_;
    std::string my_call_;
    std::string chat_status_mode_ = "online";
    std::string carrier_;
    std::int64_t current_tg_ = 0;
    bool is_idle_ = true;
    PresenceTable presences_;  // online_users and all_clients
    std::map<std::int64_t, std::set<std::string>> tg_members_;
    std::map<std::string, std::set<std::string>> room_members_;
    std::map<std::string, std::string> room_names_;
    std::set<std::int64_t> tg_subscriptions_;
    std::set<std::string> room_subscriptions_;
    std::shared_ptr<ChatLink> link_;

    // The connecting thread and the room heartbeat; both belong to this object and end in stop().
    std::mutex thread_mutex_;
    std::condition_variable wake_;
    std::thread connect_thread_;
    std::thread heartbeat_thread_;
};

}  // namespace orvenda
