/*
 * Small helpers shared by the tests: the Qt application object, polling with a deadline,
 * whole-file access, running a program and looking at the surroundings. Most report failure
 * through their return value; write_file raises a gtest failure instead.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

namespace orvenda::test {

QCoreApplication& app() {
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does. An
    // application that already exists is reused.
    static int argc = 1;
    static char name[] = "orvenda-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *instance;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    QElapsedTimer timer;
    timer.start();
    // Checked before the clock, so a condition that already holds succeeds even with a zero
    // deadline.
    while (!condition()) {
        if (timer.elapsed() > deadline.count() * DEADLINE_SCALE) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

QByteArray read_file(const QString& path) {
    QFile f(path);
    // An unreadable file looks the same as an empty one to the caller.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // ASSERT_TRUE returns from this function only; the calling test runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

int run_program(const QString& program, const QStringList& args, QByteArray* output,
                std::chrono::milliseconds deadline) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000)) return -1;
    if (!p.waitForFinished(static_cast<int>(deadline.count()))) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    if (output) *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

quint16 free_tcp_port() {
    QTcpServer server;
    // Port 0 lets the system choose; the listener closes on return, leaving the port for the
    // caller to bind.
    if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
    return server.serverPort();
}

bool in_ci() {
    return qgetenv("CI") == "true";
}

}  // namespace orvenda::test
