/*
 * Builds a fixed-height strip with the chat state on the left and notices, unread badge and build
 * text on the right. The constructor creates the widgets with placeholder texts, names them for
 * assistive tools and lays them out in one row; the changing contents are set from outside through
 * the public pointers. The widgets belong to the footer and go with it.
 */
#include "ui/ChatFooter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/Constants.h"

namespace orvenda {

namespace {

// The parent owns the label, so callers may drop the pointer, as with the separator.
QLabel* label(const QString& text, const QString& style, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(style);
    return l;
}

}  // namespace

ChatFooter::ChatFooter(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("chat_footer"));
    setFixedHeight(28);
    // The selector names this one object: QLabel is itself a QFrame, and a plain QFrame rule would
    // draw the top border on each label too.
    setStyleSheet(QStringLiteral("QFrame#chat_footer { background: %1; border-top: 1px solid %2; }")
                      .arg(color("bg_dark"), color("border")));
    auto* row = new QHBoxLayout(this);
    // The margins leave at most 24 of the 28 pixels, enough for the 20 pixel button.
    row->setContentsMargins(12, 2, 12, 2);
    row->setSpacing(6);
    const QString mono = QStringLiteral("font-family: Menlo, Consolas, 'Courier New', monospace;");

    lbl_chat_dot = label(QStringLiteral("●"), QStringLiteral("color: #666; font-size: 10px;"), this);
    lbl_chat_dot->setAccessibleName(QStringLiteral("Chat-Verbindung"));
    lbl_clients_count = label(QStringLiteral("Clients: -"),
                              mono + QStringLiteral(" font-size: 10px; color: %1;").arg(color("text_dim")), this);
    lbl_clients_count->setAccessibleName(QStringLiteral("Clients"));
    lbl_chat_online = label(QStringLiteral("Chat: 0"), QStringLiteral("color: %1;").arg(color("accent_cyan")), this);
    lbl_chat_online->setAccessibleName(QStringLiteral("Chat online"));
    auto* separator = label(QStringLiteral("|"), QStringLiteral("color: %1;").arg(color("border")), this);
    btn_chat_status = new QPushButton(this);
    btn_chat_status->setFixedHeight(20);
    btn_chat_status->setCursor(Qt::PointingHandCursor);
    // A click must not take the keyboard focus away from the window's other controls.
    btn_chat_status->setFocusPolicy(Qt::NoFocus);
    btn_chat_status->setAccessibleName(QStringLiteral("Chat-Status"));
    btn_chat_status->setAccessibleDescription(QStringLiteral("Chat-Status wechseln: online, beschäftigt, offline"));
    lbl_chat_info = new QLabel(this);
    lbl_chat_info->setAccessibleName(QStringLiteral("Chat-Info"));
    lbl_chat_badge = label(QString(),
                           QStringLiteral("background: %1; color: white; font-weight: bold; font-size: 10px;"
                                          " border-radius: 8px; padding: 0 6px;")
                               .arg(color("red")),
                           this);
    lbl_chat_badge->setAccessibleName(QStringLiteral("Ungelesene Chat-Nachrichten"));
    // Hidden explicitly, so showing the footer does not reveal an empty red badge; while hidden it
    // takes no room in the row.
    lbl_chat_badge->hide();
    lbl_version_update = label(QString(), mono + QStringLiteral(" font-size: 9px;"), this);
    lbl_version_update->setAccessibleName(QStringLiteral("Update"));
    lbl_version_update->hide();
    version_blink_timer = new QTimer(this);  // driven by the version notice, not started here
    lbl_build = label(QStringLiteral("%1 %2").arg(QLatin1String(PRODUCT_NAME), QLatin1String(BUILD_VERSION)),
                      mono + QStringLiteral(" font-size: 8px; color: #80%1;").arg(color("text_dim").mid(1)), this);
    lbl_build->setAccessibleName(QStringLiteral("Version"));

    row->addWidget(lbl_chat_dot);
    row->addWidget(lbl_clients_count);
    row->addWidget(lbl_chat_online);
    row->addWidget(separator);
    row->addWidget(btn_chat_status);
    // The stretch takes up the free width and pushes what follows to the right edge.
    row->addStretch();
    row->addWidget(lbl_chat_info);
    row->addWidget(lbl_chat_badge);
    row->addWidget(lbl_version_update);
    row->addWidget(lbl_build);
}

}  // namespace orvenda
