// What a MIDI message means for PTT, for every kind of message and mapping.
#include "ptt/MidiPTT.h"

#include <gtest/gtest.h>

using namespace orvenda;

namespace {

using Msg = std::vector<unsigned char>;
// Three outcomes are needed, because an ignored message must not look like a release: false would
// end a transmission that another key is holding, nullopt says nothing about PTT.
constexpr std::optional<bool> PRESS = true;
constexpr std::optional<bool> RELEASE = false;
constexpr std::optional<bool> IGNORED = std::nullopt;

}  // namespace

// The upper half of a status byte is the kind of message, the lower half the channel counted from
// 0. Mappings count channels from 1 and use 0 for any channel.
TEST(MidiAction, MessagesAndMappings) {
    const MidiMapping all{};
    // Channel 3 takes 0x92, whose lower half is 2, and ignores 0x90 and 0xB3.
    const MidiMapping ch3{3, std::nullopt, "any"};
    const MidiMapping note60{0, 60, "note"};
    const MidiMapping cc64{0, 64, "cc"};
    // With "any" the number applies to notes and controllers alike, so 64 matches 0x90 64 and 0xB0
    // 64 but neither kind with 63.
    const MidiMapping any64{0, 64, "any"};
    const MidiMapping cc_only{0, std::nullopt, "cc"};
    const MidiMapping note_only{0, std::nullopt, "note"};
    // The rows sit on the edges: controller value 64 presses and 63 releases, while for a note
    // velocity 1 already presses. 0xF2 is tested with ch3 because its lower half is 2 as well, so
    // a channel check alone would let the system message through.
    const struct {
        const char* what;
        MidiMapping mapping;
        Msg message;
        std::optional<bool> action;
    } cases[] = {
        {"note on keys", all, {0x90, 10, 100}, PRESS},
        {"note on velocity 0 releases", all, {0x90, 10, 0}, RELEASE},
        {"note off releases", all, {0x80, 10, 64}, RELEASE},
        {"cc 64 keys", all, {0xB0, 7, 64}, PRESS},
        {"cc 63 releases", all, {0xB0, 7, 63}, RELEASE},
        {"any channel", all, {0x9F, 1, 1}, PRESS},
        {"channel 3 is index 2", ch3, {0x92, 1, 1}, PRESS},
        {"channel index 0 ignored", ch3, {0x90, 1, 1}, IGNORED},
        {"cc on other channel ignored", ch3, {0xB3, 1, 127}, IGNORED},
        {"mapped note keys", note60, {0x90, 60, 1}, PRESS},
        {"mapped note releases", note60, {0x80, 60, 0}, RELEASE},
        {"other note ignored", note60, {0x90, 61, 100}, IGNORED},
        {"cc ignored for note mapping", note60, {0xB0, 60, 127}, IGNORED},
        {"notes ignored for cc mapping", cc64, {0x90, 64, 100}, IGNORED},
        {"mapped cc keys", cc64, {0xB0, 64, 127}, PRESS},
        {"mapped cc releases", cc64, {0xB0, 64, 0}, RELEASE},
        {"other cc ignored", cc64, {0xB0, 65, 127}, IGNORED},
        {"any: note of the number", any64, {0x90, 64, 100}, PRESS},
        {"any: cc of the number", any64, {0xB0, 64, 100}, PRESS},
        {"any: other note", any64, {0x90, 63, 100}, IGNORED},
        {"any: other cc", any64, {0xB0, 63, 100}, IGNORED},
        {"cc kind without number ignores notes", cc_only, {0x90, 1, 100}, IGNORED},
        {"cc kind without number takes every cc", cc_only, {0xB0, 1, 100}, PRESS},
        {"note kind without number ignores cc", note_only, {0xB0, 1, 100}, IGNORED},
        {"note kind without number takes every note", note_only, {0x90, 1, 100}, PRESS},
        {"program change ignored", all, {0xC0, 5}, IGNORED},
        {"pitch bend ignored", all, {0xE0, 0, 64}, IGNORED},
        {"aftertouch ignored", all, {0xA0, 60, 10}, IGNORED},
        {"system message ignored", ch3, {0xF2, 0, 0}, IGNORED},
        {"short note on ignored", all, {0x90, 60}, IGNORED},
        {"empty message ignored", all, {}, IGNORED},
        {"running status data byte ignored", all, {0x3C, 0x40, 0x00}, IGNORED},
    };
    // A failing row is named by its text and does not stop the rows after it.
    for (const auto& c : cases) EXPECT_EQ(midi_ptt_action(c.message, c.mapping), c.action) << c.what;
}
