#pragma once

#include <QStringList>
#include <QTextBrowser>
#include <QTextCursor>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace orvenda {

// One conversation of the chat window: a read-only rich-text view of bubbles, system lines and invitation
// banners. It keeps at most MAX_VIEW_ENTRIES of them; the oldest go first. Clicking a link never loads anything
// into the view: the window decides what a target does.
class ChatView : public QTextBrowser {
    Q_OBJECT
public:
    // Bubbles, lines and banners per view; what is older is removed from the view (and its pictures), the
    // oldest TRIM_CHUNK at once, so that a long conversation does not pay a removal for every new bubble.
    static constexpr int MAX_VIEW_ENTRIES = 300;
    static constexpr int TRIM_CHUNK = 50;
    // "At the end": within this many pixels of the bottom.
    static constexpr int NEAR_END_PX = 30;

    enum class Kind { Group, Direct, TgChat, Room };
    ChatView(Kind kind, QWidget* parent = nullptr);

    Kind kind;
    QString dm_call;              // Direct
    bool opened_by_peer = false;  // Direct: opened by a received message, not by the operator
    std::uint32_t tg = 0;         // TgChat
    QString room_id;              // Room

    // Appends markup as one entry; `store_index` (-1: none) and `pictures` are handed to `on_dropped` when the
    // entry is removed to keep the bound.
    void append_entry(const QString& html, int store_index = -1, const QStringList& pictures = {});
    int entries() const { return static_cast<int>(entries_.size()); }
    void clear_entries();
    std::function<void(int store_index, const QStringList& pictures)> on_dropped;

    bool near_end() const;
    // Moves to the end once the current burst of appends is drawn (one layout for many bubbles).
    void scroll_to_end();

    // Replaces the text of the first link with this target by `html`; false when no such link exists. The
    // reader's scroll position is kept (at the end stays at the end).
    bool replace_link(const QString& target, const QString& html);
    bool has_link(const QString& target) const;
    // The store index of the bubble at a view position (time stamp link under it, the block or up to 14 blocks
    // before it, else the newest bubble).
    std::optional<int> message_at(const QPoint& viewport_pos) const;

    void set_font_px(int px);

protected:
    // Nothing from outside the view: no files, no network. Only our own picture resources.
    QVariant loadResource(int type, const QUrl& name) override;
    bool viewportEvent(QEvent* event) override;
    // Tab leaves the conversation: the browser would step from link to link through the bubbles, each stop
    // silent to a screen reader.
    bool focusNextPrevChild(bool next) override;

private:
    std::optional<std::pair<int, int>> _find_link(const QString& target) const;
    void _trim();

    struct Entry {
        QTextCursor start;
        int store_index;
        QStringList pictures;
    };
    std::deque<Entry> entries_;
    bool scroll_pending_ = false;
};

}  // namespace orvenda
