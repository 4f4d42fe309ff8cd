/*
 * Two console commands: one waits for the directory downloads and prints the names looked up, the
 * other runs the live-feed handler under the Qt event loop and lets an EventPrinter write what it
 * reports.
 */
#include "cli/LiveCommand.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/Probes.h"
#include "base/Console.h"
#include "base/QuitOnSignal.h"
#include "base/Signals.h"
#include "cli/CliOptions.h"
#include "cli/EventPrinter.h"
#include "live/Directories.h"
#include "live/MQTTHandler.h"
#include "settings/SettingsStore.h"

namespace orvenda {

int run_directory_queries(const CliOptions& options) {
    start_directory_downloads();
    // Each download ends by its own time-outs; this only waits for them.
    while (!directory_downloads_finished()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (options.tg_name_query) output_line(get_tg_name(options.tg_name));
    if (!options.call_name.isEmpty()) output_line(get_call_name(options.call_name));
    return 0;
}

int run_live_feed(const CliOptions& options, const SettingsStore& store) {
    run_mqtt_probe();
    Signals hub;
    EventPrinter printer(&hub, {"mqtt_status", "mqtt_talker", "mqtt_node", "mqtt_active_tg"}, false);
    // A server given on the command line takes precedence over the one in the settings.
    const QString key =
        options.live_server.isEmpty() ? store.settings().display.live_server.get() : options.live_server;
    {
        // The inner block destroys the handler before the last events are processed, while the hub
        // and the printer it reports through still exist.
        MQTTHandler handler(&hub);
        if (key.toStdString() != handler.server_key()) handler.set_server(key.toStdString());
        handler.start();
        if (!HAS_MQTT) return 1;
        quit_on_termination_signals();
        QCoreApplication::exec();
        handler.stop();
    }
    // Notifications of the stop (queued from the worker) still reach the output.
    QCoreApplication::processEvents();
    return 0;
}

}  // namespace orvenda
