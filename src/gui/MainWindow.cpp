#include "gui/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <utility>

#include "base/Constants.h"
#include "base/HubMailbox.h"
#include "base/NetworkConfig.h"
#include "base/Signals.h"
#include "gui/AccessibleTexts.h"
#include "gui/ChatControls.h"
#include "gui/ChatFooter.h"
#include "gui/EQDialog.h"
#include "gui/FitLabel.h"
#include "gui/FontScale.h"
#include "gui/KeyboardNav.h"
#include "gui/LivePanel.h"
#include "gui/LogPanel.h"
#include "gui/OutsideText.h"
#include "gui/PanelStyles.h"
#include "gui/PttCard.h"
#include "gui/PttControl.h"
#include "gui/RightFrame.h"
#include "gui/ScreenReader.h"
#include "gui/TGListenersWindow.h"
#include "gui/TalkGroupPanel.h"
#include "gui/VUMeterWidget.h"
#include "gui/chat/ChatWindow.h"
#include "i18n/Lang.h"
#include "reflector/ReflectorClient.h"
#include "settings/CallSuffix.h"
#include "settings/SettingsStore.h"
#include "station/Station.h"
#include "station/VoiceAudio.h"

namespace orvenda {

namespace {

QFont bold_font(int points) {
    QFont f(QStringLiteral("Arial"), points);
    f.setBold(true);
    return f;
}

}  // namespace

MainWindow::MainWindow(const QString& settings_path, QWidget* parent)
    : QMainWindow(parent),
      sig_(new Signals(this)),
      settings_(new SettingsStore(settings_path.isEmpty() ? SettingsStore::default_path() : settings_path,
                                  settings_path.isEmpty() ? SettingsStore::default_old_path() : QString(), network(),
                                  SettingsStore::SAVE_DEBOUNCE_MS, this)),
      font_scale_timer_(new QTimer(this)) {
    SettingsStore& s = *settings_;
    s.load();
    s.set_suspended(true);  // no saves while the widgets are being built
    s.update_buddy_set();   // the headless client repairs the buddy list in its own start-up
    station_ = std::make_unique<Station>(settings_, sig_);

    ctx_.station = station_.get();
    ctx_.sig = sig_;
    ctx_.settings = settings_;

    _building_ui = true;
    reader_ = new ScreenReader(this);
    ctx_.reader = reader_;
    // Read once: a stored scale outside the range is 100 for every size, not only for some.
    const int scale = effective_font_scale(s.settings().display.font_scale);
    if (scale != 100) {
        QFont f = QApplication::font();
        f.setPointSize(initial_app_font_pt(scale));
        QApplication::setFont(f);
    }
    _build();
    // Before the first layout: the minimum size and the first size follow the scaled contents.
    if (scale != 100) apply_font_scale();
    _fit_first_size();
    _wire_hub();
    s.report_to(sig_);  // a settings file that must not be saved over is named in the log
    _create_shortcuts();
    _building_ui = false;
    s.set_suspended(false);

    font_scale_timer_->setSingleShot(true);
    connect(font_scale_timer_, &QTimer::timeout, this, &MainWindow::apply_font_scale);
    QTimer::singleShot(100, this, [this] { ptt_card->colour_eq_buttons(); });
    // Focus for the keyboard PTT and monitor browsing, but no Tab stop: the frame has nothing to read.
    setFocusPolicy(Qt::ClickFocus);
    setFocus();  // the window, not the first list, has the keyboard at start

    station_->start_live();
}

MainWindow::~MainWindow() {
    station_->shutdown();
    // The panels refer to the station: take them down while it still exists.
    delete chat;
    delete ptt_card->tx_eq_dialog;
    delete ptt_card->rx_eq_dialog;
    delete takeCentralWidget();
}

reflector::ReflectorClient* MainWindow::client() const {
    return &station_->client();
}

VoiceAudio* MainWindow::voice() const {
    return &station_->voice();
}

bool MainWindow::connecting() const {
    return station_->link() == Station::Link::Connecting;
}

// ---------------------------------------------------------------- build

QFrame* MainWindow::_card(int radius) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    card->setStyleSheet(QStringLiteral("QFrame#card { background: %1; border: 1px solid %2; border-radius: %3px; }")
                            .arg(color("bg_card"), color("border"))
                            .arg(radius));
    return card;
}

void MainWindow::_build() {
    SettingsStore& s = *settings_;
    setWindowTitle(::tr("main.title"));
    setStyleSheet(QStringLiteral("QMainWindow { background: %1; }"
                                 "QWidget { background: transparent; color: %2; }"
                                 "QPushButton:focus, QListView:focus, QLineEdit:focus { border: 2px solid %3; }")
                      .arg(color("bg"), color("text"), color("accent_cyan")) +
                  check_indicator_style());

    auto* central = new QWidget;
    central->setObjectName(QStringLiteral("central"));
    central->setStyleSheet(QStringLiteral("QWidget#central { background: %1; }").arg(color("bg")));
    // The window is at least 850 × 600 and at least what its contents need: the struts are floors the
    // layouts combine with the contents' own minimum, so the minimum follows the font scale and the monitors.
    auto* floor = new QHBoxLayout(central);
    floor->setContentsMargins(0, 0, 0, 0);
    floor->addStrut(MIN_HEIGHT);
    auto* root = new QVBoxLayout;
    floor->addLayout(root);
    root->addStrut(MIN_WIDTH);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* content = new QHBoxLayout;
    content->setContentsMargins(12, 12, 12, 6);
    content->setSpacing(12);
    root->addLayout(content, 1);

    h_splitter = new QSplitter(Qt::Horizontal, central);
    h_splitter->setObjectName(QStringLiteral("h_splitter"));
    h_splitter->setHandleWidth(5);
    h_splitter->setChildrenCollapsible(false);
    h_splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background: %1; }"
                                             "QSplitter::handle:hover { background: %2; }")
                                  .arg(color("border"), color("accent_cyan")));
    content->addWidget(h_splitter);

    left_column = new QWidget;
    QWidget* left = left_column;
    auto* column = new QVBoxLayout(left);
    column->addStrut(LEFT_MIN_WIDTH);  // a floor; the cards' contents may need more
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(_build_header_card());
    _build_talk_group_cards();
    column->addWidget(display_card);
    column->addWidget(monitor_card);
    column->addWidget(_build_meter_card());
    column->addWidget(tg_entry_card);
    ptt_card = new PttCard(ctx_, left);
    column->addWidget(ptt_card);
    column->addStretch();
    _create_ptt_control();

    right = new RightFrame(settings_, central);
    live = new LivePanel(ctx_, right, panel, this);
    live->attach(panel, ptt);
    listeners = new ListenersControl(ctx_, panel, this);
    h_splitter->addWidget(left);
    h_splitter->addWidget(right);
    h_splitter->setStretchFactor(0, 0);
    h_splitter->setStretchFactor(1, 1);
    QList<int> sizes;
    const LayoutSettings layout = s.settings().layout;
    for (int v : layout.h_splitter_sizes.get()) sizes << v;
    if (sizes.size() == 2) h_splitter->setSizes(sizes);

    chat_footer = new ChatFooter(central);
    root->addWidget(chat_footer);
    chat = new ChatControls(station_.get(), settings_, chat_footer, btn_chat, this);
    chat->reader = reader_;
    // The listeners window's chat button opens the talk group's chat with its clients as candidates.
    listeners->open_tg_chat = [this](std::uint32_t tg, const QStringList& calls) {
        if (ChatWindow* w = chat->chat_window()) w->open_tg_chat(tg, false, calls);
    };
    // The PTT key types in the chat window while it is in front.
    ptt->key_exclusions.push_back([this](QWidget* focus) {
        ChatWindow* w = chat->chat_window();
        return w && ((w->isVisible() && w->isActiveWindow()) || (focus && w->isAncestorOf(focus)));
    });
    setCentralWidget(central);
    plain_labels(this);  // labels carry callsigns, names and places from the network
    tidy_accessible(this);

    connect(h_splitter, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = h_splitter->sizes();
        station_->update_settings(
            [&sizes](Settings& s) { s.layout.h_splitter_sizes = std::vector<int>(sizes.begin(), sizes.end()); });
    });
    connect(right->right_splitter, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = right->right_splitter->sizes();
        station_->update_settings(
            [&sizes](Settings& s) { s.layout.splitter_sizes = std::vector<int>(sizes.begin(), sizes.end()); });
    });
    connect(right->chk_buddy_beep, &QAbstractButton::toggled, this,
            [this](bool on) { station_->update_settings([on](Settings& s) { s.buddies.beep = on; }); });
    connect(right->btn_buddy_setup, &QPushButton::clicked, this, [this] { open_buddy_dialog(); });
    keys = new KeyboardNav(ctx_, this, panel, right);
    panel->tg_buttons_rebuilt = [this] { order_tab(); };
    order_tab();
    for (QListView* list : {right->live_list, right->lh_list, right->buddy_list}) list->installEventFilter(this);
}

std::vector<QWidget*> MainWindow::tab_order() const {
    // Down the left column as the eye reads it, then the right column's panels top to bottom, then the footer.
    std::vector<QWidget*> order = {btn_connect, btn_settings, btn_chat};
    for (QWidget* b : panel->monitor_buttons_in_order()) order.push_back(b);
    const std::vector<QWidget*> rest = {panel->e_tg,           panel->btn_select,      panel->btn_scan,
                                        panel->btn_hold,       panel->btn_qsy,         ptt_card->btn_ptt,
                                        ptt_card->sl_tx,       ptt_card->chk_tx_agc,   ptt_card->btn_tx_eq,
                                        ptt_card->sl_rx,       ptt_card->chk_rx_agc,   ptt_card->btn_rx_eq,
                                        ptt_card->chk_roger,   ptt_card->e_roger,      right->chk_tg_names,
                                        right->btn_clear_live, right->live_list,       right->lh_list,
                                        right->chk_buddy_beep, right->btn_buddy_setup, right->btn_buddy_clear,
                                        right->buddy_list,     right->log->log_list,   chat_footer->btn_chat_status};
    order.insert(order.end(), rest.begin(), rest.end());
    return order;
}

void MainWindow::order_tab() {
    KeyboardNav::order_tab(tab_order());
}

QFrame* MainWindow::_build_header_card() {
    QFrame* card = _card(12);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    auto* call = new FitLabel(QStringLiteral("---"), card);
    call->set_min_sample(QString(12, QLatin1Char('D')));  // a long callsign whole, anything longer shortened
    call->set_floor({80, 0});
    lbl_call = call;
    lbl_call->setFont(bold_font(16));
    set_accessible_value(lbl_call, "call_label", QStringLiteral("---"));
    row->addWidget(lbl_call);

    auto* logo = new QLabel(QStringLiteral("📻"), card);
    logo->setAccessibleName(QLatin1String(PRODUCT_NAME));
    row->addWidget(logo);
    // The product name: letters in cyan, white and green with grey separators, in a monospace font.
    auto* name = new QLabel(card);
    name->setObjectName(QStringLiteral("product_name"));  // our own constant markup
    name->setTextFormat(Qt::RichText);
    name->setText(QStringLiteral("<span style=\"font-family: monospace; font-weight: bold;\">"
                                 "<span style=\"color:%1\">ORV</span><span style=\"color:#888\">·</span>"
                                 "<span style=\"color:#ffffff\">EN</span><span style=\"color:#888\">·</span>"
                                 "<span style=\"color:%2\">DA</span></span>")
                      .arg(color("accent_cyan"), color("green")));
    name->setAccessibleName(QLatin1String(PRODUCT_NAME));
    row->addWidget(name);
    row->addStretch();

    lbl_conn_dot = new QLabel(QStringLiteral("●"), card);
    lbl_conn_dot->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(color("red")));
    set_accessible_value(lbl_conn_dot, "conn_dot", ::tr("main.offline"));
    row->addWidget(lbl_conn_dot);

    btn_connect = new QPushButton(::tr("main.connect"), card);
    btn_connect->setFont(bold_font(10));
    btn_connect->setFocusPolicy(Qt::TabFocus);
    btn_connect->setCursor(Qt::PointingHandCursor);
    btn_connect->setAccessibleDescription(accessible_text("connect.desc"));
    _style_connect_button(false);
    connect(btn_connect, &QPushButton::clicked, this, &MainWindow::toggle_connection);
    row->addWidget(btn_connect);

    btn_settings = new QPushButton(QStringLiteral("⚙"), card);
    fit_icon_button(btn_settings, {HEADER_BUTTON, HEADER_BUTTON});
    btn_settings->setFocusPolicy(Qt::TabFocus);
    set_accessible(btn_settings, "settings");
    connect(btn_settings, &QPushButton::clicked, this, [this] { open_settings(); });
    row->addWidget(btn_settings);

    btn_chat = new QPushButton(QStringLiteral("💬"), card);
    fit_icon_button(btn_chat, {HEADER_BUTTON, HEADER_BUTTON});
    btn_chat->setFocusPolicy(Qt::TabFocus);
    btn_chat->setToolTip(::tr("main.chat"));
    set_accessible(btn_chat, "chat");
    btn_chat->setAccessibleDescription(::tr("main.chat"));
    row->addWidget(btn_chat);
    return card;
}

void MainWindow::_build_talk_group_cards() {
    panel = new TalkGroupPanel(ctx_, this);
    display_card = panel->display_card;
    monitor_card = panel->monitor_card;
    tg_entry_card = panel->tg_entry_card;
}

void MainWindow::_create_ptt_control() {
    ptt = new PttControl(ctx_, *panel, ptt_card->btn_ptt, this);
    panel->btn_ptt = ptt_card->btn_ptt;
    ptt->refused = [this](const QString& reason) { ptt_card->show_hint(reason); };
}

QFrame* MainWindow::_build_meter_card() {
    QFrame* card = _card(10);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    auto* label = new QLabel(::tr("main.rx_title"), card);
    fit_min_size(label, {45, 0});
    row->addWidget(label);
    vu_rx = new VUMeterWidget(card);
    vu_rx->setFixedHeight(16);
    set_accessible(vu_rx, "rx_meter");
    row->addWidget(vu_rx, 1);
    lbl_rx_db = new DbLabel(QStringLiteral("-- dB"), QColor(color("bg_card")), card);
    vu_rx->set_db_label(lbl_rx_db);
    lbl_rx_db->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(color("text_dim")));
    set_accessible(lbl_rx_db, "rx_db");
    row->addWidget(lbl_rx_db);
    return card;
}

void MainWindow::_style_connect_button(bool connected) {
    btn_connect->setText(connected ? ::tr("main.disconnect") : ::tr("main.connect"));
    btn_connect->setAccessibleName(btn_connect->text());
    btn_connect->setToolTip(QString());
    btn_connect->setStyleSheet(
        connected
            ? QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 4px 12px; }"
                             "QPushButton:hover { background: #c0392b; }")
                  .arg(color("red"))
            : QStringLiteral("QPushButton { background: %1; color: #1a1a2a; border-radius: 6px; padding: 4px 12px; }"
                             "QPushButton:hover { background: #27ae60; }")
                  .arg(color("green")));
    btn_connect->setStyleSheet(btn_connect->styleSheet() + focus_frame());
    fit_min_size(btn_connect, CONNECT_MIN);
}

// ---------------------------------------------------------------- hub and shortcuts

void MainWindow::_wire_hub() {
    connect(sig_->mailbox(), &HubMailbox::log, this, &MainWindow::_on_log);  // limited per sending thread
    connect(sig_, &Signals::audio_devices, this, &MainWindow::_on_audio_devices);
    connect(sig_, &Signals::reconnect_wait, this, &MainWindow::_on_reconnect_wait);
    // After the panel's own handler, which shows a lost link as offline: a reconnection is not offline.
    connect(sig_, &Signals::connected, this, [this](bool up) {
        if (!up && station_->link() == Station::Link::Reconnecting) _show_reconnecting();
    });
    connect(station_.get(), &Station::link_changed, this,
            [this](Station::Link link) { _on_link(static_cast<int>(link)); });
    // The levels arrive every 10 to 20 ms, also while nothing is received. Compared on the sending thread, an
    // unchanged level never wakes the user-interface thread; while a meter moves it reads the newest level at
    // its own pace, so only the first change after a rest is sent over.
    for (const bool tx : {true, false}) {
        std::atomic<int>& last = tx ? last_vu_tx_ : last_vu_rx_;
        std::atomic<bool>& awake = tx ? vu_tx_awake_ : vu_rx_awake_;
        (tx ? ptt_card->vu_tx : vu_rx)->set_level_source([&last] { return last.load(); }, [this, tx] { _vu_rest(tx); });
        const auto deliver = [this, tx, &last, &awake](int level) {
            if (last.exchange(level) != level && !awake.exchange(true))
                QMetaObject::invokeMethod(
                    this, [this, tx] { _on_vu(tx); }, Qt::QueuedConnection);
        };
        connect(sig_, tx ? &Signals::vu_tx : &Signals::vu_rx, this, deliver, Qt::DirectConnection);
    }
    // The live panel and the listeners control take the live feed's notifications themselves, the chat controls
    // and window the chat's; status, latency and mqtt_node have no handler in the window.
}

void MainWindow::_create_shortcuts() {
    const auto shortcut = [this](const char* keys, auto action) {
        connect(new QShortcut(QKeySequence(QLatin1String(keys)), this), &QShortcut::activated, this, action);
    };
    shortcut("Ctrl+K", [this] { toggle_connection(); });
    shortcut("Ctrl+T", [this] {
        panel->e_tg->setFocus();
        panel->e_tg->selectAll();
    });
    shortcut("Ctrl+G", [this] { panel->btn_scan->click(); });
    shortcut("Ctrl+H", [this] { panel->btn_hold->click(); });
    shortcut("F8", [this] { panel->open_qsy_dialog(); });
    shortcut("Shift+F8", [this] { panel->follow_last_qsy(); });
    shortcut("Ctrl+Shift+C", [this] { chat->toggle_window(); });
    shortcut("Ctrl+S", [this] { open_settings(); });
    shortcut("Ctrl+A", [this] { open_audio_dialog(); });
    shortcut("Ctrl+B", [this] { open_buddy_dialog(); });
    // F5-F7, Ctrl+M, Ctrl+Shift+T, Ctrl+P, Ctrl+I, Ctrl+W and Ctrl+Up/Down are the keyboard navigation's.
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Monitor browsing takes its keys before keyboard PTT; the PTT control then sees every other event.
    if (keys && keys->handle_event(watched, event)) return true;
    if (ptt && ptt->handle_event(watched, event)) return true;
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::_on_vu(bool tx) {
    VUMeterWidget* meter = tx ? ptt_card->vu_tx : vu_rx;
    meter->setValue((tx ? last_vu_tx_ : last_vu_rx_).load());  // the meter keeps its dB label
    // A level shows the device works: the reason it was missing goes.
    QLabel* label = tx ? ptt_card->lbl_tx_db : lbl_rx_db;
    if (!label->toolTip().isEmpty()) label->setToolTip(QString());
    // A meter that does not move for this level rests at once and will not call back.
    if (!meter->animating()) _vu_rest(tx);
}

void MainWindow::_vu_rest(bool tx) {
    (tx ? vu_tx_awake_ : vu_rx_awake_) = false;
    // A level that came while the meter was awake was not sent over: look once more.
    if ((tx ? last_vu_tx_ : last_vu_rx_).load() != (tx ? ptt_card->vu_tx : vu_rx)->level() &&
        !(tx ? vu_tx_awake_ : vu_rx_awake_).exchange(true))
        _on_vu(tx);
}

void MainWindow::_on_log(const QString& text, const QString& level) {
    right->log->add(text, level);
}

void MainWindow::_warn(const QString& text) {
    emit sig_->log(text, QStringLiteral("warn"));
}

// ---------------------------------------------------------------- connection

void MainWindow::toggle_connection() {
    // Connected, logging in or reconnecting: the button ends it (a second press cancels a login).
    if (station_->link() != Station::Link::Offline) {
        station_->disconnect();
        return;
    }
    _connect_checked(true);
}

void MainWindow::_on_link(int link) {
    // The station's link is the one source of the connection widgets, so button, dot, callsign and PTT change
    // together. While a reconnection runs the window shows offline, and the button (a press cancels it) says so.
    const auto l = static_cast<Station::Link>(link);
    const auto was = static_cast<Station::Link>(std::exchange(last_link_, link));
    if (l == Station::Link::Connecting) return;
    if (l == Station::Link::Offline && was == Station::Link::Reconnecting) {
        // Cancelled or given up: already announced as offline when the link was lost.
        _style_connect_button(false);
        lbl_conn_dot->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(color("red")));
        panel->show_info(::tr("main.offline"), color("red"));
        set_accessible_value(lbl_conn_dot, "conn_dot", ::tr("main.offline"));
    } else {
        _on_connected(l == Station::Link::Connected);
    }
    // The first wait may have been announced before the station saw the loss: it is kept, not reset, here.
    if (l == Station::Link::Reconnecting) _show_reconnecting();
    if (l == Station::Link::Connected || l == Station::Link::Offline) reconnect_attempt_ = reconnect_seconds_ = 0;
}

void MainWindow::_on_connected(bool up) {
    ptt_card->btn_ptt->setEnabled(up);
    _style_connect_button(up);
    lbl_conn_dot->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(color(up ? "green" : "red")));
    set_accessible_value(lbl_conn_dot, "conn_dot", up ? accessible_text("connected") : ::tr("main.offline"));
    if (up) {
        chat->on_link_connected();
        const LoginSettings login = settings_->settings().login;
        show_outside(lbl_call, login.call, CALL_SHOWN_MAX);
        set_accessible_value(lbl_call, "call_label", outside_whole(login.call));
        announce(ctx_, ::tr("a11y.connected", {{"host", login.host}}), false);
    } else {
        show_outside(lbl_call, QStringLiteral("---"));
        set_accessible_value(lbl_call, "call_label", QStringLiteral("---"));
        announce(ctx_, ::tr("a11y.disconnected"), false);
    }
}

void MainWindow::apply_settings(const Settings& next) {
    for (const SettingAction a : station_->apply(next)) {
        const Settings s = settings_->settings();
        if (a == SettingAction::FontScale) apply_font_scale();
        if (a == SettingAction::CallLabel) {
            const QString call = s.login.call;
            show_outside(lbl_call, call.isEmpty() ? QStringLiteral("---") : call, CALL_SHOWN_MAX);
            set_accessible_value(lbl_call, "call_label", call.isEmpty() ? QStringLiteral("---") : outside_whole(call));
        }
        if (a != SettingAction::Layout) continue;
        QList<int> h, v;
        for (int x : s.layout.h_splitter_sizes.get()) h << x;
        for (int x : s.layout.splitter_sizes.get()) v << x;
        if (h.size() == 2) h_splitter->setSizes(h);
        if (!v.isEmpty()) right->right_splitter->setSizes(v);
        const LayoutSettings& l = s.layout;
        if (l.x.is_set() && l.y.is_set() && l.w.is_set() && l.h.is_set())
            setGeometry(l.x.get(), l.y.get(), l.w.get(), l.h.get());
    }
    activateWindow();
    setFocus();
}

// ---------------------------------------------------------------- font scale and saving

void MainWindow::apply_font_scale() {
    const Settings& s = settings_->settings();
    const FontSizes f = font_sizes(font_preview_.value_or(s.display.font_scale));
    QFont app = QApplication::font();
    app.setPointSize(f.app_pt);
    QApplication::setFont(app);
    lbl_call->setFont(bold_font(f.call_pt));
    btn_connect->setFont(bold_font(f.connect_pt));
    btn_settings->setStyleSheet(QStringLiteral("font-size: %1px;").arg(f.settings_px));
    chat->style_chat_button(f.chat_px);  // sizes the chat button too
    // The icons grow with the scale; the buttons keep them whole.
    fit_icon_button(btn_settings, {HEADER_BUTTON, HEADER_BUTTON});
    fit_min_size(btn_connect, CONNECT_MIN);
    fit_min_size(lbl_rx_db, DB_LABEL_MIN);
    chat_footer->apply_font_scale(f.factor);
    chat->restyle_footer();
    if (ChatWindow* w = chat->chat_window()) w->apply_font_scale(s.chat.font_scale);
    lbl_rx_db->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(color("text_dim")).arg(f.db_px));
    ptt_card->apply_font_scale(f.factor);
    right->apply_font_scale(f.factor);
    panel->apply_font_scale(f.factor);
    ptt->apply_font_scale(f.factor);
    update();
}

void MainWindow::_apply_font_scale_debounced() {
    font_scale_timer_->start(150);
}

void MainWindow::_keep_layout() {
    // A hidden window reports zero sizes; those would collapse the panels at the next start.
    if (_building_ui || !isVisible()) return;
    const QList<int> h = h_splitter->sizes();
    const QList<int> r = right->right_splitter->sizes();
    const QRect frame = frameGeometry();
    const QSize size = this->size();
    station_->update_settings([&](Settings& s) {
        s.layout.h_splitter_sizes = std::vector<int>(h.begin(), h.end());
        s.layout.splitter_sizes = std::vector<int>(r.begin(), r.end());
        s.layout.x = frame.x();
        s.layout.y = frame.y();
        s.layout.w = size.width();
        s.layout.h = size.height();
    });
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    _keep_layout();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    _keep_layout();
}

// ---------------------------------------------------------------- close

void MainWindow::closeEvent(QCloseEvent* event) {
    listeners->close_window();
    _keep_layout();
    ptt_card->keep_open_equalisers();
    station_->shutdown();
    if (ChatWindow* w = chat->chat_window()) w->hide();
    event->accept();
}

}  // namespace orvenda
