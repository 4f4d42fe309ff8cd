#pragma once

#include <QString>
#include <deque>
#include <map>
#include <vector>

#include "gui/chat/ChatView.h"

namespace orvenda {

// Read acknowledgements of received messages, held back per view until the operator sees that view: a message is
// read when its tab is in front of an active window, not when it arrives. At most MAX_PER_VIEW per view (no view
// holds more bubbles); the oldest go first.
class ChatAckQueue {
public:
    static constexpr int MAX_PER_VIEW = ChatView::MAX_VIEW_ENTRIES;

    struct Ack {
        QString msg_id;
        QString sender;
    };

    void hold(const ChatView* view, const QString& msg_id, const QString& sender);
    // The view's acknowledgements, oldest first; none are held for it afterwards.
    std::vector<Ack> take(const ChatView* view);

private:
    std::map<const ChatView*, std::deque<Ack>> held_;
};

}  // namespace orvenda
