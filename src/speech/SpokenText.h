#pragma once

#include <QString>
#include <cstdint>

namespace orvenda {

// Texts for the ear: how clock times, list entries and talk groups are read out. Pure functions; the words are
// German in every interface language, as the operators know them from the radio.

// "09:01:43" → "9 Uhr 1", "14:00:05" → "14 Uhr"; a text that is no clock time comes back unchanged.
QString spoken_time(const QString& time_str);

// A directory name worth saying: something other than the "TG <n>" placeholder.
bool has_proper_name(std::uint32_t tg, const QString& name);

// A list row's visible text made speakable: symbols dropped, "[2:05]" as minutes and seconds, clock times spoken,
// callsigns spelled, white space folded.
QString speakable_text(const QString& shown);

// A live-list entry: the spelled callsign, ", TG " and the number, then ", " and the name when it is a proper one.
QString spoken_live_entry(const QString& call, std::uint32_t tg, const QString& tg_name);

// A last-heard or buddy entry: time, spelled callsign, talk group, a proper name, and "{count} mal" above one.
QString spoken_history_entry(const QString& time, const QString& call, std::uint32_t tg, const QString& tg_name,
                             int count);

}  // namespace orvenda
