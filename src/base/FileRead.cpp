#include "base/FileRead.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/Console.h"

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#endif

namespace orvenda {

namespace {

std::string too_large_text(std::size_t max_bytes) {
    if (max_bytes >= 1024 * 1024)
        return "Datei zu groß (mehr als " + std::to_string(max_bytes / (1024 * 1024)) + " MB)";
    return "Datei zu groß (mehr als " + std::to_string(max_bytes) + " Bytes)";
}

}  // namespace

#ifdef _WIN32

FileRead read_file_bounded(const std::string& path, std::size_t max_bytes, int) {
    FileRead out;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        out.error = std::strerror(errno);
        return out;
    }
    out.regular = true;
    std::string data;
    char buf[65536];
    while (in) {
        in.read(buf, sizeof buf);
        data.append(buf, static_cast<std::size_t>(in.gcount()));
        if (data.size() > max_bytes) {
            out.error = too_large_text(max_bytes);
            out.too_large = true;
            return out;
        }
    }
    if (in.bad()) {
        out.error = "Lesefehler";
        return out;
    }
    out.bytes = std::move(data);
    return out;
}

#else

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

FileRead read_file_bounded(const std::string& path, std::size_t max_bytes, int pipe_wait_ms) {
    FileRead out;
    // Opening a FIFO without a writer would block for good; without O_NONBLOCK nothing could time out.
    Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (f.fd < 0) {
        out.error = std::strerror(errno);
        return out;
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) {
        out.error = std::strerror(errno);
        return out;
    }
    if (S_ISDIR(st.st_mode)) {
        out.error = "ist ein Ordner, keine Datei";
        return out;
    }
    out.regular = S_ISREG(st.st_mode);
    if (out.regular && static_cast<unsigned long long>(st.st_size) > max_bytes) {
        out.error = too_large_text(max_bytes);
        out.too_large = true;
        return out;
    }
    const bool pipe = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
    if (!pipe) ::fcntl(f.fd, F_SETFL, ::fcntl(f.fd, F_GETFL) & ~O_NONBLOCK);

    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    bool noticed = false;
    std::string data;
    char buf[65536];
    for (;;) {
        if (pipe) {
            const long long waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
            if (waited >= pipe_wait_ms) {
                out.error = "keine Daten aus der Pipe nach " + std::to_string(pipe_wait_ms / 1000) +
                            " s (schreibt niemand hinein?)";
                return out;
            }
            long long slice = pipe_wait_ms - waited;
            if (!noticed) slice = std::min(slice, std::max(PIPE_NOTICE_MS - waited, 0LL));
            pollfd p{f.fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(slice));
            if (ready < 0 && errno != EINTR) {
                out.error = std::strerror(errno);
                return out;
            }
            if (ready <= 0) {
                if (!noticed && waited + slice >= PIPE_NOTICE_MS) {
                    noticed = true;
                    console_line(
                        QStringLiteral("⏳ Warte auf Daten aus %1 …").arg(QString::fromLocal8Bit(path.c_str())));
                }
                continue;
            }
        }
        const ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            out.error = errno == EISDIR ? "ist ein Ordner, keine Datei" : std::strerror(errno);
            return out;
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
        if (data.size() > max_bytes) {
            out.error = too_large_text(max_bytes);
            out.too_large = true;
            return out;
        }
    }
    out.bytes = std::move(data);
    return out;
}

#endif

}  // namespace orvenda
