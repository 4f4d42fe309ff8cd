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

// Sets HAS_MQTT alone, for a tool that needs nothing else.
void run_mqtt_probe();

}  // namespace orvenda
