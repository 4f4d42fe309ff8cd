// The flags of --feed-from-reflector and the broker address they make.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/CliOptions.h"
#include "cli/FeedCommand.h"
#include "net/MqttClient.h"

using namespace orvenda;

// Only whether the parser reports an error is compared with each row, not its wording. The rows
// show that --tls works both bare and with a certificate file after it, and that an interval of
// 0.5 passes while 0.01 and a word are refused.
TEST(FeedOptions, FlagsBelongTogether) {
    const struct {
        QStringList args;
        bool ok;
    } cases[] = {
        {{"--feed-from-reflector", "http://h:5301/status", "--broker", "b"}, true},
        {{"--feed-from-reflector", "http://h:5301/status", "--broker", "b", "--tls"}, true},
        {{"--feed-from-reflector", "http://h/status", "--broker", "b", "--tls", "ca.pem", "--feed-interval", "0.5"},
         true},
        {{"--feed-from-reflector", "http://h:5301/status"}, false},  // no broker
        {{"--broker", "b"}, false},                                  // no feed
        {{"--live", "--tls"}, false},                                // --tls is the feed's
        {{"--feed-from-reflector", "u", "--broker", "b", "--connect"}, false},
        {{"--feed-from-reflector", "u", "--broker", "b", "--feed-interval", "0.01"}, false},
        {{"--feed-from-reflector", "u", "--broker", "b", "--feed-interval", "soon"}, false},
    };
    for (const auto& c : cases) {
        // Names the failing row by its arguments, as all rows share the one expectation below.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliParse p = parse_cli_args(c.args);
        EXPECT_EQ(p.error.isEmpty(), c.ok) << p.error.toStdString();
    }
    // A value after --tls must both switch TLS on and be kept as the CA file, so the two fields
    // are checked together.
    const CliOptions o =
        parse_cli_args({"--feed-from-reflector", "http://h/status", "--broker", "b", "--tls", "ca.pem"}).options;
    EXPECT_EQ(o.feed_url, "http://h/status");
    EXPECT_TRUE(o.tls);
    EXPECT_EQ(o.tls_ca, "ca.pem");
}

// Without a port in the address the default depends on TLS: "broker.example" gives 1883 plain and
// 8883 with TLS. Brackets separate an IPv6 host from its port and are stripped, so "[::1]:1884"
// becomes host "::1" and port 1884. Ports 0 and 70000, a non-numeric port, an empty host and a URL
// scheme are refused.
TEST(FeedOptions, BrokerAddressesWithAndWithoutPort) {
    const struct {
        const char* broker;
        bool tls;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"broker.example", false, true, "broker.example", 1883},
        {"broker.example", true, true, "broker.example", 8883},
        {"127.0.0.1:45302", false, true, "127.0.0.1", 45302},
        {"[::1]:1884", false, true, "::1", 1884},
        {"[::1]", false, true, "::1", 1883},
        {"::1", false, true, "::1", 1883},  // a bare IPv6 address has no port
        {"h:0", false, false, "", 0},
        {"h:70000", false, false, "", 0},
        {"h:port", false, false, "", 0},
        {":1883", false, false, "", 0},
        {"tcp://h:1883", false, false, "", 0},
    };
    ::setenv("ORVENDA_BROKER_PASSWORD", "from the environment", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.broker);
        CliOptions o;
        o.broker = QString::fromLatin1(c.broker);
        o.tls = c.tls;
        o.broker_user = QStringLiteral("club");
        MqttOptions m;
        QString error;
        ASSERT_EQ(feed_broker_options(o, m, error), c.ok) << error.toStdString();
        // Refused rows carry only filler for host and port, so the output is not looked at.
        if (!c.ok) continue;
        EXPECT_EQ(m.host, c.host);
        EXPECT_EQ(m.port, c.port);
        EXPECT_EQ(m.tls, c.tls);
        EXPECT_EQ(m.username, "club");
        // The options set here hold a user but no password, so this value can only come from the
        // environment variable set before the loop.
        EXPECT_EQ(m.password, "from the environment");
    }
    ::unsetenv("ORVENDA_BROKER_PASSWORD");
}
