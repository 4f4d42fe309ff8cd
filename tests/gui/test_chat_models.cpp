// What the chat window keeps besides its views: the bubbles' store, the received pictures, reactions, the read
// marks of own messages and the acknowledgements held back for received ones. Each is bounded against other
// clients' data and must let go of a view that is closed.
#include <gtest/gtest.h>

#include <memory>

#include "gui/chat/ChatAckQueue.h"
#include "gui/chat/ChatMessageStore.h"
#include "gui/chat/ChatPictureStore.h"
#include "gui/chat/ChatReactions.h"
#include "gui/chat/ChatReadMarks.h"

using namespace orvenda;

namespace {

QString id(int i) {
    return QStringLiteral("id_%1").arg(i);
}

}  // namespace

// All three bubbles share the message id "m1", so a lookup by id has several candidates, while the
// index returned by add() names exactly one bubble.
TEST(ChatMessageStore, IndicesCountUpAndAClosedViewIsNotFound) {
    ChatMessageStore store;
    auto gone = std::make_unique<ChatView>(ChatView::Kind::Direct);
    ChatView kept(ChatView::Kind::Group);
    EXPECT_EQ(store.add({"DL2XY", "eins", "m1", gone.get(), false}), 0);
    EXPECT_EQ(store.add({"DL2XY", "zwei", "m1", &kept, false}), 1);
    EXPECT_EQ(store.add({"DL3AA", "drei", "m1", &kept, false}), 2);
    EXPECT_EQ(store.view_of("m1"), gone.get()) << "the oldest bubble with the id";
    // Deleting the view is the only step here: the store is not told, yet the lookup must pass
    // over bubble 0 and return the view of bubble 1, the next one with this id.
    gone.reset();
    EXPECT_EQ(store.view_of("m1"), &kept);
    EXPECT_EQ(store.view_of("m2"), nullptr);
    // Dropping one bubble must not shift the others: index 2 still finds DL3AA, and the next add()
    // returns 3.
    store.drop(1);
    EXPECT_EQ(store.find(1), nullptr);
    ASSERT_NE(store.find(2), nullptr);
    EXPECT_EQ(store.find(2)->from, "DL3AA");
    EXPECT_EQ(store.add({"DL2XY", "vier", "m4", &kept, false}), 3) << "an index is never given twice";
    // Bubbles 0, 2 and 3 remain. The one whose view was deleted still counts until it is dropped.
    EXPECT_EQ(store.size(), 3u);
}

TEST(ChatPictureStore, KeepsTheNewestAndADroppedPictureFreesItsPlace) {
    ChatPictureStore pictures;
    const int n = ChatPictureStore::MAX_PICTURES + 5;
    // Five more than fit, so ids 0 to 4 are pushed out one at a time and id 5 is now the oldest.
    for (int i = 0; i < n; ++i) pictures.put(id(i), QStringLiteral("b64 %1").arg(i));
    EXPECT_EQ(static_cast<int>(pictures.size()), ChatPictureStore::MAX_PICTURES);
    EXPECT_FALSE(pictures.contains(id(4)));
    EXPECT_EQ(pictures.find(id(4)), nullptr);
    ASSERT_NE(pictures.find(id(5)), nullptr);
    EXPECT_EQ(*pictures.find(id(5)), "b64 5");
    EXPECT_EQ(pictures.newest(), id(n - 1));

    // Ten bubbles with pictures are gone: ten new pictures take their places, none of the others goes.
    for (int i = 10; i < 20; ++i) pictures.drop(id(i));
    // An unknown id must change nothing, in particular not the number of free places that the next
    // ten pictures rely on.
    pictures.drop(QStringLiteral("never kept"));
    for (int i = n; i < n + 10; ++i) pictures.put(id(i), QStringLiteral("b64 %1").arg(i));
    EXPECT_EQ(static_cast<int>(pictures.size()), ChatPictureStore::MAX_PICTURES);
    EXPECT_TRUE(pictures.contains(id(5)));
    // An empty picture takes a place like any other, so with the store full again id 5 has to go.
    pictures.put(id(n + 10), QString());
    EXPECT_FALSE(pictures.contains(id(5))) << "then the oldest again";
}

TEST(ChatReactions, OneEmojiPerCallsignAndABoundedNumberOfMessages) {
    ChatReactions reactions;
    reactions.set("m1", "DL2XY", "👍");
    // set() returns the message's whole table after the change, emoji to callsigns, so the checks
    // below need no second lookup.
    const ChatReactions::Table both = reactions.set("m1", "DL3AA", "👍");
    EXPECT_EQ(both.at("👍").size(), 2u);
    const ChatReactions::Table replaced = reactions.set("m1", "DL2XY", "🔥");
    EXPECT_EQ(replaced.at("👍"), std::set<QString>{"DL3AA"});
    EXPECT_EQ(replaced.at("🔥"), std::set<QString>{"DL2XY"});
    EXPECT_EQ(reactions.of("m1", "DL2XY"), "🔥");
    // An empty emoji takes back the callsign's reaction. DL3AA was the last one under 👍, so that
    // key must go too, not stay with an empty set.
    const ChatReactions::Table removed = reactions.set("m1", "DL3AA", QString());
    EXPECT_FALSE(removed.count("👍")) << "no badge without callsigns";
    EXPECT_EQ(reactions.of("m1", "DL3AA"), "");
    EXPECT_EQ(reactions.of("m9", "DL3AA"), "");

    // One id more than the bound: the oldest chunk is forgotten, the newest ones are kept.
    for (int i = 1; i < ChatReactions::MAX_MESSAGES + 1; ++i) reactions.set(id(i), "DL2XY", "👍");
    // "m1" is the oldest of the MAX_MESSAGES + 1 ids, so the forgotten chunk is "m1" plus ids 1 to
    // DROP_CHUNK - 1, and id DROP_CHUNK is the first one kept.
    EXPECT_EQ(reactions.of("m1", "DL2XY"), "");
    EXPECT_EQ(reactions.of(id(ChatReactions::DROP_CHUNK - 1), "DL2XY"), "");
    EXPECT_EQ(reactions.of(id(ChatReactions::DROP_CHUNK), "DL2XY"), "👍");
    EXPECT_EQ(reactions.of(id(ChatReactions::MAX_MESSAGES), "DL2XY"), "👍");
}

// The last argument of expect() marks a direct message: its first acknowledgement ends the
// waiting, while a group message stays and counts on.
TEST(ChatReadMarks, DirectReadOnceGroupCountsEveryReaderClosedViewsAreGivenUp) {
    ChatReadMarks marks;
    ChatView group(ChatView::Kind::Group);
    ChatView dm(ChatView::Kind::Direct);
    auto closed = std::make_unique<ChatView>(ChatView::Kind::Direct);
    marks.expect("g", &group, false);
    marks.expect("d", &dm, true);
    marks.expect("c", closed.get(), true);

    struct Step {
        const char* msg_id;
        bool waited_for;
        ChatView* view;
        int count;
    };
    EXPECT_EQ(marks.view_of("c"), closed.get());
    closed.reset();
    // The order matters, since each step changes what the next one finds. "c" still yields a mark
    // once, with a null view because its view is deleted, and then nothing. The last "g" reaches
    // 3, undisturbed by the steps between.
    const Step steps[] = {
        {"g", true, &group, 1},  {"g", true, &group, 2},   {"d", true, &dm, 0},      {"d", false, nullptr, 0},
        {"c", true, nullptr, 0}, {"c", false, nullptr, 0}, {"x", false, nullptr, 0}, {"g", true, &group, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.msg_id);
        const auto mark = marks.acknowledge(s.msg_id);
        ASSERT_EQ(mark.has_value(), s.waited_for);
        if (!mark) continue;
        EXPECT_EQ(mark->view.data(), s.view);
        EXPECT_EQ(mark->count, s.count);
    }
    EXPECT_EQ(marks.view_of("g"), &group);
    // Its view still exists, but the one acknowledgement has used up the entry.
    EXPECT_EQ(marks.view_of("d"), nullptr);

    // Beyond the bound the oldest chunk is given up: "g" and the first ids after it.
    for (int i = 0; i < ChatReadMarks::MAX_MESSAGES; ++i) marks.expect(id(i), &group, false);
    EXPECT_FALSE(marks.acknowledge("g"));
    EXPECT_FALSE(marks.acknowledge(id(ChatReadMarks::DROP_CHUNK - 2)));
    EXPECT_TRUE(marks.acknowledge(id(ChatReadMarks::DROP_CHUNK - 1)));
}

TEST(ChatAckQueue, HeldPerViewBoundedAndHandedOutOnce) {
    ChatAckQueue queue;
    ChatView a(ChatView::Kind::Group);
    ChatView b(ChatView::Kind::Direct);
    // Three too many for one view: ids 0 to 2 are lost and the rest keep their order.
    for (int i = 0; i < ChatAckQueue::MAX_PER_VIEW + 3; ++i) queue.hold(&a, id(i), "DL2XY");
    queue.hold(&b, "b1", "DL3AA");
    const std::vector<ChatAckQueue::Ack> held = queue.take(&a);
    ASSERT_EQ(static_cast<int>(held.size()), ChatAckQueue::MAX_PER_VIEW);
    EXPECT_EQ(held.front().msg_id, id(3)) << "the oldest went first";
    EXPECT_EQ(held.back().msg_id, id(ChatAckQueue::MAX_PER_VIEW + 2));
    EXPECT_TRUE(queue.take(&a).empty()) << "each acknowledgement is sent once";
    // The other view's entry has survived both the overflow of the first view and its take().
    const std::vector<ChatAckQueue::Ack> other = queue.take(&b);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].sender, "DL3AA");
}
