/*
 * Holds the picture texts in a map and their order in a queue; put and drop change both, so each
 * kept id stands once in each.
 */
#include "gui/chat/ChatPictureStore.h"

#include <algorithm>

namespace orvenda {

void ChatPictureStore::put(const QString& picture_id, const QString& base64) {
    if (!pictures_.count(picture_id)) order_.push_back(picture_id);
    pictures_[picture_id] = base64;
    while (static_cast<int>(order_.size()) > MAX_PICTURES) {
        pictures_.erase(order_.front());
        order_.pop_front();
    }
}

void ChatPictureStore::drop(const QString& picture_id) {
    // An unknown id ends here, as the erase below must not be given end().
    if (!pictures_.erase(picture_id)) return;
    order_.erase(std::find(order_.begin(), order_.end(), picture_id));
}

const QString* ChatPictureStore::find(const QString& picture_id) const {
    const auto it = pictures_.find(picture_id);
    return it == pictures_.end() ? nullptr : &it->second;
}

}  // namespace orvenda
