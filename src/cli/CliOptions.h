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
};

struct CliParse {
    CliOptions options;
    QString error;  // one line; empty when the arguments are usable
};

// Parses the arguments (without the program name). Pure: no output, no exit.
CliParse parse_cli_args(const QStringList& args);

QString cli_help_text();

}  // namespace orvenda
