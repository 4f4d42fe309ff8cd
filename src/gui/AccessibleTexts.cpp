#include "gui/AccessibleTexts.h"

#include <QWidget>

#include "i18n/Lang.h"

namespace orvenda {

QString accessible_text(const char* key) {
    return ::tr((QByteArray("acc.") + key).constData());
}

void set_accessible(QWidget* widget, const char* key) {
    widget->setAccessibleName(accessible_text(key));
    // Only keys with a description have one; a missing key comes back as itself.
    const QByteArray desc_key = QByteArray("acc.") + key + ".desc";
    const QString desc = ::tr(desc_key.constData());
    if (desc != QLatin1String(desc_key)) widget->setAccessibleDescription(desc);
}

void set_accessible_value(QWidget* widget, const char* key, const QString& value) {
    const QString name = accessible_text(key);
    const QString shown = value.trimmed();
    widget->setAccessibleName(shown.isEmpty() ? name : name + QStringLiteral(": ") + shown);
}

}  // namespace orvenda
