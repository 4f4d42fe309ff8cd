#pragma once

#include <QString>

namespace orvenda {

// The audio devices as the setup dialog lists them: index and (shortened) name, inputs then outputs.
QString device_list_text();

// --list-devices: prints the list on standard output; 1 when the audio library is not usable.
int run_list_devices();

}  // namespace orvenda
