#pragma once

namespace orvenda {

struct CliOptions;
class SettingsStore;

// --tg-name / --call-name: run the start-up directory downloads, then print the answers, one line each.
int run_directory_queries(const CliOptions& options);

// --live: follow the live feed and print its notifications as JSON lines until SIGINT/SIGTERM.
int run_live_feed(const CliOptions& options, const SettingsStore& store);

}  // namespace orvenda
