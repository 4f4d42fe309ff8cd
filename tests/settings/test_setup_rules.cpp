/*
 * Checks the rules for values entered in the settings: monitor lists, locators and PTT key names.
 * Tables of inputs and expected results cover both accepted and refused values. The two key
 * functions are not inverses of each other, so they have separate tables.
 */
#include <gtest/gtest.h>

#include "settings/SetupRules.h"

using namespace orvenda;

TEST(SetupRules, MonitorListKeepsTheTalkGroupsAndNamesTheRest) {
    struct Case {
        const char* text;
        const char* kept;
        QStringList dropped;
    };
    // Blanks around an entry and empty entries vanish without being reported, while trailing plus
    // signs belong to the entry and stay. The number must fit 32 bits without a sign: 4294967295
    // is kept, 4294967296 is dropped.
    const Case cases[] = {
        {"262, abc, 91", "262, 91", {"abc"}},
        {"9, 262, 2621+, 26298++", "9, 262, 2621+, 26298++", {}},
        {" 262 ,, 91 ", "262, 91", {}},
        {"-5, 1.5, 4294967296, 4294967295", "4294967295", {"-5", "1.5", "4294967296"}},
        {"x, y", "", {"x", "y"}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        const MonitorClean out = clean_monitor_text(QString::fromUtf8(c.text));
        EXPECT_EQ(out.text, QString::fromUtf8(c.kept)) << c.text;
        EXPECT_EQ(out.dropped, c.dropped) << c.text;
    }
}

TEST(SetupRules, Locators) {
    // Empty counts as valid. Otherwise there are 4 or 6 characters in either case: two letters up
    // to R, two digits, then two letters up to X. SN58 and JN58YZ each break a letter limit, and
    // the trailing blank in the last case is not trimmed.
    const std::pair<const char*, bool> cases[] = {
        {"", true},       {"JN58", true},  {"jn58vd", true},  {"JN58VD", true},  {"RR99XX", true},   {"JN5", false},
        {"JN58V", false}, {"SN58", false}, {"JN58YZ", false}, {"58JNVD", false}, {"JN58VD1", false}, {"AB12 ", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(is_locator(QString::fromUtf8(text)), ok) << text;
}

TEST(SetupRules, LearnedKeyNames) {
    struct Case {
        int key;
        const char* text;
        const char* name;
    };
    const Case cases[] = {
        {Qt::Key_Space, " ", "Leertaste"},  {Qt::Key_Enter, "\r", "Enter"},
        {Qt::Key_F12, "", "F12"},           {Qt::Key_Home, "", "Home"},
        {Qt::Key_Up, "", "↑ Pfeil hoch"},   {Qt::Key_Q, "q", "Q"},
        {Qt::Key_Escape, "\x1b", "Escape"}, {Qt::Key_Print, "", "Print"},  // no text: the portable name
        {Qt::Key_unknown, "x", ""},         {0, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ptt_key_name(c.key, QString::fromUtf8(c.text)), QString::fromUtf8(c.name)) << c.name;
}

TEST(SetupRules, ChosenKeyNamesResolveToCodes) {
    // Only names from the fixed choice resolve. Home is a name ptt_key_name can produce, yet it
    // gives no code here, and the keypad's Key_Enter is named Enter but comes back as Key_Return.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"Leertaste", Qt::Key_Space}, {"Enter", Qt::Key_Return}, {"F5", Qt::Key_F5},
        {"F12", Qt::Key_F12},         {"Pause", Qt::Key_Pause},  {"Strg (Ctrl)", Qt::Key_Control},
        {"Keine", std::nullopt},      {"Home", std::nullopt},    {"F13", std::nullopt},
        {"Q", std::nullopt},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(ptt_key_code_for_name(QString::fromUtf8(name)), code) << name;
}
