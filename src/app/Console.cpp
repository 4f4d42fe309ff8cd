#include "app/Console.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace orvenda {

namespace {
std::mutex g_console_mutex;
std::atomic<bool> g_use_stderr{false};
}  // namespace

void console_use_stderr(bool on) {
    g_use_stderr = on;
}

void console_line(const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::lock_guard<std::mutex> lock(g_console_mutex);
    FILE* out = g_use_stderr ? stderr : stdout;
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
    std::fflush(out);
}

}  // namespace orvenda
