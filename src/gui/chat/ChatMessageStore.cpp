/*
 * Keeps the drawn bubbles in a map under indices that only count up, so the index of a dropped
 * bubble does not come to mean a later one.
 */
#include "gui/chat/ChatMessageStore.h"

#include <utility>

namespace orvenda {

int ChatMessageStore::add(StoredMessage message) {
    const int index = next_index_++;
    entries_[index] = std::move(message);
    return index;
}

void ChatMessageStore::drop(int index) {
    entries_.erase(index);
}

const StoredMessage* ChatMessageStore::find(int index) const {
    const auto it = entries_.find(index);
    return it == entries_.end() ? nullptr : &it->second;
}

ChatView* ChatMessageStore::view_of(const QString& msg_id) const {
    // Indices ascend in the order of adding, so the first match is the oldest.
    for (const auto& [index, e] : entries_)
        if (e.msg_id == msg_id && e.view) return e.view;
    return nullptr;
}

}  // namespace orvenda
