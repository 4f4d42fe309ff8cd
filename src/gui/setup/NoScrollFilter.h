#pragma once

#include <QObject>

namespace orvenda {

// A wheel turn over an unfocused number field, drop-down or slider scrolls the enclosing page instead of
// changing the value; without a scroll area around it the turn is dropped. Every other event passes.
class NoScrollFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Installs the filter on every number field, drop-down and slider below `root`, and lets them take focus by
    // click and Tab.
    static void install_below(QWidget* root, NoScrollFilter* filter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace orvenda
