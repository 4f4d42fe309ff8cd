#pragma once

#include <QString>

class QWidget;

namespace orvenda {

// Names and descriptions that screen readers announce for the window's controls, from the language tables
// ("acc.<key>").
QString accessible_text(const char* key);

// Sets both from the table: "<key>" is the name, "<key>.desc" the description.
void set_accessible(QWidget* widget, const char* key);

// For a label whose text is its content: the name carries the text ("Sprecher: DL1ABC"), so a screen reader
// announces the content and not only what the label is.
void set_accessible_value(QWidget* widget, const char* key, const QString& value);

// What a screen reader should say for a text shown with pictures: emoji, pictographs and separators ("📡", "│",
// "·", "⏱") go, an arrow becomes a comma, so the reader does not say "satellite antenna" or "right arrow".
QString reader_text(const QString& shown);

}  // namespace orvenda
