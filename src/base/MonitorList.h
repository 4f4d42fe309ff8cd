#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace orvenda {

// The most talk groups a monitor list may hold: what one TG_MONITOR frame of the reflector carries.
inline constexpr std::size_t MONITOR_TGS_MAX = 4095;

// Monitor list "2,34,87+,26298++": talk groups in order and their priorities (one per trailing '+').
struct MonitorList {
    std::vector<std::uint32_t> tgs;
    std::map<std::uint32_t, int> prio;
};
// Entries that are not talk groups (words, signs, fractions) are skipped, as older settings files expect.
MonitorList parse_monitor_tgs(const QString& text);

// The monitor list as typed on a command line, where blanks and semicolons separate too: the list in the form
// parse_monitor_tgs reads, or nullopt with the unusable entry, or the count beyond MONITOR_TGS_MAX, in `error`.
std::optional<QString> normalize_monitor_text(const QString& text, QString& error);

// One entry of the list syntax ("262", "2621++"): a whole number within the 32-bit wire field.
bool is_monitor_entry(const QString& entry);

}  // namespace orvenda
