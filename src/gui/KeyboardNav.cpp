/*
 * Lets the window be used from the keyboard with spoken feedback. Shortcuts call their action
 * directly, while other key presses come through handle_event(), which sends them to
 * _monitor_key() in monitor mode and otherwise to _list_key() for the three lists. Two single-shot
 * timers delay speech: one reads a list row after the selection has moved, the other names the
 * first monitor talk group after the introduction. Choosing a talk group by either way ends in
 * _activate_tg(). Spoken text leaves through the _speak helpers, which also emit announced().
 */
#include "gui/KeyboardNav.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <map>
#include <utility>

#include "base/Constants.h"
#include "base/Signals.h"
#include "gui/RightFrame.h"
#include "gui/ScreenReader.h"
#include "gui/TalkGroupPanel.h"
#include "i18n/Lang.h"
#include "live/Directories.h"
#include "settings/SettingsStore.h"
#include "speech/SpokenText.h"
#include "speech/TTS.h"
#include "station/Station.h"

namespace orvenda {

namespace {

const QString DASHES = QStringLiteral("---");

QString highlight_style(int font_pt) {
    return QStringLiteral(
               "QPushButton { background: %1; color: #1a1a2a; border: 2px solid %1; border-radius: 4px; "
               "padding: 4px 8px; font-family: Arial; font-size: %2pt; font-weight: bold; }")
        .arg(color("accent_cyan"))
        .arg(font_pt);
}

bool is_enter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

KeyboardNav::KeyboardNav(const WindowContext& ctx, QWidget* window, TalkGroupPanel* panel, RightFrame* right)
    : QObject(window),
      ctx_(ctx),
      window_(window),
      panel_(panel),
      right_(right),
      read_timer_(new QTimer(this)),
      monitor_timer_(new QTimer(this)) {
    read_timer_->setSingleShot(true);
    connect(read_timer_, &QTimer::timeout, this, [this] {
        if (read_list_) _tts_read_list_item(read_list_);
    });
    monitor_timer_->setSingleShot(true);
    // The mode is checked again because it can end while the timer is running.
    connect(monitor_timer_, &QTimer::timeout, this, [this] {
        if (panel_->state().monitor_mode) _announce_monitor_tg();
    });
    _create_shortcuts();
    window_->installEventFilter(this);
}

// Chains neighbours in pairs, so the list order becomes the Tab order. With fewer than two widgets
// nothing happens.
void KeyboardNav::order_tab(const std::vector<QWidget*>& widgets) {
    for (std::size_t i = 1; i < widgets.size(); ++i) QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

// A true result from handle_event() consumes the key, so the watched widget never sees it.
bool KeyboardNav::eventFilter(QObject* watched, QEvent* event) {
    return handle_event(watched, event) || QObject::eventFilter(watched, event);
}

void KeyboardNav::_create_shortcuts() {
    const auto shortcut = [this](const char* keys, auto action) {
        connect(new QShortcut(QKeySequence(QLatin1String(keys)), window_), &QShortcut::activated, this, action);
    };
    // The panel names are spoken as they are written on the panels, in every language.
    shortcut("F5", [this] { _focus_panel(right_->live_list, QStringLiteral("Live")); });
    shortcut("F6", [this] { _focus_panel(right_->lh_list, QStringLiteral("LastHeard")); });
    shortcut("F7", [this] { _focus_panel(right_->buddy_list, QStringLiteral("Buddy")); });
    shortcut("Ctrl+M", [this] { _focus_monitor_tgs(); });
    shortcut("Ctrl+I", [this] { _tts_announce_tg(); });
    shortcut("Ctrl+W", [this] { _tts_announce_talker(); });
    shortcut("Ctrl+Shift+T", [this] { _toggle_tts(); });
    shortcut("Ctrl+P", [this] { _toggle_ptt_tone(); });
    shortcut("Ctrl+Up", [this] { _tts_volume_up(); });
    shortcut("Ctrl+Down", [this] { _tts_volume_down(); });
}

// ---------------------------------------------------------------- speaking

void KeyboardNav::_speak(const QString& text, bool interrupt) {
    if (text.isEmpty()) return;
    emit announced(text, interrupt);
    announce(ctx_, text, interrupt);
}

void KeyboardNav::_speak_read(const QString& text) {
    if (text.isEmpty()) return;
    emit announced(text, true);
    speak_focus_read(ctx_, text, true);
}

// The signal carries the spelled-out callsign, while announce_call() gets the callsign as it is,
// with the suffix separate.
void KeyboardNav::_speak_call(const QString& call, const QString& suffix) {
    QString text = TTS::callsign_to_nato(call);
    if (!suffix.isEmpty()) text += QLatin1Char(' ') + suffix;
    emit announced(text, true);
    announce_call(ctx_, call, suffix, true);
}

// For confirmations that must be heard even when speech is switched off, such as the message that
// it has just been switched off. A running screen reader takes the text; otherwise the engine, if
// there is one, speaks it.
void KeyboardNav::_speak_anyway(const QString& text) {
    emit announced(text, true);
    if (reader_running(ctx_)) {
        ctx_.reader->announce(text);
        return;
    }
    TTS* tts = ctx_.station->tts();
    if (!tts) return;
    // The engine checks its switch when a text is queued, not when it is spoken.
    const bool was = tts->enabled();
    // Enabled just for queuing this text, then put back to the user's choice.
    tts->set_enabled(true);
    tts->speak(text, true);
    tts->set_enabled(was);
}

// ---------------------------------------------------------------- keys

QListView* KeyboardNav::_list_of(QObject* watched) const {
    for (QListView* list : {right_->live_list, right_->lh_list, right_->buddy_list})
        if (watched == list) return list;
    return nullptr;
}

bool KeyboardNav::handle_event(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Seen as the application's filter too: only key presses meant for a widget of this window count.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != window_ && !window_->isAncestorOf(widget))) return false;
    // Tested before the lists, so in monitor mode the arrow keys move through talk groups even
    // when a list has the focus.
    if (panel_->state().monitor_mode) return _monitor_key(key);
    if (QListView* list = _list_of(watched)) return _list_key(list, key);
    return false;
}

bool KeyboardNav::_monitor_key(QKeyEvent* key) {
    // Leaves combinations such as Ctrl+Up to the shortcuts, which change the volume; without this
    // the arrow would also move the selection.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const int n = static_cast<int>(_monitor_tg_list.size());
    switch (key->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Up: {
            const int step = key->key() == Qt::Key_Right || key->key() == Qt::Key_Down ? 1 : -1;
            // Wraps at both ends. With n = 4, stepping back from 0 gives -1 % 4 = -1, then -1 + 4
            // = 3, so the last entry. The added n is needed because % keeps the negative sign in
            // C++.
            if (n > 0) _monitor_tg_idx = ((_monitor_tg_idx + step) % n + n) % n;
            // Drops the first announcement if it is still waiting; otherwise the entry would be
            // spoken a second time.
            monitor_timer_->stop();
            _announce_monitor_tg();
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // Enter is still consumed, so it triggers nothing else in the window.
            if (n == 0) return true;
            const std::uint32_t tg = _monitor_tg_list[std::size_t(_monitor_tg_idx)];
            _activate_tg(tg, ::tr("a11y.tg_activated", {{"tg", tg}, {"name", get_tg_name(tg)}}));
            _leave_monitor_mode();
            return true;
        }
        case Qt::Key_Escape:
            _leave_monitor_mode();
            // Spoken after the mode has ended and its timer has stopped, so no waiting talk group
            // can cut off this message.
            _speak(::tr("a11y.monitor_leave"), true);
            return true;
        default:
            return false;
    }
}

void KeyboardNav::_leave_monitor_mode() {
    panel_->set_monitor_mode(false);
    monitor_timer_->stop();
    panel_->update_tg_buttons();
}

bool KeyboardNav::_list_key(QListView* list, QKeyEvent* key) {
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
        // The list moves first; a key seen twice (window and application filter) reads once.
        read_list_ = list;
        // Starting a running timer again restarts it, so quick steps through the list lead to one
        // reading, of the row where the user stops. Returning false lets the list handle the key
        // and move its selection.
        read_timer_->start(list_read_ms);
        return false;
    }
    if (!is_enter(key->key())) return false;
    _activate_entry(list);
    return true;  // also when nothing was switched: Enter never falls through to the window
}

// Buddy rows carry the talk group in their record, and 0 means there is none to switch to. For the
// other lists it is read from the displayed text.
void KeyboardNav::_activate_entry(QListView* list) {
    const QModelIndex index = list->currentIndex();
    if (!index.isValid()) return;
    if (list == right_->buddy_list) {
        const QVariantMap rec = index.data(Qt::UserRole).toMap();
        const auto tg = rec.value(QStringLiteral("tg")).toUInt();
        if (tg == 0) return;
        _activate_tg(
            tg, ::tr("a11y.tg_activated", {{"tg", tg}, {"name", rec.value(QStringLiteral("tg_name")).toString()}}) +
                    QStringLiteral(", ") + TTS::callsign_to_nato(rec.value(QStringLiteral("call")).toString()));
        return;
    }
    static const QRegularExpression TG(QStringLiteral("TG\\s*(\\d+)"));
    // "TG 262" and "TG262" both give 262. A row without such a number, or with one too large for
    // an unsigned int, leaves ok false and switches nothing.
    const QRegularExpressionMatch m = TG.match(index.data(Qt::DisplayRole).toString());
    bool ok = false;
    const std::uint32_t tg = m.hasMatch() ? m.captured(1).toUInt(&ok) : 0;
    if (!ok) return;
    _activate_tg(tg, ::tr("a11y.tg_activated", {{"tg", tg}, {"name", get_tg_name(tg)}}));
}

// The switch is requested first, then the panel is told that this talk group has been announced,
// and only then is the confirmation spoken.
void KeyboardNav::_activate_tg(std::uint32_t tg, const QString& spoken) {
    ctx_.station->select_tg(tg);
    // The confirmation names the talk group already: the reflector's answer must not cut it off with "TG n".
    // Offline no answer comes, and the talk group of the next login is announced as usual.
    if (ctx_.station->connected()) panel_->note_announced_tg(tg);
    _speak(spoken, true);
}

// ---------------------------------------------------------------- lists and monitor talk groups

void KeyboardNav::_focus_panel(QListView* list, const QString& name) {
    list->setFocus(Qt::ShortcutFocusReason);
    const QAbstractItemModel* model = list->model();
    const int count = model ? model->rowCount() : 0;
    // Selects the first row only when none is current, so the arrow keys and Enter have a starting
    // point and an earlier position survives a return to the list.
    if (count > 0 && !list->currentIndex().isValid()) list->setCurrentIndex(model->index(0, 0));
    _speak_read(::tr("a11y.panel_entries", {{"name", name}, {"count", count}}));
}

// Takes a snapshot of the talk groups on the panel and starts at its first entry. Without buttons
// the mode is not entered.
void KeyboardNav::_focus_monitor_tgs() {
    if (panel_->tg_buttons.empty()) {
        _speak(::tr("a11y.no_monitor_tgs"), true);
        return;
    }
    // In the order the grid shows them: row by row, left to right.
    std::map<std::pair<int, int>, std::uint32_t> shown;
    // The map sorts by the pair of row and column, so (0, 2) comes before (1, 0). emplace() keeps
    // the first talk group found for a position.
    for (const auto& [tg, button] : panel_->tg_buttons) {
        int row = 0, col = 0, rows = 0, cols = 0;
        const int at = panel_->tg_grid->indexOf(button);
        if (at >= 0) panel_->tg_grid->getItemPosition(at, &row, &col, &rows, &cols);
        shown.emplace(std::pair{row, col}, tg);
    }
    _monitor_tg_list.clear();
    for (const auto& [pos, tg] : shown) _monitor_tg_list.push_back(tg);
    _monitor_tg_idx = 0;
    _speak(::tr("a11y.monitor_intro", {{"count", int(_monitor_tg_list.size())}}), true);
    // Started before the mode is set, which works because the timer can fire only once control is
    // back in the event loop.
    monitor_timer_->start(monitor_announce_ms);
    panel_->set_monitor_mode(true);
    // The event filter sits on the window itself, so the focus moves there for the arrow keys to
    // arrive.
    window_->setFocus(Qt::ShortcutFocusReason);
}

// Needs _monitor_tg_idx to be within the list; the wrap in _monitor_key() and the reset to 0 on
// entry keep it there.
void KeyboardNav::_announce_monitor_tg() {
    if (_monitor_tg_list.empty()) return;
    const std::uint32_t tg = _monitor_tg_list[std::size_t(_monitor_tg_idx)];
    QString text = QStringLiteral("TG %1").arg(tg);
    const QString name = get_tg_name(tg);
    if (has_proper_name(tg, name)) text += QStringLiteral(", ") + name;
    _speak(text, true);
    // Restyles all buttons first, which clears the highlight of the previous entry, and then marks
    // the current one. The button is looked up again, since the list holds only numbers and the
    // panel's buttons may have changed since.
    panel_->restyle_tg_buttons();
    const auto it = panel_->tg_buttons.find(tg);
    if (it != panel_->tg_buttons.end()) it->second->setStyleSheet(highlight_style(panel_->tg_button_font_pt()));
}

// Rows without a callsign in their record are read from their displayed text. Live rows are spoken
// without a time; the other lists add time and count, where a missing count means 1.
void KeyboardNav::_tts_read_list_item(QListView* list) {
    const QModelIndex index = list->currentIndex();
    if (!index.isValid()) return;
    const QVariantMap rec = index.data(Qt::UserRole).toMap();
    const QString call = rec.value(QStringLiteral("call")).toString();
    if (call.isEmpty()) {
        _speak_read(speakable_text(index.data(Qt::DisplayRole).toString()));
        return;
    }
    const auto tg = rec.value(QStringLiteral("tg")).toUInt();
    if (list == right_->live_list) {
        _speak_read(spoken_live_entry(call, tg, tg ? get_tg_name(tg) : QString()));
        return;
    }
    const int count = rec.value(QStringLiteral("count"), 1).toInt();
    _speak_read(spoken_history_entry(rec.value(QStringLiteral("time")).toString(), call, tg,
                                     rec.value(QStringLiteral("tg_name")).toString(), count));
}

// ---------------------------------------------------------------- reading commands

void KeyboardNav::_tts_announce_tg() {
    // The badge text tells the state: "Scan" or the dashes mean that no talk group is active.
    const QString badge = panel_->lbl_tg->text();
    if (badge == QLatin1String("Scan") || badge == DASHES) {
        _speak(::tr("a11y.no_tg_active"), true);
        return;
    }
    _speak(badge + QStringLiteral(", ") + panel_->whole_info(), true);
}

void KeyboardNav::_tts_announce_talker() {
    const QString call = panel_->talker_text();
    if (call.isEmpty() || call == DASHES) {
        _speak(::tr("a11y.no_talker"), true);
        return;
    }
    QStringList parts;
    QString location = panel_->whole_location();
    if (location != DASHES) {
        // Removes the pin symbol so that it is not read out. The length comes from the same
        // literal, because the symbol takes two UTF-16 units and the prefix therefore three, not
        // two.
        if (location.startsWith(QStringLiteral("📍 "))) location = location.mid(QStringLiteral("📍 ").size());
        if (!location.isEmpty()) parts << location;
    }
    const QString distance = panel_->whole_distance();
    if (distance != DASHES && !distance.isEmpty()) parts << distance;
    _speak_call(call, parts.join(QStringLiteral(", ")));
}

// ---------------------------------------------------------------- switches

void KeyboardNav::_toggle_tts() {
    TTS* tts = ctx_.station->tts();
    // The engine's own switch decides when there is an engine, otherwise the stored setting. Both
    // are then set to the new value.
    const bool on = !(tts ? tts->enabled() : ctx_.settings->settings().display.speech.get());
    if (tts) tts->set_enabled(on);
    ctx_.station->update_settings([on](Settings& s) { s.display.speech = on; }, Station::ProfileFollow::Yes);
    const QString text = ::tr(on ? "a11y.tts_on" : "a11y.tts_off");
    emit ctx_.sig->log(QStringLiteral("🗣️ ") + text, QStringLiteral("info"));
    _speak_anyway(text);
}

// Confirmed in the log only; nothing is spoken here.
void KeyboardNav::_toggle_ptt_tone() {
    const bool on = !ctx_.station->ptt_tone();
    ctx_.station->set_ptt_tone(on);
    ctx_.station->update_settings([on](Settings& s) { s.ptt.tones = on; }, Station::ProfileFollow::Yes);
    emit ctx_.sig->log(on ? QStringLiteral("🔔 PTT-Ton ein") : QStringLiteral("🔕 PTT-Ton aus"), QStringLiteral("info"));
}

// Stores and announces the volume. A running engine has already changed its own by then, as the
// callers pass the result of volume_up() or volume_down().
void KeyboardNav::_set_volume(int volume) {
    ctx_.station->update_settings([volume](Settings& s) { s.display.speech_volume = volume; },
                                  Station::ProfileFollow::Yes);
    _speak_anyway(::tr("a11y.volume", {{"vol", volume}}));
}

void KeyboardNav::_tts_volume_up() {
    TTS* tts = ctx_.station->tts();
    // Without an engine the stored value moves in steps of 10 and stops at 100, so 95 becomes 100.
    _set_volume(tts ? tts->volume_up() : std::min(100, ctx_.settings->settings().display.speech_volume.get() + 10));
}

void KeyboardNav::_tts_volume_down() {
    TTS* tts = ctx_.station->tts();
    // The same downwards, stopping at 0: 5 becomes 0, not -5.
    _set_volume(tts ? tts->volume_down() : std::max(0, ctx_.settings->settings().display.speech_volume.get() - 10));
}

}  // namespace orvenda
