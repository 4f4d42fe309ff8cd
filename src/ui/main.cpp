#include <QApplication>

#include "app/QuitOnSignal.h"
#include "app/Startup.h"
#include "ui/MainWindow.h"

int main(int argc, char* argv[]) {
    orvenda::run_startup({});
    QApplication app(argc, argv);
    orvenda::quit_on_termination_signals();
    orvenda::MainWindow window;
    // Keyboard PTT and list navigation need every key press of every window.
    app.installEventFilter(&window);
    window.show();
    const int rc = app.exec();
    window.close();
    return rc;
}
