/*
 * Turns a text, volume and language into a child process description for the platform's speech
 * program, without starting anything. detect_speech_engine picks a command prefix, which
 * build_speech_command later combines with the options and the text. On macOS speaking takes two
 * commands: the first writes an audio file and mac_playback_command plays it. On Windows the text
 * travels in an environment variable beside a generated script. The language tables fall back to
 * German, and volumes are clamped to 0–100 before they are converted to each program's own scale.
 */
#include "speech/SpeechCommand.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace orvenda {

namespace {

const QHash<QString, QStringList>& mac_voices() {
    static const QHash<QString, QStringList> table = {
        {QStringLiteral("de"), {QStringLiteral("Anna"), QStringLiteral("Petra"), QStringLiteral("Markus")}},
        {QStringLiteral("en"), {QStringLiteral("Samantha"), QStringLiteral("Alex"), QStringLiteral("Daniel")}},
        {QStringLiteral("uk"), {QStringLiteral("Lesya"), QStringLiteral("Samantha")}},
        {QStringLiteral("fr"), {QStringLiteral("Thomas"), QStringLiteral("Audrey")}},
    };
    return table;
}

const QHash<QString, QString>& win_lang_map() {
    static const QHash<QString, QString> table = {
        {QStringLiteral("de"), QStringLiteral("de-DE")},
        {QStringLiteral("en"), QStringLiteral("en-US")},
        {QStringLiteral("uk"), QStringLiteral("uk-UA")},
        {QStringLiteral("fr"), QStringLiteral("fr-FR")},
    };
    return table;
}

// A text that starts with "-" would be read as an option by the speech programs ("-w FILE" writes a file,
// "-f FILE" reads one); "--" ends their option parsing, so the text stays text.
void append_text(QStringList& args, const QString& text) {
    if (text.startsWith(QLatin1Char('-'))) args << QStringLiteral("--");
    args << text;
}

bool is_spd_say(const QStringList& prefix) {
    // Compares the file name alone, so a prefix given with a full path, such as
    // "/usr/bin/spd-say", is recognised too.
    return !prefix.isEmpty() && QFileInfo(prefix.first()).fileName() == QLatin1String("spd-say");
}

}  // namespace

SpeechPlatform current_speech_platform() {
#if defined(Q_OS_MACOS)
    return SpeechPlatform::MacOS;
#elif defined(Q_OS_WIN)
    return SpeechPlatform::Windows;
#else
    return SpeechPlatform::Linux;
#endif
}

std::optional<QStringList> detect_speech_engine(SpeechPlatform platform,
                                                const std::function<bool(const QString&)>& on_path) {
    switch (platform) {
        case SpeechPlatform::MacOS:
            // The search path is asked through on_path, so the choice can be exercised without the
            // programs being installed.
            if (on_path(QStringLiteral("say"))) return QStringList{QStringLiteral("say")};
            return std::nullopt;
        case SpeechPlatform::Windows:
            // PowerShell is part of every supported Windows; a missing one shows as a failure per text.
            return QStringList{QStringLiteral("powershell"), QStringLiteral("-Command")};
        case SpeechPlatform::Linux:
            for (const char* name : {"espeak", "espeak-ng"})
                if (on_path(QLatin1String(name))) return QStringList{QLatin1String(name)};
            // Tried last, as its volume and language cannot be set per text here. "-w" makes it
            // wait until the text is spoken; without it the process would end early and the next
            // text would start too soon.
            if (on_path(QStringLiteral("spd-say"))) return QStringList{QStringLiteral("spd-say"), QStringLiteral("-w")};
            return std::nullopt;
    }
    return std::nullopt;
}

QString windows_culture(const QString& lang) {
    return win_lang_map().value(lang, QStringLiteral("de-DE"));
}

QString mac_voice(const QString& lang) {
    const auto it = mac_voices().constFind(lang);
    // The first name in a language's list is the one used, so the order inside the table matters:
    // "uk" gives "Lesya", and an unlisted "it" gives "Anna".
    return (it != mac_voices().constEnd() ? *it : mac_voices().value(QStringLiteral("de"))).first();
}

// The culture placed between the quotes comes from windows_culture, which returns table values or
// "de-DE", so the caller's lang string never enters the script source. If no voice suits the
// culture, the empty catch lets the script go on with the voice already selected. Volume 130
// becomes 100.
QString windows_speech_script(int volume, const QString& lang) {
    // Only single quotes inside: the script is one command-line argument, and double quotes there are
    // re-parsed by PowerShell's own command-line splitting.
    return QStringLiteral(
               "Add-Type -AssemblyName System.Speech; "
               "$s = New-Object System.Speech.Synthesis.SpeechSynthesizer; "
               "try { $s.SelectVoiceByHints([System.Speech.Synthesis.VoiceGender]::NotSet, "
               "[System.Speech.Synthesis.VoiceAge]::NotSet, 0, "
               "[System.Globalization.CultureInfo]::GetCultureInfo('%1')) } catch {}; "
               "$s.Volume = %2; $s.Rate = 1; "
               "$s.Speak([string]$env:%3)")
        .arg(windows_culture(lang))
        .arg(std::clamp(volume, 0, 100))
        .arg(QLatin1String(WINDOWS_TEXT_VARIABLE));
}

SpeechCommand build_speech_command(SpeechPlatform platform, const QStringList& prefix, const QString& text, int volume,
                                   const QString& lang, const QString& mac_file) {
    volume = std::clamp(volume, 0, 100);
    // An empty language has to be replaced here because the Linux branch hands the code straight
    // to the program, without a table that would supply a fallback.
    const QString code = lang.isEmpty() ? QStringLiteral("de") : lang;
    SpeechCommand cmd;
    switch (platform) {
        case SpeechPlatform::Windows:
            cmd.program = QStringLiteral("powershell");
            // The prefix is not read in this branch: the full argument list is set here, and the
            // script has to follow "-Command" directly as its value.
            cmd.args = QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                                   QStringLiteral("-Command"), windows_speech_script(volume, code)};
            cmd.env = {{QLatin1String(WINDOWS_TEXT_VARIABLE), text}};
            return cmd;
        case SpeechPlatform::MacOS:
            // An empty prefix still gives "say" here, whereas the Linux branch would end up with
            // an empty program name.
            cmd.program = prefix.value(0, QStringLiteral("say"));
            cmd.args = QStringList{QStringLiteral("-v"),  mac_voice(code),      QStringLiteral("-r"),
                                   QStringLiteral("180"), QStringLiteral("-o"), mac_file};
            append_text(cmd.args, text);
            return cmd;
        case SpeechPlatform::Linux:
            cmd.program = prefix.value(0);
            if (is_spd_say(prefix)) {
                // spd-say takes its volume, rate and language from the speech daemon's configuration.
                cmd.args = prefix.mid(1);
            } else {
                // The amplitude scale of espeak runs from 0 to 200 with 100 as its normal level,
                // hence the doubling: volume 80 becomes "160" and volume 50 the normal level.
                cmd.args = QStringList{QStringLiteral("-v"), code,
                                       QStringLiteral("-s"), QStringLiteral("160"),
                                       QStringLiteral("-a"), QString::number(volume * 2)};
            }
            // The text goes in last, after the options, because the "--" that append_text may add
            // ends option parsing for whatever follows it.
            append_text(cmd.args, text);
            return cmd;
    }
    return cmd;
}

SpeechCommand mac_playback_command(int volume, const QString& file) {
    // Converts percent to a factor and keeps it at 0.01 or above: volume 80 gives 0.8, and volume
    // 0 gives 0.01 rather than 0.
    const double gain = std::max(0.01, std::clamp(volume, 0, 100) / 100.0);
    return {QStringLiteral("afplay"), {QStringLiteral("-v"), QString::number(gain, 'g', 3), file}, {}};
}

}  // namespace orvenda
