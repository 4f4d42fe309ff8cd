/*
 * Tries out the audio, Opus, MQTT and MIDI libraries and raises a HAS_ flag for each one that
 * works. A failed probe prints a line and leaves its flag as it was; nothing here lowers a flag.
 * The probes run one after the other through guarded, so an exception in one does not keep the
 * next from running.
 */
#include "app/Probes.h"

#include <MQTTAsync.h>
#include <opus.h>
#include <portaudio.h>

#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "audio/AudioHost.h"
#include "base/Console.h"
#include "base/LibraryMessages.h"
#include "base/Paths.h"
#include "ptt/MidiApi.h"

#ifdef _WIN32
#include <windows.h>

#include <QDir>
#include <QFileInfo>
#endif

namespace orvenda {

namespace {

void probe_audio() {
    route_audio_library_messages();
    PaError err = paNoError;
    {
        // A probe run again later (tests do) must not terminate under a stream being opened elsewhere.
        std::lock_guard<std::mutex> guard(portaudio_lock());
        err = Pa_Initialize();
        // Only a successful Pa_Initialize may be paired with Pa_Terminate. PortAudio counts these
        // calls, so the pair leaves other users' initialisation in place.
        if (err == paNoError) Pa_Terminate();
    }
    if (err != paNoError) {
        console_line(QStringLiteral("⚠️ Audio nicht verfügbar: %1").arg(QString::fromUtf8(Pa_GetErrorText(err))));
        return;
    }
    HAS_AUDIO = true;
}

#ifdef _WIN32
// A codec DLL shipped beside the executable wins over whatever the search path holds.
void locate_windows_codec() {
    try {
        const QString app_dir = QDir::toNativeSeparators(executable_dir());
        const QString dll = app_dir + QStringLiteral("\\opus.dll");
        if (!QFileInfo::exists(dll)) {
            console_line(QStringLiteral("⚠️ opus.dll nicht gefunden in: %1").arg(app_dir));
            // A missing DLL leaves the search path untouched, and the Opus probe still runs
            // afterwards.
            return;
        }
        const QByteArray path = qgetenv("PATH");
        // The program's folder goes in front of the old PATH, so it is searched before the other
        // entries.
        qputenv("PATH", app_dir.toLocal8Bit() + ";" + path);
        SetDllDirectoryW(reinterpret_cast<LPCWSTR>(app_dir.utf16()));
        AddDllDirectory(reinterpret_cast<PCWSTR>(app_dir.utf16()));
        // Loading by full path picks exactly this file. The handle is not freed, so the module
        // stays loaded for the rest of the process.
        HMODULE handle = LoadLibraryW(reinterpret_cast<LPCWSTR>(dll.utf16()));
        if (handle == nullptr)
            console_line(QStringLiteral("⚠️ opus.dll vorladen fehlgeschlagen: Fehler %1").arg(GetLastError()));
        else
            console_line(QStringLiteral("✅ opus.dll geladen aus: %1").arg(app_dir));
    } catch (const std::exception& e) {
        console_line(QStringLiteral("⚠️ opus.dll Setup fehlgeschlagen: %1").arg(QString::fromUtf8(e.what())));
    }
}
#endif

// Creating an encoder for 16 kHz mono exercises the library without coding any audio. The encoder
// is destroyed at once, as only the flag is needed.
void probe_opus() {
    int err = OPUS_OK;
    OpusEncoder* enc = opus_encoder_create(16000, 1, OPUS_APPLICATION_VOIP, &err);
    if (enc == nullptr || err != OPUS_OK) {
        console_line(QStringLiteral("⚠️ Opus nicht verfügbar: %1").arg(QString::fromUtf8(opus_strerror(err))));
        return;
    }
    opus_encoder_destroy(enc);
    HAS_OPUS = true;
}

void probe_mqtt() {
    MQTTAsync client = nullptr;
    // No connection is made; creating a client proves the library is loaded and working.
    const int rc =
        MQTTAsync_create(&client, "tcp://localhost:1883", "orvenda-probe", MQTTCLIENT_PERSISTENCE_NONE, nullptr);
    // On failure the function returns before the destroy call, so only a client that was really
    // created is destroyed.
    if (rc != MQTTASYNC_SUCCESS) {
        console_line(QStringLiteral("⚠️ MQTT nicht verfügbar: Fehler %1").arg(rc));
        return;
    }
    MQTTAsync_destroy(&client);
    HAS_MQTT = true;
}

void probe_midi() {
    const MidiApiChoice choice = choose_midi_api();
    // Finding no usable interface is an ordinary result here, not an exception; the reason comes
    // along in the choice itself.
    if (choice.api) {
        HAS_MIDI = true;
        return;
    }
    console_line(QStringLiteral("ℹ️ MIDI nicht verfügbar: %1").arg(QString::fromStdString(choice.error)));
}

// Runs one probe and turns whatever it throws into a console line that carries the given name.
template <typename Probe>
void guarded(const char* name, Probe probe) {
    try {
        probe();
    } catch (const std::exception& e) {
        console_line(QStringLiteral("⚠️ %1-Prüfung fehlgeschlagen: %2")
                         .arg(QLatin1String(name), QString::fromUtf8(e.what())));
    } catch (...) {
        // Something thrown that is not a std::exception has no text to show, so only the name is
        // printed.
        console_line(QStringLiteral("⚠️ %1-Prüfung fehlgeschlagen").arg(QLatin1String(name)));
    }
}

}  // namespace

void run_probes() {
    guarded("Audio", probe_audio);
#ifdef _WIN32
    // This must come before the Opus probe, whose first library call should find the DLL already
    // loaded. It runs without guarded because it catches standard exceptions itself.
    locate_windows_codec();
#endif
    guarded("Opus", probe_opus);
    guarded("MQTT", probe_mqtt);
    guarded("MIDI", probe_midi);
}

// Repeats the MQTT check alone, without touching audio or the other libraries.
void run_mqtt_probe() {
    guarded("MQTT", probe_mqtt);
}

}  // namespace orvenda
