/*
 * Checks how Signals notifications reach their receivers across threads, and also the shared
 * constants and the library probes. Qt chooses the delivery when a signal is emitted: on the
 * receiver's own thread it is a direct call, from another thread the arguments are copied and
 * queued. A queued call needs the receiving thread's event loop, so the tests with workers wait
 * after joining them.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <thread>
#include <vector>

#include "app/Probes.h"
#include "base/Constants.h"
#include "base/Signals.h"
#include "support/TestSupport.h"

using namespace orvenda;

TEST(Signals, QueuedFromWorkerThreadsInPerThreadOrderWithWholeArguments) {
    test::app();
    Signals hub;
    QObject receiver;  // lives on this (the user-interface) thread
    std::vector<std::pair<QString, QString>> lines;
    // The receiver object is what makes the calls queue to this thread. Without it the lambda
    // would run on both workers and change the unlocked vector from two threads.
    QObject::connect(&hub, &Signals::log, &receiver,
                     [&](const QString& text, const QString& level) { lines.emplace_back(text, level); });
    constexpr int PER_THREAD = 500;
    auto emitter = [&](const QString& who) {
        for (int i = 0; i < PER_THREAD; ++i)
            emit hub.log(QStringLiteral("%1 line %2 with a long enough text to tear if it were shared").arg(who).arg(i),
                         who);
    };
    std::thread a(emitter, QStringLiteral("A"));
    std::thread b(emitter, QStringLiteral("B"));
    a.join();
    b.join();
    // The joins only prove that all 1000 signals were emitted, not that they were delivered.
    ASSERT_TRUE(test::wait_until([&] { return lines.size() == 2 * PER_THREAD; }));
    int next_a = 0, next_b = 0;
    for (const auto& [text, level] : lines) {
        // The workers may interleave freely, as in A0, B0, A1, so each has a counter of its own.
        int& next = level == QLatin1String("A") ? next_a : next_b;
        EXPECT_EQ(text,
                  QStringLiteral("%1 line %2 with a long enough text to tear if it were shared").arg(level).arg(next));
        ++next;
    }
}

TEST(Signals, JsonArgumentsArriveAsCopies) {
    test::app();
    Signals hub;
    QObject receiver;
    Json received;
    QObject::connect(&hub, &Signals::mqtt_active_tg, &receiver, [&](quint32 tg, const Json& clients) {
        received = Json{{"tg", tg}, {"clients", clients}};
    });
    std::thread worker([&] {
        Json clients = Json::array({"N0CALL", "DL1ABC"});
        emit hub.mqtt_active_tg(262, clients);
        clients.clear();  // the sender's copy changes after emitting
    });
    worker.join();
    ASSERT_TRUE(test::wait_until([&] { return !received.is_null(); }));
    // The expected text has tg before clients, so Json must keep insertion order instead of
    // sorting its keys.
    EXPECT_EQ(received.dump(), R"({"tg":262,"clients":["N0CALL","DL1ABC"]})");
}

TEST(Signals, SameThreadDeliveryIsImmediate) {
    Signals hub;
    bool got = false;
    // With no receiver object the lambda is called directly in the emitting thread, so no event
    // loop is needed.
    QObject::connect(&hub, &Signals::connected, [&](bool up) { got = up; });
    emit hub.connected(true);
    EXPECT_TRUE(got);
}

TEST(Constants, SharedValues) {
    EXPECT_EQ(FRAME_BYTES, 640);
    EXPECT_EQ(OPUS_SILENCE.size(), 21u);
    EXPECT_EQ(OPUS_SILENCE[0], 0x78);
    for (std::size_t i = 1; i < OPUS_SILENCE.size(); ++i) EXPECT_EQ(OPUS_SILENCE[i], 0);
    EXPECT_STREQ(BUILD_VERSION, "V" ORVENDA_VERSION);
    EXPECT_TRUE(BUILD_INFO.contains(QStringLiteral("Orvenda · V" ORVENDA_VERSION)));
    EXPECT_EQ(COLORS.value("bg"), "#0e0e16");
    EXPECT_EQ(COLORS.size(), 13);
}

TEST(Probes, CodecAndMqttLibrariesAreUsableHere) {
    // Both libraries are build dependencies, so on a working install their probes must succeed.
    run_probes();
    EXPECT_TRUE(HAS_OPUS);
    EXPECT_TRUE(HAS_MQTT);
}
