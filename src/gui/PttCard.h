#pragma once

#include <QFrame>
#include <QSize>

#include "base/Json.h"
#include "settings/Settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;

namespace orvenda {

class EQDialog;
class Equalizer;
class VUMeterWidget;
struct WindowContext;

// The PTT card: the PTT button (its press and release belong to the PTT control), the microphone meter and the
// audio row whose controls act on the voice chains at once and store their setting.
class PttCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int HINT_MS = 5000;
    static constexpr int SLIDER_MIN_WIDTH = 80;
    static constexpr QSize PTT_MIN{200, 60};

    PttCard(const WindowContext& ctx, QWidget* parent);

    QPushButton* btn_ptt;
    VUMeterWidget* vu_tx;
    QLabel* lbl_tx_db;
    QSlider* sl_tx;
    QCheckBox* chk_tx_agc;
    QPushButton* btn_tx_eq;
    QSlider* sl_rx;
    QCheckBox* chk_rx_agc;
    QPushButton* btn_rx_eq;
    QCheckBox* chk_roger;
    QLineEdit* e_roger;
    // Why the last PTT press was refused; shown under the button for hint_ms, then hidden again.
    QLabel* lbl_ptt_hint;
    int hint_ms = HINT_MS;
    void show_hint(const QString& text);
    EQDialog* tx_eq_dialog = nullptr;
    EQDialog* rx_eq_dialog = nullptr;

    // The roger character the field stands for: trimmed, upper case, "K" when empty.
    static QString roger_char_of(const QString& text);
    QString roger_char() const;

    // Copies every control into the voice chains and the client (on each new connection).
    void push_to_audio();
    // The controls' values into the settings (before each save).
    void keep_open_equalisers();
    void open_eq_dialog(bool tx);
    void colour_eq_buttons();
    void apply_font_scale(double factor);

private:
    Equalizer& _eq(bool tx) const;
    void _store(const std::function<void(Settings&)>& change);
    void _push_roger();

    void _size_controls(double factor);

    const WindowContext& ctx_;
    int eq_px_ = 14;
    QTimer* hint_timer_;
};

}  // namespace orvenda
