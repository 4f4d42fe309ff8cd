/*
 * Builds a non-modal dialog whose sliders, check boxes and buttons act on the matching widgets of
 * a PttCard. The helpers read the card's state once, while the constructor runs, and then connect
 * each new control to its counterpart, so changes flow from the dialog to the card and not back.
 * The PTT tone box has no counterpart: its state comes in as an argument and its changes go out
 * through ptt_tone_changed. The card's controls must already exist when the constructor runs.
 */
#include "gui/setup/AudioSettingsDialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "base/Constants.h"
#include "gui/AccessibleTexts.h"
#include "gui/PanelStyles.h"
#include "gui/PttCard.h"
#include "i18n/Lang.h"

namespace orvenda {

namespace {

QLabel* heading(const QString& text, const char* colour) {
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 13px;").arg(color(colour)));
    return l;
}

QFrame* separator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(color("border")));
    return line;
}

// A slider with its "{v}%" label, moving the window's slider (and so the chain and the file) at once.
QSlider* mirrored_slider(QSlider* target, QLabel*& label, const QString& name, QVBoxLayout* v) {
    auto* slider = new QSlider(Qt::Horizontal);
    // The range has to come before the value: a new QSlider ends at 99, so a target at 150 would
    // be cut to 99 if the value were set first.
    slider->setRange(0, 200);
    slider->setMinimumHeight(28);
    slider->setValue(target->value());
    name_with_value(slider, name, "acc.percent");
    // Focus by Tab and by click: the sliders are left out of the Tab-only loop that ends the
    // constructor.
    slider->setFocusPolicy(Qt::StrongFocus);
    // label refers to the dialog's member and must be set before the connect below, because the
    // lambda copies the pointer as it is at that moment.
    label = new QLabel(QStringLiteral("%1%").arg(target->value()));
    label->setMinimumWidth(45);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Connected after setValue, so opening the dialog sends nothing to the target. With target as
    // the context, the connection goes away if that slider is destroyed first.
    QObject::connect(slider, &QSlider::valueChanged, target, [target, label](int value) {
        label->setText(QStringLiteral("%1%").arg(value));
        target->setValue(value);
    });
    auto* row = new QHBoxLayout;
    row->addWidget(slider, 1);
    row->addWidget(label);
    v->addLayout(row);
    return slider;
}

QCheckBox* mirrored_box(QCheckBox* target, const QString& text, QVBoxLayout* v) {
    auto* box = new QCheckBox(text);
    box->setChecked(target->isChecked());
    box->setAccessibleName(text);
    // setChecked ignores a state the target already has, so the target's own toggled signal fires
    // only on a real change.
    QObject::connect(box, &QCheckBox::toggled, target, &QCheckBox::setChecked);
    v->addWidget(box);
    return box;
}

QPushButton* pressing_button(QPushButton* target, const QString& text, const QString& name, QVBoxLayout* v) {
    auto* b = new QPushButton(text);
    b->setAccessibleName(name);
    b->setMinimumHeight(30);
    // click() acts as if the target itself had been pressed, and does nothing while the target is
    // disabled.
    QObject::connect(b, &QPushButton::clicked, target, &QPushButton::click);
    v->addWidget(b);
    return b;
}

}  // namespace

AudioSettingsDialog::AudioSettingsDialog(QWidget* parent, PttCard* card, bool ptt_tone_enabled) : QDialog(parent) {
    setWindowTitle(QStringLiteral("🎛 ") + ::tr("a11y.audio_tx_gain") + QStringLiteral(" / ") +
                   ::tr("a11y.audio_rx_gain"));
    setModal(false);
    setMinimumSize(380, 320);
    resize(400, 380);
    setStyleSheet(QStringLiteral("QDialog { background: %1; } QLabel, QCheckBox { color: %2; }"
                                 "QSlider:focus { border: 2px solid %3; }"
                                 "QCheckBox:focus, QPushButton:focus { outline: 2px solid %3; }"
                                 "QPushButton { background: %4; color: %2; border: 1px solid %5; padding: 6px; }")
                      .arg(color("bg"), color("text"), color("accent_cyan"), color("bg_card"), color("border")) +
                  check_indicator_style());
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(14);
    v->addWidget(
        heading(QStringLiteral("🎙️ TX (") + ::tr("a11y.audio_tx_gain") + QLatin1Char(')'), "accent_cyan"));
    sl_tx = mirrored_slider(card->sl_tx, lbl_tx, ::tr("a11y.audio_tx_gain"), v);
    chk_tx_agc = mirrored_box(card->chk_tx_agc, ::tr("a11y.audio_tx_agc"), v);
    btn_tx_eq = pressing_button(card->btn_tx_eq, QStringLiteral("🎛 ") + ::tr("a11y.audio_tx_eq"),
                                ::tr("a11y.audio_tx_eq"), v);
    v->addWidget(separator());
    v->addWidget(heading(QStringLiteral("🔊 RX (") + ::tr("a11y.audio_rx_gain") + QLatin1Char(')'), "green"));
    sl_rx = mirrored_slider(card->sl_rx, lbl_rx, ::tr("a11y.audio_rx_gain"), v);
    chk_rx_agc = mirrored_box(card->chk_rx_agc, ::tr("a11y.audio_rx_agc"), v);
    btn_rx_eq = pressing_button(card->btn_rx_eq, QStringLiteral("🎛 ") + ::tr("a11y.audio_rx_eq"),
                                ::tr("a11y.audio_rx_eq"), v);
    v->addWidget(separator());
    chk_roger = mirrored_box(card->chk_roger, ::tr("a11y.audio_roger"), v);
    chk_ptt_tone = new QCheckBox(QStringLiteral("🔔 ") + accessible_text("ptt_tone"));
    chk_ptt_tone->setAccessibleName(accessible_text("ptt_tone"));
    chk_ptt_tone->setChecked(ptt_tone_enabled);
    // Connected after setChecked, so the initial state is not reported as a change.
    connect(chk_ptt_tone, &QCheckBox::toggled, this, &AudioSettingsDialog::ptt_tone_changed);
    v->addWidget(chk_ptt_tone);
    btn_save = new QPushButton(::tr("settings.save"));
    btn_save->setAccessibleName(::tr("settings.save"));
    btn_save->setDefault(true);
    btn_save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: #1a1a2a; }"
                                           "QPushButton:hover { background: #00b8d4; }")
                                .arg(color("accent_cyan")));
    btn_save->setMinimumHeight(32);
    // Accepting closes the dialog and hands over no values, since each change has already gone out
    // when it was made.
    connect(btn_save, &QPushButton::clicked, this, &QDialog::accept);
    v->addWidget(btn_save);
    // Must follow the last addWidget, or the hint would miss controls: a hint of 420 gives a
    // height of 420, one of 300 stays at 380.
    resize(400, std::max(380, sizeHint().height()));  // never squeeze the buttons below their text
    // Every control by Tab only: the mouse must not take the keyboard away from a blind operator's sliders.
    for (QWidget* w : std::initializer_list<QWidget*>{chk_tx_agc, btn_tx_eq, chk_rx_agc, btn_rx_eq, chk_roger,
                                                      chk_ptt_tone, btn_save})
        w->setFocusPolicy(Qt::TabFocus);
}

}  // namespace orvenda
