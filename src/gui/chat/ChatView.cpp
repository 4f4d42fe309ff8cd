#include "gui/chat/ChatView.h"

#include <QHelpEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolTip>
#include <vector>

#include "base/Constants.h"

namespace orvenda {

ChatView::ChatView(Kind k, QWidget* parent) : QTextBrowser(parent), kind(k) {
    setReadOnly(true);
    setOpenLinks(false);
    setTabChangesFocus(true);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    document()->setUndoRedoEnabled(false);
    setStyleSheet(
        QStringLiteral("QTextBrowser { background: %1; color: %2; border: none; }").arg(color("bg"), color("text")));
}

void ChatView::set_font_px(int px) {
    QFont f = font();
    f.setPixelSize(px);
    setFont(f);
    document()->setDefaultFont(f);
}

QVariant ChatView::loadResource(int type, const QUrl& name) {
    // The document's own resources (our thumbnails) are found before this is asked; anything else is refused.
    Q_UNUSED(type);
    Q_UNUSED(name);
    return QVariant();
}

bool ChatView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = cursorForPosition(help->pos()).charFormat().toolTip();
        if (tip.isEmpty())
            QToolTip::hideText();
        else  // callsigns from outside: shown as plain text
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(tip), viewport());
        return true;
    }
    return QTextBrowser::viewportEvent(event);
}

void ChatView::append_entry(const QString& html, int store_index, const QStringList& pictures) {
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    // The start of the entry, kept by the document as it changes (marks and badges rewritten in place).
    QTextCursor start(document());
    start.setPosition(end.position());
    start.setKeepPositionOnInsert(true);
    end.insertHtml(html);
    end.insertBlock();
    entries_.push_back({start, store_index, pictures});
    if (static_cast<int>(entries_.size()) > MAX_VIEW_ENTRIES) _trim();
}

void ChatView::_trim() {
    std::vector<Entry> gone;
    while (static_cast<int>(entries_.size()) > MAX_VIEW_ENTRIES - TRIM_CHUNK) {
        gone.push_back(entries_.front());
        entries_.pop_front();
    }
    for (const Entry& e : gone)
        if (on_dropped) on_dropped(e.store_index, e.pictures);

    // Removing text would free neither the character formats the removed bubbles made (each bubble's links are
    // new formats) nor the names of their pictures: a document keeps both until it is cleared. So the kept
    // entries are copied out in one piece, the document is cleared and they go back in, with their marks and
    // badges as they are now and at the same distances from each other.
    const auto url = [](const QString& id) { return QUrl(QStringLiteral("chatimg:") + id); };
    const int base = entries_.front().start.position();
    QTextCursor c(document());
    c.setPosition(base);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    const QTextDocumentFragment kept = c.selection();
    std::vector<int> offsets;
    std::vector<std::pair<QString, QVariant>> pictures;
    for (const Entry& e : entries_) {
        offsets.push_back(e.start.position() - base);
        for (const QString& id : e.pictures)
            pictures.emplace_back(id, document()->resource(QTextDocument::ImageResource, url(id)));
    }
    const QFont font = document()->defaultFont();  // held by the formats that clear() drops
    document()->clear();
    document()->setDefaultFont(font);
    for (const auto& [id, image] : pictures) document()->addResource(QTextDocument::ImageResource, url(id), image);
    QTextCursor(document()).insertFragment(kept);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        QTextCursor start(document());
        start.setPosition(offsets[i]);
        start.setKeepPositionOnInsert(true);
        entries_[i].start = start;
    }
}

void ChatView::clear_entries() {
    for (const Entry& e : entries_) {
        if (on_dropped) on_dropped(e.store_index, e.pictures);
        for (const QString& id : e.pictures)
            document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("chatimg:") + id), QVariant());
    }
    entries_.clear();
    clear();
}

bool ChatView::near_end() const {
    const QScrollBar* bar = verticalScrollBar();
    return bar->maximum() - bar->value() <= NEAR_END_PX;
}

void ChatView::scroll_to_end() {
    if (scroll_pending_) return;
    scroll_pending_ = true;
    QTimer::singleShot(0, this, [this] {
        scroll_pending_ = false;
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    });
}

std::optional<std::pair<int, int>> ChatView::_find_link(const QString& target) const {
    // Newest first: marks and badges change on recent bubbles. Ids are unique, so the first found is the one.
    for (QTextBlock block = document()->lastBlock(); block.isValid(); block = block.previous()) {
        int start = -1, end = -1;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid()) continue;
            if (f.charFormat().isAnchor() && f.charFormat().anchorHref() == target) {
                if (start < 0) start = f.position();
                end = f.position() + f.length();
            } else if (start >= 0) {
                break;
            }
        }
        if (start >= 0) return std::make_pair(start, end);
    }
    return std::nullopt;
}

bool ChatView::has_link(const QString& target) const {
    return _find_link(target).has_value();
}

bool ChatView::replace_link(const QString& target, const QString& html) {
    const auto range = _find_link(target);
    if (!range) return false;
    const bool at_end = near_end();
    const int pos = verticalScrollBar()->value();
    QTextCursor c(document());
    c.setPosition(range->first);
    c.setPosition(range->second, QTextCursor::KeepAnchor);
    c.insertHtml(html);
    if (at_end)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    else
        verticalScrollBar()->setValue(pos);
    return true;
}

namespace {

// The last "rmsg:<digits>" link of a block.
std::optional<int> last_rmsg(const QTextBlock& block) {
    std::optional<int> found;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (!f.isValid() || !f.charFormat().isAnchor()) continue;
        const QString href = f.charFormat().anchorHref();
        static const QRegularExpression rmsg(QStringLiteral("^rmsg:(\\d+)$"));
        const auto m = rmsg.match(href);
        if (m.hasMatch()) found = m.captured(1).toInt();
    }
    return found;
}

}  // namespace

std::optional<int> ChatView::message_at(const QPoint& viewport_pos) const {
    const QString href = anchorAt(viewport_pos);
    if (href.startsWith(QLatin1String("rmsg:"))) {
        bool ok = false;
        const int n = href.mid(5).toInt(&ok);
        if (ok) return n;
    }
    QTextBlock block = cursorForPosition(viewport_pos).block();
    for (int i = 0; i < 15 && block.isValid(); ++i, block = block.previous())
        if (const auto n = last_rmsg(block)) return n;
    for (QTextBlock b = document()->lastBlock(); b.isValid(); b = b.previous())
        if (const auto n = last_rmsg(b)) return n;
    return std::nullopt;
}

bool ChatView::focusNextPrevChild(bool next) {
    return QWidget::focusNextPrevChild(next);
}

}  // namespace orvenda
