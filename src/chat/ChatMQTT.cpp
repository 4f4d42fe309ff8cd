/*
 * Runs one chat session: it announces the own presence, sends messages, receipts, reactions and
 * invitations, and keeps track of the talk-group chats and rooms taken part in. start() connects
 * on a thread of its own, while attach_link() takes a ready link; either way the session goes live
 * in on_link_connected, which subscribes, stores the presence and starts the room heartbeat.
 * stop() ends the threads, says goodbye and closes the link. mutex_ guards the tables and link_,
 * thread_mutex_ the thread handles. Link calls and signals happen with mutex_ released, because
 * _publish and _subscribe take it themselves and slots may call the getters.
 */
#include "chat/ChatMQTT.h"

#include "base/Capabilities.h"
#include "base/Console.h"
#include "base/Constants.h"
#include "base/Signals.h"
#include "chat/ChatCipher.h"
#include "chat/ChatImage.h"

namespace orvenda {

namespace {

// These two convert between Qt strings and the UTF-8 std::string used for topics, payloads and
// tables.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string s(const QString& q) {
    return q.toStdString();
}

}  // namespace

// Clock and name lookup get working defaults, so both can be called without a null test; talk
// group 5 is named "TG 5" until set_tg_name_lookup replaces the lookup.
ChatMQTT::ChatMQTT(Signals* hub)
    : hub_(hub),
      clock_([] { return QDateTime::currentDateTime(); }),
      tg_name_([](std::int64_t tg) { return "TG " + std::to_string(tg); }) {}

// Destroying a thread object that is still joinable ends the program, so both threads have to be
// joined first.
ChatMQTT::~ChatMQTT() {
    stop();
}

void ChatMQTT::set_broker(std::string host, int port) {
    broker_host_ = std::move(host);
    broker_port_ = port;
}

// Not locked, although the connecting thread and the sending methods read the key; set it before
// start().
void ChatMQTT::set_network_key(std::string key) {
    key_ = std::move(key);
}

// The heartbeat thread also calls the clock through _now_text(), so it has to be set before
// start() and be callable from several threads.
void ChatMQTT::set_clock(std::function<QDateTime()> now) {
    clock_ = std::move(now);
}

void ChatMQTT::set_room_heartbeat_interval(std::chrono::milliseconds interval) {
    heartbeat_interval_ = interval;
}

void ChatMQTT::set_tg_name_lookup(std::function<std::string(std::int64_t)> lookup) {
    tg_name_ = std::move(lookup);
}

QDateTime ChatMQTT::_now() const {
    return clock_();
}

std::string ChatMQTT::_now_text() const {
    return chat_time(_now());
}

// ---- lifecycle -------------------------------------------------------------------------------------------

void ChatMQTT::start(const QString& callsign, bool dev_mode, bool chat_enabled) {
    if (!HAS_MQTT || callsign.isEmpty()) return;
    // running_ stays true even after a failed attempt. stop() therefore also joins a connecting
    // thread that has already finished; assigning a new thread over a joinable one would end the
    // program.
    if (running_) stop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        my_call_ = s(callsign);
    }
    dev_mode_ = dev_mode;
    chat_enabled_ = chat_enabled;
    // Set before the thread exists, because the connection attempt is given up as soon as it sees
    // running_ cleared.
    running_ = true;
    std::lock_guard<std::mutex> lock(thread_mutex_);
    connect_thread_ = std::thread([this] { _connect_procedure(); });
}

// Replaces a running session with one on the given link. No thread is started and connected_ stays
// false until on_link_connected(0) is called, so sends before that do nothing.
void ChatMQTT::attach_link(std::shared_ptr<ChatLink> link, const QString& callsign, bool dev_mode, bool chat_enabled) {
    if (running_) stop();
    std::lock_guard<std::mutex> lock(mutex_);
    my_call_ = s(callsign);
    dev_mode_ = dev_mode;
    chat_enabled_ = chat_enabled;
    link_ = std::move(link);
    running_ = true;
}

// The order matters: clear running_, join the threads, send the farewells while link_ is still
// set, then close the link. It may be called again or without a session; the steps then find
// nothing to do.
void ChatMQTT::stop() {
    running_ = false;
    wake_.notify_all();
    std::thread connecting, heartbeat;
    {
        std::lock_guard<std::mutex> lock(thread_mutex_);
        // The handles are taken under the lock but joined outside it. The heartbeat needs
        // thread_mutex_ to return from its wait, so joining while holding it would deadlock.
        connecting = std::move(connect_thread_);
        heartbeat = std::move(heartbeat_thread_);
    }
    // The connecting thread gives up its attempt as soon as it sees running_ cleared; the heartbeat is joined
    // before leaving the rooms, so no late "joined" can follow the "left".
    if (connecting.joinable()) connecting.join();
    if (heartbeat.joinable()) heartbeat.join();
    if (connected_) {
        _leave_all_rooms();
        // A proper MQTT disconnect makes the broker discard the will, so the retained offline
        // presence must be sent here, before the link closes.
        if (!dev_mode_) {
            std::string call, carrier;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                call = my_call_;
                carrier = carrier_;
            }
            _publish(chat_topic(TOPIC_PRESENCE, call), presence_offline(call, _now_text(), BUILD_VERSION, carrier), 0,
                     true);
        }
    }
    std::shared_ptr<ChatLink> link;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        link = std::move(link_);
    }
    // Closed and released here, outside the table lock: the library's threads may be waiting for that lock.
    if (link) link->close();
    link.reset();
    connected_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the presences are dropped. The subscription sets stay, and on_link_connected subscribes
    // to their entries again in the next session.
    presences_.clear();
}

// Everything is read under one lock, so that talk group, idle flag and status mode in one presence
// belong together.
Json ChatMQTT::_own_presence() {
    std::lock_guard<std::mutex> lock(mutex_);
    return presence_online(my_call_, _now_text(), chat_status_mode_, presence_tg(current_tg_, is_idle_), BUILD_VERSION,
                           carrier_);
}

// Puts the own entry into the table directly instead of waiting for the broker to echo it; in dev
// mode, where nothing is published, this is its only source. The status mode "offline" marks the
// entry as not visible.
void ChatMQTT::_store_own_presence(const Json& presence) {
    QString call;
    bool visible;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        call = q(my_call_);
        visible = chat_status_mode_ != "offline";
        presences_.put(my_call_, presence, true, visible, my_call_);
    }
    // Emitted after the lock is released: a directly connected slot that calls a getter such as
    // online_users() would otherwise deadlock on mutex_.
    emit hub_->chat_presence(call, visible);
}

void ChatMQTT::update_presence(std::int64_t tg, bool is_idle) {
    {
        // Stored even without a connection, so the presence built in on_link_connected carries the
        // latest talk group and idle state.
        std::lock_guard<std::mutex> lock(mutex_);
        current_tg_ = tg;
        is_idle_ = is_idle;
    }
    if (!connected_ || dev_mode_) return;
    const Json presence = _own_presence();
    // Retained, so the broker hands it at once to clients that subscribe later.
    _publish(chat_topic(TOPIC_PRESENCE, s(my_call())), presence, 0, true);
    _store_own_presence(presence);
}

// Reached with 0 from the link's connected handler and with the broker's code from a refused
// attempt. It can run again after a reconnect, so each step here has to bear repetition.
void ChatMQTT::on_link_connected(int rc) {
    if (rc != 0) {
        console_line(QStringLiteral("Chat-MQTT: Verbindung fehlgeschlagen (rc=%1)").arg(rc));
        emit hub_->chat_status(QStringLiteral("error"));
        return;
    }
    connected_ = true;
    const std::string call = s(my_call());
    const QString stealth = dev_mode_ ? QStringLiteral(" (Stealth)") : QString();
    console_line(QStringLiteral("Chat-MQTT: Verbunden als %1%2").arg(q(call), stealth));
    emit hub_->chat_status(QStringLiteral("connected"));
    // The "+" matches exactly one topic level, here the callsign, so one subscription covers the
    // presence of all clients.
    _subscribe(chat_topic(TOPIC_PRESENCE, "+"), 1);
    _subscribe(TOPIC_VERSION, 1);
    // Invitations travel on the direct topic as well, so a session without chat does not subscribe
    // to them either.
    if (chat_enabled_) {
        _subscribe(TOPIC_GROUP, 1);
        _subscribe(chat_topic(TOPIC_DIRECT, call), 1);
        _subscribe(chat_topic(TOPIC_ACK, call), 1);
        _subscribe(TOPIC_REACTION, 1);
    }
    // The broker forgets a clean session's subscriptions with the connection: the talk-group chats and rooms
    // taken part in would fall silent after a broker restart or a new start without this.
    std::vector<std::int64_t> tgs, joined_tgs;
    std::vector<std::string> rooms;
    {
        // The lists are copied first because _subscribe locks mutex_ itself; calling it inside
        // this block would deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::int64_t tg : tg_subscriptions_) {
            tgs.push_back(tg);
            const auto members = tg_members_.find(tg);
            // The member topics are renewed only where the own callsign is a member. A chat that
            // was merely subscribed through subscribe_tg_chat gets its messages alone.
            if (members != tg_members_.end() && members->second.count(call)) joined_tgs.push_back(tg);
        }
        rooms.assign(room_subscriptions_.begin(), room_subscriptions_.end());
    }
    for (const std::int64_t tg : tgs) _subscribe(chat_topic(TOPIC_TG_CHAT, tg), 1);
    for (const std::int64_t tg : joined_tgs) _subscribe(chat_topic(TOPIC_TG_MEMBERS, tg) + "/+", 1);
    for (const std::string& room_id : rooms) {
        _subscribe(chat_topic(TOPIC_ROOM, room_id), 1);
        _subscribe(chat_topic(TOPIC_ROOM_MEMBERS, room_id) + "/+", 1);
    }
    const Json presence = _own_presence();
    if (!dev_mode_) _publish(chat_topic(TOPIC_PRESENCE, call), presence, 0, true);
    _store_own_presence(presence);

    // stop() clears running_ before it takes thread_mutex_. Checking it under the same lock means
    // that either stop() finds the new thread and joins it, or none is started. After a reconnect
    // the joinable test keeps the existing heartbeat.
    std::lock_guard<std::mutex> lock(thread_mutex_);
    if (!heartbeat_thread_.joinable() && running_) heartbeat_thread_ = std::thread([this] { _room_heartbeat_loop(); });
}

// Only the flag and the status change. link_, the tables and the heartbeat thread stay, so that a
// reconnect can carry on with them.
void ChatMQTT::on_link_disconnected(int rc) {
    connected_ = false;
    console_line(QStringLiteral("Chat-MQTT: Getrennt (rc=%1)").arg(rc));
    emit hub_->chat_status(QStringLiteral("disconnected"));
}

// ---- publishing ------------------------------------------------------------------------------------------

bool ChatMQTT::_publish(const std::string& topic, const Json& payload, int qos, bool retain) {
    // The local copy keeps the link alive during the call even if stop() empties link_ meanwhile.
    // Without a link the result is false.
    std::shared_ptr<ChatLink> link;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        link = link_;
    }
    // The library call happens outside the table lock: its threads take that lock in the message callback.
    return link && link->publish(topic, wire_text(payload), qos, retain);
}

bool ChatMQTT::_subscribe(const std::string& filter, int qos) {
    std::shared_ptr<ChatLink> link;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        link = link_;
    }
    return link && link->subscribe(filter, qos);
}

namespace {
// A recipient or room that is no topic level of ours is refused before anything is built.
bool refuse_destination(const ChatDestination& dest) {
    if (dest.valid()) return false;
    console_line(QStringLiteral("Chat-MQTT: Ziel verworfen - kein Rufzeichen bzw. keine Raum-ID: %1")
                     .arg(QString::fromStdString(first_chars(dest.to_call + dest.room_id, 32))));
    return true;
}
}  // namespace

// Builds the message twice with the same ID, time and reply: encrypted for the broker, and in
// plain text as the return value. The shared ID lets later receipts and reactions be matched to
// the returned copy. Nothing is returned when offline, when the destination is refused, when the
// text is blank or when publishing fails.
std::optional<Json> ChatMQTT::_send_text(const ChatDestination& dest, const QString& text, const Json& reply_to) {
    if (!connected_ || refuse_destination(dest)) return std::nullopt;
    const std::string plain = s(text.trimmed());
    if (plain.empty()) return std::nullopt;
    const std::string call = s(my_call());
    const std::string id = gen_msg_id();
    const std::string time = _now_text();
    // Anything that is not a JSON object counts as no reply.
    const Json reply = reply_to.is_object() ? reply_to : Json();
    if (!_publish(dest.topic(), chat_message(dest, call, "text", chat_encrypt(plain, key_), time, id, reply), 1, false))
        return std::nullopt;
    return chat_message(dest, call, "text", plain, time, id, reply);
}

// Follows _send_text, with the picture's Base64 as the encrypted text. Reading, scaling and up to
// five JPEG encodings run on the calling thread, so the call can take noticeable time.
std::optional<Json> ChatMQTT::_send_image(const ChatDestination& dest, const QString& file_path) {
    if (!connected_ || refuse_destination(dest)) return std::nullopt;
    const std::string base64 = compress_image(file_path);
    if (base64.empty()) return std::nullopt;
    const std::string call = s(my_call());
    const std::string id = gen_msg_id();
    const std::string time = _now_text();
    if (!_publish(dest.topic(), chat_message(dest, call, "image", chat_encrypt(base64, key_), time, id), 1, false))
        return std::nullopt;
    return chat_message(dest, call, "image", base64, time, id);
}

// This and the following send methods differ only in the destination they build; all checks are in
// _send_text and _send_image.
std::optional<Json> ChatMQTT::send_group(const QString& text, const Json& reply_to) {
    return _send_text(ChatDestination::group(), text, reply_to);
}
std::optional<Json> ChatMQTT::send_direct(const QString& to_call, const QString& text, const Json& reply_to) {
    return _send_text(ChatDestination::direct(s(to_call)), text, reply_to);
}
std::optional<Json> ChatMQTT::send_tg_chat(std::int64_t tg, const QString& text, const Json& reply_to) {
    return _send_text(ChatDestination::tg_chat(tg), text, reply_to);
}
std::optional<Json> ChatMQTT::send_room_chat(const QString& room_id, const QString& text, const Json& reply_to) {
    return _send_text(ChatDestination::room(s(room_id)), text, reply_to);
}
std::optional<Json> ChatMQTT::send_image_group(const QString& file_path) {
    return _send_image(ChatDestination::group(), file_path);
}
std::optional<Json> ChatMQTT::send_image_direct(const QString& to_call, const QString& file_path) {
    return _send_image(ChatDestination::direct(s(to_call)), file_path);
}
std::optional<Json> ChatMQTT::send_image_tg_chat(std::int64_t tg, const QString& file_path) {
    return _send_image(ChatDestination::tg_chat(tg), file_path);
}
std::optional<Json> ChatMQTT::send_image_room(const QString& room_id, const QString& file_path) {
    return _send_image(ChatDestination::room(s(room_id)), file_path);
}

void ChatMQTT::send_ack(const QString& msg_id, const QString& sender_call) {
    // The sender's callsign comes from a received message: a wildcard there would cost the connection.
    if (!connected_ || msg_id.isEmpty() || !valid_chat_call(s(sender_call))) return;
    // Goes to the ack topic of the message's sender, to which that client subscribes under its own
    // callsign. At QoS 0 a receipt may get lost, and it is not repeated.
    _publish(chat_topic(TOPIC_ACK, s(sender_call)), ack_payload(s(msg_id), s(my_call()), _now_text()), 0, false);
}

void ChatMQTT::send_reaction(const QString& msg_id, const QString& emoji, const QString& action) {
    if (!connected_ || msg_id.isEmpty()) return;
    // Reactions share one topic for all chats, unlike receipts; the message ID alone ties them to
    // their message.
    _publish(TOPIC_REACTION, reaction_payload(s(my_call()), s(msg_id), s(emoji), s(action), _now_text()), 1, false);
}

// Returns how many invitations the link accepted, not how many targets were given. With three
// targets of which one is the own callsign, the result is at most 2.
int ChatMQTT::send_tg_invite(std::int64_t tg, const QStringList& target_calls) {
    if (!connected_ || target_calls.isEmpty()) return 0;
    const std::string call = s(my_call());
    const std::string tg_name = tg_name_(tg);
    int sent = 0;
    for (const QString& target : target_calls) {
        if (target == q(call) || !valid_chat_call(s(target))) continue;
        const std::string text = chat_encrypt(tg_invite_text(call, tg, tg_name), key_);
        if (_publish(chat_topic(TOPIC_DIRECT, s(target)), tg_invite(call, _now_text(), tg, tg_name, text), 1, false))
            ++sent;
    }
    if (sent)
        console_line(
            QStringLiteral("📨 TG-Chat Einladung an %1 Clients gesendet: TG %2 (%3)").arg(sent).arg(tg).arg(q(tg_name)));
    return sent;
}

int ChatMQTT::send_room_invite(const QString& room_id, const QString& room_name, const QStringList& target_calls) {
    if (!connected_ || target_calls.isEmpty() || !valid_room_id(s(room_id))) return 0;
    const std::string call = s(my_call());
    std::vector<std::string> members;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Looked up with find, so that inviting to an unknown room does not create an entry; the
        // invitation then carries an empty member list.
        const auto it = room_members_.find(s(room_id));
        if (it != room_members_.end()) members.assign(it->second.begin(), it->second.end());  // a set: sorted
    }
    int sent = 0;
    for (const QString& target : target_calls) {
        if (target == q(call) || !valid_chat_call(s(target))) continue;
        const std::string text = chat_encrypt(room_invite_text(call, s(room_name)), key_);
        if (_publish(chat_topic(TOPIC_DIRECT, s(target)),
                     room_invite(call, _now_text(), s(room_id), s(room_name), members, text), 1, false))
            ++sent;
    }
    if (sent) console_line(QStringLiteral("📨 Room-Einladung an %1 User: %2 (%3)").arg(sent).arg(room_name, room_id));
    return sent;
}

// ---- talk-group chats and rooms --------------------------------------------------------------------------

void ChatMQTT::subscribe_tg_chat(std::int64_t tg) {
    if (!connected_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The insert fails for a talk group already in the set, so a repeated call sends no second
        // subscription. The entry also makes on_link_connected renew it.
        if (!tg_subscriptions_.insert(tg).second) return;
    }
    _subscribe(chat_topic(TOPIC_TG_CHAT, tg), 1);
    console_line(QStringLiteral("Chat-MQTT: Subscribed TG-Chat %1").arg(tg));
}

void ChatMQTT::join_tg_chat(std::int64_t tg) {
    if (!connected_) return;
    subscribe_tg_chat(tg);
    const std::string call = s(my_call());
    _subscribe(chat_topic(TOPIC_TG_MEMBERS, tg) + "/+", 1);
    // Retained under a topic of its own for each callsign, so someone joining later receives the
    // current members from the broker.
    _publish(tg_members_topic(tg, call), tg_membership(call, true, _now_text()), 1, true);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded at once rather than on the broker's echo: on_link_connected reads this entry to
        // decide whether to renew the member topics.
        tg_members_[tg].insert(call);
    }
    console_line(QStringLiteral("Chat-MQTT: Joined TG-Chat %1").arg(tg));
}

void ChatMQTT::leave_tg_chat(std::int64_t tg) {
    if (!connected_) return;
    const std::string call = s(my_call());
    // The retained "left" replaces the retained "joined" on the same topic; otherwise later
    // subscribers would still see this callsign as a member.
    _publish(tg_members_topic(tg, call), tg_membership(call, false, _now_text()), 1, true);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tg_members_[tg].erase(call);
        // Without this a reconnect would subscribe again, and a later subscribe_tg_chat would
        // return early.
        tg_subscriptions_.erase(tg);
    }
    console_line(QStringLiteral("Chat-MQTT: Left TG-Chat %1").arg(tg));
}

// The calls come out sorted, since they are kept in a set; an unknown talk group gives an empty
// list.
QStringList ChatMQTT::get_tg_member_list(std::int64_t tg) const {
    QStringList out;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = tg_members_.find(tg);
    if (it != tg_members_.end())
        for (const std::string& call : it->second) out << q(call);
    return out;
}

void ChatMQTT::_subscribe_room(const std::string& room_id) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Creating and joining both pass here; a room already in the set is not subscribed twice.
        if (!room_subscriptions_.insert(room_id).second) return;
    }
    _subscribe(chat_topic(TOPIC_ROOM, room_id), 1);
    _subscribe(chat_topic(TOPIC_ROOM_MEMBERS, room_id) + "/+", 1);
}

QString ChatMQTT::create_room(const QString& room_name) {
    const std::string room_id = gen_room_id();
    // Without a connection the caller still gets a fresh ID, but nothing is subscribed, published
    // or recorded for it.
    if (!connected_) return q(room_id);
    const std::string call = s(my_call());
    _subscribe_room(room_id);
    _publish(room_members_topic(room_id, call), room_membership(call, true, s(room_name), _now_text()), 1, true);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The own callsign has to be in this set for the heartbeat and _leave_all_rooms to include
        // the room.
        room_members_[room_id] = {call};
        room_names_[room_id] = s(room_name);
    }
    console_line(QStringLiteral("Chat-MQTT: Room erstellt: %1 (%2)").arg(q(room_id), room_name));
    return q(room_id);
}

void ChatMQTT::join_room(const QString& room_id, const QString& room_name) {
    if (!connected_ || !valid_room_id(s(room_id))) return;
    const std::string call = s(my_call());
    const std::string id = s(room_id);
    _subscribe_room(id);
    _publish(room_members_topic(id, call), room_membership(call, true, s(room_name), _now_text()), 1, true);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        room_members_[id].insert(call);
        // An empty name must not overwrite one already known, as the heartbeat sends the stored
        // name with each beat.
        if (!room_name.isEmpty()) room_names_[id] = s(room_name);
    }
    console_line(QStringLiteral("Chat-MQTT: Joined Room %1").arg(room_id));
}

void ChatMQTT::leave_room(const QString& room_id) {
    if (!connected_ || !valid_room_id(s(room_id))) return;
    const std::string call = s(my_call());
    const std::string id = s(room_id);
    _publish(room_members_topic(id, call), room_membership(call, false, {}, _now_text()), 1, true);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Besides updating the list, this takes the room out of the heartbeat, which would
        // otherwise announce the callsign as joined again. The other members and the room's name
        // stay.
        room_members_[id].erase(call);
        room_subscriptions_.erase(id);
    }
    console_line(QStringLiteral("Chat-MQTT: Left Room %1").arg(room_id));
}

// Publishes the own membership of each joined room again with a fresh time. It waits before the
// first beat, because creating or joining a room has already published one.
void ChatMQTT::_room_heartbeat_loop() {
    while (running_) {
        {
            std::unique_lock<std::mutex> lock(thread_mutex_);
            // The wait releases thread_mutex_ while sleeping, so stop() can take the handles. The
            // condition guards against waking up without cause.
            wake_.wait_for(lock, heartbeat_interval_, [this] { return !running_; });
        }
        if (!running_) return;
        // A lost connection that the library re-establishes keeps this loop; beats resume once it is back.
        if (!connected_) continue;
        std::vector<std::pair<std::string, std::string>> rooms;
        std::string call;
        {
            // Rooms and names are copied under the lock and published after it, since _publish
            // locks mutex_ itself.
            std::lock_guard<std::mutex> lock(mutex_);
            call = my_call_;
            for (const auto& [room_id, members] : room_members_) {
                if (!members.count(call)) continue;
                const auto name = room_names_.find(room_id);
                rooms.emplace_back(room_id, name == room_names_.end() ? std::string() : name->second);
            }
        }
        for (const auto& [room_id, name] : rooms)
            _publish(room_members_topic(room_id, call), room_membership(call, true, name, _now_text()), 1, true);
    }
}

// Called from stop() after the heartbeat has ended and while the link is still open. Unlike
// leave_room it keeps room_subscriptions_, so the next session subscribes to these rooms again.
void ChatMQTT::_leave_all_rooms() {
    if (!connected_) return;
    std::vector<std::string> rooms;
    std::string call;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        call = my_call_;
        for (const auto& [room_id, members] : room_members_)
            if (members.count(call)) rooms.push_back(room_id);
    }
    for (const std::string& room_id : rooms) {
        _publish(room_members_topic(room_id, call), room_membership(call, false, {}, _now_text()), 1, true);
        console_line(QStringLiteral("Chat-MQTT: Auto-Leave Room %1").arg(q(room_id)));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& room_id : rooms) room_members_[room_id].erase(call);
}

// ---- copies for the user interface -----------------------------------------------------------------------

QString ChatMQTT::my_call() const {
    // mutex_ is not recursive: code that already holds it has to read my_call_ directly, as
    // _own_presence does. This and the getters below return copies, so the user interface can go
    // through them while other threads change the tables.
    std::lock_guard<std::mutex> lock(mutex_);
    return q(my_call_);
}
std::int64_t ChatMQTT::current_tg() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_tg_;
}
bool ChatMQTT::is_idle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return is_idle_;
}
std::map<std::string, Json> ChatMQTT::online_users() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return presences_.visible();
}
std::map<std::string, Json> ChatMQTT::all_clients() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return presences_.online();
}
std::size_t ChatMQTT::online_user_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return presences_.visible_count();
}
std::size_t ChatMQTT::client_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return presences_.online_count();
}
std::map<std::string, std::set<std::string>> ChatMQTT::room_members() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return room_members_;
}
std::map<std::string, std::string> ChatMQTT::room_names() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return room_names_;
}
QString ChatMQTT::carrier() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return q(carrier_);
}
void ChatMQTT::set_carrier(const QString& host) {
    // Only stored; it goes out with the next presence. The will keeps the value that was set when
    // the connection was made.
    std::lock_guard<std::mutex> lock(mutex_);
    carrier_ = s(host);
}
QString ChatMQTT::chat_status_mode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return q(chat_status_mode_);
}
void ChatMQTT::set_chat_status_mode(const QString& mode) {
    // Nothing is sent from here either: other clients learn the new mode when update_presence or a
    // reconnect next publishes the presence.
    std::lock_guard<std::mutex> lock(mutex_);
    chat_status_mode_ = s(mode);
}

}  // namespace orvenda
