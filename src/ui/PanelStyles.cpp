/*
 * Pure helpers that turn numbers, callsigns and states into the sizes, texts and style sheets of
 * the panels. They keep no state and touch no widget, so a caller applies the result itself and
 * asks again when the font factor or the state changes. The usual path runs from a percentage
 * through font_factor to scaled_size, whose result goes into a style string. Colours come from the
 * shared palette, apart from some fixed text and hover shades.
 */
#include "ui/PanelStyles.h"

#include <cmath>

#include "app/Constants.h"

namespace orvenda {

int scaled_size(int base, int min, double factor) {
    // Rounds down before the minimum is applied: base 13 at factor 1.25 gives 16.25 and so 16,
    // while at 0.5 it gives 6, which a minimum of 10 lifts to 10.
    const int v = static_cast<int>(std::floor(base * factor));
    return v < min ? min : v;
}

double font_factor(int scale_percent) {
    // Both limits are valid themselves, so 50 gives 0.5 and 200 gives 2.0; a value of 0 or 201
    // falls back to 1.0 and is not clamped to the nearer limit.
    if (scale_percent < 50 || scale_percent > 200) scale_percent = 100;
    return scale_percent / 100.0;
}

QString base_call(const QString& call) {
    // Cuts first and trims afterwards, so blanks before the dash go too: " ab1cd -7" becomes
    // "AB1CD". A text that starts with a dash gives an empty string.
    return call.section(QLatin1Char('-'), 0, 0).trimmed().toUpper();
}

int talker_font_px(int length) {
    // The steps are inclusive upper bounds, tested from short to long: 8 characters still get 42,
    // 9 get 36, and anything over 13 gets 24.
    if (length <= 6) return 48;
    if (length <= 8) return 42;
    if (length <= 10) return 36;
    if (length <= 13) return 30;
    return 24;
}

QString distance_text(double km) {
    if (km < 1.0) return QStringLiteral("< 1 km");
    // Cuts off the fraction and does not round, so 12.9 shows as "12 km".
    return QStringLiteral("%1 km").arg(static_cast<long long>(std::floor(km)));
}

std::optional<double> parse_coordinate(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString tg_button_label(unsigned tg, int prio) {
    // A negative priority counts as 0 and adds no plus sign; 123 with priority 2 becomes "123++".
    return QString::number(tg) + QString(prio > 0 ? prio : 0, QLatin1Char('+'));
}

QString tg_button_style(bool active, int prio, int font_pt) {
    const QString font = QStringLiteral("font-family: Arial; font-size: %1pt; font-weight: bold;").arg(font_pt);
    // The active look wins over the priority, whose colours are only used for inactive buttons.
    if (active)
        return QStringLiteral(
                   "QPushButton { background: %1; color: #1a1a2a; border: none; border-radius: 4px; "
                   "padding: 4px 8px; %2 }")
            .arg(color("green"), font);
    const QString fg = prio >= 2 ? color("orange") : prio == 1 ? color("accent_cyan") : color("text");
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 4px; "
               "padding: 4px 8px; %4 } QPushButton:hover { background: %3; }")
        .arg(color("bg_dark"), fg, color("border"), font);
}

QString hold_button_style(bool held, int font_px) {
    if (held)
        return QStringLiteral(
                   "QPushButton { background: %1; color: #1a1a2a; border: none; border-radius: 4px; "
                   "padding: 4px 8px; font-size: %2px; font-weight: bold; } "
                   "QPushButton:hover { background: #00b8d4; }")
            .arg(color("accent_cyan"))
            .arg(font_px);
    // The chained arg calls fill the lowest free place marker each time: the three colours take %1
    // to %3, the size %4 and the hover colour %5. Reordering the calls would swap the values.
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 4px; "
               "padding: 4px 8px; font-size: %4px; font-weight: bold; } "
               "QPushButton:hover { border-color: %5; }")
        .arg(color("bg_dark"), color("text_dim"), color("border"))
        .arg(font_px)
        .arg(color("accent_cyan"));
}

QString ptt_button_style(PttLook look) {
    // hover is set for the Normal look only; otherwise it stays empty and %4 vanishes from the
    // sheet.
    QString bg, frame, fg, hover;
    switch (look) {
        case PttLook::Normal:
            bg = color("bg_dark"), frame = color("border"), fg = color("text");
            hover = QStringLiteral(" QPushButton:hover { border-color: %1; }").arg(color("green"));
            break;
        case PttLook::ReceivingTalker:
            bg = color("green"), frame = color("green"), fg = QStringLiteral("#1a1a2a");
            break;
        case PttLook::ReceivingTg:
            bg = color("green"), frame = color("green"), fg = QStringLiteral("#333333");
            break;
        case PttLook::Transmitting:
            bg = color("red"), frame = color("red"), fg = QStringLiteral("white");
            break;
        case PttLook::TimeoutWarning:
            bg = color("orange"), frame = color("orange"), fg = QStringLiteral("white");
            break;
    }
    return QStringLiteral("QPushButton { background: %1; border: 3px solid %2; color: %3; border-radius: 12px; }%4")
        .arg(bg, frame, fg, hover);
}

}  // namespace orvenda
