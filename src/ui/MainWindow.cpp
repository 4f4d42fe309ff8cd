/*
 * Assembles the main window and ties the stored settings, the background workers and the panels
 * together. The constructor loads the settings into the workers, builds the widgets, connects the
 * signal hub and then allows saving. A press on the connect button runs the login on its own
 * thread; the result comes back as the hub's connected signal, and _on_connected() starts or stops
 * audio, chat and MIDI to match. Widget changes reach the settings store through _save_settings()
 * and _gather(). _shutdown() saves first and then stops the workers, from the close event or the
 * destructor, whichever comes first.
 */
#include "ui/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/CallSuffix.h"
#include "app/Console.h"
#include "app/Constants.h"
#include "app/NetworkConfig.h"
#include "app/Probes.h"
#include "app/Signals.h"
#include "audio/PTTTone.h"
#include "audio/VoiceAudio.h"
#include "chat/ChatMQTT.h"
#include "i18n/Lang.h"
#include "live/Directories.h"
#include "live/MQTTHandler.h"
#include "ptt/MidiPTT.h"
#include "reflector/ConnectSettings.h"
#include "reflector/ReflectorClient.h"
#include "settings/SettingsStore.h"
#include "speech/TTS.h"
#include "ui/ChatFooter.h"
#include "ui/EQDialog.h"
#include "ui/FontScale.h"
#include "ui/LogPanel.h"
#include "ui/PttCard.h"
#include "ui/PttControl.h"
#include "ui/RightFrame.h"
#include "ui/TalkGroupPanel.h"
#include "ui/VUMeterWidget.h"

namespace orvenda {

namespace {

// A device setting: an index, or -1 (the system default) when unset or not a number.
int device_setting(const SettingsStore& s, const char* key) {
    // A number stored with a fraction part, such as 2.0, is not an integer here and also gives -1.
    const Json v = s.value(key);
    return v.is_number_integer() ? v.get<int>() : -1;
}

void apply_eq_setting(Equalizer& eq, const Json& stored) {
    // Without a stored record the equalizer keeps the state it has.
    if (!stored.is_object() || stored.empty()) return;
    eq.set_enabled(stored.contains("enabled") && stored["enabled"].is_boolean() && stored["enabled"].get<bool>());
    // set_gains() gets exactly BAND_COUNT values whatever is stored: missing or non-numeric bands
    // stay 0.0 and surplus ones are ignored. A stored [3, "x", 2] becomes 3, 0, 2 and zeros for
    // the remaining bands.
    std::vector<double> gains(Equalizer::BAND_COUNT, 0.0);
    if (stored.contains("gains") && stored["gains"].is_array())
        for (std::size_t i = 0; i < gains.size() && i < stored["gains"].size(); ++i)
            if (stored["gains"][i].is_number()) gains[i] = stored["gains"][i].get<double>();
    eq.set_gains(gains);
}

QFont bold_font(int points) {
    QFont f(QStringLiteral("Arial"), points);
    f.setBold(true);
    return f;
}

void name_widget(QWidget* w, const QString& name, const QString& description = QString()) {
    w->setAccessibleName(name);
    if (!description.isEmpty()) w->setAccessibleDescription(description);
}

}  // namespace

// The hub has to exist before the workers that receive it, and client_ before voice_, which keeps
// a reference to it. Members are initialised in their order of declaration, not in the order of
// this list, so keep the declarations in step. An explicit settings path switches off the lookup
// of the old default location as well.
MainWindow::MainWindow(const QString& settings_path, QWidget* parent)
    : QMainWindow(parent),
      sig_(new Signals(this)),
      client_(std::make_unique<reflector::ReflectorClient>(sig_)),
      voice_(std::make_unique<VoiceAudio>(*client_, sig_)),
      mqtt_(std::make_unique<MQTTHandler>(sig_)),
      chat_mqtt_(std::make_unique<ChatMQTT>(sig_)),
      midi_ptt_(std::make_unique<MidiPTT>(sig_)),
      settings_(new SettingsStore(settings_path.isEmpty() ? SettingsStore::default_path() : settings_path,
                                  settings_path.isEmpty() ? SettingsStore::default_old_path() : QString(), network(),
                                  SettingsStore::SAVE_DEBOUNCE_MS, this)),
      font_scale_timer_(new QTimer(this)) {
    SettingsStore& s = *settings_;
    s.load();
    s.set_suspended(true);  // no saves while the widgets are being built

    apply_eq_setting(voice_->tx.chain.tx_eq, s.value("tx_eq"));
    apply_eq_setting(voice_->rx.rx_eq, s.value("rx_eq"));
    voice_->tx.chain.tx_gate.set_enabled(s.flag("tx_gate_enabled"));
    // The threshold is stored as an integer in thousandths: 15 becomes 0.015. Dividing by 1000.0
    // rather than 1000 keeps the fraction.
    voice_->tx.chain.tx_gate.set_threshold(s.integer("tx_gate_threshold") / 1000.0);
    voice_->set_opus_bitrate(s.integer("opus_bitrate"));
    s.update_buddy_set();

    tts_ = std::make_unique<TTS>();
    tts_->set_enabled(s.flag("tts_enabled"));
    tts_->set_volume(s.integer("tts_volume"));
    tts_->set_lang(s.text("language"));
    ptt_tone_ = std::make_unique<PTTTone>(sig_);
    ptt_tone_->enabled = s.flag("ptt_tone_enabled");
    // Broker and key are set here, but the chat does not start until _on_connected() runs.
    chat_mqtt_->set_broker(s.text("chat_broker_host").toStdString(), network().chat_broker_port);
    chat_mqtt_->set_network_key(s.text("chat_network_key").toStdString());

    // The panels receive this context when _build() creates them, so its pointers have to be
    // filled before that. They are borrowed; the window keeps the ownership.
    ctx_.sig = sig_;
    ctx_.client = client_.get();
    ctx_.voice = voice_.get();
    ctx_.settings = settings_;
    ctx_.tts = tts_.get();
    ctx_.ptt_tone = ptt_tone_.get();
    ctx_.mqtt = mqtt_.get();
    ctx_.chat = chat_mqtt_.get();
    ctx_.state = &state_;
    // Seconds with a fraction, not milliseconds: 1500 ms is reported as 1.5.
    ctx_.wall_clock = [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; };

    // While this is set, _save_settings() returns at once, so signals from widgets being filled
    // cause no save.
    _building_ui = true;
    const int scale = s.integer("font_scale");
    // Set before the widgets exist, so that they are created with the scaled font. The sizes that
    // single widgets set for themselves follow later in _apply_font_scale().
    if (scale != 100) {
        QFont f = QApplication::font();
        f.setPointSize(initial_app_font_pt(scale));
        QApplication::setFont(f);
    }
    _build();
    _wire_hub();
    _create_shortcuts();
    _building_ui = false;
    // Registered after _build(), because _gather() reads widgets that do not exist earlier, and
    // before saving is allowed again, so that the first save already includes them.
    s.set_gather([this](Json& record) { _gather(record); });
    s.set_suspended(false);

    font_scale_timer_->setSingleShot(true);
    connect(font_scale_timer_, &QTimer::timeout, this, &MainWindow::_apply_font_scale);
    // Runs once the event loop is going and the window has been built. At scale 100 the sizes from
    // the build stay as they are. With the window as context, the call is dropped if the window is
    // gone by then.
    QTimer::singleShot(100, this, [this] {
        ptt_card->colour_eq_buttons();
        if (settings_->integer("font_scale") != 100) _apply_font_scale();
    });
    setFocusPolicy(Qt::StrongFocus);
    setFocus();  // the window, not the first list, has the keyboard at start

    const QString live_key = s.text("mqtt_live_server");
    // The live feed does not depend on the reflector connection: it starts here and runs until
    // _shutdown(), across connects and disconnects.
    if (HAS_MQTT && !live_key.isEmpty()) {
        mqtt_->set_server(live_key.toStdString());
        mqtt_->start();
        // The download may take a while and must not hold up the window. The detached thread has
        // its own copy of the key and uses nothing of the window, so it may outlive it. An
        // exception leaving the thread would end the program, hence the catch.
        std::thread([key = live_key.toStdString()] {
            try {
                load_tg_names_for_server(key);
            } catch (const std::exception& e) {
                console_line(QStringLiteral("⚠️ Download fehlgeschlagen: %1").arg(QString::fromUtf8(e.what())));
            }
        }).detach();
    }
}

MainWindow::~MainWindow() {
    // Does nothing if the close event has already run it; it matters for a window destroyed
    // without being closed.
    _shutdown();
    // The panels refer to the workers: take them down while the workers still exist.
    delete ptt_card->tx_eq_dialog;
    // Both dialogs go before the central widget, because ptt_card is a child of that widget and
    // its pointers cannot be read afterwards.
    delete ptt_card->rx_eq_dialog;
    delete takeCentralWidget();
}

// ---------------------------------------------------------------- build

QFrame* MainWindow::_card(int radius) {
    // Created without a parent; the layout that takes the card gives it one. The object name in
    // the style rule keeps the border off the widgets inside.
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
    setMinimumSize(850, 600);
    // The minimum size set above wins: a stored width of 700 still opens at 850.
    resize(s.integer("window_w"), s.integer("window_h"));
    const Json& record = s.record();
    // Moves the window just when both coordinates are stored as integers; otherwise the window
    // system picks the place.
    if (record.contains("window_x") && record.contains("window_y") && record["window_x"].is_number_integer() &&
        record["window_y"].is_number_integer())
        move(record["window_x"].get<int>(), record["window_y"].get<int>());
    // Child widgets inherit this sheet and become transparent, which is why the central widget and
    // the cards set their own background.
    setStyleSheet(QStringLiteral("QMainWindow { background: %1; }"
                                 "QWidget { background: transparent; color: %2; }"
                                 "QPushButton:focus, QListWidget:focus, QLineEdit:focus { border: 2px solid %3; }")
                      .arg(color("bg"), color("text"), color("accent_cyan")));

    auto* central = new QWidget;
    central->setObjectName(QStringLiteral("central"));
    central->setStyleSheet(QStringLiteral("QWidget#central { background: %1; }").arg(color("bg")));
    auto* root = new QVBoxLayout(central);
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

    auto* left = new QWidget;
    left->setMinimumWidth(340);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(_build_header_card());
    // Has to come before the lines that add the three cards, since it sets their pointers.
    _build_talk_group_cards();
    column->addWidget(display_card);
    column->addWidget(monitor_card);
    column->addWidget(_build_meter_card());
    column->addWidget(tg_entry_card);
    ptt_card = new PttCard(ctx_, left);
    column->addWidget(ptt_card);
    column->addStretch();
    // Needs both the talk group panel and ptt_card: the control is given a button from one and a
    // label from the other.
    _create_ptt_control();

    right = new RightFrame(settings_, central);
    h_splitter->addWidget(left);
    h_splitter->addWidget(right);
    // Extra width goes to the right side; the left column keeps its width when the window grows.
    h_splitter->setStretchFactor(0, 0);
    h_splitter->setStretchFactor(1, 1);
    QList<int> sizes;
    for (int v : s.integers("h_splitter_sizes")) sizes << v;
    // A stored list of another length does not fit the two panes and is ignored.
    if (sizes.size() == 2) h_splitter->setSizes(sizes);

    chat_footer = new ChatFooter(central);
    root->addWidget(chat_footer);
    setCentralWidget(central);

    // Connected after the stored sizes are applied. The handler writes the new sizes into the
    // record itself and then requests a save.
    connect(h_splitter, &QSplitter::splitterMoved, this, [this] {
        Json sizes = Json::array();
        for (int v : h_splitter->sizes()) sizes.push_back(v);
        settings_->record()["h_splitter_sizes"] = sizes;
        _save_settings();
    });
    connect(right->right_splitter, &QSplitter::splitterMoved, this, [this] {
        Json sizes = Json::array();
        for (int v : right->right_splitter->sizes()) sizes.push_back(v);
        settings_->record()["splitter_sizes"] = sizes;
        _save_settings();
    });
    connect(right->chk_buddy_beep, &QAbstractButton::toggled, this, [this](bool on) {
        settings_->record()["buddy_beep"] = on;
        _save_settings();
    });
    connect(right->chk_tg_names, &QAbstractButton::toggled, this, [this](bool on) {
        settings_->record()["show_tg_names"] = on;
        _save_settings();
    });
    // The buddy dialog comes with the buddy list; until then its button only says so.
    connect(right->btn_buddy_setup, &QPushButton::clicked, this,
            [this] { _warn(QStringLiteral("⚠️ Buddy-Dialog noch nicht verfügbar")); });
    // Key presses in these lists would otherwise stay with the focused list; the filter lets the
    // PTT control see them first.
    for (QListWidget* list : {right->live_list, right->lh_list, right->buddy_list}) list->installEventFilter(this);
}

QFrame* MainWindow::_build_header_card() {
    QFrame* card = _card(12);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    lbl_call = new QLabel(QStringLiteral("---"), card);
    lbl_call->setFont(bold_font(16));
    lbl_call->setMinimumWidth(80);
    name_widget(lbl_call, QStringLiteral("Rufzeichen"));
    row->addWidget(lbl_call);

    auto* logo = new QLabel(QStringLiteral("📻"), card);
    logo->setAccessibleName(QLatin1String(PRODUCT_NAME));
    row->addWidget(logo);
    // The product name: letters in cyan, white and green with grey separators, in a monospace font.
    auto* name = new QLabel(card);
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
    name_widget(lbl_conn_dot, QStringLiteral("Verbindungsstatus"), ::tr("main.offline"));
    row->addWidget(lbl_conn_dot);

    btn_connect = new QPushButton(::tr("main.connect"), card);
    btn_connect->setMinimumSize(100, 32);
    btn_connect->setFont(bold_font(10));
    // Reachable by Tab, but a mouse click leaves the keyboard focus where it was.
    btn_connect->setFocusPolicy(Qt::TabFocus);
    btn_connect->setCursor(Qt::PointingHandCursor);
    name_widget(btn_connect, ::tr("main.connect"), QStringLiteral("Verbindung zum Reflector (Strg+K)"));
    _style_connect_button(false);
    connect(btn_connect, &QPushButton::clicked, this, &MainWindow::toggle_connection);
    row->addWidget(btn_connect);

    btn_settings = new QPushButton(QStringLiteral("⚙"), card);
    btn_settings->setFixedSize(32, 32);
    btn_settings->setFocusPolicy(Qt::TabFocus);
    name_widget(btn_settings, QStringLiteral("Einstellungen"), QStringLiteral("Setup-Dialog (Strg+S)"));
    // The setup dialog is a later addition; until then the button says so in the log.
    connect(btn_settings, &QPushButton::clicked, this,
            [this] { _warn(QStringLiteral("⚠️ Setup-Dialog noch nicht verfügbar")); });
    row->addWidget(btn_settings);

    btn_chat = new QPushButton(QStringLiteral("💬"), card);
    btn_chat->setFixedSize(32, 32);
    btn_chat->setFocusPolicy(Qt::TabFocus);
    btn_chat->setToolTip(::tr("main.chat"));
    name_widget(btn_chat, QStringLiteral("Chat"), ::tr("main.chat"));
    // Showing the chat window arrives with the chat window itself.
    row->addWidget(btn_chat);
    return card;
}

void MainWindow::_build_talk_group_cards() {
    // The panel belongs to the window, while its cards are placed in the left column by _build().
    panel = new TalkGroupPanel(ctx_, this);
    display_card = panel->display_card;
    monitor_card = panel->monitor_card;
    tg_entry_card = panel->tg_entry_card;
}

void MainWindow::_create_ptt_control() {
    ptt = new PttControl(ctx_, ptt_card->btn_ptt, panel->lbl_tg_info, this);
    ptt->panel = panel;
}

QFrame* MainWindow::_build_meter_card() {
    QFrame* card = _card(10);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    auto* label = new QLabel(QStringLiteral("🔊 RX"), card);
    label->setMinimumWidth(45);
    row->addWidget(label);
    vu_rx = new VUMeterWidget(card);
    vu_rx->setFixedHeight(16);
    name_widget(vu_rx, QStringLiteral("Empfangspegel"));
    // The meter takes the free width; the label's minimum width and right alignment keep the row
    // steady as its digits change.
    row->addWidget(vu_rx, 1);
    lbl_rx_db = new QLabel(QStringLiteral("-- dB"), card);
    lbl_rx_db->setMinimumWidth(55);
    lbl_rx_db->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbl_rx_db->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(color("text_dim")));
    name_widget(lbl_rx_db, QStringLiteral("Empfangspegel in dB"));
    row->addWidget(lbl_rx_db);
    return card;
}

void MainWindow::_style_connect_button(bool connected) {
    // The button shows what the next press does, not the current state, and its accessible name
    // follows the text so that both agree.
    btn_connect->setText(connected ? ::tr("main.disconnect") : ::tr("main.connect"));
    btn_connect->setAccessibleName(btn_connect->text());
    btn_connect->setStyleSheet(
        connected ? QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; }"
                                   "QPushButton:hover { background: #c0392b; }")
                        .arg(color("red"))
                  : QStringLiteral("QPushButton { background: %1; color: #1a1a2a; border-radius: 6px; }"
                                   "QPushButton:hover { background: #27ae60; }")
                        .arg(color("green")));
}

// ---------------------------------------------------------------- hub and shortcuts

void MainWindow::_wire_hub() {
    // These use the default connection type, so the slots run on the window's thread even when a
    // worker emits the signal. That is what lets _on_connected() touch widgets.
    connect(sig_, &Signals::log, this, &MainWindow::_on_log);
    connect(sig_, &Signals::connected, this, &MainWindow::_on_connected);
    // The levels arrive every 10 to 20 ms, also while nothing is received. Compared on the sending thread, an
    // unchanged level never wakes the user-interface thread.
    connect(
        sig_, &Signals::vu_tx, this,
        [this](int level) {
            // exchange() stores the new level and returns the old one in a single step. After 40,
            // the levels 40, 40, 42 cause one update, for 42. The widgets are touched in the
            // queued call, on the window's thread.
            if (last_vu_tx_.exchange(level) != level)
                QMetaObject::invokeMethod(
                    this, [this, level] { _on_vu(true, level); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    connect(
        sig_, &Signals::vu_rx, this,
        [this](int level) {
            // Receive levels have their own last value, so a change on one meter does not hide or
            // force an update of the other.
            if (last_vu_rx_.exchange(level) != level)
                QMetaObject::invokeMethod(
                    this, [this, level] { _on_vu(false, level); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    // The live, last-heard, listener and chat notifications are taken by their panels when those arrive;
    // status, latency and mqtt_node have no handler in the window.
}

void MainWindow::_create_shortcuts() {
    // The window owns each QShortcut, so nothing has to be deleted here.
    const auto shortcut = [this](const char* keys, auto action) {
        connect(new QShortcut(QKeySequence(QLatin1String(keys)), this), &QShortcut::activated, this, action);
    };
    shortcut("Ctrl+K", [this] { toggle_connection(); });
    shortcut("Ctrl+T", [this] {
        panel->e_tg->setFocus();
        panel->e_tg->selectAll();
    });
    // Going through click() gives the key the same effect as the mouse, including none while the
    // button is disabled.
    shortcut("Ctrl+G", [this] { panel->btn_scan->click(); });
    shortcut("Ctrl+H", [this] { panel->btn_hold->click(); });
    shortcut("F8", [this] { panel->open_qsy_dialog(); });
    shortcut("Shift+F8", [this] { panel->follow_last_qsy(); });
    // F5-F7, Ctrl+M, Ctrl+Shift+T, Ctrl+P, Ctrl+I, Ctrl+W, Ctrl+Up/Down (speech), Ctrl+Shift+C (chat window),
    // Ctrl+S (setup), Ctrl+A (audio) and Ctrl+B (buddies) come with their targets.
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The PTT control sees every event first (keyboard PTT); list reading follows with the speech navigation.
    if (ptt && ptt->handle_event(watched, event)) return true;
    // Events the PTT control does not claim continue as usual; returning true above ends their
    // delivery.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::_on_vu(bool tx, int level) {
    VUMeterWidget* meter = tx ? ptt_card->vu_tx : vu_rx;
    QLabel* label = tx ? ptt_card->lbl_tx_db : lbl_rx_db;
    meter->setValue(level);
    // Read after setValue(), because the text describes the meter's new value. The label is
    // touched just when the text differs, which spares repaints: several levels can share one dB
    // text.
    const QString text = meter->db_text();
    if (label->text() != text) label->setText(text);
}

void MainWindow::_on_log(const QString& text, const QString& level) {
    right->log->add(text, level);
}

void MainWindow::_warn(const QString& text) {
    // Sent through the hub rather than straight to the log panel, so that other listeners receive
    // it too; _on_log() displays it.
    emit sig_->log(text, QStringLiteral("warn"));
}

// ---------------------------------------------------------------- connection

void MainWindow::toggle_connection() {
    // One button covers three states: connected disconnects, a running login is cancelled, and
    // otherwise a new login starts after the settings have been checked. Playback stops before the
    // connection that feeds it goes down.
    if (client_->authenticated) {
        voice_->playback.stop();
        client_->disconnect();
        return;
    }
    if (connecting_) {
        // A second press while the login runs cancels it instead of starting a parallel one.
        client_->disconnect();
        return;
    }
    SettingsStore& s = *settings_;
    // A call sign of blanks counts as missing.
    const QString call = s.text("call").trimmed();
    const QString key = s.text("key");
    if (call.isEmpty() || key.isEmpty()) {
        // The setup dialog would open here; until it exists the log names what is missing.
        const QString missing = call.isEmpty() && key.isEmpty() ? QStringLiteral("Rufzeichen und Key fehlen")
                                : call.isEmpty()                ? QStringLiteral("Rufzeichen fehlt")
                                                                : QStringLiteral("Key fehlt");
        _warn(QStringLiteral("⚠️ Verbindung nicht möglich: %1 (Setup)").arg(missing));
        return;
    }
    const QString host = s.text("host").trimmed();
    // The check takes the host as well as the call, and it happens before the thread starts, so a
    // rejected call causes no network traffic.
    const CallCheck check = validate_call_suffix(call, host);
    if (!check.ok) {
        auto* box = new QMessageBox(QMessageBox::Warning, ::tr("main.call_invalid_title"), check.message,
                                    QMessageBox::Ok, this);
        // open() returns at once instead of blocking, so the box must delete itself when it is
        // closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("call_invalid_box"));
        box->open();
        return;
    }
    // Gathered here, on the window's thread, and copied into the login thread, which therefore
    // does not read the settings store.
    const reflector::ConnectParams p = reflector::connect_params_from(s);
    voice_->tx.mic_device = device_setting(s, "mic");

    // Assigning to a std::thread that is still joinable would end the program, so the finished one
    // has to be joined first.
    if (connect_thread_.joinable()) connect_thread_.join();  // the previous one has finished (connecting_ false)
    // Set before the thread starts. Set afterwards, it could overwrite the false of a login that
    // failed at once, and each later press would then be taken for a cancel.
    connecting_ = true;
    connect_thread_ = std::thread([this, p] {
        // An exception must not leave the thread function, as that would end the program; it
        // becomes a log entry instead, and the flag below is cleared on both paths.
        try {
            client_->connect(p);
        } catch (const std::exception& e) {
            emit sig_->log(QStringLiteral("❌ Verbindung fehlgeschlagen: %1").arg(QString::fromUtf8(e.what())),
                           QStringLiteral("err"));
        }
        connecting_ = false;
    });
}

void MainWindow::_on_connected(bool up) {
    SettingsStore& s = *settings_;
    // Transmitting by the button is possible just while connected.
    ptt_card->btn_ptt->setEnabled(up);
    _style_connect_button(up);
    lbl_conn_dot->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(color(up ? "green" : "red")));
    lbl_conn_dot->setAccessibleDescription(up ? QStringLiteral("Verbunden") : ::tr("main.offline"));
    if (up) {
        lbl_call->setText(s.text("call"));
        // Playback is stopped before its device and the codec are replaced, and started again when
        // both are in place. The stop also covers a connected signal that arrives while playback
        // is running.
        voice_->playback.stop();
        voice_->playback.output_device = device_setting(s, "speaker");
        voice_->init_opus(s.integer("opus_bitrate"));
        voice_->playback.start();
        emit sig_->log(QStringLiteral("🔊 Audio RX gestartet"), QStringLiteral("info"));
        voice_->tx.mic_device = device_setting(s, "mic");
        // The audio settings are applied again for each connection, because they may have changed
        // since the constructor read them.
        ptt_card->push_to_audio();
        voice_->tx.chain.tx_gate.set_enabled(s.flag("tx_gate_enabled"));
        voice_->tx.chain.tx_gate.set_threshold(s.integer("tx_gate_threshold") / 1000.0);
        voice_->set_opus_bitrate(s.integer("opus_bitrate"));
        const QString status = s.text("chat_status");
        chat_mqtt_->set_chat_status_mode(status);
        chat_mqtt_->set_carrier(s.text("host"));
        // The chat is started even with the status "offline"; the last argument is then false.
        chat_mqtt_->start(s.text("call"), s.flag("dev_mode"), status != QLatin1String("offline"));
#ifdef Q_OS_MACOS
        // Both the switch and a device name are needed. The note is optional and is passed on as
        // such.
        if (s.flag("midi_enabled") && !s.text("midi_device").isEmpty()) {
            const auto note = s.optional_integer("midi_note");
            midi_ptt_->start(s.text("midi_device"), s.integer("midi_channel"), note, s.text("midi_type"));
        }
#endif
        tts_->speak(::tr("a11y.connected", {{"host", s.text("host")}}));
    } else {
        lbl_call->setText(QStringLiteral("---"));
        // Also reached when the connection drops by itself, so the workers are stopped here and
        // not just in toggle_connection(). The live feed keeps running.
        voice_->playback.stop();
        midi_ptt_->stop();
        chat_mqtt_->stop();
        tts_->speak(::tr("a11y.disconnected"));
    }
}

// ---------------------------------------------------------------- font scale and saving

void MainWindow::_apply_font_scale() {
    // Takes the scale from the settings, so a new value has to be stored there before this is
    // called.
    const FontSizes f = font_sizes(settings_->integer("font_scale"));
    QFont app = QApplication::font();
    app.setPointSize(f.app_pt);
    QApplication::setFont(app);
    lbl_call->setFont(bold_font(f.call_pt));
    btn_connect->setFont(bold_font(f.connect_pt));
    btn_settings->setStyleSheet(QStringLiteral("font-size: %1px;").arg(f.settings_px));
    // A new style sheet replaces the old one completely, so the red look for unread messages has
    // to be restated here or scaling would remove it.
    btn_chat->setStyleSheet(_chat_unread > 0 ? QStringLiteral("QPushButton { font-size: %1px; background: %2;"
                                                              " color: white; font-weight: bold; }"
                                                              "QPushButton:hover { background: #c0392b; }")
                                                   .arg(f.chat_px)
                                                   .arg(color("red"))
                                             : QStringLiteral("font-size: %1px;").arg(f.chat_px));
    lbl_rx_db->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(color("text_dim")).arg(f.db_px));
    ptt_card->apply_font_scale(f.factor);
    right->apply_font_scale(f.factor);
    panel->apply_font_scale(f.factor);
    ptt->apply_font_scale(f.factor);
    update();
}

void MainWindow::_apply_font_scale_debounced() {
    // Starting a running timer begins its wait anew: calls at 0, 100 and 200 ms lead to one update
    // at about 350 ms.
    font_scale_timer_->start(150);
}

void MainWindow::_save_settings() {
    // Ordinary changes go through request_save(), which leaves the time of writing to the store;
    // _save_settings_immediate() is for changes that must not wait.
    if (_building_ui) return;
    settings_->request_save();
}

void MainWindow::_save_settings_immediate() {
    settings_->save_immediate();
}

// Called by the settings store, through the function registered in the constructor, to bring the
// record up to date with the widgets.
void MainWindow::_gather(Json& record) const {
    ptt_card->gather(record);
    record["buddy_beep"] = right->chk_buddy_beep->isChecked();
    Json h = Json::array(), r = Json::array();
    for (int v : h_splitter->sizes()) h.push_back(v);
    for (int v : right->right_splitter->sizes()) r.push_back(v);
    // A hidden window reports zero sizes; those would collapse the panels at the next start.
    if (isVisible()) {
        // When the window is hidden, the record keeps the sizes and position it already holds.
        // During closeEvent() the window is still visible, so the last geometry is saved.
        record["h_splitter_sizes"] = h;
        record["splitter_sizes"] = r;
        record["window_x"] = x();
        record["window_y"] = y();
        record["window_w"] = width();
        record["window_h"] = height();
    }
}

// ---------------------------------------------------------------- close

void MainWindow::closeEvent(QCloseEvent* event) {
    // The event is accepted after the workers have stopped, so the window may stay open briefly
    // while a login ends.
    _shutdown();
    event->accept();
}

void MainWindow::_shutdown() {
    // Called from both closeEvent() and the destructor; the second call must not save or stop
    // anything again, since by then widgets may be on their way out.
    if (closed_) return;
    closed_ = true;
    settings_->save_immediate();  // first: whatever happens below, nothing is lost
    chat_mqtt_->stop();
    mqtt_->stop();
    midi_ptt_->stop();
    voice_->stop_tx();
    voice_->playback.stop();
    // Comes before the join because it cancels a login still in progress, as in
    // toggle_connection(); otherwise closing would wait for the login to run its course.
    client_->disconnect();
    // The login thread uses client_ and the hub, so it has to end before the destructor releases
    // them; a joinable thread left behind would also end the program.
    if (connect_thread_.joinable()) connect_thread_.join();
    if (client_->is_connected()) client_->disconnect();  // a login that completed during the join
    // Last, after stop_tx() and with the connection down, so that the transmitter has finished
    // before the objects it works with are destroyed.
    voice_->tx.wait();
}

}  // namespace orvenda
