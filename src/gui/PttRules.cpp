/*
 * Formats the transmit time and decides whether a key event belongs to the configured push-to-talk
 * key. Both functions keep no state, so the result depends on the arguments alone. The key test
 * goes from the most exact setting to the loosest, and the first one that applies decides.
 */
#include "gui/PttRules.h"

#include <Qt>
#include <cmath>
#include <initializer_list>

namespace orvenda {

QString tx_time_text(double elapsed_seconds) {
    // Zero, negative and NaN input all fail the comparison and give 00:00. 65.9 is floored to 65
    // and becomes 01:05; 6000 becomes 100:00, as the width of two is only a minimum.
    const long long whole = elapsed_seconds > 0 ? static_cast<long long>(std::floor(elapsed_seconds)) : 0;
    return QStringLiteral("%1:%2").arg(whole / 60, 2, 10, QLatin1Char('0')).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

namespace {

// `known` separates a table name that is not this key from a name the table lacks; only the latter
// lets the caller try a single character.
bool named_key_matches(const QString& name, int key, bool& known) {
    known = true;
    auto any = [key](std::initializer_list<int> keys) {
        for (int k : keys)
            if (k == key) return true;
        return false;
    };
#ifdef Q_OS_MACOS
    // Qt on macOS reports the Command key as Control and the Control key as Meta.
    const int ctrl = Qt::Key_Meta, cmd = Qt::Key_Control;
#else
    const int ctrl = Qt::Key_Control, cmd = Qt::Key_Meta;
#endif
    if (name == QLatin1String("Leertaste")) return key == Qt::Key_Space;
    if (name == QLatin1String("Enter")) return any({Qt::Key_Return, Qt::Key_Enter});
    if (name == QLatin1String("Strg (Ctrl)")) return key == ctrl;
    if (name == QLatin1String("Alt/Option")) return key == Qt::Key_Alt;
    if (name == QStringLiteral("⌘ Cmd (Mac)")) return key == cmd;
    if (name == QLatin1String("Shift")) return key == Qt::Key_Shift;
    if (name == QLatin1String("Tab")) return key == Qt::Key_Tab;
    if (name == QLatin1String("Escape")) return key == Qt::Key_Escape;
    if (name == QLatin1String("CapsLock")) return key == Qt::Key_CapsLock;
    if (name == QLatin1String("Backspace")) return key == Qt::Key_Backspace;
    if (name == QLatin1String("Delete")) return key == Qt::Key_Delete;
    if (name == QLatin1String("Insert")) return key == Qt::Key_Insert;
    if (name == QLatin1String("Pause")) return key == Qt::Key_Pause;
    if (name.size() >= 2 && name.size() <= 3 && name.at(0) == QLatin1Char('F')) {
        bool ok = false;
        const int n = name.mid(1).toInt(&ok);
        // Qt numbers the function keys in sequence, so F5 is Key_F1 + 4. F0 or F13 stays unknown.
        if (ok && n >= 1 && n <= 12) return key == Qt::Key_F1 + (n - 1);
    }
    known = false;
    return false;
}

}  // namespace

bool ptt_key_matches(const QString& ptt_key, std::optional<int> ptt_key_code, int event_key) {
    if (ptt_key == QLatin1String("Keine")) return false;
    if (ptt_key_code) return *ptt_key_code == event_key;
    bool known = false;
    const bool named = named_key_matches(ptt_key, event_key, known);
    if (known) return named;
    // Qt's codes for Latin letters and digits equal their upper-case Unicode value: "t" becomes T,
    // 0x54, which is Key_T.
    if (ptt_key.size() == 1) return event_key == static_cast<int>(ptt_key.toUpper().at(0).unicode());
    return false;
}

}  // namespace orvenda
