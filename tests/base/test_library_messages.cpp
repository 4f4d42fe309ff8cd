// The sound libraries' own error printing: silent by default, routed to the console with audio debugging on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryFile>
#include <cstdio>
#include <iostream>

#include "base/Console.h"
#include "base/Constants.h"
#include "base/LibraryMessages.h"
#include "support/TestSupport.h"

#if __has_include(<alsa/asoundlib.h>)
#include <alsa/asoundlib.h>
#define HAVE_ALSA_HEADERS 1
#endif
#if __has_include(<jack/jack.h>)
#include <jack/jack.h>
#define HAVE_JACK_HEADERS 1
#endif

using namespace orvenda;

namespace {

// Collects what the process writes to one file descriptor (stdout or stderr) while it lives.
class FdCapture {
public:
    explicit FdCapture(int fd) : fd_(fd) {
        file_.open();
        std::fflush(nullptr);
        saved_ = dup(fd_);
        dup2(file_.handle(), fd_);
    }
    ~FdCapture() { restore(); }
    QString text() {
        restore();
        file_.seek(0);
        return QString::fromUtf8(file_.readAll());
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(nullptr);
        dup2(saved_, fd_);
        close(saved_);
        saved_ = -1;
    }
    int fd_;
    int saved_ = -1;
    QTemporaryFile file_;
};

// Provokes one error message in each library, and one warning on std::cerr as the MIDI library writes it.
void provoke_library_errors() {
#ifdef HAVE_ALSA_HEADERS
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "orvenda_no_such_pcm", SND_PCM_STREAM_PLAYBACK, 0) == 0) snd_pcm_close(pcm);
#endif
#ifdef HAVE_JACK_HEADERS
    jack_status_t status{};
    jack_client_t* client = jack_client_open(
        "orvenda-test", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, "orvenda-no-server");
    if (client) jack_client_close(client);
#endif
    with_library_cerr("MIDI", [] { std::cerr << "\nMidiInJack::initialize: JACK server not running?\n\n"; });
}

}  // namespace

TEST(LibraryMessages, SilentUnlessAudioDebuggingThenOnTheConsole) {
    test::app();
    route_audio_library_messages();
    struct Case {
        bool debug;
        const char* name;
    };
    for (const Case c : {Case{false, "quiet"}, Case{true, "debug"}}) {
        SCOPED_TRACE(c.name);
        DEBUG_AUDIO = c.debug;
        FdCapture err(STDERR_FILENO), out(STDOUT_FILENO);
        provoke_library_errors();
        console_flush();  // console lines go out on a thread of their own
        const QString err_text = err.text(), out_text = out.text();
        DEBUG_AUDIO = false;
        EXPECT_FALSE(err_text.contains(QStringLiteral("ALSA lib"))) << err_text.toStdString();
        EXPECT_FALSE(err_text.contains(QStringLiteral("Cannot connect"))) << err_text.toStdString();
        EXPECT_FALSE(err_text.contains(QStringLiteral("MidiInJack"))) << err_text.toStdString();
        EXPECT_EQ(out_text.contains(QStringLiteral("MIDI: MidiInJack::initialize: JACK server not running?")), c.debug);
#ifdef HAVE_ALSA_HEADERS
        EXPECT_EQ(
            out_text.contains(QStringLiteral("ALSA: ")) && out_text.contains(QStringLiteral("orvenda_no_such_pcm")),
            c.debug)
            << out_text.toStdString();
#endif
#ifdef HAVE_JACK_HEADERS
        EXPECT_EQ(out_text.contains(QStringLiteral("JACK: ")), c.debug) << out_text.toStdString();
#endif
    }
}
