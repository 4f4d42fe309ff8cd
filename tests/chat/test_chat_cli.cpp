// Two orvenda-cli processes chat through a real mosquitto: an enciphered direct message, printed deciphered,
// and the will when one of them is killed; the same after a login to the real reflector, where the chat follows
// the reflector connection.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "app/Probes.h"
#include "chat/ChatCipher.h"
#include "chat/ChatTestSupport.h"
#include "chat/CliProcess.h"
#include "live/LivePeers.h"
#include "reflector/ReflectorHarness.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace std::chrono_literals;
using test::CliProcess;

namespace {

// mosquitto_sub on one direct-message topic: what travels on the wire.
struct WireTap {
    QProcess process;
    WireTap(quint16 port, const QString& call) {
        process.start(QStringLiteral("mosquitto_sub"),
                      {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                       QStringLiteral("-t"), QStringLiteral("/server/mqtt/orvenda/chat/direct/") + call,
                       QStringLiteral("-C"), QStringLiteral("1"), QStringLiteral("-W"), QStringLiteral("20")});
        process.waitForStarted();
        test::wait_until([] { return false; }, 300ms);  // let the subscription reach the broker
    }
    // The text field of the one message seen, as it travelled.
    std::string field() {
        if (process.state() != QProcess::NotRunning) process.waitForFinished(10000);
        const JsonParse raw = parse_json_text(process.readAllStandardOutput().trimmed().toStdString());
        return raw.ok() && raw.value.is_object() ? raw.value.value("text", "") : "";
    }
    ~WireTap() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
    }
};

}  // namespace

// A broker of its own, the network file pointing at it, and settings files per callsign.
class ChatCliBroker : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        HAS_MQTT = true;
        peer = std::make_unique<test::MqttPeer>(false);
        ORVENDA_REQUIRE_PEER(broker().up(), broker().error().toStdString());
        ASSERT_TRUE(dir.isValid());
        network = CliProcess::network_file(dir, broker().tcp);
    }
    QString settings(const char* call) const { return CliProcess::settings_file(dir, call); }

    test::MqttPeer& broker() { return *peer; }

    std::unique_ptr<test::MqttPeer> peer;
    QTemporaryDir dir;
    QString network;
};

TEST_F(ChatCliBroker, TwoClientsExchangeAnEncipheredDirectMessage) {
    // An observer inside the test watches presence; mosquitto_sub shows what travels on the wire.
    test::ChatPeer observer{"127.0.0.1", broker().tcp};
    observer.chat.start(QStringLiteral("DL5OBS"));
    ASSERT_TRUE(test::wait_until([&] { return observer.chat.connected(); }));

    CliProcess receiver;
    receiver.start({QStringLiteral("--chat-only"), QStringLiteral("--settings"), settings("DL1AB"),
                    QStringLiteral("--network"), network});
    ASSERT_TRUE(receiver.wait_for([](const Json& l) {
        return l["event"] == "chat_status" && l["status"] == "connected";
    })) << receiver.process.readAllStandardError().toStdString();
    ASSERT_TRUE(test::wait_until([&] { return observer.chat.online_users().count("DL1AB") == 1; }));

    WireTap wire(broker().tcp, QStringLiteral("DL1AB"));

    const QString text = QStringLiteral("Grüße vom Terminal 📻");
    QByteArray sender_out;
    ASSERT_EQ(test::run_program(QStringLiteral(ORVENDA_CLI_PATH),
                                // --call stands in for a callsign the settings lack
                                {QStringLiteral("--chat-send"), text, QStringLiteral("--to"), QStringLiteral("DL1AB"),
                                 QStringLiteral("--call"), QStringLiteral("DL2XY"), QStringLiteral("--settings"),
                                 settings(""), QStringLiteral("--network"), network},
                                &sender_out, 30s),
              0)
        << sender_out.toStdString();
    EXPECT_NE(sender_out.indexOf("\"chat_sent\""), -1) << sender_out.toStdString();

    const auto got = receiver.wait_for([](const Json& l) { return l["event"] == "chat_message"; });
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["message"]["text"], text.toStdString());
    EXPECT_EQ((*got)["message"]["from"], "DL2XY");
    EXPECT_EQ((*got)["message"]["type"], "direct");

    const std::string field = wire.field();
    EXPECT_EQ(field.find("Terminal"), std::string::npos) << "enciphered on the wire";
    EXPECT_EQ(chat_decrypt(field, test::CHAT_KEY), text.toStdString());

    // The sender stopped properly (offline presence); the receiver is killed and the broker sends its will.
    ASSERT_TRUE(test::wait_until([&] { return observer.chat.all_clients().count("DL2XY") == 0; }));
    receiver.process.kill();
    ASSERT_TRUE(test::wait_until([&] { return observer.chat.all_clients().count("DL1AB") == 0; }, 10s));
    EXPECT_EQ(observer.chat.online_users().count("DL1AB"), 0u);
}

TEST(ChatCli, ChatFollowsTheReflectorConnection) {
    test::app();
    HAS_MQTT = true;
    test::MqttPeer broker{false};
    ORVENDA_REQUIRE_PEER(broker.up(), broker.error().toStdString());
    test::RealReflector reflector;
    ORVENDA_REQUIRE_PEER(reflector.start(), reflector.error().toStdString());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString network = CliProcess::network_file(dir, broker.tcp);
    // The settings carry another callsign and host: the chat must use the reflector login's.
    const QString settings = dir.filePath(QStringLiteral("settings.json"));
    Json s = {{"call", "N0NE"},
              {"host", "reflector.invalid"},
              {"chat_broker_host", "127.0.0.1"},
              {"chat_network_key", test::CHAT_KEY},
              {"chat_status", "busy"}};
    test::write_file(settings, QByteArray::fromStdString(s.dump()));
    const auto args = [&](const char* call, const QStringList& extra) {
        return QStringList{QStringLiteral("--connect"),
                           QStringLiteral("--host"),
                           reflector.host(),
                           QStringLiteral("--port"),
                           QString::number(reflector.port()),
                           QStringLiteral("--call"),
                           QLatin1String(call),
                           QStringLiteral("--key"),
                           test::SHARED_KEY,
                           QStringLiteral("--settings"),
                           settings,
                           QStringLiteral("--network"),
                           network} +
               extra;
    };

    test::ChatPeer observer{"127.0.0.1", broker.tcp};
    observer.chat.start(QStringLiteral("DL5OBS"));
    ASSERT_TRUE(test::wait_until([&] { return observer.chat.connected(); }));

    CliProcess receiver;
    receiver.start(args("T31", {QStringLiteral("--chat")}));
    ASSERT_TRUE(receiver.wait_for([](const Json& l) {
        return l["event"] == "chat_status" && l["status"] == "connected";
    })) << receiver.process.readAllStandardError().toStdString();
    ASSERT_TRUE(test::wait_until([&] { return observer.chat.online_users().count("T31") == 1; }));
    const Json presence = observer.chat.online_users().at("T31");
    EXPECT_EQ(presence.value("carrier", ""), reflector.host().toStdString()) << presence.dump();
    EXPECT_EQ(presence.value("chat", ""), "busy") << presence.dump();
    EXPECT_EQ(observer.chat.online_users().count("N0NE"), 0u);

    // A second station with the chat sends once its chat is connected and keeps running.
    WireTap wire(broker.tcp, QStringLiteral("T31"));
    const QString text = QStringLiteral("Nach dem Login: 73 📻");
    CliProcess sender;
    sender.start(args("T32", {QStringLiteral("--chat"), QStringLiteral("--chat-send"), text, QStringLiteral("--to"),
                              QStringLiteral("T31")}));
    ASSERT_TRUE(sender.wait_for([](const Json& l) { return l["event"] == "chat_sent"; }))
        << sender.process.readAllStandardError().toStdString();

    const auto got = receiver.wait_for([](const Json& l) { return l["event"] == "chat_message"; });
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["message"]["text"], text.toStdString());
    EXPECT_EQ((*got)["message"]["from"], "T32");
    const std::string field = wire.field();
    EXPECT_EQ(field.find("Login"), std::string::npos) << "enciphered on the wire";
    EXPECT_EQ(chat_decrypt(field, test::CHAT_KEY), text.toStdString());
    EXPECT_EQ(sender.process.state(), QProcess::Running);
    sender.process.terminate();
    ASSERT_TRUE(sender.process.waitForFinished(10000));
    EXPECT_EQ(sender.process.exitCode(), 0);
    ASSERT_TRUE(test::wait_until([&] { return observer.chat.all_clients().count("T32") == 0; }));

    // Without --chat the message is one-shot: log in, send, end on its own.
    QByteArray once_out;
    ASSERT_EQ(test::run_program(QStringLiteral(ORVENDA_CLI_PATH),
                                args("T34", {QStringLiteral("--chat-send"), QStringLiteral("QRV?")}), &once_out, 30s),
              0)
        << once_out.toStdString();
    EXPECT_NE(once_out.indexOf("\"chat_sent\""), -1) << once_out.toStdString();
    EXPECT_TRUE(receiver.wait_for([](const Json& l) {
        return l["event"] == "chat_message" && l["message"]["from"] == "T34" && l["message"]["text"] == "QRV?";
    }));

    // A one-shot message whose chat broker cannot be reached: the session gives up and says so.
    const QString dead_network = dir.filePath(QStringLiteral("dead.json"));
    test::write_file(dead_network, QStringLiteral(R"({"chat_broker_port": %1})").arg(test::free_tcp_port()).toUtf8());
    QStringList dead_args = args("T33", {QStringLiteral("--chat-send"), text});
    dead_args[dead_args.indexOf(network)] = dead_network;
    QByteArray dead_out;
    EXPECT_EQ(test::run_program(QStringLiteral(ORVENDA_CLI_PATH), dead_args, &dead_out, 40s), 1)
        << dead_out.toStdString();
    EXPECT_NE(dead_out.indexOf("nothing sent"), -1) << dead_out.toStdString();

    // The reflector goes away: the receiver's chat leaves with an offline presence while the program still runs.
    reflector.stop();
    ASSERT_TRUE(test::wait_until([&] { return observer.chat.all_clients().count("T31") == 0; }, 20s));
    EXPECT_EQ(receiver.process.state(), QProcess::Running);
    EXPECT_TRUE(
        receiver.wait_for([](const Json& l) { return l["event"] == "chat_status" && l["status"] == "disconnected"; }));
    receiver.process.terminate();
    ASSERT_TRUE(receiver.process.waitForFinished(10000));
    EXPECT_EQ(receiver.process.exitCode(), 0) << receiver.process.readAllStandardError().toStdString();
}

TEST_F(ChatCliBroker, HostileTextFromTheBrokerNeverReachesTheTerminalRaw) {
    // Anyone who may publish can leave these retained: a presence whose chat status clears the screen (C0) and
    // holds the one-byte CSI (C1), and a version notice doing the same. (A callsign like that is refused.)
    ASSERT_TRUE(broker().publish(QStringLiteral("/server/mqtt/orvenda/chat/presence/EVIL2"),
                                 R"({"call": "EVIL2", "status": "online", "chat": "on\u001b[2J\u009b31m"})", true));
    ASSERT_TRUE(broker().publish(QStringLiteral("/server/mqtt/orvenda/version"),
                                 R"({"version": "9.9\u001b[2J\u009b31m", "info": "update\u0007"})", true));

    CliProcess cli;
    cli.start({QStringLiteral("--chat-only"), QStringLiteral("--settings"), settings("DL1AB"),
               QStringLiteral("--network"), network});
    ASSERT_TRUE(cli.wait_for([](const Json& l) { return l["event"] == "chat_presence" && l["call"] == "EVIL2"; }))
        << cli.process.readAllStandardError().toStdString();
    ASSERT_TRUE(cli.wait_for([](const Json& l) { return l["event"] == "version_update"; }));
    cli.process.terminate();
    ASSERT_TRUE(cli.process.waitForFinished(10000));
    // What the terminal got: every byte the client wrote, lines for the operator and JSON lines alike.
    cli.poll();
    const std::string out = cli.raw.toStdString();
    const std::string err = cli.process.readAllStandardError().toStdString();
    for (const std::string* text : {&out, &err}) {
        EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
        EXPECT_EQ(text->find('\x07'), std::string::npos) << *text;
        EXPECT_EQ(text->find("\xc2\x9b"), std::string::npos) << *text;
    }
    // The values themselves reach a program reading the JSON lines, escaped.
    EXPECT_NE(out.find(R"(9.9\u001b[2J\u009b31m)"), std::string::npos) << out;
    EXPECT_NE(err.find("Presence EVIL2 → visible (chat=on\xef\xbf\xbd[2J"), std::string::npos) << err;
    EXPECT_NE(err.find("Neue Version verfügbar: 9.9\xef\xbf\xbd[2J"), std::string::npos) << err;
}
