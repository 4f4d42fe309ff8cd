/*
 * Lists MIDI input ports, or listens on one and prints what arrives through an EventPrinter until
 * a signal or a port failure ends the event loop.
 */
#include "cli/MidiCommand.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "base/Console.h"
#include "base/QuitOnSignal.h"
#include "base/Signals.h"
#include "cli/EventPrinter.h"
#include "ptt/MidiPTT.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWords.h"

namespace orvenda {

namespace {
// Bounds how long a failed port goes unnoticed: about 50 ms.
constexpr int WATCH_INTERVAL_MS = 50;
}

int run_midi_list() {
    QString error;
    const std::optional<QStringList> ports = MidiPTT::list_devices(&error);
    // No value means that listing failed; an empty list is a success that prints nothing and
    // returns 0.
    if (!ports) {
        std::fprintf(stderr, "orvenda-cli: MIDI: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    for (const QString& name : *ports) output_line(name);
    return 0;
}

int run_midi_listen(const QString& port, const SettingsStore& settings) {
    Signals hub;
    EventPrinter printer(&hub, {"midi_ptt"}, true);
    MidiPTT midi(&hub);
    const MidiSettings m = settings.settings().midi;
    midi.start(port, m.channel, m.note, settings_word(m.kind));
    if (!midi.enabled()) {
        std::fprintf(stderr, "orvenda-cli: MIDI input is not available\n");
        return 1;
    }
    quit_on_termination_signals();
    int rc = 0;
    // The loop ends on its own only when the port failed or vanished.
    QTimer watch;
    // The listener is polled for its state. A signal leaves rc at 0; only a listener found stopped
    // sets it to 1.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (midi.running()) return;
        rc = 1;
        QCoreApplication::quit();
    });
    watch.start(WATCH_INTERVAL_MS);
    QCoreApplication::exec();
    midi.stop();
    // Lines the listener queued just before it ended.
    QCoreApplication::sendPostedEvents();
    return rc;
}

}  // namespace orvenda
