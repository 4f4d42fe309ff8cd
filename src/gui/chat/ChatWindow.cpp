/*
 * Builds the chat window, a user list beside tabs that each hold one ChatView, and connects the
 * hub's chat signals to its handlers. Tab 0 is the group view, made while building; the other
 * conversations are looked up by their kind and key and get a tab when asked for. A view reports
 * the entries it drops, and the window then clears them from its stores. Acknowledgements wait per
 * view and go out when the view is selected or closed, or is the current one as the window is
 * shown or activated.
 */
#include "gui/chat/ChatWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "audio/BuiltinSounds.h"
#include "base/Constants.h"
#include "base/Signals.h"
#include "chat/ChatMQTT.h"
#include "gui/AccessibleTexts.h"
#include "gui/OutsideText.h"
#include "gui/chat/ChatHtml.h"
#include "i18n/Lang.h"
#include "live/Directories.h"
#include "live/LiveNetwork.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWords.h"
#include "station/Station.h"

namespace orvenda {

namespace {

// The user tree's click handler tells its rows apart by these: a row with GROUP_ROLE is a group,
// otherwise CALL_ROLE gives the callsign.
constexpr int CALL_ROLE = Qt::UserRole + 1;
constexpr int GROUP_ROLE = Qt::UserRole + 2;

// The empty string needs its own test, as all_of is true for an empty range.
bool all_digits(const QString& s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

QString strip_unread(QString title) {
    // The mark is two characters long, a space and the dot.
    if (title.endsWith(QStringLiteral(" ●"))) title.chop(2);
    return title;
}

}  // namespace

// A name made of digits alone says no more than the number, so the title becomes the number with a
// prefix: 262 gives "TG262". Any other name passes through outside_text with the length limit.
QString tg_tab_base(std::uint32_t tg) {
    const QString name = get_tg_name(tg);
    return all_digits(name) ? QStringLiteral("TG%1").arg(tg) : outside_text(name, CHAT_NAME_MAX_CHARS);
}

// A carrier containing "webchat" in any case decides at once. The build and the callsign count
// only when the carrier is empty, and the callsign only when there is a build: "ab1cd-hs" with
// some build is WebChat, without one it gets the display name of the empty carrier.
QString user_group(const QString& call, const Json& presence) {
    const QString carrier = QString::fromStdString(json_text(presence, "carrier"));
    const QString build = QString::fromStdString(json_text(presence, "build"));
    const QString up = call.toUpper();
    if (carrier.contains(QLatin1String("webchat"), Qt::CaseInsensitive) ||
        (carrier.isEmpty() && !build.isEmpty() &&
         (build.contains(QLatin1String("WebChat")) || up.contains(QLatin1String("-HS")) ||
          up.contains(QLatin1String("-WEB")))))
        return QStringLiteral("💻 WebChat");
    return outside_text(get_carrier_display(carrier), CHAT_NAME_MAX_CHARS);
}

// Busy wins over everything else. A missing, non-integer, out-of-range or blacklisted number reads
// as idle.
QString user_status(const Json& presence) {
    if (json_text(presence, "chat") == "busy") return QStringLiteral("Busy");
    // The key is tested first because the lookup in a const object below needs it to exist.
    if (!presence.is_object() || !presence.contains("tg")) return QStringLiteral("Idle");
    const Json& tg = presence["tg"];
    // The upper bound is checked before the cast to 32 bits, which would otherwise wrap:
    // 4294967297 would be looked up in the blacklist as 1.
    if (!tg.is_number_integer() || tg.get<std::int64_t>() <= 0 || tg.get<std::int64_t>() > 0xffffffffLL ||
        TG_CHAT_BLACKLIST.count(static_cast<std::uint32_t>(tg.get<std::int64_t>())))
        return QStringLiteral("Idle");
    return QStringLiteral("TG %1").arg(tg.get<std::int64_t>());
}

ChatWindow::ChatWindow(Station* station, const SettingsStore* settings, QWidget* parent)
    : QWidget(parent, Qt::Window), station_(station), settings_(settings) {
    // These three are set before anything else, since _now and _play_message_sound call them
    // without a test.
    play_sound = [](const QString& sound, double volume) { play_chat_sound(sound, volume); };
    time_text = [] { return QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")); };
    open_url = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    const Settings s = settings_->settings();
    // Percent to factor: 70 gives 0.7, and a stored 250 is held at 1.0.
    volume_ = std::clamp(s.chat.sound_volume, 0, 100) / 100.0;
    dev_mode = s.login.dev_mode;
    inbox_timer_ = new QTimer(this);
    // With an interval of 0 the running timer fires on each pass of the event loop, so
    // _drain_inbox shares the thread with input and drawing. It is only prepared here, not
    // started.
    inbox_timer_->setInterval(0);
    connect(inbox_timer_, &QTimer::timeout, this, &ChatWindow::_drain_inbox);
    _build();
    // Needs the widgets of _build, and also brings the group view made there to the stored size.
    apply_font_scale(s.chat.font_scale);
    // Changing a window flag hides a window that is already shown, so this is done before the
    // first show.
    if (s.chat.on_top) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    _style_pin_button();

    // Connected after _build, so that no handler runs before the widgets it changes exist.
    Signals* hub = station_->hub();
    connect(hub, &Signals::chat_status, this, &ChatWindow::_on_chat_status);
    connect(hub, &Signals::chat_presence, this, &ChatWindow::_on_chat_presence);
    connect(hub, &Signals::tg_member_changed, this, &ChatWindow::_on_tg_member_changed);
    connect(hub, &Signals::room_member_changed, this, &ChatWindow::_on_room_member_changed);
    connect(hub, &Signals::chat_message, this, &ChatWindow::_on_chat_message);
    connect(hub, &Signals::chat_ack, this, &ChatWindow::_on_chat_ack);
    connect(hub, &Signals::chat_reaction, this, &ChatWindow::_on_chat_reaction);
    // The chat may be up already when the window is made.
    if (station_->chat_tables().connected()) _on_chat_status(QStringLiteral("connected"));
}

ChatWindow::~ChatWindow() {
    // Decodes not yet begun are dropped; a running one finishes before the views go.
    decoder_.clear();
    decoder_.waitForDone();
}

QString ChatWindow::own_call() const {
    return station_->chat_tables().my_call();
}

QString ChatWindow::_now() const {
    return time_text();
}

std::optional<bool> ChatWindow::seen_visible(const QString& call) const {
    return seen_presence_.visible_of(call.toStdString());
}

// ---------------------------------------------------------------- build

void ChatWindow::_build() {
    // The leading colons choose the program's own translation function; a plain tr would find the
    // one of QObject first.
    setWindowTitle(::tr("main.title") + QLatin1Char(' ') + ::tr("chat.title"));
    setObjectName(QStringLiteral("chat_window"));
    setAccessibleName(::tr("main.title") + QLatin1Char(' ') + ::tr("chat.title"));
    set_accessible_role(this, QAccessible::Window);  // a window of its own, as the main window is
    resize(700, 520);
    setMinimumSize(520, 380);
    setAcceptDrops(true);
    // The first rule selects the window by the object name set above. All five colours go into one
    // arg call, which fills every place in a single pass.
    setStyleSheet(QStringLiteral("QWidget#chat_window { background: %1; } QWidget { color: %2; }"
                                 "QLineEdit, QTreeWidget { background: %3; border: 1px solid %4; border-radius: 4px; }"
                                 "QTabWidget::pane { border: 1px solid %4; }"
                                 "QTabBar::tab { background: %3; padding: 4px 8px; }"
                                 "QTabBar::tab:selected { background: %1; color: %5; }"
                                 "QPushButton { background: transparent; border: 1px solid %4; border-radius: 4px; }")
                      .arg(color("bg"), color("text"), color("bg_card"), color("border"), color("accent_cyan")));
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setHandleWidth(3);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(_build_left());
    splitter->addWidget(_build_right());
    splitter->setStretchFactor(1, 1);
    // The bounds are the left panel's own minimum and maximum, and 700 is the start width set
    // above: a stored 50 becomes 130 and leaves 570 for the tabs.
    const int w = std::clamp(settings_->settings().chat.user_panel_width, 130, 400);
    splitter->setSizes({w, 700 - w});
    connect(splitter, &QSplitter::splitterMoved, this, [this] {
        const int width = splitter->sizes().value(0);
        station_->update_settings([width](Settings& s) { s.chat.user_panel_width = width; });
    });
    root->addWidget(splitter);
}

QWidget* ChatWindow::_build_left() {
    auto* left = new QWidget;
    left->setMinimumWidth(130);
    left->setMaximumWidth(400);
    auto* v = new QVBoxLayout(left);
    v->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    lbl_status_dot = new QLabel(QStringLiteral("●"), left);
    lbl_status_dot->setStyleSheet(QStringLiteral("color: #666;"));
    set_accessible(lbl_status_dot, "chat_dot");
    // The bold tag makes this label rich text, so the translated word has to be escaped.
    auto* online = new QLabel(QStringLiteral("<b>%1</b>").arg(::tr("chat.online").toHtmlEscaped()), left);
    lbl_user_count = new QLabel(QStringLiteral("0"), left);
    lbl_user_count->setTextFormat(Qt::PlainText);
    lbl_user_count->setStyleSheet(QStringLiteral("background: %1; color: #1a1a2a; border-radius: 8px; padding: 0 6px;")
                                      .arg(color("accent_cyan")));
    set_accessible(lbl_user_count, "chat_users_count");
    head->addWidget(lbl_status_dot);
    head->addWidget(online);
    head->addStretch();
    head->addWidget(lbl_user_count);
    v->addLayout(head);
    search = new QLineEdit(left);
    search->setPlaceholderText(QStringLiteral("🔍 ") + ::tr("chat.search_user"));
    search->setClearButtonEnabled(true);
    search->setFixedHeight(26);
    search->setAccessibleName(reader_text(::tr("chat.search_user")));
    search->setAccessibleDescription(accessible_text("user_search.desc"));
    for (QWidget* clear : search->findChildren<QWidget*>())  // the clear button Qt adds beside the text
        if (clear->inherits("QToolButton")) clear->setAccessibleName(accessible_text("user_search_clear"));
    connect(search, &QLineEdit::textChanged, this, &ChatWindow::refresh_user_list);
    v->addWidget(search);
    user_tree = new QTreeWidget(left);
    user_tree->setHeaderHidden(true);
    user_tree->setColumnCount(1);
    user_tree->setHeaderLabel(accessible_text("chat_users"));  // hidden, but read as the column's name
    // Folding is done by the click handler below; Qt's own folding on a double click would add one
    // more toggle.
    user_tree->setExpandsOnDoubleClick(false);
    set_accessible(user_tree, "chat_users");
    // A group row only folds or unfolds. A user row selects the direct tab, but the own callsign
    // and rows without a callsign do nothing, so this opens no conversation with oneself.
    connect(user_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item->data(0, GROUP_ROLE).isValid()) {
            item->setExpanded(!item->isExpanded());
            return;
        }
        const QString call = item->data(0, CALL_ROLE).toString();
        if (call.isEmpty() || call == own_call()) return;
        select_view(dm_tab(call));
        input->setFocus();
    });
    // Folded groups are remembered by name and not by item, because a name stays valid when the
    // tree's items are deleted. Rows without a group name are passed over.
    const auto fold = [this](QTreeWidgetItem* item, bool collapsed) {
        const QString name = item->data(0, GROUP_ROLE).toString();
        if (name.isEmpty()) return;
        if (collapsed)
            collapsed_groups_.insert(name);
        else
            collapsed_groups_.remove(name);
    };
    // The tree emits these for setExpanded in the click handler as well as for its own arrows and
    // keys, so the remembered set follows each of them.
    connect(user_tree, &QTreeWidget::itemCollapsed, this, [fold](QTreeWidgetItem* i) { fold(i, true); });
    connect(user_tree, &QTreeWidget::itemExpanded, this, [fold](QTreeWidgetItem* i) { fold(i, false); });
    v->addWidget(user_tree, 1);
    return left;
}

QWidget* ChatWindow::_build_right() {
    auto* right = new QWidget;
    auto* v = new QVBoxLayout(right);
    v->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    // The button text is only a symbol, so the tip serves as the accessible name too. The button
    // belongs to the right panel from the start; the layouts only place it.
    const auto tool = [right](const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, right);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setFixedSize(34, 26);
        return b;
    };
    btn_sound = tool(QStringLiteral("⚙️"), ::tr("chat.sound_settings"));
    btn_new_room = tool(QStringLiteral("🏠+"), ::tr("chat.new_room"));
    btn_pin = tool(QStringLiteral("📌"), ::tr("chat.pin_window"));
    connect(btn_sound, &QPushButton::clicked, this, &ChatWindow::_open_sound_popup);
    connect(btn_new_room, &QPushButton::clicked, this, &ChatWindow::_open_new_room_dialog);
    connect(btn_pin, &QPushButton::clicked, this, &ChatWindow::_toggle_pin);
    bar->addWidget(btn_sound);
    bar->addStretch();
    bar->addWidget(btn_new_room);
    bar->addWidget(btn_pin);
    v->addLayout(bar);

    tabs = new QTabWidget(right);
    tabs->setTabsClosable(true);
    set_accessible(tabs, "chat_tabs");
    tabs->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tabs->tabBar(), &QWidget::customContextMenuRequested, this, &ChatWindow::_show_tab_menu);
    connect(tabs, &QTabWidget::tabCloseRequested, this, &ChatWindow::close_tab);
    // This has to be the first tab: group_view reads index 0, _find_tab starts its search at 1 and
    // close_tab refuses 0.
    _new_view(static_cast<int>(ChatView::Kind::Group), QStringLiteral("💬 ") + ::tr("chat.group"));
    // The style decides on which side the close button sits, so both sides are emptied.
    tabs->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    tabs->tabBar()->setTabButton(0, QTabBar::LeftSide, nullptr);
    v->addWidget(tabs, 1);

    reply_bar = new QFrame(right);
    reply_bar->setFixedHeight(40);
    reply_bar->setStyleSheet(QStringLiteral("QFrame { background: %1; border-left: 2px solid %2; }")
                                 .arg(color("bg_card"), color("accent_cyan")));
    auto* rb = new QHBoxLayout(reply_bar);
    lbl_reply = new QLabel(reply_bar);
    // Plain text, so that markup in a quoted message would be shown as it stands.
    lbl_reply->setTextFormat(Qt::PlainText);
    btn_reply_cancel = new QPushButton(QStringLiteral("✕"), reply_bar);
    btn_reply_cancel->setFixedSize(24, 24);
    set_accessible(btn_reply_cancel, "reply_cancel");
    connect(btn_reply_cancel, &QPushButton::clicked, this, &ChatWindow::_clear_reply);
    rb->addWidget(lbl_reply, 1);
    rb->addWidget(btn_reply_cancel);
    reply_bar->hide();
    v->addWidget(reply_bar);

    auto* row = new QHBoxLayout;
    btn_emoji = tool(QStringLiteral("😊"), ::tr("chat.emoji"));
    btn_image = tool(QStringLiteral("📎"), ::tr("chat.image"));
    input = new QLineEdit(right);
    input->setPlaceholderText(::tr("chat.input_placeholder"));
    set_accessible(input, "chat_input");
    btn_send = tool(QStringLiteral("➤"), ::tr("chat.send"));
    connect(btn_emoji, &QPushButton::clicked, this, &ChatWindow::_toggle_emoji_picker);
    connect(btn_image, &QPushButton::clicked, this, &ChatWindow::_pick_image);
    connect(input, &QLineEdit::returnPressed, this, &ChatWindow::_send_text);
    connect(btn_send, &QPushButton::clicked, this, &ChatWindow::_send_text);
    row->addWidget(btn_emoji);
    row->addWidget(btn_image);
    row->addWidget(input, 1);
    row->addWidget(btn_send);
    v->addLayout(row);
    // Connected only at the end: adding the first tab already changes the current index, and
    // _on_tab_changed writes to the input line, which does not exist at that point.
    connect(tabs, &QTabWidget::currentChanged, this, &ChatWindow::_on_tab_changed);
    return right;
}

// Makes a view of the given kind and appends its tab without selecting it by itself. The caller
// fills in the key afterwards (dm_call, tg or room_id), by which _find_tab's callers recognise the
// view.
ChatView* ChatWindow::_new_view(int kind, const QString& title) {
    auto* view = new ChatView(static_cast<ChatView::Kind>(kind));
    view->set_font_px(font_px_);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setAccessibleName(reader_text(title));
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint& pos) { _show_bubble_menu(view, pos); });
    // The view opens no link itself. The target arrives as text with its percent codes decoded,
    // for example %20 as a space.
    connect(view, &QTextBrowser::anchorClicked, this,
            [this, view](const QUrl& url) { _on_link(view, url.toString(QUrl::FullyDecoded)); });
    // Runs for each entry the view trims or clears. An index of -1 marks an entry without a stored
    // message; its pictures are still released, and their ids leave the pending thumbnails as
    // well.
    view->on_dropped = [this](int store_index, const QStringList& pictures) {
        if (store_index >= 0) messages_.drop(store_index);
        for (const QString& id : pictures) {
            pictures_.drop(id);
            pending_thumbnails_.remove(id);
        }
    };
    // addTab has set the title already; setting it again through _set_tab_text adds the accessible
    // name.
    _set_tab_text(tabs->addTab(view, title), title);
    return view;
}

// ---------------------------------------------------------------- tabs

ChatView* ChatWindow::view_at(int index) const {
    // An index outside the tabs, such as -1, gives a null widget, and the cast passes it on as
    // nullptr.
    return qobject_cast<ChatView*>(tabs->widget(index));
}

ChatView* ChatWindow::group_view() const {
    return view_at(0);
}

ChatView* ChatWindow::current_view() const {
    return view_at(tabs->currentIndex());
}

// Returns the first matching tab after the group view, or -1. The index holds only until a tab is
// added or removed.
int ChatWindow::_find_tab(const std::function<bool(ChatView*)>& match) const {
    for (int i = 1; i < tabs->count(); ++i)
        if (ChatView* v = view_at(i); v && match(v)) return i;
    return -1;
}

// Returns the open tab for this callsign, compared exactly as given; the text in the title may
// differ from it. Without a tab the result is nullptr unless create is set.
ChatView* ChatWindow::dm_tab(const QString& call, bool create) {
    const int i = _find_tab([&](ChatView* v) { return v->kind == ChatView::Kind::Direct && v->dm_call == call; });
    if (i >= 0 || !create) return i >= 0 ? view_at(i) : nullptr;
    ChatView* v = _new_view(static_cast<int>(ChatView::Kind::Direct),
                            QStringLiteral("✉ ") + outside_text(call, CHAT_NAME_MAX_CHARS));
    v->dm_call = call;
    // The callsign must be in the view by now, as the view is all this call is given.
    _release_held_dms(v);
    return v;
}

ChatView* ChatWindow::tg_tab(std::uint32_t tg, bool create) {
    const int i = _find_tab([&](ChatView* v) { return v->kind == ChatView::Kind::TgChat && v->tg == tg; });
    if (i >= 0 || !create) return i >= 0 ? view_at(i) : nullptr;
    ChatView* v = _new_view(static_cast<int>(ChatView::Kind::TgChat), QStringLiteral("💬 ") + tg_tab_base(tg));
    v->tg = tg;
    // Reached only for a new tab, so finding an open one does not join again. close_tab sends the
    // matching leave.
    station_->chat_join_tg(tg);
    return v;
}

// Works as tg_tab does but sends no join. The name matters only for a new tab; when the room is
// already open it is ignored.
ChatView* ChatWindow::room_tab(const QString& room_id, const QString& name, bool create) {
    const int i = _find_tab([&](ChatView* v) { return v->kind == ChatView::Kind::Room && v->room_id == room_id; });
    if (i >= 0 || !create) return i >= 0 ? view_at(i) : nullptr;
    // Stored before the view is made, because room_display_name reads it for the title.
    room_names_[room_id] = name.isEmpty() ? QString::fromStdString(room_fallback_name(room_id.toStdString())) : name;
    ChatView* v = _new_view(static_cast<int>(ChatView::Kind::Room), QStringLiteral("🏠 ") + room_display_name(room_id));
    v->room_id = room_id;
    return v;
}

// A room that is not in the map gives an empty name here and so falls back in the same way as an
// unnamed one. The name is kept as received and goes through outside_text only for display.
QString ChatWindow::room_display_name(const QString& room_id) const {
    const QString name = room_names_.value(room_id);
    return outside_text(name.isEmpty() ? QString::fromStdString(room_fallback_name(room_id.toStdString())) : name,
                        CHAT_NAME_MAX_CHARS);
}

void ChatWindow::select_view(ChatView* view) {
    if (view) tabs->setCurrentWidget(view);
}

void ChatWindow::_on_tab_changed(int index) {
    ChatView* v = view_at(index);
    if (!v) return;
    // The tab is in front now, so its unread mark goes. The title otherwise stays, with any member
    // count.
    _set_tab_text(index, strip_unread(tabs->tabText(index)));
    switch (v->kind) {
        case ChatView::Kind::Group:
            input->setPlaceholderText(::tr("chat.input_placeholder"));
            break;
        case ChatView::Kind::TgChat:
            input->setPlaceholderText(::tr("chat.tg_placeholder", {{"tg", v->tg}}));
            break;
        case ChatView::Kind::Room:
            input->setPlaceholderText(QStringLiteral("🏠 ") +
                                      ::tr("chat.room_input", {{"name", room_display_name(v->room_id)}}));
            break;
        case ChatView::Kind::Direct:
            input->setPlaceholderText(
                ::tr("chat.dm_placeholder", {{"call", outside_text(v->dm_call, CHAT_NAME_MAX_CHARS)}}));
            break;
    }
    _flush_acks(v);
}

// Refuses the group view at 0 as well as -1. The leave and the acknowledgements go out first,
// while the view still holds its key and its queue can still be found by its pointer.
void ChatWindow::close_tab(int index) {
    ChatView* v = view_at(index);
    if (index <= 0 || !v) return;
    if (v->kind == ChatView::Kind::TgChat) station_->chat_leave_tg(v->tg);
    if (v->kind == ChatView::Kind::Room) station_->chat_leave_room(v->room_id);
    _flush_acks(v);
    // removeTab takes the page out without deleting it, so the view is still valid for clearing
    // and must be deleted here. Deletion is deferred, which lets an event of the view that is
    // still being handled finish.
    tabs->removeTab(index);
    v->clear_entries();  // its store entries and pictures go with it
    v->deleteLater();
}

// Titles are to be changed through here and not with setTabText alone, or the accessible name
// would keep the old title.
void ChatWindow::_set_tab_text(int index, const QString& text) {
    tabs->setTabText(index, text);
    // Read without its pictures; the unread dot is said as a word.
    QString name = text;
    if (name.endsWith(QStringLiteral(" ●"))) name = name.chopped(2) + QStringLiteral(", ") + accessible_text("unread");
    tabs->tabBar()->setAccessibleTabName(index, reader_text(name));
}

// Does nothing for a view that has no tab or is the current one, even when the window is hidden. A
// mark already there is not added twice.
void ChatWindow::_mark_unread(ChatView* view) {
    const int i = tabs->indexOf(view);
    if (i < 0 || i == tabs->currentIndex()) return;
    const QString title = tabs->tabText(i);
    if (!title.contains(QStringLiteral(" ●"))) _set_tab_text(i, title + QStringLiteral(" ●"));
}

// Rebuilds the title of a talk group or room tab with its member count, as in "💬 TG262 (3) ●".
// Direct and group views keep their titles.
void ChatWindow::_retitle(ChatView* view) {
    const int i = tabs->indexOf(view);
    if (i < 0) return;
    // Read before the title is replaced and put back at the very end, where strip_unread and
    // _set_tab_text look for it.
    const bool unread = tabs->tabText(i).endsWith(QStringLiteral(" ●"));
    QStringList members;
    QString base;
    if (view->kind == ChatView::Kind::TgChat) {
        members = station_->chat_tables().get_tg_member_list(view->tg);
        base = QStringLiteral("💬 ") + tg_tab_base(view->tg);
    } else if (view->kind == ChatView::Kind::Room) {
        const auto all = station_->chat_tables().room_members();
        const auto it = all.find(view->room_id.toStdString());
        // A room without an entry in the table counts as having 0 members.
        if (it != all.end())
            for (const std::string& c : it->second) members << QString::fromStdString(c);
        base = QStringLiteral("🏠 ") + room_display_name(view->room_id);
    } else {
        return;
    }
    _set_tab_text(
        i, QStringLiteral("%1 (%2)").arg(base).arg(members.size()) + (unread ? QStringLiteral(" ●") : QString()));
    if (!members.isEmpty()) {
        QStringList shown;
        for (const QString& m : members) shown << outside_text(m, CHAT_NAME_MAX_CHARS);
        // A tooltip that looks like markup is drawn as rich text, so the names are converted to
        // escaped text first.
        tabs->setTabToolTip(i, Qt::convertFromPlainText(QStringLiteral("👥 ") + shown.join(QStringLiteral(", "))));
    }
}

void ChatWindow::_flush_acks(ChatView* view) {
    for (const ChatAckQueue::Ack& ack : acks_.take(view)) station_->chat_ack(ack.msg_id, ack.sender);
}

void ChatWindow::_append_system_msg(ChatView* view, const QString& text) {
    // Accepts nullptr, so the result of a tab lookup that creates nothing can be passed in
    // directly.
    if (!view) return;
    // Asked before the append, because the new line moves the end further away. A reader who has
    // scrolled up is left in place.
    const bool follow = view->near_end();
    view->append_entry(system_line_html(chat_text_html(text + QStringLiteral(" — ") + _now(), 400), 10));
    if (follow) view->scroll_to_end();
}

bool ChatWindow::active_and_visible() const {
    return isVisible() && isActiveWindow();
}

// ---------------------------------------------------------------- sounds, zoom, window events

void ChatWindow::_play_message_sound(bool dm) {
    // Stays false until SOUND_READY_MS after the first show, so messages that arrive before that
    // are silent.
    if (!sound_ready_) return;
    const ChatSettings chat = settings_->settings().chat;
    const QString sound = settings_word(dm ? chat.sound_dm : chat.sound_group);
    if (sound.isEmpty() || sound == QLatin1String("off")) return;
    // Monotonic: a clock set back must not mute the sounds for as long.
    const qint64 now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // A sound within the gap is dropped, not postponed. The time is taken only when one plays, so
    // a steady stream of messages still sounds once per gap instead of staying mute.
    if (now - last_sound_ms_ < MIN_SOUND_GAP_MS) return;
    last_sound_ms_ = now;
    play_sound(sound, volume_);
}

// Scales base sizes of 13 pixels for conversations and input and 11 for the lists, rounding down:
// 150 gives 19 and 16, while 50 would give 6 and 5 and is raised to 10 and 9. Zero or less counts
// as 100.
void ChatWindow::apply_font_scale(int scale_pct) {
    const int s = scale_pct > 0 ? scale_pct : 100;
    // Kept in a member because _new_view gives the same size to views opened later.
    font_px_ = std::max(10, 13 * s / 100);
    const int list_px = std::max(9, 11 * s / 100);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(list_px);
    user_tree->setFont(mono);
    // One font is reused with changing sizes, so the input line and the tab bar take over the
    // search field's family.
    QFont f = search->font();
    f.setPixelSize(list_px);
    search->setFont(f);
    f.setPixelSize(font_px_);
    input->setFont(f);
    f.setPixelSize(list_px);
    tabs->tabBar()->setFont(f);
    for (int i = 0; i < tabs->count(); ++i)
        if (ChatView* v = view_at(i)) v->set_font_px(font_px_);
}

void ChatWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window alive with its tabs and their content; it is only
    // hidden.
    event->ignore();
    // Must come before hide, since _store_geometry does nothing for a hidden window.
    _store_geometry();
    hide();
}

void ChatWindow::_store_geometry() {
    if (!isVisible()) return;
    // x and y include the window frame, width and height do not. move and resize in showEvent use
    // the same measures, so the window does not drift by the frame's size from one start to the
    // next.
    const QRect g(x(), y(), width(), height());
    station_->update_settings([g](Settings& s) {
        s.layout.chat_x = g.x();
        s.layout.chat_y = g.y();
        s.layout.chat_w = g.width();
        s.layout.chat_h = g.height();
    });
}

void ChatWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The stored place is applied at the first show only; later shows leave the window where the
    // user put it.
    if (!shown_once_) {
        shown_once_ = true;
        const LayoutSettings l = settings_->settings().layout;
        // Size and position are each used only when both of their values are stored. The lower
        // limits equal the minimum size set in _build, so a stored width of 300 becomes 520.
        if (l.chat_w.is_set() && l.chat_h.is_set())
            resize(std::max(520, l.chat_w.get()), std::max(380, l.chat_h.get()));
        if (l.chat_x.is_set() && l.chat_y.is_set()) move(l.chat_x.get(), l.chat_y.get());
        // Tied to this window, so the timer's call is dropped if the window is deleted first.
        QTimer::singleShot(SOUND_READY_MS, this, [this] { sound_ready_ = true; });
    }
    unread_count_ = 0;
    refresh_user_list();
    const std::string me = own_call().toStdString();
    // Enters everyone online at this moment into seen_presence_, from which seen_visible answers.
    for (const auto& [call, p] : station_->chat_tables().online_users())
        seen_presence_.put(call, Json(), true, true, me);
    if (ChatView* v = current_view()) _flush_acks(v);
}

void ChatWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The event comes when the window loses activation as well as when it gains it; only the gain
    // sends the acknowledgements.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        if (ChatView* v = current_view()) _flush_acks(v);
}

}  // namespace orvenda
