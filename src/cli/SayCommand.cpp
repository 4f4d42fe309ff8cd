#include "cli/SayCommand.h"

#include <cstdio>

#include "settings/SettingsStore.h"
#include "speech/TTS.h"

namespace orvenda {

int run_say(const QString& text, const SettingsStore& settings) {
    TTS tts;
    if (!tts.available()) {
        std::fprintf(stderr, "orvenda-cli: no speech program found (espeak, espeak-ng or spd-say)\n");
        return 1;
    }
    // Asked for explicitly, so spoken even when announcements are switched off (tts_enabled).
    tts.set_enabled(true);
    const DisplaySettings d = settings.settings().display;
    tts.set_volume(d.speech_volume.get());
    tts.set_lang(d.language.get());
    tts.speak(text);
    // One text: its own time limit plus the start of the program.
    if (!tts.wait_until_idle(TTS::PROCESS_TIMEOUT + std::chrono::seconds(5))) {
        std::fprintf(stderr, "orvenda-cli: speech did not finish\n");
        return 1;
    }
    return tts.failures() == 0 ? 0 : 1;
}

}  // namespace orvenda
