#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvenda::test {
class VirtualAudio;
class AudioRecorder;
}  // namespace orvenda::test

namespace orvenda {

// The private PulseAudio of this test program, started before anything touches PortAudio (it lists devices
// only when it starts).
test::VirtualAudio* virtual_audio();
bool virtual_audio_ok();
std::string virtual_audio_error();

// A 16 kHz test signal: two swells of a 440 Hz tone, an envelope with something to correlate.
std::vector<std::int16_t> test_signal(int ms);
// RMS of each whole 20 ms block.
std::vector<double> block_rms_of(const std::vector<std::int16_t>& s);
double correlation(const std::vector<double>& a, const std::vector<double>& b);
double mean(const std::vector<double>& v, std::size_t from, std::size_t to);
// Loud blocks [first, last] of a recording from block `from` on; first is -1 when there are none.
std::pair<int, int> loud_span(const test::AudioRecorder& rec, double threshold, int from = 0);
// Loud blocks [first, last] of a block RMS list.
std::pair<int, int> loud_span(const std::vector<double>& rms, double threshold);

}  // namespace orvenda
