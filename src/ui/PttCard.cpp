/*
 * Builds the card with the PTT button, the microphone meter and the audio controls, and keeps the
 * controls, the running audio and the settings record in step. The constructor fills the controls
 * from the settings and connects them last, so loading neither changes the audio nor requests a
 * save; push_to_audio hands the loaded values over. After that each change goes straight to the
 * voice chains or the client and then through _store into the record. The equalizer dialogs are
 * created on first use and kept, and their state shows in the colour of the two buttons.
 */
#include "ui/PttCard.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Constants.h"
#include "audio/VoiceAudio.h"
#include "i18n/Lang.h"
#include "reflector/ReflectorClient.h"
#include "settings/SettingsStore.h"
#include "ui/EQDialog.h"
#include "ui/VUMeterWidget.h"
#include "ui/WindowContext.h"

namespace orvenda {

namespace {

QLabel* small_label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(color("text_dim")));
    return l;
}

QSlider* gain_slider(int value, const QString& name, QWidget* parent) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    // The slider works in percent, where 100 means a gain of 1.0. A stored value outside the range
    // is pulled to the nearer end, so 250 starts at 200.
    s->setRange(0, 200);
    s->setValue(std::clamp(value, 0, 200));
    s->setMinimumWidth(36);
    // Without a focus policy neither Tab nor a click gives the slider the keyboard, so key presses
    // do not move the gain by accident.
    s->setFocusPolicy(Qt::NoFocus);
    s->setAccessibleName(name);
    s->setAccessibleDescription(name + QStringLiteral(", 0 bis 200 Prozent"));
    return s;
}

QCheckBox* check(const QString& text, bool on, const QString& name, QWidget* parent) {
    auto* b = new QCheckBox(text, parent);
    // Set before the caller connects toggled, so the initial state triggers no handler.
    b->setChecked(on);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAccessibleName(name);
    return b;
}

}  // namespace

QString PttCard::roger_char_of(const QString& text) {
    const QString t = text.trimmed().toUpper();
    // Blank input falls back to "K", so the result is never empty; " r" becomes "R".
    return t.isEmpty() ? QStringLiteral("K") : t;
}

PttCard::PttCard(const WindowContext& ctx, QWidget* parent) : QFrame(parent), ctx_(ctx) {
    // The settings pointer is dereferenced at once and must be valid here. The handlers below
    // follow the voice and client pointers unchecked as well, so both must be there before a
    // control changes.
    SettingsStore& s = *ctx.settings;
    setObjectName(QStringLiteral("ptt_card"));
    setStyleSheet(QStringLiteral("QFrame#ptt_card { background: %1; border: 1px solid %2; border-radius: 14px; }")
                      .arg(color("bg_card"), color("border")));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(8, 10, 8, 10);
    col->setSpacing(8);

    btn_ptt = new QPushButton(::tr("main.ptt"), this);
    btn_ptt->setMinimumSize(200, 60);
    QFont ptt_font(QStringLiteral("Arial"), 18);
    ptt_font.setBold(true);
    btn_ptt->setFont(ptt_font);
    btn_ptt->setFocusPolicy(Qt::TabFocus);
    // Starts disabled, and nothing in this class enables it again; whoever manages the button has
    // to do so.
    btn_ptt->setEnabled(false);
    btn_ptt->setAccessibleName(QStringLiteral("PTT"));
    btn_ptt->setAccessibleDescription(QStringLiteral("Senden, solange gedrückt"));
    btn_ptt->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 3px solid %2; border-radius: 12px; }"
                                          "QPushButton:disabled { color: %3; }")
                               .arg(color("bg_dark"), color("border"), color("text_dim")));
    col->addWidget(btn_ptt, 0, Qt::AlignHCenter);

    auto* meter = new QHBoxLayout;
    meter->addWidget(small_label(QStringLiteral("🎙️ MIC"), this));
    vu_tx = new VUMeterWidget(this);
    vu_tx->setFixedHeight(14);
    vu_tx->setAccessibleName(QStringLiteral("Mikrofonpegel"));
    meter->addWidget(vu_tx, 1);
    lbl_tx_db = small_label(QStringLiteral("-- dB"), this);
    // A minimum width keeps the meter beside it from changing length whenever the number of digits
    // changes.
    lbl_tx_db->setMinimumWidth(55);
    lbl_tx_db->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbl_tx_db->setAccessibleName(QStringLiteral("Mikrofonpegel in dB"));
    meter->addWidget(lbl_tx_db);
    col->addLayout(meter);

    auto* audio = new QHBoxLayout;
    audio->setSpacing(4);
    audio->addWidget(small_label(QStringLiteral("TX"), this));
    sl_tx = gain_slider(s.integer("tx_gain"), ::tr("a11y.audio_tx_gain"), this);
    audio->addWidget(sl_tx, 1);
    chk_tx_agc = check(QStringLiteral("AGC"), s.flag("tx_agc"), ::tr("a11y.audio_tx_agc"), this);
    audio->addWidget(chk_tx_agc);
    btn_tx_eq = new QPushButton(QStringLiteral("🎚"), this);
    btn_tx_eq->setToolTip(QStringLiteral("TX Equalizer"));
    btn_tx_eq->setAccessibleName(::tr("a11y.audio_tx_eq"));
    btn_tx_eq->setFocusPolicy(Qt::NoFocus);
    btn_tx_eq->setFixedSize(26, 24);
    audio->addWidget(btn_tx_eq);
    audio->addSpacing(15);
    audio->addWidget(small_label(QStringLiteral("RX"), this));
    sl_rx = gain_slider(s.integer("rx_gain"), ::tr("a11y.audio_rx_gain"), this);
    audio->addWidget(sl_rx, 1);
    chk_rx_agc = check(QStringLiteral("AGC"), s.flag("rx_agc"), ::tr("a11y.audio_rx_agc"), this);
    audio->addWidget(chk_rx_agc);
    btn_rx_eq = new QPushButton(QStringLiteral("🎚"), this);
    btn_rx_eq->setToolTip(QStringLiteral("RX Equalizer"));
    btn_rx_eq->setAccessibleName(::tr("a11y.audio_rx_eq"));
    btn_rx_eq->setFocusPolicy(Qt::NoFocus);
    btn_rx_eq->setFixedSize(26, 24);
    audio->addWidget(btn_rx_eq);
    audio->addSpacing(15);
    chk_roger = check(QStringLiteral("🔔"), s.flag("roger_enabled"), ::tr("a11y.audio_roger"), this);
    chk_roger->setToolTip(QStringLiteral("Roger Beep"));
    audio->addWidget(chk_roger);
    e_roger = new QLineEdit(s.text("roger_char"), this);
    e_roger->setFixedWidth(30);
    // Also shortens a longer stored text to two characters. The change handler is connected
    // further down, so this alone writes nothing back.
    e_roger->setMaxLength(2);
    e_roger->setAlignment(Qt::AlignCenter);
    e_roger->setAccessibleName(QStringLiteral("Roger-Zeichen"));
    e_roger->setAccessibleDescription(QStringLiteral("Ein oder zwei Morsezeichen des Roger Beep"));
    audio->addWidget(e_roger);
    col->addLayout(audio);

    connect(sl_tx, &QSlider::valueChanged, this, [this](int v) {
        // The audio takes a factor while the record keeps the whole percentage: slider position
        // 150 sets 1.5 and stores 150. push_to_audio and gather use the same two forms and must
        // stay in line with this.
        ctx_.voice->tx.chain.tx_gain = v / 100.0;
        _store("tx_gain", v);
    });
    connect(sl_rx, &QSlider::valueChanged, this, [this](int v) {
        ctx_.voice->rx.rx_gain = v / 100.0;
        _store("rx_gain", v);
    });
    connect(chk_tx_agc, &QCheckBox::toggled, this, [this](bool on) {
        ctx_.voice->tx.chain.tx_agc_enabled = on;
        _store("tx_agc", on);
    });
    connect(chk_rx_agc, &QCheckBox::toggled, this, [this](bool on) {
        ctx_.voice->rx.rx_agc_enabled = on;
        _store("rx_agc", on);
    });
    connect(chk_roger, &QCheckBox::toggled, this, [this](bool on) {
        _push_roger();
        _store("roger_enabled", on);
    });
    // Runs on each edit. What is sent and stored is the normalised text, not the field itself:
    // clearing the field leaves it blank on screen but sends and stores "K".
    connect(e_roger, &QLineEdit::textChanged, this, [this] {
        _push_roger();
        _store("roger_char", roger_char().toStdString());
    });
    connect(btn_tx_eq, &QPushButton::clicked, this, [this] { open_eq_dialog(true); });
    connect(btn_rx_eq, &QPushButton::clicked, this, [this] { open_eq_dialog(false); });
}

QString PttCard::roger_char() const {
    return roger_char_of(e_roger->text());
}

void PttCard::_store(const char* key, const Json& value) {
    // The record has to be changed before the save is requested, so that the save can pick up the
    // new value.
    ctx_.settings->record()[key] = value;
    ctx_.settings->request_save();
}

void PttCard::_push_roger() {
    // The client takes the switch and the character in one call, so a change to either one sends
    // both as the controls show them now.
    ctx_.client->set_roger(chk_roger->isChecked(), roger_char());
}

Equalizer& PttCard::_eq(bool tx) const {
    // Returns a reference into the voice object, valid only as long as that object lives. The
    // dialog gets the address of the same equalizer.
    return tx ? ctx_.voice->tx.chain.tx_eq : ctx_.voice->rx.rx_eq;
}

void PttCard::push_to_audio() {
    // Needed once after construction, because the constructor set the controls before connecting
    // them and the audio has not seen these values. The equalizers are not covered here.
    ctx_.voice->tx.chain.tx_gain = sl_tx->value() / 100.0;
    ctx_.voice->rx.rx_gain = sl_rx->value() / 100.0;
    ctx_.voice->tx.chain.tx_agc_enabled = chk_tx_agc->isChecked();
    ctx_.voice->rx.rx_agc_enabled = chk_rx_agc->isChecked();
    _push_roger();
}

void PttCard::gather(Json& record) const {
    record["tx_gain"] = sl_tx->value();
    record["rx_gain"] = sl_rx->value();
    record["tx_agc"] = chk_tx_agc->isChecked();
    record["rx_agc"] = chk_rx_agc->isChecked();
    record["roger_enabled"] = chk_roger->isChecked();
    record["roger_char"] = roger_char().toStdString();
    // Without a dialog there are no equalizer values to read, so the entry already in the record
    // stays untouched and a stored curve is not lost.
    if (tx_eq_dialog) record["tx_eq"] = tx_eq_dialog->get_settings();
    if (rx_eq_dialog) record["rx_eq"] = rx_eq_dialog->get_settings();
}

void PttCard::open_eq_dialog(bool tx) {
    // A reference to the member pointer, so the assignment below fills tx_eq_dialog or
    // rx_eq_dialog itself and the next call finds the dialog again.
    EQDialog*& dialog = tx ? tx_eq_dialog : rx_eq_dialog;
    if (!dialog) {
        const char* key = tx ? "tx_eq" : "rx_eq";
        // Parented to the top-level window, which deletes the dialog along with itself.
        dialog = new EQDialog(window(), &_eq(tx), tx ? QStringLiteral("TX Equalizer") : QStringLiteral("RX Equalizer"));
        const Json stored = ctx_.settings->value(key);
        // A missing or empty entry is skipped, and the dialog keeps the values it was built with.
        if (stored.is_object() && !stored.empty()) dialog->set_settings(stored);
        // The dialog pointer is copied into the handler after it was assigned, and key points to a
        // string literal, so both outlast this call. finished comes on accepting and on rejecting
        // alike, so either way of closing stores the settings.
        connect(dialog, &QDialog::finished, this, [this, dialog, key] {
            _store(key, dialog->get_settings());
            colour_eq_buttons();
        });
        // The enable box is visible on the main window's button at once, not only when the dialog closes.
        connect(dialog->chk_enable, &QCheckBox::toggled, this, [this] { colour_eq_buttons(); });
    }
    // On a dialog that is already open, show does nothing; raise and activateWindow then bring it
    // out from behind other windows.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void PttCard::colour_eq_buttons() {
    for (bool tx : {true, false}) {
        // Asks the equalizer in the audio chain and not the dialog's box, so the colour can be set
        // before any dialog exists.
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
        b->setStyleSheet(style);
        b->setAccessibleDescription(on ? ::tr("a11y.enabled") : ::tr("a11y.disabled"));
    }
}

void PttCard::apply_font_scale(double factor) {
    // eq_px_ must be updated before colour_eq_buttons, which builds its sheets from it. At factor
    // 1.5 the sizes are 21 and 16; at 0.5 they would be 7 and 5, so the minimums 10 and 9 apply.
    eq_px_ = std::max(10, static_cast<int>(14 * factor));
    lbl_tx_db->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;")
                                 .arg(color("text_dim"))
                                 .arg(std::max(9, static_cast<int>(11 * factor))));
    colour_eq_buttons();
}

}  // namespace orvenda
