// Settings file bytes through parsing, merging, migrations, the typed readers and the save text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/Buddies.h"
#include "settings/SettingsSchema.h"
#include "settings/SettingsStore.h"

using namespace orvenda;

// Bytes that do not parse as settings end the run early; the rest pass through the steps in
// sequence on one merged record.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const orvenda::SettingsParse parsed = parse_settings_bytes(std::string(reinterpret_cast<const char*>(data), size));
    if (parsed.kind != SettingsParse::Kind::Ok) return 0;
    Json record = default_settings_record(NetworkConfig{});
    // A key from the file replaces the default's whole value, nested objects included; keys
    // missing from the file keep their default, and unknown ones are added.
    for (auto it = parsed.object.begin(); it != parsed.object.end(); ++it) record[it.key()] = it.value();
    migrate_buddies(record);
    (void)buddy_callsigns(record);
    (void)migrate_ptt_key_name(
        record["ptt_key"].is_string() ? QString::fromStdString(record["ptt_key"].get<std::string>()) : QString());
    (void)settings_file_text(masked_settings(record));
    return 0;
}
