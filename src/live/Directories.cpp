/*
 * Keeps two in-memory lookup tables, talk-group number to name and base callsign to first name,
 * and fills them from configuration rows and downloaded text databases. A loader fetches and
 * parses without holding a lock, then takes the table's mutex only to merge or swap the result in,
 * so lookups on other threads do not wait for the network. The free functions forward to one
 * process-wide instance. DirectoryDownloads runs the loaders on background threads and counts
 * them, and the functions at the end start the two default downloads and report when both have
 * ended.
 */
#include "live/Directories.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "base/Console.h"
#include "live/LiveTiming.h"
#include "net/HttpFetch.h"

namespace orvenda {

const std::set<std::uint32_t> TG_CHAT_BLACKLIST = {99999, 66, 7777};

namespace {

// Compares plain characters, so the result does not depend on the locale and the bytes of
// multi-byte UTF-8 letters are never taken for white space.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Returns a view into the caller's text, valid only as long as that text is. Input of nothing but
// white space gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Works in two passes, tags first and white space second, so that the spaces on both sides of a
// removed tag collapse into one. A tag standing directly between two letters leaves no space
// behind.
std::string clean_name(std::string_view raw) {
    const std::string_view trimmed = trim(raw);
    std::string untagged;
    untagged.reserve(trimmed.size());
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        if (trimmed[i] == '<') {
            const auto close = trimmed.find('>', i + 1);
            // An opening bracket with no closing one after it is ordinary text and is kept.
            if (close != std::string_view::npos) {
                i = close;
                continue;
            }
        }
        untagged.push_back(trimmed[i]);
    }
    std::string out;
    out.reserve(untagged.size());
    bool pending_space = false;
    for (char c : untagged) {
        if (is_space(c)) {
            // A space is only noted here and written before the next visible character, so white
            // space at either end, such as that left by a removed tag, never reaches the result.
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out.push_back(' ');
        pending_space = false;
        out.push_back(c);
    }
    return out;
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// Scans from quote to quote, with match carrying the verdict from one stage of the pattern to the
// next. Duplicate numbers stay in the list; the callers store the entries in order, so the last
// name for a number wins.
std::vector<std::pair<std::uint32_t, std::string>> extract_tgdb(std::string_view text) {
    std::vector<std::pair<std::uint32_t, std::string>> out;
    const std::size_t n = text.size();
    std::size_t i = text.find('\'');
    while (i != std::string_view::npos && i < n) {
        // 'digits' \s* => \s* 'name'
        std::size_t p = i + 1;
        const std::size_t digits_start = p;
        while (p < n && is_digit(text[p])) ++p;
        const std::size_t digits_end = p;
        bool match = digits_end > digits_start && p < n && text[p] == '\'';
        if (match) {
            ++p;
            while (p < n && is_space(text[p])) ++p;
            match = p + 1 < n && text[p] == '=' && text[p + 1] == '>';
        }
        std::size_t name_start = 0;
        if (match) {
            p += 2;
            while (p < n && is_space(text[p])) ++p;
            match = p < n && text[p] == '\'';
            name_start = p + 1;
        }
        std::size_t name_end = std::string_view::npos;
        if (match) {
            name_end = text.find('\'', name_start);
            match = name_end != std::string_view::npos && name_end > name_start;
        }
        if (!match) {
            // Resume at the very next quote, because a quote that closes one string can be
            // followed by one that opens a real entry. In 'abc' => '12' => 'X' the scan fails at
            // both quotes around abc and then matches at the one before 12.
            i = text.find('\'', i + 1);
            continue;
        }
        const std::string_view digits = text.substr(digits_start, digits_end - digits_start);
        unsigned long long tg = 0;
        // The loop stops as soon as the value leaves 32 bits, so tg itself cannot overflow:
        // 4294967295 is kept, while 4294967296 clears fits on its last digit.
        bool fits = digits.size() <= 20;
        for (char c : digits) {
            if (!fits) break;
            tg = tg * 10 + static_cast<unsigned>(c - '0');
            if (tg > 0xFFFFFFFFull) fits = false;
        }
        if (fits && tg > 0) {
            std::string name = clean_name(text.substr(name_start, name_end - name_start));
            if (!name.empty()) out.emplace_back(static_cast<std::uint32_t>(tg), std::move(name));
        }
        // Continue behind the quote that closes the name, or it would be tried as the start of
        // another entry.
        i = text.find('\'', name_end + 1);
    }
    return out;
}

// For a repeated callsign the later line replaces the earlier one, but both are counted, so
// lines_taken can exceed the size of the map.
std::unordered_map<std::string, std::string> parse_call_names(std::string_view text, int& lines_taken) {
    std::unordered_map<std::string, std::string> out;
    lines_taken = 0;
    std::string_view rest = trim(text);
    while (!rest.empty()) {
        const auto eol = rest.find('\n');
        // Trimming also removes the carriage return of a CRLF line. Without a further line break,
        // eol is npos and substr takes all that is left.
        std::string_view line = trim(rest.substr(0, eol));
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        std::string_view fields[3];
        int count = 0;
        while (count < 3) {
            while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
            if (line.empty()) break;
            std::size_t end = 0;
            while (end < line.size() && !is_space(line[end])) ++end;
            // The first field is read only to get past it, and whatever follows the third is
            // ignored: "7 xy1abc Anna Berlin" stores "Anna" under "XY1ABC".
            fields[count++] = line.substr(0, end);
            line.remove_prefix(end);
        }
        if (count < 3) continue;
        std::string call(fields[1]);
        // The lambda takes an unsigned char because toupper is undefined for negative char values.
        std::transform(call.begin(), call.end(), call.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        out[std::move(call)] = std::string(fields[2]);
        ++lines_taken;
    }
    return out;
}

// Each pair of characters refines the one before, longitude first. For 48.15, 11.8 the shifted
// values are 138.15 and 191.8: the fields are 9 and 13 (JN), the squares 5 and 8, the subsquares
// 1.8 * 12 = 21 and 0.15 * 24 = 3 after truncation (vd), which gives "JN58vd".
std::string lat_lon_to_locator(double lat, double lon) {
    if (std::isnan(lat) || std::isnan(lon)) return {};
    // Clamp to the grid so the letters stay within A..R and a..x.
    const double lon_p = std::clamp(lon + 180.0, 0.0, 359.999999);
    const double lat_p = std::clamp(lat + 90.0, 0.0, 179.999999);
    const int fl = static_cast<int>(lon_p / 20);
    const int fa = static_cast<int>(lat_p / 10);
    const int sl = static_cast<int>(std::fmod(lon_p, 20.0) / 2);
    const int sa = static_cast<int>(std::fmod(lat_p, 10.0));
    const int xl = static_cast<int>(std::fmod(lon_p, 2.0) / (1.0 / 12));
    const int xa = static_cast<int>(std::fmod(lat_p, 1.0) / (1.0 / 24));
    std::string out;
    out += static_cast<char>('A' + fl);
    out += static_cast<char>('A' + fa);
    out += static_cast<char>('0' + sl);
    out += static_cast<char>('0' + sa);
    // Dividing by the inexact 1/12 or 1/24 may round up to 24 at the edge of a square; the limit
    // keeps the letter at x.
    out += static_cast<char>('a' + std::min(xl, 23));
    out += static_cast<char>('a' + std::min(xa, 23));
    return out;
}

Directories::Directories(const NetworkConfig& config)
    : tg_db_url_(config.tg_db_url),
      tg_db_urls_(config.tg_db_urls),
      name_db_url_(config.name_db_url),
      home_server_key_(config.home_live_server_key()) {
    // These rows do not set tgdb_loaded_for_, so a request for the home server still downloads
    // until a load has succeeded.
    for (const auto& [tg, name] : config.tg_names) tg_names_[tg] = name;
}

QString Directories::get_tg_name(std::uint32_t tg) const {
    {
        std::lock_guard<std::mutex> lock(tg_mutex_);
        auto it = tg_names_.find(tg);
        // A name from the download must not reorder the line it is shown or logged in.
        if (it != tg_names_.end()) return strip_bidi(q(it->second));
    }
    // An unknown number still gets a label, so callers never have to handle an empty name because
    // of a missing entry.
    return QStringLiteral("TG %1").arg(tg);
}

QString Directories::get_call_name(const QString& call) const {
    if (call.isEmpty() || call == QLatin1String("---")) return {};
    // The name belongs to the base callsign, so "xy1abc-7" is looked up as "XY1ABC". Upper case
    // matches the keys that parse_call_names builds.
    const QString base = call.section(QLatin1Char('-'), 0, 0).toUpper();
    // Club and relay stations have no personal first name.
    if (base.startsWith(QLatin1String("DB0")) || base.startsWith(QLatin1String("DM0")) ||
        base.startsWith(QLatin1String("DO0")))
        return {};
    const std::string key = base.toStdString();
    std::lock_guard<std::mutex> lock(call_mutex_);
    auto it = call_names_.find(key);
    return it == call_names_.end() ? QString() : q(it->second);
}

// Numbers missing from the text keep their present names. The return value counts entries, so a
// number listed twice counts twice.
int Directories::merge_tgdb(std::string_view data) {
    const auto entries = extract_tgdb(data);
    std::lock_guard<std::mutex> lock(tg_mutex_);
    for (const auto& [tg, name] : entries) tg_names_[tg] = name;
    return static_cast<int>(entries.size());
}

bool Directories::load_tg_names_from_url(const StopToken* stop) {
    console_line(QStringLiteral("📥 Lade TG-Datenbank von %1...").arg(q(tg_db_url_)));
    const FetchResult fetched = http_get_text(tg_db_url_, live_timing().tg_db_timeout, MAX_DOWNLOAD_BYTES, stop);
    if (!fetched.ok()) {
        console_line(QStringLiteral("⚠️ TG-Datenbank laden fehlgeschlagen: %1").arg(q(fetched.error)));
        // tg_count() takes tg_mutex_ itself, so it must not be called while that mutex is held.
        console_line(QStringLiteral("   Verwende eingebaute Liste (%1 Einträge)").arg(tg_count()));
        return false;
    }
    const auto entries = extract_tgdb(fetched.body);
    std::size_t total = 0;
    {
        std::lock_guard<std::mutex> lock(tg_mutex_);
        for (const auto& [tg, name] : entries) tg_names_[tg] = name;
        // The merged table counts as the home server's, which lets load_tg_names_for_server skip
        // the download for that key. Set under the same lock as the names, so the two always
        // change together.
        tgdb_loaded_for_ = home_server_key_;
        total = tg_names_.size();
    }
    console_line(QStringLiteral("✅ TG-Datenbank geladen: %1 Einträge (gesamt: %2)").arg(entries.size()).arg(total));
    return true;
}

bool Directories::load_tg_names_for_server(const std::string& server_key, const StopToken* stop) {
    {
        std::lock_guard<std::mutex> lock(tg_mutex_);
        // A repeated request for the network already loaded succeeds without a download.
        if (tgdb_loaded_for_ && *tgdb_loaded_for_ == server_key) return true;
    }
    // A key without a URL of its own falls back to the default database.
    std::string url = tg_db_url_;
    for (const auto& [key, value] : tg_db_urls_)
        if (key == server_key) url = value;
    console_line(QStringLiteral("📥 Lade TG-Datenbank für '%1' von %2...").arg(q(server_key), q(url)));
    const FetchResult fetched = http_get_text(url, live_timing().tg_db_server_timeout, MAX_DOWNLOAD_BYTES, stop);
    if (!fetched.ok()) {
        console_line(QStringLiteral("⚠️ TG-Datenbank für '%1' laden fehlgeschlagen: %2")
                         .arg(q(server_key), q(fetched.error)));
        console_line(QStringLiteral("   Behalte vorhandene Liste (%1 Einträge)").arg(tg_count()));
        return false;
    }
    // Built apart from the live table, so a failed or cancelled download leaves the old names in
    // place.
    std::map<std::uint32_t, std::string> fresh;
    const auto entries = extract_tgdb(fetched.body);
    for (const auto& [tg, name] : entries) fresh[tg] = name;
    {
        std::lock_guard<std::mutex> lock(tg_mutex_);
        // Unlike the default load, this drops the configured rows and the previous network's
        // names, since the same number can mean another group elsewhere. The old table ends up in
        // fresh and is freed after the lock is released.
        tg_names_.swap(fresh);
        tgdb_loaded_for_ = server_key;
    }
    console_line(QStringLiteral("✅ TG-Datenbank für '%1': %2 Einträge geladen").arg(q(server_key)).arg(entries.size()));
    return true;
}

bool Directories::load_call_names_from_url(const StopToken* stop) {
    console_line(QStringLiteral("📥 Lade Namens-Datenbank von %1...").arg(q(name_db_url_)));
    const FetchResult fetched = http_get_text(name_db_url_, live_timing().name_db_timeout, MAX_DOWNLOAD_BYTES, stop);
    if (!fetched.ok()) {
        console_line(QStringLiteral("⚠️ Namens-Datenbank laden fehlgeschlagen: %1").arg(q(fetched.error)));
        return false;
    }
    int loaded = 0;
    auto names = parse_call_names(fetched.body, loaded);
    {
        std::lock_guard<std::mutex> lock(call_mutex_);
        // Replaces the whole table, so callsigns no longer in the database disappear.
        call_names_.swap(names);
    }
    console_line(QStringLiteral("✅ Namens-Datenbank geladen: %1 Einträge").arg(loaded));
    return true;
}

// Returns a copy made under the lock, so the caller can iterate over it while a loader changes the
// directory.
std::map<std::uint32_t, std::string> Directories::tg_names() const {
    std::lock_guard<std::mutex> lock(tg_mutex_);
    return tg_names_;
}

std::size_t Directories::tg_count() const {
    std::lock_guard<std::mutex> lock(tg_mutex_);
    return tg_names_.size();
}

std::size_t Directories::call_count() const {
    std::lock_guard<std::mutex> lock(call_mutex_);
    return call_names_.size();
}

std::optional<std::string> Directories::tgdb_loaded_for() const {
    std::lock_guard<std::mutex> lock(tg_mutex_);
    return tgdb_loaded_for_;
}

Directories& directories() {
    // Never destroyed: lookups may come from any thread until the very end of the process.
    static Directories* instance = new Directories(network());
    return *instance;
}

QString get_tg_name(std::uint32_t tg) {
    return directories().get_tg_name(tg);
}
std::string chat_tg_name(std::int64_t tg) {
    return get_tg_name(static_cast<std::uint32_t>(tg)).toStdString();
}
QString get_call_name(const QString& call) {
    return directories().get_call_name(call);
}
bool load_tg_names_from_url(const StopToken* stop) {
    return directories().load_tg_names_from_url(stop);
}
bool load_tg_names_for_server(const std::string& server_key, const StopToken* stop) {
    return directories().load_tg_names_for_server(server_key, stop);
}
bool load_call_names_from_url(const StopToken* stop) {
    return directories().load_call_names_from_url(stop);
}

void DirectoryDownloads::_run(std::function<bool(Directories&, const StopToken*)> loader) {
    // Counted before the thread starts, so idle() cannot report true between the request and the
    // worker's first step.
    ++running_;
    threads_.start([this, loader = std::move(loader)](const StopToken& token) {
        try {
            // An exception caught here ends only this download; the count below still goes down
            // and idle() can become true.
            loader(target_, &token);
        } catch (const std::exception& e) {
            console_line(QStringLiteral("⚠️ Download fehlgeschlagen: %1").arg(QString::fromUtf8(e.what())));
        }
        --running_;
    });
}

void DirectoryDownloads::start_defaults() {
    _run([](Directories& d, const StopToken* stop) { return d.load_tg_names_from_url(stop); });
    _run([](Directories& d, const StopToken* stop) { return d.load_call_names_from_url(stop); });
}

void DirectoryDownloads::start_for_server(const std::string& server_key) {
    // The key is captured by value, as the caller's string may be gone when the thread runs.
    _run([server_key](Directories& d, const StopToken* stop) { return d.load_tg_names_for_server(server_key, stop); });
}

void DirectoryDownloads::stop() {
    threads_.stop_all();
}

namespace {
std::atomic<bool> g_downloads_started{false};

DirectoryDownloads& startup_downloads() {
    // Built on the start-up thread, and the directories with it, before the workers race for them.
    static DirectoryDownloads downloads;
    return downloads;
}
}  // namespace

void start_directory_downloads() {
    startup_downloads().start_defaults();
    // Set after both downloads are counted; set earlier, a poll could find the count still at zero
    // and report them finished.
    g_downloads_started = true;
}

bool directory_downloads_finished() {
    // The flag is tested first, so a poll before start-up does not construct the downloads object
    // on its own thread.
    return g_downloads_started && startup_downloads().idle();
}

}  // namespace orvenda
