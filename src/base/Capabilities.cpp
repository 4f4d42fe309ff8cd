#include "base/Capabilities.h"

namespace orvenda {

bool HAS_AUDIO = false;
bool HAS_OPUS = false;
bool HAS_MQTT = false;
bool HAS_MIDI = false;

}  // namespace orvenda
