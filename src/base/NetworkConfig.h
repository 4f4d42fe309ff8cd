#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvenda {

struct LiveServer {
    std::string key;
    std::string name;
    std::string host;
    int port = 443;
    std::string transport = "websockets";  // or "tcp"
    bool tls = true;
    std::string ws_path;
};

// Values that identify the home network. None is built in: they come from the installation file network.json.
struct NetworkConfig {
    std::string reflector_host;
    std::string master1_host;
    std::string master2_host;
    int master_check_interval = 30;  // seconds
    std::string internet_check_host;
    std::string internet_check_dns;
    std::string website;
    std::vector<LiveServer> live_servers;
    std::vector<std::pair<std::string, std::string>> carrier_names;  // host → network name, in file order
    std::vector<std::pair<std::uint32_t, std::string>> tg_names;     // built-in talk-group names
    std::string tg_db_url;
    std::vector<std::pair<std::string, std::string>> tg_db_urls;  // live-server key → URL
    std::string name_db_url;
    std::string chat_broker_host;
    int chat_broker_port = 1883;
    std::string chat_network_key;
    std::string dashboard_url;
    std::string map_url;
    std::string donation_url;
    std::vector<std::string> home_domains;
    std::vector<std::string> call_whitelist;
    std::string dev_password;
    std::string ca_file;  // extra CA certificates trusted besides the system store

    // Key of the first live server, the default live feed; empty when none is configured.
    std::string home_live_server_key() const;
};

struct NetworkConfigLoad {
    NetworkConfig config;
    std::vector<std::string> warnings;  // keys of the wrong type, ignored
    std::string error;                  // the file as a whole could not be used
};

// Pure parser of the file's text; never throws.
NetworkConfigLoad parse_network_config(const std::string& text);

// Where the installation file is looked up when none is given: beside the executable, /etc/orvenda, ~/.config/orvenda.
QStringList network_config_search_paths();

// Loads the given file, or the first one found on the search paths when path is empty, printing what happened.
// A missing or broken file gives empty values; the program starts regardless.
NetworkConfig load_network_config(const QString& path);

// The process-wide installation values, set once at start before other threads exist.
const NetworkConfig& network();
void set_network(NetworkConfig config);

}  // namespace orvenda
