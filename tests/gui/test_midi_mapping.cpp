// The MIDI mapping dialog learning from a real JACK MIDI port: a virtual output port of the test plays the
// foot switch.
#include <RtMidi.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>
#include <optional>
#include <vector>

#include "app/Probes.h"
#include "gui/setup/MidiMappingDialog.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace std::chrono_literals;

namespace {

using Msg = std::vector<unsigned char>;
// JACK names a port as client:port, so this has to match the client name and the port name that
// SetUp gives to RtMidiOut; the dialogs under test open their input by it.
const QString PORT = QStringLiteral("orvenda-test:pedal");

class MidiMapping : public ::testing::Test {
protected:
    // The order matters: the peer is checked before the JACK client is created on it, and the
    // virtual port exists before a test body builds a dialog that looks for it.
    void SetUp() override {
        midi_ = std::make_unique<test::VirtualMidi>();
        ORVENDA_REQUIRE_PEER(midi_->ok(), midi_->error().toStdString());
        out_ = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "orvenda-test");
        out_->openVirtualPort("pedal");
        // HAS_MIDI outlives the test, so its old value is kept here for TearDown to put back;
        // otherwise later tests in the same process would see the forced value.
        was_ = HAS_MIDI;
        HAS_MIDI = true;  // what the start-up probe finds with the peer running
    }
    void TearDown() override {
        HAS_MIDI = was_;
        // The output port goes before the peer, the reverse of SetUp, so the client is closed
        // while its counterpart still exists.
        out_.reset();
        midi_.reset();
    }
    void send(const std::vector<Msg>& messages) {
        for (const Msg& m : messages) out_->sendMessage(&m);
    }
    // Detection running on the port; the messages sent and seen in the dialog's log.
    bool detect(MidiMappingDialog& d, const std::vector<Msg>& messages, const QString& last_line) {
        // The click opens the port within the call, so listening() tells right away whether that
        // worked; if it did not, nothing is sent.
        d.btn_detect->click();
        if (!d.listening()) return false;
        // A new connection in the JACK graph takes effect on a later process cycle, which a busy machine delays:
        // the messages are sent again until they are seen (each sequence leaves the same mapping).
        for (int attempt = 0; attempt < 8; ++attempt) {
            send(messages);
            // Each attempt waits up to one second, so a sequence that never shows up costs about
            // eight seconds before the result is false.
            if (test::wait_until([&] { return d.log_view->toPlainText().contains(last_line); }, 1s)) return true;
        }
        return false;
    }

    std::unique_ptr<test::VirtualMidi> midi_;
    std::unique_ptr<RtMidiOut> out_;
    bool was_ = false;
};

}  // namespace

TEST_F(MidiMapping, LearnsFromTheDevice) {
    struct Case {
        const char* what;
        std::optional<int> note;  // mapping before the dialog
        QString type;
        std::vector<Msg> messages;
        // The log text of the final message in the sequence; waiting for it keeps the mapping from
        // being read before that message has been handled.
        QString last_line;
        std::optional<int> learned;
        QString learned_type;
    };
    // The first byte holds the message kind in its high half and the channel in its low half: 0xB3
    // is a controller on channel 3, logged as Ch=3. A 0x90 with velocity 0 counts as a release,
    // which is why the third case ends on a NoteOff line.
    const Case cases[] = {
        {"a note becomes the mapping",
         std::nullopt,
         "any",
         {{0x90, 60, 100}, {0x80, 60, 0}},
         "■ NoteOff: Note=60  Vel=0  Ch=0",
         60,
         "note"},
        {"a pushed controller becomes the mapping",
         std::nullopt,
         "any",
         {{0xB3, 64, 10}, {0xB3, 64, 127}},
         "◆ CC:      CC=64  Val=127  Ch=3",
         64,
         "cc"},
        {"a controller does not replace a mapping, a later note does",
         70,
         "note",
         {{0xB0, 64, 127}, {0x90, 61, 90}, {0x90, 61, 0}},
         "■ NoteOff: Note=61  Vel=0  Ch=0",
         61,
         "note"},
        {"a controller keeps an existing mapping",
         70,
         "note",
         {{0xB0, 64, 127}},
         "◆ CC:      CC=64  Val=127  Ch=0",
         70,
         "note"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets a new dialog, so the starting mapping is the one in the table and not
        // what the previous case learned.
        MidiMappingDialog d(nullptr, PORT, c.note, c.type);
        ASSERT_TRUE(detect(d, c.messages, c.last_line))
            << d.log_view->toPlainText().toStdString() << d.lbl_status->text().toStdString();
        const auto [note, type] = d.get_note();
        EXPECT_EQ(note, c.learned);
        EXPECT_EQ(type, c.learned_type);
        // Confirming during detection closes the port at once.
        d.btn_save->click();
        EXPECT_FALSE(d.listening());
        EXPECT_TRUE(d.btn_detect->isEnabled());
    }
}

TEST_F(MidiMapping, TheLogLinesKeepTheirColumns) {
    MidiMappingDialog d(nullptr, PORT, std::nullopt, "any");
    // All three messages use channel 1 (0x91, 0x81, 0xB1). The note comes first and the controller
    // last, so the mapping checked below is still note 60, not controller 7.
    ASSERT_TRUE(detect(d, {{0x91, 60, 100}, {0x81, 60, 64}, {0xB1, 7, 5}}, "◆ CC:      CC=7  Val=5  Ch=1"));
    EXPECT_EQ(d.log_view->toPlainText(),
              "▶ NoteOn:  Note=60  Vel=100  Ch=1\n"
              "■ NoteOff: Note=60  Vel=64  Ch=1\n"
              "◆ CC:      CC=7  Val=5  Ch=1");
    EXPECT_TRUE(d.lbl_current->text().contains("PTT → MIDI Note 60")) << d.lbl_current->text().toStdString();
    // Clearing drops the note and also sets the type back to "any", the state the dialog was
    // opened with.
    d.btn_clear->click();
    EXPECT_EQ(d.get_note(), std::make_pair(std::optional<int>(), QStringLiteral("any")));
    EXPECT_EQ(d.lbl_current->text(), "Keine Zuordnung – alle Events lösen PTT aus");
}

TEST_F(MidiMapping, TimeOutWithoutASignalAndPortProblems) {
    MidiMappingDialog quiet(nullptr, PORT, std::nullopt, "any");
    // Shortened before detection starts, so the time-out comes after 300 ms, well inside the 3 s
    // wait below.
    quiet.detect_ms = 300;
    quiet.btn_detect->click();
    ASSERT_TRUE(quiet.listening());
    EXPECT_FALSE(quiet.btn_detect->isEnabled());
    ASSERT_TRUE(test::wait_until([&] { return !quiet.listening(); }, 3s));
    EXPECT_EQ(quiet.lbl_status->text(), "⏰ Kein MIDI-Signal erkannt (Zeit abgelaufen)");
    EXPECT_TRUE(quiet.btn_detect->isEnabled());

    // The client name is the one SetUp registered but it has no such port, so opening fails during
    // the click and the checks need no wait.
    MidiMappingDialog gone(nullptr, QStringLiteral("orvenda-test:nothing"), std::nullopt, "any");
    gone.btn_detect->click();
    EXPECT_FALSE(gone.listening());
    // Only the start is compared, which leaves room for further detail after it.
    EXPECT_TRUE(gone.lbl_status->text().startsWith("⚠️ Port öffnen fehlgeschlagen"))
        << gone.lbl_status->text().toStdString();
    EXPECT_TRUE(gone.btn_detect->isEnabled());

    // With no port name the dialog reports a missing device, a different message from the failed
    // opening above.
    MidiMappingDialog none(nullptr, QString(), std::nullopt, "any");
    none.btn_detect->click();
    EXPECT_EQ(none.lbl_status->text(), "⚠️ Kein MIDI-Device ausgewählt");
    EXPECT_TRUE(none.lbl_device->text().contains("Nicht verbunden"));
}
