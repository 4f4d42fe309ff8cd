/*
 * Gives assistive technology a reading of the level meter: Qt calls the factory for an object, and
 * a meter gets an interface that presents it as a read-only progress bar from 0 to 100.
 */
#include "gui/AccessibleMeter.h"

#include <QAccessibleWidget>

#include "gui/VUMeterWidget.h"

namespace orvenda {

namespace {

class AccessibleMeter : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleMeter(VUMeterWidget* meter) : QAccessibleWidget(meter, QAccessible::ProgressBar) {}

    // The explicit cast matters: with two base classes the value interface lies at its own
    // address, and a void pointer carries no type to adjust it later.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return meter()->db_text();
        return QAccessibleWidget::text(t);
    }
    // A meter value of 0.756 is reported as 76.
    QVariant currentValue() const override { return qRound(meter()->value() * 100); }
    void setCurrentValue(const QVariant&) override {}  // the level is measured, not set
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    VUMeterWidget* meter() const { return static_cast<VUMeterWidget*>(widget()); }
};

}  // namespace

QAccessibleInterface* accessible_meter_factory(const QString& class_name, QObject* object) {
    // Qt's class name includes the namespace. A null result leaves other objects to the remaining
    // factories.
    if (class_name == QLatin1String("orvenda::VUMeterWidget") && object && object->isWidgetType())
        return new AccessibleMeter(static_cast<VUMeterWidget*>(object));
    return nullptr;
}

}  // namespace orvenda
