// The chat window's reactions to presence and membership, invitations and joining, the room dialogs, pinning,
// the sound and zoom popup, the tab menu and the user list.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "base/Constants.h"
#include "chat/ChatMQTT.h"
#include "gui/OutsideText.h"
#include "gui/chat/ChatHtml.h"
#include "gui/chat/ChatWindow.h"
#include "i18n/Lang.h"
#include "live/Directories.h"
#include "live/LiveNetwork.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWords.h"
#include "station/Station.h"

namespace orvenda {

namespace {

// Both roles sit on column 0 of the user tree: a user row carries CALL_ROLE, a group heading
// carries GROUP_ROLE. Read the callsign or group name from these and not from the item text, which
// has markers, status and counts added to it.
constexpr int CALL_ROLE = Qt::UserRole + 1;
constexpr int GROUP_ROLE = Qt::UserRole + 2;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The first half of each pair is the text in the combo box. The second is the word that
// chat_sound_from_word turns into a setting and that is also handed to play_sound. "off" is the
// exception: the popup stores it but does not play it.
const QList<QPair<QString, QString>>& sound_options() {
    static const QList<QPair<QString, QString>> options = {{QStringLiteral("🔕 Aus"), QStringLiteral("off")},
                                                           {QStringLiteral("🔔 Sound 1"), QStringLiteral("icq_msg")},
                                                           {QStringLiteral("🔔 Sound 2"), QStringLiteral("icq_msg1")},
                                                           {QStringLiteral("🔔 Sound 3"), QStringLiteral("bling")}};
    return options;
}

// Online users other than oneself whose chat status is not offline, sorted, minus `skip`.
QStringList invitable(const std::map<std::string, Json>& users, const QString& me, const std::set<std::string>& skip) {
    QStringList out;
    // The map key decides the order, so the result is sorted by raw callsign. With an empty
    // `skip`, as for a new room, this leaves out just oneself and the users marked offline.
    for (const auto& [call, p] : users)
        if (q(call) != me && !skip.count(call) && json_text(p, "chat") != "offline") out << q(call);
    return out;  // std::map: already sorted
}

}  // namespace

// ---------------------------------------------------------------- status and presence

void ChatWindow::_on_chat_status(const QString& state) {
    // Grey stays for every state other than connected and error. dev_mode is read at this moment,
    // so changing it recolours the dot at the next status and not at once.
    QString c = QStringLiteral("#666");
    if (state == QLatin1String("connected")) c = color(dev_mode ? "orange" : "green");
    if (state == QLatin1String("error")) c = color("red");
    lbl_status_dot->setStyleSheet(QStringLiteral("color: %1;").arg(c));
    lbl_status_dot->setAccessibleDescription(state);
}

// The user list is rebuilt for every event, the own one included. After that the own callsign and
// unchanged states drop out, and what remains is a real change that may give a sound and a line in
// the group tab, each under its own setting.
void ChatWindow::_on_chat_presence(const QString& call, bool visible) {
    refresh_user_list();
    const std::string key = call.toStdString();
    // Has to be read before the put below; afterwards the table would already hold the new state
    // and no change could be seen.
    const std::optional<bool> before = seen_presence_.visible_of(key);
    seen_presence_.put(key, Json(), visible, visible, own_call().toStdString());
    if (call == own_call()) return;
    // An empty optional equals neither true nor false, so the first sighting of a callsign gets
    // past this line, while a repeated state ends here.
    if (before == visible) return;
    const ChatSettings chat = settings_->settings().chat;
    // `before` tests here whether a state was known at all. As equal states have already returned,
    // a known one must be "not visible", so the sound marks a change from offline to online. A
    // callsign seen for the first time gets its line below but no sound, which keeps the initial
    // wave of presences quiet.
    if (visible && before && sound_ready_ && chat.sound_online) play_sound(QStringLiteral("user_online"), volume_);
    if (!chat.show_presence.get()) return;
    const TrArgs args{{"call", outside_text(call, CHAT_NAME_MAX_CHARS)}, {"time", _now()}};
    const QString line = visible ? QStringLiteral("🟢 ") + ::tr("chat.presence_online", args)
                                 : QStringLiteral("🔴 ") + ::tr("chat.presence_offline", args);
    group_view()->append_entry(system_line_html(chat_text_html(line, 200), 11));
    group_view()->scroll_to_end();
}

// Reacts just to talk groups whose tab is already open; passing false keeps a membership event
// from opening one. The title is refreshed before the check for the own callsign, so one's own
// joining or leaving updates the tab too, without a line about oneself.
void ChatWindow::_on_tg_member_changed(std::uint32_t tg, const QString& call, bool joined) {
    ChatView* v = tg_tab(tg, false);
    if (!v) return;
    _retitle(v);
    if (call == own_call()) return;
    const TrArgs args{{"call", outside_text(call, CHAT_NAME_MAX_CHARS)}};
    _append_system_msg(v, ::tr(joined ? "chat.member_joined" : "chat.member_left", args));
}

// Works like the talk-group handler but remembers the last state of each member per room, because
// the same state can arrive many times. Joined, joined, left gives two lines, not three. The title
// is refreshed on every event, even on those that add no line.
void ChatWindow::_on_room_member_changed(const QString& room_id, const QString& call, bool joined) {
    ChatView* v = room_tab(room_id, QString(), false);
    if (!v) return;
    _retitle(v);
    if (call == own_call()) return;
    // The room id is part of the key, so one callsign has a separate state in each room: X in room
    // ab12 is kept under "room_ab12_X". An unknown key yields a null string, which matches neither
    // state, so the first event for a member is reported.
    const QString key = QStringLiteral("room_%1_%2").arg(room_id, call);
    const QString state = joined ? QStringLiteral("joined") : QStringLiteral("left");
    if (room_presence_.value(key) == state) return;  // the heartbeats of members already seen stay silent
    room_presence_[key] = state;
    const TrArgs args{{"call", outside_text(call, CHAT_NAME_MAX_CHARS)}};
    _append_system_msg(v, ::tr(joined ? "chat.member_joined" : "chat.member_left", args));
}

// ---------------------------------------------------------------- user list

void ChatWindow::refresh_user_list() {
    // Both sides of the comparison are in upper case, so the search ignores case. An empty or
    // blank field gives an empty filter, which every callsign contains, and so all users are
    // shown.
    const QString filter = search->text().trimmed().toUpper();
    const std::map<std::string, Json> users = station_->chat_tables().online_users();
    const QString me = own_call();
    // Looked up among all clients and not just the online ones, so that the own network can be
    // told even while oneself is not in the online list. If there is no entry at all, a small
    // object with just the carrier stands in for it below.
    const Json own = [&] {
        const auto all = station_->chat_tables().all_clients();
        const auto it = all.find(me.toStdString());
        return it == all.end() ? Json() : it->second;
    }();
    const QString own_group = user_group(
        me, own.is_object() ? own : Json::object({{"carrier", station_->chat_tables().carrier().toStdString()}}));
    // Keyed by group name, and the members are added in the order of `users`, so the rows inside a
    // group are already sorted by callsign and need no sorting of their own.
    std::map<QString, std::vector<std::pair<QString, Json>>> groups;
    int shown = 0;
    for (const auto& [call_s, presence] : users) {
        const QString call = q(call_s);
        if (!call.toUpper().contains(filter)) continue;
        groups[user_group(call, presence)].emplace_back(call, presence);
        ++shown;
    }
    const QString unknown = ::tr("chat.unknown_server");
    // The own group comes first, then other networks, then groups starting with 💻, then the
    // unknown server. The order of the tests matters: the own group keeps rank 0 even if it is
    // itself a 💻 group or the unknown one.
    const auto rank = [&](const QString& g) {
        if (g == own_group) return 0;
        if (g == unknown) return 3;
        if (g.startsWith(QStringLiteral("💻"))) return 2;
        return 1;
    };
    std::vector<QString> order;
    for (const auto& [g, members] : groups) order.push_back(g);
    // Rank decides first and the name breaks ties, so groups of equal rank stand in alphabetical
    // order.
    std::stable_sort(order.begin(), order.end(), [&](const QString& a, const QString& b) {
        return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
    });
    user_tree->setUpdatesEnabled(false);
    // Clearing and expanding would otherwise emit the tree's signals as if the operator had acted.
    // Both this and the update lock have to be undone after the loop, so an early return in
    // between would leave the tree frozen and silent.
    user_tree->blockSignals(true);
    // Deletes all items, so no pointer to a tree item may be kept across a refresh. The selection
    // is lost as well.
    user_tree->clear();
    QFont bold = user_tree->font();
    bold.setBold(true);
    for (const QString& g : order) {
        auto* group = new QTreeWidgetItem(user_tree);
        group->setText(0, QStringLiteral("📡 %1  (%2)").arg(g).arg(groups[g].size()));
        // The bare name, because the visible text also holds the member count, which changes from
        // one refresh to the next. collapsed_groups_ is looked up by the same bare name.
        group->setData(0, GROUP_ROLE, g);
        group->setForeground(0, QColor(color("accent_cyan")));
        group->setFont(0, bold);
        // Enabled but not selectable: a heading can be opened and closed but does not become the
        // selected row.
        group->setFlags(Qt::ItemIsEnabled);
        for (const auto& [call, presence] : groups[g]) {
            auto* row = new QTreeWidgetItem(group);
            const bool self = call == me;
            const QString status = user_status(presence);
            row->setText(0, (self ? QStringLiteral("▸ ") : QString()) +
                                QStringLiteral("%1 (%2)").arg(outside_text(call, CHAT_NAME_MAX_CHARS), status));
            // The unaltered callsign; the text above has passed through outside_text and may carry
            // the ▸ marker and the status.
            row->setData(0, CALL_ROLE, call);
            row->setForeground(0, QColor(color(self                              ? "accent_cyan"
                                               : status == QLatin1String("Busy") ? "orange"
                                                                                 : "text")));
        }
        // The items are new, so their open or closed state has to be set again from
        // collapsed_groups_. A group not listed there, such as one that has just appeared, starts
        // open.
        group->setExpanded(!collapsed_groups_.contains(g));
    }
    user_tree->blockSignals(false);
    user_tree->setUpdatesEnabled(true);
    // The total ignores the filter. With 12 users online and 3 matching the label reads "3/12";
    // when all match it reads "12".
    const int total = static_cast<int>(users.size());
    lbl_user_count->setText(shown == total ? QString::number(total) : QStringLiteral("%1/%2").arg(shown).arg(total));
}

// ---------------------------------------------------------------- talk-group chats, invitations, links

void ChatWindow::open_tg_chat(std::uint32_t tg, bool from_invite, const std::optional<QStringList>& tg_clients) {
    // Opens the tab and brings the window forward in every case; inviting the others is a second
    // step that is left out when the operator came here through an invitation. tg_clients are the
    // callsigns to invite; nullopt counts as nobody.
    ChatView* v = tg_tab(tg);
    select_view(v);
    show();
    raise();
    activateWindow();
    input->setFocus();
    if (from_invite) return;
    const QString me = own_call();
    // True without a list, with an empty one, or when it holds just the own callsign. The null
    // test has to come first, since the later parts dereference the optional; it also makes the
    // dereference in the invite branch valid.
    const bool nobody = !tg_clients || tg_clients->isEmpty() ||
                        std::all_of(tg_clients->begin(), tg_clients->end(), [&](const QString& c) { return c == me; });
    // Tested before `nobody`, so a listed talk group gets this message whoever is on it, and no
    // invitation goes out for it.
    if (TG_CHAT_BLACKLIST.count(tg)) {
        _append_system_msg(v, ::tr("chat.private_blacklist"));
    } else if (nobody) {
        _append_system_msg(v, ::tr("chat.private_no_clients"));
    } else if (!invited_tgs_.contains(tg)) {
        // Entered before the result is known, so opening the chat again while the invitations are
        // still under way does not send them twice. The entry stays whatever number is reported
        // back.
        invited_tgs_.insert(tg);
        // The result arrives later and the tab may have been closed by then; the QPointer turns
        // null in that case and the line is dropped.
        QPointer<ChatView> view(v);
        station_->chat_tg_invite(tg, *tg_clients, this, [this, view, tg](int sent) {
            if (!view) return;
            _append_system_msg(view, ::tr(sent == 1 ? "chat.tg_invite_sent_one" : "chat.tg_invite_sent",
                                          {{"sent", sent}, {"tg", tg}}));
        });
    }
}

// Builds the banner for both kinds of invitation and puts it in the group tab. For a talk group
// the message must hold a number under "tg", which is read directly, while the text fields go
// through json_text.
void ChatWindow::_show_invite_banner(const Json& m, bool room) {
    InviteParts p;
    p.sender = q(json_text(m, "from", "???"));
    p.type = room ? QStringLiteral("room") : QStringLiteral("tg");
    if (room) {
        p.key = q(json_text(m, "room_id"));
        p.name = q(json_text(m, "room_name"));
        p.icon = QStringLiteral("🏠");
        // The fallback goes into the label alone; p.name stays empty, so the invitation does not
        // carry an invented name.
        p.label = p.name.isEmpty() ? q(room_fallback_name(p.key.toStdString())) : p.name;
        QStringList members;
        if (m.contains("members") && m["members"].is_array())
            for (const Json& c : m["members"])
                if (c.is_string()) members << q(c.get<std::string>());
        if (!members.isEmpty()) {
            // At most five members are named and the rest are counted: eight members give five
            // callsigns and " +3". Entries that are not strings were skipped above and are not
            // counted.
            p.members = QStringLiteral(" · 👥 ") + members.mid(0, 5).join(QStringLiteral(", "));
            if (members.size() > 5) p.members += QStringLiteral(" +%1").arg(members.size() - 5);
        }
    } else {
        const qint64 tg = m["tg"].get<qint64>();
        p.key = QString::number(tg);
        p.name = q(json_text(m, "tg_name"));
        p.icon = QStringLiteral("💬");
        // A name that merely repeats the number is left out, so 262 named "262" shows as "TG 262"
        // and not "TG 262 (262)".
        p.label = p.name.isEmpty() || p.name == p.key ? QStringLiteral("TG %1").arg(tg)
                                                      : QStringLiteral("TG %1 (%2)").arg(tg).arg(p.name);
    }
    group_view()->append_entry(invite_banner_html(p));
    group_view()->scroll_to_end();
    // True selects the direct-message sound: an invitation is addressed to the operator, although
    // its banner stands in the group tab.
    _play_message_sound(true);
}

// Handles clicks in a conversation by the prefix of the target: join:, dm: and img: are the chat's
// own, anything else is tried as a web link. Each prefix branch returns, so a malformed internal
// target does nothing and does not reach the browser.
void ChatWindow::_on_link(ChatView* view, const QString& target) {
    if (target.startsWith(QLatin1String("join:"))) {
        const QString rest = target.mid(5);
        // The form is type:key:name, split at the first two colons so that the name may hold more
        // of them. "room:ab12:Club: North" has a = 4 and b = 9, giving type "room", key "ab12" and
        // name "Club: North". Without a second colon the key takes the rest and the name is empty;
        // without a first one the key is empty, and both branches below refuse it.
        const int a = rest.indexOf(QLatin1Char(':'));
        const int b = a < 0 ? -1 : rest.indexOf(QLatin1Char(':'), a + 1);
        const QString type = rest.left(a);
        const QString key = a < 0 ? QString() : rest.mid(a + 1, b < 0 ? -1 : b - a - 1);
        const QString name = b < 0 ? QString() : rest.mid(b + 1);
        if (type == QLatin1String("tg")) {
            bool ok = false;
            const uint tg = key.toUInt(&ok);
            // toUInt refuses empty text and numbers beyond its range but accepts forms such as
            // "+262"; the digit test refuses those too, so the key has to be a plain number.
            if (!ok || !std::all_of(key.begin(), key.end(), [](QChar c) { return c.isDigit(); })) return;
            ChatView* v = tg_tab(tg);
            _append_system_msg(v, ::tr("chat.joined_tg", {{"tg", tg}}));
            select_view(v);
            input->setFocus();
        } else if (type == QLatin1String("room") && !key.isEmpty()) {
            // The tab opens right away, without waiting for an answer to the join.
            station_->chat_join_room(key, name);
            ChatView* v = room_tab(key, name);
            _append_system_msg(v, ::tr("chat.joined_room", {{"name", room_display_name(key)}}));
            select_view(v);
            input->setFocus();
        }
        return;
    }
    if (target.startsWith(QLatin1String("dm:"))) {
        const QString call = target.mid(3);
        // No conversation with oneself: a click on the own callsign is ignored.
        if (call.isEmpty() || call == own_call()) return;
        select_view(dm_tab(call));
        input->setFocus();
        return;
    }
    if (target.startsWith(QLatin1String("img:"))) {
        _show_picture(target.mid(4));
        return;
    }
    if (is_web_link(target)) open_url(target);
    Q_UNUSED(view);
}

// ---------------------------------------------------------------- tab menu and dialogs

void ChatWindow::_show_tab_menu(const QPoint& pos) {
    // tabAt gives -1 beside the tabs. Index 0 is refused as well, so the first tab gets no menu
    // and cannot be closed from here.
    const int index = tabs->tabBar()->tabAt(pos);
    ChatView* v = view_at(index);
    if (index <= 0 || !v) return;
    QMenu menu(this);
    QStringList members;
    if (v->kind == ChatView::Kind::TgChat) members = station_->chat_tables().get_tg_member_list(v->tg);
    if (v->kind == ChatView::Kind::Room) {
        const auto all = station_->chat_tables().room_members();
        if (const auto it = all.find(v->room_id.toStdString()); it != all.end())
            for (const std::string& c : it->second) members << q(c);
    }
    if (v->kind == ChatView::Kind::TgChat || v->kind == ChatView::Kind::Room) {
        members.sort();
        // The member entries are disabled because they only inform. The list is taken once, when
        // the menu opens, and does not follow later changes.
        menu.addAction(::tr("chat.members", {{"n", members.size()}}))->setEnabled(false);
        const QString me = own_call();
        for (const QString& m : members)
            menu.addAction((m == me ? QStringLiteral("  > ") : QStringLiteral("    ")) +
                           outside_text(m, CHAT_NAME_MAX_CHARS))
                ->setEnabled(false);
        menu.addSeparator();
    }
    if (v->kind == ChatView::Kind::Room) {
        // The id is copied so that the action does not depend on the view, which could go away
        // while the menu is open.
        const QString room = v->room_id;
        menu.addAction(QStringLiteral("📨 ") + ::tr("chat.invite_more"), this,
                       [this, room] { open_invite_dialog(room); });
        menu.addSeparator();
    }
    // Messages are still handled while the menu is open, so tabs can move or close meanwhile. The
    // action therefore checks the view and asks for its index anew when chosen, and does not use
    // the one found at the click.
    QPointer<ChatView> guard(v);
    menu.addAction(QStringLiteral("❌ ") + ::tr("chat.close_tab"), this, [this, guard] {
        if (guard) close_tab(tabs->indexOf(guard));
    });
    menu.exec(tabs->tabBar()->mapToGlobal(pos));
}

// Asks for a name and the users to invite, then works in steps that depend on each other: the room
// is created, its id arrives, the tab opens, and then the invitations go out. Cancelling sends
// nothing.
void ChatWindow::_open_new_room_dialog() {
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("new_room_dialog"));
    dlg.setWindowTitle(QStringLiteral("🏠 ") + ::tr("chat.new_room_title"));
    dlg.setFixedSize(340, 420);
    auto* v = new QVBoxLayout(&dlg);
    v->addWidget(new QLabel(::tr("chat.room_name"), &dlg));
    auto* name = new QLineEdit(&dlg);
    name->setObjectName(QStringLiteral("room_name"));
    name->setPlaceholderText(::tr("chat.room_placeholder"));
    name->setMaxLength(30);
    v->addWidget(name);
    v->addWidget(new QLabel(::tr("chat.invite_select"), &dlg));
    auto* list = new QListWidget(&dlg);
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    const QStringList users = invitable(station_->chat_tables().online_users(), own_call(), {});
    for (const QString& c : users) {
        auto* item = new QListWidgetItem(outside_text(c, CHAT_NAME_MAX_CHARS), list);
        // The raw callsign travels with the item, because the invitation needs it and the visible
        // text is the version prepared for display.
        item->setData(Qt::UserRole, c);
    }
    v->addWidget(list, 1);
    v->addWidget(new QLabel(::tr("chat.users_available", {{"count", users.size()}}), &dlg));
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(::tr("chat.cancel"), &dlg);
    auto* create = new QPushButton(QStringLiteral("✅ ") + ::tr("chat.create_invite"), &dlg);
    create->setObjectName(QStringLiteral("create"));
    row->addWidget(cancel);
    row->addWidget(create);
    v->addLayout(row);
    connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
    // Shared by the button and the Return key. A name of nothing but blanks keeps the dialog open
    // and marks the field. Capturing by reference works because exec below returns before these
    // locals end.
    const auto accept = [&] {
        if (name->text().trimmed().isEmpty()) {
            name->setStyleSheet(QStringLiteral("border: 2px solid %1;").arg(color("red")));
            return;
        }
        dlg.accept();
    };
    connect(create, &QPushButton::clicked, &dlg, accept);
    connect(name, &QLineEdit::returnPressed, &dlg, accept);
    if (dlg.exec() != QDialog::Accepted) return;
    // The dialog lives on the stack, so its widgets can still be read after exec. The callbacks
    // below run later and therefore hold copies of the name and the selection.
    const QString room_name = name->text().trimmed();
    QStringList selected;
    for (QListWidgetItem* item : list->selectedItems()) selected << item->data(Qt::UserRole).toString();
    station_->chat_create_room(room_name, this, [this, room_name, selected](const QString& id) {
        ChatView* v = room_tab(id, room_name);
        _append_system_msg(v, ::tr("chat.room_created", {{"room_name", outside_text(room_name, 30)}}));
        select_view(v);
        input->setFocus();
        // A room may be created without inviting anybody; the tab is open by now and just the
        // invitation step is left out.
        if (selected.isEmpty()) return;
        QPointer<ChatView> view(v);
        station_->chat_room_invite(id, room_name, selected, this, [this, view](int sent) {
            if (view) _append_system_msg(view, ::tr("chat.room_invites_sent", {{"sent", sent}}));
        });
    });
}

// Offers the online users who are not yet members, as known when the dialog opens. A room missing
// from the table gives an empty member set, so everybody invitable is listed.
void ChatWindow::open_invite_dialog(const QString& room_id) {
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("invite_dialog"));
    dlg.setWindowTitle(QStringLiteral("📨 ") + ::tr("chat.invite_to", {{"name", room_display_name(room_id)}}));
    dlg.setFixedSize(300, 350);
    auto* v = new QVBoxLayout(&dlg);
    v->addWidget(new QLabel(::tr("chat.invite_users"), &dlg));
    auto* list = new QListWidget(&dlg);
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    std::set<std::string> members;
    const auto all = station_->chat_tables().room_members();
    if (const auto it = all.find(room_id.toStdString()); it != all.end()) members = it->second;
    for (const QString& c : invitable(station_->chat_tables().online_users(), own_call(), members)) {
        auto* item = new QListWidgetItem(outside_text(c, CHAT_NAME_MAX_CHARS), list);
        item->setData(Qt::UserRole, c);
    }
    v->addWidget(list, 1);
    auto* invite = new QPushButton(QStringLiteral("📨 ") + ::tr("chat.invite"), &dlg);
    v->addWidget(invite);
    connect(invite, &QPushButton::clicked, &dlg, &QDialog::accept);
    if (dlg.exec() != QDialog::Accepted) return;
    QStringList selected;
    for (QListWidgetItem* item : list->selectedItems()) selected << item->data(Qt::UserRole).toString();
    if (selected.isEmpty()) return;
    // Looked up after the dialog has closed, since the tab may have gone while it was open. It is
    // not created again: the invitations are still sent, just without the line that reports them.
    QPointer<ChatView> view(room_tab(room_id, QString(), false));
    station_->chat_room_invite(room_id, room_names_.value(room_id), selected, this, [this, view](int sent) {
        if (view) _append_system_msg(view, ::tr("chat.more_invites_sent", {{"sent", sent}}));
    });
}

// ---------------------------------------------------------------- pin and the sound and zoom popup

void ChatWindow::_style_pin_button() {
    // Reads the window's real flag and not the stored setting, so this has to run after the flag
    // was changed.
    const bool on = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    btn_pin->setStyleSheet(
        on ? QStringLiteral("QPushButton { background: %1; border: 1px solid %1; }").arg(color("accent_cyan"))
           : QStringLiteral("QPushButton { background: transparent; }"));
    btn_pin->setToolTip(on ? QStringLiteral("📌 ") + ::tr("chat.pinned_tooltip") : ::tr("chat.pin_window"));
}

void ChatWindow::_toggle_pin() {
    const bool on = !windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    // Position and visibility are noted before the flag changes, because that change hides the
    // window. It is shown again only if it was visible, so pinning a hidden window does not bring
    // it up.
    const QRect geometry = this->geometry();
    const bool was_visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);  // hides the window
    setGeometry(geometry);
    if (was_visible) {
        show();
        raise();
        activateWindow();
    }
    station_->update_settings([on](Settings& s) { s.chat.on_top = on; });
    _style_pin_button();
}

void ChatWindow::_open_sound_popup() {
    // One popup at a time. It deletes itself when closed, which turns the QPointer null, so the
    // next click builds a new one from the current settings.
    if (sound_popup) {
        sound_popup->raise();
        sound_popup->activateWindow();
        return;
    }
    auto* pop = new QWidget(this, Qt::Tool | Qt::WindowStaysOnTopHint);
    pop->setAttribute(Qt::WA_DeleteOnClose);
    pop->setObjectName(QStringLiteral("sound_popup"));
    pop->setWindowTitle(QStringLiteral("⚙️ ") + ::tr("chat.sound_settings"));
    pop->setFixedSize(300, 440);
    pop->setStyleSheet(QStringLiteral("QWidget#sound_popup { background: %1; }").arg(color("bg_card")));
    sound_popup = pop;
    auto* v = new QVBoxLayout(pop);
    v->addWidget(new QLabel(QStringLiteral("<b>🔊 %1</b>").arg(::tr("chat.sound_header").toHtmlEscaped()), pop));
    // The pointer to member lets one function serve both sound settings: it selects the field to
    // read for the initial entry and the one to write after a choice.
    const auto sound_choice = [this, pop, v](const QString& label, ChatSound ChatSettings::*field) {
        v->addWidget(new QLabel(label, pop));
        auto* box = new QComboBox(pop);
        for (const auto& [text, sound] : sound_options()) box->addItem(text, sound);
        // findData gives -1 for a word that is not in the list; the lower bound of 0 then selects
        // the first entry, the one for "off".
        box->setCurrentIndex(std::max(0, box->findData(settings_word(settings_->settings().chat.*field))));
        // activated fires on the operator's choice and not on setCurrentIndex, so filling the box
        // neither saves nor plays anything. It also fires when the same entry is picked again,
        // which lets a sound be heard once more.
        connect(box, qOverload<int>(&QComboBox::activated), this, [this, box, field] {
            const QString sound = box->currentData().toString();
            if (const auto chosen = chat_sound_from_word(sound))
                station_->update_settings([&](Settings& s) { s.chat.*field = *chosen; });
            if (sound != QLatin1String("off")) play_sound(sound, volume_);
        });
        v->addWidget(box);
    };
    sound_choice(QStringLiteral("💬 ") + ::tr("chat.group_sound") + QLatin1Char(':'), &ChatSettings::sound_group);
    sound_choice(QStringLiteral("✉ ") + ::tr("chat.dm_sound") + QLatin1Char(':'), &ChatSettings::sound_dm);
    // The box is checked before the signal is connected, so showing the current value does not
    // write it back. `set` decides which field of the settings the box changes.
    const auto flag = [this, pop, v](const QString& label, bool checked, std::function<void(Settings&, bool)> set) {
        auto* box = new QCheckBox(label, pop);
        box->setChecked(checked);
        connect(box, &QCheckBox::toggled, this,
                [this, set](bool on) { station_->update_settings([&](Settings& s) { set(s, on); }); });
        v->addWidget(box);
    };
    const ChatSettings now = settings_->settings().chat;
    flag(QStringLiteral("🟢 ") + ::tr("chat.online_notification"), now.sound_online,
         [](Settings& s, bool on) { s.chat.sound_online = on; });
    flag(QStringLiteral("📋 ") + ::tr("chat.presence_in_group"), now.show_presence.get(),
         [](Settings& s, bool on) { s.chat.show_presence = on; });
    auto* clear = new QPushButton(QStringLiteral("🗑 ") + ::tr("chat.clear_group"), pop);
    connect(clear, &QPushButton::clicked, this, [this] { group_view()->clear_entries(); });
    v->addWidget(clear);
    // Builds a labelled slider whose percentage follows it, and returns the slider so that the
    // caller can attach the effect. The value is set before anything is connected, so opening the
    // popup changes no setting.
    const auto slider_row = [pop, v](const QString& left, int lo, int hi, int value, const QString& right) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(left, pop));
        auto* s = new QSlider(Qt::Horizontal, pop);
        s->setRange(lo, hi);
        s->setValue(value);
        auto* l = new QLabel(QStringLiteral("%1%").arg(value), pop);
        connect(s, &QSlider::valueChanged, l, [l](int x) { l->setText(QStringLiteral("%1%").arg(x)); });
        row->addWidget(s, 1);
        row->addWidget(l);
        if (!right.isEmpty()) row->addWidget(new QLabel(right, pop));
        v->addLayout(row);
        return s;
    };
    const ChatSettings chat = settings_->settings().chat;
    auto* vol = slider_row(QStringLiteral("🔈"), 0, 100, chat.sound_volume, QString());
    // The slider and the setting count from 0 to 100, play_sound gets a fraction: 75 becomes 0.75.
    // volume_ changes with every step, so a sound chosen above is heard at the new volume at once.
    connect(vol, &QSlider::valueChanged, this, [this](int x) {
        volume_ = x / 100.0;
        station_->update_settings([x](Settings& s) { s.chat.sound_volume = x; });
    });
    v->addWidget(new QLabel(QStringLiteral("<hr><b>🔍 %1</b>").arg(::tr("chat.zoom_header").toHtmlEscaped()), pop));
    auto* zoom = slider_row(QStringLiteral("A"), 50, 200, chat.font_scale,
                            QStringLiteral("<span style='font-size:18px'>A</span>"));
    zoom->setObjectName(QStringLiteral("zoom"));
    zoom->setTickInterval(25);
    zoom->setTickPosition(QSlider::TicksBelow);
    // Each step is saved and applied immediately, so the conversations rescale while the slider is
    // dragged.
    connect(zoom, &QSlider::valueChanged, this, [this](int x) {
        station_->update_settings([x](Settings& s) { s.chat.font_scale = x; });
        apply_font_scale(x);
    });
    auto* reset = new QPushButton(QStringLiteral("↺ ") + ::tr("chat.zoom_reset"), pop);
    // Goes through the slider, so its label, the stored setting and the window's font all follow
    // from the one valueChanged. At 100 already, nothing is emitted and nothing is saved.
    connect(reset, &QPushButton::clicked, zoom, [zoom] { zoom->setValue(100); });
    v->addWidget(reset);
    v->addWidget(new QLabel(::tr("chat.changes_saved"), pop));
    // Placed before it is shown, 4 pixels below the sound button, so that it does not appear
    // elsewhere first and then jump.
    pop->move(btn_sound->mapToGlobal(QPoint(0, btn_sound->height() + 4)));
    pop->show();
}

}  // namespace orvenda
