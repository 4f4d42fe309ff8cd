#pragma once

namespace orvenda {

struct CliOptions;
class SettingsStore;

// orvenda-cli --connect: one reflector session on the console. Returns the process exit code.
int run_connect(const CliOptions& options, SettingsStore& settings);

}  // namespace orvenda
