#include "gui/LivePanel.h"

#include <QCheckBox>
#include <QDateTime>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "audio/BuiltinSounds.h"
#include "base/Constants.h"
#include "base/Signals.h"
#include "gui/OutsideText.h"
#include "gui/PttControl.h"
#include "gui/RightFrame.h"
#include "gui/ScreenReader.h"
#include "gui/TalkGroupPanel.h"
#include "i18n/Lang.h"
#include "live/Directories.h"
#include "live/LiveNetwork.h"
#include "settings/Buddies.h"
#include "settings/CallSuffix.h"
#include "settings/SettingsStore.h"
#include "station/Station.h"

namespace orvenda {

namespace {

const QString DASHES = QStringLiteral("---");

// Drops the entries older than `age` seconds, so a flood of distinct callsigns cannot grow a table; when all
// are recent, the table starts over (a flood only loses its de-duplication, never memory).
void prune(QHash<QString, double>& table, double now, double age) {
    if (table.size() < LivePanel::BUDDY_TABLE_MAX) return;
    for (auto it = table.begin(); it != table.end();) it = now - it.value() >= age ? table.erase(it) : std::next(it);
    if (table.size() >= LivePanel::BUDDY_TABLE_MAX) table.clear();
}

}  // namespace

LivePanel::LivePanel(const WindowContext& ctx, RightFrame* right, TalkGroupPanel* panel, QObject* parent)
    : QObject(parent), ctx_(ctx), right_(right), panel_(panel) {
    play_sound = [](const QString& sound, double volume) { play_buddy_sound(sound, volume); };
    live_model = new LiveListModel(this);
    lh_model = new LastHeardModel(this);
    buddy_model = new BuddyModel(QColor(color("accent_cyan")), this);
    const bool names = ctx_.settings && ctx_.settings->settings().talk_groups.show_names.get();
    live_model->set_show_names(names);
    lh_model->set_show_names(names);
    feed_timer_ = new QTimer(this);
    feed_timer_->setSingleShot(true);
    connect(feed_timer_, &QTimer::timeout, this, &LivePanel::apply_feed);
    live_timer = new QTimer(this);
    live_timer->setInterval(LIVE_TIMER_MS);
    connect(live_timer, &QTimer::timeout, this, &LivePanel::update_running_times);

    right_->lbl_live_server->setTextFormat(Qt::PlainText);
    right_->live_list->setModel(live_model);
    right_->lh_list->setModel(lh_model);
    right_->buddy_list->setModel(buddy_model);
    // The current row is the selected one: a reader says "selected" for the row it is on, also after Tab.
    for (QListView* list : {right_->live_list, right_->lh_list, right_->buddy_list})
        connect(list->selectionModel(), &QItemSelectionModel::currentChanged, list, [list](const QModelIndex& now) {
            if (now.isValid()) list->selectionModel()->select(now, QItemSelectionModel::ClearAndSelect);
        });
    connect(right_->live_list, &QListView::doubleClicked, this, &LivePanel::_on_live_click);
    connect(right_->lh_list, &QListView::doubleClicked, this, &LivePanel::_on_lh_click);
    connect(right_->buddy_list, &QListView::doubleClicked, this, &LivePanel::_on_buddy_click);
    connect(right_->btn_clear_live, &QPushButton::clicked, this, &LivePanel::_reload_live_list);
    connect(right_->btn_buddy_clear, &QPushButton::clicked, this, &LivePanel::_clear_buddy_list);
    connect(right_->chk_tg_names, &QCheckBox::toggled, this, &LivePanel::_on_tg_names_toggled);

    if (ctx_.sig) {
        connect(ctx_.sig, &Signals::mqtt_talker, this, &LivePanel::_on_mqtt_talker);
        connect(ctx_.sig, &Signals::mqtt_status, this, &LivePanel::_on_mqtt_status);
    }
    _update_buddy_set();
    // A buddy added or removed counts from that moment.
    if (ctx_.settings) connect(ctx_.settings, &SettingsStore::changed, this, &LivePanel::_update_buddy_set);
    _update_live_header();
}

void LivePanel::attach(TalkGroupPanel* panel, PttControl* ptt) {
    panel_ = panel;
    if (panel) {
        panel->live_talkers = [this] { return live_talkers(); };
        panel->buddy_heard = [this](const QString& call, std::uint32_t tg, const QString& name, const QString& time) {
            if (is_buddy(call)) add_buddy_sighting(call, tg, name, time);
        };
    }
    if (ptt) ptt->newest_last_heard = [this] { return newest_last_heard(); };
}

QString LivePanel::_local_time(double t) const {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(t * 1000)).toString(QStringLiteral("HH:mm:ss"));
}

// ---------------------------------------------------------------- live feed

void LivePanel::_on_mqtt_talker(const Json& data) {
    std::optional<TalkerEvent> e = read_talker_event(data);
    if (!e) return;
    e->arrived = ctx_.mono_now();
    e->arrived_wall = ctx_.wall_now();
    if (feed_batch_ms <= 0) return _apply(*e);
    if (int(pending_.size()) >= FEED_PENDING_MAX) pending_.pop_front();
    pending_.push_back(std::move(*e));
    if (!feed_timer_->isActive()) feed_timer_->start(feed_batch_ms);
}

void LivePanel::apply_feed() {
    feed_timer_->stop();
    std::deque<TalkerEvent> batch;
    batch.swap(pending_);
    // The lists tell their views once per batch: one insertion and a removal per run of rows that went.
    live_model->begin_batch();
    lh_model->begin_batch();
    for (const TalkerEvent& e : batch) _apply(e);
    lh_model->end_batch();
    live_model->end_batch();
}

void LivePanel::_apply(const TalkerEvent& e) {
    if (e.talk == TalkerEvent::START)
        _talker_start(e);
    else
        _talker_stop(e);
}

void LivePanel::_talker_start(const TalkerEvent& e) {
    if (is_buddy(e.call))
        add_buddy_sighting(e.call, e.tg, e.tg == 0 ? e.tg_text : get_tg_name(e.tg),
                           e.time.isEmpty() ? _local_time(e.arrived_wall) : e.time);

    LiveRow row;
    row.call = e.call;
    row.tg_text = e.tg_text;
    row.tg = e.tg;
    row.time = e.time;
    row.start_ts = e.arrived;
    // The reader gets no row events from the list: a new row is told while the operator is in the list.
    if (right_->live_list->hasFocus() && reader_running(ctx_)) ctx_.reader->announce(live_model->reader_row_text(row));
    live_model->start(std::move(row));
    _update_count();
    if (!live_timer->isActive()) live_timer->start();

    // The reflector may name no talker on our talk group: the live feed's start takes over the display.
    if (panel_) panel_->live_talker_started(e.call, e.tg);
}

void LivePanel::_talker_stop(const TalkerEvent& e) {
    long long seconds = 0;
    if (const std::optional<LiveRow> row = live_model->take(e.tg_text, e.call)) {
        seconds = static_cast<long long>(std::floor(e.arrived - row->start_ts));
        if (live_model->empty()) live_timer->stop();
    }
    LastHeardRow lh;
    lh.time = e.time.isEmpty() ? _local_time(e.arrived_wall) : e.time;
    lh.call = e.call;
    lh.tg_text = e.tg_text;
    lh.tg = e.tg;
    lh.duration = duration_text(seconds);
    lh_model->add(std::move(lh));
    _update_count();
    if (panel_) panel_->live_talker_stopped(e.call, e.tg);
}

void LivePanel::update_running_times() {
    live_model->tick(ctx_.mono_now());
    if (live_model->empty()) live_timer->stop();
}

void LivePanel::_on_mqtt_status(const QString& status) {
    status_ = status;
    const char* dot = status == QLatin1String("connected")                                          ? "#2ecc71"
                      : status == QLatin1String("disconnected") || status == QLatin1String("error") ? "#e74c3c"
                                                                                                    : "#666";
    right_->lbl_mqtt_dot->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(QLatin1String(dot)));
    right_->lbl_mqtt_dot->setAccessibleDescription(status);
    header_texts_.clear();  // the live server may have changed with the status
    _update_live_header();
}

void LivePanel::_update_live_header() {
    const QString key = ctx_.settings ? ctx_.settings->settings().display.live_server.get() : QString();
    if (key != header_key_ || header_texts_.isEmpty()) {
        // The server's name comes from the installation file or the settings: cleaned once, then shown plain.
        header_key_ = key;
        header_name_ = outside_text(QString::fromStdString(live_server_name(key.toStdString())));
        header_texts_.clear();
    }
    const int count = live_model->rowCount();
    // The header changes with every start and stop: its few texts are made once each.
    auto it = header_texts_.constFind(count);
    if (it == header_texts_.cend())
        it = header_texts_.insert(count,
                                  count > 0 ? ::tr("main.live_header_count", {{"name", header_name_}, {"count", count}})
                                            : ::tr("main.live_header", {{"name", header_name_}}));
    right_->lbl_live_server->setText(it.value());
}

void LivePanel::_update_count() {
    // A burst of feed messages handled in one turn of the event loop shows its count once.
    if (count_pending_) return;
    count_pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            count_pending_ = false;
            _update_live_header();
        },
        Qt::QueuedConnection);
}

void LivePanel::_reload_live_list() {
    live_model->clear();
    live_timer->stop();
    _update_live_header();
}

void LivePanel::_on_tg_names_toggled(bool on) {
    if (ctx_.station) ctx_.station->update_settings([on](Settings& s) { s.talk_groups.show_names = on; });
    live_model->set_show_names(on);
    lh_model->set_show_names(on);
}

QString LivePanel::newest_last_heard() const {
    return lh_model->newest_call();
}

// ---------------------------------------------------------------- double-clicks

void LivePanel::_switch_to(std::uint32_t tg) {
    if (ctx_.station) ctx_.station->select_tg(tg);
}

void LivePanel::_on_live_click(const QModelIndex& index) {
    if (!index.isValid()) return;
    const LiveRow& r = live_model->at(index.row());
    if (r.tg == 0) return;
    if (panel_ && !r.call.isEmpty() && r.call != DASHES) panel_->show_live_talker(r.call);
    _switch_to(r.tg);
}

void LivePanel::_on_lh_click(const QModelIndex& index) {
    if (!index.isValid()) return;
    const std::uint32_t tg = lh_model->at(index.row()).tg;
    if (tg == 0) return;
    if (panel_) {
        const QString live = panel_->live_talker_for_tg(tg);
        if (!live.isEmpty()) panel_->show_live_talker(live);
    }
    _switch_to(tg);
}

void LivePanel::_on_buddy_click(const QModelIndex& index) {
    if (!index.isValid()) return;
    const std::uint32_t tg = buddy_model->at(index.row()).tg;
    if (tg != 0) _switch_to(tg);
}

// ---------------------------------------------------------------- buddies

void LivePanel::_update_buddy_set() {
    buddy_set.clear();
    buddy_bases_.clear();
    if (!ctx_.settings) return;
    for (const QString& call : buddy_callsigns(ctx_.settings->settings().buddies.list)) {
        const QString c = call.trimmed().toUpper();
        if (c.isEmpty()) continue;
        buddy_set.insert(c);
        buddy_bases_.insert(base_callsign(c));
    }
}

bool LivePanel::is_buddy(const QString& call) const {
    if (call.isEmpty() || buddy_set.isEmpty()) return false;
    const QString upper = call.toUpper();  // shares the text when it is upper case already
    if (buddy_set.contains(upper)) return true;
    // A buddy's base covers its suffixes and a buddy entered with another suffix.
    const int dash = upper.indexOf(QLatin1Char('-'));
    return buddy_bases_.contains(dash < 0 ? upper : QString::fromRawData(upper.constData(), dash));
}

Buddy LivePanel::buddy_config(const QString& call) const {
    const QString upper = call.toUpper();
    const QString base = base_callsign(upper);
    if (ctx_.settings) {
        for (const Buddy& b : ctx_.settings->settings().buddies.list) {
            if (b.call.isEmpty()) continue;
            if (b.call == upper || b.call == base || base_callsign(b.call) == base) return b;
        }
    }
    Buddy unknown;
    unknown.call = upper;
    return unknown;
}

void LivePanel::add_buddy_sighting(const QString& call_in, std::uint32_t tg, const QString& tg_name_in,
                                   const QString& time_str) {
    const QString call = outside_text(call_in, FEED_CALL_MAX);
    const double now = ctx_.mono_now();
    const QString upper = call.toUpper();
    const QString key = upper + QLatin1Char('_') + QString::number(tg);
    prune(_buddy_dedup, now, BUDDY_DEDUP_SECONDS);
    const auto last = _buddy_dedup.constFind(key);
    if (last != _buddy_dedup.cend() && now - last.value() < BUDDY_DEDUP_SECONDS) return;
    _buddy_dedup.insert(key, now);

    BuddyRow row{call, tg, outside_text(tg_name_in, OUTSIDE_TEXT_MAX), outside_text(time_str, FEED_TIME_MAX), 1};
    if (buddy_model->add(row)) return;  // seen on this talk group before: counted, no sound, no log line

    const Buddy config = buddy_config(call);
    const bool enabled = config.enabled;
    const QString sound = config.sound;
    const Settings settings = ctx_.settings ? ctx_.settings->settings() : Settings{};
    // The bell switch silences every buddy alert; each buddy's own switch and sound choose within it.
    const bool bell = settings.buddies.beep;
    // One alert a minute per station, whatever suffix it uses: a buddy on three nodes (or a feed inventing
    // suffixes) must not start a sound per callsign.
    const QString beep_key = base_callsign(upper);
    prune(_buddy_last_beep, now, BUDDY_BEEP_SECONDS);
    const auto beeped = _buddy_last_beep.constFind(beep_key);
    const bool recent = beeped != _buddy_last_beep.cend() && now - beeped.value() < BUDDY_BEEP_SECONDS;
    if (enabled && bell && !recent) {
        if (sound != QLatin1String("off") && play_sound) {
            const int volume = ctx_.settings ? settings.chat.sound_volume : 100;
            play_sound(sound, std::clamp(volume, 0, 100) / 100.0);
        }
        _buddy_last_beep.insert(beep_key, now);
    }
    if (ctx_.sig) emit ctx_.sig->log(::tr("log.buddy_heard", {{"call", call}, {"tg", tg}}), QStringLiteral("info"));
}

void LivePanel::_clear_buddy_list() {
    buddy_model->clear();
    _buddy_dedup.clear();
    _buddy_last_beep.clear();
}

}  // namespace orvenda
