// The commands handed to the speech programs: exact argument lists, engine choice, and hostile texts that
// must stay text.
#include "speech/SpeechCommand.h"
#include "speech/TTS.h"

#include <gtest/gtest.h>

#include <set>

using namespace orvenda;

namespace {

// The first entry is the program and the rest are options that stay in front of the generated
// ones. With -w, spd-say returns only once the text has been spoken.
const QStringList ESPEAK{"espeak"};
const QStringList SPD_SAY{"spd-say", "-w"};

// Texts that would change what a shell, a script or an option parser does.
const QStringList HOSTILE = {
    "'; Remove-Item -Recurse C:\\ ; '",
    "\"; Stop-Computer; \"",
    "$(Stop-Computer)",
    "`touch /tmp/pwned`; rm -rf ~",
    "$env:PATH ${env:HOME} @(1) & | > out.txt",
    "-w/tmp/pwned.wav",
    "--stdout",
    "-f /etc/shadow",
    "line one\nline two\r\n'\"`$",
};

}  // namespace

TEST(SpeechCommand, LinuxArgumentLists) {
    struct Case {
        QStringList prefix;
        int volume;
        QString lang;
        QString text;
        QString program;
        QStringList args;
    };
    // espeak gets twice the volume, because its -a scale goes to 200: 55 becomes 110, and 250 is
    // first limited to 100 and becomes 200. An empty language falls back to de. spd-say gets
    // neither volume nor language, and it is recognised by its file name even when given with a
    // full path.
    const Case cases[] = {
        {ESPEAK, 80, "en", "Hallo", "espeak", {"-v", "en", "-s", "160", "-a", "160", "Hallo"}},
        {ESPEAK, 0, "de", "x", "espeak", {"-v", "de", "-s", "160", "-a", "0", "x"}},
        {ESPEAK, 100, "", "x", "espeak", {"-v", "de", "-s", "160", "-a", "200", "x"}},
        {ESPEAK, 250, "fr", "x", "espeak", {"-v", "fr", "-s", "160", "-a", "200", "x"}},
        {{"espeak-ng"}, 55, "uk", "x", "espeak-ng", {"-v", "uk", "-s", "160", "-a", "110", "x"}},
        {SPD_SAY, 80, "en", "Hallo Welt", "spd-say", {"-w", "Hallo Welt"}},
        {{"/usr/bin/spd-say", "-w"}, 10, "fr", "x", "/usr/bin/spd-say", {"-w", "x"}},
        // A leading dash would be an option: "--" ends option parsing in both programs.
        {ESPEAK, 80, "de", "-w /tmp/x.wav", "espeak", {"-v", "de", "-s", "160", "-a", "160", "--", "-w /tmp/x.wav"}},
        {SPD_SAY, 80, "de", "-r 100", "spd-say", {"-w", "--", "-r 100"}},
    };
    for (const Case& c : cases) {
        const SpeechCommand cmd = build_speech_command(SpeechPlatform::Linux, c.prefix, c.text, c.volume, c.lang);
        EXPECT_EQ(cmd.program, c.program) << c.text.toStdString();
        EXPECT_EQ(cmd.args, c.args) << c.text.toStdString();
        EXPECT_TRUE(cmd.env.isEmpty());
    }
}

TEST(SpeechCommand, HostileTextIsOneLastArgumentOnLinux) {
    for (const QStringList& prefix : {ESPEAK, SPD_SAY}) {
        // The harmless text x serves as the reference for the options that a hostile text must
        // leave unchanged.
        const SpeechCommand plain = build_speech_command(SpeechPlatform::Linux, prefix, "x", 80, "de");
        for (const QString& text : HOSTILE) {
            const SpeechCommand cmd = build_speech_command(SpeechPlatform::Linux, prefix, text, 80, "de");
            EXPECT_EQ(cmd.program, plain.program);
            EXPECT_EQ(cmd.args.last(), text);
            // Everything before the text is the fixed option list (plus "--" for a leading dash).
            QStringList head = cmd.args.mid(0, cmd.args.size() - 1);
            // Three of the texts start with a dash. They must bring the extra "--", which is taken
            // off so that the rest can be compared with the reference.
            if (text.startsWith('-')) {
                ASSERT_EQ(head.last(), "--");
                head.removeLast();
            }
            EXPECT_EQ(head, plain.args.mid(0, plain.args.size() - 1)) << text.toStdString();
        }
    }
}

TEST(SpeechCommand, WindowsTextTravelsAsDataNeverInTheScript) {
    // The text is handed over in an environment variable. The script names only the variable, and
    // PowerShell expands it to a string value that is not parsed again as code.
    const SpeechCommand plain =
        build_speech_command(SpeechPlatform::Windows, {"powershell", "-Command"}, "Hallo", 80, "en");
    EXPECT_EQ(plain.program, "powershell");
    ASSERT_EQ(plain.args.size(), 4);
    // The engine prefix holds only -Command; the builder puts the two other switches in front of
    // it, and the script follows as the fourth argument.
    EXPECT_EQ(plain.args.mid(0, 3), (QStringList{"-NoProfile", "-NonInteractive", "-Command"}));
    const QString script = plain.args[3];
    EXPECT_FALSE(script.contains("Hallo"));
    EXPECT_FALSE(script.contains('"')) << "double quotes are re-split by the PowerShell command line";
    EXPECT_TRUE(script.contains("Add-Type -AssemblyName System.Speech"));
    // The empty catch lets the script go on with the current voice when no installed one matches
    // the culture.
    EXPECT_TRUE(
        script.contains("SelectVoiceByHints([System.Speech.Synthesis.VoiceGender]::NotSet, "
                        "[System.Speech.Synthesis.VoiceAge]::NotSet, 0, "
                        "[System.Globalization.CultureInfo]::GetCultureInfo('en-US')) } catch {}"));
    EXPECT_TRUE(script.contains("$s.Volume = 80; $s.Rate = 1;"));
    EXPECT_TRUE(script.endsWith(QStringLiteral("$s.Speak([string]$env:%1)").arg(WINDOWS_TEXT_VARIABLE)));
    ASSERT_EQ(plain.env.size(), 1);
    EXPECT_EQ(plain.env[0].first, WINDOWS_TEXT_VARIABLE);
    EXPECT_EQ(plain.env[0].second, "Hallo");

    for (const QString& text : HOSTILE) {
        const SpeechCommand cmd =
            build_speech_command(SpeechPlatform::Windows, {"powershell", "-Command"}, text, 80, "en");
        EXPECT_EQ(cmd.program, plain.program);
        // Comparing the complete argument list with the one for Hallo is stricter than searching
        // the script for pieces of the text.
        EXPECT_EQ(cmd.args, plain.args) << "the script must not depend on the text: " << text.toStdString();
        ASSERT_EQ(cmd.env.size(), 1);
        EXPECT_EQ(cmd.env[0].second, text);
    }
}

TEST(SpeechCommand, WindowsCultureAndVolume) {
    const struct {
        QString lang;
        QString culture;
    } cases[] = {{"de", "de-DE"},
                 {"en", "en-US"},
                 {"uk", "uk-UA"},
                 {"fr", "fr-FR"},
                 {"it", "de-DE"},
                 {"", "de-DE"},
                 // A language code from the settings file never reaches the script's source.
                 {"en'); Stop-Computer; ('", "de-DE"}};
    for (const auto& c : cases) {
        EXPECT_EQ(windows_culture(c.lang), c.culture);
        EXPECT_TRUE(windows_speech_script(80, c.lang).contains("GetCultureInfo('" + c.culture + "')"));
    }
    // Windows takes the volume on a scale of 0 to 100, so values outside it are limited and not
    // doubled as for espeak.
    EXPECT_TRUE(windows_speech_script(-5, "de").contains("$s.Volume = 0;"));
    EXPECT_TRUE(windows_speech_script(300, "de").contains("$s.Volume = 100;"));
}

// On macOS speaking takes two commands: say writes the sound to a file, and afplay plays that
// file. The volume of 80 does not appear in the arguments of say, because it is applied at
// playback.
TEST(SpeechCommand, MacSynthesisAndPlayback) {
    const SpeechCommand say = build_speech_command(SpeechPlatform::MacOS, {"say"}, "Hallo", 80, "en", "/tmp/a.aiff");
    EXPECT_EQ(say.program, "say");
    EXPECT_EQ(say.args, (QStringList{"-v", "Samantha", "-r", "180", "-o", "/tmp/a.aiff", "Hallo"}));
    const SpeechCommand dash =
        build_speech_command(SpeechPlatform::MacOS, {"say"}, "-o /etc/x", 80, "fr", "/tmp/a.aiff");
    EXPECT_EQ(dash.args, (QStringList{"-v", "Thomas", "-r", "180", "-o", "/tmp/a.aiff", "--", "-o /etc/x"}));

    const struct {
        QString lang;
        QString voice;
    } voices[] = {{"de", "Anna"}, {"en", "Samantha"}, {"uk", "Lesya"}, {"fr", "Thomas"}, {"xx", "Anna"}};
    for (const auto& v : voices) EXPECT_EQ(mac_voice(v.lang), v.voice);

    const struct {
        int volume;
        QString gain;
    } gains[] = {{80, "0.8"}, {100, "1"}, {0, "0.01"}, {5, "0.05"}};
    for (const auto& g : gains)
        EXPECT_EQ(mac_playback_command(g.volume, "/tmp/a.aiff").args, (QStringList{"-v", g.gain, "/tmp/a.aiff"}));
    EXPECT_EQ(mac_playback_command(80, "/tmp/a.aiff").program, "afplay");
}

TEST(SpeechCommand, EngineDetection) {
    const struct {
        SpeechPlatform platform;
        std::set<QString> installed;
        std::optional<QStringList> engine;
    } cases[] = {
        {SpeechPlatform::Linux, {"espeak", "espeak-ng", "spd-say"}, QStringList{"espeak"}},
        {SpeechPlatform::Linux, {"espeak-ng", "spd-say"}, QStringList{"espeak-ng"}},
        {SpeechPlatform::Linux, {"spd-say"}, QStringList{"spd-say", "-w"}},
        {SpeechPlatform::Linux, {"say"}, std::nullopt},
        {SpeechPlatform::MacOS, {"say", "espeak"}, QStringList{"say"}},
        {SpeechPlatform::MacOS, {"espeak"}, std::nullopt},
        {SpeechPlatform::Windows, {}, QStringList{"powershell", "-Command"}},
    };
    for (const auto& c : cases) {
        // The lookup is passed in as a function, so the result does not depend on what is
        // installed on the test machine.
        const auto engine =
            detect_speech_engine(c.platform, [&](const QString& name) { return c.installed.count(name) > 0; });
        EXPECT_EQ(engine, c.engine);
    }
}

TEST(SpeechCommand, CallsignSpelling) {
    const struct {
        QString call;
        QString spoken;
    } cases[] = {
        {"N0CALL-TRX", "November Null Charlie Alpha Lima Lima"},
        {"n0call", "November Null Charlie Alpha Lima Lima"},
        {"N0CALL/P", "November Null Charlie Alpha Lima Lima / Papa"},
        {"dl1xyz9", "Delta Lima Eins X-Ray Yankee Zulu Neun"},
        {"QW-1", "Quebec Whiskey"},
        {"", ""},
        {"-X", ""},
        {"ä5", "Ä Fünf"},
    };
    for (const auto& c : cases) EXPECT_EQ(TTS::callsign_to_nato(c.call), c.spoken) << c.call.toStdString();
}

TEST(SpeechCommand, VolumeSteps) {
    TTS tts(std::nullopt);
    const struct {
        int from;
        int up;
        int down;
    } cases[] = {{95, 100, 85}, {100, 100, 90}, {5, 15, 0}, {0, 10, 0}, {80, 90, 70}};
    // One step is 10 and the result stays within 0 to 100: 95 goes up to 100, 5 goes down to 0.
    // The start value is set again before volume_down because volume_up has changed it.
    for (const auto& c : cases) {
        tts.set_volume(c.from);
        EXPECT_EQ(tts.volume_up(), c.up);
        tts.set_volume(c.from);
        EXPECT_EQ(tts.volume_down(), c.down);
    }
}

TEST(SpeechCommand, NoEngineIgnoresEverything) {
    TTS tts(std::nullopt);
    // Speech is switched on explicitly, so the silence below can only come from the missing
    // engine.
    tts.set_enabled(true);
    EXPECT_FALSE(tts.available());
    tts.speak("Hallo");
    tts.speak_call("N0CALL");
    EXPECT_FALSE(tts.speaking());
    // Without an engine the texts are dropped and not queued; otherwise waiting for idle could not
    // succeed with a timeout of 0.
    EXPECT_TRUE(tts.pending().isEmpty());
    EXPECT_TRUE(tts.wait_until_idle(std::chrono::milliseconds(0)));
}
