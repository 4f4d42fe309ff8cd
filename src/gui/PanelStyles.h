#pragma once

#include <QSize>
#include <QString>
#include <optional>

class QPushButton;
class QWidget;

namespace orvenda {

// A size scaled by the font factor: the whole part of base × factor, at least min.
int scaled_size(int base, int min, double factor);
// The font factor of a font_scale percentage; outside 50–200 it counts as 100.
double font_factor(int scale_percent);

// The part of a callsign before the first "-", upper case.
QString base_call(const QString& call);

// Pixel size of the talker label for a shown text of this many characters.
int talker_font_px(int length);

// "< 1 km" below one kilometre, else the whole kilometres and " km".
QString distance_text(double km);
// A coordinate from a settings value: a number, or a text holding one; nullopt when unreadable.
std::optional<double> parse_coordinate(const QString& text);

// The monitor button label: the number and one "+" per priority level.
QString tg_button_label(unsigned tg, int prio);
QString tg_button_style(bool active, int prio, int font_pt);
QString hold_button_style(bool held, int font_px);

// The looks of the PTT button.
enum class PttLook { Normal, ReceivingTalker, ReceivingTg, Transmitting, TimeoutWarning };
QString ptt_button_style(PttLook look);

// Check boxes on the dark dialogs: a visible frame when unchecked, green when checked.
QString check_indicator_style();

// The focus mark of a control that has a style sheet of its own (the window's rule does not reach past it):
// an accent_cyan frame of `width` pixels.
QString focus_frame(const char* selector = "QPushButton", int width = 2);

// Scroll bars of the dark lists, drawn with the palette instead of the platform's look.
QString scroll_bar_style();

// An explicit minimum replaces what the contents need; this one is `floor`, but never less than the widget's
// own minimum hint (its text at the current font). Call again after the text or the font changed.
void fit_min_size(QWidget* widget, QSize floor);

// A button showing one icon glyph: `floor`, or larger when the glyph at the button's font needs it; `room` is
// what the button's frame and padding take around the text.
void fit_icon_button(QPushButton* button, QSize floor, int room = 10);

// The square buttons of the window's header (setup, chat).
constexpr int HEADER_BUTTON = 32;

}  // namespace orvenda
