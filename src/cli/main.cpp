#include <fcntl.h>

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cstdio>

#include "app/Startup.h"
#include "base/Console.h"
#include "base/Constants.h"
#include "base/NetworkConfig.h"
#include "cli/AudioCommand.h"
#include "cli/ChatCommand.h"
#include "cli/CliOptions.h"
#include "cli/ConnectCommand.h"
#include "cli/FeedCommand.h"
#include "cli/LiveCommand.h"
#include "cli/MidiCommand.h"
#include "cli/SayCommand.h"
#include "settings/SettingsMapping.h"
#include "settings/SettingsStore.h"

using namespace orvenda;

int main(int argc, char* argv[]) {
    // Started with standard input closed, the next file opened would take its number and be read as typed chat
    // lines (--chat-only): keep it taken by an empty input.
    if (fcntl(0, F_GETFD) == -1) open("/dev/null", O_RDONLY);
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const CliParse parsed = parse_cli_args(args);
    const CliOptions& opt = parsed.options;
    // One rule whatever the order: a command line with a bad argument is refused, --help included.
    if (!parsed.error.isEmpty()) {
        std::fprintf(stderr, "orvenda-cli: %s\n", parsed.error.toLocal8Bit().constData());
        return 2;
    }
    if (opt.help) {
        output_text(cli_help_text());
        return 0;
    }
    if (opt.version) {
        output_text(QStringLiteral("%1 %2\n").arg(QLatin1String(PRODUCT_NAME), QLatin1String(BUILD_VERSION)));
        return 0;
    }

    // Standard output carries only what was asked for; diagnostics go to stderr.
    console_use_stderr(true);
    QCoreApplication app(argc, argv);
    set_network(load_network_config(opt.network_path));
    const QString settings_path = opt.settings_path.isEmpty() ? SettingsStore::default_path() : opt.settings_path;
    init_language(settings_path);

    SettingsStore store(settings_path, opt.settings_path.isEmpty() ? SettingsStore::default_old_path() : QString(),
                        network());
    store.load();
    store.update_buddy_set();

    int rc = 0;
    if (opt.print_settings)
        output_text(QString::fromStdString(settings_file_text(masked_settings(settings_to_file(store.settings())))));
    if (opt.save_settings && !store.write()) rc = 1;
    if (opt.list_devices && run_list_devices() != 0) rc = 1;
    if (!opt.say_text.isEmpty() && run_say(opt.say_text, store) != 0) rc = 1;
    if (opt.midi_list && run_midi_list() != 0) rc = 1;
    if (!opt.midi_listen_port.isEmpty() && run_midi_listen(opt.midi_listen_port, store) != 0) rc = 1;
    if (opt.tg_name_query || !opt.call_name.isEmpty()) rc = std::max(rc, run_directory_queries(opt));
    if (opt.live) rc = std::max(rc, run_live_feed(opt, store));
    if (!opt.feed_url.isEmpty()) rc = std::max(rc, run_feed(opt));
    // With --connect the chat (--chat, --chat-send, --chat-image) follows the reflector connection.
    if (opt.connect && rc == 0)
        rc = run_connect(opt, store);
    else if (!opt.connect && (opt.chat_only || !opt.chat_send.isEmpty() || !opt.chat_image.isEmpty()))
        rc = std::max(rc, run_chat(opt, store));
    return rc;
}
