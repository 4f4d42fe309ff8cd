/*
 * Runs the live-feed connection on a worker thread, keeps the latest nodes and active talk groups
 * in tables, and passes each accepted message on as a signal. Each start creates a Session whose
 * worker connects, subscribes and then sleeps until it is cancelled; incoming messages go through
 * handle_message into the tables and the hub. control_mutex_ guards the server key and the
 * sessions, tables_mutex_ the tables, and each session has its own mutex for waking its worker.
 * Changing the server cancels the old session, empties the tables and starts a new one.
 */
#include "live/MQTTHandler.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/Capabilities.h"
#include "base/Console.h"
#include "base/NetworkConfig.h"
#include "base/Signals.h"
#include "live/LiveNetwork.h"
#include "live/LiveTiming.h"
#include "net/MqttClient.h"

namespace orvenda {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Without a hyphen find gives npos and the whole call is returned; "XY1ABC-7" gives "XY1ABC".
std::string base_call(std::string_view call) {
    return std::string(call.substr(0, call.find('-')));
}

}  // namespace

// Shared by the handler and its worker, so it stays valid whichever lets go first. cancelled is
// the request to end and done the worker's answer; cv announces both.
struct MQTTHandler::Session {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> done{false};
    std::mutex mutex;
    std::condition_variable cv;
    std::thread thread;
};

MQTTHandler::MQTTHandler(Signals* hub) : hub_(hub), server_key_(network().home_live_server_key()) {}

MQTTHandler::~MQTTHandler() {
    stop();
    std::vector<std::shared_ptr<Session>> sessions;
    {
        std::lock_guard<std::mutex> lock(control_mutex_);
        sessions.swap(sessions_);
    }
    // The list was taken out under the lock, but the joins happen without it, since a worker may
    // need a while to end. They must finish before the members that the workers use are destroyed.
    for (auto& s : sessions)
        if (s->thread.joinable()) s->thread.join();
}

std::string MQTTHandler::server_key() const {
    std::lock_guard<std::mutex> lock(control_mutex_);
    return server_key_;
}

void MQTTHandler::start() {
    if (!HAS_MQTT) {
        console_line(QStringLiteral("MQTT: Nicht verfügbar - LiveListe deaktiviert"));
        return;
    }
    // The exchange lets one caller through until stop() clears the flag. It stays set when a
    // worker gives up by itself, so a new attempt needs stop() or set_server() first.
    if (running_.exchange(true)) return;
    std::lock_guard<std::mutex> lock(control_mutex_);
    _reap_finished();
    auto session = std::make_shared<Session>();
    current_ = session;
    sessions_.push_back(session);
    // The key is copied under the lock, so a later set_server cannot change the target of a
    // running worker.
    session->thread = std::thread([this, session, key = server_key_] { _run(session, key); });
}

void MQTTHandler::stop() {
    running_ = false;
    _cancel_current();
    connected_ = false;
}

void MQTTHandler::_cancel_current() {
    std::shared_ptr<Session> session;
    {
        std::lock_guard<std::mutex> lock(control_mutex_);
        // Only the current_ reference is given up; the session stays in sessions_ so that its
        // thread can still be joined.
        session = std::move(current_);
    }
    if (!session) return;
    {
        std::lock_guard<std::mutex> lock(session->mutex);
        // Set under the session's mutex, or the worker could test the flag, miss the notification
        // and then go to sleep.
        session->cancelled = true;
    }
    session->cv.notify_all();
}

// The caller must hold control_mutex_. Only workers that have set done are joined, so the join is
// short and a slow one is left for a later call or the destructor.
void MQTTHandler::_reap_finished() {
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if ((*it)->done && (*it)->thread.joinable()) {
            (*it)->thread.join();
            it = sessions_.erase(it);
        } else {
            ++it;
        }
    }
}

void MQTTHandler::set_server(const std::string& server_key) {
    std::string old;
    {
        std::lock_guard<std::mutex> lock(control_mutex_);
        // The same key is ignored only while connected; without a connection, choosing it again
        // restarts the attempts.
        if (server_key == server_key_ && connected_) return;
        old = server_key_;
        server_key_ = server_key;
    }
    console_line(QStringLiteral("MQTT: Server gewechselt: %1 → %2").arg(q(old), q(server_key)));
    // While stopped, only the key is stored, and the next start() uses it.
    if (!running_) return;
    std::shared_ptr<Session> previous;
    {
        std::lock_guard<std::mutex> lock(control_mutex_);
        // Taken before stop(), which clears current_.
        previous = current_;
    }
    stop();
    if (previous) {
        std::unique_lock<std::mutex> lock(previous->mutex);
        // The wait is limited so that a slow worker cannot block the caller for long. If it runs
        // out, the old worker ends later, and its cancelled flag keeps its messages out of the new
        // tables.
        previous->cv.wait_for(lock, live_timing().worker_stop_wait, [&] { return previous->done.load(); });
    }
    {
        std::lock_guard<std::mutex> lock(tables_mutex_);
        // nodes_ and node_index_ must be cleared together, because the index holds positions in
        // the vector.
        nodes_.clear();
        node_index_.clear();
        active_tgs_.clear();
    }
    emit hub_->mqtt_status(QStringLiteral("disconnected"));
    start();
}

// An exception leaving a thread function would end the program, so everything is caught here, and
// done is then set for whoever waits in set_server.
void MQTTHandler::_run(const std::shared_ptr<Session>& session, const std::string& key) {
    try {
        _connection_procedure(session, key);
    } catch (const std::exception& e) {
        console_line(QStringLiteral("MQTT: Fehler - %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        console_line(QStringLiteral("MQTT: Fehler - unbekannt"));
    }
    {
        std::lock_guard<std::mutex> lock(session->mutex);
        session->done = true;
    }
    session->cv.notify_all();
}

void MQTTHandler::_connection_procedure(const std::shared_ptr<Session>& session, const std::string& key) {
    const LiveServer server = live_server_record(key);
    const QString name = q(live_server_name(key));
    // running_ alone is not enough: after a server change it is true again for the new worker, and
    // only cancelled tells the old one to end.
    auto live = [this, session] { return running_ && !session->cancelled; };
    // A negative limit waits without end; in both forms cancelling wakes the wait at once.
    auto wait_cancelled = [session](std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(session->mutex);
        if (limit.count() < 0)
            session->cv.wait(lock, [&] { return session->cancelled.load(); });
        else
            session->cv.wait_for(lock, limit, [&] { return session->cancelled.load(); });
    };

    int failed = 0;
    for (int attempt = 1; attempt <= MAX_ATTEMPTS && live(); ++attempt) {
        ++attempts_;
        console_line(QStringLiteral("MQTT: Verbinde zu %1:%2 (%3)... (Versuch %4)")
                         .arg(q(server.host))
                         .arg(server.port)
                         .arg(q(server.name))
                         .arg(attempt));
        MqttOptions options;
        options.host = server.host;
        options.port = server.port;
        options.transport = server.transport;
        options.tls = server.tls;
        options.ws_path = server.ws_path;
        options.ca_file = network().ca_file;
        options.client_id = random_client_id("orvenda-");
        options.keepalive_s = 60;
        options.connect_timeout = live_timing().connect_timeout;
        MqttClient client(options);
        client.set_connected_handler([this, session, &client, name] {
            // A connection completed after the cancel must not mark the handler as connected for
            // the new server.
            if (session->cancelled) return;
            connected_ = true;
            console_line(QStringLiteral("MQTT: Verbunden mit %1! Subscribing...").arg(name));
            emit hub_->mqtt_status(QStringLiteral("connected"));
            // A clean session forgets subscriptions with the connection, so every accepted connection renews them.
            for (const char* topic : {TOPIC_TALKER, TOPIC_NODES, TOPIC_ACTIVE_TG}) client.subscribe(topic, 0);
        });
        client.set_message_handler([this, session](const std::string& topic, const std::string& payload, bool) {
            if (!session->cancelled) handle_message(topic, payload);
        });
        client.set_disconnected_handler([this](int rc, const std::string&) {
            connected_ = false;
            console_line(QStringLiteral("MQTT: Getrennt (rc=%1)").arg(rc));
            emit hub_->mqtt_status(QStringLiteral("disconnected"));
        });

        // Handing over live lets a stop break off an attempt that is still under way.
        const MqttResult result = client.connect(live);
        if (result.kind == MqttResult::CANCELLED) return;
        // A refusal is not counted as a failed attempt. Like a success, it keeps this client until
        // the session is cancelled.
        if (result.ok() || result.kind == MqttResult::REFUSED) {
            if (result.kind == MqttResult::REFUSED) {
                console_line(QStringLiteral("MQTT: Verbindung fehlgeschlagen (rc=%1)").arg(result.rc));
                emit hub_->mqtt_status(QStringLiteral("error"));
            }
            // The library keeps the connection (and renews it after a loss) until we are stopped.
            wait_cancelled(std::chrono::milliseconds(-1));
            client.disconnect();
            return;
        }
        ++failed;
        if (result.kind == MqttResult::DNS_FAILURE)
            console_line(QStringLiteral("MQTT: DNS-Fehler - Server nicht erreichbar"));
        else
            console_line(QStringLiteral("MQTT: Fehler - %1").arg(QString::fromStdString(result.error)));
        // No pause follows the last attempt: control falls through to the final error report.
        if (failed < MAX_ATTEMPTS && live()) {
            console_line(QStringLiteral("MQTT: Warte 5 Sekunden vor erneutem Versuch..."));
            wait_cancelled(live_timing().retry_delay);
            continue;
        }
        // A worker that was stopped on purpose ends quietly; only a real give-up is an error.
        if (session->cancelled) return;
        console_line(QStringLiteral("MQTT: LiveListe nicht verfügbar (Server offline oder nicht erreichbar)"));
        emit hub_->mqtt_status(QStringLiteral("error"));
        return;
    }
}

// The signals are emitted after tables_mutex_ is released, so a directly connected slot can call
// get_node_location or the other readers without a deadlock.
void MQTTHandler::handle_message(std::string_view topic, std::string_view payload) {
    LiveMessage m = parse_live_message(topic, payload);
    switch (m.kind) {
        case LiveMessage::NONE:
            return;
        case LiveMessage::ACTIVE_TG: {
            {
                std::lock_guard<std::mutex> lock(tables_mutex_);
                if (m.clients.empty()) {
                    active_tgs_.erase(m.tg);
                } else {
                    auto it = active_tgs_.find(m.tg);
                    // When the table is full, groups already in it are still updated; a new one is
                    // dropped without a signal.
                    if (it != active_tgs_.end())
                        it->second = m.clients;
                    else if (active_tgs_.size() < MAX_ACTIVE_TGS)
                        active_tgs_.emplace(m.tg, m.clients);
                    else
                        return;
                }
            }
            emit hub_->mqtt_active_tg(m.tg, m.clients);
            return;
        }
        case LiveMessage::NODE: {
            {
                std::lock_guard<std::mutex> lock(tables_mutex_);
                auto it = node_index_.find(m.call);
                if (it != node_index_.end()) {
                    nodes_[it->second].second = m.node;
                } else {
                    if (nodes_.size() >= MAX_NODES) return;
                    // The position is the size before the append, so the first node gets 0.
                    // Entries are never removed singly, which keeps stored positions valid.
                    node_index_.emplace(m.call, nodes_.size());
                    nodes_.emplace_back(m.call, m.node);
                }
            }
            emit hub_->mqtt_node(q(m.call), m.node.to_json());
            return;
        }
        case LiveMessage::TALKER:
            emit hub_->mqtt_talker(m.talker);
            return;
    }
}

// Tries the exact call, then its base, then the first stored node with the same base. "XY1ABC-9"
// can thus be answered by "XY1ABC" or, failing that, by "XY1ABC-2".
std::optional<NodeRecord> MQTTHandler::get_node_location(const QString& callsign) const {
    if (callsign.isEmpty() || callsign == QLatin1String("---")) return std::nullopt;
    const std::string call = callsign.toStdString();
    const std::string base = base_call(call);
    std::lock_guard<std::mutex> lock(tables_mutex_);
    if (auto it = node_index_.find(call); it != node_index_.end()) return nodes_[it->second].second;
    if (auto it = node_index_.find(base); it != node_index_.end()) return nodes_[it->second].second;
    for (const auto& [key, record] : nodes_)
        if (base_call(key) == base) return record;
    return std::nullopt;
}

std::vector<std::pair<std::string, NodeRecord>> MQTTHandler::node_locations() const {
    std::lock_guard<std::mutex> lock(tables_mutex_);
    // Returned as a copy in order of first arrival, so callers can walk it without the lock.
    return nodes_;
}

std::map<int, Json> MQTTHandler::active_tg_clients() const {
    std::lock_guard<std::mutex> lock(tables_mutex_);
    return active_tgs_;
}

}  // namespace orvenda
