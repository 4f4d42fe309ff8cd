/*
 * Turns talker records of the live feed into checked events and holds the rows of three list
 * models: current talkers, last heard stations and buddy sightings. A record is validated, cut and
 * cleaned first; the rows built from it then go into the models, which answer the views through
 * data(). The live and last-heard models count nested batches: changes made inside one are held
 * back from the views, and the end of the outermost batch publishes them in a few row
 * notifications. Adding or removing rows a view knows is bracketed by Qt's begin and end calls, so
 * a view's row numbers stay in step with the model.
 */
#include "gui/LiveModels.h"

#include <QStringBuilder>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "base/Constants.h"
#include "gui/AccessibleTexts.h"
#include "gui/OutsideText.h"
#include "gui/RightTextDelegate.h"
#include "live/Directories.h"

namespace orvenda {

namespace {

constexpr int ROLE_RIGHT = RightTextDelegate::ROLE_RIGHT_TEXT;

// A feed text, cut before it is converted (a hostile value may be megabytes) and then cleaned and shortened.
// Printable ASCII within the limit, what the network sends, needs no cleaning.
QString feed_text(const std::string& s, int max_chars) {
    if (s.size() <= std::size_t(max_chars) &&
        std::all_of(s.begin(), s.end(), [](char c) { return c > 0x20 && c < 0x7f; }))
        return QString::fromLatin1(s.data(), int(s.size()));
    // For a limit of 40 this keeps 164 bytes. The first 40 characters need at most 160, so a
    // character split by the cut lies beyond the limit.
    const std::size_t keep = std::size_t(max_chars) * 4 + 4;  // UTF-8: at most 4 bytes a character
    const QString text = QString::fromUtf8(s.data(), int(std::min(s.size(), keep)));
    return outside_text(text, max_chars).trimmed();
}

// Digit text or a whole number within 32 bits; 0 otherwise.
std::uint32_t tg_number(const QString& text) {
    // The largest 32-bit value, 4294967295, has ten digits. The length limit also keeps the
    // conversion below from overflowing its 64 bits.
    if (text.isEmpty() || text.size() > 10) return 0;
    // Compared with ASCII digits only; QChar::isDigit() would accept the digits of other scripts
    // too.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
    const qulonglong v = text.toULongLong();
    return v <= std::numeric_limits<std::uint32_t>::max() ? std::uint32_t(v) : 0;
}

QString live_row_text(const LiveRow& r, bool names) {
    return QStringLiteral("🔊 ") % r.call % QStringLiteral("  →  ") % tg_part(r.tg_text, r.tg, names);
}

QString lh_row_text(const LastHeardRow& r, bool names) {
    return r.time % QStringLiteral("  ") % r.call % QStringLiteral("  ") % tg_part(r.tg_text, r.tg, names);
}

}  // namespace

// Every field's type is checked before it is read, because the typed getters throw on a mismatch.
// The result holds its own texts and does not refer to the record.
std::optional<TalkerEvent> read_talker_event(const Json& data) {
    if (!data.is_object()) return std::nullopt;
    // One pass over the record's fields (a feed record has five or six).
    const Json *talk = nullptr, *call = nullptr, *tg = nullptr, *time = nullptr;
    for (auto it = data.begin(); it != data.end(); ++it) {
        const std::string_view k = it.key();
        if (k == "talk")
            talk = &*it;
        else if (k == "call")
            call = &*it;
        else if (k == "tg")
            tg = &*it;
        else if (k == "time")
            time = &*it;
    }
    if (!talk || !call || !talk->is_string() || !call->is_string()) return std::nullopt;
    TalkerEvent e;
    const std::string& t = talk->get_ref<const std::string&>();
    if (t == "start")
        e.talk = TalkerEvent::START;
    else if (t == "stop")
        e.talk = TalkerEvent::STOP;
    else
        return std::nullopt;
    // Cleaned before the test for emptiness, so a callsign of nothing but blanks is rejected as
    // well.
    e.call = feed_text(call->get_ref<const std::string&>(), FEED_CALL_MAX);
    if (e.call.isEmpty()) return std::nullopt;
    if (!tg) return std::nullopt;
    // A parsed non-negative number is stored as unsigned, while one built in code may be a signed
    // integer; both are accepted here.
    if (tg->is_number_unsigned() || (tg->is_number_integer() && tg->get<std::int64_t>() >= 0)) {
        const auto v = tg->get<std::uint64_t>();
        e.tg_text = QString::number(v);
        // A number beyond 32 bits keeps its text but gets 0: 5000000000 is shown as such, yet
        // counts as no talk group.
        e.tg = v <= std::numeric_limits<std::uint32_t>::max() ? std::uint32_t(v) : 0;
    } else if (tg->is_number()) {
        // Negative or fractional: shown as received, never a talk group to switch to.
        e.tg_text = QString::fromStdString(tg->dump()).left(FEED_TG_MAX);
    } else if (tg->is_string()) {
        e.tg_text = feed_text(tg->get_ref<const std::string&>(), FEED_TG_MAX);
        // The text stays as received beside the number: "0091" gives 91 but is still shown, and
        // matched by the live list, as "0091".
        e.tg = tg_number(e.tg_text);
    } else {
        // A null, a boolean, an array or an object names no talk group, so the whole record is
        // dropped.
        return std::nullopt;
    }
    // A missing or non-text time does not reject the record; it stays empty and the caller can put
    // its own clock time there.
    if (time && time->is_string()) e.time = feed_text(time->get_ref<const std::string&>(), FEED_TIME_MAX);
    return e;
}

QString tg_part(const QString& tg_text, std::uint32_t tg, bool with_name) {
    QString part = QStringLiteral("TG ") % tg_text;
    if (with_name && tg != 0) {
        const QString name = get_tg_name(tg);
        // A directory name that only repeats the number is left out, so the row does not read "TG
        // 91 · TG 91".
        if (!name.isEmpty() && name != QStringLiteral("TG %1").arg(tg)) part += QStringLiteral(" · ") + name;
    }
    return part;
}

// 75 gives "01:15" and 6000 gives "100:00"; the width of two is a minimum. Negative times count as
// zero.
QString running_time_text(long long seconds) {
    seconds = std::max(0LL, seconds);
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// 65 gives "1:05". Zero or less gives an empty text, which the last-heard rows take as no duration
// to show or read.
QString duration_text(long long seconds) {
    if (seconds <= 0) return QString();
    const long long s = seconds % 60;
    return QString::number(seconds / 60) % (s < 10 ? QStringLiteral(":0") : QStringLiteral(":")) % QString::number(s);
}

// ---------------------------------------------------------------- live

LiveListModel::LiveListModel(QObject* parent) : QAbstractListModel(parent) {}

int LiveListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_seen().size());
}

// The newest row is last in storage but first in the view: of three rows, view row 0 is element 2.
// The row is not checked, so callers must pass one below rowCount(), and the reference holds only
// until the list changes.
const LiveRow& LiveListModel::at(int row) const {
    return _seen()[_seen().size() - 1 - std::size_t(row)];
}

QVariant LiveListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(_seen().size())) return {};
    const LiveRow& r = at(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return r.text;
        case Qt::AccessibleTextRole:
            // The running time too: the reader reads the row, not the right-hand column drawn beside it.
            return reader_text(r.text + QStringLiteral(", ") +
                               running_time_text(static_cast<long long>(std::floor(now_ - r.start_ts))));
        case Qt::BackgroundRole:
            return QColor(46, 204, 113, 50);
        case Qt::UserRole:
            return QVariantMap{
                {QStringLiteral("call"), r.call}, {QStringLiteral("tg"), r.tg}, {QStringLiteral("time"), r.time}};
        case ROLE_RIGHT:
            return QStringLiteral("⏱ ") + running_time_text(static_cast<long long>(std::floor(now_ - r.start_ts)));
        default:
            return {};
    }
}

void LiveListModel::begin_batch() {
    // Only the outermost batch takes the snapshot; a nested one would otherwise overwrite the rows
    // the views know with rows they have not been told of.
    if (batch_++ == 0) shown_ = rows_;
}

void LiveListModel::end_batch() {
    // An end without a begin is ignored, so the counter cannot go negative.
    if (batch_ == 0) return;
    if (batch_ > 1) {
        --batch_;
        return;
    }
    // batch_ must still be 1 here, so that _seen() returns shown_. Once published, shown_ has the
    // same rows as rows_, and dropping to 0 changes nothing for the views.
    _publish();  // the views read shown_ while they are told
    batch_ = 0;
    shown_.clear();
}

int LiveListModel::_find(const QString& tg_text, const QString& call, std::size_t hash) const {
    for (std::size_t i = rows_.size(); i-- > 0;)
        if (hashes_[i] == hash && rows_[i].call == call && rows_[i].tg_text == tg_text) return int(i);
    return -1;
}

void LiveListModel::_erase(std::size_t i, std::optional<LiveRow>* out) {
    const bool tell = batch_ == 0;
    // The same reversal as in at(): with four rows, element 0, the oldest, is view row 3.
    const int view_row = int(rows_.size() - 1 - i);
    if (tell) beginRemoveRows({}, view_row, view_row);
    if (out) out->emplace(std::move(rows_[i]));  // only now: the views read the row while they are warned
    rows_.erase(rows_.begin() + std::ptrdiff_t(i));
    // Both vectors must lose the same position, or _find() would compare hashes with the wrong
    // rows.
    hashes_.erase(hashes_.begin() + std::ptrdiff_t(i));
    if (tell) endRemoveRows();
}

void LiveListModel::start(LiveRow row) {
    // take() must combine the two texts in the same order, or it would never find the row.
    const std::size_t hash = qHash(row.call, qHash(row.tg_text));
    const int old = _find(row.tg_text, row.call, hash);
    // A restart frees its own place, so the oldest row is pushed out only when a new entry meets a
    // full list.
    if (old >= 0)
        _erase(std::size_t(old));
    else if (int(rows_.size()) >= MAX_ROWS)
        _erase(0);
    // The row may start after the last tick; without this its running time would be negative until
    // the next one.
    now_ = std::max(now_, row.start_ts);
    row.text = live_row_text(row, names_);
    // A restarted entry gets a new serial too, so _publish() treats it as one row gone and another
    // added on top.
    row.serial = next_serial_++;
    const bool tell = batch_ == 0;
    if (tell) beginInsertRows({}, 0, 0);
    rows_.push_back(std::move(row));
    hashes_.push_back(hash);
    if (tell) endInsertRows();
}

QString LiveListModel::reader_row_text(const LiveRow& row) const {
    return reader_text(live_row_text(row, names_));
}

// The row is moved out to the caller, who can still read its start time for the duration. Nothing
// is returned when no start is known, for example after clear().
std::optional<LiveRow> LiveListModel::take(const QString& tg_text, const QString& call) {
    const int i = _find(tg_text, call, qHash(call, qHash(tg_text)));
    if (i < 0) return std::nullopt;
    std::optional<LiveRow> row;
    _erase(std::size_t(i), &row);
    return row;
}

// Example: shown_ has serials 1 to 5 and rows_ has 1, 4, 6, 7. Two rows are kept; serial 5 goes as
// view row 0, then 2 and 3 go as view rows 1 to 2, and 6 and 7 are inserted as rows 0 to 1. A row
// both started and taken within the batch is never mentioned to the views.
void LiveListModel::_publish() {
    // Both lists are in start order (serials grow), and rows_ is what is left of shown_ followed by the rows
    // started since: remove each run of the rows that are gone, from the view's top down so that the runs
    // below keep their places, then insert the new ones on top at once.
    const std::uint64_t last_shown = shown_.empty() ? 0 : shown_.back().serial;
    // Serials start at 1, so with an empty shown_ the bound of 0 makes every row a new one.
    const auto first_new = std::upper_bound(rows_.begin(), rows_.end(), last_shown,
                                            [](std::uint64_t serial, const LiveRow& r) { return serial < r.serial; });
    std::size_t kept = std::size_t(first_new - rows_.begin());
    // True when the row before position i is also the last kept row not yet matched. Both lists
    // are in serial order, so one walk from the end pairs them up.
    const auto still_there = [&](std::size_t i) { return kept > 0 && rows_[kept - 1].serial == shown_[i - 1].serial; };
    for (std::size_t i = shown_.size(); i > 0;) {
        if (still_there(i)) {
            --i;
            --kept;
            continue;
        }
        const std::size_t end = i;
        while (i > 0 && !still_there(i)) --i;
        // Read again for each run, because the removals before it have shortened shown_ and view
        // rows count from its end.
        const int n = int(shown_.size());
        beginRemoveRows({}, n - int(end), n - 1 - int(i));
        shown_.erase(shown_.begin() + std::ptrdiff_t(i), shown_.begin() + std::ptrdiff_t(end));
        endRemoveRows();
    }
    // shown_ is now exactly the kept front part of rows_. With equal sizes nothing is new, and the
    // insertion below would announce an empty range.
    if (shown_.size() == rows_.size()) return;
    beginInsertRows({}, 0, int(rows_.size() - shown_.size()) - 1);
    shown_.insert(shown_.end(), rows_.begin() + std::ptrdiff_t(shown_.size()), rows_.end());
    endInsertRows();
}

void LiveListModel::clear() {
    // Within a batch either list may be empty while the other is not, so both are tested.
    if (rows_.empty() && shown_.empty()) return;
    beginResetModel();
    rows_.clear();
    hashes_.clear();
    // The batch stays open after a clear: rows started later in it are found new against the empty
    // shown_ and inserted at its end.
    shown_.clear();
    endResetModel();
}

void LiveListModel::tick(double now) {
    now_ = now;
    // Only the right-hand text is reported as changed, so a tick does not announce new row texts.
    if (!_seen().empty()) emit dataChanged(index(0), index(int(_seen().size()) - 1), {ROLE_RIGHT});
}

void LiveListModel::set_show_names(bool on) {
    names_ = on;
    for (LiveRow& r : rows_) r.text = live_row_text(r, names_);
    // During a batch the views still read shown_, so its cached texts have to follow the switch as
    // well.
    for (LiveRow& r : shown_) r.text = live_row_text(r, names_);
    if (!_seen().empty()) emit dataChanged(index(0), index(int(_seen().size()) - 1), {Qt::DisplayRole});
}

std::vector<std::pair<QString, std::uint32_t>> LiveListModel::talkers() const {
    std::vector<std::pair<QString, std::uint32_t>> out;
    out.reserve(rows_.size());
    // Reads rows_, not _seen(), so changes of an open batch are already included.
    for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) out.emplace_back(it->call, it->tg);
    return out;
}

// ---------------------------------------------------------------- last heard

LastHeardModel::LastHeardModel(QObject* parent) : QAbstractListModel(parent) {}

int LastHeardModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant LastHeardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const LastHeardRow& r = at(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return r.text;
        case Qt::AccessibleTextRole:
            return reader_text(r.duration.isEmpty() ? r.text : r.text + QStringLiteral(", ") + r.duration);
        case Qt::UserRole:
            return QVariantMap{
                {QStringLiteral("call"), r.call}, {QStringLiteral("tg"), r.tg}, {QStringLiteral("time"), r.time}};
        case ROLE_RIGHT:
            return r.duration.isEmpty() ? QString() : QStringLiteral("[") + r.duration + QStringLiteral("]");
        default:
            return {};
    }
}

void LastHeardModel::begin_batch() {
    ++batch_;
}

void LastHeardModel::end_batch() {
    // Unlike the live model, no snapshot is needed: new rows wait in pending_, and rows_ stays as
    // the views know it until this point.
    if (batch_ > 0 && --batch_ == 0) _publish();
}

void LastHeardModel::add(LastHeardRow row) {
    row.text = lh_row_text(row, names_);
    // More than MAX_ROWS waiting rows could never be shown together. The limit also keeps MAX_ROWS
    // - added in _publish() from going negative.
    if (int(pending_.size()) >= MAX_ROWS) pending_.erase(pending_.begin());
    pending_.push_back(std::move(row));
    if (batch_ == 0) _publish();
}

void LastHeardModel::_publish() {
    if (pending_.empty()) return;
    const int added = int(pending_.size());
    // With 18 rows and 5 added, 15 are kept: view rows 15 to 17 are removed, then 5 inserted,
    // which makes 20.
    const int keep = std::min(int(rows_.size()), MAX_ROWS - added);
    if (keep < int(rows_.size())) {
        beginRemoveRows({}, keep, int(rows_.size()) - 1);
        rows_.resize(std::size_t(keep));
        endRemoveRows();
    }
    beginInsertRows({}, 0, added - 1);
    // pending_ runs oldest first, so pushing each to the front leaves the newest on top.
    for (LastHeardRow& r : pending_) rows_.push_front(std::move(r));
    // Emptied before the views are told: a slot that then asks for newest_call() would otherwise
    // read a row already moved away.
    pending_.clear();
    endInsertRows();
}

QString LastHeardModel::newest_call() const {
    if (!pending_.empty()) return pending_.back().call;
    return rows_.empty() ? QString() : rows_.front().call;
}

void LastHeardModel::set_show_names(bool on) {
    names_ = on;
    // Waiting rows got their text when they were added, so they are rebuilt too, though no view
    // knows them yet.
    for (LastHeardRow& r : pending_) r.text = lh_row_text(r, names_);
    for (LastHeardRow& r : rows_) r.text = lh_row_text(r, names_);
    if (!rows_.empty()) emit dataChanged(index(0), index(int(rows_.size()) - 1), {Qt::DisplayRole});
}

// ---------------------------------------------------------------- buddies

BuddyModel::BuddyModel(QColor text_color, QObject* parent) : QAbstractListModel(parent), color_(text_color) {}

int BuddyModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant BuddyModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const BuddyRow& r = at(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: {
            const QString text = QStringLiteral("%1  %2  →  TG %3 (%4)").arg(r.time, r.call).arg(r.tg).arg(r.tg_name);
            return role == Qt::DisplayRole ? text : reader_text(text);
        }
        case Qt::ForegroundRole:
            return color_;
        case Qt::UserRole:
            return QVariantMap{{QStringLiteral("call"), r.call},
                               {QStringLiteral("tg"), r.tg},
                               {QStringLiteral("tg_name"), r.tg_name},
                               {QStringLiteral("time"), r.time},
                               {QStringLiteral("count"), r.count}};
        case ROLE_RIGHT:
            return r.count > 1 ? QStringLiteral("(%1x)").arg(r.count) : QString();
        default:
            return {};
    }
}

// Callsigns match without regard to case, and a match keeps the spelling and talk-group name of
// its first sighting. Only the count and the time are updated, whatever count the caller passes.
bool BuddyModel::add(const BuddyRow& row) {
    const auto same = [&row](const BuddyRow& r) {
        return r.tg == row.tg && r.call.compare(row.call, Qt::CaseInsensitive) == 0;
    };
    const auto it = std::find_if(rows_.begin(), rows_.end(), same);
    if (it != rows_.end()) {
        const int from = int(it - rows_.begin());
        it->count += 1;
        it->time = row.time;
        // Qt refuses to move a row onto its own place, so a row already on top is only changed.
        if (from > 0) {
            beginMoveRows({}, from, from, {}, 0);
            // Taken out first, because erasing invalidates the iterator and the row with it.
            BuddyRow moved = std::move(*it);
            rows_.erase(it);
            rows_.push_front(std::move(moved));
            endMoveRows();
        }
        // Whether moved or not, the row is on top by now, and its new time and count have to be
        // redrawn.
        emit dataChanged(index(0), index(0));
        return true;
    }
    if (int(rows_.size()) >= MAX_ROWS) {
        beginRemoveRows({}, MAX_ROWS - 1, int(rows_.size()) - 1);
        // Leaves 49 rows, so that the insertion below brings the list back to its limit of 50.
        rows_.resize(MAX_ROWS - 1);
        endRemoveRows();
    }
    beginInsertRows({}, 0, 0);
    rows_.push_front(row);
    rows_.front().count = 1;
    endInsertRows();
    return false;
}

void BuddyModel::clear() {
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

}  // namespace orvenda
