#pragma once

namespace orvenda {

// Whether each optional component can be used; set once by run_probes() before any other thread starts.
extern bool HAS_AUDIO;
extern bool HAS_OPUS;
extern bool HAS_MQTT;
extern bool HAS_MIDI;

// Probes audio, (on Windows) locates the codec, probes codec, MQTT and MIDI, in that order.
// Failures are printed on the console and never stop the start.
void run_probes();
// The MQTT probe alone, for the headless chat that needs neither audio nor MIDI.
void run_mqtt_probe();

}  // namespace orvenda
