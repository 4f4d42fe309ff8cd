#pragma once

#include <QProcess>
#include <QString>
#include <chrono>
#include <string>

#include "../reflector/ReflectorHarness.h"
#include "gui/MainWindow.h"
#include "live/MQTTHandler.h"
#include "station/Station.h"
#include "support/TestSupport.h"

namespace orvenda::test {

// orvenda-cli publishing the reflector's status into the broker every 0.2 s, as the network's live server gets it.
inline bool start_feed(QProcess& feed, const RealReflector& server, quint16 broker_port) {
    feed.setProcessChannelMode(QProcess::MergedChannels);
    feed.start(ORVENDA_CLI_PATH,
               {"--feed-from-reflector", QStringLiteral("http://127.0.0.1:%1/status").arg(server.port() + 1),
                "--broker", QStringLiteral("127.0.0.1:%1").arg(broker_port), "--feed-interval", "0.2"});
    return feed.waitForStarted(5000);
}

// A node logs in, and talks on its talk group a moment later, as a station does: only once the window's live
// feed has its node record and lists it on the talk group (the feed reports it once the reflector has it there).
// Returns false when the feed never showed it; the feed's output is then in `why`.
inline bool talk_once_the_feed_knows(MainWindow& window, Node& node, const reflector::ConnectParams& params,
                                     std::uint32_t tg, QProcess& feed, std::string& why) {
    using namespace std::chrono_literals;
    const QString call = params.call;
    if (!node.client().connect(params)) return false;
    if (!wait_until([&] { return window.station()->node_location(call).has_value(); }, 15s)) {
        why = QString::fromUtf8(feed.readAll()).toStdString();
        return false;
    }
    node.client().switch_tg(tg);
    if (!wait_until(
            [&] {
                const auto lists = window.station()->live().active_tg_clients();
                const auto it = lists.find(tg);
                return it != lists.end() && it->second.dump().find(call.toStdString()) != std::string::npos;
            },
            15s))
        return false;
    node.talk(50);
    return true;
}

}  // namespace orvenda::test
