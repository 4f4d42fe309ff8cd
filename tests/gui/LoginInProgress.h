#pragma once

#include <QApplication>
#include <QHostAddress>
#include <QTcpServer>

#include "base/Signals.h"
#include "gui/MainWindow.h"
#include "station/Station.h"

namespace orvenda::test {

// A reflector port that accepts and never answers: a login to it stays in progress, so a window test can hand the
// station its "connected" notification itself (the station ignores one that no login of its own is waiting for).
class LoginInProgress {
public:
    LoginInProgress() { server_.listen(QHostAddress::LocalHost); }
    quint16 port() const { return server_.serverPort(); }

    // Starts the login on `window`'s station (its settings must name this port) and reports it as connected.
    static void connect(MainWindow& window) {
        window.station()->connect();
        emit window.hub()->connected(true);
        QApplication::processEvents();
        window.station()->wait_idle();  // the steps run on the station's thread
        QApplication::processEvents();
    }

private:
    QTcpServer server_;
};

}  // namespace orvenda::test
