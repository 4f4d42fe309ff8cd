/*
 * Lets the base class paint the row and then draws the second text over it at the right edge.
 */
#include "ui/RightTextDelegate.h"

#include <QPainter>

#include "app/Constants.h"

namespace orvenda {

RightTextDelegate::RightTextDelegate(QColor dim_color, QObject* parent)
    : QStyledItemDelegate(parent),
      dim_(dim_color.isValid() ? dim_color : QColor(COLORS.value(QStringLiteral("text_dim")))) {}

void RightTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    const QString right = index.data(ROLE_RIGHT_TEXT).toString();
    if (right.isEmpty()) return;
    // The painter is shared with the rows that follow, so pen and font must be restored.
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(selected ? QColor(COLORS.value(QStringLiteral("text"))) : dim_);
    // An item's own font wins over the view's, so both texts match in size.
    const QVariant font = index.data(Qt::FontRole);
    painter->setFont(font.isValid() ? font.value<QFont>() : option.font);
    painter->drawText(option.rect.adjusted(0, 0, -RIGHT_MARGIN, 0), Qt::AlignRight | Qt::AlignVCenter, right);
    painter->restore();
}

}  // namespace orvenda
