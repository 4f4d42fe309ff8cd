// The live feed's list of stations active on a talk group, from the topic and payload as received to the rows of
// the listeners window: the input's first line is the topic's last level, the rest the payload. Whatever is
// listed is sorted, unique, short and free of control and direction characters (a tab stays: outside text keeps
// it, shown as a space).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gui/TGListenersWindow.h"
#include "live/LiveMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nl = input.find('\n');
    const std::string topic =
        std::string(orvenda::ACTIVE_TG_PREFIX) + std::string(input.substr(0, nl == std::string_view::npos ? size : nl));
    const std::string_view payload = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
    const orvenda::LiveMessage m = orvenda::parse_live_message(topic, payload);
    if (m.kind != orvenda::LiveMessage::ACTIVE_TG) return 0;
    const QStringList calls = orvenda::listener_calls(m.clients);
    if (calls.size() > orvenda::TGListenersWindow::MAX_CLIENTS) std::abort();
    for (int i = 0; i < calls.size(); ++i) {
        const QString& call = calls[i];
        if (call.isEmpty() || call.size() > 2 * 41) std::abort();
        if (i > 0 && !(calls[i - 1] < call)) std::abort();
        for (const QChar c : call)
            if ((c.category() == QChar::Other_Control && c != QLatin1Char('\t')) || c.unicode() == 0x202e ||
                c.unicode() == 0x2066)
                std::abort();
    }
    return 0;
}
