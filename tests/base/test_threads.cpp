#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/CommandThread.h"
#include "base/ThreadSet.h"
#include "support/TestSupport.h"

using namespace orvenda;

TEST(CommandThread, RunsCommandsInOrderOffTheCallerAndDrainsOnStop) {
    std::vector<int> seen;
    std::thread::id runner;
    {
        CommandThread t;
        for (int i = 0; i < 100; ++i)
            t.post([&, i] {
                seen.push_back(i);
                runner = std::this_thread::get_id();
            });
        t.stop();                             // what was queued still runs
        t.post([&] { seen.push_back(-1); });  // ignored after stop
    }
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_NE(runner, std::this_thread::get_id());
}

TEST(CommandThread, PostReturnsAtOnceWhileACommandBlocksAndSurvivesAThrowingCommand) {
    CommandThread t;
    std::atomic<bool> release{false}, after{false};
    t.post([&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    t.post([] { throw std::runtime_error("boom"); });
    t.post([&] { after = true; });
    EXPECT_FALSE(after.load());  // the poster was not held up by the blocked command
    release = true;
    t.wait_idle();
    EXPECT_TRUE(after.load());
}

TEST(CommandThread, StopFromInsideACommandEndsTheLoopWithoutSelfJoin) {
    auto t = std::make_unique<CommandThread>();
    std::atomic<bool> release{false}, ran{false};
    // Held until both are queued: a stop that ran first would rightly refuse the second post.
    t->post([&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    t->post([&] { t->stop(); });
    t->post([&] { ran = true; });
    release = true;
    t->wait_idle();
    t.reset();                // joins the finished loop
    EXPECT_TRUE(ran.load());  // queued before the stop, so it still ran
}

TEST(ThreadSet, JoinsFinishedThreadsAndKeepsSlowOnesUntilTheyEnd) {
    ThreadSet set;
    std::atomic<bool> release{false};
    set.start([] {});
    set.start([&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    set.join_except_current(0.05);
    EXPECT_EQ(set.size(), 1u);  // the slow one is kept, not detached
    release = true;
    set.join_all();
    EXPECT_EQ(set.size(), 0u);
}

TEST(ThreadSet, StopAllWakesEveryLoopThroughItsOwnToken) {
    ThreadSet set;
    std::atomic<int> ended{0};
    for (int i = 0; i < 3; ++i)
        set.start([&](const StopToken& token) {
            while (!token.sleep_for(std::chrono::seconds(30))) {
            }
            ++ended;
        });
    const auto t0 = std::chrono::steady_clock::now();
    set.stop_all();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));  // woken, not timed out
    EXPECT_EQ(ended.load(), 3);
    EXPECT_EQ(set.size(), 0u);
}

// A connection's receive loop cleans up after a loss (joining its siblings) just as the owner goes away (joining
// them all, that loop included). Run in a child whose alarm turns a deadlock into a failure instead of a hang.
TEST(ThreadSetDeathTest, AMemberJoiningItsSiblingsWhileTheOwnerJoinsAllDoesNotDeadlock) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(10);
            ThreadSet set;
            std::atomic<bool> owner_joining{false};
            set.start([&] {
                while (!owner_joining) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                set.join_except_current(0.2);
            });
            owner_joining = true;
            set.join_all();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ThreadSetDeathTest, JoiningFromOneOfItsOwnThreadsIsFatalInsteadOfADetach) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto set = std::make_unique<ThreadSet>();
            std::atomic<bool> go{false};
            set->start([&] {
                while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                set->join_all();  // as a destructor running on a worker would
            });
            go = true;
            std::this_thread::sleep_for(std::chrono::seconds(5));
        },
        "joined from one of its own threads");
}

// A loop that hangs in a library call, as a stuck audio or MIDI driver does; it owns what it counts with.
struct HungLoop {
    std::atomic<bool> unblock{false};
    std::atomic<int> guarded_runs{0};
    std::atomic<bool> finished{false};
};

std::function<void(const StopToken&)> hung_body(std::shared_ptr<HungLoop> hung) {
    return [hung](const StopToken& token) {
        token.guard([&] { ++hung->guarded_runs; });
        while (!hung->unblock) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // deaf to the token
        token.guard([&] { ++hung->guarded_runs; });
        hung->finished = true;
    };
}

TEST(LoopThread, HungLoopIsReleasedAndCannotReachSharedStateOrTheNextLoop) {
    auto hung = std::make_shared<HungLoop>();
    LoopThread loop;
    loop.start(hung_body(hung));
    ASSERT_TRUE(test::wait_until([&] { return hung->guarded_runs == 1; }));
    EXPECT_TRUE(loop.active());
    EXPECT_FALSE(loop.stop(std::chrono::milliseconds(50)));  // still hanging: released, not joined
    EXPECT_FALSE(loop.active());

    // The next loop has a token of its own: the stop of the old one does not end it.
    std::atomic<int> passes{0};
    loop.start([&](const StopToken& token) {
        while (!token.stop_requested()) {
            token.guard([&] { ++passes; });
            token.sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_TRUE(test::wait_until([&] { return passes > 5; }));
    EXPECT_TRUE(loop.active());

    hung->unblock = true;  // the old loop wakes up with the new one running
    ASSERT_TRUE(test::wait_until([&] { return hung->finished.load(); }));
    EXPECT_EQ(hung->guarded_runs, 1);  // its guarded section after the release never ran
    EXPECT_TRUE(loop.active());
    EXPECT_TRUE(loop.stop(std::chrono::seconds(5)));
}

TEST(LoopThread, StopFromInsideTheLoopDoesNotJoinItself) {
    LoopThread loop;
    std::atomic<bool> returned{false};
    loop.start([&](const StopToken& token) {
        EXPECT_FALSE(loop.stop(std::chrono::seconds(1)));  // cannot wait for itself
        EXPECT_TRUE(token.stop_requested());
        returned = true;
    });
    ASSERT_TRUE(test::wait_until([&] { return returned.load(); }));
    EXPECT_TRUE(loop.stop(std::chrono::seconds(5)));
}
