/*
 * Connects five sliders, a check box and preset buttons to an equaliser that the caller owns. A
 * slider change updates the gain label beside it and then, unless loading_ is set, sends all the
 * gains to the equaliser through _apply_gains(). Code that fills the sliders from stored values
 * raises loading_ first, so half-filled gains never reach the equaliser. The sliders hold whole
 * decibels and are the source for get_settings(), while set_settings() checks its input, fills the
 * widgets and then writes to the equaliser once.
 */
#include "gui/EQDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/Constants.h"
#include "gui/AccessibleTexts.h"
#include "i18n/Lang.h"

namespace orvenda {

namespace {}  // namespace

// The gains are in dB and follow the order of Equalizer::BANDS, since gains[i] goes to sliders[i].
// They must stay within the sliders' range of -12 to 12, or the slider would clip them.
const std::array<EQDialog::Preset, 4> EQDialog::PRESETS = {{
    {"Flat", "eq.flat", {0, 0, 0, 0, 0}},
    {"Sprache", "eq.voice", {-3, 0, 3, 4, 2}},
    {"Bass ↓", "eq.bass_cut", {-6, -3, 0, 2, 1}},
    {"Brillanz", "eq.brilliance", {-2, 0, 2, 4, 5}},
}};

// Puts a plus sign on boosts only: 3 gives "+3", 0 gives "0" and -6 gives "-6".
QString EQDialog::gain_text(int db) {
    return db > 0 ? QStringLiteral("+%1").arg(db) : QString::number(db);
}

// eq must not be null, as its state is read here, and it must outlive the dialog's use of it: the
// dialog keeps the bare pointer and does not delete it.
EQDialog::EQDialog(QWidget* parent, Equalizer* eq, const QString& title) : QDialog(parent), eq_(eq) {
    setWindowTitle(QStringLiteral("🎚️ ") + title);
    setModal(false);
    setMinimumSize(350, 400);
    resize(350, 450);
    setAccessibleName(title);
    // The handle is wider than its groove: the margins of -6 px on both sides let it reach 8 + 6 +
    // 6 = 20 px.
    setStyleSheet(QStringLiteral("QDialog { background: %1; color: %2; }"
                                 "QLabel, QCheckBox, QGroupBox { color: %2; }"
                                 "QSlider::groove:vertical { width: 8px; background: %3; border-radius: 4px; }"
                                 "QSlider::handle:vertical { background: %4; width: 20px; height: 20px;"
                                 " margin: 0 -6px; border-radius: 10px; }"
                                 "QSlider::add-page:vertical { background: %4; border-radius: 4px; }"
                                 "QSlider::sub-page:vertical { background: %3; border-radius: 4px; }"
                                 "QPushButton { background: %5; color: %2; border: 1px solid %6; border-radius: 4px;"
                                 " padding: 4px 8px; }"
                                 "QPushButton:focus { border: 2px solid %7; }")
                      .arg(color("bg"), color("text"), color("bg_dark"), color("green"), color("bg_card"),
                           color("border"), color("accent_cyan")));

    auto* root = new QVBoxLayout(this);
    chk_enable = new QCheckBox(::tr("settings.eq_enable"), this);
    chk_enable->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold; color: %1;").arg(color("green")));
    chk_enable->setAccessibleName(::tr("settings.eq_enable"));
    chk_enable->setAccessibleDescription(title);
    root->addWidget(chk_enable);

    auto* group = new QGroupBox(::tr("eq.bands"), this);
    auto* bands = new QHBoxLayout(group);
    for (std::size_t i = 0; i < Equalizer::BAND_COUNT; ++i) {
        auto* column = new QVBoxLayout;
        labels[i] = new QLabel(QStringLiteral("0"), group);
        labels[i]->setFixedWidth(50);
        labels[i]->setAlignment(Qt::AlignCenter);
        labels[i]->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 12px; color: %1;").arg(color("orange")));
        sliders[i] = new QSlider(Qt::Vertical, group);
        // The slider clips whatever setValue() gets to this range, so labels are filled from the
        // slider's value and not from the input.
        sliders[i]->setRange(-12, 12);
        sliders[i]->setTickPosition(QSlider::TicksBothSides);
        sliders[i]->setTickInterval(6);
        sliders[i]->setFixedHeight(180);
        const QString band = QString::fromUtf8(Equalizer::BANDS[i].label);
        name_with_value(sliders[i], band, "acc.decibel");
        sliders[i]->setAccessibleDescription(title + QStringLiteral(" ") + band + QStringLiteral(" dB"));
        auto* name = new QLabel(band, group);
        name->setAlignment(Qt::AlignCenter);
        name->setStyleSheet(QStringLiteral("font-size: 10px; color: %1;").arg(color("text_dim")));
        column->addWidget(labels[i], 0, Qt::AlignHCenter);
        column->addWidget(sliders[i], 0, Qt::AlignHCenter);
        column->addWidget(name, 0, Qt::AlignHCenter);
        bands->addLayout(column);
        // i is captured by value, so each slider keeps its own band after the loop. The label
        // follows in every case; only the write to the equaliser is held back while loading.
        connect(sliders[i], &QSlider::valueChanged, this, [this, i](int v) {
            labels[i]->setText(gain_text(v));
            if (!loading_) _apply_gains();
        });
    }
    root->addWidget(group);

    auto* presets = new QHBoxLayout;
    for (std::size_t p = 0; p < PRESETS.size(); ++p) {
        preset_buttons[p] = new QPushButton(::tr(PRESETS[p].tr_key), this);
        preset_buttons[p]->setAccessibleName(preset_buttons[p]->text());
        preset_buttons[p]->setAccessibleDescription(title + QStringLiteral(" Preset"));
        connect(preset_buttons[p], &QPushButton::clicked, this, [this, p] { apply_preset(static_cast<int>(p)); });
        presets->addWidget(preset_buttons[p]);
    }
    root->addLayout(presets);

    auto* hint = new QLabel(QStringLiteral("💡 ") + ::tr("settings.changes_applied"), this);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(color("text_dim")));
    root->addWidget(hint);

    // Take the equaliser's current state without writing it back.
    loading_ = true;
    // The toggled signal is connected only at the end of the constructor, so this call does not
    // write back to the equaliser. loading_ guards the sliders alone.
    chk_enable->setChecked(eq_->enabled());
    const auto gains = eq_->get_gains();
    for (std::size_t i = 0; i < Equalizer::BAND_COUNT; ++i) {
        // The cast cuts off the fraction, so a gain of 2.7 shows as 2. The equaliser keeps its 2.7
        // until a slider moves; then all bands are written as whole numbers.
        sliders[i]->setValue(static_cast<int>(gains[i]));
        // Set directly because valueChanged stays silent when the slider already had this value.
        labels[i]->setText(gain_text(sliders[i]->value()));
    }
    loading_ = false;
    tidy_accessible(this);
    connect(chk_enable, &QCheckBox::toggled, this, [this](bool on) { eq_->set_enabled(on); });
}

// Sends every band, not just the changed one, in band order.
void EQDialog::_apply_gains() {
    std::vector<double> gains;
    for (QSlider* s : sliders) gains.push_back(s->value());
    eq_->set_gains(gains);
}

Json EQDialog::get_settings() const {
    Json gains = Json::array();
    for (QSlider* s : sliders) gains.push_back(s->value());
    return Json{{"enabled", chk_enable->isChecked()}, {"gains", gains}};
}

// Accepts any JSON: a value of the wrong type is treated like a missing one, so damaged settings
// end in "off" and zero gains instead of an exception.
void EQDialog::set_settings(const Json& settings) {
    const bool enabled = settings.is_object() && settings.contains("enabled") && settings["enabled"].is_boolean() &&
                         settings["enabled"].get<bool>();
    chk_enable->setChecked(enabled);
    // Called directly because toggled is emitted only when the box changes; the equaliser may
    // differ from a box that already shows the right state.
    eq_->set_enabled(enabled);
    std::array<int, Equalizer::BAND_COUNT> values{};
    if (settings.is_object() && settings.contains("gains") && settings["gains"].is_array()) {
        const Json& g = settings["gains"];
        // An unusable entry keeps the 0 of its own band and does not shift the others: [2, "x", 5]
        // gives 2, 0, 5, 0, 0.
        for (std::size_t i = 0; i < Equalizer::BAND_COUNT && i < g.size(); ++i)
            if (g[i].is_number()) {
                const double v = g[i].get<double>();
                // Infinity and NaN are skipped, and the clamp comes before the cast, since
                // converting a double that does not fit into an int is undefined. 3.9 becomes 3.
                if (std::isfinite(v))
                    values[i] = static_cast<int>(std::clamp(v, -Equalizer::MAX_GAIN_DB, Equalizer::MAX_GAIN_DB));
            }
    }
    // Holds back the write per slider, so the equaliser gets the complete set in the one call
    // below, which also runs when no slider moved.
    loading_ = true;
    for (std::size_t i = 0; i < Equalizer::BAND_COUNT; ++i) {
        sliders[i]->setValue(values[i]);
        labels[i]->setText(gain_text(sliders[i]->value()));
    }
    loading_ = false;
    _apply_gains();
}

// Works through the sliders' signals without loading_, so each slider that really moves triggers a
// write. From all zeros, "Sprache" moves four sliders, and the first write is -3, 0, 0, 0, 0. The
// on/off box is not touched, and an index out of range does nothing.
void EQDialog::apply_preset(int index) {
    if (index < 0 || index >= static_cast<int>(PRESETS.size())) return;
    for (std::size_t i = 0; i < Equalizer::BAND_COUNT; ++i) sliders[i]->setValue(PRESETS[index].gains[i]);
}

}  // namespace orvenda
