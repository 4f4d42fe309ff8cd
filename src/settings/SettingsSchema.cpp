/*
 * Builds the file form of the default settings and tells which keys hold secrets to be masked.
 */
#include "settings/SettingsSchema.h"

#include "settings/SettingsMapping.h"

namespace orvenda {

Json default_settings_record(const NetworkConfig& net) {
    return settings_to_file(default_settings(net));
}

bool is_secret_settings_key(const std::string& key) {
    return key == "key" || key == "chat_network_key";
}

}  // namespace orvenda
