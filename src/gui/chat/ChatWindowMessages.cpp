// The conversations of the chat window: sending, routing what arrives, bubbles, read marks, reactions, the
// bubble menu, the reply bar, the picture viewer, drag and drop.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "base/Console.h"
#include "base/Constants.h"
#include "base/Signals.h"
#include "chat/ChatImage.h"
#include "chat/ChatMQTT.h"
#include "gui/OutsideText.h"
#include "gui/chat/ChatHtml.h"
#include "gui/chat/ChatWindow.h"
#include "i18n/Lang.h"
#include "live/Directories.h"
#include "station/Station.h"

namespace orvenda {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// A talk group from a received message: a positive 32-bit number, or nothing.
std::optional<std::uint32_t> message_tg(const Json& m) {
    if (!m.is_object() || !m.contains("tg") || !m["tg"].is_number_integer()) return std::nullopt;
    const std::int64_t tg = m["tg"].get<std::int64_t>();
    // The range is checked in 64 bits before the narrowing cast. 4294967296 would otherwise turn
    // into 0 and pass for a different talk group.
    if (tg <= 0 || tg > 0xffffffffLL) return std::nullopt;
    return static_cast<std::uint32_t>(tg);
}

// Decides by the file name's ending alone, in any letter case, so "photo.JPG" counts. The content
// is not opened here.
bool picture_file(const QString& path) {
    static const QStringList ends = {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp"};
    return std::any_of(ends.begin(), ends.end(),
                       [&](const QString& e) { return path.endsWith(e, Qt::CaseInsensitive); });
}

// Web addresses and other files in the same drag are skipped; the first local picture wins. An
// empty string means there is none, and both drag handlers rely on that.
QString first_picture(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return QString();
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && picture_file(url.toLocalFile())) return url.toLocalFile();
    return QString();
}

}  // namespace

// ---------------------------------------------------------------- sending

static ChatDestination destination_of(const ChatView* v) {
    // Group has no return of its own: it breaks out to the group destination at the end, which
    // also serves as the result for a kind that no case returns for.
    switch (v->kind) {
        case ChatView::Kind::Direct:
            return ChatDestination::direct(v->dm_call.toStdString());
        case ChatView::Kind::TgChat:
            return ChatDestination::tg_chat(v->tg);
        case ChatView::Kind::Room:
            return ChatDestination::room(v->room_id.toStdString());
        case ChatView::Kind::Group:
            break;
    }
    return ChatDestination::group();
}

// Blank input sends nothing. The bubble is not drawn here but in the callback, from the copy that
// the station hands back; without a copy nothing appears in the conversation.
void ChatWindow::_send_text() {
    const QString text = input->text().trimmed();
    if (text.isEmpty()) return;
    ChatView* view = current_view();
    // The callback may run after the tab was closed. The QPointer then reads null and the copy is
    // not drawn, where a plain pointer would dangle.
    QPointer<ChatView> guard(view);
    station_->chat_send(destination_of(view), text, reply_to_ ? *reply_to_ : Json(), this,
                        [this, guard](std::optional<Json> copy) {
                            if (copy && guard) _append_bubble(guard, *copy, true);
                        });
    // Cleared only after chat_send has been given the text and the reply object, since
    // _clear_reply empties reply_to_.
    input->clear();
    _clear_reply();
}

// Shared by the file dialog and by drag and drop. As with text, the bubble waits for the station's
// copy and is skipped if the view has gone by then.
void ChatWindow::send_image(const QString& file_path) {
    ChatView* view = current_view();
    QPointer<ChatView> guard(view);
    station_->chat_send_image(destination_of(view), file_path, this, [this, guard](std::optional<Json> copy) {
        if (copy && guard) _append_bubble(guard, *copy, true);
    });
}

void ChatWindow::_pick_image() {
    const QString path = QFileDialog::getOpenFileName(this, ::tr("chat.image"), QString(), ::tr("chat.image_filter"));
    if (!path.isEmpty()) send_image(path);
}

void ChatWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers a drop only if the drag was accepted on entering, so the same test runs here and
    // again in dropEvent.
    if (!first_picture(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void ChatWindow::dropEvent(QDropEvent* event) {
    const QString path = first_picture(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    send_image(path);
}

// ---------------------------------------------------------------- receiving

void ChatWindow::_on_chat_message(const Json& message) {
    // Drawn a slice per turn of the event loop: a burst never holds the window's thread for long.
    inbox_.push_back(message);
    // Calling start() on a running QTimer begins its interval anew, so a steady stream of messages
    // could keep putting off the drain. Hence the check.
    if (!inbox_timer_->isActive()) inbox_timer_->start();
}

void ChatWindow::_drain_inbox() {
    // At most INBOX_SLICE messages are routed per tick. The rest stay in arrival order for the
    // next one, and the timer stops only once the queue is empty.
    for (int i = 0; i < INBOX_SLICE && !inbox_.empty(); ++i) {
        // Moved out and popped before routing, so the queue is already consistent if routing leads
        // to code that touches it.
        const Json m = std::move(inbox_.front());
        inbox_.pop_front();
        route_message(m);
    }
    if (inbox_.empty()) inbox_timer_->stop();
}

// The type picks the path. Invitations end early with a banner and no sound; chat messages find
// their view and then share the drawing, counting and sound at the end. A type not known here is
// treated as a group message.
void ChatWindow::route_message(const Json& m) {
    if (!m.is_object()) return;
    const std::string type = json_text(m, "type", "group");
    const QString sender = q(json_text(m, "from", "???"));
    const bool picture = !json_text(m, "image").empty();
    const QString preview =
        outside_text(picture ? QStringLiteral("📷 ") + ::tr("chat.image_title") : q(json_text(m, "text")).left(50), 50);
    const QString who = outside_text(sender, CHAT_NAME_MAX_CHARS);
    const auto log = [this](const QString& line) { emit station_->hub()->log(line, QStringLiteral("info")); };
    // Counts for the window as a whole and only while it is not active and visible. Which tab has
    // news is tracked separately by _mark_unread.
    const auto count_unread = [this] {
        if (!active_and_visible()) ++unread_count_;
    };

    if (type == "tg_invite") {
        const auto tg = message_tg(m);
        // An invitation is dropped without a log line if its number is unusable, blacklisted, or
        // belongs to a chat that already has a tab. Passing false makes tg_tab look without
        // opening one.
        if (!tg || TG_CHAT_BLACKLIST.count(*tg) || tg_tab(*tg, false)) return;
        log(QStringLiteral("📨 TG-Chat Einladung von %1: TG %2 (%3)")
                .arg(who)
                .arg(*tg)
                .arg(outside_text(q(json_text(m, "tg_name")), CHAT_NAME_MAX_CHARS)));
        _show_invite_banner(m, false);
        count_unread();
        return;
    }
    if (type == "room_invite") {
        const QString room = q(json_text(m, "room_id"));
        // A room that is already open needs no banner, and an invitation without a room id could
        // not be matched to any room.
        if (room.isEmpty() || room_tab(room, QString(), false)) return;
        log(QStringLiteral("📨 Room-Einladung von %1: %2")
                .arg(who, outside_text(q(json_text(m, "room_name")), CHAT_NAME_MAX_CHARS)));
        _show_invite_banner(m, true);
        count_unread();
        return;
    }
    ChatView* view = nullptr;
    if (type == "direct") {
        log(QStringLiteral("✉ DM von %1: %2").arg(who, preview));
        view = dm_tab(sender, false);
        // The limit applies only to callers without a tab; an open conversation goes on receiving.
        // A held message is counted and heard like others, but it is not drawn, so no read mark
        // goes out for it yet.
        if (!view && _peer_dm_tabs() >= MAX_PEER_DM_TABS) {
            _hold_dm(m, sender);
            count_unread();
            _play_message_sound(true);
            return;
        }
        if (!view) {
            view = dm_tab(sender);
            // Without this flag the tab would escape _peer_dm_tabs and the limit on tabs opened by
            // others would not work.
            view->opened_by_peer = true;
        }
    } else if (type == "tg_chat") {
        const auto tg = message_tg(m);
        // Only a chat the operator has open: a message never joins one (that would publish a membership).
        view = tg ? tg_tab(*tg, false) : nullptr;
        if (!view) return;
        log(QStringLiteral("💬 TG%1 %2: %3").arg(*tg).arg(who, preview));
    } else if (type == "room_chat") {
        view = room_tab(q(json_text(m, "room_id")), QString(), false);
        if (!view) return;
        log(QStringLiteral("🏠 %1 %2: %3").arg(room_display_name(view->room_id), who, preview));
    } else {
        view = group_view();
        log(QStringLiteral("💬 %1: %2").arg(who, preview));
    }
    _draw_received(view, m);
    count_unread();
    _play_message_sound(type == "direct");
}

void ChatWindow::_draw_received(ChatView* view, const Json& m) {
    _append_bubble(view, m, false);
    _mark_unread(view);
    const QString msg_id = q(json_text(m, "msg_id"));
    const QString sender = q(json_text(m, "from"));
    if (msg_id.isEmpty() || sender.isEmpty()) return;
    // The sender is told "read" only if the operator can see the message now: window in front and
    // this tab selected. Otherwise the mark waits in acks_, filed under the view.
    if (active_and_visible() && view == current_view()) {
        station_->chat_ack(msg_id, sender);
    } else {
        acks_.hold(view, msg_id, sender);
    }
}

// Counted afresh from the tabs at each call, so closing one frees a place without any counter to
// maintain. Tab 0 is left out, as are direct chats without the opened_by_peer flag.
int ChatWindow::_peer_dm_tabs() const {
    int n = 0;
    for (int i = 1; i < tabs->count(); ++i)
        if (const ChatView* v = view_at(i); v && v->kind == ChatView::Kind::Direct && v->opened_by_peer) ++n;
    return n;
}

// The group view gets a notice naming the caller while the message itself waits. Past MAX_HELD_DMS
// the oldest held message is discarded, though its notice stays.
void ChatWindow::_hold_dm(const Json& m, const QString& sender) {
    _append_system_msg(group_view(), QStringLiteral("DM von %1").arg(outside_text(sender, CHAT_NAME_MAX_CHARS)));
    held_dms_.push_back(m);
    while (static_cast<int>(held_dms_.size()) > MAX_HELD_DMS) held_dms_.pop_front();
}

// Draws the held messages of this view's caller in the order they came and leaves those of other
// callers in place. The comparison is exact.
void ChatWindow::_release_held_dms(ChatView* view) {
    const std::string call = view->dm_call.toStdString();
    for (auto it = held_dms_.begin(); it != held_dms_.end();) {
        if (json_text(*it, "from") != call) {
            ++it;
            continue;
        }
        // Must come before the erase, because the drawing reads the message where it lies in the
        // queue. erase then returns the next position, so the loop does not advance itself.
        _draw_received(view, *it);
        it = held_dms_.erase(it);
    }
}

// ---------------------------------------------------------------- bubbles

int ChatWindow::_append_bubble(ChatView* view, const Json& m, bool own) {
    // Collects the fields first, then stores the message, then renders: the bubble's HTML is built
    // from a finished BubbleParts, including the store index.
    BubbleParts b;
    const std::string type = json_text(m, "type", "group");
    b.direct = type == "direct";
    b.look = own ? BubbleParts::Look::Own : b.direct ? BubbleParts::Look::IncomingDirect : BubbleParts::Look::Incoming;
    b.sender = q(json_text(m, "from", "???"));
    b.to_call = q(json_text(m, "to"));
    b.my_call = own_call();
    b.time = q(json_text(m, "time"));
    b.msg_id = q(json_text(m, "msg_id"));
    b.text = q(json_text(m, "text"));
    if (m.contains("reply_to") && m["reply_to"].is_object()) {
        const Json& r = m["reply_to"];
        b.has_reply = true;
        b.reply_from = q(json_text(r, "from"));
        b.reply_text = q(json_text(r, "text"));
        // The type is tested before reading, as the message comes from outside and "is_image"
        // could be a number or a text. Anything but a boolean counts as no picture.
        b.reply_is_image = r.contains("is_image") && r["is_image"].is_boolean() && r["is_image"].get<bool>();
    }
    QStringList pictures;
    const std::string image = json_text(m, "image");
    if (!image.empty()) {
        b.picture_id = QStringLiteral("img_%1").arg(next_picture_++);
        // Only the header here; the picture itself is decoded on the decoder pool.
        const PictureCheck check = check_chat_picture(image);
        if (check.ok()) {
            b.picture_ok = true;
            // The encoded form is kept for _show_picture, which decodes it again at a larger size.
            // The bubble only ever gets the thumbnail.
            pictures_.put(b.picture_id, q(image));
            // Can be started before the bubble exists: the result comes back through this thread's
            // event loop, so it cannot arrive before append_entry below has run.
            _decode_thumbnail(view, b.picture_id, image, b.sender);
            pictures << b.picture_id;
        } else {
            emit station_->hub()->log(QStringLiteral("⚠️ Bild von %1 nicht lesbar: %2")
                                          .arg(outside_text(b.sender, CHAT_NAME_MAX_CHARS), check.error),
                                      QStringLiteral("warn"));
        }
    }
    // Only the first 80 characters are stored, so that is the most a reply can quote. The returned
    // index ties the bubble to this entry for the bubble menu.
    b.store_index = messages_.add({b.sender, q(first_chars(json_text(m, "text"), 80)), b.msg_id, view, !image.empty()});
    view->append_entry(bubble_html(b), b.store_index, pictures);
    view->scroll_to_end();
    // Registered for own messages only, so that _on_chat_ack can find the view later. The direct
    // flag chooses between the single read mark and the reader count.
    if (own && !b.msg_id.isEmpty()) read_marks_.expect(b.msg_id, view, b.direct);
    return b.store_index;
}

void ChatWindow::_decode_thumbnail(ChatView* view, const QString& picture_id, const std::string& base64,
                                   const QString& sender) {
    pending_thumbnails_.insert(picture_id);
    QPointer<ChatView> guard(view);
    // The decoding runs on a pool thread with its own copies of the data. The view and the pending
    // set are touched only in the queued call, which runs in the window's thread.
    decoder_.start([this, guard, picture_id, base64, sender] {
        ChatPicture pic = decode_chat_picture(base64, QSize(THUMBNAIL_PX, THUMBNAIL_PX));
        QMetaObject::invokeMethod(
            this,
            [this, guard, picture_id, sender, pic = std::move(pic)] {
                // The id is removed first, so it leaves the pending set even if the view is gone.
                // If it was already taken out, the result is no longer wanted and is dropped.
                if (!pending_thumbnails_.remove(picture_id) || !guard) return;
                if (!pic.error.isEmpty() || pic.image.isNull()) {
                    emit station_->hub()->log(QStringLiteral("⚠️ Bild von %1 nicht lesbar: %2")
                                                  .arg(outside_text(sender, CHAT_NAME_MAX_CHARS), pic.error),
                                              QStringLiteral("warn"));
                    return;
                }
                guard->document()->addResource(QTextDocument::ImageResource,
                                               QUrl(QStringLiteral("chatimg:") + picture_id), pic.image);
                // Adding a resource to the document does not repaint it, so the viewport is asked
                // to.
                guard->viewport()->update();
            },
            Qt::QueuedConnection);
    });
}

// ---------------------------------------------------------------- read marks

void ChatWindow::_on_chat_ack(const QString& msg_id, const QString& reader, const QString& read_time) {
    Q_UNUSED(read_time);
    const std::optional<ChatReadMarks::Mark> mark = read_marks_.acknowledge(msg_id);
    // The shortened id is for the console only; the links below are looked up with the full one.
    const QString id12 = outside_text(msg_id, 12);
    const QString who = outside_text(reader, CHAT_NAME_MAX_CHARS);
    if (!mark) {
        console_line(QStringLiteral("⚠️ ACK für unbekannte msg_id: %1... von %2").arg(id12, who));
        return;
    }
    if (!mark->view) return;
    if (mark->dm) {
        // The mark in the bubble is found by its link name, "ack:" or "grpack:" plus the id, and
        // replaced on the spot. A direct message becomes read once; a group mark is rewritten with
        // the current count.
        if (!mark->view->replace_link(QStringLiteral("ack:") + msg_id, dm_mark_html(msg_id, true)))
            console_line(QStringLiteral("⚠️ DM-ACK Marker nicht gefunden: %1...").arg(id12));
        else
            console_line(QStringLiteral("✅ DM-ACK: %1 hat gelesen (%2...)").arg(who, id12));
        return;
    }
    if (!mark->view->replace_link(QStringLiteral("grpack:") + msg_id, group_mark_html(msg_id, mark->count)))
        console_line(QStringLiteral("⚠️ Gruppen-ACK Marker 'grpack:%1...' NICHT im HTML gefunden!").arg(id12));
    else
        console_line(QStringLiteral("⊙ Gruppen-ACK: %1 → %2 Leser (%3...)").arg(who).arg(mark->count).arg(id12));
}

// ---------------------------------------------------------------- reactions

void ChatWindow::toggle_reaction(const QString& msg_id, const QString& emoji) {
    if (msg_id.isEmpty()) {
        console_line(QStringLiteral("⚠️ Reaction: msg_id leer, kann nicht reagieren"));
        return;
    }
    const QString me = own_call();
    // Choosing the emoji already set takes it back, choosing another replaces it. With 👍 set, 👍
    // sends "remove" and clears the entry, while ❤ sends "set" and overwrites it.
    const bool has = !emoji.isEmpty() && reactions_.of(msg_id, me) == emoji;
    station_->chat_reaction(msg_id, emoji, has ? QStringLiteral("remove") : QStringLiteral("set"));
    // Applied locally at once, without waiting for an answer from the station.
    _apply_reaction(msg_id, me, has ? QString() : emoji, messages_.view_of(msg_id));
}

void ChatWindow::_remove_own_reaction(const QString& msg_id) {
    station_->chat_reaction(msg_id, QString(), QStringLiteral("remove"));
    _apply_reaction(msg_id, own_call(), QString(), messages_.view_of(msg_id));
}

void ChatWindow::_on_chat_reaction(const QString& msg_id, const QString& call, const QString& emoji) {
    ChatView* view = messages_.view_of(msg_id);
    // Second source for the view: own messages with an id are also registered with the read marks.
    if (!view) view = read_marks_.view_of(msg_id);
    // A reaction is one emoji, not a text: anything longer is cut.
    _apply_reaction(msg_id, call, emoji.left(16), view);
}

void ChatWindow::_apply_reaction(const QString& msg_id, const QString& call, const QString& emoji, ChatView* view) {
    // The table is updated even when no view is known, so the reaction is kept although there is
    // nothing to redraw. An empty emoji withdraws the caller's reaction.
    const ChatReactions::Table table = reactions_.set(msg_id, call, emoji);
    if (!view) return;
    const char* bg = view->kind == ChatView::Kind::Direct ? "#2a1a0a" : "#1a1a28";
    view->replace_link(QStringLiteral("rxn:") + msg_id, reaction_html(msg_id, table, QLatin1String(bg)));
}

// ---------------------------------------------------------------- bubble menu and reply

void ChatWindow::_show_bubble_menu(ChatView* view, const QPoint& pos) {
    const auto index = view->message_at(pos);
    if (!index) {
        console_line(QStringLiteral("💬 Kontextmenü: Keine Nachricht an Position gefunden"));
        return;
    }
    const StoredMessage* found = messages_.find(*index);
    if (!found) {
        console_line(QStringLiteral("💬 Kontextmenü: msg_idx=%1 nicht im Store").arg(*index));
        return;
    }
    // A copy, not the pointer: menu.exec runs its own event loop, in which new messages can arrive
    // and change the store while the menu is open.
    const StoredMessage e = *found;
    const QString mine = reactions_.of(e.msg_id, own_call());
    QMenu menu(this);
    QFont big = menu.font();
    big.setPointSize(14);
    for (const QString& emoji : QUICK_REACTIONS) {
        QAction* a = menu.addAction(emoji == mine ? emoji + QStringLiteral(" ✓") : emoji, this,
                                    [this, id = e.msg_id, emoji] { toggle_reaction(id, emoji); });
        a->setFont(big);
    }
    if (!mine.isEmpty())
        menu.addAction(QStringLiteral("✕ ") + ::tr("chat.remove_reaction", {{"emoji", mine}}), this,
                       [this, id = e.msg_id] { _remove_own_reaction(id); });
    menu.addSeparator();
    // The index is captured by value and looked up again in start_reply, which does nothing if the
    // entry has gone in the meantime.
    const int n = *index;
    menu.addAction(QStringLiteral("↩ ") + ::tr("chat.reply_to", {{"call", outside_text(e.from, CHAT_NAME_MAX_CHARS)}}),
                   this, [this, n] { start_reply(n); });
    if (!e.text.isEmpty())
        menu.addAction(QStringLiteral("📋 ") + ::tr("chat.copy_text"), this,
                       [text = e.text] { QApplication::clipboard()->setText(text); });
    // Blocks until the menu closes. The position is relative to the viewport, and the view is not
    // used after this call, so it may be closed meanwhile.
    menu.exec(view->viewport()->mapToGlobal(pos));
}

void ChatWindow::start_reply(int store_index) {
    const StoredMessage* found = messages_.find(store_index);
    if (!found) return;
    const StoredMessage& e = *found;
    reply_to_ = reply_to_object(e.from.toStdString(), e.text.toStdString(), e.msg_id.toStdString(), e.is_image);
    QString preview = e.is_image ? QStringLiteral("📷 Bild") : e.text.left(60);
    // A stored text of 75 characters shows its first 60 plus three dots, 63 in all, which stays
    // within the limit of 64 below.
    if (!e.is_image && e.text.size() > 60) preview += QStringLiteral("...");
    lbl_reply->setText(
        QStringLiteral("↩ %1: %2").arg(outside_text(e.from, CHAT_NAME_MAX_CHARS), outside_text(preview, 64)));
    reply_bar->show();
    input->setFocus();
}

// Object and bar go together: with the bar hidden, the next text must not carry a reply.
void ChatWindow::_clear_reply() {
    reply_to_.reset();
    reply_bar->hide();
}

// ---------------------------------------------------------------- picture viewer

void ChatWindow::_show_picture(const QString& picture_id) {
    // An id that the picture store does not hold makes the click do nothing.
    const QString* base64 = pictures_.find(picture_id);
    if (!base64) return;
    QSize room(800, 600);
    // Four fifths of the usable screen, for example 1536 × 864 out of 1920 × 1080. The 800 × 600
    // above remains only if there is no screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) room = screen->availableGeometry().size() * 0.8;
    // Decoded at the size shown: a 4096 × 4096 picture never exists in full here.
    const ChatPicture pic = decode_chat_picture(base64->toStdString(), room);
    if (!pic.error.isEmpty() || pic.image.isNull()) return;
    QPixmap shown = QPixmap::fromImage(pic.image);
    // Shrinks only; a picture smaller than the room keeps its own size.
    if (shown.width() > room.width() || shown.height() > room.height())
        shown = shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    auto* dlg = new QDialog(this);
    dlg->setObjectName(QStringLiteral("picture_viewer"));
    // The dialog lives on the heap because open() returns at once. This attribute frees it when it
    // is closed, by the button or otherwise; without it each viewed picture would stay until the
    // window goes.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowTitle(QStringLiteral("📷 ") + ::tr("chat.image_title"));
    auto* v = new QVBoxLayout(dlg);
    auto* label = new QLabel(dlg);
    label->setPixmap(shown);
    v->addWidget(label);
    auto* close = new QPushButton(::tr("chat.close"), dlg);
    connect(close, &QPushButton::clicked, dlg, &QDialog::accept);
    v->addWidget(close);
    dlg->resize(shown.width() + 20, shown.height() + 60);
    dlg->open();
}

}  // namespace orvenda
