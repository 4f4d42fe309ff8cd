/*
 * Checks how buddy entries that arrive as text turn into JSON objects with call, sound and
 * enabled. The parser is tested first on single literals, then migrate_buddies on whole records,
 * which it changes in place, returning whether it changed something. The last test takes the same
 * repair through a real file: the store loads it, notices the change while updating its buddy set
 * and saves the objects by itself.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "settings/Buddies.h"
#include "settings/SettingsMapping.h"
#include "settings/SettingsStore.h"
#include "support/TestSupport.h"

using namespace orvenda;

TEST(BuddyLiteral, Table) {
    struct Case {
        const char* text;
        const char* expected;  // nullptr: refused
    };
    // The parser takes both quote styles, True/False/None and a trailing comma. Callsigns are
    // trimmed and upper-cased, a missing or None sound becomes "bling", a missing enabled becomes
    // true, and other names such as 'n' are dropped.
    const Case cases[] = {
        {"{'call': 'n0call', 'sound': 'cw_K', 'enabled': False}",
         R"({"call":"N0CALL","sound":"cw_K","enabled":false})"},
        {R"({"call": " dl1abc-l ", "enabled": true})", R"({"call":"DL1ABC-L","sound":"bling","enabled":true})"},
        {"{'call':'X1Y'}", R"({"call":"X1Y","sound":"bling","enabled":true})"},
        {"{'call': 'it\\'s', 'sound': None,}", R"({"call":"IT'S","sound":"bling","enabled":true})"},
        {"{'call': 'A', 'n': -12}", R"({"call":"A","sound":"bling","enabled":true})"},
        {"{'sound': 'bling'}", nullptr},  // no callsign
        {"{'call': 'A'", nullptr},        // unclosed
        {"{'call': 'A'} trailing", nullptr},
        {"{call: 'A'}", nullptr},  // unquoted name
        {"{'call': 'A', 'enabled': Maybe}", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_buddy_literal(c.text);
        if (c.expected) {
            // Must stop the test here, since the next line dereferences the optional.
            ASSERT_TRUE(parsed.has_value()) << c.text;
            EXPECT_EQ(parsed->dump(), c.expected) << c.text;
        } else {
            EXPECT_FALSE(parsed.has_value()) << c.text;
        }
    }
}

TEST(BuddyMigration, OldCommaListBecomesEntries) {
    // Five comma parts give two entries: "DL1abc" repeats the first one once upper-cased, and the
    // two blank parts are skipped.
    Json r = Json::parse(R"({"buddy_calls": " dl1abc , n0call,DL1abc,, ", "buddies": []})");
    EXPECT_TRUE(migrate_buddies(r));
    EXPECT_EQ(r["buddies"].dump(),
              R"([{"call":"DL1ABC","sound":"bling","enabled":true},{"call":"N0CALL","sound":"bling","enabled":true}])");
    EXPECT_EQ(r["buddy_calls"], "");
    EXPECT_FALSE(migrate_buddies(r));  // nothing left to do
}

TEST(BuddyMigration, OldListIgnoredWhenBuddiesExist) {
    Json r = Json::parse(R"({"buddy_calls": "X1", "buddies": [{"call": "Y1", "sound": "off", "enabled": false}]})");
    EXPECT_FALSE(migrate_buddies(r));
    // The old list is left in the record too, not just kept out of the buddies.
    EXPECT_EQ(r["buddy_calls"], "X1");
}

TEST(BuddyMigration, TextEntriesAreRepaired) {
    // Six entries become four. The literal nested in "call" wins over the values around it, so
    // DL2XYZ gets "off" and not "bling". A bare word counts as a callsign, while the broken
    // literal and the empty text are dropped. KEEP is already an object and keeps its "extra" key.
    Json r = Json::parse(R"({"buddies": [
        "{'call': 'n0call', 'sound': 'cw_K', 'enabled': False}",
        {"call": "{'call': 'dl2xyz', 'sound': 'off'}", "sound": "bling", "enabled": true},
        "oe1abc",
        "{'call': broken",
        {"call": "KEEP", "sound": "bling", "enabled": true, "extra": 1},
        ""
    ]})");
    EXPECT_TRUE(migrate_buddies(r));
    EXPECT_EQ(r["buddies"].dump(), R"([{"call":"N0CALL","sound":"cw_K","enabled":false},)"
                                   R"({"call":"DL2XYZ","sound":"off","enabled":true},)"
                                   R"({"call":"OE1ABC","sound":"bling","enabled":true},)"
                                   R"({"call":"KEEP","sound":"bling","enabled":true,"extra":1}])");
    // The callsigns come back sorted, not in file order.
    EXPECT_EQ(buddy_callsigns(settings_from_record(r, NetworkConfig{}).buddies.list),
              (QStringList{"DL2XYZ", "KEEP", "N0CALL", "OE1ABC"}));
}

TEST(BuddyMigration, StoreRequestsASaveAndWritesObjects) {
    test::app();
    QTemporaryDir dir;
    const QString path = dir.filePath(".orvenda_settings.json");
    test::write_file(path, R"({"buddies": ["{'call': 'n0call', 'sound': 'cw_K', 'enabled': False}"]})");
    SettingsStore store(path, QString(), NetworkConfig{}, 10);
    store.load();
    EXPECT_EQ(store.update_buddy_set(), QStringList{"N0CALL"});
    EXPECT_TRUE(store.save_pending());
    // The test makes no call to write(), so the file can change only through the save the store
    // has pending.
    ASSERT_TRUE(test::wait_until([&] { return !store.save_pending(); }));
    const Json saved = Json::parse(test::read_file(path).toStdString());
    EXPECT_EQ(saved["buddies"][0].dump(), R"({"call":"N0CALL","sound":"cw_K","enabled":false})");
}
