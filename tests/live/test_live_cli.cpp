// orvenda-cli --live, --tg-name and --call-name as a user runs them, against a real broker and HTTP server.
#include "LivePeers.h"
#include "base/Json.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

using namespace orvenda;
using namespace std::chrono_literals;

namespace {

// The file name is fixed, so a second call with the same directory replaces the earlier
// configuration and returns the same path.
QString write_network(const QTemporaryDir& dir, const Json& config) {
    const QString path = dir.filePath("network.json");
    test::write_file(path, QByteArray::fromStdString(config.dump()));
    return path;
}

// Lines of standard output that parse as JSON events.
std::vector<Json> events(const QByteArray& out) {
    // Takes the output collected so far, which may end in the middle of a line. Such a fragment
    // does not parse and is skipped; once the rest has been appended, the next call finds the
    // event.
    std::vector<Json> list;
    for (const QByteArray& line : out.split('\n')) {
        JsonParse p = parse_json_text(line.toStdString());
        if (p.ok() && p.value.is_object()) list.push_back(p.value);
    }
    return list;
}

bool has_event(const QByteArray& out, const std::string& name, const std::string& field, const Json& value) {
    // The whole output is searched each time, so an event that came in earlier than expected still
    // counts. The field is read only after contains() has confirmed it.
    for (const Json& e : events(out))
        if (e.value("event", "") == name && e.contains(field) && e[field] == value) return true;
    return false;
}

}  // namespace

TEST(LiveCli, PrintsTalkerEventsOverTcpAndWebSocketTls) {
    test::app();
    test::MqttPeer peer;
    ORVENDA_REQUIRE_PEER(peer.up(), peer.error().toStdString());
    QTemporaryDir dir;
    const Json config = {
        {"live_servers",
         {{{"key", "local-tcp"}, {"host", "127.0.0.1"}, {"port", peer.tcp}, {"transport", "tcp"}, {"tls", false}},
          {{"key", "local-wss"}, {"host", "localhost"}, {"port", peer.wss}, {"transport", "websockets"}, {"tls", true}}}},
        {"ca_file", test::MqttPeer::ca_file().toStdString()}};
    const QString network = write_network(dir, config);

    for (const char* key : {"local-tcp", "local-wss"}) {
        SCOPED_TRACE(key);
        QProcess cli;
        QByteArray out;
        // Error output must stay out of the standard output, because each line of the latter is
        // parsed as JSON at the end.
        cli.setProcessChannelMode(QProcess::SeparateChannels);
        cli.start(ORVENDA_CLI_PATH, {"--network", network, "--settings", dir.filePath("settings.json"), "--live", key});
        ASSERT_TRUE(cli.waitForStarted(10000));
        // Reading drains the process buffer, so each new piece is appended to out; a line split
        // over two reads is joined that way. The same buffer serves later calls and the final
        // check.
        auto seen = [&](const std::string& name, const std::string& field, const Json& value) {
            return test::wait_until(
                [&] {
                    out += cli.readAllStandardOutput();
                    return has_event(out, name, field, value);
                },
                15s);
        };
        // The talker message below is not retained, so it may be sent only once the program has
        // reported its connection.
        ASSERT_TRUE(seen("mqtt_status", "status", "connected")) << out.toStdString() << cli.readAllStandardError().toStdString();
        const QByteArray talker = R"({"talk":"start","call":"N0CALL","tg":262})";
        ASSERT_TRUE(peer.publish("/server/statethr/1", talker));
        EXPECT_TRUE(seen("mqtt_talker", "data", Json::parse(talker.toStdString())));
        ASSERT_TRUE(peer.publish("/server/state/activeTG/262", R"(["N0CALL"])"));
        EXPECT_TRUE(seen("mqtt_active_tg", "clients", Json::array({"N0CALL"})));
        cli.terminate();
        ASSERT_TRUE(cli.waitForFinished(10000));
        // On Unix, terminate() sends SIGTERM, whose default action would count as a crash. A
        // normal exit with code 0 therefore shows that the program handles the signal and shuts
        // down by itself.
        EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cli.exitCode(), 0);
        // Standard output holds nothing but event lines.
        out += cli.readAllStandardOutput();
        // Stricter than events(), which skips lines it cannot parse: here such a line fails the
        // test. The empty piece after the last newline is left out.
        for (const QByteArray& line : out.split('\n')) {
            if (!line.isEmpty()) {
                EXPECT_TRUE(parse_json_text(line.toStdString()).ok()) << line.toStdString();
            }
        }
    }
}

TEST(LiveCli, DirectoryAnswersAfterDownloads) {
    test::app();
    test::HttpPeer http;
    ASSERT_TRUE(http.up());
    http.set("/tgdb.php", {200, "'262' => 'Deutschland <b>neu</b>'", 0});
    http.set("/names.txt", {200, "1 n0call Max Muster\n", 0});
    QTemporaryDir dir;
    const QString network = write_network(
        dir, {{"tg_names", {{"9", "Lokal"}}}, {"tg_db_url", http.url("/tgdb.php")}, {"name_db_url", http.url("/names.txt")}});
    struct Case {
        QStringList args;
        QByteArray out;
    };
    // The rows show the lookup rules: markup is removed from a downloaded name, a row from the
    // network file answers for 9, and a talk group without a name prints as "TG 4711". The call
    // n0call-TRX is reduced to its base and gives "Max", the first word of "Max Muster". An
    // unknown call prints an empty line and still exits with 0.
    const Case cases[] = {
        {{"--tg-name", "262"}, "Deutschland neu\n"},
        {{"--tg-name", "9", "--call-name", "n0call-TRX"}, "Lokal\nMax\n"},
        {{"--tg-name", "4711"}, "TG 4711\n"},
        {{"--call-name", "N9XYZ"}, "\n"},
    };
    for (const Case& c : cases) {
        QProcess cli;
        cli.start(ORVENDA_CLI_PATH, QStringList{"--network", network, "--settings", dir.filePath("s.json")} + c.args);
        // Without --live the program must end by itself once it has answered.
        ASSERT_TRUE(cli.waitForFinished(30000));
        EXPECT_EQ(cli.exitCode(), 0);
        EXPECT_EQ(cli.readAllStandardOutput(), c.out) << c.args.join(' ').toStdString();
    }
    // Without a reachable server the built-in rows answer.
    const QString offline = write_network(dir, {{"tg_names", {{"9", "Lokal"}}},
                                                {"tg_db_url", "http://127.0.0.1:" + std::to_string(test::free_tcp_port())}});
    // The port in this configuration has no listener, so the download fails. The name still goes
    // to standard output, and the failure is reported on standard error only.
    QProcess cli;
    cli.start(ORVENDA_CLI_PATH, {"--network", offline, "--settings", dir.filePath("s.json"), "--tg-name", "9"});
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(cli.readAllStandardOutput(), "Lokal\n");
    EXPECT_TRUE(cli.readAllStandardError().contains("TG-Datenbank laden fehlgeschlagen"));
}
