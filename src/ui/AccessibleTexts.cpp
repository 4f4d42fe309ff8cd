/*
 * Supplies the names and descriptions that assistive tools read for widgets, in German or English.
 * One fixed table maps a key to a name and the same key with ".desc" to a description;
 * accessible_text() picks the language at the moment of the call, and the two setters put the
 * result on a widget. A widget keeps the text it was given, so after a change of language the
 * setters have to run again.
 */
#include "ui/AccessibleTexts.h"

#include <QHash>
#include <QWidget>

#include "i18n/Lang.h"

namespace orvenda {

namespace {

struct Entry {
    const char* de;
    const char* en;
};

const QHash<QString, Entry>& table() {
    // Built once, on the first call, and shared read-only afterwards.
    static const QHash<QString, Entry> t = {
        {"tg_info", {"Status und Sprechgruppe", "State and talk group"}},
        {"tg_info.desc", {"Klick zeigt die aktiven Zuhörer", "Click shows the active listeners"}},
        {"talker", {"Sprecher", "Talker"}},
        {"talker.desc",
         {"Rufzeichen der sprechenden Station; Klick öffnet ihr Dashboard",
          "Callsign of the talking station; click opens its dashboard"}},
        {"talker_name", {"Name des Sprechers", "Talker's name"}},
        {"talker_name.desc", {"Vorname aus dem Namensverzeichnis", "First name from the name directory"}},
        {"location", {"Standort", "Location"}},
        {"location.desc", {"Standort der sprechenden Station", "Location of the talking station"}},
        {"distance", {"Entfernung", "Distance"}},
        {"distance.desc", {"Entfernung zur sprechenden Station", "Distance to the talking station"}},
        {"tg_badge", {"Aktive TG", "Active TG"}},
        {"tg_badge.desc", {"Scan oder die aktive Sprechgruppe", "Scan or the active talk group"}},
        {"tg_grid", {"Monitor TGs", "Monitor TGs"}},
        {"tg_grid.desc",
         {"Beobachtete Sprechgruppen; Klick wechselt dorthin", "Monitored talk groups; a click switches there"}},
        {"tg_button", {"TG %1", "TG %1"}},
        {"tg_button.desc", {"Zu dieser Sprechgruppe wechseln", "Switch to this talk group"}},
        {"e_tg", {"TG Nummer", "TG number"}},
        {"e_tg.desc",
         {"Nummer der Sprechgruppe; Enter wählt sie (Strg+T)", "Talk group number; Return selects it (Ctrl+T)"}},
        {"select", {"TG wählen", "Select TG"}},
        {"select.desc", {"Wechselt zur eingegebenen Sprechgruppe", "Switches to the talk group entered"}},
        {"scan", {"Scan", "Scan"}},
        {"scan.desc", {"Zurück in den Scan-Modus (Strg+G)", "Back to scan mode (Ctrl+G)"}},
        {"hold", {"TG halten", "Hold TG"}},
        {"qsy", {"QSY", "QSY"}},
        {"ptt", {"Sendetaste", "Push to talk"}},
        {"ptt.desc",
         {"Gedrückt halten oder umschalten zum Senden; zeigt die Sendezeit",
          "Hold or toggle to transmit; shows the transmit time"}},
    };
    return t;
}

}  // namespace

QString accessible_text(const char* key) {
    // constFind() adds nothing to the table. An unknown key gives an empty string, which
    // set_accessible() uses to tell that a description is absent.
    const auto it = table().constFind(QLatin1String(key));
    if (it == table().constEnd()) return QString();
    // Languages other than "de" get the English text. The literals contain umlauts, so they are
    // read as UTF-8.
    return QString::fromUtf8(Lang::current() == QLatin1String("de") ? it->de : it->en);
}

void set_accessible(QWidget* widget, const char* key) {
    widget->setAccessibleName(accessible_text(key));
    const QString desc = accessible_text((QByteArray(key) + ".desc").constData());
    // "hold" and "qsy" have no ".desc" entry; for them the description already on the widget
    // stays.
    if (!desc.isEmpty()) widget->setAccessibleDescription(desc);
}

void set_accessible_value(QWidget* widget, const char* key, const QString& value) {
    const QString name = accessible_text(key);
    // With key "talker" in English, " AB " is announced as "Talker: AB"; a blank value leaves
    // plain "Talker", without a dangling colon.
    const QString shown = value.trimmed();
    widget->setAccessibleName(shown.isEmpty() ? name : name + QStringLiteral(": ") + shown);
}

}  // namespace orvenda
