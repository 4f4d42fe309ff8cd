// Talk-group and call-name directories: the extractors, the lookups, and the downloads against a local
// HTTP server.
#include "LivePeers.h"
#include "live/Directories.h"
#include "live/LiveTiming.h"
#include "net/HttpFetch.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvenda;

namespace {

// Points both servers' databases and the call names at the local peer. The default database and
// that of home.test share one path, so hits on /tgdb.php count both. The three built-in rows are
// what tg_count() == 3 refers to in the tests below.
NetworkConfig config_for(const test::HttpPeer& http) {
    NetworkConfig c;
    c.live_servers = {{"home.test", "Home", "home.test", 443, "websockets", true, "/mqtt"},
                      {"second.test", "Second", "second.test", 443, "websockets", true, "/mqtt"}};
    c.tg_names = {{1, "Test"}, {262, "Deutschland"}, {9, "Lokal"}};
    c.tg_db_url = http.url("/tgdb.php");
    c.tg_db_urls = {{"home.test", http.url("/tgdb.php")}, {"second.test", http.url("/second.php")}};
    c.name_db_url = http.url("/names.txt");
    return c;
}

}  // namespace

TEST(TgDatabase, ExtractsQuotedEntries) {
    // Entries come back in file order with duplicates kept, hence 4711 twice. Dropped are the
    // zero, the non-numeric key, the double-quoted key, the empty name and 4294967296, which is
    // one more than 32 bits hold. Tags go and runs of blanks shrink, so the name of 262 becomes
    // "Test Area". PHP comments are not recognised: 10 is taken from inside one.
    const auto entries = extract_tgdb(
        "<?php $tgs = array(\n'4711' => 'Beispiel', '0' => 'Zero',\n'262'=>'  <b>Test</b>   Area ',\n"
        "'abc' => 'x', \"7\" => 'double', '8' => '', '9'\t=>\n'Neun', // '10' => 'Zehn'\n"
        "'4294967296' => 'too big', '4294967295' => 'max', '4711' => 'later' );");
    const std::vector<std::pair<std::uint32_t, std::string>> expected = {
        {4711, "Beispiel"}, {262, "Test Area"}, {9, "Neun"}, {10, "Zehn"}, {4294967295u, "max"}, {4711, "later"}};
    EXPECT_EQ(entries, expected);
    EXPECT_TRUE(extract_tgdb("'1' => 'unterminated").empty());
    EXPECT_TRUE(extract_tgdb("<html><body>502 Bad Gateway</body></html>").empty());
    // Only complete tags are removed; "</i" lacks its closing bracket and stays in the name.
    EXPECT_EQ(extract_tgdb("'5' => '<i>x</i'"), (std::vector<std::pair<std::uint32_t, std::string>>{{5, "x</i"}}));
}

TEST(CallNames, ParsesLinesOfThreeFields) {
    int taken = 0;
    // The line "2 N1CALL" has only two fields and is skipped. The count covers accepted lines, not
    // distinct calls: three are taken, but n0call occurs twice and the later name wins, which
    // leaves two entries. Calls are stored in capitals.
    const auto names = parse_call_names("\n 1 n0call Max Muster\n2 N1CALL\n3\tn2call\tErika\r\n4 n0call Moritz\n", taken);
    EXPECT_EQ(taken, 3);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(names.at("N0CALL"), "Moritz");
    EXPECT_EQ(names.at("N2CALL"), "Erika");
}

TEST(Locator, SixCharacters) {
    // Worked through: 11.789497 + 180 = 191.789497 gives J (9 x 20), 5 (5 x 2) and v (21 twelfths
    // of a degree). 48.145555 + 90 = 138.145555 gives N (13 x 10), 8 and d (3 twenty-fourths).
    EXPECT_EQ(lat_lon_to_locator(48.145555, 11.789497), "JN58vd");
    EXPECT_EQ(lat_lon_to_locator(-90, -180), "AA00aa");
    EXPECT_EQ(lat_lon_to_locator(89.9999, 179.9999), "RR99xx");
    EXPECT_EQ(lat_lon_to_locator(95, 200), "RR99xx");  // off the map: clamped to its edge
    // NaN has no nearest edge to clamp to, so the result is empty.
    EXPECT_EQ(lat_lon_to_locator(std::nan(""), 0), "");
}

TEST(TgChat, Blacklist) { EXPECT_EQ(TG_CHAT_BLACKLIST, (std::set<std::uint32_t>{99999, 66, 7777})); }

class Downloads : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        ASSERT_TRUE(http.up());
        // Short limits keep the failure cases quick. They are shared settings, not members of the
        // fixture, so TearDown has to put the defaults back for the tests that follow.
        live_timing().tg_db_timeout = std::chrono::milliseconds(400);
        live_timing().tg_db_server_timeout = std::chrono::milliseconds(400);
        live_timing().name_db_timeout = std::chrono::milliseconds(400);
    }
    void TearDown() override { live_timing() = LiveTiming{}; }
    test::HttpPeer http;
};

TEST_F(Downloads, StartDownloadMergesOverBuiltInRows) {
    http.set("/tgdb.php", {200, "<?php return ['262' => 'Germany', '91' => 'World'];", 0});
    Directories d(config_for(http));
    // A talk group without a row gets the generated name "TG <number>", which the tests below use
    // to tell that a row is gone.
    EXPECT_EQ(d.get_tg_name(91), "TG 91");
    ASSERT_TRUE(d.load_tg_names_from_url());
    EXPECT_EQ(d.get_tg_name(262), "Germany");
    EXPECT_EQ(d.get_tg_name(91), "World");
    EXPECT_EQ(d.get_tg_name(1), "Test");
    EXPECT_EQ(d.tgdb_loaded_for(), "home.test");
    EXPECT_EQ(http.last_user_agent(), "Orvenda/11.0");
}

TEST_F(Downloads, FailuresKeepTheDirectory) {
    struct Case {
        const char* name;
        test::HttpPeer::Reply reply;
    };
    // Each reply carries a well-formed row or nothing at all, so a name other than "Deutschland"
    // afterwards would mean that a failed download was merged. The bytes \xfc\xdf are not valid
    // UTF-8.
    const Case cases[] = {
        {"http error", {500, "'262' => 'Broken'", 0}},
        {"not found", {404, "", 0}},
        {"not utf-8", {200, "'262' => 'Gr\xfc\xdf'", 0}},
        {"time-out", {200, "'262' => 'Late'", 3000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::HttpPeer server;
        server.set("/tgdb.php", c.reply);
        server.set("/names.txt", c.reply);
        Directories d(config_for(server));
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(d.load_tg_names_from_url());
        EXPECT_FALSE(d.load_tg_names_for_server("second.test"));
        EXPECT_FALSE(d.load_call_names_from_url());
        // Three time-outs of 400 ms make 1.2 s at the most; the rest is slack for a busy machine.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8));
        EXPECT_EQ(d.get_tg_name(262), "Deutschland");
        EXPECT_EQ(d.tg_count(), 3u);
        EXPECT_EQ(d.call_count(), 0u);
        EXPECT_FALSE(d.tgdb_loaded_for());
    }
    Directories unreachable(config_for(http));
    const quint16 closed = test::free_tcp_port();
    EXPECT_FALSE(http_get_text("http://127.0.0.1:" + std::to_string(closed) + "/", std::chrono::milliseconds(400)).ok());
    // The scheme is what gets refused here: on Linux this file exists and is readable.
    EXPECT_FALSE(http_get_text("file:///etc/passwd", std::chrono::milliseconds(400)).ok());
}

TEST_F(Downloads, ErrorPageWithoutEntries) {
    http.set("/tgdb.php", {200, "<html>Wartungsarbeiten</html>", 0});
    http.set("/second.php", {200, "<html>Wartungsarbeiten</html>", 0});
    Directories d(config_for(http));
    // True means that the download itself worked, not that it held any entries.
    EXPECT_TRUE(d.load_tg_names_from_url());
    EXPECT_EQ(d.tg_count(), 3u);  // the start download merges nothing
    EXPECT_TRUE(d.load_tg_names_for_server("second.test"));
    EXPECT_EQ(d.tg_count(), 0u);  // the per-server download replaces with nothing
    EXPECT_EQ(d.get_tg_name(262), "TG 262");
}

TEST_F(Downloads, PerServerReloadRules) {
    http.set("/tgdb.php", {200, "'262' => 'Home DE', '5' => 'Home Five'", 0});
    http.set("/second.php", {200, "'262' => 'Second DE'", 0});
    Directories d(config_for(http));

    ASSERT_TRUE(d.load_tg_names_for_server("home.test"));
    EXPECT_EQ(d.get_tg_name(262), "Home DE");
    EXPECT_EQ(d.get_tg_name(1), "TG 1");  // built-in rows go with a per-server load
    EXPECT_TRUE(d.load_tg_names_for_server("home.test"));
    // The hit counter tells an answer from memory from a real fetch; the return value is true for
    // both.
    EXPECT_EQ(http.hits("/tgdb.php"), 1);  // same server twice: no second download

    ASSERT_TRUE(d.load_tg_names_for_server("second.test"));
    EXPECT_EQ(d.get_tg_name(262), "Second DE");
    EXPECT_EQ(d.get_tg_name(5), "TG 5");
    EXPECT_EQ(http.hits("/second.php"), 1);

    ASSERT_TRUE(d.load_tg_names_for_server("custom.broker.test"));  // unknown key: the default database
    EXPECT_EQ(d.get_tg_name(262), "Home DE");
    // Only the most recent load is remembered, not one per server. The visit to second.test
    // replaced the home rows, so the shared file is fetched a second time here.
    EXPECT_EQ(http.hits("/tgdb.php"), 2);
    ASSERT_TRUE(d.load_tg_names_for_server("home.test"));  // the same file, but for another key: fetched again
    EXPECT_EQ(http.hits("/tgdb.php"), 3);
    EXPECT_EQ(d.tgdb_loaded_for(), "home.test");

    // A failed reload keeps what was there, and the key it was for.
    http.set("/second.php", {503, "", 0});
    EXPECT_FALSE(d.load_tg_names_for_server("second.test"));
    EXPECT_EQ(d.get_tg_name(262), "Home DE");
    EXPECT_EQ(d.tgdb_loaded_for(), "home.test");
}

TEST_F(Downloads, CallNamesAndLookups) {
    http.set("/names.txt", {200, "1 n0call Max Muster\n2 db0abc Club\n3 N1CALL\n4 n2call Erika x y\n", 0});
    Directories d(config_for(http));
    EXPECT_EQ(d.get_call_name("N0CALL"), "");
    ASSERT_TRUE(d.load_call_names_from_url());
    struct Case {
        const char* call;
        const char* name;
    };
    // The part from the dash on is ignored, case does not matter, and only the first word of the
    // name is returned. N1CALL has no name field in the file. DB0ABC has one and still gives an
    // empty name, with or without a suffix.
    const Case cases[] = {{"N0CALL", "Max"},  {"n0call-TRX", "Max"}, {"N2CALL-WEB", "Erika"}, {"DB0ABC-L", ""},
                          {"DB0ABC", ""},     {"N1CALL", ""},        {"", ""},                {"---", ""}};
    for (const Case& c : cases) EXPECT_EQ(d.get_call_name(c.call), c.name) << c.call;
}

TEST_F(Downloads, LargeDatabaseStaysWithinBounds) {
    std::string big = "<?php return [\n";
    // The loop ends by size, not by count. A row with a seven-digit number takes 31 bytes, so 50
    // MiB hold well over the million rows expected below.
    for (int i = 1; big.size() < 50u * 1024 * 1024; ++i) big += "'" + std::to_string(i) + "' => 'Gruppe " + std::to_string(i) + "',\n";
    big += "];";
    http.set("/tgdb.php", {200, big, 0});
    // Replaces the fixture's 400 ms, which may be too short for a reply of this size.
    live_timing().tg_db_timeout = std::chrono::seconds(5);
    Directories d(config_for(http));
    ASSERT_TRUE(d.load_tg_names_from_url());
    EXPECT_GT(d.tg_count(), 1000000u);
    EXPECT_EQ(d.get_tg_name(1000), "Gruppe 1000");

    // Beyond the cap the reply is refused instead of held in memory.
    EXPECT_FALSE(http_get_text(http.url("/tgdb.php"), std::chrono::seconds(5), 1024 * 1024).ok());
}

TEST_F(Downloads, OwnedDownloadsRunInTheBackgroundAndStopCancelsThem) {
    http.set("/second.php", {200, "'262' => 'Second DE'", 0});
    Directories d(config_for(http));
    {
        DirectoryDownloads downloads(d);
        downloads.start_for_server("second.test");
        // The start call returns before the transfer is done, so the directory may be read only
        // once the owner is idle.
        ASSERT_TRUE(test::wait_until([&] { return downloads.idle(); }));
        EXPECT_EQ(d.get_tg_name(262), "Second DE");
    }
    // A server that answers late: stopping the owner cancels the transfer instead of waiting for it, and the
    // directory stays as it was.
    live_timing().tg_db_timeout = std::chrono::seconds(20);
    // Both time-outs (20 s) are longer than the replies' delay (10 s), and both are longer than
    // the 5 s allowed below. Only cancelling can end the block in time.
    live_timing().name_db_timeout = std::chrono::seconds(20);
    http.set("/tgdb.php", {200, "'262' => 'Late'", 10000});
    http.set("/names.txt", {200, "1 n0call Max\n", 10000});
    const auto t0 = std::chrono::steady_clock::now();
    {
        DirectoryDownloads downloads(d);
        downloads.start_defaults();
        // Gives the transfers time to get under way; the check after it proves that they are still
        // pending when the owner is destroyed.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(downloads.idle());
    }
    // Measured after the block, so the time the destructor takes is included.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(d.get_tg_name(262), "Second DE");
    EXPECT_EQ(d.call_count(), 0u);
}
