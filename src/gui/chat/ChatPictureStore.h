#pragma once

#include <QString>
#include <cstddef>
#include <deque>
#include <map>

namespace orvenda {

// The received pictures the viewer can still open, as their Base64 text by picture id. Each may be as large as
// the decode bound allows, so only the newest MAX_PICTURES are kept; older bubbles keep their thumbnail only.
class ChatPictureStore {
public:
    static constexpr int MAX_PICTURES = 50;

    // Keeps the picture as the newest one; the oldest goes beyond the bound.
    void put(const QString& picture_id, const QString& base64);
    // The picture's bubble is gone.
    void drop(const QString& picture_id);

    // nullptr when the picture is not (or no longer) kept.
    const QString* find(const QString& picture_id) const;
    bool contains(const QString& picture_id) const { return pictures_.count(picture_id) > 0; }
    std::size_t size() const { return pictures_.size(); }
    // The id of the picture kept last; empty when none is kept.
    QString newest() const { return order_.empty() ? QString() : order_.back(); }

private:
    std::map<QString, QString> pictures_;
    std::deque<QString> order_;  // the ids kept, oldest first
};

}  // namespace orvenda
