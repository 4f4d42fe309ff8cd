/*
 * Defines which changes of the link state are legal and gives each state a printable name. The
 * target ShuttingDown is decided before the table, so every other state can reach it and none can
 * leave it.
 */
#include "reflector/LinkState.h"

namespace orvenda::reflector {

// No case lists its own state, so staying put yields false. Offline to Connected is refused as
// well: the way leads through Connecting and Authenticating.
bool allowed_transition(LinkState from, LinkState to) {
    using S = LinkState;
    if (to == S::ShuttingDown) return from != S::ShuttingDown;
    switch (from) {
        case S::Offline:
            return to == S::Connecting;
        case S::Connecting:
            // A failed or cancelled attempt of a reconnection goes back to its wait.
            return to == S::Authenticating || to == S::Offline || to == S::Reconnecting;
        case S::Authenticating:
            return to == S::Connected || to == S::Offline || to == S::Reconnecting;
        case S::Connected:
            return to == S::Offline || to == S::Reconnecting;
        case S::Reconnecting:
            return to == S::Connecting || to == S::Offline;
        case S::ShuttingDown:
            return false;
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // when a new state lacks its case.
    return false;
}

const char* link_state_name(LinkState s) {
    switch (s) {
        case LinkState::Offline:
            return "Offline";
        case LinkState::Connecting:
            return "Connecting";
        case LinkState::Authenticating:
            return "Authenticating";
        case LinkState::Connected:
            return "Connected";
        case LinkState::Reconnecting:
            return "Reconnecting";
        case LinkState::ShuttingDown:
            return "ShuttingDown";
    }
    return "?";
}

}  // namespace orvenda::reflector
