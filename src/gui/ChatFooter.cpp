/*
 * Builds the footer row once in the constructor and leaves most of its contents to others: the
 * labels, the status button and the blink timer are public members that outside code fills and
 * drives. Child widgets get this frame as parent, so Qt deletes them with it. Sizes that follow
 * the window's font go through px() and the stored factor; apply_font_scale() changes that factor
 * and then has _style_labels() write the affected style sheets again. The constructor ends with
 * the same call, so the first look and every later rescale come from one place.
 */
#include "gui/ChatFooter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "base/Constants.h"
#include "gui/AccessibleTexts.h"
#include "gui/PanelStyles.h"

namespace orvenda {

namespace {

QLabel* label(const QString& text, const QString& style, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(style);
    return l;
}

}  // namespace

ChatFooter::ChatFooter(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("chat_footer"));
    // At least the familiar strip (a strut below); taller when its texts, some in the application font, need it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The object name in the selector keeps background and border on the footer itself. QLabel
    // derives from QFrame, so a bare QFrame rule would give each label a top border as well.
    setStyleSheet(QStringLiteral("QFrame#chat_footer { background: %1; border-top: 1px solid %2; }")
                      .arg(color("bg_dark"), color("border")));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 2, 12, 2);
    row->setSpacing(6);
    // The strut is 28 - 2 - 2 = 24 px high because the row's top and bottom margins of 2 px supply
    // the other 4. Change it together with the margins above.
    row->addStrut(MIN_HEIGHT - 2 - 2);
    const QString mono = QStringLiteral("font-family: Menlo, Consolas, 'Courier New', monospace;");

    lbl_chat_dot = label(QStringLiteral("●"), QStringLiteral("color: #666; font-size: 10px;"), this);
    set_accessible(lbl_chat_dot, "chat_dot");
    lbl_clients_count = label(QStringLiteral("Clients: -"), QString(), this);
    set_accessible(lbl_clients_count, "clients");
    lbl_chat_online = label(QStringLiteral("Chat: 0"), QStringLiteral("color: %1;").arg(color("accent_cyan")), this);
    set_accessible(lbl_chat_online, "chat_online");
    auto* separator = label(QStringLiteral("|"), QStringLiteral("color: %1;").arg(color("border")), this);
    set_accessible_role(separator, QAccessible::Separator);
    btn_chat_status = new QPushButton(this);
    btn_chat_status->setFixedHeight(STATUS_HEIGHT);
    btn_chat_status->setCursor(Qt::PointingHandCursor);
    // Reached with Tab only: a mouse click on the button does not take the focus from the widget
    // the user is working in.
    btn_chat_status->setFocusPolicy(Qt::TabFocus);
    set_accessible(btn_chat_status, "chat_status");
    lbl_chat_info = new QLabel(this);
    set_accessible(lbl_chat_info, "chat_info");
    lbl_chat_badge = label(QString(), QString(), this);
    set_accessible(lbl_chat_badge, "chat_badge");
    lbl_chat_badge->hide();
    lbl_version_update = label(QString(), QStringLiteral("font-family: monospace; font-size: 9px;"), this);
    set_accessible(lbl_version_update, "update");
    lbl_version_update->hide();
    version_blink_timer = new QTimer(this);  // driven by the version notice, not started here
    lbl_build =
        label(QStringLiteral("%1 %2").arg(QLatin1String(PRODUCT_NAME), QLatin1String(BUILD_VERSION)), QString(), this);
    set_accessible(lbl_build, "version");

    row->addWidget(lbl_chat_dot);
    row->addWidget(lbl_clients_count);
    row->addWidget(lbl_chat_online);
    row->addWidget(separator);
    row->addWidget(btn_chat_status);
    row->addStretch();
    row->addWidget(lbl_chat_info);
    row->addWidget(lbl_chat_badge);
    row->addWidget(lbl_version_update);
    row->addWidget(lbl_build);
    // Must come after the labels are created, because it dereferences three of them.
    _style_labels();
}

// The base goes in twice, as the size and as its own lower limit, so a factor below 1 leaves
// px(10) at 10.
int ChatFooter::px(int base) const {
    return scaled_size(base, base, factor_);
}

// Zero, negative and NaN factors all fail the comparison and fall back to 1.0.
void ChatFooter::apply_font_scale(double factor) {
    factor_ = factor > 0 ? factor : 1.0;
    _style_labels();
}

void ChatFooter::_style_labels() {
    const QString mono = QStringLiteral("font-family: Menlo, Consolas, 'Courier New', monospace;");
    lbl_clients_count->setStyleSheet(mono +
                                     QStringLiteral(" font-size: %1px; color: %2;").arg(px(10)).arg(color("text_dim")));
    lbl_chat_badge->setStyleSheet(QStringLiteral("background: %1; color: white; font-weight: bold; font-size: %2px;"
                                                 " border-radius: 8px; padding: 0 6px;")
                                      .arg(color("red"))
                                      .arg(px(10)));
    // Builds a colour with alpha in front: "#aabbcc" loses its "#" and becomes "#80aabbcc", about
    // half opaque. This needs text_dim to be in the six-digit "#rrggbb" form.
    lbl_build->setStyleSheet(
        mono + QStringLiteral(" font-size: %1px; color: #80%2;").arg(px(8)).arg(color("text_dim").mid(1)));
}

}  // namespace orvenda
