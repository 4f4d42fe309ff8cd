#include "gui/PttControl.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <optional>

#include "base/Constants.h"
#include "base/Signals.h"
#include "gui/AccessibleTexts.h"
#include "gui/PanelStyles.h"
#include "gui/PttCard.h"
#include "gui/PttRules.h"
#include "gui/TransmitDisplay.h"
#include "i18n/Lang.h"
#include "settings/SettingsStore.h"
#include "station/Station.h"

namespace orvenda {

namespace {
const QString PTT_IDLE_TEXT = QStringLiteral("🎤  PTT");
}  // namespace

PttControl::PttControl(const WindowContext& ctx, TransmitDisplay& display, QPushButton* btn, QWidget* window)
    : QObject(window), btn_ptt(btn), ctx_(ctx), display_(&display) {
    tx_timer = new QTimer(this);
    tx_timer->setInterval(TX_TIMER_MS);
    connect(tx_timer, &QTimer::timeout, this, &PttControl::update_tx_time);
    connect(btn_ptt, &QPushButton::pressed, this, &PttControl::_ptt_pressed);
    connect(btn_ptt, &QPushButton::released, this, &PttControl::_ptt_released);
    if (ctx_.sig) {
        connect(ctx_.sig, &Signals::midi_ptt, this, &PttControl::_on_midi_ptt);
        // A lost connection ends the transmission: the disabled button will not report its release.
        connect(ctx_.sig, &Signals::connected, this, [this](bool up) {
            if (up || !display_->state().ptt_active) return;
            _ptt_off();
            display_->show_offline();  // "Offline" again, not "Standby"
        });
    }
    // The station's own end of a transmission (the time-out) shows as a release.
    if (ctx_.station) connect(ctx_.station, &Station::ptt_ended, this, &PttControl::_ptt_off);
    set_accessible(btn_ptt, "ptt");
    if (!display_->state().ptt_active) btn_ptt->setStyleSheet(ptt_button_style(PttLook::Normal));
}

// ---------------------------------------------------------------- helpers

bool PttControl::_toggle_mode() const {
    return ctx_.settings && ctx_.settings->settings().ptt.toggle;
}

bool PttControl::_authenticated() const {
    return ctx_.station && ctx_.station->connected();
}

void PttControl::_log(const QString& text, const char* level) {
    if (ctx_.sig) emit ctx_.sig->log(text, QString::fromLatin1(level));
}

void PttControl::apply_font_scale(double factor) {
    btn_ptt->setFont(QFont(QStringLiteral("Arial"), scaled_size(18, 12, factor), QFont::Bold));
    fit_min_size(btn_ptt, PttCard::PTT_MIN);  // the bigger text stays whole
}

void PttControl::exclude_window(QWidget* w) {
    QPointer<QWidget> p(w);
    key_exclusions.push_back([p](QWidget* focus) {
        if (!p) return false;
        if (p->isVisible() && p->isActiveWindow()) return true;
        return focus && (focus == p || p->isAncestorOf(focus));
    });
}

bool PttControl::_key_excluded() const {
    QWidget* focus = QApplication::focusWidget();
    for (const auto& excluded : key_exclusions)
        if (excluded && excluded(focus)) return true;
    // Text input keeps its keys: the PTT key types there.
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
           qobject_cast<QSpinBox*>(focus) || qobject_cast<QDoubleSpinBox*>(focus);
}

// ---------------------------------------------------------------- the state changes

void PttControl::_ptt_pressed() {
    if (_toggle_mode())
        _ptt_toggle();
    else
        _ptt_on();
}

void PttControl::_ptt_released() {
    if (!_toggle_mode()) _ptt_off();
}

void PttControl::_ptt_toggle() {
    if (display_->state().ptt_active)
        _ptt_off();
    else
        _ptt_on();
}

void PttControl::_on_midi_ptt(bool pressed) {
    if (pressed)
        _ptt_pressed();
    else
        _ptt_released();
}

void PttControl::_ptt_on() {
    if (!_authenticated()) {
        if (refused) refused(::tr("main.ptt_offline_hint"));
        return;
    }
    // A second source (key and button together) must not restart a running transmission.
    const WindowState& st = display_->state();
    if (st.ptt_active) return;
    if (st.receiving_on_our_tg) {
        _log(::tr("main.ptt_blocked"), "warn");
        if (refused) refused(::tr("main.ptt_blocked_hint"));
        return;
    }
    // The station keys the transmitter on its own thread (and clears a stale transmission there first).
    if (!ctx_.station->ptt_on()) return;
    display_->set_transmitting(true, ctx_.mono_now());
    warned_ = false;
    tx_timer->start();
    btn_ptt->setText(QStringLiteral("🔴 00:00"));

    btn_ptt->setStyleSheet(ptt_button_style(PttLook::Transmitting));
    display_->show_transmitting();
}

void PttControl::_ptt_off() {
    const bool was_active = display_->state().ptt_active;
    display_->set_transmitting(false, ctx_.mono_now());
    tx_timer->stop();
    btn_ptt->setText(PTT_IDLE_TEXT);
    if (ctx_.station) ctx_.station->ptt_off();
    // A release without a transmission (refused press, toggle release) leaves the display as it is: it may
    // be showing a station we receive.
    if (!was_active) return;

    btn_ptt->setStyleSheet(ptt_button_style(PttLook::Normal));
    display_->show_transmission_end(newest_last_heard ? newest_last_heard() : QString());
}

// The station ends the transmission at its time-out; the button counts up to it and warns before.
void PttControl::update_tx_time() {
    const std::optional<double> started = display_->state().tx_start_time;
    if (!started) return;
    const double elapsed = ctx_.mono_now() - *started;
    const QString time = tx_time_text(elapsed);
    const int tot_minutes = ctx_.station ? ctx_.station->tot_minutes() : 0;
    if (tot_minutes <= 0) {
        btn_ptt->setText(QStringLiteral("🔴 ") + time);
        return;
    }
    const double remaining = tot_minutes * 60.0 - elapsed;
    if (remaining <= TOT_WARNING_SECONDS) {
        btn_ptt->setText(QStringLiteral("⚠️ ") + time);
        if (!warned_) btn_ptt->setStyleSheet(ptt_button_style(PttLook::TimeoutWarning));
        warned_ = true;
    } else {
        btn_ptt->setText(QStringLiteral("🔴 ") + time);
    }
}

// ---------------------------------------------------------------- keyboard

bool PttControl::_handle_ptt_key(QKeyEvent* event, bool pressed) {
    if (!_authenticated()) return false;
    const PttSettings ptt = ctx_.settings ? ctx_.settings->settings().ptt : PttSettings{};
    const QString key_name = ctx_.settings ? ptt.key : QString();
    if (key_name.isEmpty() || key_name == QLatin1String("Keine")) return false;
    if (_key_excluded()) return false;
    const std::optional<int> code = ptt.key_code;
    if (!ptt_key_matches(key_name, code, event->key())) return false;
    if (pressed)
        _toggle_mode() ? _ptt_toggle() : _ptt_on();
    else if (!_toggle_mode())
        _ptt_off();
    return true;
}

bool PttControl::handle_event(QObject* /*watched*/, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool pressed = type == QEvent::KeyPress;
    // Keyboard monitor navigation takes the keys first.
    if (pressed && display_->state().monitor_mode) return false;
    if (key->isAutoRepeat()) {
        // A held PTT key repeats; the repeats neither toggle again nor reach the focused widget.
        if (!_authenticated() || _key_excluded()) return false;
        if (!ctx_.settings) return false;
        const PttSettings ptt = ctx_.settings->settings().ptt;
        return ptt.key != QLatin1String("Keine") && ptt_key_matches(ptt.key, ptt.key_code, key->key());
    }
    return _handle_ptt_key(key, pressed);
}

}  // namespace orvenda
