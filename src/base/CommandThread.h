#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace orvenda {

// One thread that runs posted commands one after another, in the order posted. Posting returns at once, so
// the window's thread never waits on the network or on a join. Owned by one object; stop() (or the
// destructor) runs what is queued, ends the loop and joins it.
class CommandThread {
public:
    CommandThread();
    ~CommandThread();
    CommandThread(const CommandThread&) = delete;
    CommandThread& operator=(const CommandThread&) = delete;

    // Queues cmd; ignored once stop() has begun.
    void post(std::function<void()> cmd);
    // Runs the queued commands, then ends and joins the loop. From inside a command it only ends the loop.
    void stop();
    // Blocks until every command posted before this call has run (tests and shutdown; not for the window).
    void wait_idle();
    bool on_this_thread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void _loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    bool busy_ = false;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace orvenda
