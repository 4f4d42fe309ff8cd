#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "base/Json.h"

namespace orvenda {

// The rows of the live, last-heard and buddy lists. Each model changes only the rows a message touches, so a
// busy feed never makes a view re-read a whole list. User-interface thread only.

// Qt::UserRole holds the row's record as a QVariantMap (call, tg, and time for the live list); the right text
// is RightTextDelegate::ROLE_RIGHT_TEXT.

// One talker record of the live feed, made safe to show: callsign and time cleaned and shortened, the talk
// group as received (for the row text) and as a number (0 when it is none).
struct TalkerEvent {
    enum Talk { START, STOP };
    Talk talk = START;
    QString call;
    QString tg_text;
    std::uint32_t tg = 0;
    QString time;             // empty when the record has none
    double arrived = 0;       // monotonic seconds, when the window received it: running times count from here
    double arrived_wall = 0;  // seconds since the epoch, the same moment for the time shown
};

// Longest callsign kept from the feed; longer ones are shortened (and keyed) as shown.
inline constexpr int FEED_CALL_MAX = 40;
// Longest talk-group text and time text kept from the feed.
inline constexpr int FEED_TG_MAX = 16;
inline constexpr int FEED_TIME_MAX = 16;

// Pure: the talker record to an event, or nothing when it is not one (wrong "talk", no callsign, a "tg" that is
// neither number nor text). Never throws.
std::optional<TalkerEvent> read_talker_event(const Json& data);

// "TG {tg}", with " · {name}" when names are wanted and the directory knows one.
QString tg_part(const QString& tg_text, std::uint32_t tg, bool with_name);
// "MM:SS" of whole seconds (minutes grow past two digits), and "M:SS" for a last-heard duration.
QString running_time_text(long long seconds);
QString duration_text(long long seconds);

struct LiveRow {
    QString call;
    QString tg_text;
    std::uint32_t tg = 0;
    QString time;
    double start_ts = 0;
    QString text;              // cached row text
    std::uint64_t serial = 0;  // set by the model: tells a restarted entry from the row it replaces
};

// A model's changes between begin_batch() and end_batch() reach the views as one notification per contiguous
// range (one insertion on top, one removal per run of removed rows) instead of one per row. The views read
// the rows they were last told of until then; the model's own queries see every change at once.
class LiveListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The network has a few dozen talkers at most; a flood of starts without stops pushes the oldest out.
    static constexpr int MAX_ROWS = 200;

    explicit LiveListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void begin_batch();
    void end_batch();
    // Inserts at the top; an entry with the same talk group and callsign is replaced.
    void start(LiveRow row);
    // A row as a screen reader says it, without the pictures of the shown text.
    QString reader_row_text(const LiveRow& row) const;
    // Removes the entry of the talk group (as received) and callsign and returns it.
    std::optional<LiveRow> take(const QString& tg_text, const QString& call);
    void clear();
    // The running times are counted to `now` (monotonic seconds, as the rows' start_ts).
    void tick(double now);
    void set_show_names(bool on);
    // The row a view shows at `row`.
    const LiveRow& at(int row) const;
    bool empty() const { return rows_.empty(); }
    // Callsign and talk group of each entry, top first.
    std::vector<std::pair<QString, std::uint32_t>> talkers() const;

private:
    int _find(const QString& tg_text, const QString& call, std::size_t hash) const;
    // Removes rows_[i] (into `out` if given), telling the views outside a batch.
    void _erase(std::size_t i, std::optional<LiveRow>* out = nullptr);
    // Tells the views what changed in the batch, turning shown_ into rows_.
    void _publish();
    // The rows the views know: during a batch the state it began with, otherwise the current state.
    const std::vector<LiveRow>& _seen() const { return batch_ > 0 ? shown_ : rows_; }

    // Oldest first, so that a start (the common case) appends; view row r is _seen()[size - 1 - r].
    std::vector<LiveRow> rows_;
    std::vector<std::size_t> hashes_;  // of talk group and callsign, beside rows_: a scan compares numbers first
    std::vector<LiveRow> shown_;       // a batch's rows as the views know them
    std::uint64_t next_serial_ = 1;
    int batch_ = 0;
    double now_ = 0;
    bool names_ = false;
};

struct LastHeardRow {
    QString time;
    QString call;
    QString tg_text;
    std::uint32_t tg = 0;
    QString duration;
    QString text;
};

class LastHeardModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int MAX_ROWS = 20;

    explicit LastHeardModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // As LiveListModel's: the rows added in a batch go in with one insertion (and one removal at the end).
    void begin_batch();
    void end_batch();
    void add(LastHeardRow row);
    void set_show_names(bool on);
    const LastHeardRow& at(int row) const { return rows_[std::size_t(row)]; }
    bool empty() const { return rows_.empty() && pending_.empty(); }
    // The newest entry's callsign, added ones of an open batch included.
    QString newest_call() const;

private:
    void _publish();

    std::deque<LastHeardRow> rows_;      // newest first
    std::vector<LastHeardRow> pending_;  // added in the open batch, oldest first
    int batch_ = 0;
    bool names_ = false;
};

struct BuddyRow {
    QString call;
    std::uint32_t tg = 0;
    QString tg_name;
    QString time;
    int count = 1;
};

class BuddyModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int MAX_ROWS = 50;

    explicit BuddyModel(QColor text_color, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // A sighting of a callsign and talk group already listed counts up and moves to the top (true); otherwise
    // a new row goes on top (false).
    bool add(const BuddyRow& row);
    void clear();
    const BuddyRow& at(int row) const { return rows_[std::size_t(row)]; }

private:
    std::deque<BuddyRow> rows_;  // newest first
    QColor color_;
};

}  // namespace orvenda
