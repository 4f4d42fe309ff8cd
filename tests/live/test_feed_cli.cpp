// orvenda-cli --feed-from-reflector as a club runs it: the real reflector's status published to a real broker and
// read back by orvenda-cli --live; status documents that are broken, huge, slow or missing are skipped whole.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <thread>
#include <vector>

#include "LivePeers.h"
#include "audio/Wav.h"
#include "base/Constants.h"
#include "base/Json.h"
#include "reflector/ReflectorHarness.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace std::chrono_literals;

namespace {

// A process whose output is collected and searched while it runs.
class Running {
public:
    explicit Running(const QStringList& args) {
        // Keeps the event lines on standard output apart from the messages on standard error,
        // because the tests search and count them separately.
        proc_.setProcessChannelMode(QProcess::SeparateChannels);
        proc_.start(QStringLiteral(ORVENDA_CLI_PATH), args);
        proc_.waitForStarted(5000);
    }
    // A failed ASSERT leaves the test early; killing here keeps the process from outliving it.
    ~Running() {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
    }
    // Adds what has arrived since the last call and returns everything collected so far, so a
    // fragment split over two reads is still found. The reference lets a caller empty the buffer,
    // as the document test does with err().
    QByteArray& out() {
        out_ += proc_.readAllStandardOutput();
        return out_;
    }
    QByteArray& err() {
        err_ += proc_.readAllStandardError();
        return err_;
    }
    // Searches from the start of the collected output, not from the moment of the call: text that
    // arrived earlier matches at once. Waiting for a repeated line therefore needs a cleared
    // buffer or a count.
    bool wait_out(const QByteArray& fragment, std::chrono::milliseconds deadline = 15s) {
        return test::wait_until([&] { return out().contains(fragment); }, deadline);
    }
    bool wait_err(const QByteArray& fragment, std::chrono::milliseconds deadline = 15s) {
        return test::wait_until([&] { return err().contains(fragment); }, deadline);
    }
    // SIGTERM, as Ctrl+C or a service manager ends it; the exit code.
    int stop() {
        proc_.terminate();
        proc_.waitForFinished(10000);
        // Collects what the process wrote while shutting down.
        out();
        err();
        // A crash gives -1, so it cannot pass for a clean exit with 0.
        return proc_.exitStatus() == QProcess::NormalExit ? proc_.exitCode() : -1;
    }
    // All of standard output comes first, then all of standard error; the order in time between
    // the two is lost.
    QString text() { return QString::fromUtf8(out() + err()); }

private:
    QProcess proc_;
    QByteArray out_;
    QByteArray err_;
};

QStringList feed_args(const QString& url, const test::MqttPeer& broker) {
    return {"--feed-from-reflector", url,  "--broker", QStringLiteral("127.0.0.1:%1").arg(broker.tcp),
            "--feed-interval",       "0.2"};
}

int count(const QByteArray& text, const QByteArray& fragment) {
    return static_cast<int>(text.count(fragment));
}

}  // namespace

// Runs the whole chain: a node talks on the reflector, the feed polls the reflector's status page
// and publishes to the broker, and a live client prints what it receives. Each stage is waited for
// before the next one begins, because the checks depend on who was connected when something was
// published.
TEST(FeedCli, ATalkingNodeReachesTheLiveClientAndTheFarewellClearsIt) {
    test::app();
    test::RealReflector server;
    server.start();
    ORVENDA_REQUIRE_PEER(server.running(), server.error().toStdString());
    test::MqttPeer broker(false);
    ORVENDA_REQUIRE_PEER(broker.up(), broker.error().toStdString());

    QTemporaryDir dir;
    const QString network = dir.filePath("network.json");
    // Defines "club" as the local broker's plain TCP port, so --live club needs neither WebSockets
    // nor TLS.
    test::write_file(
        network,
        QByteArray::fromStdString(Json{
            {"live_servers",
             {{{"key", "club"}, {"host", "127.0.0.1"}, {"port", broker.tcp}, {"transport", "tcp"}, {"tls", false}}}}}
                                      .dump()));
    const QString settings = dir.filePath("settings.json");
    test::write_file(settings, R"({"location": "Feedtown", "lat": "50.5", "lon": "8.25", "locator": "JO40"})");
    const QString wav = dir.filePath("talk.wav");
    {
        // Two seconds of samples at SAMPLE_RATE, a sine peaking at 8000, about a quarter of the
        // 16-bit range. The length gives the polling feed time to see the node talking before it
        // stops.
        std::vector<std::int16_t> tone(SAMPLE_RATE * 2);
        for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<std::int16_t>(8000 * std::sin(i * 0.2));
        WavWriter w;
        QString error;
        ASSERT_TRUE(w.open(wav, SAMPLE_RATE, error)) << error.toStdString();
        w.write(tone.data(), tone.size());
        // The file has to be finished before the talker opens it.
        ASSERT_TRUE(w.finish());
    }

    Running live({"--network", network, "--settings", dir.filePath("live.json"), "--live", "club"});
    // The client must be connected before anything is published, or it could miss the start of the
    // talk.
    ASSERT_TRUE(live.wait_out(R"("status":"connected")")) << live.text().toStdString();
    // The status page is served on the port after the reflector's own.
    const QString url = QStringLiteral("http://127.0.0.1:%1/status").arg(server.port() + 1);
    Running feed(feed_args(url, broker));
    ASSERT_TRUE(feed.wait_err("[ok] publishing the live feed")) << feed.text().toStdString();

    test::CliNode talker(server, "T35", 262, settings, {"--tx-wav", wav, "--tx-tg", "262"});
    // The fragment stops at a comma because more fields follow. The coordinates are strings in the
    // settings file and have to arrive as numbers.
    EXPECT_TRUE(live.wait_out(R"({"event":"mqtt_node","call":"T35","node":{"location":"Feedtown","lat":50.5,)"))
        << live.text().toStdString() << feed.text().toStdString();
    EXPECT_TRUE(live.wait_out(R"({"event":"mqtt_active_tg","tg":262,"clients":["T35"]})")) << live.text().toStdString();
    // Cut off before the time, the only part that differs from run to run.
    EXPECT_TRUE(live.wait_out(R"("data":{"talk":"start","call":"T35","tg":262,"time":")")) << live.text().toStdString();
    EXPECT_TRUE(live.wait_out(R"("data":{"talk":"stop","call":"T35","tg":262,"time":")")) << live.text().toStdString();
    talker.stop();
    // An empty list is published when the last node leaves, so listeners are told that the group
    // is empty instead of having to infer it.
    EXPECT_TRUE(live.wait_out(R"({"event":"mqtt_active_tg","tg":262,"clients":[]})")) << live.text().toStdString();

    // A listener that comes later finds the present state retained on the broker; the feed's end clears it.
    test::CliNode idle(server, "T36", 91, settings, {});
    // Has to be on the broker before the late client starts; otherwise that client could receive
    // it live and prove nothing about retained messages.
    ASSERT_TRUE(live.wait_out(R"({"event":"mqtt_active_tg","tg":91,"clients":["T36"]})")) << live.text().toStdString();
    Running late({"--network", network, "--settings", dir.filePath("late.json"), "--live", "club"});
    EXPECT_TRUE(late.wait_out(R"({"event":"mqtt_active_tg","tg":91,"clients":["T36"]})")) << late.text().toStdString();
    // Ending by signal counts as success, and the farewell has to go out before the process exits.
    EXPECT_EQ(feed.stop(), 0) << feed.text().toStdString();
    EXPECT_TRUE(live.wait_out(R"({"event":"mqtt_active_tg","tg":91,"clients":[]})")) << live.text().toStdString();
    Running after({"--network", network, "--settings", dir.filePath("after.json"), "--live", "club"});
    ASSERT_TRUE(after.wait_out(R"("status":"connected")")) << after.text().toStdString();
    // That nothing arrives cannot be waited for, so the test allows a short time after the
    // connection, when retained messages would be delivered.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(after.out().contains("mqtt_active_tg")) << after.text().toStdString();
}

TEST(FeedCli, StatusDocumentsThatAreBrokenHugeSlowOrMissingAreReportedAndNeverPublished) {
    test::app();
    test::MqttPeer broker(false);
    ORVENDA_REQUIRE_PEER(broker.up(), broker.error().toStdString());
    test::HttpPeer http;
    ASSERT_TRUE(http.up());
    // T01 has no isTalker and counts as silent: it appears in the group's client list, but no talk
    // event is expected for it.
    const std::string first = R"({"nodes":{"N0CALL":{"tg":262,"isTalker":true},"T01":{"tg":262}}})";
    http.set("/status", {200, first});
    Running feed(feed_args(QString::fromStdString(http.url("/status")), broker));
    // The payload is JSON carried as a string inside the event's JSON, hence the escaped quotes.
    ASSERT_TRUE(feed.wait_out(R"("payload":"{\"talk\":\"start\",\"call\":\"N0CALL\")")) << feed.text().toStdString();
    ASSERT_TRUE(feed.wait_out(R"("topic":"/server/state/activeTG/262","payload":"[\"N0CALL\",\"T01\"]")"));

    // Each reply would change something if it were believed. The huge and the slow one are
    // well-formed with no nodes at all, which would clear the group. In "one bad node" the talk
    // group is the string "262" instead of a number, and that rejects the whole document, N0CALL's
    // valid entry included.
    const struct {
        const char* name;
        test::HttpPeer::Reply reply;
        const char* reported;
    } cases[] = {
        // Half a document: N0CALL is still talking, T01 would look gone.
        {"cut off", {200, R"({"nodes":{"N0CALL":{"tg":262,"isTalker":false},"T01":)"}, "not JSON"},
        {"one bad node", {200, R"({"nodes":{"N0CALL":{"tg":262},"T01":{"tg":"262"}}})"}, "node T01: no talk group"},
        {"not a status document", {200, R"({"clients":[]})"}, "no \"nodes\""},
        {"huge", {200, R"({"nodes":{},"x":")" + std::string(5u << 20, 'x') + "\"}"}, "skipped"},
        {"slow", {200, R"({"nodes":{}})", 2500}, "skipped"},
        {"missing", {404, "not here"}, "skipped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the reply is swapped, so anything published from the bad document shows up
        // as a difference.
        const int published = count(feed.out(), R"({"event":"feed")");
        const int hits = http.hits("/status");
        http.set("/status", c.reply);
        EXPECT_TRUE(feed.wait_err(c.reported)) << feed.text().toStdString();
        // Two more looks at the bad document, and still nothing was published from it.
        EXPECT_TRUE(test::wait_until([&] { return http.hits("/status") >= hits + 2; }, 15s));
        EXPECT_EQ(count(feed.out(), R"({"event":"feed")"), published) << feed.text().toStdString();
        // Several cases wait for the same word "skipped". Without emptying the buffer, the report
        // of an earlier case would satisfy the next one at once.
        feed.err().clear();
    }

    // Readable again: only the difference to what listeners already have is published.
    http.set("/status", {200, R"({"nodes":{"N0CALL":{"tg":262,"isTalker":false},"T01":{"tg":262}}})"});
    ASSERT_TRUE(feed.wait_err("[ok] status document readable again")) << feed.text().toStdString();
    ASSERT_TRUE(feed.wait_out(R"("payload":"{\"talk\":\"stop\",\"call\":\"N0CALL\")")) << feed.text().toStdString();
    // Counted over the whole run. The talk start and the client list were published once at the
    // beginning; the membership of 262 has not changed since, so after the recovery only the talk
    // stop is new.
    EXPECT_EQ(count(feed.out(), R"(\"talk\":\"start\")"), 1);
    EXPECT_EQ(count(feed.out(), R"("topic":"/server/state/activeTG/262")"), 1);
    EXPECT_EQ(feed.stop(), 0);
}

TEST(FeedCli, RefusesUnusableArgumentsAndAnUnreachableBroker) {
    test::app();
    // Exit code 2 stands for arguments that cannot be used, 1 for valid arguments whose broker
    // does not answer. 99999 is above 65535, the highest port; port 1 is valid, but nothing is
    // expected to listen there.
    const struct {
        QStringList args;
        int code;
        const char* message;
    } cases[] = {
        {{"--feed-from-reflector", "http://127.0.0.1:1/status"}, 2, "needs --broker"},
        {{"--broker", "127.0.0.1:1883"}, 2, "belong to --feed-from-reflector"},
        {{"--feed-from-reflector", "file:///etc/passwd", "--broker", "127.0.0.1"}, 2, "http:// or https://"},
        {{"--feed-from-reflector", "http://127.0.0.1:1/status", "--broker", "127.0.0.1:99999"}, 2, "invalid port"},
        {{"--feed-from-reflector", "http://127.0.0.1:1/status", "--broker", "127.0.0.1:1"}, 1, "broker tcp://"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QByteArray out;
        EXPECT_EQ(test::run_program(QStringLiteral(ORVENDA_CLI_PATH), c.args, &out, 30s), c.code);
        EXPECT_TRUE(out.contains(c.message)) << out.toStdString();
    }
}
