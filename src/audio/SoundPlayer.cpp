/*
 * Runs short sounds on a small set of threads that grows on demand. A sound passes from the caller
 * through a queue to whichever player thread wakes for it, while one mutex guards the queue, the
 * counters and the stop flag. Capacity is settled when a sound is accepted, so the queue holds
 * only sounds that already have a player free or being started.
 */
#include "audio/SoundPlayer.h"

#include <exception>
#include <utility>

#include "base/Console.h"

namespace orvenda {

SoundPlayer::~SoundPlayer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that a player cannot test the wait condition, miss the change and
        // then sleep through the wake-up.
        stopping_ = true;
    }
    wake_.notify_all();
    players_.stop_all();
}

bool SoundPlayer::play(Sound sound) {
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return false;
        if (active_ >= slots_) {
            ++dropped_;
            ++unreported_;
            return false;
        }
        // Counts from acceptance, not from the start of playing: a waiting sound already occupies
        // its slot.
        ++active_;
        waiting_.push_back(std::move(sound));
        // A player per sound in flight until the set is complete; afterwards an idle one takes it.
        start = started_ < active_;
        // With one player started and idle, a new sound makes active_ 1, so it is reused; a second
        // overlapping sound makes 2 and starts another thread.
        if (start) ++started_;
    }
    if (start)
        players_.start([this](const StopToken& token) { _player(token); });
    else
        wake_.notify_one();
    return true;
}

void SoundPlayer::_player(const StopToken& token) {
    for (;;) {
        Sound sound;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            // Sounds still waiting at shutdown are discarded unplayed.
            if (stopping_) return;
            sound = std::move(waiting_.front());
            waiting_.pop_front();
        }
        try {
            sound(token);
        } catch (const std::exception& e) {
            console_line(QStringLiteral("Sound play error: %1").arg(QString::fromUtf8(e.what())));
        }
        sound = nullptr;  // its copies go before it counts as finished
        long dropped = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --active_;
            dropped = std::exchange(unreported_, 0);
        }
        if (dropped > 0)
            console_line(QStringLiteral("Sound dropped: %1 while all %2 players were busy").arg(dropped).arg(slots_));
    }
}

int SoundPlayer::active() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
}

long SoundPlayer::dropped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

SoundPlayer& sound_player() {
    static SoundPlayer player;
    return player;
}

bool play_sound(SoundPlayer::Sound sound) {
    return sound_player().play(std::move(sound));
}

int active_sounds() {
    return sound_player().active();
}

}  // namespace orvenda
