/*
 * Feeds argument lists to parse_cli_args inside the test process and checks the CliParse that
 * comes back, without starting the client. An empty error means the list was accepted, and the
 * parsed options are compared for accepted lists. The tests also pin down how flags depend on each
 * other: some imply a session, some exclude each other, and some are refused without a companion.
 * Numbers left out come back as values the flag itself would refuse, such as -1, so a caller can
 * tell "not given" from a real 0.
 */
#include <gtest/gtest.h>

#include "cli/CliOptions.h"

using namespace orvenda;

// Covers the basic modes and both spellings of a value, "--settings path" and "--settings=path". A
// missing value, an empty one, a stray word and a value for a flag that takes none are errors.
TEST(CliOptions, Table) {
    // The two paths count only in accepted rows; in refused ones they are left empty and not
    // compared.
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
        {{}, false, {}, {}},               // nothing to do
        {{"--settings"}, false, {}, {}},   // value missing
        {{"--settings="}, false, {}, {}},  // empty value
        {{"--print-settings", "--bogus"}, false, {}, {}},
        {{"--print-settings", "stray"}, false, {}, {}},
        {{"--version=1"}, false, {}, {}},
    };
    for (const auto& c : cases) {
        const CliParse p = parse_cli_args(c.args);
        EXPECT_EQ(p.error.isEmpty(), c.ok) << c.args.join(' ').toStdString() << ": " << p.error.toStdString();
        // The client reports a bad argument as a single line, so the parser must not put a line
        // break into its text.
        EXPECT_FALSE(p.error.contains('\n'));
        if (c.ok) {
            EXPECT_EQ(p.options.settings_path, c.settings);
            EXPECT_EQ(p.options.network_path, c.network);
        }
    }
}

// --live may stand alone or take a server, so the parser has to look at the next word to decide.
// The name queries take a required value.
TEST(CliOptions, LiveFeedAndDirectoryFlags) {
    struct Case {
        QStringList args;
        bool ok;
        bool live;
        QString server;
        bool tg_query;
        quint32 tg;
        QString call;
    };
    // 4294967295 is the largest talk group that fits 32 unsigned bits; 4294967296 must be refused,
    // not wrapped round to 0. tg_query says whether a group was asked for, since tg is 0 in the
    // rows without one.
    const Case cases[] = {
        {{"--live"}, true, true, {}, false, 0, {}},
        {{"--live", "status.example.org"}, true, true, "status.example.org", false, 0, {}},
        {{"--live=custom.host"}, true, true, "custom.host", false, 0, {}},
        {{"--live", "--network", "n.json"}, true, true, {}, false, 0, {}},  // a flag is not a server key
        {{"--tg-name", "262"}, true, false, {}, true, 262, {}},
        {{"--tg-name", "4294967295", "--call-name", "n0call-TRX"}, true, false, {}, true, 4294967295u, "n0call-TRX"},
        {{"--call-name", "N0CALL"}, true, false, {}, false, 0, "N0CALL"},
        {{"--tg-name", "abc"}, false, false, {}, false, 0, {}},
        {{"--tg-name", "-5"}, false, false, {}, false, 0, {}},
        {{"--tg-name", "4294967296"}, false, false, {}, false, 0, {}},
        {{"--tg-name"}, false, false, {}, false, 0, {}},
        {{"--call-name="}, false, false, {}, false, 0, {}},
    };
    for (const auto& c : cases) {
        const CliParse p = parse_cli_args(c.args);
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(p.error.isEmpty(), c.ok) << p.error.toStdString();
        // Refused rows carry filler values in the remaining columns.
        if (!c.ok) continue;
        EXPECT_EQ(p.options.live, c.live);
        EXPECT_EQ(p.options.live_server, c.server);
        EXPECT_EQ(p.options.tg_name_query, c.tg_query);
        EXPECT_EQ(p.options.tg_name, c.tg);
        EXPECT_EQ(p.options.call_name, c.call);
    }
    EXPECT_TRUE(cli_help_text().contains("--live [SERVER_KEY]"));
}
// Checks which chat flags may stand together. A message or image has one target at most, a target
// needs something to send, and --chat only accompanies a session.
TEST(CliOptions, ChatFlags) {
    struct Case {
        QStringList args;
        bool ok;
    };
    // --chat-send works without --connect or --chat-only, with or without a target. The status
    // "offline" or "busy" needs a chat mode beside it, and "away" is refused even there.
    const Case cases[] = {
        {{"--chat-only"}, true},
        {{"--chat"}, false},  // follows the reflector connection: needs --connect
        {{"--connect", "--chat"}, true},
        {{"--connect", "--chat", "--chat-status", "offline"}, true},
        {{"--connect", "--chat-send", "hallo", "--to", "DL2XY"}, true},
        {{"--tx-wav", "a.wav", "--chat"}, true},  // --tx-wav implies --connect
        {{"--connect", "--chat-only"}, false},
        {{"--chat-send", "hallo"}, true},
        {{"--chat-send", "hallo", "--to", "DL2XY"}, true},
        {{"--chat-send", "hallo", "--chat-tg", "262"}, true},
        {{"--chat-image", "p.jpg", "--room", "r1_1000", "--chat-only"}, true},
        {{"--chat-only", "--chat-status", "busy"}, true},
        {{"--chat-send", "x", "--to", "A", "--room", "r"}, false},  // two targets
        {{"--to", "DL2XY"}, false},                                 // target without a message
        {{"--chat-send", "x", "--chat-image", "p.jpg"}, false},
        {{"--chat-send", "x", "--chat-tg", "abc"}, false},
        {{"--chat-send", "x", "--chat-tg", "-1"}, false},
        {{"--chat-only", "--chat-status", "away"}, false},
        {{"--chat-status", "busy"}, false},  // nothing to do with it
        {{"--chat-send", ""}, false},
    };
    for (const auto& c : cases) {
        const CliParse p = parse_cli_args(c.args);
        EXPECT_EQ(p.error.isEmpty(), c.ok) << c.args.join(' ').toStdString() << ": " << p.error.toStdString();
    }
    // The highest talk group must come back as a positive number; squeezed into a signed 32-bit
    // field it would read -1. has_chat_tg records separately that the flag was given.
    const CliParse p = parse_cli_args({"--chat-send", "hi", "--chat-tg", "4294967295"});
    EXPECT_TRUE(p.options.has_chat_tg);
    EXPECT_EQ(p.options.chat_tg, 4294967295LL);
}

// Sets the session flags in one call, then checks what they are when left out, and last the values
// outside their ranges.
TEST(CliOptions, ConnectFlags) {
    // --idle and --qsy are given as 0 on purpose: 0 is a valid setting and must not be taken for
    // "not given".
    const CliParse p = parse_cli_args({"--connect", "--host", "127.0.0.1", "--port",       "5300", "--call",
                                       "N0CALL",    "--key",  "k",         "--default-tg", "262",  "--monitor",
                                       "9,262+",    "--idle", "0",         "--duration",   "1.5",  "--select-tg",
                                       "2621",      "--qsy",  "0",         "--events"});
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
    // 0 can mean "not given" here because --port 0 itself is refused, as the list below shows.
    EXPECT_EQ(d.port, 0);
    // For these fields 0 may be a real value, so the mark for "not given" is -1.
    EXPECT_EQ(d.default_tg, -1);
    EXPECT_EQ(d.idle, -1);
    EXPECT_EQ(d.qsy, -1);
    // Only the first entry spells out its type; the list takes its element type from it and
    // converts the others. Port 70000 lies above the limit of 65535, and -2 must not slip through
    // as another kind of "not given".
    for (const QStringList& bad : {QStringList{"--connect", "--port", "0"},
                                   {"--connect", "--port", "70000"},
                                   {"--connect", "--duration", "-1"},
                                   {"--connect", "--select-tg", "0"},
                                   {"--connect", "--default-tg", "x"},
                                   {"--connect", "--qsy", "-2"}})
        EXPECT_FALSE(parse_cli_args(bad).error.isEmpty()) << bad.join(' ').toStdString();
}

// People separate talk groups with commas, semicolons, blanks or tabs. The parser brings them all
// to one comma-separated form, or refuses the whole list if one entry is bad.
TEST(CliOptions, MonitorListAsPeopleTypeIt) {
    struct Case {
        const char* typed;
        const char* list;  // as parse_monitor_tgs reads it; nullptr: refused
        const char* error;
    };
    // In "262 ++, 9" the plus signs stand apart but still belong to the number before them, giving
    // "262++,9". A plus without a number is refused, and so is a list made only of separators,
    // which would otherwise count as empty.
    const Case cases[] = {
        {"9,262+", "9,262+", ""},
        {"9 262", "9,262", ""},
        {"9;262", "9,262", ""},
        {" 9 ,  262++ ; 2621\t26298 ", "9,262++,2621,26298", ""},
        {"262 ++, 9", "262++,9", ""},
        {"4294967295", "4294967295", ""},
        {"abc", nullptr, "abc is not a talk group"},
        {"9 abc", nullptr, "abc is not a talk group"},
        {"4294967296", nullptr, "4294967296 is not a talk group"},
        {"1.5", nullptr, "1.5 is not a talk group"},
        {"+", nullptr, "+ is not a talk group"},
        {" ;, ", nullptr, "no talk group given"},
    };
    for (const Case& c : cases) {
        const CliParse p = parse_cli_args({"--connect", "--monitor", QString::fromUtf8(c.typed)});
        if (c.list) {
            EXPECT_TRUE(p.error.isEmpty()) << c.typed << ": " << p.error.toStdString();
            // Compares the exact text, so leftover blanks or doubled commas would fail.
            EXPECT_EQ(p.options.monitor.toStdString(), c.list) << c.typed;
        } else {
            // The message starts with the flag and names the offending entry: for "9 abc" that is
            // abc, not the valid 9.
            EXPECT_TRUE(p.error.startsWith("--monitor: ")) << c.typed << ": " << p.error.toStdString();
            EXPECT_TRUE(p.error.contains(QString::fromUtf8(c.error))) << c.typed << ": " << p.error.toStdString();
        }
    }
}

// Flags for sound devices, file transmission and recording, with their defaults and refused
// values.
TEST(CliOptions, AudioFlags) {
    // --connect is left out on purpose, so the check on connect below proves that other flags
    // switch it on.
    const CliParse p =
        parse_cli_args({"--tx-wav", "a.wav", "--tx-tg", "262", "--mic", "3", "--speaker", "0", "--record", "/tmp/rec"});
    ASSERT_TRUE(p.error.isEmpty()) << p.error.toStdString();
    const CliOptions& o = p.options;
    EXPECT_TRUE(o.connect);  // file transmission and recording need a session
    EXPECT_EQ(o.tx_wav, "a.wav");
    EXPECT_EQ(o.tx_tg, 262);
    EXPECT_EQ(o.mic, 3);
    // Device 0 is a real choice and must stay distinct from the default -1.
    EXPECT_EQ(o.speaker, 0);
    EXPECT_EQ(o.record_dir, "/tmp/rec");
    // Loss recovery is on unless switched off, so the field stays false when the flag is absent.
    EXPECT_FALSE(o.no_loss_recovery);
    EXPECT_TRUE(parse_cli_args({"--connect", "--no-loss-recovery"}).options.no_loss_recovery);
    EXPECT_TRUE(parse_cli_args({"--list-devices"}).error.isEmpty());
    const CliOptions d = parse_cli_args({"--connect"}).options;
    EXPECT_EQ(d.mic, -1);
    EXPECT_EQ(d.speaker, -1);
    // -1 is the inner mark for "no device given" and must not be accepted from the command line.
    // The last entry lacks its file name.
    for (const QStringList& bad : {QStringList{"--connect", "--mic", "-1"},
                                   {"--connect", "--speaker", "x"},
                                   {"--connect", "--tx-tg", "0"},
                                   {"--tx-wav"}})
        EXPECT_FALSE(parse_cli_args(bad).error.isEmpty()) << bad.join(' ').toStdString();
}
