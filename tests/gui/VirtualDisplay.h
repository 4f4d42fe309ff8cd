#pragma once

#include <sys/types.h>

#include <QString>

namespace orvenda::test {

// A private Xvfb server on a display number it picks itself (-displayfd), for tests that need a real X
// server. Start it before the QApplication and point DISPLAY at it.
class VirtualDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool start(const char* screen = "1280x900x24");
    void stop();
    bool ok() const { return pid_ > 0 && !display_.isEmpty(); }
    const QString& display() const { return display_; }  // ":N"
    const QString& error() const { return error_; }

private:
    pid_t pid_ = -1;
    QString display_;
    QString error_;
};

}  // namespace orvenda::test
