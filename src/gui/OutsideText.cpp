/*
 * Cleans and shortens outside text for display, while the full value stays reachable through the
 * tooltip. The whole, HTML and label variants all run through outside_text. show_outside leaves
 * the uncut text in a property of the label, and update_fit_tooltip compares it with what the
 * label shows, so the label itself carries the state between calls.
 */
#include "gui/OutsideText.h"

#include <QLabel>
#include <QTextDocument>
#include <QVariant>
#include <algorithm>
#include <limits>

#include "base/Console.h"
#include "gui/FitLabel.h"

namespace orvenda {

namespace {

const char* const WHOLE = "orvenda_whole_text";
const char* const OWN_TOOLTIP = "orvenda_own_tooltip";

}  // namespace

QString outside_text(const QString& text, int max_chars) {
    QString out;
    out.reserve(std::min(text.size(), max_chars) + 1);
    int kept = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (is_bidi_control(c.unicode())) continue;
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        // Tested only after removed controls are skipped, so with a limit of 3, "abc" plus a
        // trailing bidi mark stays "abc" without an ellipsis. A surrogate pair counts as one.
        if (kept >= max_chars) {
            out += QChar(0x2026);
            break;
        }
        if (pair) {
            out += c;
            out += text.at(++i);
        } else {
            out += c;
        }
        ++kept;
    }
    return printable(out);
}

QString outside_whole(const QString& text) {
    return outside_text(text, std::numeric_limits<int>::max());
}

QString outside_html(const QString& text, int max_chars) {
    // Escaping comes after the cut, so an entity such as &amp; is never split and does not count
    // as five characters.
    return outside_text(text, max_chars).toHtmlEscaped();
}

void plain_labels(QWidget* root) {
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->textFormat() == Qt::AutoText) label->setTextFormat(Qt::PlainText);
}

void show_outside(QLabel* label, const QString& text, int max_chars) {
    label->setTextFormat(Qt::PlainText);
    label->setText(outside_text(text, max_chars));
    label->setProperty(WHOLE, outside_whole(text));
    update_fit_tooltip(label);
}

void update_fit_tooltip(QLabel* label) {
    const QVariant whole_value = label->property(WHOLE);
    const QString whole = whole_value.isValid() ? whole_value.toString() : label->text();
    const auto* fit = qobject_cast<const FitLabel*>(label);
    const bool cut = label->text() != whole || (fit && fit->elided());
    // The tooltip carries the whole value only while this label shows it shortened; the label's own comes back.
    const QVariant own = label->property(OWN_TOOLTIP);
    if (cut) {
        // Saved once only: a second update while still cut would otherwise store the generated
        // tooltip as the label's own.
        if (!own.isValid()) label->setProperty(OWN_TOOLTIP, label->toolTip());
        label->setToolTip(Qt::convertFromPlainText(whole, Qt::WhiteSpaceNormal));  // a tooltip guesses markup too
    } else if (own.isValid()) {
        label->setToolTip(own.toString());
        // An invalid QVariant removes the dynamic property, so the next cut saves the tooltip
        // afresh.
        label->setProperty(OWN_TOOLTIP, QVariant());
    }
}

}  // namespace orvenda
