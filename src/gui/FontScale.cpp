/*
 * Turns a font scale in percent into the sizes of the window's text, each cut to a whole number
 * and held at its own minimum.
 */
#include "gui/FontScale.h"

#include <algorithm>

namespace orvenda {

namespace {

// The minimum applies after the fraction is cut: 11 at 0.75 is 8.25, cut to 8, raised to 9.
int scaled(double base, double factor, int minimum) {
    return std::max(minimum, static_cast<int>(base * factor));
}

}  // namespace

// Out of range means reset, not clipped: 210 gives 100, not 200.
int effective_font_scale(int scale_percent) {
    return scale_percent < 50 || scale_percent > 200 ? 100 : scale_percent;
}

FontSizes font_sizes(int scale_percent) {
    const double f = effective_font_scale(scale_percent) / 100.0;
    FontSizes s;
    s.factor = f;
    s.app_pt = scaled(12, f, 8);
    s.call_pt = scaled(16, f, 10);
    s.connect_pt = scaled(10, f, 8);
    s.tg_info_pt = scaled(18, f, 12);
    s.talker_pt = scaled(48, f, 24);
    s.tg_badge_pt = scaled(9, f, 7);
    s.ptt_pt = scaled(18, f, 12);
    s.tg_button_pt = scaled(9, f, 7);
    s.settings_px = scaled(18, f, 14);
    s.chat_px = scaled(16, f, 12);
    s.location_px = scaled(14, f, 10);
    s.db_px = scaled(11, f, 9);
    s.eq_px = scaled(14, f, 10);
    s.e_tg_px = scaled(13, f, 10);
    s.scan_px = scaled(13, f, 10);
    s.log_px = scaled(11, f, 9);
    s.list_px = scaled(13, f, 10);
    return s;
}

// 80 percent gives 10.4, so 10; 50 percent gives 6, raised to 8.
int initial_app_font_pt(int scale_percent) {
    return std::max(8, static_cast<int>(13.0 * effective_font_scale(scale_percent) / 100.0));
}

}  // namespace orvenda
