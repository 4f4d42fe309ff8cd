#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/Json.h"

namespace orvenda {

struct CliOptions;
struct ChatInputLine;
class ChatMQTT;
class SettingsStore;
class Signals;

// The chat client of the headless client, set up from the settings and the flags; its notifications reach the
// hub, which the caller's EventPrinter turns into lines. Used on its own (--chat-only, --chat-send) and after
// the reflector login (--connect --chat).
class CliChat {
public:
    // A chat client of its own, on the hub.
    CliChat(const CliOptions& options, const SettingsStore& store, Signals* hub);
    // The station's chat client, which the station starts and stops with the reflector connection.
    CliChat(const CliOptions& options, const SettingsStore& store, ChatMQTT& station_chat);
    ~CliChat();  // stops a client of its own
    CliChat(const CliChat&) = delete;
    CliChat& operator=(const CliChat&) = delete;

    // The notification names the chat prints.
    static std::set<std::string> events();

    // True when --chat-send or --chat-image asks for one message.
    bool sending() const;
    // Status mode from --chat-status or `chat_status`; chat enabled unless that is "offline".
    void start(const QString& call, const QString& carrier);
    // Leaves the rooms and publishes the offline presence when connected; harmless when not running.
    void stop();
    bool connected() const;
    // Sends the one message and prints it as {"event":"chat_sent",...}; false (reason on stderr) when nothing
    // was sent.
    bool send_message();
    // Sends a line typed on standard input (see ChatInput.h) the same way; an acknowledgement prints
    // {"event":"chat_ack_sent",...}.
    bool send_line(const ChatInputLine& line);

private:
    bool print_sent(const std::optional<Json>& sent);

    const CliOptions& options_;
    const SettingsStore& store_;
    std::unique_ptr<ChatMQTT> own_;
    ChatMQTT* chat_;
};

// --chat-only, --chat-send, --chat-image without a reflector: the chat client on its own. Returns the exit code.
int run_chat(const CliOptions& options, const SettingsStore& store);

}  // namespace orvenda
