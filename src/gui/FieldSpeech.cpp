/*
 * Listens to focus changes of the whole application and turns those inside one dialog into a
 * spoken line. A change passes _focus_changed(), which picks the field that should speak, then
 * announcement(), which joins label and value_of(). The result goes out as the signal said() and
 * to the speak callback, if one was given.
 */
#include "gui/FieldSpeech.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>
#include <utility>

#include "i18n/Lang.h"

namespace orvenda {

namespace {

const char* const LABEL = "orvenda_spoken_label";

}  // namespace

// The dialog becomes the QObject parent, so this helper and its connection to the application end
// with it.
FieldSpeech::FieldSpeech(QWidget* dialog, CheckWords words, Speak speak)
    : QObject(dialog), dialog_(dialog), words_(words), speak_(std::move(speak)) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { _focus_changed(now); });
}

void FieldSpeech::add(QWidget* field, const QString& label) {
    field->setProperty(LABEL, label);
}

void FieldSpeech::_focus_changed(QWidget* now) {
    // isAncestorOf() is false for the dialog itself, so only widgets inside it speak.
    if (!now || !dialog_ || !dialog_->isAncestorOf(now)) return;
    // A spin box's or drop-down's own editor: the field itself speaks.
    if (QWidget* parent = now->parentWidget())
        if (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent)) now = parent;
    const QString text = announcement(now);
    if (text.isEmpty()) return;
    // Used up only by a field that has something to say: the first announcement queues with
    // interrupt false, the later ones cut in.
    const bool interrupt = !std::exchange(first_, false);
    emit said(text, interrupt);
    if (speak_) speak_(text, interrupt);
}

QString FieldSpeech::value_of(QWidget* w) const {
    // An empty field reads its placeholder instead.
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->echoMode() != QLineEdit::Normal) return QString();  // a secret is never read out
        return e->text().isEmpty() ? e->placeholderText() : e->text();
    }
    if (auto* s = qobject_cast<QSpinBox*>(w)) return QString::number(s->value());
    if (auto* s = qobject_cast<QDoubleSpinBox*>(w)) return QString::number(s->value());
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* c = qobject_cast<QCheckBox*>(w)) {
        if (words_ == CheckWords::German)
            return c->isChecked() ? QStringLiteral("aktiviert") : QStringLiteral("deaktiviert");
        return ::tr(c->isChecked() ? "a11y.enabled" : "a11y.disabled");
    }
    if (auto* s = qobject_cast<QAbstractSlider*>(w)) return QString::number(s->value()) + QStringLiteral(" Prozent");
    return QString();
}

// A label set with add() wins even when it is empty, which silences the field despite its
// accessible name.
QString FieldSpeech::announcement(QWidget* field) const {
    const QVariant own = field->property(LABEL);
    const QString label = (own.isValid() ? own.toString() : field->accessibleName()).trimmed();
    if (label.isEmpty()) return QString();
    const QString value = value_of(field).trimmed();
    return value.isEmpty() ? label : label + QStringLiteral(": ") + value;
}

}  // namespace orvenda
