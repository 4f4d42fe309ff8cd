/*
 * Feeds JSON text to parse_network_config and checks the configuration, error and warnings that
 * come back. Text that gives no usable JSON object sets error, while a bad field inside a good
 * object adds a warning and leaves that field at its default. The last test goes through
 * load_network_config, which takes a path and returns the bare configuration, so a broken or
 * missing file shows there only as empty values.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "base/NetworkConfig.h"
#include "support/TestSupport.h"

using namespace orvenda;

TEST(NetworkConfig, ReadsEveryKeyOfTheExampleFile) {
    const QByteArray text = test::read_file(QStringLiteral(ORVENDA_SOURCE_DIR "/network.example.json"));
    ASSERT_FALSE(text.isEmpty());
    const NetworkConfigLoad load = parse_network_config(text.toStdString());
    ASSERT_TRUE(load.error.empty()) << load.error;
    EXPECT_TRUE(load.warnings.empty());
    const NetworkConfig& c = load.config;
    EXPECT_FALSE(c.reflector_host.empty());
    EXPECT_FALSE(c.master1_host.empty());
    EXPECT_FALSE(c.master2_host.empty());
    EXPECT_EQ(c.master_check_interval, 30);
    EXPECT_FALSE(c.internet_check_host.empty());
    EXPECT_FALSE(c.internet_check_dns.empty());
    // Asserted, not just expected, because the lines below index entries 0 and 2.
    ASSERT_EQ(c.live_servers.size(), 3u);
    EXPECT_EQ(c.home_live_server_key(), c.live_servers[0].key);
    EXPECT_EQ(c.live_servers[2].transport, "tcp");
    EXPECT_FALSE(c.live_servers[2].tls);
    EXPECT_FALSE(c.carrier_names.empty());
    EXPECT_FALSE(c.tg_names.empty());
    EXPECT_EQ(c.tg_db_urls.size(), 2u);
    EXPECT_FALSE(c.name_db_url.empty());
    EXPECT_FALSE(c.chat_broker_host.empty());
    EXPECT_EQ(c.chat_broker_port, 1883);
    EXPECT_FALSE(c.chat_network_key.empty());
    EXPECT_FALSE(c.home_domains.empty());
    EXPECT_FALSE(c.dev_password.empty());
}

TEST(NetworkConfig, DefaultsForAbsentFields) {
    // Only key and host are given: the name falls back to the key, and the transport and TLS to
    // their defaults.
    const NetworkConfigLoad load = parse_network_config(R"({"live_servers": [{"key": "k", "host": "h"}]})");
    ASSERT_TRUE(load.error.empty());
    const LiveServer& s = load.config.live_servers.at(0);
    EXPECT_EQ(s.name, "k");
    EXPECT_EQ(s.transport, "websockets");
    EXPECT_TRUE(s.tls);
    EXPECT_EQ(load.config.chat_broker_port, 1883);
    EXPECT_EQ(load.config.master_check_interval, 30);
    EXPECT_TRUE(load.config.reflector_host.empty());
}

TEST(NetworkConfig, WrongTypesAreIgnoredWithAWarning) {
    // Eleven entries here are unusable, but only a minimum of seven warnings is required, so their
    // grouping stays open. A bad entry does not take its neighbours along: 99999999999 does not
    // fit the 32-bit talk group number and is dropped, while 262 stays.
    const NetworkConfigLoad load = parse_network_config(R"({
        "reflector_host": 42, "chat_broker_port": 70000, "home_domains": ["a", 1],
        "live_servers": [{"key": "k"}, "x", {"key": "ok", "host": "h", "port": "443", "transport": "udp"}],
        "tg_names": {"262": "Deutschland", "abc": "bad", "99999999999": "too big", "91": 5},
        "carrier_names": [["a.example", "A"], ["only one"]]
    })");
    ASSERT_TRUE(load.error.empty());
    const NetworkConfig& c = load.config;
    EXPECT_TRUE(c.reflector_host.empty());
    EXPECT_EQ(c.chat_broker_port, 1883);
    EXPECT_EQ(c.home_domains, std::vector<std::string>{"a"});
    // A server without a host is dropped whole. One with a bad port and transport is kept, with
    // the default transport.
    ASSERT_EQ(c.live_servers.size(), 1u);
    EXPECT_EQ(c.live_servers[0].transport, "websockets");
    ASSERT_EQ(c.tg_names.size(), 1u);
    EXPECT_EQ(c.tg_names[0], (std::pair<std::uint32_t, std::string>{262, "Deutschland"}));
    EXPECT_EQ(c.carrier_names.size(), 1u);
    EXPECT_GE(load.warnings.size(), 7u);
}

TEST(NetworkConfig, UnusableFilesGiveAnErrorNotACrash) {
    const std::string cases[] = {
        "",
        "[1, 2, 3]",
        "\"text\"",
        "{\"reflector_host\": ",
        std::string("\x00\xFF\xFE\x01binary", 10),
        std::string(5000, '{'),
        std::string(100000, '[') + std::string(100000, ']'),
    };
    // The last case is well-formed but nested 100000 deep, so it must be refused without
    // exhausting the stack.
    for (const auto& text : cases) {
        const NetworkConfigLoad load = parse_network_config(text);
        EXPECT_FALSE(load.error.empty()) << text.substr(0, 20);
        EXPECT_TRUE(load.config.reflector_host.empty());
    }
}

TEST(NetworkConfig, LoaderFallsBackToEmptyValues) {
    test::app();
    QTemporaryDir dir;
    const QString broken = dir.filePath("network.json");
    test::write_file(broken, "{ not json");
    EXPECT_TRUE(load_network_config(broken).reflector_host.empty());
    EXPECT_TRUE(load_network_config(dir.filePath("missing.json")).live_servers.empty());
    const QString good = dir.filePath("good.json");
    test::write_file(good, R"({"reflector_host": "127.0.0.1"})");
    EXPECT_EQ(load_network_config(good).reflector_host, "127.0.0.1");
}
