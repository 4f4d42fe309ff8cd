#include "cli/AudioCommand.h"

#include <cstdio>

#include "app/Probes.h"
#include "audio/AudioHost.h"

namespace orvenda {

QString device_list_text() {
    QString text = QStringLiteral("Input devices:\n");
    const auto add = [&text](const DeviceList& list) {
        if (list.empty()) text += QStringLiteral("  (none)\n");
        for (const auto& [index, name] : list) text += QStringLiteral("  %1  %2\n").arg(index, 3).arg(name);
    };
    add(get_input_devices());
    text += QStringLiteral("Output devices:\n");
    add(get_output_devices());
    return text;
}

int run_list_devices() {
    run_probes();
    const bool ok = audio_host_ready();
    const QByteArray bytes = device_list_text().toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
    if (!ok) std::fprintf(stderr, "orvenda-cli: the audio library could not be initialised\n");
    return ok ? 0 : 1;
}

}  // namespace orvenda
