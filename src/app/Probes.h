#pragma once

#include "base/Capabilities.h"

namespace orvenda {

// Sets the flags of base/Capabilities.h: probes audio, (on Windows) locates the codec, probes codec, MQTT and
// MIDI, in that order. Failures are printed on the console and never stop the start.
void run_probes();

// Sets HAS_MQTT alone, for a tool that needs nothing else.
void run_mqtt_probe();

}  // namespace orvenda
