#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QTimer;

namespace orvenda {

// Segmented level meter. The level arrives far more often than it changes (every 10 ms while idle), so the
// animation timer runs only while the drawn level or the peak still moves, and an unchanged level costs nothing.
class VUMeterWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int SEGMENTS = 30;
    static constexpr int TICK_MS = 33;
    static constexpr qint64 PEAK_HOLD_MS = 1200;
    static constexpr double PEAK_DECAY = 0.02;
    // The dB text changes at most this often (the last level is always shown): a number changing 50 times a
    // second is not readable, and each change repaints.
    static constexpr qint64 DB_TEXT_MS = 100;
    // A screen reader is told of a new level at most this often: more fills its queue faster than it speaks.
    static constexpr qint64 ACCESSIBLE_VALUE_MS = 1000;

    explicit VUMeterWidget(QWidget* parent = nullptr);

    // Level 0 to 100 on a linear scale, as the hub's meter notifications carry it.
    void setValue(int level);
    QString db_text() const;
    // The label that shows db_text(), kept up to date by the meter.
    void set_db_label(QLabel* label) { db_label_ = label; }
    // While it animates, the meter reads the newest level itself at each step, so whoever delivers the levels
    // needs to wake it only while it rests; `rested` is called each time it comes to rest.
    void set_level_source(std::function<int()> level, std::function<void()> rested) {
        source_ = std::move(level);
        rested_ = std::move(rested);
    }

    double value() const { return value_; }
    int level() const { return level_; }  // as last set
    double display_value() const { return display_; }
    double peak() const { return peak_; }
    double db() const { return db_; }
    bool animating() const;
    int paint_count() const { return paints_; }
    // The segments the level and the peak light at their current positions (-1: no peak mark).
    int lit_segments() const;
    int peak_segment() const;

    // One animation step; the timer calls it, tests may call it with their own clock.
    void tick();
    void set_clock(std::function<qint64()> now_ms) { now_ms_ = std::move(now_ms); }

    static QColor active_colour(int i, int n);
    static QColor dim_colour(int i, int n);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _ensure_running();
    void _show_db_text();

    int level_ = 0;
    double value_ = 0.0;
    double display_ = 0.0;
    double peak_ = 0.0;
    qint64 peak_time_ = 0;
    double db_ = -60.0;
    std::vector<QColor> active_, dim_;
    QTimer* timer_;
    std::function<qint64()> now_ms_;
    int paints_ = 0;
    int drawn_lit_ = 0, drawn_peak_ = -1;  // what the last paint showed: a step that changes neither is not drawn
    QLabel* db_label_ = nullptr;
    std::function<int()> source_;
    std::function<void()> rested_;
    qint64 db_shown_ms_ = 0;
    qint64 accessible_sent_ms_ = 0;
    int accessible_sent_ = -1;
    bool db_due_ = false;  // the label is behind the level
};

// The dB text beside a meter. It changes with nearly every level, so its size is fixed to its widest text and
// follows its font: a label whose size hint moves makes the whole window lay itself out again each time.
// It fills its own background (the card's colour), so a new text repaints the label alone, not the card behind.
class DbLabel : public QLabel {
public:
    DbLabel(const QString& text, QColor background, QWidget* parent = nullptr, int min_width = 55);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _fix_size();
    QColor background_;
    int min_width_;
};

}  // namespace orvenda
