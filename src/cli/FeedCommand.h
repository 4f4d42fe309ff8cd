#pragma once

#include <QString>

namespace orvenda {

struct CliOptions;
struct MqttOptions;

// --broker HOST[:PORT] ("[::1]:1883" for IPv6) with --tls [CA_FILE] and --broker-user into client options;
// false with a one-line reason when unusable. The password comes from ORVENDA_BROKER_PASSWORD, never from
// the command line, where every user of the machine could read it.
bool feed_broker_options(const CliOptions& options, MqttOptions& out, QString& error);

// --feed-from-reflector URL: polls the reflector's status document and publishes the live-feed topics to the
// broker until SIGINT/SIGTERM or --duration; prints every publication as one JSON line. Exit 1 when the
// broker cannot be reached at start.
int run_feed(const CliOptions& options);

}  // namespace orvenda
