#include "audio/CWPlayer.h"

#include <mutex>

#include "audio/AudioHost.h"
#include "audio/SoundPlayer.h"
#include "base/Console.h"
#include "base/Constants.h"

namespace orvenda {

// Takes the settings as they are now; a later change affects the next sound, not one already
// started.
std::vector<float> CWPlayer::samples_for(const QString& character) const {
    CwTiming t;
    t.freq = freq;
    t.dot_len = dot_len;
    t.dash_len = dash_len;
    t.gap = gap;
    t.volume = volume.load();
    return cw_samples(morse_pattern(character), t);
}

void CWPlayer::play(const QString& character) {
    if (!audio_host_ready()) return;
    // Two Morse characters on top of each other say nothing, and a burst of talker stops would otherwise take
    // every player: a character asked for while this player's last one still waits or sounds joins it.
    if (pending_->exchange(true)) return;
    if (!play_float_samples_async(samples_for(character), QStringLiteral("CW Error"), pending_)) pending_->store(false);
}

namespace {

// A missing device fails every sound the same way, and a burst of talker stops asks for one each: the line is
// said once until a sound plays again.
std::mutex sound_error_mutex;
QString last_sound_error;

void sound_failed(const QString& line) {
    {
        const std::lock_guard<std::mutex> lock(sound_error_mutex);
        if (line == last_sound_error) return;
        last_sound_error = line;
    }
    console_line(line);
}

void sound_played() {
    const std::lock_guard<std::mutex> lock(sound_error_mutex);
    last_sound_error.clear();
}

}  // namespace

bool play_float_samples_async(std::vector<float> samples, const QString& error_prefix,
                              std::shared_ptr<std::atomic<bool>> pending) {
    return play_sound([samples = std::move(samples), error_prefix, pending](const StopToken& token) {
        try {
            AudioStream stream;
            AudioError err;
            if (!stream.open(AudioStream::Direction::Output, -1, AudioStream::Format::Float32, 1, SAMPLE_RATE, 0, err))
                sound_failed(QStringLiteral("%1: %2").arg(error_prefix, err.text));
            else if (!write_in_blocks(stream, samples.data(), static_cast<long>(samples.size()), sizeof(float), token,
                                      err) &&
                     !token.stop_requested())
                sound_failed(QStringLiteral("%1: %2").arg(error_prefix, err.text));
            else
                sound_played();
            if (token.stop_requested())
                stream.close();
            else
                stream.drain_and_close();
        } catch (const std::exception& e) {
            sound_failed(QStringLiteral("%1: %2").arg(error_prefix, QString::fromUtf8(e.what())));
        }
        if (pending) pending->store(false);
    });
}

}  // namespace orvenda
