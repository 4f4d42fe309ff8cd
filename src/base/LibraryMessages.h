#pragma once

#include <QString>
#include <functional>

namespace orvenda {

// ALSA and JACK print their own errors on stderr: on a machine without a sound card or JACK server that is dozens
// of lines at every start. route_audio_library_messages() installs handlers in both libraries (once, before the
// first use of PortAudio or MIDI) that pass the messages to the console only while DEBUG_AUDIO is on.
void route_audio_library_messages();

// One message of a library: a console line "<library>: <text>" while DEBUG_AUDIO is on, nothing otherwise.
void audio_library_message(const char* library, const QString& text);

// Runs f with the standard error stream (std::cerr) of C++ caught and passed to audio_library_message: the MIDI
// library prints warnings there while its ports are set up, before any error callback can be given to it.
// Calls from several threads take turns.
void with_library_cerr(const char* library, const std::function<void()>& f);

}  // namespace orvenda
