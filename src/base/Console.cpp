#include "base/Console.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <unistd.h>

#include <cerrno>
#endif

namespace orvenda {

namespace {
std::atomic<bool> g_use_stderr{false};

// Lines are written by a thread of their own: a terminal or pipe that is not read blocks that thread, never the
// one that prints, so the event loop still answers signals. What a blocked stream cannot take is counted and
// left out, and said in one line once it takes lines again.
class Writer {
public:
    static constexpr std::size_t MAX_PENDING_BYTES = 4 << 20;
    static constexpr auto EXIT_FLUSH = std::chrono::seconds(2);

    static Writer& get() {
        // Never destroyed: at exit the thread may still sit in a write to a stream nobody reads.
        static Writer* writer = [] {
            auto* w = new Writer;
            std::atexit([] { get().flush(EXIT_FLUSH); });
            return w;
        }();
        return *writer;
    }

    // `output`: the lines the operator asked for (their drops are said as a dropped event), else diagnostics.
    void write(FILE* out, QByteArray bytes, bool output) {
        std::lock_guard<std::mutex> lock(mutex_);
        int& dropped = output ? dropped_output_ : dropped_console_;
        // A stream that takes nothing meanwhile holds at most the bound; one text bigger than it still goes.
        if (pending_bytes_ > 0 && pending_bytes_ + static_cast<std::size_t>(bytes.size()) > MAX_PENDING_BYTES) {
            ++dropped;
            return;
        }
        if (dropped > 0) {
            _push(out, output ? QByteArray(R"({"event":"dropped","count":)") + QByteArray::number(dropped) + "}\n"
                              : QByteArray("… ") + QByteArray::number(dropped) + " more\n");
            dropped = 0;
        }
        _push(out, std::move(bytes));
    }

    // Waits until everything written so far is out, or the time is up.
    void flush(std::chrono::milliseconds deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait_for(lock, deadline, [this] { return queue_.empty() && !busy_; });
    }

private:
    Writer() {
        std::thread([this] { _run(); }).detach();
    }

    void _push(FILE* out, QByteArray bytes) {
        pending_bytes_ += static_cast<std::size_t>(bytes.size());
        queue_.emplace_back(out, std::move(bytes));
        wake_.notify_one();
    }

    // Past the C library's stream: a write blocked here must not hold the stream's lock, which exit takes to flush.
    static void _write_all(FILE* out, const QByteArray& bytes) {
#ifdef _WIN32
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
        std::fflush(out);
#else
        const int fd = ::fileno(out);
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // closed or broken: the line is lost, as it would be anyway
            done += n;
        }
#endif
    }

    void _run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !queue_.empty(); });
            auto [out, bytes] = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            _write_all(out, bytes);
            lock.lock();
            busy_ = false;
            pending_bytes_ -= static_cast<std::size_t>(bytes.size());
            if (queue_.empty()) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::pair<FILE*, QByteArray>> queue_;
    std::size_t pending_bytes_ = 0;
    bool busy_ = false;
    int dropped_output_ = 0;
    int dropped_console_ = 0;
};
}  // namespace

void console_use_stderr(bool on) {
    g_use_stderr = on;
}

bool is_bidi_control(char16_t u) {
    return (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069) || u == 0x200e || u == 0x200f || u == 0x061c;
}

QString strip_bidi(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!is_bidi_control(c.unicode())) out += c;
    return out;
}

QString printable(const QString& text) {
    QString out = strip_bidi(text);
    for (QChar& c : out) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != '\t') || (u >= 0x7f && u <= 0x9f)) c = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

void output_text(const QString& text) {
    Writer::get().write(stdout, text.toUtf8(), true);
}

void output_line(const QString& line) {
    Writer::get().write(stdout, printable(line).toUtf8() + '\n', true);
}

void console_line(const QString& text) {
    Writer::get().write(g_use_stderr ? stderr : stdout, printable(text).toUtf8() + '\n', false);
}

void console_flush() {
    Writer::get().flush(std::chrono::milliseconds(Writer::EXIT_FLUSH));
}

}  // namespace orvenda
