// Payloads read from the reflector: talker start/stop, error texts, challenge, server information; the monitor
// list syntax.
#include <cstddef>
#include <cstdint>

#include "reflector/Protocol.h"

using namespace orvenda;
using namespace orvenda::reflector;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray payload(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const Talker t = parse_talker(payload);
    if (t.call.size() > TALKER_CALL_MAX) __builtin_trap();
    (void)parse_error_text(payload);
    (void)parse_challenge(payload);
    (void)parse_server_info(payload);
    (void)hex_prefix(payload);
    (void)parse_monitor_tgs(QString::fromUtf8(payload));
    // The command line's monitor list: what it accepts, the settings' parser reads the same way.
    QString why;
    if (const auto list = normalize_monitor_text(QString::fromUtf8(payload), why))
        if (parse_monitor_tgs(*list).tgs.empty()) __builtin_trap();
    return 0;
}
