#include "base/CommandThread.h"

#include <cstdio>
#include <exception>

namespace orvenda {

CommandThread::CommandThread() : thread_([this] { _loop(); }) {}

CommandThread::~CommandThread() {
    stop();
}

void CommandThread::post(std::function<void()> cmd) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        queue_.push_back(std::move(cmd));
    }
    wake_.notify_one();
}

void CommandThread::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (on_this_thread() || !thread_.joinable()) return;
    thread_.join();
}

void CommandThread::wait_idle() {
    if (on_this_thread()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return (queue_.empty() && !busy_) || finished_; });
}

void CommandThread::_loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) break;  // stopping, and everything queued has run
        std::function<void()> cmd = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        try {
            cmd();
        } catch (const std::exception& e) {
            // A failing command must not end the loop; the command reports its own failures on the hub.
            std::fprintf(stderr, "orvenda: command failed: %s\n", e.what());
        }
        lock.lock();
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
    busy_ = false;
    finished_ = true;
    idle_.notify_all();
}

}  // namespace orvenda
