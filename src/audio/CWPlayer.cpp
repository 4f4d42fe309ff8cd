/*
 * Renders a Morse character to float samples on the calling thread, then plays them on a
 * background thread. The samples are moved into that thread's closure, so neither the CWPlayer nor
 * the caller's buffer is needed once play() returns.
 */
#include "audio/CWPlayer.h"

#include "app/Console.h"
#include "app/Constants.h"
#include "audio/AudioHost.h"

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
    play_float_samples_async(samples_for(character), QStringLiteral("CW Error"));
}

void play_float_samples_async(std::vector<float> samples, const QString& error_prefix) {
    start_sound_thread([samples = std::move(samples), error_prefix](const StopToken& token) {
        try {
            AudioStream stream;
            AudioError err;
            if (!stream.open(AudioStream::Direction::Output, -1, AudioStream::Format::Float32, 1, SAMPLE_RATE, 0, err))
                console_line(QStringLiteral("%1: %2").arg(error_prefix, err.text));
            else if (!write_in_blocks(stream, samples.data(), static_cast<long>(samples.size()), sizeof(float), token,
                                      err) &&
                     !token.stop_requested())
                console_line(QStringLiteral("%1: %2").arg(error_prefix, err.text));
            // A stop skips the trailing silence so that shutdown does not wait for it. After a
            // failed open both calls return at once, as there is no stream.
            if (token.stop_requested())
                stream.close();
            else
                stream.drain_and_close();
        } catch (const std::exception& e) {
            console_line(QStringLiteral("%1: %2").arg(error_prefix, QString::fromUtf8(e.what())));
        }
    });
}

}  // namespace orvenda
