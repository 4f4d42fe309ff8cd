#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

namespace orvenda {

enum class SpeechPlatform { MacOS, Windows, Linux };

// The platform this build runs on.
SpeechPlatform current_speech_platform();

// One child process: program, argument list (never a shell line) and extra environment entries.
struct SpeechCommand {
    QString program;
    QStringList args;
    QVector<QPair<QString, QString>> env;
};

// The environment variable that carries the text into the Windows script, so that the text is data and
// never part of the script's source.
inline constexpr const char* WINDOWS_TEXT_VARIABLE = "ORVENDA_TTS_TEXT";

// The speech engine's command prefix, or nullopt when there is none. on_path tells whether a program is
// on the search path. Linux: "espeak", else "espeak-ng" (same options), else "spd-say" "-w".
std::optional<QStringList> detect_speech_engine(SpeechPlatform platform,
                                                const std::function<bool(const QString&)>& on_path);

// The command that speaks one text, built anew for each text so volume and language changes apply.
// volume 0–100; lang a language code ("de" when empty). On macOS this is the synthesis step that writes
// mac_file; the playback step is mac_playback_command.
SpeechCommand build_speech_command(SpeechPlatform platform, const QStringList& prefix, const QString& text, int volume,
                                   const QString& lang, const QString& mac_file = {});
SpeechCommand mac_playback_command(int volume, const QString& file);

// The PowerShell script for one text; the text itself is read from WINDOWS_TEXT_VARIABLE.
QString windows_speech_script(int volume, const QString& lang);

// Culture name for a language code ("de-DE" for unknown codes).
QString windows_culture(const QString& lang);
// The voice used on macOS for a language code (the German voice for unknown codes).
QString mac_voice(const QString& lang);

}  // namespace orvenda
