#pragma once

#include <QString>

#include "reflector/ReflectorClient.h"

namespace orvenda {

class SettingsStore;

// The login of the settings record: server, callsign, key, talk groups and the node information.
reflector::ConnectParams connect_params_from(const SettingsStore& settings);

// Monitor list and priorities from the list syntax; a list that cannot be read leaves the default talk group
// alone, without priorities.
void set_monitor(reflector::ConnectParams& params, const QString& monitor_text);

}  // namespace orvenda
