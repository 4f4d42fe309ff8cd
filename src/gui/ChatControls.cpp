/*
 * Turns hub signals, button clicks and a blink timer into what the chat button and the footer
 * show, for the eye and for a screen reader. Hub signals end in the footer slots, which write a
 * label and then renew its spoken name through _name_footer_labels. The word in mode_ decides
 * whether the chat window may be opened or made. The count in unread_ grows while that window is
 * not visible and goes back to zero when toggle_window shows it. Sizes, dot colour and blink phase
 * are kept in members, so a change of font scale can redraw the same state.
 */
#include "gui/ChatControls.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "base/Constants.h"
#include "base/Signals.h"
#include "chat/ChatMQTT.h"
#include "gui/AccessibleTexts.h"
#include "gui/ChatFooter.h"
#include "gui/OutsideText.h"
#include "gui/PanelStyles.h"
#include "gui/ScreenReader.h"
#include "gui/chat/ChatWindow.h"
#include "i18n/Lang.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWords.h"
#include "station/Station.h"

namespace orvenda {

namespace {

// Only a changed style sheet is set: setting one gives the widget a new palette, and the style caches its drawn
// panel per palette, so re-setting the same sheet for every chat message filled that cache by some 4 KB each.
void set_sheet(QWidget* w, const QString& sheet) {
    if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
}

}  // namespace

ChatControls::ChatControls(Station* station, const SettingsStore* settings, ChatFooter* footer, QPushButton* btn_chat,
                           QWidget* window)
    : QObject(window), station_(station), settings_(settings), footer_(footer), btn_chat_(btn_chat), window_(window) {
    // The mode must be set before the first styling, which picks its text and colours from it.
    mode_ = settings_word(settings_->settings().chat.status);
    _style_status_button();
    connect(btn_chat_, &QPushButton::clicked, this, &ChatControls::toggle_window);
    connect(footer_->btn_chat_status, &QPushButton::clicked, this, &ChatControls::_cycle_chat_status);
    connect(footer_->version_blink_timer, &QTimer::timeout, this, &ChatControls::_blink_version_label);
    // These labels show text that arrives over the network. As plain text, markup in a message or
    // a version notice appears as typed instead of being rendered.
    footer_->lbl_chat_info->setTextFormat(Qt::PlainText);
    footer_->lbl_version_update->setTextFormat(Qt::PlainText);
    footer_->lbl_version_update->setCursor(Qt::PointingHandCursor);
    Signals* hub = station_->hub();
    connect(hub, &Signals::chat_status, this, &ChatControls::_on_chat_status_footer);
    connect(hub, &Signals::chat_presence, this, &ChatControls::_on_chat_presence_footer);
    connect(hub, &Signals::chat_message, this, &ChatControls::_on_chat_message_footer);
    connect(hub, &Signals::version_update, this, &ChatControls::_on_version_update);
}

ChatControls::~ChatControls() {
    // The window gets no parent when it is made, so it is deleted here. The pointer is a QPointer:
    // it is null when no window was made or it is already gone, and deleting null does nothing.
    delete chat_window_.data();
}

ChatWindow* ChatControls::ensure_window() {
    // A QPointer turns null when its window is destroyed, so the next call makes a new one.
    // Repeated calls otherwise return the same window.
    if (!chat_window_) {
        // A top-level window of its own; deleted with these controls.
        chat_window_ = new ChatWindow(station_, settings_);
        // Needs the finished widget tree, because it walks the children present at this moment.
        tidy_accessible(chat_window_);
    }
    return chat_window_;
}

void ChatControls::style_chat_button(int px) {
    // Remembered because a new message and toggle_window restyle the button without knowing the
    // current font scale.
    chat_px_ = px;
    btn_chat_->setText(unread_ > 0 ? QStringLiteral("💬 %1").arg(unread_) : QStringLiteral("💬"));
    // The unread look draws its own border: with the native bevel and a background of its own, the style would
    // cache a new bevel picture at every repaint (a style-sheet palette has a new cache key each time), and the
    // count repaints the button with every message.
    set_sheet(btn_chat_, unread_ > 0 ? QStringLiteral("QPushButton { font-size: %1px; background: %2; color: white;"
                                                      " font-weight: bold; border: 1px solid #c0392b;"
                                                      " border-radius: 3px; padding: 1px 6px; }"
                                                      "QPushButton:hover { background: #c0392b; }")
                                           .arg(px)
                                           .arg(color("red"))
                                     : QStringLiteral("font-size: %1px;").arg(px));
    // The count widens the button beyond the 💬's square: the unread look's padding and border (14 px) and a
    // little air must fit beside the text, or "💬 3" is clipped.
    fit_icon_button(btn_chat_, {HEADER_BUTTON, HEADER_BUTTON}, unread_ > 0 ? 18 : 10);
}

void ChatControls::toggle_window() {
    // Nothing is shown or hidden while offline. _cycle_chat_status has already hidden the window
    // when it switched to this mode.
    if (mode_ == QLatin1String("offline")) {
        emit station_->hub()->log(::tr("chat.is_offline"), QStringLiteral("warn"));
        return;
    }
    ChatWindow* w = ensure_window();
    if (w->isVisible()) {
        w->hide();
        return;
    }
    QString title = ::tr("main.title") + QLatin1Char(' ') + ::tr("chat.title");
    if (settings_->settings().login.dev_mode) title += QStringLiteral(" (Stealth)");
    w->setWindowTitle(title);
    w->show();
    w->raise();
    w->activateWindow();
    w->clear_unread();
    // The count here is separate from the window's own, so both are reset. It must be zero before
    // style_chat_button runs below, which chooses the red or the normal look from it.
    unread_ = 0;
    footer_->lbl_chat_badge->hide();
    style_chat_button(chat_px_);
}

void ChatControls::_style_status_button() {
    const char* c = "green";
    QString text = ::tr("chat.status_online");
    // Qt reads eight hex digits as #AARRGGBB. Dropping the "#" and putting "#22" in front gives a
    // faint tint of the same colour: #c0392b would become #22c0392b, an opacity of 34 out of 255.
    // This needs colours of the form #rrggbb.
    QString bg = QStringLiteral("#22%1").arg(color("green").mid(1));
    if (mode_ == QLatin1String("busy")) {
        c = "orange";
        text = ::tr("chat.status_busy");
        bg = QStringLiteral("#22%1").arg(color("orange").mid(1));
    } else if (mode_ == QLatin1String("offline")) {
        c = "text_dim";
        text = ::tr("chat.status_offline");
        bg = color("bg_dark");
    }
    QPushButton* b = footer_->btn_chat_status;
    b->setText(text);
    b->setAccessibleName(reader_text(text));
    // The call with three strings fills %1 to %3 in one pass, and the next one fills %4 with the
    // font size.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid #44%3;"
                                    " border-radius: 4px; font-size: %4px; padding: 0 8px; }"
                                    "QPushButton:hover { border: 1px solid %1; }")
                         .arg(color(c), bg, color(c).mid(1))
                         .arg(footer_->px(10)));
    b->ensurePolished();  // the style sheet's font, also before the window is first shown
    // The height follows the font but does not drop below STATUS_HEIGHT: a font 20 px high asks
    // for 24 px.
    b->setFixedHeight(std::max(ChatFooter::STATUS_HEIGHT, b->fontMetrics().height() + 4));
}

void ChatControls::restyle_footer() {
    _style_status_button();
    footer_->lbl_chat_dot->setStyleSheet(
        QStringLiteral("color: %1; font-size: %2px;").arg(dot_colour_).arg(footer_->px(10)));
    if (footer_->lbl_version_update->isVisible()) {
        // _blink_version_label flips the flag itself, so flipping it first cancels out: true
        // becomes false here and true again there, and the label stays green.
        blink_ = !blink_;
        _blink_version_label();  // same phase, new size
    }
}

void ChatControls::_cycle_chat_status() {
    // The order is online, busy, offline and round again. Any other word also leads to online.
    mode_ = mode_ == QLatin1String("online") ? QStringLiteral("busy")
            : mode_ == QLatin1String("busy") ? QStringLiteral("offline")
                                             : QStringLiteral("online");
    _style_status_button();
    // The status is stored only when the word has a matching setting. Settings are const here, so
    // the change goes through the station.
    if (const auto status = chat_status_from_word(mode_))
        station_->update_settings([&](Settings& s) { s.chat.status = *status; });
    station_->chat_set_status(mode_);
    const bool connected = station_->chat_tables().connected();
    // Without a link no window is made yet; on_link_connected does that later. Going offline only
    // hides the window, so the object stays for the next time.
    if (mode_ != QLatin1String("offline") && !chat_window_ && connected) ensure_window();
    if (mode_ == QLatin1String("offline") && chat_window_ && chat_window_->isVisible()) chat_window_->hide();
}

void ChatControls::on_link_connected() {
    if (mode_ != QLatin1String("offline")) ensure_window();
}

void ChatControls::_update_footer_counts() {
    const std::size_t clients = station_->chat_tables().client_count();
    footer_->lbl_clients_count->setText(clients == 0 ? QStringLiteral("Clients: -")
                                                     : ::tr("chat.footer_clients", {{"trx_count", int(clients)}}));
    footer_->lbl_chat_online->setText(
        ::tr("chat.footer_chat", {{"chat_count", int(station_->chat_tables().online_user_count())}}));
    _name_footer_labels();
}

void ChatControls::_name_footer_labels() {
    // The footer's labels are read with what they show: the counts, the last message, the unread number.
    const auto value_of = [](QLabel* l) {
        // Cuts the label's own prefix, since the spoken name brings one: "Clients: 5" has its
        // colon at index 7 and gives "5". A colon at index 12 or later is taken as content and the
        // text stays whole.
        QString t = reader_text(l->text());
        const int colon = t.indexOf(QLatin1Char(':'));
        return colon >= 0 && colon < 12 ? t.mid(colon + 1).trimmed() : t;
    };
    set_accessible_value(footer_->lbl_clients_count, "clients", value_of(footer_->lbl_clients_count));
    set_accessible_value(footer_->lbl_chat_online, "chat_online", value_of(footer_->lbl_chat_online));
    // Taken whole, without value_of: in a line like "DL1ABC: hello" the part before the colon is
    // the sender and would be lost.
    set_accessible_value(footer_->lbl_chat_info, "chat_info", reader_text(footer_->lbl_chat_info->text()));
    set_accessible_value(footer_->lbl_chat_badge, "chat_badge", footer_->lbl_chat_badge->text());
}

void ChatControls::_info(const QString& text, const char* colour, int clear_after_ms) {
    footer_->lbl_chat_info->setText(text);
    _name_footer_labels();
    set_sheet(footer_->lbl_chat_info, QStringLiteral("color: %1;").arg(color(colour)));
    if (clear_after_ms <= 0) return;
    // With a delay of 0 this point is not reached and the line stays, as the error text does.
    // Having this object as context keeps the timer from firing after it is destroyed.
    QTimer::singleShot(clear_after_ms, this, [this] {
        if (station_->chat_tables().connected()) footer_->lbl_chat_info->clear();
    });
}

void ChatControls::_on_chat_status_footer(const QString& status) {
    // Grey stays for "disconnected" and for any status not handled below.
    QString dot = QStringLiteral("#666");
    if (status == QLatin1String("connected")) {
        dot = color(settings_->settings().login.dev_mode ? "orange" : "green");
        _update_footer_counts();
    } else if (status == QLatin1String("disconnected")) {
        footer_->lbl_clients_count->setText(QStringLiteral("Clients: -"));
        footer_->lbl_chat_online->setText(QStringLiteral("Chat: -"));
        footer_->lbl_chat_info->clear();
        _name_footer_labels();
        // Presence seen on the old link must not be compared with what arrives on the next one.
        footer_presence_.clear();
    } else if (status == QLatin1String("error")) {
        dot = color("red");
        _info(QStringLiteral("Error"), "red", 0);
    }
    // Kept for restyle_footer, which redraws the dot in a new size without a new status.
    dot_colour_ = dot;
    footer_->lbl_chat_dot->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(dot).arg(footer_->px(10)));
    footer_->lbl_chat_dot->setAccessibleDescription(status);
}

void ChatControls::_on_chat_presence_footer(const QString& call, bool visible) {
    // The counts are renewed before the early returns, so they also follow the operator's own
    // presence and repeated reports, which print no line.
    _update_footer_counts();
    if (call == station_->chat_tables().my_call()) return;
    if (footer_presence_.visible_of(call.toStdString()) == visible) return;
    // The raw callsign is the key for both lookup and storing; the outside_text form is only for
    // display.
    footer_presence_.put(call.toStdString(), Json(), visible, visible);
    const QString who = outside_text(call, 40);
    _info(visible ? who + QStringLiteral(" online") : who + QStringLiteral(" offline"), visible ? "green" : "text_dim",
          PRESENCE_LINE_MS);
}

void ChatControls::_on_chat_message_footer(const Json& m) {
    const QString text = QString::fromStdString(json_text(m, "text"));
    QString preview = json_text(m, "image").empty() ? text.left(40) : QString();
    // A text of 50 characters becomes 40 plus three dots, 43 in all, which fits the 44 given to
    // outside_text below. One of exactly 40 gets no dots. A picture message has an empty preview.
    if (preview.size() < text.size() && json_text(m, "image").empty()) preview += QStringLiteral("...");
    const QString sender = outside_text(QString::fromStdString(json_text(m, "from", "???")), 40);
    if (json_text(m, "type") == "direct")
        _info(QStringLiteral("✉ %1: %2").arg(sender, outside_text(preview, 44)), "orange", MESSAGE_LINE_MS);
    else
        _info(QStringLiteral("%1: %2").arg(sender, outside_text(preview, 44)), "accent_cyan", MESSAGE_LINE_MS);
    // A message arriving is told wherever the focus is: the reader does not speak text added to a view.
    if (reader && reader->running()) {
        // The reader gets the whole text, not the shortened preview.
        const QString shown =
            json_text(m, "image").empty() ? reader_text(outside_whole(text)) : ::tr("acc.chat_picture");
        reader->announce(::tr(json_text(m, "type") == "direct" ? "acc.chat_direct" : "acc.chat_message",
                              {{"call", sender}, {"text", shown}}));
    }
    // Qt also calls a window visible when it is covered or minimised, so messages arriving then
    // are not counted.
    if (!chat_window_ || !chat_window_->isVisible()) {
        ++unread_;
        footer_->lbl_chat_badge->setText(QString::number(unread_));
        footer_->lbl_chat_badge->show();
        // _info named the labels before the badge had its new number, so they are named again.
        _name_footer_labels();
        style_chat_button(chat_px_);
    }
}

void ChatControls::_on_version_update(const QString& version, const QString& info) {
    const QString v = outside_text(version, 40);
    const QString i = outside_text(info, 80);
    footer_->lbl_version_update->setText(QStringLiteral("🆕 Update: ") + v +
                                         (i.isEmpty() ? QString() : QStringLiteral(" — ") + i));
    // Qt would render a tooltip that looks like HTML. The conversion escapes the text, so a
    // notice's markup is shown literally.
    footer_->lbl_version_update->setToolTip(
        Qt::convertFromPlainText(::tr("main.update_tooltip", {{"version", v}, {"info", i}})));
    footer_->lbl_version_update->show();
    blink_ = false;
    _blink_version_label();  // shown with the flag set
    // Starting a running timer restarts it, so a second notice does not double the blinking.
    footer_->version_blink_timer->start(VERSION_BLINK_MS);
    emit station_->hub()->log(::tr("log.update", {{"version", v}, {"info", i}}), QStringLiteral("info"));
}

void ChatControls::_blink_version_label() {
    blink_ = !blink_;
    footer_->lbl_version_update->setStyleSheet(
        QStringLiteral("font-family: monospace; font-size: %2px; font-weight: bold; color: %1;")
            .arg(color(blink_ ? "green" : "bg_dark"))
            .arg(footer_->px(9)));
}

}  // namespace orvenda
