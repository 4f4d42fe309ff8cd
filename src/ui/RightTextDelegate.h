#pragma once

#include <QColor>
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

private:
    QColor dim_;
};

}  // namespace orvenda
