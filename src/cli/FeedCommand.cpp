/*
 * Polls a reflector's status document over HTTP and republishes it to an MQTT broker as a stream
 * of changes. A worker thread runs FeedLoop: it fetches, parses, compares the result with the
 * snapshot last published, sends the differences and then keeps the new snapshot. The main thread
 * meanwhile runs the Qt event loop, which ends on a signal or when the duration is over. The
 * threads share only the stop flag, guarded by a mutex, and an atomic flag asking for a full
 * republication. At the end the worker must be joined before the farewell is sent, and the
 * farewell must precede the disconnect.
 */
#include "cli/FeedCommand.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/Console.h"
#include "base/QuitOnSignal.h"
#include "cli/CliOptions.h"
#include "live/ReflectorFeed.h"
#include "net/HttpFetch.h"
#include "net/MqttClient.h"

namespace orvenda {

namespace {

using std::chrono::milliseconds;

void report(const char* level, const QString& text) {
    std::fprintf(stderr, "[%s] %s\n", level, text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Local wall-clock time without a date, such as 09:05:07.
std::string now_text() {
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdString();
}

// Retained state at QoS 1, so a listener that subscribes later finds it and the farewell is delivered before the
// disconnect; talker events are momentary.
bool publish(MqttClient& client, const FeedMessage& m) {
    return client.publish(m.topic, m.payload, m.retain ? 1 : 0, m.retain);
}

// Holds references to the options and the client, so both must outlive it. published_ and
// last_problem_ have no lock: poll uses them on the worker thread, and farewell may touch
// published_ only after that thread has been joined.
class FeedLoop {
public:
    FeedLoop(const CliOptions& options, MqttClient& client) : options_(options), client_(client) {
        // Seconds become whole milliseconds. An interval of 2.5 s gives 2500 ms and a fetch limit
        // of 5000 ms; 0.25 s gives 250 ms, whose double is raised to 1000 ms; 8 s gives 16000 ms,
        // cut to 10000 ms.
        interval_ = milliseconds(static_cast<long long>(options.feed_interval * 1000));
        // A document older than two polls is stale anyway; never wait longer than that for one.
        fetch_timeout_ = std::clamp(interval_ * 2, milliseconds(1000), milliseconds(10000));
        // The handler only raises a flag; the next poll does the publishing, so published_ stays
        // with the worker thread.
        client_.set_connected_handler([this] { resync_ = true; });
    }

    void run() {
        const std::string url = options_.feed_url.toStdString();
        while (!stopping()) {
            // Runs without the mutex, so stop() need not wait for a slow fetch to set its flag.
            // The worker sees the flag once poll has returned; a stop set before the wait below
            // ends that wait at once.
            poll(url);
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait_for(lock, interval_, [this] { return stop_; });
        }
    }

    void stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        wake_.notify_all();
    }

    // Ends every talk and clears our retained state, so listeners do not keep a feed that is gone.
    void farewell() {
        if (!client_.is_connected()) return;
        // Comparing with an empty snapshot yields the messages that take back everything listeners
        // were told.
        for (const FeedMessage& m : feed_changes(published_, {}, now_text())) publish(client_, m);
        published_.clear();
    }

private:
    bool stopping() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stop_;
    }

    // One line per new reason, not one per poll, while a reflector stays unreadable.
    void skipped(const std::string& reason) {
        if (reason == last_problem_) return;
        last_problem_ = reason;
        report("warn", QStringLiteral("status document skipped: %1").arg(QString::fromStdString(reason)));
    }

    void poll(const std::string& url) {
        const FetchResult fetched = http_get_text(url, fetch_timeout_, MAX_STATUS_DOCUMENT);
        if (!fetched.ok()) return skipped(fetched.error);
        StatusParse parsed = parse_reflector_status(fetched.body);
        if (!parsed.ok()) return skipped(parsed.error);
        // Reported only after a problem. Clearing the reason also lets the same problem be
        // reported again if it returns later.
        if (!last_problem_.empty()) report("ok", QStringLiteral("status document readable again"));
        last_problem_.clear();
        // Without a broker published_ keeps its old value, so nothing counts as told that was not
        // sent.
        if (!client_.is_connected()) return;

        // After a (re)connection the broker may have lost what listeners should find: start over.
        const bool resync = resync_.exchange(false);
        std::vector<FeedMessage> messages;
        // A resync first withdraws the old snapshot and then describes the new one from nothing.
        // With node A published and A and B now present, a normal poll compares {A} with {A, B}; a
        // resync compares {A} with nothing, then nothing with {A, B}.
        if (resync) messages = feed_changes(published_, {}, now_text());
        const auto changes = feed_changes(resync ? StatusSnapshot() : published_, parsed.nodes, now_text());
        messages.insert(messages.end(), changes.begin(), changes.end());
        for (const FeedMessage& m : messages) {
            if (!publish(client_, m)) {
                // Part of the batch may already be out, so published_ no longer says exactly what
                // listeners know. The next poll that finds the broker connected therefore starts
                // over.
                resync_ = true;
                report("warn", QStringLiteral("broker unavailable; the feed is published again once it is back"));
                return;
            }
            output_line(QString::fromStdString(
                Json{{"event", "feed"}, {"topic", m.topic}, {"payload", m.payload}, {"retain", m.retain}}.dump()));
        }
        // Reached only when every message was accepted; storing the snapshot earlier would lose
        // the changes of a failed batch.
        published_ = std::move(parsed.nodes);
    }

    const CliOptions& options_;
    MqttClient& client_;
    milliseconds interval_{1000};
    milliseconds fetch_timeout_{2000};
    StatusSnapshot published_;  // what listeners have been told
    std::atomic<bool> resync_{true};
    std::string last_problem_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
};

}  // namespace

// Nothing is written to out until all checks have passed, so a refusal leaves it as it was.
bool feed_broker_options(const CliOptions& options, MqttOptions& out, QString& error) {
    QString host = options.broker;
    int port = options.tls ? 8883 : 1883;
    // The port follows the last colon, unless that colon is inside an IPv6 literal.
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    // "[::1]:1884" splits at the colon after the bracket, and "host:1884" at its only colon.
    // "[::1]" has its last colon inside the brackets and a bare "::1" has more than one, so both
    // keep the default port.
    if (colon >= 0 && host.indexOf(QLatin1Char(']')) < colon &&
        (host.startsWith(QLatin1Char('[')) || host.count(QLatin1Char(':')) == 1)) {
        bool ok = false;
        port = host.mid(colon + 1).toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            error = QStringLiteral("--broker: invalid port in %1").arg(options.broker);
            return false;
        }
        host = host.left(colon);
    }
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) host = host.mid(1, host.size() - 2);
    if (host.isEmpty() || host.contains(QLatin1Char('/'))) {
        error = QStringLiteral("--broker needs HOST or HOST:PORT, not %1").arg(options.broker);
        return false;
    }
    out.host = host.toStdString();
    out.port = port;
    out.transport = "tcp";
    out.tls = options.tls;
    out.ca_file = options.tls_ca.toStdString();
    // A broker disconnects an existing client when another connects with the same identifier, so
    // feeds sharing a broker need different ones.
    out.client_id = random_client_id("orvenda-feed-");
    out.username = options.broker_user.toStdString();
    if (const char* password = std::getenv("ORVENDA_BROKER_PASSWORD")) out.password = password;
    return true;
}

int run_feed(const CliOptions& options) {
    MqttOptions broker;
    QString error;
    if (!feed_broker_options(options, broker, error)) {
        report("err", error);
        return 2;
    }
    const QString url = options.feed_url;
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://"))) {
        report("err", QStringLiteral("--feed-from-reflector needs an http:// or https:// address"));
        return 2;
    }
    MqttClient client(broker);
    // Created before connect() so that its connected handler is in place for the first connection.
    FeedLoop loop(options, client);
    const MqttResult connected = client.connect();
    if (!connected.ok()) {
        report("err", QStringLiteral("broker %1: %2")
                          .arg(QString::fromStdString(client.server_uri()), QString::fromStdString(connected.error)));
        return 1;
    }
    report(
        "ok",
        QStringLiteral("publishing the live feed of %1 to %2").arg(url, QString::fromStdString(client.server_uri())));

    std::thread worker([&loop] { loop.run(); });
    quit_on_termination_signals();
    // A duration of 2.5 becomes 2500 ms; zero or less sets no timer, and the feed runs until a
    // signal.
    if (options.duration > 0)
        QTimer::singleShot(static_cast<int>(options.duration * 1000), QCoreApplication::instance(),
                           &QCoreApplication::quit);
    QCoreApplication::exec();
    loop.stop();
    worker.join();
    loop.farewell();
    client.disconnect();
    return 0;
}

}  // namespace orvenda
