// MIDI messages from a device, under every kind of mapping. The first two bytes pick the mapping.
#include "ptt/MidiPTT.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const char* const kinds[] = {"any", "note", "cc", "other"};
    orvenda::MidiMapping mapping;
    mapping.channel = data[0] % 17;
    mapping.note_type = QLatin1String(kinds[(data[0] / 17) % 4]);
    if (data[1] & 0x80) mapping.note_filter = data[1] & 0x7F;
    const std::vector<unsigned char> message(data + 2, data + size);
    const std::optional<bool> action = orvenda::midi_ptt_action(message, mapping);
    // Only note on/off and controllers ever key the transmitter.
    if (action && (message.size() < 3 ||
                   ((message[0] & 0xF0) != 0x80 && (message[0] & 0xF0) != 0x90 && (message[0] & 0xF0) != 0xB0)))
        std::abort();
    return 0;
}
