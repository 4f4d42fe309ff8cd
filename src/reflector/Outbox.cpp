/*
 * Stores hub signals as closures and runs them when the outbox is destroyed. The first push draws
 * a number from the shared order, the destructor waits until that number is served, emits, and
 * lets the next one go.
 */
#include "reflector/Outbox.h"

#include "base/Signals.h"

namespace orvenda::reflector {

namespace {
// Outboxes on this thread that hold a number and have not emitted yet.
thread_local int numbered_here = 0;
}  // namespace

std::uint64_t OutboxOrder::draw() {
    std::lock_guard<std::mutex> lock(mutex_);
    return next_++;
}

void OutboxOrder::wait_turn(std::uint64_t number) {
    std::unique_lock<std::mutex> lock(mutex_);
    turn_.wait(lock, [&] { return serving_ == number; });
}

void OutboxOrder::done(std::uint64_t number) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (serving_ == number) ++serving_;
    }
    // All waiters share one condition variable but wait for different numbers; waking a single one
    // could pick the wrong thread and leave the next in line asleep.
    turn_.notify_all();
}

Outbox::~Outbox() {
    // Covers an outbox without an order, one that was never filled, and one nested inside a
    // numbered outbox on this thread.
    if (!number_) {
        for (const auto& f : pending_) f();
        return;
    }
    order_->wait_turn(*number_);
    // The turn passes on even when a receiver throws, or every later outbox would wait for ever.
    struct Pass {
        OutboxOrder* order;
        std::uint64_t number;
        ~Pass() {
            order->done(number);
            // Counted down only after the emission, so an outbox that a receiver creates meanwhile
            // on this thread draws no number.
            --numbered_here;
        }
    } pass{order_, *number_};
    for (const auto& f : pending_) f();
}

void Outbox::_push(std::function<void()> f) {
    // The number is drawn at the first push, so an outbox that stays empty never holds up the
    // others.
    if (order_ && !number_ && numbered_here == 0) {
        number_ = order_->draw();
        ++numbered_here;
    }
    pending_.push_back(std::move(f));
}

void Outbox::log(const QString& text, const char* level) {
    // The text is copied but level is kept as a pointer, so it must live until the emission, as a
    // string literal does.
    _push([hub = hub_, text, level] { emit hub->log(text, QLatin1String(level)); });
}

void Outbox::tg_changed(std::uint32_t tg, bool idle, const QString& call) {
    _push([hub = hub_, tg, idle, call] { emit hub->tg_changed(tg, idle, call); });
}

void Outbox::talker_start(std::uint32_t tg, const QString& call, bool our_tg) {
    _push([hub = hub_, tg, call, our_tg] { emit hub->talker_start(tg, call, our_tg); });
}

void Outbox::talker_stop(std::uint32_t tg, bool our_tg) {
    _push([hub = hub_, tg, our_tg] { emit hub->talker_stop(tg, our_tg); });
}

void Outbox::prio_tg_alert(std::uint32_t tg, const QString& call, int priority) {
    _push([hub = hub_, tg, call, priority] { emit hub->prio_tg_alert(tg, call, priority); });
}

void Outbox::then(std::function<void()> f) {
    _push(std::move(f));
}

}  // namespace orvenda::reflector
