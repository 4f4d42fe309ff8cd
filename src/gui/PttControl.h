#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "gui/WindowContext.h"

class QEvent;
class QKeyEvent;
class QPushButton;
class QTimer;
class QWidget;

namespace orvenda {

class TransmitDisplay;

// Push-to-talk from the on-screen button, a keyboard key and the MIDI switch; the press and release tones, the
// transmit time on the button and the warning before the station's transmit time-out. User-interface thread only.
class PttControl : public QObject {
    Q_OBJECT
public:
    static constexpr int TX_TIMER_MS = 100;
    static constexpr int TOT_WARNING_SECONDS = 10;

    // The display shows our transmissions and keeps the window state; it outlives the control.
    PttControl(const WindowContext& ctx, TransmitDisplay& display, QPushButton* btn_ptt, QWidget* window);

    // Called by the window's application-wide event filter; true when the event was consumed (keyboard PTT).
    bool handle_event(QObject* watched, QEvent* event);
    void apply_font_scale(double factor);

    // Keyboard PTT is off while one of these says so for the current focus widget (e.g. the chat window is in
    // front: the PTT key types there). The window adds one per such window.
    std::vector<std::function<bool(QWidget* focus)>> key_exclusions;
    // The rule for a window whose keys are its own: it is visible and active, or holds the focus.
    void exclude_window(QWidget* w);

    // A press that was refused, with the reason for the operator (shown next to the PTT button).
    std::function<void(const QString& reason)> refused;

    // The newest last-heard callsign for the talker label after a transmission; empty until that list exists.
    std::function<QString()> newest_last_heard;

    QPushButton* btn_ptt;
    QTimer* tx_timer;
    // The transmit time on the button, and the warning look before the time-out: on each tick of tx_timer (tests
    // with an injected clock call it themselves).
    void update_tx_time();

private:
    void _ptt_pressed();
    void _ptt_released();
    void _ptt_toggle();
    void _ptt_on();
    void _ptt_off();
    void _on_midi_ptt(bool pressed);
    bool _handle_ptt_key(QKeyEvent* event, bool pressed);
    bool _toggle_mode() const;
    bool _authenticated() const;
    bool _key_excluded() const;
    void _log(const QString& text, const char* level);

    WindowContext ctx_;
    TransmitDisplay* display_;
    bool warned_ = false;
};

}  // namespace orvenda
