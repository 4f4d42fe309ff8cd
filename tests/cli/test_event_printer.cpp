/*
 * Emits notifications on a Signals hub and checks the text lines that EventPrinter passes to the
 * callback each test gives it, which appends them to a list. Three tests emit from a worker
 * thread, join it, and wait for an exact number of lines before comparing; the filter test emits
 * on its own thread and compares at once. One test emits nothing and compares the printer's event
 * names with the hub's own signals.
 */
#include <gtest/gtest.h>

#include <QMetaMethod>
#include <thread>

#include "base/Signals.h"
#include "cli/EventPrinter.h"
#include "support/TestSupport.h"

using namespace orvenda;

TEST(EventPrinter, LogLinesAndJsonEventLines) {
    test::app();
    Signals hub;
    QStringList lines;
    // The set chooses the JSON events and the bool separately lets log lines through: "log" is not
    // among all_events(), yet the line appears here because the flag is true.
    EventPrinter printer(&hub, EventPrinter::all_events(), true, [&](const QString& l) { lines << l; });
    std::thread worker([&] {
        emit hub.log("✅ Auth OK (ID: 7)", "ok");
        emit hub.talker_start(262, "N0CALL", true);
        emit hub.mqtt_active_tg(91, Json::array({"DL1ABC"}));
        emit hub.midi_ptt(true);
    });
    worker.join();
    // Must stop the test on failure, since the indexing below needs all four lines to exist.
    ASSERT_TRUE(test::wait_until([&] { return lines.size() == 4; }));
    EXPECT_EQ(lines[0], "[ok] ✅ Auth OK (ID: 7)");
    EXPECT_EQ(lines[1], R"({"event":"talker_start","tg":262,"call":"N0CALL","our_tg":true})");
    EXPECT_EQ(lines[2], R"({"event":"mqtt_active_tg","tg":91,"clients":["DL1ABC"]})");
    EXPECT_EQ(lines[3], R"({"event":"midi_ptt","pressed":true})");
}

TEST(EventPrinter, TalkGroupsAboveTheSignedRangeKeepTheirValue) {
    test::app();
    Signals hub;
    QStringList lines;
    EventPrinter printer(&hub, EventPrinter::all_events(), false, [&](const QString& l) { lines << l; });
    // Across threads, as the reflector and the brokers deliver them.
    std::thread worker([&] {
        // 3000000000 exceeds 2147483647, so a detour through a signed 32-bit value would print
        // -1294967296; likewise 4294967295 below would become -1.
        emit hub.tg_changed(3000000000U, false, "N0CALL");
        emit hub.talker_stop(4294967295U, true);
        emit hub.mqtt_active_tg(2147483648U, Json::array());
        emit hub.tg_member_changed(3000000000U, "N0CALL", true);
        emit hub.qsy_request(3000000000U);
        emit hub.prio_tg_alert(3000000000U, "N0CALL", 2);
    });
    worker.join();
    ASSERT_TRUE(test::wait_until([&] { return lines.size() == 6; }));
    // The talker and alert notifications come through the hub's mailbox, ahead of the others: compared as a set.
    lines.sort();
    QStringList expected = {R"({"event":"tg_changed","tg":3000000000,"idle":false,"call":"N0CALL"})",
                            R"({"event":"talker_stop","tg":4294967295,"our_tg":true})",
                            R"({"event":"mqtt_active_tg","tg":2147483648,"clients":[]})",
                            R"({"event":"tg_member_changed","tg":3000000000,"call":"N0CALL","joined":true})",
                            R"({"event":"qsy_request","tg":3000000000})",
                            R"({"event":"prio_tg_alert","tg":3000000000,"call":"N0CALL","priority":2})"};
    expected.sort();
    EXPECT_EQ(lines, expected);
}

TEST(EventPrinter, FilterSelectsEventsAndLog) {
    Signals hub;
    QStringList lines;
    EventPrinter printer(&hub, {"mqtt_status"}, false, [&](const QString& l) { lines << l; });
    emit hub.log("hidden", "info");
    emit hub.connected(true);
    emit hub.mqtt_status("connected");
    // One exact line also proves that the log text and the connected event were held back.
    EXPECT_EQ(lines, QStringList{R"({"event":"mqtt_status","status":"connected"})"});
}

TEST(EventPrinter, KnowsEveryNotificationOfTheHub) {
    // A notification added to the hub must be added to the printer too.
    std::set<std::string> hub_signals;
    const QMetaObject& meta = Signals::staticMetaObject;
    // Starting at methodOffset() skips the signals inherited from QObject, such as destroyed,
    // which the printer need not know.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        if (meta.method(i).methodType() == QMetaMethod::Signal) hub_signals.insert(meta.method(i).name().toStdString());
    // Log lines have their own switch in the constructor, so the name is left out of the
    // comparison.
    hub_signals.erase("log");
    EXPECT_EQ(hub_signals, EventPrinter::all_events());
}

TEST(EventPrinter, SaysHowManyNotificationsWereCoalesced) {
    test::app();
    Signals hub;
    QStringList lines;
    EventPrinter printer(&hub, EventPrinter::all_events(), false, [&](const QString& l) { lines << l; });
    std::thread worker([&] {
        // 50 rounds of start and stop make 100 notifications; the newest of each kind survives
        // (N49 for the start), so 98 are reported as dropped.
        for (int i = 0; i < 50; ++i) {
            emit hub.talker_start(262, QStringLiteral("N%1").arg(i), true);
            emit hub.talker_stop(262, true);
        }
    });
    worker.join();  // all of it waits in one hand-over
    ASSERT_TRUE(test::wait_until([&] { return lines.size() == 3; }));
    EXPECT_EQ(lines, (QStringList{R"({"event":"dropped","count":98})",
                                  R"({"event":"talker_start","tg":262,"call":"N49","our_tg":true})",
                                  R"({"event":"talker_stop","tg":262,"our_tg":true})"}));
}
