#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <set>
#include <string>

#include "base/Json.h"

namespace orvenda {

class Signals;

// Turns hub notifications into lines for the headless client: log lines as "[level] text",
// every other notification as one JSON object per line, {"event": name, ...arguments}. Where the hub's mailbox
// coalesced, {"event":"dropped","count":N} says how many notifications it left out.
class EventPrinter : public QObject {
    Q_OBJECT
public:
    using Sink = std::function<void(const QString& line)>;

    // events: the notification names to print as JSON (empty: none); print_log: print log lines.
    EventPrinter(Signals* hub, std::set<std::string> events, bool print_log, Sink sink = {}, QObject* parent = nullptr);

    // Every notification name of the hub except "log".
    static std::set<std::string> all_events();

private:
    void print_event(const char* name, Json fields);

    std::set<std::string> events_;
    Sink sink_;
};

}  // namespace orvenda
