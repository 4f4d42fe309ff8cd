#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvenda {

// Shared by an owner and one of its loops. stop_requested() asks the loop to end. guard() runs a piece of the
// loop that touches shared state (the owner, the hub, a buffer) only while the owner still holds the loop: once
// the owner has released a loop that hangs in a library call, no guarded section runs again, so the loop can be
// left to finish on its own without reaching anything that may be gone by then.
class StopToken {
public:
    StopToken();

    bool stop_requested() const { return s_->stop.load(); }
    // Waits up to d; returns at once with true when stop is requested meanwhile.
    bool sleep_for(std::chrono::milliseconds d) const;

    // Runs f unless the loop has been released; false (f not run) when it has.
    template <class F>
    bool guard(F&& f) const {
        std::lock_guard<std::recursive_mutex> lock(s_->gate);
        if (s_->released) return false;
        f();
        return true;
    }
    bool released() const;

    void request_stop() const;
    // Requests stop and waits for a guarded section in progress; no guarded section runs after this returns.
    void release() const;

private:
    struct State {
        std::atomic<bool> stop{false};
        std::mutex wait_mutex;
        std::condition_variable wake;
        // Recursive: a section that emits may reach, through a direct connection, the owner that releases it.
        mutable std::recursive_mutex gate;
        bool released = false;
    };
    std::shared_ptr<State> s_;
};

// Worker threads owned by one object, each with its own stop token. A thread is joined once it has finished;
// one that does not finish in time is kept and joined later (at the latest by the destructor), never detached.
// The owner must not be destroyed on one of its own threads: that thread would return into a destroyed object,
// so join_all() treats it as a fatal fault instead of detaching.
class ThreadSet {
public:
    ThreadSet() = default;
    ~ThreadSet() { stop_all(); }
    ThreadSet(const ThreadSet&) = delete;
    ThreadSet& operator=(const ThreadSet&) = delete;

    void start(std::function<void()> body);
    void start(std::function<void(const StopToken&)> body);
    // Joins every thread except the calling one, waiting at most timeout seconds for each.
    void join_except_current(double timeout);
    void join_all();
    // Requests stop on every token, then joins all.
    void stop_all();
    void request_stop();
    std::size_t size() const;
    bool on_member_thread() const;

private:
    // One joiner at a time, so no thread escapes a join while another holds the list. A member that joins its
    // siblings while the owner joins them all (and so waits for that member) gives up after its wait instead of
    // deadlocking. (A condition, not a timed mutex: the thread checker cannot see a timed mutex's lock.)
    bool _begin_join(const std::chrono::duration<double>* wait);
    void _end_join();

    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
        StopToken token;
    };
    struct EndJoin;  // ends the join when the joining function leaves, however it leaves

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::mutex join_mutex_;
    std::condition_variable join_free_;
    bool joining_ = false;
};

// The one thread of a single loop. stop() asks the loop to end and joins it; a loop hung inside a library call is
// released (see StopToken) and left to finish on its own after the wait. A new start() always gets a fresh token,
// so a loop left behind never sees the next loop's flag.
class LoopThread {
public:
    LoopThread() = default;
    // Stops with the given wait; a loop still hanging then is released.
    explicit LoopThread(std::chrono::milliseconds destroy_wait) : destroy_wait_(destroy_wait) {}
    ~LoopThread() { stop(destroy_wait_); }
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;

    // The previous loop must have been stopped; start() stops it (waiting without limit) when it was not.
    void start(std::function<void(const StopToken&)> body);
    // Returns at once; the loop ends at its next check.
    void request_stop();
    // True when the loop ended (or none ran) and was joined; false when it still hung after wait and was released.
    bool stop(std::chrono::milliseconds wait);
    // A loop was started, has not been asked to stop and has not ended.
    bool active() const;
    bool on_loop_thread() const;

private:
    struct Finish {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    std::chrono::milliseconds destroy_wait_{std::chrono::milliseconds::max()};
    std::thread thread_;
    StopToken token_;
    std::shared_ptr<Finish> finish_;
};

}  // namespace orvenda
