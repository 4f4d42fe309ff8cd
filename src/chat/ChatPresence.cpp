/*
 * Cuts a received presence down to a few bounded fields and keeps the latest one per callsign in a
 * table of limited size. Each stored entry gets a rising stamp, and its stamp and callsign go into
 * the offline or the online set, whose first element is therefore the oldest. The map, both sets
 * and both counters describe the same entries, so put, _forget and clear have to change them
 * together.
 */
#include "chat/ChatPresence.h"

#include "chat/ChatWire.h"

namespace orvenda {

namespace {

// Longer than any value a client of ours sends (a host name may reach 253).
constexpr std::size_t SHORT_FIELD_CHARS = 16;
constexpr std::size_t BUILD_CHARS = 32;
constexpr std::size_t CARRIER_CHARS = 253;

// A key that is missing or not a string is left out of `to`, so readers of a slimmed presence must
// expect each field to be absent.
void copy_text(const Json& from, Json& to, const char* key, std::size_t max_chars) {
    const auto it = from.find(key);
    if (it != from.end() && it->is_string()) to[key] = first_chars(it->get<std::string>(), max_chars);
}

}  // namespace

Json slim_presence(const Json& payload) {
    Json out = Json::object();
    if (!payload.is_object()) return out;
    copy_text(payload, out, "call", SHORT_FIELD_CHARS);
    copy_text(payload, out, "status", SHORT_FIELD_CHARS);
    copy_text(payload, out, "time", SHORT_FIELD_CHARS);
    copy_text(payload, out, "chat", SHORT_FIELD_CHARS);
    if (const auto tg = payload.find("tg"); tg != payload.end()) {
        if (tg->is_number_integer())
            out["tg"] = tg->get<std::int64_t>();
        else if (tg->is_string())
            out["tg"] = first_chars(tg->get<std::string>(), SHORT_FIELD_CHARS);
    }
    copy_text(payload, out, "build", BUILD_CHARS);
    copy_text(payload, out, "carrier", CARRIER_CHARS);
    return out;
}

bool PresenceTable::put(const std::string& call, Json presence, bool online, bool visible, const std::string& keep) {
    auto it = entries_.find(call);
    const bool was_visible = it != entries_.end() && it->second.visible;
    if (it != entries_.end()) {
        // The old entry goes first because its stamp may sit in the other order set. That also
        // frees its place, so a known callsign never pushes another one out.
        _forget(it);
    } else {
        while (!entries_.empty() && entries_.size() >= max_) _evict_one(keep.empty() ? call : keep);
    }
    // Age follows the order of arrival, not the presence's own `time` field.
    Entry e{std::move(presence), online, visible, next_stamp_++};
    (online ? online_order_ : offline_order_).emplace(e.stamp, call);
    online_count_ += online;
    visible_count_ += visible;
    entries_[call] = std::move(e);
    return was_visible;
}

void PresenceTable::_forget(std::map<std::string, Entry>::iterator it) {
    // `e` and the key live inside the map node, so the erase from `entries_` has to come last.
    const Entry& e = it->second;
    (e.online ? online_order_ : offline_order_).erase({e.stamp, it->first});
    online_count_ -= e.online;
    visible_count_ -= e.visible;
    entries_.erase(it);
}

void PresenceTable::_evict_one(const std::string& keep) {
    for (auto* order : {&offline_order_, &online_order_})
        for (const auto& [stamp, call] : *order)
            if (call != keep) {
                // This erases from the set the loop is walking, so the return must follow at once.
                _forget(entries_.find(call));
                return;
            }
    // Only the kept entry is left and the bound is 1: it goes after all.
    _forget(entries_.begin());
}

std::optional<bool> PresenceTable::visible_of(const std::string& call) const {
    const auto it = entries_.find(call);
    if (it == entries_.end()) return std::nullopt;
    return it->second.visible;
}

void PresenceTable::clear() {
    entries_.clear();
    offline_order_.clear();
    online_order_.clear();
    visible_count_ = 0;
    online_count_ = 0;
}

std::map<std::string, Json> PresenceTable::visible() const {
    std::map<std::string, Json> out;
    // The map is walked in key order, so the end is always the right hint and each insert is
    // cheap.
    for (const auto& [call, e] : entries_)
        if (e.visible) out.emplace_hint(out.end(), call, e.presence);
    return out;
}

std::map<std::string, Json> PresenceTable::online() const {
    std::map<std::string, Json> out;
    for (const auto& [call, e] : entries_)
        if (e.online) out.emplace_hint(out.end(), call, e.presence);
    return out;
}

}  // namespace orvenda
