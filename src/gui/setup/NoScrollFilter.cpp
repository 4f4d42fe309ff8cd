/*
 * Keeps the mouse wheel from changing spin boxes, combo boxes and sliders that lack keyboard
 * focus, and passes the wheel to the nearest enclosing scroll area instead.
 */
#include "gui/setup/NoScrollFilter.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QWheelEvent>

namespace orvenda {

namespace {

bool is_value_widget(const QObject* o) {
    return qobject_cast<const QAbstractSpinBox*>(o) || qobject_cast<const QComboBox*>(o) ||
           qobject_cast<const QAbstractSlider*>(o);
}

}  // namespace

// Covers the widgets that exist below root at the time of the call; ones added later need another
// call.
void NoScrollFilter::install_below(QWidget* root, NoScrollFilter* filter) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!is_value_widget(w)) continue;
        // A scroll area's own scroll bars are sliders too; they keep their wheel.
        if (qobject_cast<QAbstractScrollArea*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr) &&
            w->inherits("QScrollBar"))
            continue;
        // Leaves out focus by wheel, which would otherwise let scrolling focus a widget and so get
        // past the hasFocus test in eventFilter.
        w->setFocusPolicy(Qt::StrongFocus);
        w->installEventFilter(filter);
    }
}

bool NoScrollFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !is_value_widget(watched)) return QObject::eventFilter(watched, event);
    auto* w = static_cast<QWidget*>(watched);
    if (w->hasFocus()) return false;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // A new event is needed because the local position must be in the viewport's
            // coordinates.
            QWheelEvent copy(area->viewport()->mapFromGlobal(wheel->globalPosition().toPoint()),
                             wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                             wheel->modifiers(), wheel->phase(), wheel->inverted());
            QCoreApplication::sendEvent(area->viewport(), &copy);
            return true;
        }
    }
    // With no scroll area around it, the wheel event is swallowed and the value stays.
    return true;
}

}  // namespace orvenda
