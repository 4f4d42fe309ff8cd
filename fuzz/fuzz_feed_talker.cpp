// A talker record of the live feed as the window reads it: any JSON text, then the record's fields made safe
// to show. Whatever it keeps is short and free of control and direction characters (a tab may stay, as in any
// outside text).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/Json.h"
#include "gui/LiveModels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const orvenda::JsonParse parsed =
        orvenda::parse_json_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed.ok()) return 0;
    const auto e = orvenda::read_talker_event(parsed.value);
    if (!e) return 0;
    if (e->call.isEmpty() || e->call.size() > 2 * (orvenda::FEED_CALL_MAX + 1)) std::abort();
    for (const QChar c : e->call + e->tg_text + e->time)
        if ((c.category() == QChar::Other_Control && c != QLatin1Char('\t')) || c.unicode() == 0x202e) std::abort();
    return 0;
}
