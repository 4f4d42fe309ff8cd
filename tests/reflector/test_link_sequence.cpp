// The states the client walks through against the real reflector server: a login, a refused login, a loss with
// its reconnection, and the owner going away.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ReflectorHarness.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::reflector;
using namespace orvenda::test;
using S = LinkState;

namespace {

// Every state the client enters, after the one it started in. Each change must leave the state the previous one
// entered: a change seen out of order would show as a gap. Shared with the hook, which the client may call until
// its very end.
class StateLog {
public:
    explicit StateLog(ReflectorClient& client) {
        d_->seen = {client.state()};
        client.set_state_hook([d = d_](LinkState from, LinkState to) {
            std::lock_guard<std::mutex> lock(d->mutex);
            if (from != d->seen.back()) d->gap = true;
            d->seen.push_back(to);
        });
    }
    std::vector<LinkState> seen() const {
        std::lock_guard<std::mutex> lock(d_->mutex);
        return d_->seen;
    }
    bool gap() const {
        std::lock_guard<std::mutex> lock(d_->mutex);
        return d_->gap;
    }
    bool wait_for(LinkState s, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const {
        return wait_until([&] { return seen().back() == s; }, deadline);
    }

private:
    struct Data {
        std::mutex mutex;
        std::vector<LinkState> seen;
        bool gap = false;
    };
    std::shared_ptr<Data> d_ = std::make_shared<Data>();
};

std::string names(const std::vector<LinkState>& states) {
    std::string out;
    for (LinkState s : states) out += std::string(out.empty() ? "" : " ") + link_state_name(s);
    return out;
}

}  // namespace

class LinkStates : public RealServerSuite {};

TEST_F(LinkStates, LoginAndDisconnect) {
    Node st;
    StateLog log(st.client());
    ASSERT_TRUE(st.client().connect(st.params(*server, "T70")));
    EXPECT_TRUE(st.client().is_connected());
    st.client().disconnect();
    EXPECT_EQ(names(log.seen()), names({S::Offline, S::Connecting, S::Authenticating, S::Connected, S::Offline}));
    EXPECT_FALSE(log.gap());
    EXPECT_EQ(st.count("Verbindungszustand"), 0);  // no change the table refuses was tried
}

TEST_F(LinkStates, RefusedLoginEndsOffline) {
    Node st;
    StateLog log(st.client());
    auto p = st.params(*server, "T71");
    p.key = "not the key";
    EXPECT_FALSE(st.client().connect(p));
    EXPECT_TRUE(st.wait_for("[err] ❌ Reflector: Access denied"));
    EXPECT_EQ(names(log.seen()), names({S::Offline, S::Connecting, S::Authenticating, S::Offline}));
    EXPECT_FALSE(log.gap());
    EXPECT_EQ(st.count("Verbindungszustand"), 0);
}

TEST_F(LinkStates, ShutdownWhileConnectedIsTheLastState) {
    auto st = std::make_unique<Node>();
    StateLog log(st->client());
    ASSERT_TRUE(st->client().connect(st->params(*server, "T72")));
    st.reset();
    EXPECT_EQ(names(log.seen()), names({S::Offline, S::Connecting, S::Authenticating, S::Connected, S::ShuttingDown}));
    EXPECT_FALSE(log.gap());
}

// A server of its own, killed under the connection and started again.
TEST(LinkStatesOwnServer, LossWaitsAndAttemptsUntilTheServerIsBack) {
    app();
    RealReflector server;
    ORVENDA_REQUIRE_PEER(server.start(), server.error().toStdString());
    Node st;
    StateLog log(st.client());
    ASSERT_TRUE(st.client().connect(st.params(server, "T73")));
    server.stop(/*kill=*/true);
    ASSERT_TRUE(log.wait_for(S::Reconnecting));
    // While the server is gone, each attempt goes back to the wait.
    ASSERT_TRUE(wait_until([&] { return log.seen().size() >= 7; }, std::chrono::seconds(10))) << names(log.seen());
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(log.wait_for(S::Connected, std::chrono::seconds(20))) << names(log.seen());
    st.client().disconnect();

    const std::vector<LinkState> seen = log.seen();
    ASSERT_GE(seen.size(), 10u) << names(seen);
    EXPECT_EQ(names({seen.begin(), seen.begin() + 5}),
              names({S::Offline, S::Connecting, S::Authenticating, S::Connected, S::Reconnecting}));
    // Then attempts: Connecting, perhaps Authenticating, and back to Reconnecting; the last one logs in.
    std::size_t i = 5;
    int failed = 0;
    while (i + 1 < seen.size() && seen[i] == S::Connecting) {
        std::size_t next = i + 1;
        if (seen[next] == S::Authenticating) ++next;
        if (next >= seen.size() || seen[next] != S::Reconnecting) break;
        ++failed;
        i = next + 1;
    }
    EXPECT_GE(failed, 1) << names(seen);
    EXPECT_EQ(names({seen.begin() + static_cast<long>(i), seen.end()}),
              names({S::Connecting, S::Authenticating, S::Connected, S::Offline}))
        << names(seen);
    EXPECT_FALSE(log.gap());
    EXPECT_EQ(st.count("Verbindungszustand"), 0);
}
