#include "base/ThreadSet.h"

#include <cstdio>
#include <cstdlib>

namespace orvenda {

// ---------------------------------------------------------------- StopToken

StopToken::StopToken() : s_(std::make_shared<State>()) {}

bool StopToken::sleep_for(std::chrono::milliseconds d) const {
    std::unique_lock<std::mutex> lock(s_->wait_mutex);
    return s_->wake.wait_for(lock, d, [this] { return s_->stop.load(); });
}

void StopToken::request_stop() const {
    {
        std::lock_guard<std::mutex> lock(s_->wait_mutex);
        s_->stop = true;
    }
    s_->wake.notify_all();
}

void StopToken::release() const {
    request_stop();
    std::lock_guard<std::recursive_mutex> lock(s_->gate);
    s_->released = true;
}

bool StopToken::released() const {
    std::lock_guard<std::recursive_mutex> lock(s_->gate);
    return s_->released;
}

// ---------------------------------------------------------------- ThreadSet

struct ThreadSet::EndJoin {
    ThreadSet* set;
    ~EndJoin() { set->_end_join(); }
};

void ThreadSet::start(std::function<void()> body) {
    start([body = std::move(body)](const StopToken&) { body(); });
}

void ThreadSet::start(std::function<void(const StopToken&)> body) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    StopToken token;
    std::thread th([body = std::move(body), done, token] {
        body(token);
        done->store(true);
    });
    std::lock_guard<std::mutex> lock(mutex_);
    // Reap finished threads so the list stays short over many connections.
    const auto self = std::this_thread::get_id();
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->done->load() && it->thread.get_id() != self) {
            it->thread.join();
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    entries_.push_back({std::move(th), std::move(done), std::move(token)});
}

bool ThreadSet::_begin_join(const std::chrono::duration<double>* wait) {
    std::unique_lock<std::mutex> lock(join_mutex_);
    const auto free = [this] { return !joining_; };
    if (!wait)
        join_free_.wait(lock, free);
    else if (!join_free_.wait_for(lock, *wait, free))
        return false;
    joining_ = true;
    return true;
}

void ThreadSet::_end_join() {
    {
        std::lock_guard<std::mutex> lock(join_mutex_);
        joining_ = false;
    }
    join_free_.notify_all();
}

void ThreadSet::join_except_current(double timeout) {
    // Someone else joining for longer than we would wait: those threads are theirs to join.
    const std::chrono::duration<double> wait(timeout);
    if (!_begin_join(&wait)) return;
    const EndJoin end{this};
    std::vector<Entry> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        taken.swap(entries_);
    }
    const auto self = std::this_thread::get_id();
    std::vector<Entry> keep;
    for (Entry& e : taken) {
        if (e.thread.get_id() == self) {
            keep.push_back(std::move(e));
            continue;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
        while (!e.done->load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (e.done->load())
            e.thread.join();
        else
            keep.push_back(std::move(e));  // joined later; never detached while it may still use the owner
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (Entry& e : keep) entries_.push_back(std::move(e));
}

void ThreadSet::join_all() {
    if (on_member_thread()) {
        // Joining ourselves is impossible and detaching would let this thread run on inside a destroyed owner.
        std::fputs("ThreadSet: owner joined from one of its own threads\n", stderr);
        std::abort();
    }
    _begin_join(nullptr);
    const EndJoin end{this};
    std::vector<Entry> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        taken.swap(entries_);
    }
    for (Entry& e : taken)
        if (e.thread.joinable()) e.thread.join();
}

void ThreadSet::request_stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& e : entries_) e.token.request_stop();
}

void ThreadSet::stop_all() {
    request_stop();
    join_all();
}

std::size_t ThreadSet::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

bool ThreadSet::on_member_thread() const {
    const auto self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& e : entries_)
        if (e.thread.get_id() == self) return true;
    return false;
}

// ---------------------------------------------------------------- LoopThread

namespace {
// The loop running on this thread, known to the thread itself: thread_ is assigned by the owner only after the
// loop has started, so the loop cannot read it.
thread_local const void* current_loop = nullptr;
}  // namespace

bool LoopThread::on_loop_thread() const {
    return finish_ && current_loop == finish_.get();
}

void LoopThread::start(std::function<void(const StopToken&)> body) {
    if (thread_.joinable()) stop(std::chrono::milliseconds::max());
    token_ = StopToken();
    finish_ = std::make_shared<Finish>();
    thread_ = std::thread([body = std::move(body), token = token_, finish = finish_] {
        current_loop = finish.get();
        body(token);
        {
            std::lock_guard<std::mutex> lock(finish->mutex);
            finish->done = true;
        }
        finish->cv.notify_all();
    });
}

void LoopThread::request_stop() {
    token_.request_stop();
}

bool LoopThread::stop(std::chrono::milliseconds wait) {
    token_.request_stop();
    if (on_loop_thread()) return false;  // the loop ends on return; a later start() or stop() joins it
    if (!thread_.joinable()) return true;
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(finish_->mutex);
        if (wait == std::chrono::milliseconds::max())
            finish_->cv.wait(lock, [this] { return finish_->done; });
        else
            finish_->cv.wait_for(lock, wait, [this] { return finish_->done; });
        done = finish_->done;
    }
    if (done) {
        thread_.join();
        return true;
    }
    // Released, the loop holds only its own copies and the token; it may run on without reaching anything shared.
    token_.release();
    thread_.detach();
    return false;
}

bool LoopThread::active() const {
    if (!thread_.joinable() || token_.stop_requested()) return false;
    std::lock_guard<std::mutex> lock(finish_->mutex);
    return !finish_->done;
}

}  // namespace orvenda
