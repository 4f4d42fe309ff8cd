// The hub's mailbox: what a worker emits while the user-interface thread is busy arrives coalesced (newest
// state, whole talker pairs, one alert per talk group), log lines limited per sending thread with a count of
// what was left out, and nothing is reordered across a connection change.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <thread>

#include "base/HubMailbox.h"
#include "base/Signals.h"
#include "support/TestSupport.h"

using namespace orvenda;

namespace {

// Everything the mailbox hands over, as short words: "tg 262 idle=0 DL1", "start 262 DL1", "stop 262",
// "prio 2621 DL1 2", "log text", "dropped 3".
struct Received {
    // Appended to while the hub's events are processed, so the order of the entries is the order
    // of delivery, which the tests compare exactly.
    QStringList got;
    explicit Received(Signals& hub) {
        HubMailbox* m = hub.mailbox();
        // With no context object given, the lambda runs directly in whichever thread emits the
        // mailbox signal. It captures this, so the hub must emit nothing more once the Received is
        // gone. An empty call would leave a space at the end, hence trimmed().
        QObject::connect(m, &HubMailbox::tg_changed, [this](quint32 tg, bool idle, const QString& call) {
            got << QStringLiteral("tg %1 idle=%2 %3").arg(tg).arg(idle).arg(call).trimmed();
        });
        QObject::connect(m, &HubMailbox::talker_start, [this](quint32 tg, const QString& call, bool) {
            got << QStringLiteral("start %1 %2").arg(tg).arg(call);
        });
        QObject::connect(m, &HubMailbox::talker_stop,
                         [this](quint32 tg, bool) { got << QStringLiteral("stop %1").arg(tg); });
        QObject::connect(m, &HubMailbox::prio_tg_alert, [this](quint32 tg, const QString& call, int prio) {
            got << QStringLiteral("prio %1 %2 %3").arg(tg).arg(call).arg(prio);
        });
        QObject::connect(m, &HubMailbox::log, [this](const QString& text, const QString&) { got << "log " + text; });
        QObject::connect(m, &HubMailbox::dropped, [this](int n) { got << QStringLiteral("dropped %1").arg(n); });
    }
};

// Emits on a worker thread while this one does not look, then lets the hand-over run.
QStringList deliver(Signals& hub, const std::function<void()>& emits) {
    Received r(hub);
    // Joining before any event is processed makes all the emits wait together, so a case has one
    // fixed result instead of depending on thread timing.
    std::thread(emits).join();
    QCoreApplication::processEvents();
    return r.got;
}

}  // namespace

TEST(HubMailbox, CoalescesWhatWaitsInOneHandOver) {
    test::app();
    struct Case {
        const char* name;
        std::function<void(Signals&)> emits;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"one of each passes unchanged and in order",
         [](Signals& h) {
             emit h.talker_start(262, "DL1", true);
             emit h.tg_changed(262, false, "DL1");
             emit h.talker_stop(262, true);
         },
         {"start 262 DL1", "tg 262 idle=0 DL1", "stop 262"}},
        {"the newest talk-group state wins",
         [](Signals& h) {
             // The newest state wins across talk groups, not per group: 262 and 91 both give way
             // to 0. The count of what was dropped comes ahead of the events that were kept.
             emit h.tg_changed(262, false, "");
             emit h.tg_changed(91, false, "");
             emit h.tg_changed(0, true, "");
         },
         {"dropped 2", "tg 0 idle=1"}},
        {"a new start drops the whole pair before it, never a start without its stop",
         [](Signals& h) {
             // 1000 starts and 1000 stops make the 2000 dropped. LAST has no stop yet, so its
             // start has to survive.
             for (int i = 0; i < 1000; ++i) {
                 emit h.talker_start(262, QStringLiteral("N%1").arg(i), true);
                 emit h.talker_stop(262, true);
             }
             emit h.talker_start(262, "LAST", true);
         },
         {"dropped 2000", "start 262 LAST"}},
        {"a stop whose start went over before stays in front of the newer talker",
         [](Signals& h) {
             // This first stop has no start waiting with it, so it ends a talker already handed
             // over and must be kept. Only the DL2 start and stop cancel out, which makes 2.
             emit h.talker_stop(262, true);
             emit h.talker_start(262, "DL2", true);
             emit h.talker_stop(262, true);
             emit h.talker_start(262, "DL3", true);
         },
         {"dropped 2", "stop 262", "start 262 DL3"}},
        {"two stops in a row: one",
         [](Signals& h) {
             emit h.talker_stop(262, true);
             emit h.talker_stop(262, true);
         },
         {"dropped 1", "stop 262"}},
        {"priority alerts: the newest of each talk group",
         [](Signals& h) {
             // The surviving alert for 2621 takes the place of the later emit, so it comes after
             // 26298.
             emit h.prio_tg_alert(2621, "DL1", 1);
             emit h.prio_tg_alert(26298, "DL2", 2);
             emit h.prio_tg_alert(2621, "DL3", 1);
         },
         {"dropped 1", "prio 26298 DL2 2", "prio 2621 DL3 1"}},
        {"a connection change is a fence: nothing from after it is handed over before it",
         [](Signals& h) {
             // Without the fence the second state would replace the first, as in the case above
             // with three talk groups. Received does not listen to connected, so only the two
             // states show up.
             emit h.tg_changed(262, false, "");
             emit h.connected(false);
             emit h.tg_changed(0, true, "");
         },
         {"tg 262 idle=0", "tg 0 idle=1"}},
    };
    for (const Case& c : cases) {
        // A fresh hub for each case, because deliver() leaves connections behind that point to its
        // own finished Received.
        Signals hub;
        EXPECT_EQ(deliver(hub, [&] { c.emits(hub); }), c.expected) << c.name;
    }
}

TEST(HubMailbox, TheFenceKeepsTheOrderWithTheHubsOwnQueue) {
    test::app();
    Signals hub;
    Received r(hub);
    // With the hub as context, an emit from the worker is queued to the hub's thread. The
    // connection changes thus travel apart from the mailbox, and the test checks that both still
    // interleave as emitted.
    QObject::connect(&hub, &Signals::connected, &hub,
                     [&](bool up) { r.got << QStringLiteral("connected %1").arg(up); });
    std::thread([&] {
        emit hub.tg_changed(262, false, "");
        emit hub.connected(false);
        emit hub.connected(true);
        emit hub.tg_changed(0, true, "");
    }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(r.got, (QStringList{"tg 262 idle=0", "connected 0", "connected 1", "tg 0 idle=1"}));
}

TEST(HubMailbox, OnItsOwnThreadDeliversAtOnce) {
    // Emitted in the thread that owns the hub, so nothing waits: no events are processed here, and
    // both starts arrive without being merged.
    Signals hub;
    Received r(hub);
    emit hub.talker_start(262, "DL1", true);
    emit hub.talker_start(262, "DL2", true);
    EXPECT_EQ(r.got, (QStringList{"start 262 DL1", "start 262 DL2"}));
}

TEST(HubMailbox, LogLinesAreLimitedPerSendingThreadAndTheRestCounted) {
    test::app();
    Signals hub;
    // The clock stands still while the threads log, so the window cannot run out halfway, however
    // slowly they run.
    double now = 100.0;
    hub.mailbox()->set_clock([&] { return now; });
    hub.mailbox()->set_log_limit(20, 0.05);
    Received r(hub);
    const auto lines = [&](const char* who, int n) {
        for (int i = 0; i < n; ++i) emit hub.log(QStringLiteral("%1 %2").arg(who).arg(i), "info");
    };
    std::thread a(lines, "A", 200);  // ten times the limit
    std::thread b(lines, "B", 5);    // another source keeps its own share
    a.join();
    b.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(r.got.filter(QRegularExpression("^log A ")).size(), 20);
    EXPECT_EQ(r.got.filter(QRegularExpression("^log B ")).size(), 5);
    // The first lines of a window are the ones kept: 0 to 19 pass, and 20 is the first left out.
    EXPECT_TRUE(r.got.contains("log A 19"));
    EXPECT_FALSE(r.got.contains("log A 20"));
    EXPECT_FALSE(r.got.filter("more").size());

    // The count is told once the window is over, also when the source says nothing more.
    now += 0.06;
    // 200 lines less the 20 let through leave 180. The clock has moved 0.06, past the window of
    // 0.05, and no further line is logged to trigger the count.
    ASSERT_TRUE(test::wait_until([&] { return r.got.contains("log … 180 more"); }, std::chrono::seconds(2)))
        << r.got.join('\n').toStdString();
    // A new window lets lines through again, without a second count.
    r.got.clear();
    std::thread(lines, "A", 3).join();
    QCoreApplication::processEvents();
    // Comparing the whole list also shows that the count of 180 is not told again.
    EXPECT_EQ(r.got, (QStringList{"log A 0", "log A 1", "log A 2"}));
}
