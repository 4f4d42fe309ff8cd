#pragma once

#include <QColor>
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

    explicit VUMeterWidget(QWidget* parent = nullptr);

    // Level 0 to 100 on a linear scale, as the hub's meter notifications carry it.
    void setValue(int level);
    QString db_text() const;

    double value() const { return value_; }
    double display_value() const { return display_; }
    double peak() const { return peak_; }
    double db() const { return db_; }
    bool animating() const;
    int paint_count() const { return paints_; }

    // One animation step; the timer calls it, tests may call it with their own clock.
    void tick();
    void set_clock(std::function<qint64()> now_ms) { now_ms_ = std::move(now_ms); }

    static QColor active_colour(int i, int n);
    static QColor dim_colour(int i, int n);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _ensure_running();

    double value_ = 0.0;
    double display_ = 0.0;
    double peak_ = 0.0;
    qint64 peak_time_ = 0;
    double db_ = -60.0;
    std::vector<QColor> active_, dim_;
    QTimer* timer_;
    std::function<qint64()> now_ms_;
    int paints_ = 0;
};

}  // namespace orvenda
