#include "gui/RightTextDelegate.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <algorithm>

#include "base/Constants.h"

namespace orvenda {

RightTextDelegate::RightTextDelegate(QColor dim_color, QObject* parent)
    : QStyledItemDelegate(parent),
      dim_(dim_color.isValid() ? dim_color : QColor(COLORS.value(QStringLiteral("text_dim")))) {}

void RightTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // A row's own background (the live list's green) under the style's drawing: a list with an item style
    // sheet would otherwise leave it out.
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.userType() == QMetaType::QColor)
        painter->fillRect(option.rect, background.value<QColor>());
    else if (background.userType() == QMetaType::QBrush)
        painter->fillRect(option.rect, background.value<QBrush>());
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // "🔊 TEXT": the pictograph comes from a picture, the rest is drawn as text beside it.
    if (opt.text.size() > 3 && opt.text.at(0).isHighSurrogate() && opt.text.at(2) == QLatin1Char(' ') &&
        !(opt.features & QStyleOptionViewItem::HasDecoration)) {
        const QPixmap picture = _pictograph(opt.text.left(2), opt.font, opt.palette.color(QPalette::Text));
        opt.icon = QIcon(picture);
        opt.decorationSize = picture.size() / picture.devicePixelRatio();
        opt.features |= QStyleOptionViewItem::HasDecoration;
        opt.text = opt.text.mid(3);
    }
    const QWidget* widget = opt.widget;
    (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const QString right = index.data(ROLE_RIGHT_TEXT).toString();
    if (right.isEmpty()) return;
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(selected ? QColor(COLORS.value(QStringLiteral("text"))) : dim_);
    const QVariant font = index.data(Qt::FontRole);
    painter->setFont(font.isValid() ? font.value<QFont>() : option.font);
    painter->drawText(option.rect.adjusted(0, 0, -RIGHT_MARGIN, 0), Qt::AlignRight | Qt::AlignVCenter, right);
    painter->restore();
}

QPixmap RightTextDelegate::_pictograph(const QString& glyph, const QFont& font, const QColor& pen) const {
    const QString key = glyph + QLatin1Char('/') + font.key();
    const auto it = pictographs_.constFind(key);
    if (it != pictographs_.cend()) return it.value();
    const QFontMetrics fm(font);
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap picture(QSize(std::max(1, fm.horizontalAdvance(glyph)), std::max(1, fm.height())) * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setFont(font);
        p.setPen(pen);
        p.drawText(QRect(QPoint(0, 0), picture.size() / dpr), Qt::AlignCenter, glyph);
    }
    // A handful of pictographs and font sizes; a feed text that starts with one adds at most a bounded few.
    if (pictographs_.size() < 64) pictographs_.insert(key, picture);
    return picture;
}

}  // namespace orvenda
