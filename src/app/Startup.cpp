/*
 * Takes the process from its options to the point where a first window can open. The order of
 * steps matters: the network configuration is set first, the probes then fill the HAS_ flags, and
 * the resolved settings path supplies the interface language. The banner follows because it prints
 * those flags, and the directory downloads start last, with the network configuration already in
 * place.
 */
#include "app/Startup.h"

#include "app/Probes.h"
#include "base/Console.h"
#include "base/Constants.h"
#include "base/NetworkConfig.h"
#include "i18n/Lang.h"
#include "live/Directories.h"
#include "settings/SettingsStore.h"

#include <QFileInfo>
#include <QSysInfo>

namespace orvenda {

void init_language(const QString& settings_path) {
    // Discovery precedes init, so the language read from the settings file may be one that was
    // found externally.
    Lang::discover_external_languages();
    Lang::init(read_early_language(settings_path));
}

// Reads the HAS_ flags as they stand, so it tells the truth only after run_probes().
void print_banner() {
    const QString line(48, QChar(0x2500));
    console_line(line);
    console_line(QStringLiteral("📻 %1 %2").arg(QLatin1String(PRODUCT_NAME), QLatin1String(BUILD_VERSION)));
    console_line(QStringLiteral("   System: %1 (%2)").arg(QSysInfo::prettyProductName(), QSysInfo::currentCpuArchitecture()));
    console_line(QStringLiteral("   Audio (PortAudio): %1").arg(HAS_AUDIO ? "✅ verfügbar" : "❌ nicht verfügbar"));
    console_line(QStringLiteral("   Codec (Opus):      %1").arg(HAS_OPUS ? "✅ verfügbar" : "❌ nicht verfügbar"));
    console_line(QStringLiteral("   MQTT:              %1").arg(HAS_MQTT ? "✅ verfügbar" : "❌ nicht verfügbar"));
#ifdef __APPLE__
    console_line(QStringLiteral("   MIDI:              %1").arg(HAS_MIDI ? "✅ verfügbar" : "❌ nicht verfügbar"));
#else
    console_line(QStringLiteral("   MIDI:              ℹ️ MIDI-PTT ist eine macOS-Funktion"));
#endif
    if (!HAS_AUDIO) console_line(QStringLiteral("⚠️ Ohne Audio-Bibliothek: kein Empfangston, kein Senden"));
    if (!HAS_OPUS) console_line(QStringLiteral("⚠️ Ohne Opus: Empfang wird verworfen, gesendet wird Stille"));
    console_line(line);
}

void run_startup(const StartupOptions& options) {
    set_network(load_network_config(options.network_path));
    run_probes();
    // Resolved once, so the path reported on the console is the one the language is read from.
    const QString settings_path = options.settings_path.isEmpty() ? SettingsStore::default_path() : options.settings_path;
    console_line(QStringLiteral("📁 Settings-Datei: %1 (%2)")
                     .arg(settings_path, QFileInfo::exists(settings_path) ? QStringLiteral("vorhanden")
                                                                           : QStringLiteral("nicht vorhanden")));
    init_language(settings_path);
    print_banner();
    start_directory_downloads();
}

}  // namespace orvenda
