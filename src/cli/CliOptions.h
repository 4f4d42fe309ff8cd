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
};

struct CliParse {
    CliOptions options;
    QString error;  // one line; empty when the arguments are usable
};

// Parses the arguments (without the program name). Pure: no output, no exit.
CliParse parse_cli_args(const QStringList& args);

QString cli_help_text();

}  // namespace orvenda
