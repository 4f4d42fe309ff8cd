// Settings file bytes through parsing, the migrations, the typed mapping and the save text; a file the program
// wrote must read back and write the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/Buddies.h"
#include "settings/SettingsMapping.h"
#include "settings/SettingsStore.h"

using namespace orvenda;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const SettingsParse parsed = parse_settings_bytes(std::string(reinterpret_cast<const char*>(data), size));
    if (parsed.kind != SettingsParse::Kind::Ok) return 0;
    const NetworkConfig net;
    const SettingsFromFile from = settings_from_file(parsed.object, net);
    const Json file = settings_to_file(from.value);
    (void)buddy_callsigns(from.value.buddies.list);
    (void)settings_file_text(masked_settings(file));
    const std::string written = settings_file_text(file);
    const SettingsParse again = parse_settings_bytes(written);
    if (again.kind != SettingsParse::Kind::Ok) std::abort();
    if (settings_file_text(settings_to_file(settings_from_record(again.object, net))) != written) std::abort();
    return 0;
}
