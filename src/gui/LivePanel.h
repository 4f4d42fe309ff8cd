#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "base/Json.h"
#include "gui/LiveModels.h"
#include "gui/WindowContext.h"
#include "settings/Settings.h"

class QModelIndex;
class QTimer;

namespace orvenda {

class RightFrame;
class TalkGroupPanel;
class PttControl;

// The live list, last heard and the buddy sightings: fed by the live feed (and the reflector's talkers for
// buddies), shown through one model per list in the right-hand frame. Subscribes itself to the hub; acts on
// the station only through Station. User-interface thread only.
class LivePanel : public QObject {
    Q_OBJECT
public:
    static constexpr int LIVE_TIMER_MS = 1000;
    static constexpr double BUDDY_DEDUP_SECONDS = 5.0;
    static constexpr double BUDDY_BEEP_SECONDS = 60.0;
    // The de-duplication and alert tables are pruned of stale entries once they hold this many.
    static constexpr int BUDDY_TABLE_MAX = 1000;
    // Feed events are applied to the lists in batches: a busy feed repaints the lists a few times a second,
    // not once per message (painting, not the lists, is what costs).
    static constexpr int FEED_BATCH_MS = 200;
    // Events waiting for their batch; a flood beyond this drops the oldest waiting ones.
    static constexpr int FEED_PENDING_MAX = 20000;

    LivePanel(const WindowContext& ctx, RightFrame* right, TalkGroupPanel* panel, QObject* parent);

    // Hands the panel's operations to the talker display and the PTT control.
    void attach(TalkGroupPanel* panel, PttControl* ptt);

    LiveListModel* live_model;
    LastHeardModel* lh_model;
    BuddyModel* buddy_model;
    // Counts the live list's running times while it has entries.
    QTimer* live_timer;
    // 0 applies every feed event at once (tests, the benchmark).
    int feed_batch_ms = FEED_BATCH_MS;
    // Plays a buddy's alert sound (name, volume 0..1); replaceable in tests.
    std::function<void(const QString& sound, double volume)> play_sound;

    // Applies the waiting feed events in their order: when the batch is due, or at once for the benchmark and
    // the tests.
    void apply_feed();
    // The running times counted to now: every second of live_timer, or at once on an injected clock.
    void update_running_times();

    // A buddy heard, by the live feed or the reflector: listed or counted, its alert sounded, logged.
    void add_buddy_sighting(const QString& call, std::uint32_t tg, const QString& tg_name, const QString& time_str);
    bool is_buddy(const QString& call) const;
    // The buddy entry a callsign matches (its base covers the suffixes); an enabled default when none does.
    Buddy buddy_config(const QString& call) const;
    QString newest_last_heard() const;
    std::vector<std::pair<QString, std::uint32_t>> live_talkers() const { return live_model->talkers(); }
    int live_count() const { return live_model->rowCount(); }

private:
    // ---- hub handlers and controls
    void _on_mqtt_talker(const Json& data);
    void _on_mqtt_status(const QString& status);
    void _on_live_click(const QModelIndex& index);
    void _on_lh_click(const QModelIndex& index);
    void _on_buddy_click(const QModelIndex& index);
    void _reload_live_list();
    void _on_tg_names_toggled(bool on);
    void _clear_buddy_list();
    void _update_buddy_set();
    void _update_live_header();

    void _update_count();
    void _apply(const TalkerEvent& e);
    void _talker_start(const TalkerEvent& e);
    void _talker_stop(const TalkerEvent& e);
    void _switch_to(std::uint32_t tg);
    QString _local_time(double t) const;

    WindowContext ctx_;
    RightFrame* right_;
    TalkGroupPanel* panel_;
    QString status_;
    QString header_key_, header_name_;
    QHash<int, QString> header_texts_;  // live count → header text, for the current server
    bool count_pending_ = false;
    std::deque<TalkerEvent> pending_;
    QTimer* feed_timer_;
    QSet<QString> buddy_set;
    QSet<QString> buddy_bases_;               // base callsigns of the buddies
    QHash<QString, double> _buddy_dedup;      // "CALL_tg" → last sighting
    QHash<QString, double> _buddy_last_beep;  // base callsign → last alert sound
};

}  // namespace orvenda
