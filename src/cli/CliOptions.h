#pragma once

#include <QString>
#include <QStringList>

namespace orvenda {

struct CliOptions {
    bool help = false;
    bool version = false;
    QString settings_path;
    QString network_path;
    bool print_settings = false;
    bool save_settings = false;
    bool list_devices = false;
    QString say_text;
    bool midi_list = false;
    QString midi_listen_port;
    bool live = false;
    QString live_server;  // empty: the live server of the settings
    bool tg_name_query = false;
    quint32 tg_name = 0;
    QString call_name;
    // Chat: --chat (after the reflector), --chat-only (without it), one message to send, own chat status.
    bool chat = false;
    bool chat_only = false;
    QString chat_send;
    QString chat_image;
    QString chat_to;
    bool has_chat_tg = false;
    qint64 chat_tg = 0;
    QString chat_room;
    QString chat_status;

    // --feed-from-reflector: the reflector's status document published as a live feed to --broker.
    QString feed_url;
    QString broker;
    QString broker_user;
    bool tls = false;
    QString tls_ca;
    double feed_interval = 1.0;  // seconds between two looks at the status document

    // --connect: a reflector session; each value given here overrides the settings file.
    bool connect = false;
    QString host;
    int port = 0;  // 0: from the settings
    QString call;
    QString key;
    qint64 default_tg = -1;  // -1: from the settings
    QString monitor;
    bool monitor_given = false;
    int idle = -1;
    double duration = 0;  // seconds; 0: until SIGINT/SIGTERM
    qint64 select_tg = 0;
    qint64 qsy = -1;  // -1: none; 0 lets the reflector choose
    bool events = false;

    // Audio of a --connect session (--tx-wav and --record imply --connect).
    int mic = -1;      // -1: from the settings
    int speaker = -1;  // -1: from the settings
    QString tx_wav;
    qint64 tx_tg = 0;  // 0: the current or default talk group
    QString record_dir;
    bool no_loss_recovery = false;

    // Whether any flag asks for work (every mode's flag is listed here).
    bool has_action() const {
        return help || version || print_settings || save_settings || !say_text.isEmpty() || midi_list ||
               !midi_listen_port.isEmpty() || live || tg_name_query || !call_name.isEmpty() || connect ||
               list_devices || chat || chat_only || !chat_send.isEmpty() || !chat_image.isEmpty() ||
               !feed_url.isEmpty();
    }
};

struct CliParse {
    CliOptions options;
    QString error;  // one line; empty when the arguments are usable
};

// Parses the arguments (without the program name). Pure: no output, no exit.
CliParse parse_cli_args(const QStringList& args);

QString cli_help_text();

}  // namespace orvenda
