/*
 * Keeps one table per message in a map and the order in which the ids first came in a queue.
 * Setting a reaction first takes the callsign out of the whole table, which keeps it under one
 * emoji at most.
 */
#include "gui/chat/ChatReactions.h"

#include <iterator>

namespace orvenda {

ChatReactions::Table ChatReactions::set(const QString& msg_id, const QString& call, const QString& emoji) {
    if (!tables_.count(msg_id)) order_.push_back(msg_id);
    Table& table = tables_[msg_id];
    for (auto it = table.begin(); it != table.end();) {
        it->second.erase(call);
        it = it->second.empty() ? table.erase(it) : std::next(it);
    }
    if (!emoji.isEmpty()) table[emoji].insert(call);
    const Table now = table;
    // The 501st id takes the queue down to 401.
    while (static_cast<int>(order_.size()) > MAX_MESSAGES)
        for (int i = 0; i < DROP_CHUNK && !order_.empty(); ++i) {
            tables_.erase(order_.front());
            order_.pop_front();
        }
    return now;
}

QString ChatReactions::of(const QString& msg_id, const QString& call) const {
    const auto it = tables_.find(msg_id);
    if (it == tables_.end()) return QString();
    for (const auto& [emoji, calls] : it->second)
        if (calls.count(call)) return emoji;
    return QString();
}

}  // namespace orvenda
