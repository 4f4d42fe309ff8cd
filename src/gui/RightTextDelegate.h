#pragma once

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace orvenda {

// Draws list rows as the list's style would and adds a right-aligned second text (running time, duration,
// count) read from ROLE_RIGHT_TEXT.
class RightTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int ROLE_RIGHT_TEXT = Qt::UserRole + 1;
    static constexpr int RIGHT_MARGIN = 8;

    explicit RightTextDelegate(QColor dim_color = QColor(), QObject* parent = nullptr);

    QColor dim_color() const { return dim_; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Leading pictographs drawn so far, one picture per pictograph and font size.
    int cached_pictographs() const { return int(pictographs_.size()); }

private:
    // A row text's leading pictograph ("🔊 N1ABC ...") as a picture made once: a colour emoji font decodes its
    // bitmap each time the glyph is drawn, which made repainting a busy live list cost more than the feed.
    QPixmap _pictograph(const QString& glyph, const QFont& font, const QColor& pen) const;

    QColor dim_;
    mutable QHash<QString, QPixmap> pictographs_;
};

}  // namespace orvenda
