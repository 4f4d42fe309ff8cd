#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace orvenda {

// Text that came from outside (the reflector, the live feed, the chat, a directory download, network.json) is
// shown as text, never as markup, and cannot reshape the window.

// Longest outside values shown in one place; the whole value goes to the tooltip and the accessible name.
inline constexpr int OUTSIDE_TEXT_MAX = 120;    // a line of text (a log line, a message preview)
inline constexpr int NAME_SHOWN_MAX = 40;       // a talk-group name, a first name, a location
inline constexpr int CALL_SHOWN_MAX = 16;       // a callsign: the longest real ones have 12 characters
inline constexpr int LOG_LINE_SHOWN_MAX = 300;  // a log line, which may quote outside values

// The text with control characters but the tab made visible (U+FFFD), bidirectional overrides and isolates removed, and
// anything beyond `max_chars` elided with "…". Surrogate pairs are never split.
QString outside_text(const QString& text, int max_chars = OUTSIDE_TEXT_MAX);
// The same, never shortened: for tooltips and accessible names.
QString outside_whole(const QString& text);

// For a label that combines our own markup with outside values: the cleaned value, HTML-escaped.
QString outside_html(const QString& text, int max_chars = OUTSIDE_TEXT_MAX);

// Every label under `root` that would guess its format from the text shows plain text instead; labels that
// asked for rich text keep it. Called once a window or dialog is built.
void plain_labels(QWidget* root);

// Shows `text` in `label` as plain text (never guessed as rich text), cleaned and elided; when it had to be
// shortened, the whole cleaned value is the tooltip.
void show_outside(QLabel* label, const QString& text, int max_chars = OUTSIDE_TEXT_MAX);

// The tooltip of a label after its text or width changed: the whole value while the label shows less of it
// (cut by characters, or drawn shortened by a FitLabel), else the label's own tooltip.
void update_fit_tooltip(QLabel* label);

}  // namespace orvenda
