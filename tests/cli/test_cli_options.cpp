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
