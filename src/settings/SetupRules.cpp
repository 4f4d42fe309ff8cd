/*
 * Checks texts entered in the setup and translates PTT keys between codes and names. Naming a key
 * and finding its code both read NAMED_KEYS, while RESOLVED_NAMES and ptt_key_choices() repeat
 * some of its names, so a changed spelling has to change in all three.
 */
#include "settings/SetupRules.h"

#include <QKeySequence>
#include <QRegularExpression>
#include <utility>

#include "base/MonitorList.h"

namespace orvenda {

MonitorClean clean_monitor_text(const QString& text) {
    MonitorClean out;
    QStringList kept;
    for (const QString& raw : text.split(QLatin1Char(','))) {
        const QString entry = raw.trimmed();
        // Blank parts, as between two commas, vanish without being reported in dropped.
        if (entry.isEmpty()) continue;
        if (is_monitor_entry(entry))
            kept << entry;
        else
            out.dropped << entry;
    }
    out.text = kept.join(QStringLiteral(", "));
    return out;
}

// An empty text passes, so the field may be left blank. Case does not matter: "jn48" and "JN48ab"
// fit, but "JN48a" does not, since the last two letters come as a pair.
bool is_locator(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[A-R]{2}[0-9]{2}([A-X]{2})?$"));
    return text.isEmpty() || pattern.match(text.toUpper()).hasMatch();
}

namespace {

// Names of keys that the learning and the drop-down share, with their codes.
const std::pair<int, const char*> NAMED_KEYS[] = {
    {Qt::Key_Space, "Leertaste"},
    {Qt::Key_Return, "Enter"},
    {Qt::Key_Enter, "Enter"},
    {Qt::Key_Control, "Strg (Ctrl)"},
    {Qt::Key_Alt, "Alt/Option"},
    {Qt::Key_Meta, "⌘ Cmd (Mac)"},
    {Qt::Key_Shift, "Shift"},
    {Qt::Key_CapsLock, "CapsLock"},
    {Qt::Key_Tab, "Tab"},
    {Qt::Key_Escape, "Escape"},
    {Qt::Key_Backspace, "Backspace"},
    {Qt::Key_Delete, "Delete"},
    {Qt::Key_Insert, "Insert"},
    {Qt::Key_Pause, "Pause"},
    {Qt::Key_Home, "Home"},
    {Qt::Key_End, "End"},
    {Qt::Key_PageUp, "PageUp"},
    {Qt::Key_PageDown, "PageDown"},
    {Qt::Key_Up, "↑ Pfeil hoch"},
    {Qt::Key_Down, "↓ Pfeil runter"},
    {Qt::Key_Left, "← Pfeil links"},
    {Qt::Key_Right, "→ Pfeil rechts"},
    {Qt::Key_ScrollLock, "ScrollLock"},
    {Qt::Key_NumLock, "NumLock"},
};

// The names a drop-down choice resolves to a code (the navigation keys only come from learning).
const char* const RESOLVED_NAMES[] = {"Leertaste", "Enter",  "Strg (Ctrl)", "Alt/Option", "⌘ Cmd (Mac)",
                                      "Shift",     "Tab",    "Escape",      "CapsLock",   "Backspace",
                                      "Delete",    "Insert", "Pause"};

}  // namespace

QString ptt_key_name(int key, const QString& text) {
    if (key == 0 || key == Qt::Key_unknown) return {};
    // Relies on consecutive codes for F1 to F12: Key_F5 is Key_F1 + 4 and gives "F5".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    // The table comes before the text because keys such as Return or Space bring a control
    // character or a blank, which makes no readable name.
    for (const auto& [code, name] : NAMED_KEYS)
        if (code == key) return QString::fromUtf8(name);
    if (!text.trimmed().isEmpty() && text.at(0).isPrint()) return text.toUpper();
    const QString portable = QKeySequence(key).toString(QKeySequence::PortableText);
    return portable.isEmpty() ? QStringLiteral("Key#%1").arg(key) : portable;
}

std::optional<int> ptt_key_code_for_name(const QString& name) {
    if (name.size() >= 2 && name.size() <= 3 && name.at(0) == QLatin1Char('F')) {
        bool ok = false;
        const int n = name.mid(1).toInt(&ok);
        // "F5" gives Key_F1 + 4. "F13" falls through to the names below and ends as nullopt.
        if (ok && n >= 1 && n <= 12) return Qt::Key_F1 + n - 1;
    }
    for (const char* known : RESOLVED_NAMES) {
        if (name != QString::fromUtf8(known)) continue;
        // "Enter" stands in the table twice; the first row wins, so it resolves to Key_Return, not
        // Key_Enter.
        for (const auto& [code, n] : NAMED_KEYS)
            if (name == QString::fromUtf8(n)) return code;
    }
    return std::nullopt;
}

// "Keine" is not in RESOLVED_NAMES, so ptt_key_code_for_name() gives nullopt for it.
QStringList ptt_key_choices() {
    QStringList out{QStringLiteral("Keine"), QStringLiteral("Leertaste"), QStringLiteral("Enter")};
    for (int i = 1; i <= 12; ++i) out << QStringLiteral("F%1").arg(i);
    out << QStringLiteral("Strg (Ctrl)") << QStringLiteral("Alt/Option") << QStringLiteral("⌘ Cmd (Mac)");
    return out;
}

}  // namespace orvenda
