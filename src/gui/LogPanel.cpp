/*
 * Turns log notifications into coloured, time-stamped rows in a short list, newest on top. A
 * message enters through add(), which has format_log_line() build text and colour from the level
 * and the panel's clock, echoes the message to the console and puts the row in the list. Blank
 * messages stop before either output. The font size also decides the list's minimum height, so
 * both are set together in set_font_px().
 */
#include "gui/LogPanel.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "base/Console.h"
#include "base/Constants.h"
#include "gui/AccessibleTexts.h"
#include "gui/OutsideText.h"
#include "gui/PanelStyles.h"
#include "i18n/Lang.h"

namespace orvenda {

namespace {

// The emoji the workers lead their lines with; the panel shows its own icon per level instead.
const QStringList STRIPPED_SYMBOLS = {
    QStringLiteral("📡"),    QStringLiteral("✅"), QStringLiteral("❌"), QStringLiteral("⚠️"), QStringLiteral("🔧"),
    QStringLiteral("🔇"),    QStringLiteral("🎤"), QStringLiteral("🔊"), QStringLiteral("📋"),      QStringLiteral("📍"),
    QStringLiteral("🎛"), QStringLiteral("👥"), QStringLiteral("📊"), QStringLiteral("🔔"),
};

// Pixels above and below a row's text; the style sheet and the minimum height both use it and must
// agree.
constexpr int ITEM_PADDING = 3;

}  // namespace

// An unknown level is no error: it keeps the grey dot. "info" changes only the colour.
std::optional<LogLine> format_log_line(const QString& text, const QString& level, const QTime& now) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    QString icon = QStringLiteral("·");
    QString colour = QStringLiteral("#888");
    if (level == QLatin1String("ok")) {
        icon = QStringLiteral("✓"), colour = QStringLiteral("#2ecc71");
    } else if (level == QLatin1String("err")) {
        icon = QStringLiteral("✗"), colour = QStringLiteral("#e74c3c");
    } else if (level == QLatin1String("warn")) {
        icon = QStringLiteral("!"), colour = QStringLiteral("#f39c12");
    } else if (level == QLatin1String("info")) {
        colour = QStringLiteral("#3498db");
    }
    // Symbols go wherever they stand in the text, and the second trim drops the blank they leave:
    // "✅ Connected" with level "ok" at 12:00:05 becomes "12:00:05 ✓ Connected".
    QString clean = text;
    for (const QString& symbol : STRIPPED_SYMBOLS) clean.remove(symbol);
    clean = clean.trimmed();
    return LogLine{now.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') + icon + QLatin1Char(' ') + clean,
                   QColor(colour)};
}

LogPanel::LogPanel(QWidget* parent_widget)
    : QObject(parent_widget),
      panel(new QWidget(parent_widget)),
      log_list(new QListWidget(panel)),
      now_([] { return QTime::currentTime(); }) {
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    auto* header = new QLabel(::tr("main.log_title"), panel);
    header_ = header;
    header->setFont(QFont(QStringLiteral("Arial"), 10));
    header->setStyleSheet(QStringLiteral("color: %1;").arg(COLORS.value(QStringLiteral("text_dim"))));
    layout->addWidget(header);
    log_list->setObjectName(QStringLiteral("log_list"));
    log_list->setFocusPolicy(Qt::TabFocus);
    log_list->setUniformItemSizes(true);
    set_accessible(log_list, "log");
    layout->addWidget(log_list);
    set_font_px(11);
}

void LogPanel::set_font_px(int px) {
    // Setting a style sheet replaces the previous one whole, so the scroll bar rules are appended
    // on each change.
    log_list->setStyleSheet(QStringLiteral("QListWidget { font-family: Menlo, Consolas, 'Courier New', monospace;"
                                           " font-size: %1px; background: transparent; border: none; }"
                                           "QListWidget::item { padding: %2px 4px; }")
                                .arg(px)
                                .arg(ITEM_PADDING) +
                            scroll_bar_style());
    // A row is the font's line and the item padding; the splitter gives the log no less than its minimum.
    log_list->ensurePolished();
    // Polishing first makes the metrics follow the new size. With a line height of 13 a row takes
    // 13 + 2 * 3 = 19 pixels, so six rows need 114 plus the frame.
    const int row = log_list->fontMetrics().height() + 2 * ITEM_PADDING;
    log_list->setMinimumHeight(MIN_VISIBLE_LINES * row + 2 * log_list->frameWidth());
}

void LogPanel::set_header_font(const QFont& font) {
    header_->setFont(font);
}

void LogPanel::add(const QString& text, const QString& level) {
    const auto line = format_log_line(text, level, now_());
    if (!line) return;
    // The console gets the message as it came, symbols included; only the list row is cleaned and
    // shortened.
    console_line(QStringLiteral("[%1] %2").arg(level, text));
    // Lines carry values from the network (callsigns, names): no control characters, no endless rows.
    auto* item = new QListWidgetItem(outside_text(line->text, LOG_LINE_SHOWN_MAX));
    item->setForeground(line->colour);
    item->setData(Qt::AccessibleTextRole, reader_text(item->text()));
    // The list owns the item from here; takeItem() hands ownership back, so the oldest row, at the
    // bottom, must be deleted explicitly.
    log_list->insertItem(0, item);
    while (log_list->count() > MAX_LINES) delete log_list->takeItem(log_list->count() - 1);
}

}  // namespace orvenda
