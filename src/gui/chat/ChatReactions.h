#pragma once

#include <QString>
#include <deque>
#include <map>
#include <set>

namespace orvenda {

// Who reacted with what to each message: one emoji per callsign and message, a new one replacing the old. Ids
// come from other clients, so the table is bounded: beyond MAX_MESSAGES the oldest DROP_CHUNK ids are forgotten
// at once.
class ChatReactions {
public:
    static constexpr int MAX_MESSAGES = 500;
    static constexpr int DROP_CHUNK = 100;

    using Table = std::map<QString, std::set<QString>>;  // emoji → callsigns

    // Sets the callsign's reaction to the message (empty: none) and returns the message's table as it now is.
    Table set(const QString& msg_id, const QString& call, const QString& emoji);
    // The callsign's reaction to the message; empty when it has none.
    QString of(const QString& msg_id, const QString& call) const;

private:
    std::map<QString, Table> tables_;
    std::deque<QString> order_;  // message ids, oldest first
};

}  // namespace orvenda
