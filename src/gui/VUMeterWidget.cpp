/*
 * Draws a level bar of coloured segments with a peak marker, and keeps a dB label up to date.
 * setValue sets the target, the peak and the dB value at once; tick then moves the displayed level
 * towards the target, lets the peak fall and asks for a repaint only when a segment would change.
 * paintEvent records what it drew for that comparison. The timer runs only while something is
 * moving or waiting, so a change that needs animating must go through _ensure_running. DbLabel is
 * a text label of fixed size that paints its own background.
 */
#include "gui/VUMeterWidget.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/Constants.h"
#include "gui/AccessibleMeter.h"

namespace orvenda {

namespace {

// A style-sheet rule that reaches the widget (the window's "QWidget { background: transparent }" does) clears
// the opaque flag when the style polishes it, and then every repaint of the widget repaints the window, its
// splitter and its card behind it first. The widget fills its whole rectangle itself: the flag goes back on.
void stay_opaque(QWidget* widget, const QEvent* event) {
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
        widget->setAttribute(Qt::WA_OpaquePaintEvent);
}

}  // namespace

// Colour of segment i of n: green up to 60 percent of the bar, then blended to yellow, orange and
// red. Each blend starts where the one before ends, so there is no jump. Halfway through the
// first, r = 0.675 gives t = 0.5 and the colour 142, 200, 57. A single segment counts as r = 0,
// which avoids dividing by zero.
QColor VUMeterWidget::active_colour(int i, int n) {
    const double r = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
    double red, green, blue;
    if (r < 0.6) {
        red = 34, green = 197, blue = 94;
    } else if (r < 0.75) {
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

// A fifth of each channel keeps the hue recognisable: the first segment's 34, 197, 94 becomes 6,
// 39, 18.
QColor VUMeterWidget::dim_colour(int i, int n) {
    const QColor c = active_colour(i, n);
    return QColor(c.red() / 5, c.green() / 5, c.blue() / 5);
}

VUMeterWidget::VUMeterWidget(QWidget* parent)
    : QWidget(parent), timer_(new QTimer(this)), now_ms_([] {
          // Monotonic: the peak hold must not freeze when the clock is set back.
          return std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
              .count();
      }) {
    // A static local runs its initialiser once, so the factory is installed with the first meter
    // and not again for later ones.
    static const bool accessible = (QAccessible::installFactory(accessible_meter_factory), true);
    (void)accessible;
    // Worked out once, because paintEvent needs the colours of all segments on each repaint.
    for (int i = 0; i < SEGMENTS; ++i) {
        active_.push_back(active_colour(i, SEGMENTS));
        dim_.push_back(dim_colour(i, SEGMENTS));
    }
    setMinimumHeight(16);
    setMaximumHeight(20);
    // The paint covers the whole widget: nothing behind it needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_->setInterval(TICK_MS);
    connect(timer_, &QTimer::timeout, this, &VUMeterWidget::tick);
}

void VUMeterWidget::setValue(int level) {
    // The raw level is kept because tick compares the source with it. Were the limited value kept,
    // a source staying at 120 would look changed on each tick and renew the peak hold.
    level_ = level;
    const double v = std::clamp(level / 100.0, 0.0, 1.0);
    const bool changed = v != value_;
    value_ = v;
    // Amplitude to decibels: level 50 gives about -6, level 100 gives 0. The test keeps zero away
    // from the logarithm.
    db_ = v > 0.001 ? std::max(-60.0, 20.0 * std::log10(v)) : -60.0;
    bool raised = false;
    if (v >= peak_) {
        raised = v != peak_;
        peak_ = v;
        peak_time_ = now_ms_();
    }
    if (db_label_) _show_db_text();
    // The peak can rise without a change of value: under a steady level it decays after its hold
    // time, and the same level set again lifts it back up.
    if (changed || raised) _ensure_running();
    const int percent = static_cast<int>(std::lround(v * 100));
    if (percent != accessible_sent_ && QAccessible::isActive()) {
        const qint64 now = now_ms_();
        // Zero means nothing was sent yet, so the first value goes out at once. accessible_sent_
        // changes only with a sent event, so a value held back still counts as new at a later
        // call.
        if (accessible_sent_ms_ == 0 || now - accessible_sent_ms_ >= ACCESSIBLE_VALUE_MS) {
            accessible_sent_ = percent;
            accessible_sent_ms_ = now;
            QAccessibleValueChangeEvent event(this, percent);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void VUMeterWidget::_show_db_text() {
    const QString text = db_text();
    // A reading may return to the one shown while another was waiting; then nothing is due any
    // more.
    if (text == db_label_->text()) {
        db_due_ = false;
        return;
    }
    const qint64 now = now_ms_();
    if (db_shown_ms_ == 0 || now - db_shown_ms_ >= DB_TEXT_MS) {
        db_label_->setText(text);
        db_shown_ms_ = now;
        db_due_ = false;
    } else {
        db_due_ = true;  // the animation timer shows it when its time has come
        _ensure_running();
    }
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
    if (source_) {
        const int level = source_();
        if (level != level_) setValue(level);  // an unchanged level must not hold the peak again
    }
    bool changed = false;
    const double diff = value_ - display_;
    // Rises by half the distance per tick and falls by 15 percent: from 0 towards 1 it goes 0.5,
    // 0.75, 0.875, from 1 towards 0 it goes 0.85, 0.7225. Within 0.005 it jumps to the target, so
    // that the movement ends and the timer can stop.
    if (std::abs(diff) > 0.005) {
        display_ += diff > 0 ? diff * 0.5 : diff * 0.15;
        changed = true;
    } else if (display_ != value_) {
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
    // Many small steps stay within the same segment and would repaint an identical picture.
    if (changed && (lit_segments() != drawn_lit_ || peak_segment() != drawn_peak_)) update();
    if (db_due_) _show_db_text();
    // At rest: nothing moves, no peak is waiting to fall and the label is current. The next setValue that changes
    // something restarts.
    if (!changed && !peak_waiting && !db_due_) {
        // Stopped before the callback, so that a setValue made from rested_ can start the timer
        // again.
        timer_->stop();
        if (rested_) rested_();
    }
}

bool VUMeterWidget::event(QEvent* event) {
    // The base class goes first: the flag has to be set after its handling of the event, not
    // before.
    const bool done = QWidget::event(event);
    stay_opaque(this, event);
    return done;
}

void VUMeterWidget::paintEvent(QPaintEvent*) {
    ++paints_;
    QPainter p(this);
    const int w = width(), h = height();
    const int n = SEGMENTS;
    // The gaps, and the pixels left over at the right by the whole-number segment width, are
    // covered by this fill alone.
    p.fillRect(rect(), QColor(COLORS.value(QStringLiteral("bg_dark"))));
    const int gap = 2;
    const int seg_w = std::max(2, (w - gap * (n - 1)) / n);
    const int lit = drawn_lit_ = lit_segments();
    const int peak_seg = drawn_peak_ = peak_segment();
    const int glow_from = static_cast<int>(0.85 * n);
    for (int i = 0; i < n; ++i) {
        const int x = i * (seg_w + gap);
        if (i < lit) {
            if (i >= glow_from) {
                QColor glow = active_[i];
                // The glow reaches one pixel into the gap on each side, so the glows of neighbours
                // meet without overlapping.
                glow.setAlpha(60);
                p.fillRect(x - 1, 0, seg_w + 2, h, glow);
            }
            p.fillRect(x, 1, seg_w, h - 2, active_[i]);
        } else {
            p.fillRect(x, 1, seg_w, h - 2, dim_[i]);
        }
    }
    // Hidden once it lies behind the last lit segment. A full peak gives index n, one too many,
    // hence the limit.
    if (peak_seg >= 0 && peak_seg >= lit - 1) {
        const int idx = std::min(peak_seg, n - 1);
        p.fillRect(idx * (seg_w + gap), 0, std::max(2, seg_w), h, QColor(255, 255, 255, 200));
    }
    p.setPen(QColor(255, 255, 255, 30));
    for (const double mark : {-40.0, -20.0, -10.0, -6.0, -3.0}) {
        // Same scale as the bar: -20 dB lies at a tenth of the width, -6 dB at about half.
        const int x = static_cast<int>(std::pow(10.0, mark / 20.0) * w);
        if (x >= 0 && x < w) p.drawLine(x, 0, x, h);
    }
}

int VUMeterWidget::lit_segments() const {
    return static_cast<int>(display_ * SEGMENTS);
}

int VUMeterWidget::peak_segment() const {
    return peak_ > 0.01 ? static_cast<int>(peak_ * SEGMENTS) : -1;
}

// ---------------------------------------------------------------- dB label

DbLabel::DbLabel(const QString& text, QColor background, QWidget* parent, int min_width)
    : QLabel(text, parent), background_(background), min_width_(min_width) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setAttribute(Qt::WA_OpaquePaintEvent);
    _fix_size();
}

bool DbLabel::event(QEvent* event) {
    const bool done = QLabel::event(event);
    stay_opaque(this, event);
    return done;
}

void DbLabel::paintEvent(QPaintEvent* event) {
    {
        // The block ends this painter before QLabel opens its own; a widget can have only one
        // active painter.
        QPainter p(this);
        p.fillRect(rect(), background_);
    }
    QLabel::paintEvent(event);
}

void DbLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) _fix_size();
}

void DbLabel::_fix_size() {
    const QFontMetrics fm(font());
    const QMargins m = contentsMargins();
    const int extra = 2 * margin() + 2;
    // Sized for a wide reading instead of the current text, so changing numbers do not move the
    // layout.
    const int w = std::max(min_width_, fm.horizontalAdvance(QStringLiteral("-60 dB")) + m.left() + m.right() + extra);
    const int h = fm.height() + m.top() + m.bottom() + extra;
    // Compared first, so an event that leaves the size as it is sets nothing anew.
    if (minimumSize() != QSize(w, h) || maximumSize() != QSize(w, h)) setFixedSize(w, h);
}

}  // namespace orvenda
