#pragma once

namespace orvenda {

struct CliOptions;
class SettingsStore;

// --chat, --chat-only, --chat-send, --chat-image: the chat client without a window. Returns the exit code.
int run_chat(const CliOptions& options, const SettingsStore& store);

}  // namespace orvenda
