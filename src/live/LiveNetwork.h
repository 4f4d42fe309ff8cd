#pragma once

#include "base/NetworkConfig.h"

#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace orvenda {

// The known live-feed servers (MQTT_LIVE_SERVERS) and the reflector host → network names (CARRIER_NAMES), in the
// order of the installation file.
const std::vector<LiveServer>& MQTT_LIVE_SERVERS();
const std::vector<std::pair<std::string, std::string>>& CARRIER_NAMES();

// The record for a server key; a key that is not listed (a custom host) connects to that host over
// WebSocket with TLS on port 443, path "/mqtt", and is shown by its key.
LiveServer live_server_record(const std::string& key, const std::vector<LiveServer>& table);
inline LiveServer live_server_record(const std::string& key) { return live_server_record(key, MQTT_LIVE_SERVERS()); }
// Display name of a listed server, else the key itself.
std::string live_server_name(const std::string& key);

// Great-circle distance in kilometres between two points in degrees (earth radius 6371 km).
double haversine(double lat1, double lon1, double lat2, double lon2);

// The network a reflector host belongs to, for grouping chat users.
QString get_carrier_display(const QString& carrier, const std::vector<std::pair<std::string, std::string>>& table);
inline QString get_carrier_display(const QString& carrier) { return get_carrier_display(carrier, CARRIER_NAMES()); }

}  // namespace orvenda
