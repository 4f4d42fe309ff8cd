// The connection state's transition table: the pairs the client may take, and no other.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "reflector/LinkState.h"

using namespace orvenda::reflector;

TEST(LinkState, TransitionTableAllowsExactlyTheseChanges) {
    using S = LinkState;
    const std::set<std::pair<S, S>> allowed = {
        {S::Offline, S::Connecting},
        {S::Connecting, S::Authenticating},
        {S::Connecting, S::Offline},
        {S::Connecting, S::Reconnecting},  // an attempt of a reconnection failed before the login
        {S::Authenticating, S::Connected},
        {S::Authenticating, S::Offline},
        {S::Authenticating, S::Reconnecting},  // an attempt's login failed
        {S::Connected, S::Offline},
        {S::Connected, S::Reconnecting},
        {S::Reconnecting, S::Connecting},
        {S::Reconnecting, S::Offline},
        {S::Offline, S::ShuttingDown},
        {S::Connecting, S::ShuttingDown},
        {S::Authenticating, S::ShuttingDown},
        {S::Connected, S::ShuttingDown},
        {S::Reconnecting, S::ShuttingDown},
    };
    for (S from : LINK_STATES)
        for (S to : LINK_STATES)
            EXPECT_EQ(allowed_transition(from, to), allowed.count({from, to}) == 1)
                << link_state_name(from) << " -> " << link_state_name(to);
}
