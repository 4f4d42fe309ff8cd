/*
 * Keeps a capped queue of acknowledgements per view, filled by hold() and emptied whole by take();
 * the view pointer serves as a map key and is not dereferenced.
 */
#include "gui/chat/ChatAckQueue.h"

namespace orvenda {

void ChatAckQueue::hold(const ChatView* view, const QString& msg_id, const QString& sender) {
    std::deque<Ack>& queue = held_[view];
    queue.push_back({msg_id, sender});
    if (static_cast<int>(queue.size()) > MAX_PER_VIEW) queue.pop_front();
}

std::vector<ChatAckQueue::Ack> ChatAckQueue::take(const ChatView* view) {
    const auto it = held_.find(view);
    if (it == held_.end()) return {};
    std::vector<Ack> out(it->second.begin(), it->second.end());
    held_.erase(it);
    return out;
}

}  // namespace orvenda
