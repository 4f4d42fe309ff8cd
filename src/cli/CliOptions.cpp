/*
 * Translates the command line into a CliOptions value plus at most one error text. The FLAGS table
 * decides which names exist, whether they take a value and what the help says, while
 * parse_cli_args has a branch that stores each value. Single values are checked as they are read;
 * combinations are checked after the loop, when the order of the flags no longer matters. The
 * first problem found ends the parsing and leaves the options partly filled, so a caller has to
 * look at the error before using them.
 */
#include "cli/CliOptions.h"

#include "chat/ChatWire.h"
#include "reflector/Protocol.h"

namespace orvenda {

namespace {

// One row serves both parsing and help. The value name is more than decoration: its first
// character tells whether the value may be left out, see optional_value.
struct Flag {
    const char* name;
    bool takes_value;
    const char* value_name;
    const char* help;
};

// The help prints the rows in this order. A new row also needs a branch in parse_cli_args, or in
// parse_chat_flag when its name starts with "--chat": without one the flag is accepted and its
// value is silently dropped.
const Flag FLAGS[] = {
    {"--help", false, "", "show this help and exit"},
    {"--version", false, "", "print the product name and version and exit"},
    {"--settings", true, "FILE", "use this settings file instead of ~/.orvenda_settings.json"},
    {"--network", true, "FILE",
     "use this installation file instead of the network.json found beside the program,\n"
     "                       in /etc/orvenda or in ~/.config/orvenda"},
    {"--print-settings", false, "", "print the loaded settings (after migrations) as JSON; secrets are masked"},
    {"--save-settings", false, "", "write the loaded settings back to the file (atomic save)"},
    {"--list-devices", false, "", "list the audio input and output devices with their indexes"},
    {"--say", true, "TEXT",
     "speak TEXT with the settings' language and volume and wait until it is spoken\n"
     "                       (also when speech is switched off in the settings)"},
    {"--midi-list", false, "", "print the MIDI input ports, one name per line"},
    {"--midi-listen", true, "PORT",
     "listen on MIDI input PORT with the settings' channel and mapping and print\n"
     "                       each PTT press or release as a JSON line until stopped"},
    {"--live", true, "[SERVER_KEY]",
     "run the live feed of a live server (default: the one in the settings) and print\n"
     "                       every mqtt_* notification as one JSON line until stopped"},
    {"--tg-name", true, "N", "print the name of talk group N once the start-up directory downloads are done"},
    {"--call-name", true, "CALL", "print the first name for CALL once the start-up directory downloads are done"},
    {"--chat", false, "",
     "with --connect: start the chat client on every reflector connection, stop it\n"
     "                       when the connection ends; print every chat notification as one JSON line"},
    {"--chat-only", false, "",
     "start the chat client without a reflector and print its notifications; each line\n"
     "                       on standard input is sent: TEXT to the group chat, /dm CALL TEXT,\n"
     "                       /tg N TEXT, /room ID TEXT, /ack CALL MSG_ID (read mark for CALL's\n"
     "                       message), //TEXT for a group text that starts with /"},
    {"--chat-send", true, "TEXT",
     "send one chat message (group chat unless --to, --chat-tg or --room),\n"
     "                       then exit unless --chat-only, --chat or --duration keeps running;\n"
     "                       with --connect it is sent once the chat is connected"},
    {"--chat-image", true, "FILE", "send one picture the same way"},
    {"--to", true, "CALL", "direct message to this callsign"},
    {"--chat-tg", true, "N", "message to the chat of talk group N"},
    {"--room", true, "ID", "message to this room"},
    {"--chat-status", true, "STATUS", "own chat status for this run: online, busy or offline"},
    {"--feed-from-reflector", true, "URL",
     "poll the reflector's HTTP status document (e.g. http://HOST:PORT/status) and publish\n"
     "                       the live feed (talker events, node records, active talk groups) to --broker"},
    {"--broker", true, "HOST:PORT", "MQTT broker the feed is published to (port 1883, 8883 with --tls)"},
    {"--tls", true, "[CA_FILE]", "TLS to the broker, verified against the system CAs and CA_FILE if given"},
    {"--broker-user", true, "USER", "user name at the broker; the password comes from ORVENDA_BROKER_PASSWORD"},
    {"--feed-interval", true, "SECONDS", "time between two looks at the status document (default 1)"},
    {"--connect", false, "",
     "connect to the reflector and stay connected (monitor), printing every log line\n"
     "                       as \"[level] text\"; exit code 1 when the first connection fails"},
    {"--host", true, "HOST", "reflector host (overrides the settings)"},
    {"--port", true, "PORT", "reflector port (overrides the settings)"},
    {"--call", true, "CALL", "own callsign (overrides the settings)"},
    {"--key", true, "KEY", "authentication key (overrides the settings)"},
    {"--default-tg", true, "N", "default talk group (overrides the settings)"},
    {"--monitor", true, "TEXT", "monitored talk groups, e.g. \"9,262+,26298++\" (overrides the settings)"},
    {"--idle", true, "SECONDS", "idle time-out back to scan mode, 0 = off (overrides the settings)"},
    {"--duration", true, "SECONDS", "disconnect cleanly and exit 0 after that long (default: until SIGINT/SIGTERM)"},
    {"--select-tg", true, "N", "switch to this talk group after login"},
    {"--qsy", true, "N", "send a QSY request after login (0: the reflector picks one; needs --select-tg)"},
    {"--events", false, "", "also print every other notification as one JSON line"},
    {"--mic", true, "N", "microphone device index (see --list-devices; overrides the settings)"},
    {"--speaker", true, "N", "output device index for received voice (overrides the settings)"},
    {"--tx-wav", true, "FILE",
     "after login transmit this WAV file (16 kHz mono 16-bit), then flush; exits\n"
     "                       when it is sent unless --duration is given (implies --connect);\n"
     "                       ends at the settings' transmit time-out (tot) like a held key"},
    {"--tx-tg", true, "N", "talk group for --tx-wav (default: the current or default talk group)"},
    {"--record", true, "DIR",
     "write each received transmission to its own WAV file in DIR, named with start\n"
     "                       time, callsign and talk group (implies --connect)"},
    {"--no-loss-recovery", false, "",
     "leave lost voice frames out instead of rebuilding or concealing them (for comparisons)"},
};

// A value name in brackets marks a value that may be left out.
bool optional_value(const Flag& f) {
    // Flags without a value have an empty name here, whose first character is the terminating
    // zero, so the test is valid for them as well.
    return f.value_name[0] == '[';
}

// The chat's flags; false with the error set when a value is unusable.
bool parse_chat_flag(const QString& arg, const QString& value, CliOptions& o, QString& error) {
    if (arg == QLatin1String("--chat")) {
        o.chat = true;
    } else if (arg == QLatin1String("--chat-only")) {
        o.chat_only = true;
    } else if (arg == QLatin1String("--chat-send")) {
        o.chat_send = value;
    } else if (arg == QLatin1String("--chat-image")) {
        o.chat_image = value;
    } else if (arg == QLatin1String("--to")) {
        o.chat_to = value;
    } else if (arg == QLatin1String("--room")) {
        o.chat_room = value;
    } else if (arg == QLatin1String("--chat-status")) {
        o.chat_status = value;
    } else if (arg == QLatin1String("--chat-tg")) {
        bool ok = false;
        // The number is stored before it is checked, which does no harm because the caller gives
        // up on false.
        o.chat_tg = value.toLongLong(&ok);
        if (!ok || o.chat_tg < 0 || o.chat_tg > 4294967295LL) {
            error = QStringLiteral("--chat-tg needs a talk group number (0 to 4294967295)");
            return false;
        }
        // A separate mark is needed because 0 is an accepted talk group and also the default of
        // chat_tg: "--chat-tg 0" must still count as a target.
        o.has_chat_tg = true;
    }
    return true;
}

// Checks how the chat flags fit together and returns the first complaint, or an empty string. It
// expects the implied --connect to be set already, since several rules depend on it.
QString chat_args_error(const CliOptions& o) {
    // Adding up the three conditions gives the number of targets: 0 means the group chat, 1 is a
    // chosen target, and "--to X --room Y" gives 2 and is refused.
    const int targets = int(!o.chat_to.isEmpty()) + int(o.has_chat_tg) + int(!o.chat_room.isEmpty());
    const bool sending = !o.chat_send.isEmpty() || !o.chat_image.isEmpty();
    if (targets > 1) return QStringLiteral("give at most one of --to, --chat-tg and --room");
    if (targets && !sending) return QStringLiteral("--to, --chat-tg and --room need --chat-send or --chat-image");
    if (!o.chat_send.isEmpty() && !o.chat_image.isEmpty())
        return QStringLiteral("send either --chat-send or --chat-image, not both");
    // Each becomes a topic level: a wildcard or separator there would address other topics.
    if (!o.chat_to.isEmpty() && !valid_chat_call(o.chat_to.toStdString()))
        return QStringLiteral("--to needs a callsign: A-Z and 0-9, up to 10, and an optional -SUFFIX of up to 4");
    if (!o.chat_room.isEmpty() && !valid_room_id(o.chat_room.toStdString()))
        return QStringLiteral("--room needs a room id as the chat makes them (r<digits>_<4 digits>)");
    if (!o.chat_status.isEmpty() && o.chat_status != QLatin1String("online") &&
        o.chat_status != QLatin1String("busy") && o.chat_status != QLatin1String("offline"))
        return QStringLiteral("--chat-status must be online, busy or offline");
    // This also catches --chat-only together with --tx-wav or --record, which have switched
    // connect on by now.
    if (o.chat_only && o.connect) return QStringLiteral("--chat-only runs without a reflector; leave out --connect");
    if (o.chat && !o.chat_only && !o.connect)
        return QStringLiteral(
            "--chat starts the chat after the reflector connection: add --connect (or use --chat-only)");
    // A status is used only by a running chat client, and sending one message starts one too, so
    // that is enough to allow it.
    if (!o.chat_status.isEmpty() && !o.chat && !o.chat_only && !sending)
        return QStringLiteral("--chat-status needs --chat, --chat-only, --chat-send or --chat-image");
    return {};
}

// Works in both directions: without a feed address the broker flags have no use and are refused,
// and with one a broker is required. The tls mark is tested instead of tls_ca because a plain
// --tls leaves the file name empty.
QString feed_args_error(const CliOptions& o) {
    const bool feed_flags = !o.broker.isEmpty() || !o.broker_user.isEmpty() || o.tls;
    if (o.feed_url.isEmpty())
        return feed_flags ? QStringLiteral("--broker, --tls and --broker-user belong to --feed-from-reflector")
                          : QString();
    if (o.broker.isEmpty()) return QStringLiteral("--feed-from-reflector needs --broker HOST:PORT");
    // connect may have been implied by --tx-wav or --record, so these are refused beside the feed
    // as well.
    if (o.connect || o.live || o.chat || o.chat_only) return QStringLiteral("--feed-from-reflector runs on its own");
    return {};
}

// Modes that run until stopped each own the event loop and the signal handling; one process runs one of them.
QString modes_error(const CliOptions& o) {
    QStringList modes;
    if (o.live) modes << QStringLiteral("--live");
    if (o.connect) modes << QStringLiteral("--connect");
    // With --connect the chat message belongs to that session and is no mode of its own. Thus
    // "--connect --chat-send hi" counts one mode, but "--live --chat-send hi" counts two and is
    // refused.
    if (!o.connect && (o.chat_only || !o.chat_send.isEmpty() || !o.chat_image.isEmpty()))
        modes << (o.chat_only ? QStringLiteral("--chat-only") : QStringLiteral("--chat-send/--chat-image"));
    if (!o.midi_listen_port.isEmpty()) modes << QStringLiteral("--midi-listen");
    if (modes.size() < 2) return {};
    return QStringLiteral("%1 cannot run in one process; start one orvenda-cli for each")
        .arg(modes.join(QStringLiteral(" and ")));
}

// Both limits are inclusive. On failure out keeps its old value, so a caller must look at the
// result and not at the number.
bool to_int(const QString& value, qint64 min, qint64 max, qint64& out) {
    bool ok = false;
    const qint64 v = value.toLongLong(&ok);
    if (!ok || v < min || v > max) return false;
    out = v;
    return true;
}

}  // namespace

// Walks the arguments once; i also moves past a value taken from the following argument. A flag
// given twice is not an error: the later value replaces the earlier one, so "--port 5300 --port
// 5301" ends with 5301.
CliParse parse_cli_args(const QStringList& args) {
    CliParse out;
    CliOptions& o = out.options;
    for (int i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        QString value;
        bool has_inline_value = false;
        if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
            // Only the first equals sign separates, so a value may contain more of them:
            // "--key=a=b" gives the flag --key and the value "a=b". A value written as its own
            // argument never gets here and is not split.
            value = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
            arg = arg.left(arg.indexOf(QLatin1Char('=')));
            has_inline_value = true;
        }
        const Flag* flag = nullptr;
        for (const Flag& f : FLAGS)
            if (arg == QLatin1String(f.name)) flag = &f;
        // A word that no flag has taken as its value ends here too; the leading dash only selects
        // the wording.
        if (!flag) {
            out.error = arg.startsWith(QLatin1Char('-')) ? QStringLiteral("unknown option %1").arg(arg)
                                                         : QStringLiteral("unexpected argument %1").arg(arg);
            return out;
        }
        if (flag->takes_value && !has_inline_value && optional_value(*flag)) {
            // The next argument is taken only if it does not look like a flag. "--live --events"
            // leaves the server empty and still handles --events, whereas "--live abc" takes abc.
            // A value that starts with a dash has to be written with an equals sign.
            if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1Char('-'))) value = args[++i];
        } else if (flag->takes_value && !has_inline_value) {
            if (i + 1 >= args.size()) {
                out.error = QStringLiteral("%1 needs a value (%2)").arg(arg, QLatin1String(flag->value_name));
                return out;
            }
            // A required value is taken whatever it looks like, so a text such as "-5 degrees" can
            // be sent. It also means that "--default-tg -1" fails at the range check and not as an
            // unknown option.
            value = args[++i];
        } else if (!flag->takes_value && has_inline_value) {
            out.error = QStringLiteral("%1 takes no value").arg(arg);
            return out;
        }
        // Later code reads an empty string as "flag not given", in has_action and in the
        // combination checks. Refusing "--host=" here keeps that meaning unambiguous.
        if (flag->takes_value && value.isEmpty() && !optional_value(*flag)) {
            out.error = QStringLiteral("%1 needs a non-empty value (%2)").arg(arg, QLatin1String(flag->value_name));
            return out;
        }
        if (arg == QLatin1String("--help"))
            o.help = true;
        else if (arg == QLatin1String("--version"))
            o.version = true;
        else if (arg == QLatin1String("--settings"))
            o.settings_path = value;
        else if (arg == QLatin1String("--network"))
            o.network_path = value;
        else if (arg == QLatin1String("--print-settings"))
            o.print_settings = true;
        else if (arg == QLatin1String("--save-settings"))
            o.save_settings = true;
        else if (arg == QLatin1String("--list-devices"))
            o.list_devices = true;
        else if (arg == QLatin1String("--say"))
            o.say_text = value;
        else if (arg == QLatin1String("--midi-list"))
            o.midi_list = true;
        else if (arg == QLatin1String("--midi-listen"))
            o.midi_listen_port = value;
        else if (arg == QLatin1String("--live")) {
            o.live = true;
            o.live_server = value;
        } else if (arg == QLatin1String("--tg-name")) {
            bool ok = false;
            // A failed conversion yields 0, which is why ok decides. The first character must be a
            // digit, so a leading sign or space is refused; at(0) is valid because empty values
            // were turned away above.
            o.tg_name = value.toUInt(&ok);
            if (!ok || !value.at(0).isDigit()) {
                out.error = QStringLiteral("--tg-name needs a talk-group number, not %1").arg(value);
                return out;
            }
            // Marks the question as asked even when the number is 0, the default of tg_name.
            o.tg_name_query = true;
        } else if (arg == QLatin1String("--call-name"))
            o.call_name = value;
        else if (arg.startsWith(QLatin1String("--chat")) || arg == QLatin1String("--to") ||
                 arg == QLatin1String("--room")) {
            // The prefix test covers the flags starting with "--chat"; --to and --room need
            // naming. On failure parse_chat_flag has already filled in the error.
            if (!parse_chat_flag(arg, value, o, out.error)) return out;
        } else if (arg == QLatin1String("--connect"))
            o.connect = true;
        else if (arg == QLatin1String("--feed-from-reflector"))
            o.feed_url = value;
        else if (arg == QLatin1String("--broker"))
            o.broker = value;
        else if (arg == QLatin1String("--broker-user"))
            o.broker_user = value;
        else if (arg == QLatin1String("--tls")) {
            // Two fields, because TLS without a CA file is a valid request: tls says that it is
            // wanted, tls_ca may stay empty.
            o.tls = true;
            o.tls_ca = value;
        } else if (arg == QLatin1String("--events"))
            o.events = true;
        else if (arg == QLatin1String("--tx-wav"))
            o.tx_wav = value;
        else if (arg == QLatin1String("--record"))
            o.record_dir = value;
        else if (arg == QLatin1String("--no-loss-recovery"))
            o.no_loss_recovery = true;
        else if (arg == QLatin1String("--host"))
            o.host = value;
        else if (arg == QLatin1String("--call"))
            o.call = value;
        else if (arg == QLatin1String("--key"))
            o.key = value;
        else if (arg == QLatin1String("--monitor")) {
            QString why;
            // The normalized text is stored, not the typed one, so a bad list is reported here
            // with its reason before any connection is tried.
            const auto monitor = normalize_monitor_text(value, why);
            if (!monitor) {
                out.error = QStringLiteral("--monitor: %1").arg(why);
                return out;
            }
            o.monitor = *monitor;
            o.monitor_given = true;
        } else {
            qint64 n = 0;
            // Starts as true and is changed only by a branch below. The numeric fields are written
            // even when the check fails, which is harmless since the error return follows.
            bool ok = true;
            if (arg == QLatin1String("--port")) {
                ok = to_int(value, 1, 65535, n);
                o.port = static_cast<int>(n);
            } else if (arg == QLatin1String("--default-tg")) {
                ok = to_int(value, 0, 0xffffffffLL, n);
                o.default_tg = n;
            } else if (arg == QLatin1String("--idle")) {
                ok = to_int(value, 0, 86400, n);
                o.idle = static_cast<int>(n);
            } else if (arg == QLatin1String("--select-tg")) {
                // The lower limit is 1 because select_tg uses 0 for "not asked for"; --tx-tg
                // starts at 1 for a similar reason, its 0 meaning the current or default group.
                ok = to_int(value, 1, 0xffffffffLL, n);
                o.select_tg = n;
            } else if (arg == QLatin1String("--qsy")) {
                // Here 0 is a real request that lets the reflector choose, so the field marks
                // "none" with -1 instead.
                ok = to_int(value, 0, 0xffffffffLL, n);
                o.qsy = n;
            } else if (arg == QLatin1String("--mic")) {
                ok = to_int(value, 0, 9999, n);
                o.mic = static_cast<int>(n);
            } else if (arg == QLatin1String("--speaker")) {
                ok = to_int(value, 0, 9999, n);
                o.speaker = static_cast<int>(n);
            } else if (arg == QLatin1String("--tx-tg")) {
                ok = to_int(value, 1, 0xffffffffLL, n);
                o.tx_tg = n;
            } else if (arg == QLatin1String("--feed-interval")) {
                const double d = value.toDouble(&ok);
                // The comparisons are false for a NaN, so that is refused along with values
                // outside 0.1 to 3600 seconds.
                ok = ok && d >= 0.1 && d <= 3600;
                o.feed_interval = d;
            } else if (arg == QLatin1String("--duration")) {
                const double d = value.toDouble(&ok);
                // Zero is excluded because the field uses it for running until stopped. The upper
                // limit of ten million seconds is about 115 days.
                ok = ok && d > 0 && d <= 1e7;
                o.duration = d;
            }
            if (!ok) {
                out.error = QStringLiteral("%1: invalid value %2").arg(arg, value);
                return out;
            }
        }
    }
    // Must come before the checks below, which read connect: "--tx-wav a.wav --live" is then seen
    // as two modes, and --tx-wav alone counts as an action.
    if (!o.tx_wav.isEmpty() || !o.record_dir.isEmpty()) o.connect = true;
    // The order of the three checks decides which message appears when several rules are broken.
    // The feed comes first, so "--feed-from-reflector URL --broker H:1883 --connect" is told that
    // the feed runs on its own.
    if (const QString e = feed_args_error(o); !e.isEmpty()) {
        out.error = e;
        return out;
    }
    if (const QString e = chat_args_error(o); !e.isEmpty()) {
        out.error = e;
        return out;
    }
    if (const QString e = modes_error(o); !e.isEmpty()) {
        out.error = e;
        return out;
    }
    // Reached with flags that only modify something, for example "--host H" without --connect.
    if (!o.has_action()) out.error = QStringLiteral("nothing to do (see --help)");
    return out;
}

// Built from the table that the parser searches, so an option that is accepted also appears here.
QString cli_help_text() {
    QString text = QStringLiteral(
        "Usage: orvenda-cli [options]\n"
        "Headless Orvenda client: monitor, recorder and announcement sender without a screen.\n\n"
        "Options:\n");
    for (const Flag& f : FLAGS) {
        QString left = QLatin1String(f.name);
        if (f.takes_value) left += QLatin1Char(' ') + QLatin1String(f.value_name);
        // The negative width pads the name on the right to 20 characters. With two spaces before
        // and one after, the help starts at column 23, to which the continuation lines in FLAGS
        // are indented by hand; a longer name is not cut but pushes its first line to the right.
        // The second arg call also searches the text inserted by the first, so names must not
        // contain a place marker such as %1.
        text += QStringLiteral("  %1 %2\n").arg(left, -20).arg(QLatin1String(f.help));
    }
    text += QStringLiteral(
        "\nOne mode that runs until stopped (--live, --connect, --chat-only, --midi-listen) per process.\n"
        "Exit code: 0 on success, 1 when the work failed (a recording among them), 2 on bad arguments.\n");
    return text;
}

}  // namespace orvenda
