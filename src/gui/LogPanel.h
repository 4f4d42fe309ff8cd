#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QTime>
#include <functional>
#include <optional>

class QFont;
class QListWidget;
class QWidget;

namespace orvenda {

struct LogLine {
    QString text;  // "HH:MM:SS icon text"
    QColor colour;
};

// One log notification as the panel shows it; nullopt for a text that is empty or only blanks.
std::optional<LogLine> format_log_line(const QString& text, const QString& level, const QTime& now);

// The log list of the right frame: newest line on top, at most MAX_LINES.
class LogPanel : public QObject {
    Q_OBJECT
public:
    static constexpr int MAX_LINES = 50;

    explicit LogPanel(QWidget* parent_widget);

    QWidget* panel;  // header and list
    QListWidget* log_list;

    void add(const QString& text, const QString& level);
    void set_clock(std::function<QTime()> now) { now_ = std::move(now); }
    // The list's font; the list keeps room for MIN_VISIBLE_LINES lines of it.
    void set_font_px(int px);
    void set_header_font(const QFont& font);
    static constexpr int MIN_VISIBLE_LINES = 6;

private:
    std::function<QTime()> now_;
    QWidget* header_;
};

}  // namespace orvenda
