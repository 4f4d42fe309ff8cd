#pragma once

#include <QString>

namespace orvenda {

class SettingsStore;

// --midi-list: one input port name per line; exit code 1 when listing failed.
int run_midi_list();

// --midi-listen: listens on the port with the settings' channel and mapping, prints log lines and each
// midi_ptt notification as a JSON line until SIGINT/SIGTERM (exit code 0) or until the port fails (1).
int run_midi_listen(const QString& port, const SettingsStore& settings);

}  // namespace orvenda
