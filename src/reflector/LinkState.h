#pragma once

namespace orvenda::reflector {

// The state of the one connection to a reflector. Each incoming frame and datagram is checked against it; the
// client changes it in one place only, along the transitions allowed_transition names.
enum class LinkState {
    Offline,         // no connection and none being made
    Connecting,      // a connect call: the reconnect guard's countdown, the name lookup, the TCP connect
    Authenticating,  // control connection up: protocol version, challenge, response, server information
    Connected,       // logged in: the worker loops run, frames and datagrams are handled
    Reconnecting,    // lost: a reconnection waits for its next attempt (each attempt goes through Connecting)
    ShuttingDown,    // the owner is going away; nothing follows
};

inline constexpr LinkState LINK_STATES[] = {LinkState::Offline,   LinkState::Connecting,   LinkState::Authenticating,
                                            LinkState::Connected, LinkState::Reconnecting, LinkState::ShuttingDown};

// Whether the link may go from `from` to `to`. Staying in a state is no transition.
bool allowed_transition(LinkState from, LinkState to);

const char* link_state_name(LinkState s);

}  // namespace orvenda::reflector
