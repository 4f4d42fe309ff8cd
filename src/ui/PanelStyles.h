#pragma once

#include <QString>
#include <optional>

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

}  // namespace orvenda
