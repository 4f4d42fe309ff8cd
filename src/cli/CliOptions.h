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
};

struct CliParse {
    CliOptions options;
    QString error;  // one line; empty when the arguments are usable
};

// Parses the arguments (without the program name). Pure: no output, no exit.
CliParse parse_cli_args(const QStringList& args);

QString cli_help_text();

}  // namespace orvenda
