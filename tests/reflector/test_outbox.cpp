// Notifications gathered under the client's lock reach the hub in the order the state changed, from any thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/Signals.h"
#include "reflector/Outbox.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::reflector;

namespace {

struct Heard {
    std::mutex mutex;
    QStringList lines;
    void add(const QString& s) {
        std::lock_guard<std::mutex> lock(mutex);
        lines << s;
    }
    QStringList get() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
};

}  // namespace

TEST(Outbox, AnOutboxFilledLaterWaitsForTheOneFilledFirst) {
    test::app();
    Signals hub;
    Heard heard;
    QObject::connect(
        &hub, &Signals::log, &hub, [&](const QString& m, const QString&) { heard.add(m); }, Qt::DirectConnection);
    OutboxOrder order;
    std::mutex state;
    std::atomic<bool> second_filled{false};
    std::thread later;
    {
        // The receive thread found no talker and made one up; before it emits, the control thread takes the
        // lock, records the real talker and leaves. The made-up start must still arrive first.
        Outbox first(&hub, &order);
        {
            std::lock_guard<std::mutex> lock(state);
            first.log("made-up start", "info");
        }
        later = std::thread([&] {
            Outbox second(&hub, &order);
            {
                std::lock_guard<std::mutex> lock(state);
                second.log("real start", "info");
            }
            second_filled = true;
        });
        ASSERT_TRUE(test::wait_until([&] { return second_filled.load(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(heard.get().isEmpty()) << "the later outbox emitted before the earlier one";
    }
    later.join();
    EXPECT_EQ(heard.get(), (QStringList{"made-up start", "real start"}));
}

TEST(Outbox, EmptyAndNestedOutboxesNeverWait) {
    test::app();
    Signals hub;
    Heard heard;
    OutboxOrder order;
    // A receiver called back on the emitting thread fills an outbox of its own: it emits at once.
    QObject::connect(
        &hub, &Signals::log, &hub,
        [&](const QString& m, const QString&) {
            heard.add(m);
            if (m == "outer") {
                Outbox inner(&hub, &order);
                inner.log("inner", "info");
            }
        },
        Qt::DirectConnection);
    { Outbox unused(&hub, &order); }
    {
        Outbox outer(&hub, &order);
        outer.log("outer", "info");
        // One made while the outer still waits for its emit (a send helper with its own outbox).
        {
            Outbox helper(&hub, &order);
            helper.log("helper", "info");
        }
    }
    {
        Outbox after(&hub, &order);
        after.log("after", "info");
    }
    EXPECT_EQ(heard.get(), (QStringList{"helper", "outer", "inner", "after"}));
}
