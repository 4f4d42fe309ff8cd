#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace orvenda {

// What the setup dialog checks before it accepts the operator's input. Pure, so it is tested without a window.

// A monitor list with the entries that are talk groups kept in their order ("262, 91") and the others named.
struct MonitorClean {
    QString text;
    QStringList dropped;
};
MonitorClean clean_monitor_text(const QString& text);

// Empty, or a Maidenhead field and square ("JN58"), optionally with the subsquare ("JN58VD"); any case.
bool is_locator(const QString& text);

// The PTT key names of the learning: "Leertaste", "F5", "Home", a printable character in upper case, the key's
// portable name otherwise; empty for Qt::Key_unknown and 0, which the learning ignores.
QString ptt_key_name(int key, const QString& text);

// The key code stored with a PTT key name chosen from the drop-down; nullopt for "Keine" and unknown names.
std::optional<int> ptt_key_code_for_name(const QString& name);

// The PTT key drop-down's fixed entries, in order.
QStringList ptt_key_choices();

}  // namespace orvenda
