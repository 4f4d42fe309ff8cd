/*
 * Turns the installation file network.json into a NetworkConfig and keeps the process-wide copy.
 * load_network_config picks and reads a file, parse_network_config checks the text and fills the
 * fields through Reader, and set_network stores a result for network() to hand out. Errors come in
 * two grades: a file unusable as a whole yields defaults, while a single bad value adds a warning
 * and leaves the rest in force.
 */
#include "base/NetworkConfig.h"

#include <QDir>
#include <QFileInfo>
#include <limits>

#include "base/Console.h"
#include "base/Json.h"
#include "base/Paths.h"

namespace orvenda {

// Follows file order among the accepted entries; rows skipped by read_live_servers do not count.
std::string NetworkConfig::home_live_server_key() const {
    return live_servers.empty() ? std::string() : live_servers.front().key;
}

namespace {

// Typed access to the root object. A setter writes to its target only when the value passes, so
// the defaults of NetworkConfig survive absent or bad keys. It holds references, so the JSON root
// and the warning list must outlive it.
class Reader {
public:
    Reader(const Json& root, std::vector<std::string>& warnings) : root_(root), warnings_(warnings) {}

    void text(const char* key, std::string& out) {
        if (const Json* v = find(key); v && check(key, v->is_string(), "Text")) out = v->get<std::string>();
    }
    // Bounds are inclusive. With chat_broker_port set to 70000, the type check passes, the range
    // check warns, and the default 1883 remains.
    void integer(const char* key, int& out, int lo, int hi) {
        const Json* v = find(key);
        if (!v || !check(key, v->is_number_integer(), "Zahl")) return;
        // Read as a wider type so that the range is tested before narrowing to int.
        const auto n = v->get<long long>();
        if (check(key, n >= lo && n <= hi, "Zahl im gültigen Bereich")) out = static_cast<int>(n);
    }
    void text_list(const char* key, std::vector<std::string>& out) {
        const Json* v = find(key);
        if (!v || !check(key, v->is_array(), "Liste von Texten")) return;
        // Items are judged one by one: a non-text item costs a warning, and its neighbours are
        // still added.
        for (const auto& item : *v)
            if (check(key, item.is_string(), "Liste von Texten")) out.push_back(item.get<std::string>());
    }
    // A null value counts as absent and gives no warning. The pointer refers into the root and is
    // not owned by the caller.
    const Json* find(const char* key) {
        auto it = root_.find(key);
        if (it == root_.end() || it->is_null()) return nullptr;
        return &*it;
    }
    // Returns ok unchanged, so callers can test and report in one condition; it adds a warning
    // only when ok is false.
    bool check(const char* key, bool ok, const char* expected) {
        if (!ok) warnings_.push_back(std::string(key) + ": erwartet " + expected + ", ignoriert");
        return ok;
    }

private:
    const Json& root_;
    std::vector<std::string>& warnings_;
};

void read_live_servers(Reader& r, NetworkConfig& cfg) {
    const Json* list = r.find("live_servers");
    if (!list || !r.check("live_servers", list->is_array(), "Liste von Server-Einträgen")) return;
    for (const Json& row : *list) {
        // key and host are required, and a row without them is dropped whole. The contains tests
        // come first because operator[] on a const object needs an existing key.
        if (!r.check("live_servers",
                     row.is_object() && row.contains("key") && row["key"].is_string() && row.contains("host") &&
                         row["host"].is_string(),
                     "Einträge mit key und host"))
            continue;
        LiveServer s;
        s.key = row["key"].get<std::string>();
        s.host = row["host"].get<std::string>();
        // A server without a usable name is shown under its key, so name is never left unset.
        s.name = row.contains("name") && row["name"].is_string() ? row["name"].get<std::string>() : s.key;
        // For the optional fields, a wrong type silently keeps the default; only a port out of
        // range or an unknown transport is reported.
        if (row.contains("port") && row["port"].is_number_integer()) {
            const auto port = row["port"].get<long long>();
            if (r.check("live_servers.port", port > 0 && port <= 65535, "Port 1–65535"))
                s.port = static_cast<int>(port);
        }
        if (row.contains("transport") && row["transport"].is_string()) {
            const auto t = row["transport"].get<std::string>();
            if (r.check("live_servers.transport", t == "tcp" || t == "websockets", "\"tcp\" oder \"websockets\""))
                s.transport = t;
        }
        if (row.contains("tls") && row["tls"].is_boolean()) s.tls = row["tls"].get<bool>();
        if (row.contains("ws_path") && row["ws_path"].is_string()) s.ws_path = row["ws_path"].get<std::string>();
        cfg.live_servers.push_back(std::move(s));
    }
}

// Keeps order and duplicates, since the result is a vector and the ordered JSON type preserves
// file order. With allow_object, {"a":"x"} and [["a","x"]] give the same pair; otherwise only the
// array form is accepted.
void read_pairs(Reader& r, const char* key, std::vector<std::pair<std::string, std::string>>& out, bool allow_object) {
    const Json* v = r.find(key);
    if (!v) return;
    if (allow_object && v->is_object()) {
        for (auto it = v->begin(); it != v->end(); ++it)
            if (r.check(key, it.value().is_string(), "Texte als Werte"))
                out.emplace_back(it.key(), it.value().get<std::string>());
        return;
    }
    if (!r.check(key, v->is_array(), "Liste von [Text, Text]")) return;
    for (const Json& pair : *v)
        if (r.check(key, pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string(),
                    "Liste von [Text, Text]"))
            out.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
}

void read_tg_names(Reader& r, NetworkConfig& cfg) {
    const Json* v = r.find("tg_names");
    if (!v || !r.check("tg_names", v->is_object(), "Objekt TG-Nummer → Name")) return;
    for (auto it = v->begin(); it != v->end(); ++it) {
        const std::string& num = it.key();
        // Ten digits are enough for 4294967295 and few enough that stoull cannot overflow or
        // throw. A longer or non-numeric key leaves tg at 0 and fails the check below through
        // digits.
        bool digits = !num.empty() && num.size() <= 10 && num.find_first_not_of("0123456789") == std::string::npos;
        unsigned long long tg = digits ? std::stoull(num) : 0;
        // The limit is still needed after the length test: 9999999999 has ten digits but does not
        // fit 32 bits.
        if (r.check("tg_names", digits && tg <= std::numeric_limits<std::uint32_t>::max() && it.value().is_string(),
                    "TG-Nummern mit Namen"))
            cfg.tg_names.emplace_back(static_cast<std::uint32_t>(tg), it.value().get<std::string>());
    }
}

}  // namespace

// Whole-file checks come first, and each returns with config still at its defaults. After them
// problems only add to warnings, so a caller must look at error before using config.
NetworkConfigLoad parse_network_config(const std::string& text) {
    NetworkConfigLoad out;
    if (!is_valid_utf8(text)) {
        out.error = "kein gültiges UTF-8";
        return out;
    }
    // The byte-order mark is valid UTF-8 and passes the check above, but is removed here so that
    // parsing starts at the JSON itself.
    JsonParse parsed = parse_json_text(strip_utf8_bom(text));
    if (!parsed.ok()) {
        out.error = parsed.error;
        return out;
    }
    if (!parsed.value.is_object()) {
        out.error = "kein JSON-Objekt";
        return out;
    }
    NetworkConfig& c = out.config;
    // The reader refers to parsed and out, both of which live until the return.
    Reader r(parsed.value, out.warnings);
    r.text("reflector_host", c.reflector_host);
    r.text("master1_host", c.master1_host);
    r.text("master2_host", c.master2_host);
    // From one second to one day.
    r.integer("master_check_interval", c.master_check_interval, 1, 86400);
    r.text("internet_check_host", c.internet_check_host);
    r.text("internet_check_dns", c.internet_check_dns);
    r.text("website", c.website);
    read_live_servers(r, c);
    read_pairs(r, "carrier_names", c.carrier_names, false);
    read_tg_names(r, c);
    r.text("tg_db_url", c.tg_db_url);
    read_pairs(r, "tg_db_urls", c.tg_db_urls, true);
    r.text("name_db_url", c.name_db_url);
    r.text("chat_broker_host", c.chat_broker_host);
    r.integer("chat_broker_port", c.chat_broker_port, 1, 65535);
    r.text("chat_network_key", c.chat_network_key);
    r.text("dashboard_url", c.dashboard_url);
    r.text("map_url", c.map_url);
    r.text("donation_url", c.donation_url);
    r.text_list("home_domains", c.home_domains);
    r.text_list("call_whitelist", c.call_whitelist);
    r.text("dev_password", c.dev_password);
    r.text("ca_file", c.ca_file);
    return out;
}

// Order is precedence: load_network_config takes the first path that is a regular file, so a file
// beside the executable hides the other two.
QStringList network_config_search_paths() {
    return {QDir(executable_dir()).filePath(QStringLiteral("network.json")),
            QStringLiteral("/etc/orvenda/network.json"),
            QDir(home_dir()).filePath(QStringLiteral(".config/orvenda/network.json"))};
}

// A given path is used alone, with no search as a fallback. Likewise a file found by the search
// but unreadable or broken ends in defaults; later candidates are not tried.
NetworkConfig load_network_config(const QString& path) {
    QString file = path;
    if (file.isEmpty()) {
        for (const QString& candidate : network_config_search_paths()) {
            if (QFileInfo(candidate).isFile()) {
                file = candidate;
                break;
            }
        }
        if (file.isEmpty()) {
            console_line(
                QStringLiteral("⚠️ Keine network.json gefunden (gesucht: %1) — Netzwerk-Server bleiben leer")
                    .arg(network_config_search_paths().join(QStringLiteral(", "))));
            return {};
        }
    }
    std::string error;
    const auto data = read_file_limited(file.toStdString(), MAX_CONFIG_FILE_BYTES, error);
    if (!data) {
        console_line(QStringLiteral("⚠️ network.json nicht lesbar (%1): %2 — Netzwerk-Server bleiben leer")
                         .arg(file, QString::fromStdString(error)));
        return {};
    }
    NetworkConfigLoad loaded = parse_network_config(*data);
    if (!loaded.error.empty()) {
        console_line(QStringLiteral("⚠️ network.json fehlerhaft (%1): %2 — Netzwerk-Server bleiben leer")
                         .arg(file, QString::fromStdString(loaded.error)));
        return {};
    }
    for (const auto& w : loaded.warnings)
        console_line(QStringLiteral("⚠️ network.json: %1").arg(QString::fromStdString(w)));
    console_line(QStringLiteral("🌐 Netzwerk-Konfiguration geladen: %1").arg(file));
    // Returning a member of a local would copy it without the explicit move.
    return std::move(loaded.config);
}

namespace {
// A function-local static is built on first use, so network() gives default values even before
// set_network has run.
NetworkConfig& network_storage() {
    static NetworkConfig config;
    return config;
}
}  // namespace

const NetworkConfig& network() {
    return network_storage();
}

// Replaces the contents in place without a lock. References from network() stay valid and see the
// new values, but pointers or views into the old strings and lists do not survive.
void set_network(NetworkConfig config) {
    network_storage() = std::move(config);
}

}  // namespace orvenda
