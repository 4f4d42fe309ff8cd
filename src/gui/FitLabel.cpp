/*
 * Measures the text against the room inside the label and paints either the whole text or a
 * shortened form, while text() stays unchanged. Changes to sample, floor or font call
 * updateGeometry(), so that the layout asks for minimumSizeHint() again.
 */
#include "gui/FitLabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "gui/OutsideText.h"

namespace orvenda {

// Plain text only: the widths are measured on the raw string, and markup would be counted as
// visible characters.
FitLabel::FitLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
}

void FitLabel::set_min_sample(const QString& sample) {
    sample_ = sample;
    updateGeometry();
}

void FitLabel::set_floor(QSize floor) {
    floor_ = floor;
    updateGeometry();
}

// A negative indent, Qt's default, counts as none.
QString FitLabel::shown_text() const {
    const int room = contentsRect().width() - 2 * margin() - (indent() > 0 ? indent() : 0);
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, room));
}

// With a text of 200 px, a sample of 80 px and no margins the width is 80 + 2 = 82; a floor of 100
// raises it to 100.
QSize FitLabel::minimumSizeHint() const {
    ensurePolished();
    const QFontMetrics fm = fontMetrics();
    const int whole = fm.horizontalAdvance(text());
    const int part = sample_.isEmpty() ? whole : std::min(whole, fm.horizontalAdvance(sample_));
    const QMargins m = contentsMargins();
    const int w = part + m.left() + m.right() + 2 * margin() + 2;  // + 2: rounding of the glyph edges
    const int h = fm.height() + m.top() + m.bottom() + 2 * margin();
    return {std::max(w, floor_.width()), std::max(h, floor_.height())};
}

void FitLabel::paintEvent(QPaintEvent* event) {
    const QString shown = shown_text();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    // Skips QLabel's painting, which would draw the whole text under the shortened one.
    QFrame::paintEvent(event);  // frame and style-sheet background
    QPainter p(this);
    style()->drawItemText(&p, contentsRect().adjusted(margin(), margin(), -margin(), -margin()),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

void FitLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    update_fit_tooltip(this);
}

void FitLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        update_fit_tooltip(this);
    }
}

}  // namespace orvenda
