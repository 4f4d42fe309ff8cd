#pragma once

#include <QString>

namespace orvenda {

struct StartupOptions {
    QString settings_path;  // empty: the settings file in the home folder
    QString network_path;   // empty: search the usual places for network.json
};

// Everything before the first window: installation file, component probes, the settings file's
// whereabouts, the interface language and the console banner. Runs on the start-up thread before any other.
void run_startup(const StartupOptions& options);

// Discovers language files, reads the language from the settings file and initialises the translations.
void init_language(const QString& settings_path);

void print_banner();

}  // namespace orvenda
