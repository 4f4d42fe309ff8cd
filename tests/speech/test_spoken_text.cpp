// What a blind operator hears for clock times and list entries.
#include <gtest/gtest.h>

#include "speech/SpokenText.h"

using namespace orvenda;

namespace {
// The spelled form of the call, with the digit 0 as the German Null. The entries below expect it
// for "N0CALL-TRX" as well, so a suffix after the hyphen is not spoken.
const QString N0CALL = QStringLiteral("November Null Charlie Alpha Lima Lima");
}

TEST(SpokenText, ClockTimes) {
    // Seconds are dropped, leading zeros vanish and a minute of 00 is left out, so 14:00:59 gives
    // "14 Uhr". Input with a part that is no number comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"09:01:43", "9 Uhr 1"}, {"14:30:05", "14 Uhr 30"}, {"14:00:59", "14 Uhr"},
        {"7", "7 Uhr"},          {"23:59", "23 Uhr 59"},    {"", ""},
        {"---", "---"},          {"ab:cd", "ab:cd"},        {"12:xx:00", "12:xx:00"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(spoken_time(in), out) << in;
}

TEST(SpokenText, EntriesWithARecord) {
    EXPECT_EQ(spoken_live_entry("N0CALL-TRX", 262, "Deutschland"), N0CALL + ", TG 262, Deutschland");
    EXPECT_EQ(spoken_live_entry("N0CALL", 262, "TG 262"), N0CALL + ", TG 262") << "the placeholder is no name";
    EXPECT_EQ(spoken_live_entry("N0CALL", 0, "Lokal"), N0CALL + ", TG 0") << "no talk group has no name";
    // The last argument is a count, spoken only above one: 3 adds "3 mal", 1 adds nothing. An
    // empty name is left out like the placeholder.
    EXPECT_EQ(spoken_history_entry("09:01:43", "N0CALL", 262, "", 3), "9 Uhr 1, " + N0CALL + ", TG 262, 3 mal");
    EXPECT_EQ(spoken_history_entry("09:01:43", "N0CALL", 262, "Bayern", 1), "9 Uhr 1, " + N0CALL + ", TG 262, Bayern");
    EXPECT_EQ(spoken_history_entry("10:00:00", "N0CALL", 91, "TG 91", 2), "10 Uhr, " + N0CALL + ", TG 91, 2 mal");
}

TEST(SpokenText, VisibleTextsAreMadeSpeakable) {
    // Symbols go and runs of blanks shrink to one. Minutes are spoken only when not zero, seconds
    // even then: [0:07] gives "7 Sekunden", [12:00] gives "12 Minuten 0 Sekunden".
    const std::pair<const char*, QString> cases[] = {
        {"🔊 DL1ABC  →  TG 262 [0:07]", "Delta Lima Eins Alpha Bravo Charlie TG 262 7 Sekunden"},
        {"[2:05]", "2 Minuten 5 Sekunden"},
        {"[12:00]", "12 Minuten 0 Sekunden"},
        {"09:01:43  N0CALL-TRX  ·  TG 91", "9 Uhr 1 " + N0CALL + " TG 91"},
        {"📍 Berlin │ 12 km", "Berlin 12 km"},
        {"🟢🟠🔴📡📻 ok", "ok"},
        // Not callsigns: no digit, digit first, too many letters, lower case, glued to a word.
        {"TG ABC 9A1AA AB1CDEFG dl1abc xDL1ABC", "TG ABC 9A1AA AB1CDEFG dl1abc xDL1ABC"},
        {"1:02:03 and 123:45:67", "1 Uhr 2 and 123:45:67"},
        {"  \t ", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(speakable_text(QString::fromUtf8(in)), out) << in;
}
