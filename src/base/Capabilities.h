#pragma once

namespace orvenda {

// Whether each optional component can be used. The start-up's probes (app/Probes.h) set them once, before any
// other thread starts; the parts that need a component read them here.
extern bool HAS_AUDIO;
extern bool HAS_OPUS;
extern bool HAS_MQTT;
extern bool HAS_MIDI;

}  // namespace orvenda
