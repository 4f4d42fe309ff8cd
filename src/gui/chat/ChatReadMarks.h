#pragma once

#include <QPointer>
#include <QString>
#include <deque>
#include <optional>

#include "gui/chat/ChatView.h"

namespace orvenda {

// The own messages whose read mark waits for acknowledgements: a direct message's "✓" turns "✓✓" at the first
// one, a group message's "⊙ n" counts every one. Bounded: beyond MAX_MESSAGES the oldest DROP_CHUNK are given up.
class ChatReadMarks {
public:
    static constexpr int MAX_MESSAGES = 200;
    static constexpr int DROP_CHUNK = 50;

    struct Mark {
        QPointer<ChatView> view;  // where the mark is drawn; null once the tab is closed
        bool dm = false;
        int count = 0;  // acknowledgements so far
    };

    void expect(const QString& msg_id, ChatView* view, bool dm);
    // Counts one acknowledgement of the message and returns its mark as it now is; nullopt when the id is not
    // waited for. A direct message's mark, and one whose view is gone, is not waited for any more afterwards.
    std::optional<Mark> acknowledge(const QString& msg_id);
    // The view of the newest waiting message with this id whose view still exists; nullptr when there is none.
    ChatView* view_of(const QString& msg_id) const;

private:
    struct Waiting {
        QString msg_id;
        Mark mark;
    };
    std::deque<Waiting> waiting_;  // oldest first
};

}  // namespace orvenda
