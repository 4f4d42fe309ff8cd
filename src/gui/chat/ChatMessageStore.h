#pragma once

#include <QPointer>
#include <QString>
#include <cstddef>
#include <map>

#include "gui/chat/ChatView.h"

namespace orvenda {

// What the bubble menu, the reply bar and the reactions need of a bubble once it is drawn.
struct StoredMessage {
    QString from;
    QString text;  // the first 80 characters: what copying copies and a reply quotes
    QString msg_id;
    QPointer<ChatView> view;
    bool is_image = false;
};

// One entry per bubble still in a view, by the bubble's store index (the number its time-stamp link carries). A
// view hands the index back when it drops the bubble, so the store never holds more than the views show.
class ChatMessageStore {
public:
    // Keeps the message under a new index, counted up from 0, and returns the index.
    int add(StoredMessage message);
    void drop(int index);

    // nullptr when no bubble of that index is kept.
    const StoredMessage* find(int index) const;
    // The view of the oldest kept bubble with this id whose view still exists; nullptr when there is none.
    ChatView* view_of(const QString& msg_id) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::map<int, StoredMessage> entries_;
    int next_index_ = 0;
};

}  // namespace orvenda
