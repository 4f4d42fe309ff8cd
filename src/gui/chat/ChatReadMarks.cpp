/*
 * Keeps the waiting marks in a queue in sending order; an acknowledgement goes to the oldest entry
 * with its id, which is then counted up or taken out.
 */
#include "gui/chat/ChatReadMarks.h"

#include <algorithm>

namespace orvenda {

void ChatReadMarks::expect(const QString& msg_id, ChatView* view, bool dm) {
    waiting_.push_back({msg_id, {view, dm, 0}});
    // The 201st entry removes 50 and leaves 151.
    if (static_cast<int>(waiting_.size()) > MAX_MESSAGES)
        waiting_.erase(waiting_.begin(), waiting_.begin() + DROP_CHUNK);
}

std::optional<ChatReadMarks::Mark> ChatReadMarks::acknowledge(const QString& msg_id) {
    const auto it =
        std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.msg_id == msg_id; });
    if (it == waiting_.end()) return std::nullopt;
    if (!it->mark.view || it->mark.dm) {
        // Copied first, because the erase destroys the entry it points to.
        const Mark mark = it->mark;
        waiting_.erase(it);
        return mark;
    }
    ++it->mark.count;
    return it->mark;
}

ChatView* ChatReadMarks::view_of(const QString& msg_id) const {
    for (auto it = waiting_.rbegin(); it != waiting_.rend(); ++it)
        if (it->msg_id == msg_id && it->mark.view) return it->mark.view;
    return nullptr;
}

}  // namespace orvenda
