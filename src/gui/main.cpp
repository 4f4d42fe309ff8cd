#include <QApplication>
#include <QTimer>
#include <cstring>

#include "app/Startup.h"
#include "base/QuitOnSignal.h"
#include "gui/MainWindow.h"

int main(int argc, char* argv[]) {
    // --network FILE: this installation file instead of the searched ones; --connect: connect once shown
    // (the demo network starts the window ready to listen).
    orvenda::StartupOptions options;
    bool connect_at_start = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--network") == 0 && i + 1 < argc)
            options.network_path = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--connect") == 0)
            connect_at_start = true;
    }
    orvenda::run_startup(options);
    // The window draws with the raster engine only. Without this the platform prepares OpenGL for every
    // window, which loads the GL driver (a software one with its compiler where there is no GPU): 50 MB resident.
    QApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QApplication app(argc, argv);
    orvenda::quit_on_termination_signals();
    orvenda::MainWindow window;
    // Keyboard PTT and list navigation need every key press of every window.
    app.installEventFilter(&window);
    window.show();
    if (connect_at_start) QTimer::singleShot(0, &window, [&window] { window.toggle_connection(); });
    const int rc = app.exec();
    window.close();
    return rc;
}
