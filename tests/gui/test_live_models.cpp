// The live and last-heard models' batches: what a view learns from the notifications (replayed on a mirror
// list, under Qt's model checker) must be the model's rows, with one notification per run of changed rows.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QStringList>
#include <string>
#include <vector>

#include "gui/LiveModels.h"

using namespace orvenda;

namespace {

// Rebuilds the rows from the model's notifications alone, as a view would, and counts them.
struct Mirror {
    // The lambdas capture this and have no context object, so a Mirror must stay at its address,
    // and the model must not change rows once the Mirror is gone. The mirror starts with no rows,
    // so it has to be attached while the model is still empty. The tester aborts the run on a
    // broken notification.
    explicit Mirror(QAbstractItemModel* m)
        : model(m), tester(m, QAbstractItemModelTester::FailureReportingMode::Fatal) {
        QObject::connect(m, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
            ++inserts;
            // In ascending order each row lands at its final index; the model already holds the
            // new rows when rowsInserted arrives.
            for (int r = first; r <= last; ++r) rows.insert(r, model->index(r, 0).data().toString());
        });
        QObject::connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, [this](const QModelIndex&, int first, int last) {
            ++removals;
            // From the bottom up, since removing a row shifts those below it and would spoil the
            // indexes still to come.
            for (int r = last; r >= first; --r) {
                // The rows are still there while the views are warned.
                EXPECT_EQ(rows[r], model->index(r, 0).data().toString()) << r;
                rows.removeAt(r);
            }
        });
        // A reset is only counted and the rows are not read again, so after one the mirror would
        // be out of date.
        QObject::connect(m, &QAbstractItemModel::modelReset, [this] { ++resets; });
    }
    QStringList model_rows() const {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r) out << model->index(r, 0).data().toString();
        return out;
    }
    // Only the counters go back to zero. The rows stay, because the mirror must follow the model
    // from one batch to the next.
    void reset_counts() { inserts = removals = resets = 0; }

    QAbstractItemModel* model;
    QAbstractItemModelTester tester;
    QStringList rows;
    // These count notifications, not rows: five rows inserted in one go make one insert.
    int inserts = 0, removals = 0, resets = 0;
};

// One step inside a batch: start calls the model's start(), otherwise take() ends the station's
// entry.
struct Op {
    bool start;
    int station;
};

// Each row is on talk group 262, which is the text the tests pass to take() to find it again.
LiveRow live_row(int station) {
    LiveRow r;
    r.call = QStringLiteral("N%1").arg(station);
    r.tg_text = QStringLiteral("262");
    r.tg = 262;
    return r;
}

// The expected display texts, top row first: {2, 5} gives N2 above N5.
QStringList live_texts(std::initializer_list<int> stations) {
    QStringList out;
    for (int s : stations) out << QStringLiteral("🔊 N%1  →  TG 262").arg(s);
    return out;
}

}  // namespace

TEST(LiveModelBatch, ViewsLearnEachBatchAsOneInsertionAndOneRemovalPerRun) {
    struct Batch {
        const char* name;
        std::vector<Op> ops;
        QStringList expected;  // top first
        int inserts, removals;
    };
    // The batches run on one model, each starting from the rows the one before left, so their
    // order matters. In the fourth, 2, 5, 4 becomes 7, 5: N7 goes in on top, N2 and N4 go out on
    // either side of N5, and N8 comes and goes unseen. That makes one insertion and two removals.
    const std::vector<Batch> batches = {
        {"five starts", {{true, 0}, {true, 1}, {true, 2}, {true, 3}, {true, 4}}, live_texts({4, 3, 2, 1, 0}), 1, 0},
        {"stops at the bottom and in the middle, a restart, a new start",
         {{false, 0}, {false, 1}, {false, 3}, {true, 5}, {true, 2}},
         live_texts({2, 5, 4}),
         1,
         1},  // N0..N3 are one run (N2 restarted)
        {"started and stopped inside the batch, a stop of nobody",
         {{true, 6}, {false, 6}, {false, 9}},
         live_texts({2, 5, 4}),
         0,
         0},
        {"the top and the bottom row go, apart",
         {{true, 7}, {true, 8}, {false, 2}, {false, 4}, {false, 8}},
         live_texts({7, 5}),
         1,
         2},
        {"the top row goes, the other one restarts", {{false, 7}, {true, 5}}, live_texts({5}), 1, 1},
    };
    LiveListModel model;
    Mirror mirror(&model);
    for (const Batch& b : batches) {
        mirror.reset_counts();
        model.begin_batch();
        for (const Op& op : b.ops) {
            if (op.start)
                model.start(live_row(op.station));
            else
                model.take(QStringLiteral("262"), QStringLiteral("N%1").arg(op.station));
        }
        // Inside the batch the views still see the old rows; the model's own queries see the new state.
        EXPECT_EQ(mirror.model_rows(), mirror.rows) << b.name;
        EXPECT_EQ(int(model.talkers().size()), b.expected.size()) << b.name;
        model.end_batch();
        EXPECT_EQ(mirror.model_rows(), b.expected) << b.name;
        EXPECT_EQ(mirror.rows, b.expected) << b.name;
        EXPECT_EQ(mirror.inserts, b.inserts) << b.name;
        EXPECT_EQ(mirror.removals, b.removals) << b.name;
        EXPECT_EQ(mirror.resets, 0) << b.name;
    }
}

TEST(LiveModelBatch, AFloodInOneBatchKeepsTheNewestRowsAndOutsideABatchEachChangeIsTold) {
    LiveListModel model;
    Mirror mirror(&model);
    for (int s : {1, 2, 3}) model.start(live_row(s));
    EXPECT_EQ(mirror.inserts, 3);
    model.take(QStringLiteral("262"), QStringLiteral("N2"));
    EXPECT_EQ(mirror.rows, live_texts({3, 1}));

    mirror.reset_counts();
    // Fifty more than fit. The calls run from N100 upwards, so the newest on top is N(99 + flood)
    // and the oldest one kept is N150.
    const int flood = LiveListModel::MAX_ROWS + 50;
    model.begin_batch();
    for (int s = 100; s < 100 + flood; ++s) model.start(live_row(s));
    model.end_batch();
    ASSERT_EQ(model.rowCount(), LiveListModel::MAX_ROWS);
    EXPECT_EQ(mirror.rows, mirror.model_rows());
    EXPECT_EQ(mirror.rows.front(), live_texts({99 + flood}).front());
    EXPECT_EQ(mirror.rows.back(), live_texts({100 + flood - LiveListModel::MAX_ROWS}).front());
    EXPECT_EQ(mirror.inserts, 1);
    // N3 and N1 from before the batch are at the bottom and go out in this one removal.
    EXPECT_EQ(mirror.removals, 1);
}

TEST(LastHeardBatch, ABatchGoesOnTopAtOnceAndTheRingKeepsTwenty) {
    LastHeardModel model;
    Mirror mirror(&model);
    const auto add_batch = [&](int from, int to) {
        model.begin_batch();
        for (int i = from; i < to; ++i) {
            LastHeardRow r;
            r.time = QStringLiteral("10:00:00");
            r.call = QStringLiteral("N%1").arg(i);
            r.tg_text = QStringLiteral("262");
            model.add(r);
        }
        EXPECT_EQ(model.newest_call(), QStringLiteral("N%1").arg(to - 1));  // seen before the views are told
        model.end_batch();
    };
    const auto calls = [&] {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r) out << model.at(r).call;
        return out;
    };
    struct Case {
        int from, to;
        QString top, bottom;
        int rows, inserts, removals;
    };
    // The cases build on each other. After 0 to 17, adding 18 to 20 makes 21 calls, so N0 drops
    // out. The last case adds 25 calls, of which N26 to N45 stay and all twenty old rows leave as
    // one run.
    const Case cases[] = {
        {0, 18, "N17", "N0", 18, 1, 0},    // fills most of the ring
        {18, 21, "N20", "N1", 20, 1, 1},   // one over: the oldest goes
        {21, 46, "N45", "N26", 20, 1, 1},  // more than the ring in one batch: the newest twenty
    };
    for (const Case& c : cases) {
        mirror.reset_counts();
        add_batch(c.from, c.to);
        ASSERT_EQ(model.rowCount(), c.rows) << c.from;
        EXPECT_EQ(calls().front(), c.top) << c.from;
        EXPECT_EQ(calls().back(), c.bottom) << c.from;
        EXPECT_EQ(mirror.rows, mirror.model_rows()) << c.from;
        EXPECT_EQ(mirror.inserts, c.inserts) << c.from;
        EXPECT_EQ(mirror.removals, c.removals) << c.from;
    }
}
