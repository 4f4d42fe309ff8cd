// The live list, last heard and buddy sightings: fed by real feed messages through a real mosquitto, and the
// panel's rules (times, rings, buddies, talker display) through the hub's handler with an injected clock.
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVariantMap>

#include "LiveFixture.h"
#include "gui/LiveModels.h"
#include "gui/OutsideText.h"
#include "live/Directories.h"

using namespace orvenda;
using namespace orvenda::test;
using namespace std::chrono_literals;

namespace {

// Counts the model notifications that would make a view re-read everything.
struct Resets {
    explicit Resets(QAbstractItemModel* m) : spy(m, &QAbstractItemModel::modelReset) {}
    QSignalSpy spy;
};

}  // namespace

TEST_F(LiveFixture, TalkerStartAndStopFromTheFeedFillLiveThenLastHeard) {
    Resets live_resets(live->live_model), lh_resets(live->lh_model);
    QSignalSpy live_inserts(live->live_model, &QAbstractItemModel::rowsInserted);
    EXPECT_EQ(right->lbl_live_server->text(), "Live Club Net");

    feed(talker("start", "N1ABC", "262", "12:00:00"));
    ASSERT_EQ(live->live_model->rowCount(), 1);
    EXPECT_EQ(text(live->live_model, 0), "🔊 N1ABC  →  TG 262");
    EXPECT_EQ(right_text(live->live_model, 0), "⏱ 00:00");
    EXPECT_EQ(live->live_model->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(46, 204, 113, 50));
    const QVariantMap record = live->live_model->index(0, 0).data(Qt::UserRole).toMap();
    EXPECT_EQ(record["call"].toString(), "N1ABC");
    EXPECT_EQ(record["tg"].toUInt(), 262u);
    EXPECT_EQ(record["time"].toString(), "12:00:00");
    EXPECT_EQ(right->lbl_live_server->text(), "Live Club Net (1)");
    EXPECT_TRUE(live->live_timer->isActive());
    EXPECT_EQ(live->live_timer->interval(), 1000);
    EXPECT_EQ(right->live_list->model(), live->live_model);

    // The same station again on the same talk group (digit text this time): one row, the second time.
    pass(3);
    feed(talker("start", "N1ABC", "\"262\"", "12:00:03"));
    ASSERT_EQ(live->live_model->rowCount(), 1);
    EXPECT_EQ(live->live_model->index(0, 0).data(Qt::UserRole).toMap()["time"].toString(), "12:00:03");
    feed(talker("start", "N2XYZ", "91"));
    EXPECT_EQ(text(live->live_model, 0), "🔊 N2XYZ  →  TG 91");  // newest on top

    // A 75-second transmission: 01:15 running, 1:15 in last heard.
    pass(75);
    live->update_running_times();
    EXPECT_EQ(right_text(live->live_model, 1), "⏱ 01:15");
    feed(talker("stop", "N1ABC", "262", "12:01:18"));
    ASSERT_EQ(live->live_model->rowCount(), 1);
    ASSERT_EQ(live->lh_model->rowCount(), 1);
    EXPECT_EQ(text(live->lh_model, 0), "12:01:18  N1ABC  TG 262");
    EXPECT_EQ(right_text(live->lh_model, 0), "[1:15]");
    EXPECT_EQ(right->lbl_live_server->text(), "Live Club Net (1)");

    // A stop without a start still counts as heard, without a duration; the last stop ends the timer.
    feed(talker("stop", "N9NEW", "262"));
    EXPECT_EQ(right_text(live->lh_model, 0), "");
    feed(talker("stop", "N2XYZ", "91"));
    EXPECT_EQ(live->live_model->rowCount(), 0);
    EXPECT_FALSE(live->live_timer->isActive());
    EXPECT_EQ(right->lbl_live_server->text(), "Live Club Net");
    EXPECT_EQ(live->newest_last_heard(), "N2XYZ");
    // Only the rows that changed were touched.
    EXPECT_EQ(live_resets.spy.count(), 0);
    EXPECT_EQ(lh_resets.spy.count(), 0);
    EXPECT_EQ(live_inserts.count(), 3);
}

TEST_F(LiveFixture, HostileFeedRecordsShowAsPlainTextOrAreDropped) {
    const std::string long_call(5000, 'W');
    struct Case {
        const char* what;
        std::string payload;
        QString row;  // expected live row on top; empty: dropped
        std::uint32_t tg = 0;
    };
    const std::vector<Case> cases = {
        {"not JSON", "{\"talk\":\"start\",", ""},
        {"an array", R"(["start","N1"])", ""},
        {"talk neither start nor stop", R"({"talk":"pause","call":"N1","tg":1})", ""},
        {"callsign not text", R"({"talk":"start","call":42,"tg":1})", ""},
        {"empty callsign", R"({"talk":"start","call":"  ","tg":1})", ""},
        {"tg an object", R"({"talk":"start","call":"N1","tg":{"a":1}})", ""},
        {"tg missing", R"({"talk":"start","call":"N1"})", ""},
        {"markup in the callsign", talker("start", "<b>N1</b><img src=x>", "7"), "🔊 <b>N1</b><img src=x>  →  TG 7", 7},
        {"control and direction characters", talker("start", "N\\u0007X\\u202eY", "7"), "🔊 N\uFFFDXY  →  TG 7", 7},
        {"5000-character callsign", talker("start", long_call, "7"),
         "🔊 " + QString(FEED_CALL_MAX, 'W') + QChar(0x2026) + "  →  TG 7", 7},
        {"tg as letters", talker("start", "N2", "\"abc\""), "🔊 N2  →  TG abc", 0},
        {"tg negative", talker("start", "N3", "-5"), "🔊 N3  →  TG -5", 0},
        {"tg beyond 32 bits", talker("start", "N4", "\"99999999999\""), "🔊 N4  →  TG 99999999999", 0},
        {"tg fractional", talker("start", "N5", "2.5"), "🔊 N5  →  TG 2.5", 0},
        {"tg with markup", talker("start", "N6", "\"<i>9</i>\""), "🔊 N6  →  TG <i>9</i>", 0},
        {"time a number", R"({"talk":"start","call":"N7","tg":8,"time":1700000000})", "🔊 N7  →  TG 8", 8},
        {"time an object", R"({"talk":"start","call":"N8","tg":8,"time":{"h":1}})", "🔊 N8  →  TG 8", 8},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        const int before = live->live_model->rowCount();
        feed(tc.payload);
        if (tc.row.isEmpty()) {
            EXPECT_EQ(live->live_model->rowCount(), before);
            continue;
        }
        ASSERT_EQ(live->live_model->rowCount(), before + 1);
        EXPECT_EQ(text(live->live_model, 0), tc.row);
        EXPECT_EQ(live->live_model->index(0, 0).data(Qt::UserRole).toMap()["tg"].toUInt(), tc.tg);
    }
    // A talk group that is no number never switches: a double-click does nothing.
    const reflector::RoamingState before = client->roaming();
    double_click(right->live_list, 2);  // "TG 99999999999"
    settle();
    EXPECT_EQ(client->roaming().current_tg, before.current_tg);

    // A time that is no text gives way to the local time in last heard; one of any length is cut.
    feed(R"({"talk":"stop","call":"N7","tg":8,"time":1700000000})");
    EXPECT_EQ(text(live->lh_model, 0).left(10), QDateTime::fromSecsSinceEpoch(qint64(now)).toString("HH:mm:ss  "));
    feed(talker("stop", "N8", "8", "<b>very long time text that goes on</b>"));
    EXPECT_TRUE(
        text(live->lh_model, 0).startsWith(outside_text("<b>very long time text that goes on</b>", FEED_TIME_MAX)));
    // Shown in a real view, the row is text: the delegate draws it without a rich-text document.
    host->show();
    QTest::qWait(20);
    EXPECT_EQ(right->live_list->model()->rowCount(), live->live_model->rowCount());
}

TEST_F(LiveFixture, AFloodOfDistinctCallsignsStaysBoundedAndTheWindowResponsive) {
    settings->update([](Settings& s) { s.buddies.list = {buddy("FLOOD")}; });
    constexpr int COUNT = 10000;
    for (int i = 0; i < COUNT; ++i) {
        const std::string call = (i % 2 ? "FLOOD-" : "N") + std::to_string(i);
        ASSERT_TRUE(publisher->publish("/server/statethr/1", talker("start", call, std::to_string(i % 300 + 1)), 1));
    }
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(publisher->publish("/server/statethr/1", talker("stop", "N" + std::to_string(2 * i), "1"), 1));
    // The window's own timers keep firing while the flood is handled.
    int ticks = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
    probe.start(10);
    ASSERT_TRUE(wait_until([&] { return live->lh_model->rowCount() == LastHeardModel::MAX_ROWS; }, 60s));
    sync();
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(live->live_model->rowCount(), LiveListModel::MAX_ROWS);
    EXPECT_EQ(text(live->live_model, 0), "🔊 FLOOD-9999  →  TG 100");
    EXPECT_EQ(live->buddy_model->rowCount(), BuddyModel::MAX_ROWS);
    EXPECT_EQ(right->lbl_live_server->text(), QStringLiteral("Live Club Net (%1)").arg(LiveListModel::MAX_ROWS));
    // Five thousand suffixes of one buddy within a minute: one alert sound, not five thousand.
    EXPECT_EQ(sounds.size(), 1u);
}

TEST_F(LiveFixture, StatusDotAndHeaderFollowTheFeed) {
    EXPECT_TRUE(wait_until([&] { return right->lbl_mqtt_dot->styleSheet().contains("#2ecc71"); }));
    for (const auto& [status, colour] : std::vector<std::pair<QString, QString>>{
             {"disconnected", "#e74c3c"}, {"error", "#e74c3c"}, {"connected", "#2ecc71"}, {"other", "#666"}}) {
        emit hub.mqtt_status(status);
        QCoreApplication::processEvents();
        EXPECT_EQ(right->lbl_mqtt_dot->styleSheet(), QStringLiteral("color: %1; font-size: 12px;").arg(colour))
            << status.toStdString();
    }
    // A server missing from the table is shown by its key.
    settings->update([](Settings& s) { s.display.live_server = QStringLiteral("broker.example.org"); });
    emit hub.mqtt_status("connected");
    QCoreApplication::processEvents();
    EXPECT_EQ(right->lbl_live_server->text(), "Live broker.example.org");
}

TEST_F(LiveFixture, ABusyFeedReachesTheListsInBatchesInItsOrder) {
    live->feed_batch_ms = 60000;  // its timer never fires here: the test hands the batch over itself
    QSignalSpy inserts(live->live_model, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(publisher->publish("/server/statethr/1", talker("start", "N" + std::to_string(i), "262")));
    ASSERT_TRUE(publisher->publish("/server/statethr/1", talker("stop", "N0", "262")));
    sync();
    // Arrived, not yet shown: the batch waits for its timer, then goes in at once and in order.
    EXPECT_EQ(live->live_model->rowCount(), 0);
    EXPECT_EQ(live->lh_model->rowCount(), 0);
    live->apply_feed();
    ASSERT_EQ(live->lh_model->rowCount(), 1);
    EXPECT_EQ(live->live_model->rowCount(), 4);
    EXPECT_EQ(text(live->live_model, 0), "🔊 N4  →  TG 262");
    EXPECT_EQ(text(live->lh_model, 0), "12:00:00  N0  TG 262");
    // N0 started and stopped inside the batch: the view learns of the four others at once.
    ASSERT_EQ(inserts.count(), 1);
    EXPECT_EQ(inserts[0][1].toInt(), 0);
    EXPECT_EQ(inserts[0][2].toInt(), 3);
}
