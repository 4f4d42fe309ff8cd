/*
 * Shows a level as a bar of coloured segments with a peak marker on top. setValue stores the
 * target level, its dB figure and the peak, and starts the timer when something changed. Each tick
 * then moves display_ towards value_, lets an old peak fall, asks for a repaint and stops the
 * timer once all is still. paintEvent only reads that state and the colours prepared in the
 * constructor.
 */
#include "ui/VUMeterWidget.h"

#include <QDateTime>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/Constants.h"

namespace orvenda {

QColor VUMeterWidget::active_colour(int i, int n) {
    // A single segment has no span to divide by, so it takes the colour of the low end.
    const double r = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
    double red, green, blue;
    if (r < 0.6) {
        red = 34, green = 197, blue = 94;
    } else if (r < 0.75) {
        // t runs from 0 to 1 inside its band, and each band starts at the colour where the one
        // before ends, so there is no visible jump. Segment 20 of 30 has r = 0.69 and t = 0.598,
        // which gives (163, 201, 50).
        const double t = (r - 0.6) / 0.15;
        red = 34 + 216 * t, green = 197 + 7 * t, blue = 94 - 73 * t;
    } else if (r < 0.88) {
        const double t = (r - 0.75) / 0.13;
        red = 250 - 5 * t, green = 204 - 46 * t, blue = 21 - 10 * t;
    } else {
        const double t = (r - 0.88) / 0.12;
        red = 245 - 6 * t, green = 158 - 90 * t, blue = 11 + 57 * t;
    }
    auto channel = [](double v) { return std::clamp(static_cast<int>(v), 0, 255); };
    return QColor(channel(red), channel(green), channel(blue));
}

QColor VUMeterWidget::dim_colour(int i, int n) {
    const QColor c = active_colour(i, n);
    return QColor(c.red() / 5, c.green() / 5, c.blue() / 5);
}

VUMeterWidget::VUMeterWidget(QWidget* parent)
    : QWidget(parent), timer_(new QTimer(this)), now_ms_([] { return QDateTime::currentMSecsSinceEpoch(); }) {
    for (int i = 0; i < SEGMENTS; ++i) {
        active_.push_back(active_colour(i, SEGMENTS));
        dim_.push_back(dim_colour(i, SEGMENTS));
    }
    setMinimumHeight(16);
    setMaximumHeight(20);
    timer_->setInterval(TICK_MS);
    connect(timer_, &QTimer::timeout, this, &VUMeterWidget::tick);
}

void VUMeterWidget::setValue(int level) {
    const double v = std::clamp(level / 100.0, 0.0, 1.0);
    const bool changed = v != value_;
    value_ = v;
    // Zero has no logarithm, so it gets the floor of -60. Level 50 becomes 0.5 and about -6 dB;
    // level 1 is -40 dB.
    db_ = v > 0.001 ? std::max(-60.0, 20.0 * std::log10(v)) : -60.0;
    bool raised = false;
    // An equal level also renews the hold time, but does not by itself start the timer.
    if (v >= peak_) {
        raised = v != peak_;
        peak_ = v;
        peak_time_ = now_ms_();
    }
    if (changed || raised) _ensure_running();
}

QString VUMeterWidget::db_text() const {
    if (db_ <= -60.0) return QStringLiteral("-- dB");
    return QStringLiteral("%1 dB").arg(static_cast<int>(std::lround(db_)));
}

bool VUMeterWidget::animating() const {
    return timer_->isActive();
}

void VUMeterWidget::_ensure_running() {
    if (!timer_->isActive()) timer_->start();
}

void VUMeterWidget::tick() {
    bool changed = false;
    const double diff = value_ - display_;
    if (std::abs(diff) > 0.005) {
        // The bar rises fast and falls slowly: from 0 towards 1 it goes 0.5, 0.75, while from 1
        // towards 0 it goes 0.85, 0.72.
        display_ += diff > 0 ? diff * 0.5 : diff * 0.15;
        changed = true;
    } else if (display_ != value_) {
        // The steps alone would only creep closer; this snap makes both values equal, so the timer
        // can stop.
        display_ = value_;
        changed = true;
    }
    bool peak_waiting = false;
    if (peak_ > 0.0) {
        if (now_ms_() - peak_time_ > PEAK_HOLD_MS) {
            peak_ = std::max(0.0, peak_ - PEAK_DECAY);
            changed = true;
        } else {
            peak_waiting = true;  // held: the decay starts later, so keep ticking
        }
    }
    if (changed) update();
    // At rest: nothing moves and no peak is waiting to fall. The next setValue that changes something restarts.
    if (!changed && !peak_waiting) timer_->stop();
}

void VUMeterWidget::paintEvent(QPaintEvent*) {
    ++paints_;
    QPainter p(this);
    const int w = width(), h = height();
    const int n = SEGMENTS;
    p.fillRect(rect(), QColor(COLORS.value(QStringLiteral("bg_dark"))));
    const int gap = 2;
    // At 300 pixels a segment is (300 - 58) / 30 = 8 wide and 2 pixels stay free on the right.
    // Below 118 pixels the minimum of 2 makes the row wider than the widget.
    const int seg_w = std::max(2, (w - gap * (n - 1)) / n);
    const int lit = static_cast<int>(display_ * n);
    const int peak_seg = peak_ > 0.01 ? static_cast<int>(peak_ * n) : -1;
    const int glow_from = static_cast<int>(0.85 * n);
    for (int i = 0; i < n; ++i) {
        const int x = i * (seg_w + gap);
        if (i < lit) {
            // The glow goes down first, one pixel larger on each side, so a rim of it stays
            // visible around the segment.
            if (i >= glow_from) {
                QColor glow = active_[i];
                glow.setAlpha(60);
                p.fillRect(x - 1, 0, seg_w + 2, h, glow);
            }
            p.fillRect(x, 1, seg_w, h - 2, active_[i]);
        } else {
            p.fillRect(x, 1, seg_w, h - 2, dim_[i]);
        }
    }
    if (peak_seg >= 0 && peak_seg >= lit - 1) {
        // A full peak gives index 30, one past the last segment.
        const int idx = std::min(peak_seg, n - 1);
        p.fillRect(idx * (seg_w + gap), 0, std::max(2, seg_w), h, QColor(255, 255, 255, 200));
    }
    p.setPen(QColor(255, 255, 255, 30));
    for (const double mark : {-40.0, -20.0, -10.0, -6.0, -3.0}) {
        // The marks use the bar's linear scale: -6 dB lies at 0.501 of the width.
        const int x = static_cast<int>(std::pow(10.0, mark / 20.0) * w);
        if (x >= 0 && x < w) p.drawLine(x, 0, x, h);
    }
}

}  // namespace orvenda
