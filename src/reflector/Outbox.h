#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvenda {
class Signals;
}

namespace orvenda::reflector {

// Hub notifications gathered while a lock is held and emitted, in their order, when the outbox goes out of scope.
// Declare it before the lock guard: it is destroyed after the guard, so nothing is emitted under the lock, where
// a receiver connected directly could call back into the sender.
class Outbox {
public:
    explicit Outbox(Signals* hub) : hub_(hub) {}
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
    Signals* hub_;
    std::vector<std::function<void()>> pending_;
};

}  // namespace orvenda::reflector
