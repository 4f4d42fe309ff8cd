#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <string>

namespace orvenda::test {

// A Qt application object for tests that need an event loop or Qt file helpers.
QCoreApplication& app();

// ThreadSanitizer runs our code several times slower: deadlines stretch by this factor in that build, and figures
// about timing quality (correlation, latency) are left to the normal build to check.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool THREAD_CHECKED = true;
inline constexpr int DEADLINE_SCALE = 4;
#else
inline constexpr bool THREAD_CHECKED = false;
inline constexpr int DEADLINE_SCALE = 1;
#endif

// Polls the condition while running the event loop; false when the deadline (stretched, see DEADLINE_SCALE)
// passes first.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(5));

QByteArray read_file(const QString& path);
// Runs a program (a peer script, a command-line tool) to its end; returns its exit code, -1 when it did not finish.
int run_program(const QString& program, const QStringList& args, QByteArray* output = nullptr,
                std::chrono::milliseconds deadline = std::chrono::seconds(120));

// A TCP port on 127.0.0.1 that nothing listens on right now.
quint16 free_tcp_port();

// CI must have every peer; elsewhere a test may skip when its peer is missing.
bool in_ci();
void write_file(const QString& path, const QByteArray& bytes);

}  // namespace orvenda::test

// Use in a test body or SetUp: fails in CI, skips elsewhere, with the reason.
#define ORVENDA_REQUIRE_PEER(available, reason)                                   \
    do {                                                                          \
        if (!(available)) {                                                       \
            if (::orvenda::test::in_ci()) FAIL() << "peer missing: " << (reason); \
            GTEST_SKIP() << "peer missing: " << (reason);                         \
        }                                                                         \
    } while (0)
