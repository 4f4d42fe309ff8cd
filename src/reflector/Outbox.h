#pragma once

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace orvenda {
class Signals;
}

namespace orvenda::reflector {

// Gives the outboxes of one client their turns: an outbox draws its number when it is first filled, under the
// lock that guards the state it reports, and emits only after every outbox with a lower number has emitted. So
// what two threads report reaches the hub in the order the state changed, although neither emits under the lock
// (the receive thread's made-up talker start "---" must never arrive after the control thread's real one, which
// it would replace).
class OutboxOrder {
public:
    std::uint64_t draw();
    void wait_turn(std::uint64_t number);
    void done(std::uint64_t number);

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t next_ = 0;
    std::uint64_t serving_ = 0;
};

// Hub notifications gathered while a lock is held and emitted, in their order, when the outbox goes out of scope.
// Declare it before the lock guard: it is destroyed after the guard, so nothing is emitted under the lock, where
// a receiver connected directly could call back into the sender. An outbox made while this thread already has
// one waiting or emitting emits at once, out of turn: waiting for its turn there would wait for itself.
class Outbox {
public:
    explicit Outbox(Signals* hub, OutboxOrder* order = nullptr) : hub_(hub), order_(order) {}
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    void log(const QString& text, const char* level);
    void tg_changed(std::uint32_t tg, bool idle, const QString& call);
    void talker_start(std::uint32_t tg, const QString& call, bool our_tg);
    void talker_stop(std::uint32_t tg, bool our_tg);
    void prio_tg_alert(std::uint32_t tg, const QString& call, int priority);
    // Anything else that must not run under the lock (the roger beep).
    void then(std::function<void()> f);

private:
    void _push(std::function<void()> f);

    Signals* hub_;
    OutboxOrder* order_;
    std::optional<std::uint64_t> number_;
    std::vector<std::function<void()>> pending_;
};

}  // namespace orvenda::reflector
