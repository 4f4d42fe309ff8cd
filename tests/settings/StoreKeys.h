#pragma once

#include "settings/SettingsMapping.h"
#include "settings/SettingsStore.h"

namespace orvenda::test {

// Puts keys into the store as a file holding them would: read through the one mapping, unknown keys kept.
inline void set_file_keys(SettingsStore& store, const Json& keys) {
    Json object = store.file_object();
    for (auto it = keys.begin(); it != keys.end(); ++it) object[it.key()] = it.value();
    store.replace(settings_from_record(object, store.network()));
}

}  // namespace orvenda::test
