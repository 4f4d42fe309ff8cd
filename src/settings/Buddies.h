#pragma once

#include <QStringList>
#include <optional>
#include <string_view>
#include <vector>

#include "base/Json.h"
#include "settings/Settings.h"

namespace orvenda {

// Parses one buddy entry written in literal notation, as older versions stored it:
// {'call': 'n0call', 'sound': 'cw_K', 'enabled': False}. Returns the normalised entry object
// (call trimmed and upper case, sound "bling" and enabled true by default), or nullopt when unparsable.
std::optional<Json> parse_buddy_literal(std::string_view text);

// Moves the old comma list into the buddy list and repairs entries stored as text.
// Returns true when the record changed and should be saved.
bool migrate_buddies(Json& record);

// Upper-case callsigns of the buddy list, sorted.
QStringList buddy_callsigns(const std::vector<Buddy>& buddies);

}  // namespace orvenda
