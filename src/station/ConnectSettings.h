#pragma once

#include <QString>

#include "reflector/ReflectorClient.h"

namespace orvenda {

class SettingsStore;
struct Settings;

// The login of the settings: server, callsign, key, talk groups and the node information.
reflector::ConnectParams connect_params_from(const Settings& settings);
reflector::ConnectParams connect_params_from(const SettingsStore& settings);

// Monitor list and priorities from the list syntax; a list that cannot be read leaves the default talk group
// alone, without priorities.
void set_monitor(reflector::ConnectParams& params, const QString& monitor_text);

}  // namespace orvenda
