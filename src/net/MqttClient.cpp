/*
 * Wraps the Paho asynchronous client: options become a broker URI and connect options, and library
 * events are passed on to the handlers. The first connect() creates the library client and later
 * calls reuse it, while subscribe, unsubscribe and publish hand work to it and report failure as
 * false. The atomics connected_ and closing_ are shared between the library's threads and the
 * callers. closing_ marks an end we asked for, so that the connection-lost handler does not report
 * it as a loss.
 */
#include "net/MqttClient.h"

#include "base/Json.h"

#include <mqtt/async_client.h>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace orvenda {

std::string random_client_id(const std::string& prefix) {
    // Sixteen digits and the terminator; the zero padding in the format keeps the id the same
    // length for small numbers too.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(QRandomGenerator::system()->generate64()));
    return prefix + hex;
}

namespace {

constexpr int MQTT_V311 = 4;
// The library's default of 100 refuses bursts even while connected and can leave tokens that never finish.
constexpr int MAX_BUFFERED = 100000;
constexpr std::size_t MAX_CA_BYTES = 16u * 1024u * 1024u;

// Tried in this order, since systems keep their certificates in different places.
const char* const SYSTEM_BUNDLES[] = {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                                      "/etc/ssl/cert.pem"};

}  // namespace

std::string MqttClient::make_uri(const MqttOptions& o) {
    const bool ws = o.transport == "websockets";
    std::string scheme = ws ? (o.tls ? "wss" : "ws") : (o.tls ? "ssl" : "tcp");
    std::string host = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
    std::string uri = scheme + "://" + host + ":" + std::to_string(o.port);
    if (ws) uri += o.ws_path.empty() || o.ws_path[0] != '/' ? "/" + o.ws_path : o.ws_path;
    return uri;
}

std::string MqttClient::resolve_error(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &result);
    // Only the return code matters here; the addresses are dropped and the library looks the host
    // up again.
    if (result) freeaddrinfo(result);
    if (rc == 0) return {};
    return host.empty() ? "kein Host-Name" : gai_strerror(rc);
}

MqttClient::MqttClient(MqttOptions options) : options_(std::move(options)), uri_(make_uri(options_)) {}

MqttClient::~MqttClient() {
    if (client_) {
        // Set before disconnecting, so a connection-lost event during destruction no longer
        // reaches the owner's handler.
        closing_ = true;
        try {
            if (client_->is_connected()) client_->disconnect(0)->wait_for(std::chrono::milliseconds(500));
        } catch (const std::exception&) {
        }
    }
    // Members are destroyed in reverse order of declaration, so the handlers would go before
    // client_. Resetting it here ends the library client while the handlers and the trust store
    // file still exist.
    client_.reset();
    if (!trust_store_.empty()) std::remove(trust_store_.c_str());
}

bool MqttClient::_prepare_trust_store(std::string& error) {
    // The library replaces the system store with a custom one, so the file must hold both.
    std::string extra_error;
    // An unreadable ca_file makes the connect fail; there is no fallback to the system store
    // alone.
    const auto extra = read_file_limited(options_.ca_file, MAX_CA_BYTES, extra_error);
    if (!extra) {
        error = "CA-Datei " + options_.ca_file + ": " + extra_error;
        return false;
    }
    std::string bundle;
    // The first readable bundle is taken and the rest are skipped. If none can be read, the store
    // holds just the extra certificates.
    for (const char* path : SYSTEM_BUNDLES) {
        std::string ignored;
        if (auto data = read_file_limited(path, MAX_CA_BYTES, ignored)) {
            bundle = std::move(*data);
            break;
        }
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvenda-ca-XXXXXX";
    // mkstemp replaces the X characters in place, so pattern holds the real file name afterwards.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = "Vertrauensspeicher nicht anlegbar";
        return false;
    }
    // The line break between the parts keeps a bundle without a final newline from running into
    // the first line of the extra certificates.
    const std::string all = bundle + "\n" + *extra + "\n";
    std::size_t done = 0;
    // write() may accept less than it was given, so the loop goes on from done until everything is
    // written or a call fails.
    while (done < all.size()) {
        const ssize_t n = ::write(fd, all.data() + done, all.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Stored before the length check, so the destructor can remove a partly written file as well.
    trust_store_ = pattern;
    if (done != all.size()) {
        error = "Vertrauensspeicher nicht schreibbar";
        return false;
    }
    return true;
}

MqttResult MqttClient::connect(const std::function<bool()>& keep_going) {
    MqttResult result;
    // Looked up first so that an unknown host gets a result kind of its own instead of the
    // library's general failure.
    if (const std::string dns = resolve_error(options_.host); !dns.empty()) {
        result.kind = MqttResult::DNS_FAILURE;
        result.error = dns;
        return result;
    }
    try {
        // Done once per object: a retry after a failed attempt keeps the library client, its
        // callbacks and the trust store.
        if (!client_) {
            if (options_.tls && !options_.ca_file.empty() && !_prepare_trust_store(result.error)) return result;
            mqtt::create_options create(MQTT_V311, MAX_BUFFERED);
            client_ = std::make_unique<mqtt::async_client>(uri_, options_.client_id, create, nullptr);
            client_->set_message_callback([this](mqtt::const_message_ptr msg) {
                if (on_message_ && msg) on_message_(msg->get_topic(), msg->get_payload_str(), msg->is_retained());
            });
            client_->set_connected_handler([this](const std::string&) {
                connected_ = true;
                if (on_connected_) on_connected_();
            });
            client_->set_connection_lost_handler([this](const std::string& cause) {
                // Cleared before the handler runs, so a publish() from inside it is already
                // refused.
                connected_ = false;
                if (on_disconnected_ && !closing_) on_disconnected_(-1, cause.empty() ? "Verbindung verloren" : cause);
            });
        }
        mqtt::connect_options co;
        co.set_mqtt_version(MQTT_V311);
        co.set_clean_session(options_.clean_session);
        co.set_keep_alive_interval(options_.keepalive_s);
        // The cast cuts to whole seconds, and the added one keeps the library's limit behind our
        // own deadline: 10500 ms becomes 11 s here, while the loop below gives up after 10.5 s.
        co.set_connect_timeout(std::chrono::duration_cast<std::chrono::seconds>(options_.connect_timeout).count() + 1);
        if (options_.auto_reconnect) co.set_automatic_reconnect(options_.reconnect_min, options_.reconnect_max);
        if (!options_.username.empty()) {
            co.set_user_name(options_.username);
            co.set_password(options_.password);
        }
        if (options_.will) {
            co.set_will(mqtt::will_options(options_.will->topic, options_.will->payload, options_.will->qos,
                                           options_.will->retain));
        }
        if (options_.tls) {
            mqtt::ssl_options ssl;
            ssl.set_enable_server_cert_auth(true);
            ssl.set_verify(true);  // host name against the certificate; off in the library by default
            if (!trust_store_.empty()) ssl.set_trust_store(trust_store_);
            co.set_ssl(std::move(ssl));
        }
        // An earlier disconnect() leaves this true, which would silence the report of a later
        // loss.
        closing_ = false;
        mqtt::token_ptr token = client_->connect(co);
        const auto deadline = std::chrono::steady_clock::now() + options_.connect_timeout;
        // Waiting in slices of 50 ms lets keep_going and the deadline be checked about twenty
        // times a second. A failed attempt leaves the loop as an exception and is sorted out in
        // the handlers below.
        while (!token->wait_for(std::chrono::milliseconds(50))) {
            if (keep_going && !keep_going()) {
                result.kind = MqttResult::CANCELLED;
                result.error = "abgebrochen";
                return result;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                result.error = "Zeitüberschreitung beim Verbinden";
                return result;
            }
        }
        // The connected handler may still be on its way; the connection is usable now.
        connected_ = true;
        result.kind = MqttResult::OK;
        result.rc = 0;
        return result;
    } catch (const mqtt::exception& e) {
        const int rc = e.get_return_code();
        // Refusals carry the broker's CONNACK code (1..5); everything else is the library's generic failure.
        if (rc >= 1 && rc <= 5) {
            result.kind = MqttResult::REFUSED;
            result.rc = rc;
        }
        result.error = e.what();
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    return result;
}

// With wait > 0, false can also mean that the request was queued but no acknowledgement came in
// time.
bool MqttClient::subscribe(const std::string& filter, int qos, std::chrono::milliseconds wait) {
    if (!client_) return false;
    try {
        mqtt::token_ptr token = client_->subscribe(filter, qos);
        if (wait.count() <= 0) return true;
        return token->wait_for(wait);
    } catch (const std::exception&) {
        return false;
    }
}

bool MqttClient::unsubscribe(const std::string& filter) {
    if (!client_) return false;
    try {
        client_->unsubscribe(filter);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool MqttClient::publish(const std::string& topic, const std::string& payload, int qos, bool retain) {
    // Checking connected_ refuses messages during an outage instead of letting them pile up in the
    // library's buffer for later delivery.
    if (!client_ || !connected_) return false;
    try {
        client_->publish(topic, payload.data(), payload.size(), qos, retain);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void MqttClient::disconnect(std::chrono::milliseconds timeout) {
    if (!client_) return;
    closing_ = true;
    // The exchange makes the report happen once: a second call, or one after the connection was
    // already lost, finds false and stays silent.
    const bool was_connected = connected_.exchange(false);
    try {
        // The extra 200 ms lets the token finish after the library has used up its own time: the
        // default of 2000 ms waits at most 2200 ms.
        client_->disconnect(static_cast<int>(timeout.count()))->wait_for(timeout + std::chrono::milliseconds(200));
    } catch (const std::exception&) {
    }
    // Unlike the library's events, this call runs on the thread that called disconnect().
    if (was_connected && on_disconnected_) on_disconnected_(0, {});
}

}  // namespace orvenda
