#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/NetworkConfig.h"
#include "base/ThreadSet.h"

namespace orvenda {

// Talk groups that get no talk-group chat.
extern const std::set<std::uint32_t> TG_CHAT_BLACKLIST;

// Pure: every "'digits' => 'name'" entry of a talk-group database text, in file order, names cleaned
// (trimmed, HTML tags removed, white space collapsed); entries for 0, empty names and numbers beyond 32 bits
// are left out.
std::vector<std::pair<std::uint32_t, std::string>> extract_tgdb(std::string_view text);

// Pure: call-name database lines "x CALL Name ..." to upper-case callsign → first name; lines_taken counts the
// lines with at least three fields.
std::unordered_map<std::string, std::string> parse_call_names(std::string_view text, int& lines_taken);

// Maidenhead locator of six characters ("JN58vd"); positions outside the map are clamped to its edge, "" for NaN.
std::string lat_lon_to_locator(double lat, double lon);

// The two process-wide directories: talk-group names (TG_NAMES) and first names by base callsign (CALL_NAMES).
// Each has its own lock; loaders build a local table first and then merge or swap it in under that lock.
class Directories {
public:
    explicit Directories(const NetworkConfig& config);

    QString get_tg_name(std::uint32_t tg) const;
    QString get_call_name(const QString& call) const;

    // The loaders block; a stop requested on stop cancels the download (false, the directory unchanged).
    // Downloads the default talk-group database and merges it over the built-in rows.
    bool load_tg_names_from_url(const StopToken* stop = nullptr);
    // Downloads the talk-group database of a live server's network and replaces the directory with it.
    bool load_tg_names_for_server(const std::string& server_key, const StopToken* stop = nullptr);
    // Downloads the call-name database.
    bool load_call_names_from_url(const StopToken* stop = nullptr);
    // Merges the entries of a talk-group database text; returns how many were taken.
    int merge_tgdb(std::string_view data);

    std::map<std::uint32_t, std::string> tg_names() const;
    std::size_t tg_count() const;
    std::size_t call_count() const;
    std::optional<std::string> tgdb_loaded_for() const;

private:
    std::string tg_db_url_;
    std::vector<std::pair<std::string, std::string>> tg_db_urls_;
    std::string name_db_url_;
    std::string home_server_key_;

    mutable std::mutex tg_mutex_;
    std::map<std::uint32_t, std::string> tg_names_;
    std::optional<std::string> tgdb_loaded_for_;

    mutable std::mutex call_mutex_;
    std::unordered_map<std::string, std::string> call_names_;
};

QString get_tg_name(std::uint32_t tg);
// The same as the chat's invitations take it (ChatMQTT::set_tg_name_lookup).
std::string chat_tg_name(std::int64_t tg);
QString get_call_name(const QString& call);
bool load_tg_names_from_url(const StopToken* stop = nullptr);
bool load_tg_names_for_server(const std::string& server_key, const StopToken* stop = nullptr);
bool load_call_names_from_url(const StopToken* stop = nullptr);

// The process-wide instance, built from network() on first use (after the installation file is read).
Directories& directories();

// Directory downloads on background threads owned by one object. stop() and the destructor cancel the transfers
// in progress and join them, so none outlives its owner or reaches a directory after it.
class DirectoryDownloads {
public:
    explicit DirectoryDownloads(Directories& target = directories()) : target_(target) {}
    ~DirectoryDownloads() { stop(); }
    DirectoryDownloads(const DirectoryDownloads&) = delete;
    DirectoryDownloads& operator=(const DirectoryDownloads&) = delete;

    // The default talk-group database and the call-name database, as at start-up.
    void start_defaults();
    // The talk-group database of a live server's network (load_tg_names_for_server), for a live-server change.
    void start_for_server(const std::string& server_key);
    void stop();
    // Every download started so far has ended, successfully or not.
    bool idle() const { return running_ == 0; }

private:
    void _run(std::function<bool(Directories&, const StopToken*)> loader);

    Directories& target_;
    std::atomic<int> running_{0};
    ThreadSet threads_;
};

// Start-up: both start downloads on background threads of a process-wide DirectoryDownloads, cancelled and
// joined when the program ends.
void start_directory_downloads();
// True once both start downloads have finished, successfully or not.
bool directory_downloads_finished();

}  // namespace orvenda
