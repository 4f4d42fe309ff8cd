// A reflector that floods talker start/stop pairs, against the window and against orvenda-cli --events: the
// scripted peer stands in front of the real server, passes the session through and puts the flood between the
// real frames, ending with a talker who goes on talking. Each program shows that newest talker, says how many
// log lines it left out, and keeps its log panel within its lines.
// The flood is ten times the log limit here; ORVENDA_FLOOD_PAIRS makes it bigger for bench/hub_flood.sh, which
// collects the "hub flood" lines (resident size, the time from the flood's end to the newest talker shown).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "../reflector/ReflectorHarness.h"
#include "base/HubMailbox.h"
#include "base/Json.h"
#include "gui/LogPanel.h"
#include "gui/MainWindow.h"
#include "gui/RightFrame.h"
#include "gui/TalkGroupPanel.h"
#include "reflector/Protocol.h"
#include "station/Station.h"
#include "support/PeakSampler.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::test;
using namespace std::chrono_literals;

namespace {

constexpr int TG = 262;
const QByteArray LAST = "N0LAST";

int flood_pairs() {
    const int env = qEnvironmentVariableIntValue("ORVENDA_FLOOD_PAIRS");
    // Two log lines a pair: ten times what one source may log in a window.
    return env > 0 ? env : HubMailbox::LOG_LINES * 10 / 2;
}

// Starts on a monitored talk group of higher priority: ten times the one alert box each may have.
int prio_starts() {
    const int env = qEnvironmentVariableIntValue("ORVENDA_FLOOD_PRIO_STARTS");
    return env > 0 ? env : 10;
}
constexpr int PRIO_TG = 2621;

long rss_kb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The highest resident size of a process while this lives.
struct RssPeak : PeakSampler {
    explicit RssPeak(qint64 pid) : PeakSampler([pid] { return rss_kb(pid); }, 5ms) {}
};

class HubFlood : public RealServerSuite {
protected:
    // Passes the session through; once the client has selected TG and the test says go, the flood goes out.
    std::unique_ptr<ScriptedPeer> front(std::uint32_t flood_tg = TG) {
        return std::make_unique<ScriptedPeer>(
            [this, flood_tg](ScriptedPeer::Conn& c) {
                using reflector::Frame;
                const auto selected = [](const Frame* f) {
                    return f && f->type == reflector::Msg::SELECT_TG && f->payload == reflector::select_tg_payload(TG);
                };
                if (!c.relay(selected) || !c.relay([this](const Frame*) { return go_.load(); })) return;
                QElapsedTimer took;
                took.start();
                sent_ = flood_tg == TG ? c.send_talker_burst(TG, flood_pairs(), LAST)
                                       : c.send_talker_burst(flood_tg, prio_starts());
                flood_ms_ = took.elapsed();
                ended_.restart();
                flood_done_ = true;
                c.relay();
            },
            *server);
    }

    void report(const char* program, long before, long peak, long after, qint64 lag_ms) const {
        std::printf(
            "hub flood %s: %d pairs in %lld ms, rss before %ld kB, peak %ld kB, after %ld kB, newest talker "
            "%lld ms after the flood\n",
            program, flood_pairs(), static_cast<long long>(flood_ms_.load()), before, peak, after,
            static_cast<long long>(lag_ms));
        std::fflush(stdout);
    }

    // The window logged in on `monitor`, listening to TG.
    std::unique_ptr<MainWindow> window(quint16 port, const char* call, const std::string& monitor) {
        const QString path = dir_.filePath("settings.json");
        write_file(path, QByteArray::fromStdString(Json{
                             {"call", call},
                             {"key", SHARED_KEY.toStdString()},
                             {"host", "127.0.0.1"},
                             {"port", port},
                             {"default_tg", TG},
                             {"monitor", monitor},
                             {"chat_status",
                              "offline"}}.dump()));
        auto w = std::make_unique<MainWindow>(path);
        w->show();
        w->toggle_connection();
        if (!wait_until([&] { return w->station()->link() == Station::Link::Connected; }, 15s)) return nullptr;
        w->station()->select_tg(TG);
        if (!wait_until([&] { return node_status(*server, call)["tg"] == TG; })) return nullptr;
        return w;
    }

    QTemporaryDir dir_;
    std::atomic<bool> go_{false};
    std::atomic<bool> sent_{false};
    std::atomic<bool> flood_done_{false};
    std::atomic<qint64> flood_ms_{0};
    QElapsedTimer ended_;
};

}  // namespace

TEST_F(HubFlood, WindowShowsTheNewestTalkerAndCountsWhatItLeftOut) {
    const auto peer = front();
    const auto w = window(peer->port(), "T60", std::to_string(TG));
    ASSERT_TRUE(w);
    MainWindow& window = *w;
    const qint64 self = QCoreApplication::applicationPid();
    const long before = rss_kb(self);
    RssPeak peak(self);
    go_ = true;
    ASSERT_TRUE(wait_until([&] { return flood_done_.load(); }, 120s));
    ASSERT_TRUE(sent_.load());
    const bool shown = wait_until([&] { return window.panel->lbl_talker->text() == LAST; }, 30s);
    const qint64 lag = ended_.elapsed();
    // What the flood left in the log: the lines of one window and the count of the rest, once it is over.
    const auto more = [&] {
        for (int i = 0; i < window.right->log->log_list->count(); ++i)
            if (window.right->log->log_list->item(i)->text().contains(QStringLiteral(" more"))) return true;
        return false;
    };
    const bool counted = wait_until(more, 5s);
    const long after = rss_kb(self);
    report("orvenda", before, peak.stop(), after, lag);
    EXPECT_TRUE(shown) << window.panel->lbl_talker->text().toStdString();
    EXPECT_TRUE(counted);
    EXPECT_LE(window.right->log->log_list->count(), LogPanel::MAX_LINES);
    EXPECT_EQ(window.station()->roaming().active_talker, QString::fromLatin1(LAST));
    window.close();
}

TEST_F(HubFlood, HeadlessClientPrintsTheNewestTalkerAndCountsWhatItLeftOut) {
    const auto peer = front();
    const QString settings = dir_.filePath("rx.json");
    write_file(settings, R"({"roger_enabled": false})");  // the sound side of a burst has its own test
    CliNode rx(QStringLiteral("127.0.0.1"), peer->port(), "T61", TG, settings, {"--events"});
    ASSERT_TRUE(rx.wait_for("Auth OK")) << rx.output().toStdString();
    ASSERT_TRUE(wait_until([&] { return node_status(*server, "T61")["tg"] == TG; }));
    const long before = rss_kb(rx.pid());
    RssPeak peak(rx.pid());
    go_ = true;
    ASSERT_TRUE(wait_until([&] { return flood_done_.load() || !rx.running(); }, 120s));
    const QString newest = QStringLiteral(R"({"event":"talker_start","tg":%1,"call":"%2","our_tg":true})")
                               .arg(TG)
                               .arg(QString::fromLatin1(LAST));
    const bool shown = rx.wait_for(newest, 30s);
    const qint64 lag = ended_.elapsed();
    const bool counted = rx.wait_for(QStringLiteral(" more"), 5s);
    const long after = rx.running() ? rss_kb(rx.pid()) : 0;
    report("orvenda-cli", before, peak.stop(), after, lag);
    ASSERT_TRUE(rx.running()) << rx.output().right(2000).toStdString();
    EXPECT_TRUE(shown) << rx.output().right(2000).toStdString();
    EXPECT_TRUE(counted);
    // Two log lines a pair; one window's share of them is printed.
    EXPECT_LT(rx.output().count(QStringLiteral("BURST auf TG#")), flood_pairs());
    EXPECT_EQ(rx.stop(), 0);
}

TEST_F(HubFlood, WindowAsksOnceForAPriorityGroupWhateverItsStarts) {
    const auto peer = front(PRIO_TG);
    const auto w = window(peer->port(), "T62", "262,2621+");
    ASSERT_TRUE(w);
    const auto boxes = [&] {
        int n = 0;
        for (QMessageBox* b : w->findChildren<QMessageBox*>()) n += b->isVisible();
        return n;
    };
    const qint64 self = QCoreApplication::applicationPid();
    const long before = rss_kb(self);
    RssPeak peak(self);
    go_ = true;
    ASSERT_TRUE(wait_until([&] { return flood_done_.load(); }, 120s));
    // Done once the count of boxes stands still for a while.
    int open = -1;
    for (int rounds = 0; rounds < 100 && open != boxes(); ++rounds) {
        open = boxes();
        wait_until([] { return false; }, 300ms);
    }
    const long after = rss_kb(self);
    std::printf(
        "hub flood orvenda: %d starts on a priority group, %d alert boxes, rss before %ld kB, peak %ld kB, "
        "after %ld kB\n",
        prio_starts(), open, before, peak.stop(), after);
    std::fflush(stdout);
    EXPECT_EQ(open, 1);
    EXPECT_EQ(w->station()->roaming().current_tg, static_cast<std::uint32_t>(TG));  // it asks, it does not move
    for (QMessageBox* b : w->findChildren<QMessageBox*>()) b->close();
    w->close();
}
