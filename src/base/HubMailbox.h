#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class QTimer;

namespace orvenda {

class Signals;

// The hub's notifications that a peer can send at any rate (talker and talk-group state, priority alerts, log
// lines), held on the sending thread and handed to the receiving thread one queued call at a time, so that a
// flood never piles up events the receiver has not reached yet.
//
// What waits in one hand-over is coalesced: the newest talk-group state wins; a talker start drops the start and
// stop still waiting before it (they pair up, so no start is delivered without its stop); a priority alert
// replaces the one of the same talk group. Log lines are not coalesced but limited per sending thread: at most
// `log_lines` in each `log_window` seconds, then one "… N more" line. `connected` closes the waiting hand-over,
// so nothing sent after a connection change is delivered before it.
//
// Emitted on the receiving thread itself, a notification is delivered at once, as the hub does. Receivers
// connect here instead of to the hub for these notifications.
class HubMailbox : public QObject {
    Q_OBJECT
public:
    static constexpr int LOG_LINES = 250;
    static constexpr double LOG_WINDOW = 1.0;
    using Clock = std::function<double()>;  // seconds, monotonic

    explicit HubMailbox(Signals* hub);

    // Both for tests; the defaults are the constants above and the steady clock.
    void set_log_limit(int lines, double window_seconds);
    void set_clock(Clock clock);

signals:
    void log(const QString& message, const QString& level);
    void tg_changed(quint32 tg, bool idle, const QString& call);
    void talker_start(quint32 tg, const QString& call, bool our_tg);
    void talker_stop(quint32 tg, bool our_tg);
    void prio_tg_alert(quint32 tg, const QString& call, int priority);
    // Before a hand-over that coalesced: how many notifications it left out.
    void dropped(int count);

private:
    struct Item;
    struct Batch;

    void _on(Item item);
    void _on_log(const QString& message, const QString& level);
    void _enqueue(Item item);  // caller holds mutex_
    void _drain();
    void _deliver(const Item& item);
    void _report_suppressed();
    static void _coalesce(Batch& batch, const Item& item);

    enum class Kind { Log, TgChanged, TalkerStart, TalkerStop, PrioAlert };
    struct Item {
        Kind kind;
        quint32 tg = 0;
        bool flag = false;  // idle, our_tg
        int number = 0;     // priority
        QString text;       // callsign, log message
        QString level;
    };
    struct Batch {
        std::vector<Item> items;
        int dropped = 0;
    };
    struct LogSource {
        double window_start = -1e300;
        int lines = 0;
        int suppressed = 0;
    };

    Clock clock_;
    int log_lines_ = LOG_LINES;
    double log_window_ = LOG_WINDOW;
    QTimer* report_timer_;

    std::mutex mutex_;
    std::deque<Batch> batches_;  // each has one queued _drain call on its way
    bool last_open_ = false;     // the last batch still takes (and coalesces) new items
    std::map<std::thread::id, LogSource> sources_;
    bool report_armed_ = false;
};

}  // namespace orvenda
