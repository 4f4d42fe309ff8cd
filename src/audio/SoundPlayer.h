#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "base/ThreadSet.h"

namespace orvenda {

// The players of the short local sounds (tones, Morse, notification sounds): a fixed set of threads, started with
// the first sound, each playing one sound at a time on a stream of its own, so that up to SLOTS sounds overlap.
// A sound asked for while every player is busy is dropped and counted, never queued behind the others: a burst
// of requests cannot make more threads or streams than the set, nor sounds that arrive late. The owner stops the
// sounds by their tokens and joins the players.
class SoundPlayer {
public:
    static constexpr int SLOTS = 4;
    using Sound = std::function<void(const StopToken&)>;

    explicit SoundPlayer(int slots = SLOTS) : slots_(slots) {}
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Hands the sound to an idle player and returns at once; false (the sound dropped) when none is idle. Never
    // writes to the console itself, since the caller may be a network thread: the next player to finish says how
    // many were dropped. The sound works on its own copies, so whoever asked for it may be gone before it ends.
    bool play(Sound sound);
    // Sounds handed over and not yet finished.
    int active() const;
    long dropped() const;

private:
    void _player(const StopToken& token);

    const int slots_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Sound> waiting_;  // taken at once by an idle player; never more than the idle ones
    int active_ = 0;
    int started_ = 0;
    bool stopping_ = false;
    long dropped_ = 0;
    long unreported_ = 0;
    ThreadSet players_;
};

// The process's sound players: built on the first sound, so they end before the console and the audio library
// they rely on.
SoundPlayer& sound_player();
// Plays the sound on the process's players (see SoundPlayer::play).
bool play_sound(SoundPlayer::Sound sound);
// Sounds of the process still playing, so tests and the headless client can wait for them.
int active_sounds();

}  // namespace orvenda
