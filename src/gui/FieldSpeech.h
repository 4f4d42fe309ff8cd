#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace orvenda {

// The fields of a dialog say what they are when they receive the keyboard focus: the label, or the label, ": "
// and the value, cutting off what is spoken. The first field waits for what the opening said (the audio dialog
// introduces itself). It follows the focus, so rows a dialog builds later speak too. User-interface thread only.
class FieldSpeech : public QObject {
    Q_OBJECT
public:
    // How a check box's state is said: the setup and buddy dialogs say it in German in every language, the audio
    // dialog in the interface language.
    enum class CheckWords { German, Interface };
    using Speak = std::function<void(const QString& text, bool interrupt)>;

    // Speaks for the fields inside `dialog`; a field is labelled with its accessible name unless add() names it.
    FieldSpeech(QWidget* dialog, CheckWords words, Speak speak);

    void add(QWidget* field, const QString& label);

    // What a field says: the label, and its value when it has one; empty for a field without a label.
    QString announcement(QWidget* field) const;
    QString value_of(QWidget* field) const;

signals:
    // Every announcement, also when no speech engine runs.
    void said(const QString& text, bool interrupt);

private:
    void _focus_changed(QWidget* now);

    QPointer<QWidget> dialog_;
    CheckWords words_;
    Speak speak_;
    bool first_ = true;
};

}  // namespace orvenda
