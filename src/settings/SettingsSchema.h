#pragma once

#include <string>

#include "base/Json.h"
#include "base/NetworkConfig.h"

namespace orvenda {

// The default record: every key that is always in the file, in file order.
Json default_settings_record(const NetworkConfig& net);

// Keys whose values are secrets: kept in the owner-only file, never shown.
bool is_secret_settings_key(const std::string& key);

}  // namespace orvenda
