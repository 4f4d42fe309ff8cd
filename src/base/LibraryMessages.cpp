/*
 * Brings the messages of the audio libraries to one place, audio_library_message, which drops them
 * unless DEBUG_AUDIO is on. ALSA and JACK reach it through C callbacks installed once per process,
 * and code that writes to std::cerr is wrapped in with_library_cerr. Callbacks exist only for
 * libraries compiled in.
 */
#include "base/LibraryMessages.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>

#include "base/Console.h"
#include "base/Constants.h"

#ifdef ORVENDA_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif
#ifdef ORVENDA_HAVE_JACK
#include <jack/jack.h>
#endif

namespace orvenda {

namespace {

#ifdef ORVENDA_HAVE_ALSA
void on_alsa_error(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    // Tested here as well, to spare the formatting when the message would be dropped anyway.
    if (!DEBUG_AUDIO.load()) return;
    char text[512];
    va_list args;
    va_start(args, fmt);
    // vsnprintf cuts messages longer than 511 characters and still terminates them.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    QString message = QStringLiteral("%1:%2:(%3) %4")
                          .arg(QString::fromUtf8(file))
                          .arg(line)
                          .arg(QString::fromUtf8(function), QString::fromUtf8(text));
    if (err != 0) message += QStringLiteral(": %1").arg(QString::fromUtf8(snd_strerror(err)));
    audio_library_message("ALSA", message);
}
#endif

#ifdef ORVENDA_HAVE_JACK
void on_jack_message(const char* text) {
    audio_library_message("JACK", QString::fromUtf8(text));
}
#endif

}  // namespace

// The stream buffer of std::cerr is shared by the whole process, hence the lock. It is not
// recursive, so f must not call this function again.
void with_library_cerr(const char* library, const std::function<void()>& f) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::stringstream text;
    std::streambuf* old = std::cerr.rdbuf(text.rdbuf());
    try {
        f();
    } catch (...) {
        // Without this, std::cerr would keep pointing into the local text, destroyed during
        // unwinding. Text caught before an exception is discarded.
        std::cerr.rdbuf(old);
        throw;
    }
    // Restored before the lines are passed on, so forwarding no longer writes into the buffer
    // being read.
    std::cerr.rdbuf(old);
    std::string line;
    while (std::getline(text, line))
        if (!line.empty()) audio_library_message(library, QString::fromStdString(line));
}

void audio_library_message(const char* library, const QString& text) {
    if (DEBUG_AUDIO.load()) console_line(QStringLiteral("%1: %2").arg(QLatin1String(library), text));
}

void route_audio_library_messages() {
    static std::once_flag once;
    std::call_once(once, [] {
#ifdef ORVENDA_HAVE_ALSA
        snd_lib_error_set_handler(&on_alsa_error);
#endif
#ifdef ORVENDA_HAVE_JACK
        jack_set_error_function(&on_jack_message);
        jack_set_info_function(&on_jack_message);
#endif
    });
}

}  // namespace orvenda
