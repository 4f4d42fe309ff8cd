// The MIDI listener against a real JACK MIDI port: a virtual output port of the test sends notes and
// controllers, the listener reports midi_ptt on the hub.
#include <RtMidi.h>
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <QProcess>
#include <QTemporaryDir>

#include "base/Signals.h"
#include "ptt/MidiApi.h"
#include "ptt/MidiPTT.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace std::chrono_literals;

namespace {

using Msg = std::vector<unsigned char>;
// JACK names a port "client:port", so this must stay the client name and port name that SetUp
// gives to RtMidiOut, or neither the listener nor the probe finds the port.
const QString PORT = QStringLiteral("orvenda-test:ptt");

struct LogLine {
    QString text;
    QString level;
};

class Midi : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        // The peer is created and checked before RtMidiOut, because opening a JACK client needs a
        // running JACK server.
        midi_ = std::make_unique<test::VirtualMidi>();
        ORVENDA_REQUIRE_PEER(midi_->ok(), midi_->error().toStdString());
        out_ = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "orvenda-test");
        out_->openVirtualPort("ptt");
        // Delivered on the test's thread, as the window receives them.
        QObject::connect(&hub_, &Signals::midi_ptt, &here_, [this](bool pressed) { presses_.push_back(pressed); });
        // With here_ as context, Qt queues signals emitted on another thread until this thread
        // processes events, so presses_ and logs_ need no lock.
        QObject::connect(&hub_, &Signals::log, &here_, [this](const QString& text, const QString& level) {
            logs_.push_back({text, level});
        });
    }
    // The listener goes first: were the port or the peer taken away under it, it would see a
    // vanished device instead of a plain stop.
    void TearDown() override {
        listener_.stop();
        out_.reset();
        midi_.reset();
    }

    void send(const std::vector<Msg>& messages) {
        for (const Msg& m : messages) out_->sendMessage(&m);
    }
    bool has_log(const QString& text, const QString& level) const {
        for (const LogLine& l : logs_)
            if (l.text == text && l.level == level) return true;
        return false;
    }
    bool wait_log(const QString& text, const QString& level, std::chrono::milliseconds deadline = 5s) {
        return test::wait_until([&] { return has_log(text, level); }, deadline);
    }
    // A listener has asked for its connection when it says "verbunden", but JACK carries events over a new
    // connection only from a later process cycle: what is sent before the graph shows it is lost.
    static bool wait_connected() {
        // The probe is a JACK client of its own that looks at the graph from outside.
        // JackNoStartServer makes the open fail when no server runs, instead of launching one.
        jack_client_t* probe = jack_client_open("orvenda-probe", JackNoStartServer, nullptr);
        if (!probe) return false;
        jack_port_t* port = jack_port_by_name(probe, PORT.toUtf8().constData());
        // An unknown port gives false at once; only a port that exists is polled for its first
        // connection.
        const bool ok = port && test::wait_until([&] { return jack_port_connected(port) > 0; });
        jack_client_close(probe);
        return ok;
    }

    std::unique_ptr<test::VirtualMidi> midi_;
    std::unique_ptr<RtMidiOut> out_;
    QObject here_;
    Signals hub_;
    // Declared after hub_, whose address it takes, so it is destroyed before the hub.
    MidiPTT listener_{&hub_};
    std::vector<bool> presses_;
    std::vector<LogLine> logs_;
};

}  // namespace

TEST_F(Midi, ChoosesJackAndListsTheVirtualPort) {
    EXPECT_EQ(choose_midi_api().api, RtMidi::UNIX_JACK);
    EXPECT_TRUE(MidiPTT::get_devices().contains(PORT));
}

TEST_F(Midi, ChannelAndMappingCases) {
    // Each case ends with a sentinel that its mapping accepts: once the sentinel's notification has
    // arrived, every message before it has been handled, so ignored ones are known to be ignored.
    const struct {
        const char* what;
        // Holds channel, number and kind. Channel 0 accepts every channel; channel 3 matches
        // status bytes whose low digit is 2, since MIDI counts channels from 0 on the wire. So
        // 0x92 passes in the second case and 0x90 does not.
        MidiMapping mapping;
        // A press is a note-on (0x9n) with velocity above 0 or a controller (0xBn) at 64 or more.
        // A release is a note-off (0x8n), a note-on with velocity 0 or a controller at 63 or less.
        // Program change (0xCn) and pitch bend (0xEn) must give nothing.
        std::vector<Msg> messages;
        // One entry for each accepted message, the sentinel included. "note 60" sends six: 61 and
        // the controller are ignored, velocity 100 gives true, velocity 0 gives false, note-off 61
        // is ignored, velocity 5 gives true.
        std::vector<bool> expected;
    } cases[] = {
        {"no mapping: every note and controller",
         {},
         {{0x90, 10, 100},
          {0x80, 10, 0},
          {0x95, 11, 1},
          {0x95, 11, 0},
          {0xB0, 7, 64},
          {0xB0, 7, 63},
          {0xC0, 1},
          {0xE0, 0, 64},
          {0x90, 1, 1}},
         {true, false, true, false, true, false, true}},
        {"channel 3",
         {3, std::nullopt, "any"},
         {{0x92, 1, 100}, {0x90, 1, 100}, {0xB0, 1, 127}, {0x82, 1, 0}, {0xB2, 1, 127}},
         {true, false, true}},
        {"note 60",
         {0, 60, "note"},
         {{0x90, 61, 100}, {0xB0, 60, 127}, {0x90, 60, 100}, {0x90, 60, 0}, {0x80, 61, 0}, {0x90, 60, 5}},
         {true, false, true}},
        {"cc 64",
         {0, 64, "cc"},
         {{0x90, 64, 100}, {0xB0, 64, 127}, {0xB0, 65, 127}, {0xB0, 64, 0}, {0x80, 64, 0}, {0xB0, 64, 100}},
         {true, false, true}},
        {"any 64",
         {0, 64, "any"},
         {{0x90, 64, 100}, {0xB0, 64, 0}, {0x90, 63, 100}, {0xB0, 63, 127}, {0xB0, 64, 127}},
         {true, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        presses_.clear();
        // Cleared before the start, or the "verbunden" line of the previous case would end the
        // wait below before the new connection is made.
        logs_.clear();
        // From the second case on, the listener is still running here, so this also covers a
        // restart with another mapping.
        listener_.start(PORT, c.mapping.channel, c.mapping.note_filter, c.mapping.note_type);
        ASSERT_TRUE(wait_log("🎹 MIDI verbunden: " + PORT, "ok"));
        EXPECT_TRUE(listener_.running());
        ASSERT_TRUE(wait_connected());
        send(c.messages);
        // Waiting for at least the expected count lets a wrongly accepted message through to the
        // comparison below, where it shows up as a difference.
        ASSERT_TRUE(test::wait_until([&] { return presses_.size() >= c.expected.size(); }))
            << presses_.size() << " of " << c.expected.size();
        EXPECT_EQ(presses_, c.expected);
    }
    listener_.stop();
    EXPECT_FALSE(listener_.running());
    EXPECT_FALSE(listener_.enabled());
    EXPECT_FALSE(has_log("🎹 MIDI getrennt", "warn")) << "a stop is no disconnect";
}

TEST_F(Midi, NothingIsReportedAfterStop) {
    listener_.start(PORT);
    ASSERT_TRUE(wait_log("🎹 MIDI verbunden: " + PORT, "ok"));
    ASSERT_TRUE(wait_connected());
    send({{0x90, 1, 1}});
    ASSERT_TRUE(test::wait_until([&] { return presses_.size() == 1; }));
    listener_.stop();
    send({{0x80, 1, 0}});
    // That nothing arrives can only be shown by letting time pass, so every passing run spends the
    // full 200 ms here.
    EXPECT_FALSE(test::wait_until([&] { return presses_.size() > 1; }, 200ms));
}

TEST_F(Midi, UnknownPortIsAnError) {
    listener_.start("no such port");
    ASSERT_TRUE(wait_log("❌ MIDI Fehler: Port nicht gefunden: no such port", "err"));
    EXPECT_TRUE(test::wait_until([&] { return !listener_.running(); }));
    // A failed start ends the run but leaves the listener enabled; only stop() or an empty name
    // leaves it disabled.
    EXPECT_TRUE(listener_.enabled());
}

TEST_F(Midi, VanishingDeviceIsReportedAsDisconnect) {
    listener_.start(PORT);
    ASSERT_TRUE(wait_log("🎹 MIDI verbunden: " + PORT, "ok"));
    // Removes the port from the JACK graph while the test's client and the server stay up, as when
    // a device is unplugged.
    out_->closePort();
    ASSERT_TRUE(wait_log("🎹 MIDI getrennt", "warn"));
    EXPECT_TRUE(has_log("⚠️ MIDI: Gerät nicht mehr vorhanden: " + PORT, "warn"));
    EXPECT_FALSE(listener_.running());
    EXPECT_TRUE(listener_.enabled()) << "unchanged settings must not restart it";
}

TEST_F(Midi, EmptyNameStartsNothing) {
    listener_.start("");
    EXPECT_FALSE(listener_.enabled());
    EXPECT_FALSE(listener_.running());
}

TEST_F(Midi, CliListsPortsAndPrintsPresses) {
    QProcess list;
    QTemporaryDir home;
    const QString settings = home.filePath("settings.json");
    list.start(ORVENDA_CLI_PATH, {"--settings", settings, "--midi-list"});
    ASSERT_TRUE(list.waitForFinished(20000));
    EXPECT_EQ(list.exitCode(), 0);
    // The whole output is compared, so the virtual port must be the only one the program lists.
    EXPECT_EQ(list.readAllStandardOutput(), PORT.toUtf8() + "\n");

    test::write_file(settings, R"({"midi_channel": 2, "midi_note": 64, "midi_type": "cc"})");
    QProcess listen;
    listen.start(ORVENDA_CLI_PATH, {"--settings", settings, "--midi-listen", PORT});
    QByteArray out;
    // Each read empties the process's buffer, so the text is gathered in out and split anew on
    // every poll.
    const auto lines = [&] {
        out += listen.readAllStandardOutput();
        return out.split('\n');
    };
    ASSERT_TRUE(test::wait_until([&] { return out += listen.readAllStandardOutput(), out.contains("verbunden"); }, 10s))
        << out.toStdString();
    ASSERT_TRUE(wait_connected());
    // With channel 2 and controller 64 set, only the first and last messages count: 0xB0 is
    // channel 1 and 0x91 is a note.
    send({{0xB1, 64, 127}, {0xB0, 64, 127}, {0x91, 64, 127}, {0xB1, 64, 0}});
    // Three finished lines (connected, pressed, released) split into four pieces, the last one
    // being empty after the final newline.
    ASSERT_TRUE(test::wait_until([&] { return lines().size() >= 4; }, 5s)) << out.toStdString();
    listen.terminate();
    ASSERT_TRUE(listen.waitForFinished(5000));
    EXPECT_EQ(listen.exitCode(), 0);
    out += listen.readAllStandardOutput();
    EXPECT_EQ(out, "[ok] 🎹 MIDI verbunden: " + PORT.toUtf8() +
                       "\n"
                       "{\"event\":\"midi_ptt\",\"pressed\":true}\n"
                       "{\"event\":\"midi_ptt\",\"pressed\":false}\n");
}

TEST_F(Midi, CliListenEndsWithFailureWhenThePortVanishes) {
    QTemporaryDir home;
    QProcess listen;
    listen.start(ORVENDA_CLI_PATH, {"--settings", home.filePath("s.json"), "--midi-listen", PORT});
    QByteArray out;
    ASSERT_TRUE(
        test::wait_until([&] { return out += listen.readAllStandardOutput(), out.contains("verbunden"); }, 10s));
    out_->closePort();
    ASSERT_TRUE(listen.waitForFinished(5000));
    // Losing the port ends the program with 1, whereas ending it by terminate() in the test above
    // gives 0.
    EXPECT_EQ(listen.exitCode(), 1);
    out += listen.readAllStandardOutput();
    EXPECT_TRUE(out.contains("[warn] 🎹 MIDI getrennt\n")) << out.toStdString();
}
