#include "reflector/Outbox.h"

#include "base/Signals.h"

namespace orvenda::reflector {

Outbox::~Outbox() {
    for (const auto& f : pending_) f();
}

void Outbox::log(const QString& text, const char* level) {
    pending_.push_back([hub = hub_, text, level] { emit hub->log(text, QLatin1String(level)); });
}

void Outbox::tg_changed(std::uint32_t tg, bool idle, const QString& call) {
    pending_.push_back([hub = hub_, tg, idle, call] { emit hub->tg_changed(tg, idle, call); });
}

void Outbox::talker_start(std::uint32_t tg, const QString& call, bool our_tg) {
    pending_.push_back([hub = hub_, tg, call, our_tg] { emit hub->talker_start(tg, call, our_tg); });
}

void Outbox::talker_stop(std::uint32_t tg, bool our_tg) {
    pending_.push_back([hub = hub_, tg, our_tg] { emit hub->talker_stop(tg, our_tg); });
}

void Outbox::prio_tg_alert(std::uint32_t tg, const QString& call, int priority) {
    pending_.push_back([hub = hub_, tg, call, priority] { emit hub->prio_tg_alert(tg, call, priority); });
}

void Outbox::then(std::function<void()> f) {
    pending_.push_back(std::move(f));
}

}  // namespace orvenda::reflector
