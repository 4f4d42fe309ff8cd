#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "base/Json.h"

namespace orvenda {

// The known presence fields of a received payload, each of its type and cut to its bound; everything else in
// the payload is left behind, so a client's entry stays small whatever it sent.
Json slim_presence(const Json& payload);

// The last presence of every client seen, one entry per callsign, bounded: beyond MAX_ENTRIES the oldest
// offline entry goes first, then the oldest online one (the own entry never). The chat's `online_users` and
// `all_clients` are views of this one table. Not locked: the chat client guards it with its table lock.
class PresenceTable {
    // One callsign's last presence and its place in the age order.
    struct Entry {
        Json presence;
        bool online = false;
        bool visible = false;
        std::uint64_t stamp = 0;
    };

public:
    static constexpr std::size_t MAX_ENTRIES = 10000;

    explicit PresenceTable(std::size_t max_entries = MAX_ENTRIES) : max_(max_entries) {}

    // Stores `presence` as the callsign's last one; returns whether the callsign was visible before.
    bool put(const std::string& call, Json presence, bool online, bool visible, const std::string& keep = {});
    void clear();

    std::map<std::string, Json> visible() const;  // online and chat status other than "offline"
    std::map<std::string, Json> online() const;   // every client online on the broker
    std::size_t visible_count() const { return visible_count_; }
    std::size_t online_count() const { return online_count_; }
    std::size_t size() const { return entries_.size(); }
    // Whether the callsign was visible in its last presence; nullopt when none is kept.
    std::optional<bool> visible_of(const std::string& call) const;

private:
    void _evict_one(const std::string& keep);
    void _forget(std::map<std::string, Entry>::iterator it);

    std::size_t max_;
    std::map<std::string, Entry> entries_;
    // Age order per kind, oldest first: (stamp, callsign).
    std::set<std::pair<std::uint64_t, std::string>> offline_order_, online_order_;
    std::uint64_t next_stamp_ = 0;
    std::size_t visible_count_ = 0;
    std::size_t online_count_ = 0;
};

}  // namespace orvenda
