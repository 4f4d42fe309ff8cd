#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace orvenda {

class PttCard;

// A keyboard-friendly copy of the main window's audio row: every change moves the row's control at once, whose
// own handler then acts on the voice chains and saves. Holds no values of its own.
class AudioSettingsDialog : public QDialog {
    Q_OBJECT
public:
    AudioSettingsDialog(QWidget* parent, PttCard* card, bool ptt_tone_enabled);

    QSlider* sl_tx;
    QLabel* lbl_tx;
    QCheckBox* chk_tx_agc;
    QPushButton* btn_tx_eq;
    QSlider* sl_rx;
    QLabel* lbl_rx;
    QCheckBox* chk_rx_agc;
    QPushButton* btn_rx_eq;
    QCheckBox* chk_roger;
    QCheckBox* chk_ptt_tone;
    QPushButton* btn_save;

signals:
    void ptt_tone_changed(bool enabled);
};

}  // namespace orvenda
