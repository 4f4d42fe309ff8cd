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

QString reader_text(const QString& shown) {
    QString out;
    out.reserve(shown.size());
    for (int i = 0; i < shown.size(); ++i) {
        const uint c = shown.at(i).isHighSurrogate() && i + 1 < shown.size()
                           ? QChar::surrogateToUcs4(shown.at(i), shown.at(i + 1))
                           : shown.at(i).unicode();
        const int width = c > 0xFFFF ? 2 : 1;
        const QChar::Category cat = QChar::category(c);
        if (c == 0x2192 || c == 0x2794 || c == 0x27A1) {
            out += QStringLiteral(", ");
        } else if (cat == QChar::Symbol_Other || c == 0x00B7 || c == 0x2022 || c == 0x200D || c == 0xFE0F ||
                   c == 0x2502 || (c >= 0x2500 && c <= 0x25FF) || (c >= 0x1F1E6 && c <= 0x1F1FF)) {
            out += QLatin1Char(' ');
        } else {
            out += shown.mid(i, width);
        }
        i += width - 1;
    }
    QString s = out.simplified();
    s.replace(QStringLiteral(" ,"), QStringLiteral(","));
    while (s.contains(QStringLiteral(",,"))) s.replace(QStringLiteral(",,"), QStringLiteral(","));
    while (s.startsWith(QLatin1Char(',')) || s.startsWith(QLatin1Char(' '))) s.remove(0, 1);
    while (s.endsWith(QLatin1Char(',')) || s.endsWith(QLatin1Char(' '))) s.chop(1);
    return s;
}

}  // namespace orvenda
