#pragma once

#include <QAccessible>
#include <QString>

class QAbstractSlider;
class QComboBox;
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

// A drop-down list's name carries its current entry ("PTT key: Space"), kept up to date: a reader announces a
// combo box by its name and finds no value of its own in Qt's.
void name_with_value(QComboBox* box, const QString& label_text);
// A slider's name carries its value and unit ("TX volume: 100 percent"); `unit_key` formats {value}.
void name_with_value(QAbstractSlider* slider, const QString& label, const char* unit_key);

// Goes over a window once it is built: names that would be read as pictures lose them, a shortcut in a
// description is read as one (", Ctrl+K", not "left paren"), a description that repeats the name goes, a field's
// placeholder is offered as an example instead of being read as its description, drop-down lists without a name
// take their label's, and every drop-down list says its entry.
void tidy_accessible(QWidget* root);

// The role a reader announces for a widget whose own class gives the wrong one: a label that only draws a line
// ("│") is a separator, the chat window's top level a window, not a filler.
void set_accessible_role(QWidget* widget, QAccessible::Role role);

}  // namespace orvenda
