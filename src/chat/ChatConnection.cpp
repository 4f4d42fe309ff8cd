// The chat's connection to the network's chat broker, through the program's one MQTT client wrapper.
#include "base/Console.h"
#include "base/Constants.h"
#include "base/Signals.h"
#include "chat/ChatMQTT.h"
#include "net/MqttClient.h"

namespace orvenda {

namespace {

// Adapts the MQTT client wrapper to the ChatLink interface that _publish, _subscribe and stop()
// work with. The client member is public because _connect_procedure installs its handlers and
// connects it directly.
class BrokerLink : public ChatLink {
public:
    explicit BrokerLink(MqttOptions options) : client(std::move(options)) {}
    bool publish(const std::string& topic, const std::string& payload, int qos, bool retain) override {
        return client.publish(topic, payload, qos, retain);
    }
    bool subscribe(const std::string& filter, int qos) override { return client.subscribe(filter, qos); }
    void close() override { client.disconnect(); }

    MqttClient client;
};

}  // namespace

// Runs on the thread that start() creates. It reads host, port and key without a lock, so
// set_broker() and set_network_key() belong before start().
void ChatMQTT::_connect_procedure() {
    const QString stealth = dev_mode_ ? QStringLiteral(" (Stealth)") : QString();
    console_line(QStringLiteral("Chat-MQTT: Verbinde mit %1:%2%3")
                     .arg(QString::fromStdString(broker_host_))
                     .arg(broker_port_)
                     .arg(stealth));
    const auto fail = [this](const QString& reason) {
        console_line(QStringLiteral("Chat-MQTT: Fehler - %1").arg(reason));
        emit hub_->chat_status(QStringLiteral("error"));
    };
    if (broker_host_.empty()) {
        fail(QStringLiteral("kein Chat-Broker eingestellt (chat_broker_host)"));
        return;
    }
    // Without the network's key the texts are only scrambled, readable by anyone; say so, never what the key is.
    if (key_.empty())
        console_line(QStringLiteral("⚠️ Chat-MQTT: kein Netzwerkschlüssel (chat_network_key) eingestellt"));
    try {
        std::string call, carrier;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            call = my_call_;
            carrier = carrier_;
        }
        MqttOptions options;
        options.host = broker_host_;
        options.port = broker_port_;
        options.transport = "tcp";
        options.tls = false;
        options.client_id = random_client_id("orvenda-chat-" + call + "-");
        options.keepalive_s = KEEPALIVE_S;
        // The broker publishes the will when the connection breaks without a proper disconnect.
        // Being retained on the own presence topic, it replaces the online entry; its time is that
        // of connecting, not of the loss. In dev mode no presence is published, so there is
        // nothing to replace.
        if (!dev_mode_)
            options.will = MqttWill{chat_topic(TOPIC_PRESENCE, call),
                                    wire_text(presence_offline(call, _now_text(), BUILD_VERSION, carrier)), 0, true};
        auto link = std::make_shared<BrokerLink>(std::move(options));
        link->client.set_message_handler(
            [this](const std::string& topic, const std::string& payload, bool) { on_link_message(topic, payload); });
        link->client.set_connected_handler([this] { on_link_connected(0); });
        link->client.set_disconnected_handler([this](int rc, const std::string&) { on_link_disconnected(rc); });
        {
            // Stored before connecting, because on_link_connected subscribes and publishes through
            // link_ and would get false from each call without it.
            std::lock_guard<std::mutex> lock(mutex_);
            link_ = link;
        }
        const MqttResult result = link->client.connect([this] { return running_.load(); });
        // A cancelled attempt leaves link_ in place: stop() cleared running_ and, after joining
        // this thread, closes and releases the link itself.
        if (result.ok() || result.kind == MqttResult::CANCELLED) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            link_.reset();
        }
        if (result.kind == MqttResult::REFUSED)
            on_link_connected(result.rc);
        else
            fail(QString::fromStdString(result.error));
    } catch (const std::exception& e) {
        // An exception that leaves a thread function ends the whole program, so it becomes an
        // error status here.
        fail(QString::fromUtf8(e.what()));
    }
}

}  // namespace orvenda
