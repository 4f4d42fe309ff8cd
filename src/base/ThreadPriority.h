#pragma once

namespace orvenda {

// Asks the scheduler to run the calling thread ahead of ordinary work (a low real-time priority, where the
// system grants it to this user). The playback and transmit threads call it: a compile or a busy browser must
// not make a 20 ms frame late. Best effort; returns whether it took effect.
bool raise_voice_thread_priority();

}  // namespace orvenda
