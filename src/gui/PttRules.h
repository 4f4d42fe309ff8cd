#pragma once

#include <QString>
#include <optional>

namespace orvenda {

// Whole minutes and seconds of an elapsed time, two digits each: "01:05".
QString tx_time_text(double elapsed_seconds);

// Whether a key event's key is the configured PTT key. A learned key code wins; else a name of the key table
// ("Leertaste", "Enter", "F5", ...); else a single character, compared in upper case. "Keine" matches nothing.
bool ptt_key_matches(const QString& ptt_key, std::optional<int> ptt_key_code, int event_key);

}  // namespace orvenda
