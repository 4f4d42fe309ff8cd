#pragma once

namespace orvenda {

// Font sizes of the main window for a font_scale percentage; a scale outside 50..200 counts as 100. Each size
// is the whole part of base × factor, but at least the given minimum.
struct FontSizes {
    double factor = 1.0;
    int app_pt, call_pt, connect_pt, tg_info_pt, talker_pt, tg_badge_pt, ptt_pt, tg_button_pt;  // points
    int settings_px, chat_px, location_px, db_px, eq_px, e_tg_px, scan_px, log_px, list_px;     // pixels
};

FontSizes font_sizes(int scale_percent);

// The one reading of a stored font_scale: 50..200 as given, anything else 100.
int effective_font_scale(int scale_percent);

// The application font before the window is built (slightly larger base than the scaled one).
int initial_app_font_pt(int scale_percent);

}  // namespace orvenda
