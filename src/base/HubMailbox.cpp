#include "base/HubMailbox.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "base/Signals.h"

namespace orvenda {

namespace {

// More sending threads than this are rare; beyond it, the quiet ones are forgotten.
constexpr std::size_t SOURCES_KEPT = 64;

double steady_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

HubMailbox::HubMailbox(Signals* hub) : QObject(hub), clock_(steady_now), report_timer_(new QTimer(this)) {
    report_timer_->setSingleShot(true);
    connect(report_timer_, &QTimer::timeout, this, &HubMailbox::_report_suppressed);
    // Direct: held on the sending thread, so nothing is queued per notification.
    const auto direct = Qt::DirectConnection;
    connect(
        hub, &Signals::log, this, [this](const QString& m, const QString& l) { _on_log(m, l); }, direct);
    connect(
        hub, &Signals::tg_changed, this,
        [this](quint32 tg, bool idle, const QString& call) {
            _on(Item{Kind::TgChanged, tg, idle, 0, call, {}});
        },
        direct);
    connect(
        hub, &Signals::talker_start, this,
        [this](quint32 tg, const QString& call, bool ours) {
            _on(Item{Kind::TalkerStart, tg, ours, 0, call, {}});
        },
        direct);
    connect(
        hub, &Signals::talker_stop, this,
        [this](quint32 tg, bool ours) {
            _on(Item{Kind::TalkerStop, tg, ours, 0, {}, {}});
        },
        direct);
    connect(
        hub, &Signals::prio_tg_alert, this,
        [this](quint32 tg, const QString& call, int prio) {
            _on(Item{Kind::PrioAlert, tg, false, prio, call, {}});
        },
        direct);
    connect(
        hub, &Signals::connected, this,
        [this](bool) {
            std::lock_guard<std::mutex> lock(mutex_);
            last_open_ = false;
        },
        direct);
}

void HubMailbox::set_log_limit(int lines, double window_seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_lines_ = lines;
    log_window_ = window_seconds;
}

void HubMailbox::set_clock(Clock clock) {
    std::lock_guard<std::mutex> lock(mutex_);
    clock_ = std::move(clock);
}

void HubMailbox::_on(Item item) {
    if (QThread::currentThread() == thread()) {
        _deliver(item);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    _enqueue(std::move(item));
}

void HubMailbox::_on_log(const QString& message, const QString& level) {
    const bool here = QThread::currentThread() == thread();
    std::vector<Item> out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const double now = clock_();
        LogSource& src = sources_[std::this_thread::get_id()];
        if (now - src.window_start >= log_window_) {
            if (src.suppressed > 0)
                out.push_back(Item{Kind::Log, 0, false, 0, QStringLiteral("… %1 more").arg(src.suppressed),
                                   QStringLiteral("warn")});
            src = LogSource{now, 0, 0};
        }
        if (++src.lines > log_lines_) {
            // Told once the window is over, also when this source says nothing more.
            if (++src.suppressed == 1 && !report_armed_) {
                report_armed_ = true;
                const int ms = static_cast<int>(log_window_ * 1000) + 1;
                QMetaObject::invokeMethod(
                    this, [this, ms] { report_timer_->start(ms); }, Qt::QueuedConnection);
            }
        } else {
            out.push_back(Item{Kind::Log, 0, false, 0, message, level});
        }
        if (sources_.size() > SOURCES_KEPT)
            for (auto it = sources_.begin(); it != sources_.end();)
                it = it->second.suppressed == 0 && now - it->second.window_start >= log_window_ ? sources_.erase(it)
                                                                                                : std::next(it);
        if (!here)
            for (Item& item : out) _enqueue(std::move(item));
    }
    if (here)
        for (const Item& item : out) _deliver(item);
}

void HubMailbox::_report_suppressed() {
    std::lock_guard<std::mutex> lock(mutex_);
    const double now = clock_();
    bool pending = false;
    for (auto& [id, src] : sources_) {
        if (src.suppressed == 0) continue;
        if (now - src.window_start < log_window_) {
            pending = true;
            continue;
        }
        // Behind what that source already had waiting, even on this thread.
        _enqueue(Item{Kind::Log, 0, false, 0, QStringLiteral("… %1 more").arg(src.suppressed), QStringLiteral("warn")});
        src = LogSource{now, 0, 0};
    }
    report_armed_ = pending;
    if (pending) report_timer_->start(static_cast<int>(log_window_ * 1000) + 1);
}

void HubMailbox::_enqueue(Item item) {
    if (batches_.empty() || !last_open_) {
        batches_.emplace_back();
        last_open_ = true;
        QMetaObject::invokeMethod(this, &HubMailbox::_drain, Qt::QueuedConnection);
    }
    _coalesce(batches_.back(), item);
}

void HubMailbox::_coalesce(Batch& batch, const Item& item) {
    auto& items = batch.items;
    const auto drop_from = [&](std::size_t first, Kind kind, auto&& also) {
        const auto end = std::remove_if(items.begin() + static_cast<std::ptrdiff_t>(first), items.end(),
                                        [&](const Item& i) { return i.kind == kind && also(i); });
        batch.dropped += static_cast<int>(items.end() - end);
        items.erase(end, items.end());
    };
    const auto any = [](const Item&) { return true; };
    // Where the newest waiting start is; the stops behind it are its own, those before it ended what was
    // delivered already and stay.
    std::size_t last_start = items.size();
    for (std::size_t i = items.size(); i-- > 0;)
        if (items[i].kind == Kind::TalkerStart) {
            last_start = i;
            break;
        }
    switch (item.kind) {
        case Kind::Log:
            break;
        case Kind::TgChanged:
            drop_from(0, Kind::TgChanged, any);
            break;
        case Kind::TalkerStart:
            if (last_start < items.size()) {
                drop_from(last_start + 1, Kind::TalkerStop, any);
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(last_start));
                ++batch.dropped;
            }
            break;
        case Kind::TalkerStop:
            drop_from(last_start < items.size() ? last_start + 1 : 0, Kind::TalkerStop, any);
            break;
        case Kind::PrioAlert:
            drop_from(0, Kind::PrioAlert, [&](const Item& i) { return i.tg == item.tg; });
            break;
    }
    items.push_back(item);
}

void HubMailbox::_drain() {
    Batch batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (batches_.empty()) return;
        batch = std::move(batches_.front());
        batches_.pop_front();
        if (batches_.empty()) last_open_ = false;
    }
    if (batch.dropped > 0) emit dropped(batch.dropped);
    for (const Item& item : batch.items) _deliver(item);
}

void HubMailbox::_deliver(const Item& i) {
    switch (i.kind) {
        case Kind::Log:
            emit log(i.text, i.level);
            return;
        case Kind::TgChanged:
            emit tg_changed(i.tg, i.flag, i.text);
            return;
        case Kind::TalkerStart:
            emit talker_start(i.tg, i.text, i.flag);
            return;
        case Kind::TalkerStop:
            emit talker_stop(i.tg, i.flag);
            return;
        case Kind::PrioAlert:
            emit prio_tg_alert(i.tg, i.text, i.number);
            return;
    }
}

}  // namespace orvenda
