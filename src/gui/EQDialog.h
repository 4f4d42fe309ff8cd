#pragma once

#include <QDialog>
#include <array>

#include "audio/Equalizer.h"
#include "base/Json.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace orvenda {

// Edits one five-band equaliser live: every change reaches the equaliser at once. Not modal; the main window
// keeps one per direction for the whole run and stores get_settings() when it is closed.
class EQDialog : public QDialog {
    Q_OBJECT
public:
    struct Preset {
        const char* name;  // shown as is unless tr_key is set
        const char* tr_key;
        std::array<int, Equalizer::BAND_COUNT> gains;
    };
    static const std::array<Preset, 4> PRESETS;

    EQDialog(QWidget* parent, Equalizer* eq, const QString& title);

    // {"enabled": bool, "gains": [five integers]}
    Json get_settings() const;
    // Missing "enabled" means off, missing gains mean zeros, only the first five gains count.
    void set_settings(const Json& settings);
    void apply_preset(int index);

    static QString gain_text(int db);

    QCheckBox* chk_enable;
    std::array<QSlider*, Equalizer::BAND_COUNT> sliders{};
    std::array<QLabel*, Equalizer::BAND_COUNT> labels{};
    std::array<QPushButton*, 4> preset_buttons{};

private:
    void _apply_gains();

    Equalizer* eq_;
    bool loading_ = false;
};

}  // namespace orvenda
