/*
 * Turns values such as a priority, a font factor or a transmit state into the label texts, sizes
 * and style sheets the panels use. The style functions keep no state: they fill colours from the
 * palette into a template and return the string, so a caller has to set a new sheet whenever the
 * state or the font size changes. The two fit functions work on a live widget instead and measure
 * it at its current font, so they belong after the font or sheet has been set.
 */
#include "gui/PanelStyles.h"

#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "base/Constants.h"
#include "gui/FontScale.h"

namespace orvenda {

int scaled_size(int base, int min, double factor) {
    // Rounds down before the minimum applies: 18 at factor 1.25 gives 22, while 18 at 0.5 gives 9
    // and is raised to a minimum of 12.
    const int v = static_cast<int>(std::floor(base * factor));
    return v < min ? min : v;
}

double font_factor(int scale_percent) {
    return effective_font_scale(scale_percent) / 100.0;
}

QString base_call(const QString& call) {
    // A call without "-" is kept whole; " ab1cd-7" becomes "AB1CD".
    return call.section(QLatin1Char('-'), 0, 0).trimmed().toUpper();
}

int talker_font_px(int length) {
    // Longer texts step down to smaller type: 6 characters still get 48 px, 7 get 42, and
    // everything above 13 gets 24.
    if (length <= 6) return 48;
    if (length <= 8) return 42;
    if (length <= 10) return 36;
    if (length <= 13) return 30;
    return 24;
}

QString distance_text(double km) {
    if (km < 1.0) return QStringLiteral("< 1 km");
    // Rounded down, so 12.9 shows as "12 km".
    return QStringLiteral("%1 km").arg(static_cast<long long>(std::floor(km)));
}

std::optional<double> parse_coordinate(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString tg_button_label(unsigned tg, int prio) {
    // The QString constructor repeats the character: tg 262 with prio 2 gives "262++". A negative
    // prio counts as zero.
    return QString::number(tg) + QString(prio > 0 ? prio : 0, QLatin1Char('+'));
}

QString tg_button_style(bool active, int prio, int font_pt) {
    const QString font = QStringLiteral("font-family: Arial; font-size: %1pt; font-weight: bold;").arg(font_pt);
    // The active look wins over the priority, whose colour then does not show; the label's plus
    // signs still tell it.
    if (active)
        return QStringLiteral(
                   "QPushButton { background: %1; color: #1a1a2a; border: none; border-radius: 4px; "
                   "padding: 4px 8px; %2 }")
            .arg(color("green"), font);
    const QString fg = prio >= 2 ? color("orange") : prio == 1 ? color("accent_cyan") : color("text");
    // %3 appears twice: the border colour is also the background on hover.
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 4px; "
               "padding: 4px 8px; %4 } QPushButton:hover { background: %3; }")
        .arg(color("bg_dark"), fg, color("border"), font);
}

QString hold_button_style(bool held, int font_px) {
    // The focus frame here uses the text colour, because the accent_cyan of focus_frame() would
    // vanish against the accent_cyan background.
    if (held)
        return QStringLiteral(
                   "QPushButton { background: %1; color: #1a1a2a; border: none; border-radius: 4px; "
                   "padding: 4px 8px; font-size: %2px; font-weight: bold; } "
                   "QPushButton:hover { background: #00b8d4; }"
                   " QPushButton:focus { border: 2px solid %3; }")
            .arg(color("accent_cyan"))
            .arg(font_px)
            .arg(color("text"));
    // Each arg() call fills the lowest markers still open, so the calls must stay in the order %1
    // to %3, %4, %5. The focus rule is appended last so that it wins over the hover border when
    // both apply.
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 4px; "
               "padding: 4px 8px; font-size: %4px; font-weight: bold; } "
               "QPushButton:hover { border-color: %5; }")
               .arg(color("bg_dark"), color("text_dim"), color("border"))
               .arg(font_px)
               .arg(color("accent_cyan")) +
           focus_frame();
}

QString ptt_button_style(PttLook look) {
    // hover stays empty except in the normal look, so the coloured states do not react to the
    // mouse.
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
    // The focus frame has the same 3 px as the normal border, so gaining focus does not shift the
    // contents.
    return QStringLiteral(
               "QPushButton { background: %1; border: 3px solid %2; color: %3; border-radius: 12px;"
               " padding: 4px 16px; }%4")
               .arg(bg, frame, fg, hover) +
           focus_frame("QPushButton", 3);
}

QString focus_frame(const char* selector, int width) {
    // The leading space lets the rule be appended directly to another sheet.
    return QStringLiteral(" %1:focus { border: %2px solid %3; }")
        .arg(QLatin1String(selector))
        .arg(width)
        .arg(color("accent_cyan"));
}

QString scroll_bar_style() {
    // Zero-sized add-line and sub-line parts remove the arrow buttons; %1 is the track, %2 the
    // handle and %3 the vertical handle under the mouse.
    return QStringLiteral(
               "QScrollBar:vertical { background: %1; width: 10px; margin: 0; border: none; }"
               "QScrollBar::handle:vertical { background: %2; min-height: 24px; border-radius: 4px; margin: 1px; }"
               "QScrollBar::handle:vertical:hover { background: %3; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"
               "QScrollBar:horizontal { background: %1; height: 10px; margin: 0; border: none; }"
               "QScrollBar::handle:horizontal { background: %2; min-width: 24px; border-radius: 4px; margin: 1px; }"
               "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; border: none; }"
               "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }")
        .arg(color("bg_dark"), color("border"), color("text_dim"));
}

void fit_min_size(QWidget* widget, QSize floor) {
    widget->setMinimumSize(0, 0);  // the hint below, not the previous minimum
    // Width and height are compared separately: a floor of 200x60 and a hint of 230x40 give
    // 230x60.
    widget->setMinimumSize(floor.expandedTo(widget->minimumSizeHint()));
}

void fit_icon_button(QPushButton* button, QSize floor, int room) {
    // Applies a pending style sheet first; otherwise the metrics could still be those of the font
    // before it.
    button->ensurePolished();
    const QFontMetrics fm = button->fontMetrics();
    // With a floor of 30x28, a glyph 24 wide, a font height of 19 and room 10, the button becomes
    // 34x29. A fixed size sets minimum and maximum together, so a later call can also shrink it.
    button->setFixedSize(std::max(floor.width(), fm.horizontalAdvance(button->text()) + room),
                         std::max(floor.height(), fm.height() + 10));  // frame and a little air above and below
}

QString check_indicator_style() {
    // No image is set for the checked state; the green fill and frame alone mark it.
    return QStringLiteral(
               "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid %1; border-radius: 3px;"
               " background: %2; }"
               "QCheckBox::indicator:checked { background: %3; border-color: %3; }")
        .arg(color("text_dim"), color("bg_dark"), color("green"));
}

}  // namespace orvenda
