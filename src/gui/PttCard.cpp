/*
 * Builds the card with the PTT button, the meter and the audio row, and links the audio controls
 * to the station. A change in a control goes two ways: into the settings through _store, and into
 * the running audio through push_to_audio or _push_roger. The equaliser dialogs are created on
 * first use and then reused; their values reach the settings when they finish or when
 * keep_open_equalisers runs. Font changes enter through apply_font_scale, which resizes the
 * controls and rebuilds the equaliser buttons' sheets, since those contain the font size.
 */
#include "gui/PttCard.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "audio/Equalizer.h"
#include "base/Constants.h"
#include "gui/AccessibleTexts.h"
#include "gui/EQDialog.h"
#include "gui/PanelStyles.h"
#include "gui/VUMeterWidget.h"
#include "gui/WindowContext.h"
#include "i18n/Lang.h"
#include "settings/SettingsMapping.h"
#include "settings/SettingsStore.h"
#include "station/Station.h"

namespace orvenda {

namespace {

// The smallest size of an equaliser button; fit_icon_button enlarges it when the glyph needs more.
const QSize EQ_BUTTON_MIN{30, 28};

QLabel* small_label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(color("text_dim")));
    return l;
}

QSlider* gain_slider(int value, const QString& name, QWidget* parent) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(0, 200);
    // A stored value outside the range is pulled to its nearest end, so 250 starts at 200. The
    // slider is not connected yet, so this does not write the setting back.
    s->setValue(std::clamp(value, 0, 200));
    s->setMinimumWidth(PttCard::SLIDER_MIN_WIDTH);  // 0 to 200 %: a step of a few pixels, not of ten percent
    // Reached with the Tab key only; a click moves the slider without taking the keyboard focus.
    s->setFocusPolicy(Qt::TabFocus);
    name_with_value(s, name, "acc.percent");
    s->setAccessibleDescription(::tr("acc.gain.desc", {{"name", name}}));
    return s;
}

QCheckBox* check(const QString& text, bool on, const QString& name, QWidget* parent) {
    auto* b = new QCheckBox(text, parent);
    b->setChecked(on);
    b->setFocusPolicy(Qt::TabFocus);
    b->setAccessibleName(name);
    return b;
}

}  // namespace

QString PttCard::roger_char_of(const QString& text) {
    // " a " becomes "A", and a field holding only spaces counts as empty and gives "K".
    const QString t = text.trimmed().toUpper();
    return t.isEmpty() ? QStringLiteral("K") : t;
}

// ctx is kept as a reference and used by the later handlers, so it must outlive the card.
PttCard::PttCard(const WindowContext& ctx, QWidget* parent) : QFrame(parent), ctx_(ctx) {
    const AudioSettings a = ctx.settings->settings().audio;
    // The sheet below selects by this name. A plain QFrame rule would also match the labels
    // inside, since QLabel is a QFrame, and draw the border around each of them.
    setObjectName(QStringLiteral("ptt_card"));
    setStyleSheet(QStringLiteral("QFrame#ptt_card { background: %1; border: 1px solid %2; border-radius: 14px; }")
                      .arg(color("bg_card"), color("border")));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(8, 10, 8, 10);
    col->setSpacing(8);

    btn_ptt = new QPushButton(::tr("main.ptt"), this);
    QFont ptt_font(QStringLiteral("Arial"), 18);
    ptt_font.setBold(true);
    btn_ptt->setFont(ptt_font);
    btn_ptt->setFocusPolicy(Qt::TabFocus);
    // Starts disabled, and nothing in this card enables it.
    btn_ptt->setEnabled(false);
    set_accessible(btn_ptt, "ptt");
    btn_ptt->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 3px solid %2; border-radius: 12px;"
                                          " padding: 4px 16px; }"
                                          "QPushButton:disabled { color: %3; }")
                               .arg(color("bg_dark"), color("border"), color("text_dim")) +
                           focus_frame("QPushButton", 3));
    // Measured after the font and the sheet are set, because both affect the room the text needs.
    fit_min_size(btn_ptt, PTT_MIN);
    col->addWidget(btn_ptt, 0, Qt::AlignHCenter);
    lbl_ptt_hint = new QLabel(this);
    lbl_ptt_hint->setObjectName(QStringLiteral("lbl_ptt_hint"));
    lbl_ptt_hint->setTextFormat(Qt::PlainText);
    lbl_ptt_hint->setAlignment(Qt::AlignCenter);
    lbl_ptt_hint->setWordWrap(true);
    lbl_ptt_hint->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(color("orange")));
    lbl_ptt_hint->hide();
    col->addWidget(lbl_ptt_hint);
    // One timer serves every hint; it only hides the label, whose text stays until the next hint
    // replaces it.
    hint_timer_ = new QTimer(this);
    hint_timer_->setSingleShot(true);
    connect(hint_timer_, &QTimer::timeout, lbl_ptt_hint, &QLabel::hide);

    auto* meter = new QHBoxLayout;
    meter->addWidget(small_label(::tr("main.mic_title"), this));
    vu_tx = new VUMeterWidget(this);
    vu_tx->setFixedHeight(14);
    set_accessible(vu_tx, "tx_meter");
    meter->addWidget(vu_tx, 1);
    lbl_tx_db = new DbLabel(QStringLiteral("-- dB"), QColor(color("bg_card")), this);
    // Hands the level label to the meter; this card sets only its initial text and its style.
    vu_tx->set_db_label(lbl_tx_db);
    lbl_tx_db->setStyleSheet(QStringLiteral("color: %1;").arg(color("text_dim")));
    set_accessible(lbl_tx_db, "tx_db");
    meter->addWidget(lbl_tx_db);
    col->addLayout(meter);

    auto* audio = new QHBoxLayout;
    audio->setSpacing(4);
    audio->addWidget(small_label(QStringLiteral("TX"), this));
    sl_tx = gain_slider(a.tx_gain, ::tr("a11y.audio_tx_gain"), this);
    audio->addWidget(sl_tx, 1);
    chk_tx_agc = check(QStringLiteral("AGC"), a.tx_agc, ::tr("a11y.audio_tx_agc"), this);
    audio->addWidget(chk_tx_agc);
    btn_tx_eq = new QPushButton(QStringLiteral("🎚"), this);
    btn_tx_eq->setToolTip(::tr("main.tx_eq"));
    btn_tx_eq->setAccessibleName(::tr("a11y.audio_tx_eq"));
    btn_tx_eq->setFocusPolicy(Qt::TabFocus);
    audio->addWidget(btn_tx_eq);
    audio->addSpacing(15);
    audio->addWidget(small_label(QStringLiteral("RX"), this));
    sl_rx = gain_slider(a.rx_gain, ::tr("a11y.audio_rx_gain"), this);
    audio->addWidget(sl_rx, 1);
    chk_rx_agc = check(QStringLiteral("AGC"), a.rx_agc, ::tr("a11y.audio_rx_agc"), this);
    audio->addWidget(chk_rx_agc);
    btn_rx_eq = new QPushButton(QStringLiteral("🎚"), this);
    btn_rx_eq->setToolTip(::tr("main.rx_eq"));
    btn_rx_eq->setAccessibleName(::tr("a11y.audio_rx_eq"));
    btn_rx_eq->setFocusPolicy(Qt::TabFocus);
    audio->addWidget(btn_rx_eq);
    audio->addSpacing(15);
    chk_roger = check(QStringLiteral("🔔"), a.roger_enabled, ::tr("a11y.audio_roger"), this);
    chk_roger->setToolTip(::tr("a11y.audio_roger"));
    audio->addWidget(chk_roger);
    e_roger = new QLineEdit(a.roger_char, this);
    // Also shortens a longer stored value in the field. The signal is connected further down, so
    // this does not change the setting.
    e_roger->setMaxLength(2);
    e_roger->setAlignment(Qt::AlignCenter);
    set_accessible(e_roger, "roger_char");
    audio->addWidget(e_roger);
    col->addLayout(audio);
    // Needs the roger field and both sliders to exist, so it comes after the whole row is built.
    _size_controls(1.0);
    for (QPushButton* b : {btn_tx_eq, btn_rx_eq}) fit_icon_button(b, EQ_BUTTON_MIN);

    // Connections come last, so filling the controls from the settings above neither stores
    // anything nor reaches the station.
    connect(sl_tx, &QSlider::valueChanged, this, [this](int v) {
        _store([v](Settings& s) { s.audio.tx_gain = v; });
        push_to_audio();
    });
    connect(sl_rx, &QSlider::valueChanged, this, [this](int v) {
        _store([v](Settings& s) { s.audio.rx_gain = v; });
        push_to_audio();
    });
    connect(chk_tx_agc, &QCheckBox::toggled, this, [this](bool on) {
        _store([on](Settings& s) { s.audio.tx_agc = on; });
        push_to_audio();
    });
    connect(chk_rx_agc, &QCheckBox::toggled, this, [this](bool on) {
        _store([on](Settings& s) { s.audio.rx_agc = on; });
        push_to_audio();
    });
    connect(chk_roger, &QCheckBox::toggled, this, [this](bool on) {
        _push_roger();
        _store([on](Settings& s) { s.audio.roger_enabled = on; });
    });
    // Runs on every keystroke. The field keeps what was typed, while the station and the settings
    // get the normalised form: clearing the field stores "K".
    connect(e_roger, &QLineEdit::textChanged, this, [this] {
        _push_roger();
        const QString morse = roger_char();
        // The change refers to a local string, so it has to be applied before _store returns.
        _store([&morse](Settings& s) { s.audio.roger_char = morse; });
    });
    connect(btn_tx_eq, &QPushButton::clicked, this, [this] { open_eq_dialog(true); });
    connect(btn_rx_eq, &QPushButton::clicked, this, [this] { open_eq_dialog(false); });
}

QString PttCard::roger_char() const {
    return roger_char_of(e_roger->text());
}

void PttCard::_store(const std::function<void(Settings&)>& change) {
    // The card's setting changes all take this path through the station; ctx_.settings is only
    // read here.
    ctx_.station->update_settings(change);
}

void PttCard::_push_roger() {
    // Sends the switch and the character together, read from the controls, so a change to either
    // one passes on the current value of the other.
    ctx_.station->set_roger(chk_roger->isChecked(), roger_char());
}

Equalizer& PttCard::_eq(bool tx) const {
    return ctx_.station->equalizer(tx);
}

void PttCard::push_to_audio() {
    // Reads the controls rather than the settings, so what the user sees is what the station gets,
    // whether or not it has been stored. The equalisers are not part of this.
    ctx_.station->set_levels(sl_tx->value(), sl_rx->value(), chk_tx_agc->isChecked(), chk_rx_agc->isChecked());
    _push_roger();
}

void PttCard::keep_open_equalisers() {
    // An equaliser dialog changes the sound as its sliders move; what it shows is kept even when it was never
    // closed.
    if (!tx_eq_dialog && !rx_eq_dialog) return;
    // Both dialogs are written in one settings update. A dialog that was closed keeps its pointer
    // and is read again; one never opened leaves its stored equaliser untouched.
    _store([this](Settings& s) {
        if (tx_eq_dialog) s.audio.tx_eq = eq_settings_from(tx_eq_dialog->get_settings());
        if (rx_eq_dialog) s.audio.rx_eq = eq_settings_from(rx_eq_dialog->get_settings());
    });
}

void PttCard::open_eq_dialog(bool tx) {
    // A reference to the member, so the assignment below fills tx_eq_dialog or rx_eq_dialog and
    // the next call finds the dialog there.
    EQDialog*& dialog = tx ? tx_eq_dialog : rx_eq_dialog;
    if (!dialog) {
        // The top-level window becomes the parent and owns the dialog. It works directly on the
        // station's equaliser for this direction.
        dialog = new EQDialog(window(), &_eq(tx), tx ? ::tr("main.tx_eq") : ::tr("main.rx_eq"));
        const AudioSettings a = ctx_.settings->settings().audio;
        // Filled before the signals are connected, so loading the stored values does not trigger
        // the recolouring below.
        dialog->set_settings(eq_settings_json(tx ? a.tx_eq.get() : a.rx_eq.get()));
        // Capturing by value copies the pointer itself, not the reference to the member. The
        // handler stays connected, so each later closing stores the values again.
        connect(dialog, &QDialog::finished, this, [this, dialog, tx] {
            const EqSettings eq = eq_settings_from(dialog->get_settings());
            _store([tx, &eq](Settings& s) { (tx ? s.audio.tx_eq : s.audio.rx_eq) = eq; });
            colour_eq_buttons();
        });
        // The enable box is visible on the main window's button at once, not only when the dialog closes.
        connect(dialog->chk_enable, &QCheckBox::toggled, this, [this] { colour_eq_buttons(); });
    }
    // Also runs for a dialog that is already open, which then comes to the front.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void PttCard::colour_eq_buttons() {
    for (bool tx : {true, false}) {
        // Asks the live equaliser, not the settings, which may lag behind while a dialog is open.
        const bool on = _eq(tx).enabled();
        QPushButton* b = tx ? btn_tx_eq : btn_rx_eq;
        const QString style =
            on ? QStringLiteral(
                     "QPushButton { background: %1; color: #1a1a2a; border: 1px solid %1; border-radius: 4px;"
                     " font-size: %2px; }")
                     .arg(color("green"))
                     .arg(eq_px_)
               : QStringLiteral(
                     "QPushButton { background: %1; border: 1px solid %2; border-radius: 4px; font-size: %3px; }"
                     "QPushButton:hover { border: 1px solid %4; }")
                     .arg(color("bg_dark"), color("border"))
                     .arg(eq_px_)
                     .arg(color("green"));
        // The sheet sets the font size, so it must be in place before fit_icon_button measures the
        // glyph.
        b->setStyleSheet(style);
        fit_icon_button(b, EQ_BUTTON_MIN);
        // Tells a screen reader the state that is otherwise shown by colour alone.
        b->setAccessibleDescription(on ? ::tr("a11y.enabled") : ::tr("a11y.disabled"));
    }
}

void PttCard::apply_font_scale(double factor) {
    // Must be set before colour_eq_buttons() below, which writes it into the sheets. The fraction
    // is dropped: factor 1.25 gives 17 px, and 0.5 gives 7, raised to 10.
    eq_px_ = std::max(10, static_cast<int>(14 * factor));
    lbl_tx_db->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                                 .arg(color("text_dim"))
                                 .arg(std::max(9, static_cast<int>(11 * factor))));
    // At least 55 px wide, and wider when the current text needs it; the height comes from the
    // hint alone.
    fit_min_size(lbl_tx_db, {55, 0});
    _size_controls(factor);
    colour_eq_buttons();
}

void PttCard::show_hint(const QString& text) {
    lbl_ptt_hint->setText(text);
    lbl_ptt_hint->show();
    // Starting a running timer restarts it, so a second hint gets its full time instead of being
    // hidden with the first.
    hint_timer_->start(hint_ms);
}

// Sizes that hold their glyphs at the current scale: the equaliser icon, two roger characters.
void PttCard::_size_controls(double factor) {
    e_roger->ensurePolished();
    // Two "W" stand for the widest pair of letters. A width of 30 gives a field of 46 px, while 20
    // gives 36 and is raised to 40. The factor plays no part here; the field's own font decides.
    const int roger = e_roger->fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 16;
    e_roger->setFixedWidth(std::max(40, roger));
    // Base and minimum are the same, so sliders grow with the font but never shrink: factor 1.5
    // gives 120 px, 0.5 stays at 80.
    for (QSlider* s : {sl_tx, sl_rx}) s->setMinimumWidth(scaled_size(SLIDER_MIN_WIDTH, SLIDER_MIN_WIDTH, factor));
}

}  // namespace orvenda
