#include "cli/CliOptions.h"

#include <gtest/gtest.h>

using namespace orvenda;

TEST(CliOptions, Table) {
    struct Case {
        QStringList args;
        bool ok;
        QString settings;
        QString network;
    };
    const Case cases[] = {
        {{"--version"}, true, {}, {}},
        {{"--print-settings", "--settings", "/tmp/s.json"}, true, "/tmp/s.json", {}},
        {{"--save-settings", "--settings=/tmp/s.json", "--network", "n.json"}, true, "/tmp/s.json", "n.json"},
        {{}, false, {}, {}},                                // nothing to do
        {{"--settings"}, false, {}, {}},                    // value missing
        {{"--settings="}, false, {}, {}},                   // empty value
        {{"--print-settings", "--bogus"}, false, {}, {}},
        {{"--print-settings", "stray"}, false, {}, {}},
        {{"--version=1"}, false, {}, {}},
    };
    for (const auto& c : cases) {
        const CliParse p = parse_cli_args(c.args);
        EXPECT_EQ(p.error.isEmpty(), c.ok) << c.args.join(' ').toStdString() << ": " << p.error.toStdString();
        EXPECT_FALSE(p.error.contains('\n'));
        if (c.ok) {
            EXPECT_EQ(p.options.settings_path, c.settings);
            EXPECT_EQ(p.options.network_path, c.network);
        }
    }
}

TEST(CliOptions, ConnectFlags) {
    const CliParse p = parse_cli_args({"--connect", "--host", "127.0.0.1", "--port", "5300", "--call", "N0CALL", "--key",
                                       "k", "--default-tg", "262", "--monitor", "9,262+", "--idle", "0", "--duration",
                                       "1.5", "--select-tg", "2621", "--qsy", "0", "--events"});
    ASSERT_TRUE(p.error.isEmpty()) << p.error.toStdString();
    const CliOptions& o = p.options;
    EXPECT_TRUE(o.connect && o.events && o.monitor_given);
    EXPECT_EQ(o.host, "127.0.0.1");
    EXPECT_EQ(o.port, 5300);
    EXPECT_EQ(o.default_tg, 262);
    EXPECT_EQ(o.monitor, "9,262+");
    EXPECT_EQ(o.idle, 0);
    EXPECT_DOUBLE_EQ(o.duration, 1.5);
    EXPECT_EQ(o.select_tg, 2621);
    EXPECT_EQ(o.qsy, 0);
    // Defaults mean "from the settings file".
    const CliOptions d = parse_cli_args({"--connect"}).options;
    EXPECT_EQ(d.port, 0);
    EXPECT_EQ(d.default_tg, -1);
    EXPECT_EQ(d.idle, -1);
    EXPECT_EQ(d.qsy, -1);
    for (const QStringList& bad : {QStringList{"--connect", "--port", "0"}, {"--connect", "--port", "70000"},
                                   {"--connect", "--duration", "-1"}, {"--connect", "--select-tg", "0"},
                                   {"--connect", "--default-tg", "x"}, {"--connect", "--qsy", "-2"}})
        EXPECT_FALSE(parse_cli_args(bad).error.isEmpty()) << bad.join(' ').toStdString();
}
