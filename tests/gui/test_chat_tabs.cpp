// The chat window's user list, tabs, reply bar, emoji picker and sounds, with a second chat client and
// presences published on a real mosquitto.
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "ChatWindowFixture.h"
#include "chat/ChatWire.h"
#include "gui/chat/ChatEmoji.h"

using namespace orvenda;

// Checks the parts around the chat text: user list, tabs, reply bar, emoji picker, sounds, picture
// store, invitation dialog and saved settings. Input comes in three ways: presences published to
// the broker, messages from the second client, and signals emitted directly when the broker does
// not matter. The tests then wait until the station's tables, the window or the recorded sounds
// have changed before they compare. Dialogs that block are operated by a timer set beforehand.
class ChatTabsTest : public test::ChatWindowFixture {
protected:
    // Starts from an idle, online station, and `fields` overrides single entries: {"tg", 262}
    // replaces "idle" and leaves the rest.
    void presence(const std::string& call, const Json& fields) {
        Json p = {{"call", call}, {"status", "online"}, {"chat", "online"}, {"tg", "idle"}, {"time", "12:00:00"}};
        // An empty {} arrives as a JSON null, not as an empty object, and update() would throw on
        // it.
        if (fields.is_object()) p.update(fields);
        ASSERT_TRUE(broker.publish(QString::fromStdString(chat_topic(ChatTopics::TOPIC_PRESENCE, call)),
                                   QByteArray::fromStdString(p.dump()), true));
    }
    // Flattens the tree into one list, members indented by two blanks. Lookups in it compare whole
    // entries, so an expected member row needs that indent and its status.
    QStringList rows() const {
        QStringList out;
        for (int i = 0; i < window->user_tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* g = window->user_tree->topLevelItem(i);
            out << g->text(0);
            for (int j = 0; j < g->childCount(); ++j) out << "  " + g->child(j)->text(0);
        }
        return out;
    }
};

TEST_F(ChatTabsTest, UserListGroupsStatusesAndFilter) {
    presence("DL3AA", {{"carrier", "reflector.test"}, {"tg", 262}});
    presence("DL4BB", {{"carrier", "reflector.test"}, {"tg", 7777}});
    presence("DL5CC", {{"carrier", "reflector.test"}, {"chat", "busy"}, {"tg", 262}});
    presence("DL6DD-WEB", {{"build", "x"}});
    presence("DL7EE", {{"carrier", "WebChat.example"}});
    presence("DL8FF", {});
    presence("DL9GG", {{"carrier", "other.example"}});
    presence("DK1HH", {{"carrier", "other.example"}, {"status", "offline"}});
    // Seven of the published stations are online and DK1HH is not; the window's own station and
    // the second client make it nine.
    ASSERT_TRUE(test::wait_until([&] { return station->chat_tables().online_users().size() == 9; }));
    window->refresh_user_list();
    const QStringList shown = rows();
    // DL3AA, DL4BB and DL5CC plus the two real clients make five.
    EXPECT_EQ(shown.first(), "📡 reflector.test  (5)") << shown.join('\n').toStdString();
    EXPECT_TRUE(shown.contains("  ▸ DL1AB (Idle)"));
    EXPECT_TRUE(shown.contains("  DL3AA (TG 262)"));
    EXPECT_TRUE(shown.contains("  DL4BB (Idle)")) << "a blacklisted talk group";
    // Busy wins over the talk group, although this station reports 262 as well.
    EXPECT_TRUE(shown.contains("  DL5CC (Busy)"));
    // Two ways into this group: DL6DD-WEB has no carrier at all, DL7EE gets here by its carrier's
    // name.
    EXPECT_TRUE(shown.contains("📡 💻 WebChat  (2)"));
    EXPECT_EQ(shown.last(), "  DL8FF (Idle)") << "the unknown network last";
    EXPECT_LT(shown.indexOf("📡 other.example  (1)"), shown.indexOf("📡 💻 WebChat  (2)"));
    EXPECT_EQ(window->lbl_user_count->text(), "9");
    // The field's clear button fades in and out with a toolkit animation that the leak checker finds unfreed when
    // the program ends (also when it has finished); this test is about the filter, so the button stays off.
    window->search->setClearButtonEnabled(false);
    // Blanks around the term and its case are ignored, so this finds DL5CC alone; the label then
    // shows hits over the total.
    window->search->setText(" dl5 ");
    EXPECT_EQ(window->lbl_user_count->text(), "1/9");

    // A folded group stays folded through rebuilds; a click on a member opens the direct tab.
    window->search->clear();
    window->user_tree->topLevelItem(0)->setExpanded(false);
    window->refresh_user_list();
    EXPECT_FALSE(window->user_tree->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(window->user_tree->topLevelItem(1)->isExpanded());
    // The second group is other.example, so this is DL9GG. The bare call is read from the item's
    // data, since the row's text also carries the status.
    QTreeWidgetItem* member = window->user_tree->topLevelItem(1)->child(0);
    emit window->user_tree->itemClicked(member, 0);
    EXPECT_EQ(window->current_view(), window->dm_tab(member->data(0, Qt::UserRole + 1).toString(), false));
}

TEST_F(ChatTabsTest, ClosingATabKeepsTheOthersAndTheirQueuedAcknowledgements) {
    EXPECT_EQ(window->tabs->tabBar()->tabButton(0, QTabBar::RightSide), nullptr) << "the group tab stays";
    // The group tab refuses to close even when asked directly, not just for want of a button.
    window->close_tab(0);
    EXPECT_EQ(window->tabs->count(), 1);
    // Without the second argument dm_tab creates the tab, so the order is now group, DL3AA, the
    // other station, DL4BB.
    ChatView* a = window->dm_tab("DL3AA");
    ChatView* b = window->dm_tab(OTHER);
    ChatView* c = window->dm_tab("DL4BB");
    // Hidden window: the other's message is queued for its tab, which then moves one place down.
    ASSERT_TRUE(other.chat.send_direct(ME, QStringLiteral("später lesen")));
    ASSERT_TRUE(shows(b, "später lesen"));
    EXPECT_TRUE(window->tabs->tabText(2).endsWith(" ●"));
    // Moves the other station's tab from place 2 to place 1, where DL3AA was. A queue that
    // remembered places instead of views would now point at DL4BB.
    window->close_tab(window->tabs->indexOf(a));
    EXPECT_EQ(window->dm_tab(OTHER, false), b);
    EXPECT_EQ(window->dm_tab("DL4BB", false), c);
    EXPECT_EQ(window->tabs->indexOf(b), 1);
    show_window();
    window->select_view(b);
    EXPECT_EQ(window->tabs->tabText(1), "✉ DL2XY-TRX");
    // The acknowledgement goes out now that the tab is seen, and to the right sender despite the
    // move.
    ASSERT_TRUE(test::wait_until([&] { return other.events.count("chat_ack") == 1; }));
    EXPECT_EQ(window->input->placeholderText(), "DM an DL2XY-TRX...");
}

TEST_F(ChatTabsTest, ReplyBarQuotesAndClears) {
    show_window();
    const auto theirs = other.chat.send_group(QString(200, QLatin1Char('q')));
    ASSERT_TRUE(theirs);
    ASSERT_TRUE(shows(window->group_view(), "qqqq"));
    ASSERT_EQ(window->messages().size(), 1u);
    // Gives the store index of the bubble at that point, not its position in the view; the store
    // lookup and the reply both take this index.
    const std::optional<int> index = window->group_view()->message_at(QPoint(5, 5));
    ASSERT_TRUE(index);
    const StoredMessage* entry = window->messages().find(*index);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text.size(), 80) << "what copying copies";
    window->start_reply(*index);
    EXPECT_TRUE(window->reply_bar->isVisibleTo(window.get()));
    // The text is cut twice: 200 characters are stored as 80, and the bar shows 60 of those and
    // three dots.
    EXPECT_EQ(window->lbl_reply->text(), "↩ DL2XY-TRX: " + QString(60, 'q') + "...");
    type_and_send(QStringLiteral("Antwort"));
    EXPECT_FALSE(window->reply_bar->isVisibleTo(window.get()));
    const auto got = other_message_with("text", "Antwort");
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["reply_to"]["msg_id"], (*theirs)["msg_id"]);
    // The sent quote carries the 80 stored characters; the cut to 60 is made on display.
    EXPECT_EQ((*got)["reply_to"]["text"].get<std::string>(), std::string(80, 'q'));
    ASSERT_TRUE(shows(window->group_view(), "Antwort"));
    // The quote holds the first 60 characters of the quoted text.
    EXPECT_EQ(window->group_view()->toPlainText().count(QRegularExpression("(?<!q)q{60}(?!q)")), 1);
}

TEST_F(ChatTabsTest, EmojiPickerInsertsAtTheCursor) {
    show_window();
    int count = 0;
    for (const auto& [category, emoji] : EMOJIS()) count += emoji.size();
    // Pins the size of the emoji table, so a change to the table has to change this number too.
    EXPECT_EQ(count, 311);
    window->input->setText("ab");
    window->input->setCursorPosition(1);
    window->btn_emoji->click();
    ASSERT_TRUE(window->emoji_popup);
    QPushButton* smile = nullptr;
    for (QPushButton* b : window->emoji_popup->findChildren<QPushButton*>())
        if (b->text() == "73") smile = b;
    ASSERT_TRUE(smile);
    smile->click();
    EXPECT_EQ(window->input->text(), "a73b");
    // Either end is right: the popup is deleted and the pointer null, or it still exists but is
    // hidden.
    ASSERT_TRUE(test::wait_until([&] { return !window->emoji_popup || !window->emoji_popup->isVisible(); }));
}

TEST_F(ChatTabsTest, SoundsOnlyWhenReadyAndForUsersSeenBefore) {
    settings->update([](Settings& s) { s.chat.sound_group = ChatSound::Bling; });
    ASSERT_TRUE(other.chat.send_group("vor dem Zeigen"));
    ASSERT_TRUE(shows(window->group_view(), "vor dem Zeigen"));
    EXPECT_TRUE(sounds.isEmpty()) << "a window never shown plays nothing";
    // Makes sounds possible without showing the window, which stays hidden throughout this test.
    window->set_sound_ready(true);
    ASSERT_TRUE(other.chat.send_group("danach"));
    ASSERT_TRUE(shows(window->group_view(), "danach"));
    // The whole list is compared, so the message from before must not be played late either.
    EXPECT_EQ(sounds, QStringList{"bling"});
    // First sight of a user: no online sound; back online after being gone: the sound.
    sounds.clear();
    presence("DL3AA", {});
    ASSERT_TRUE(test::wait_until([&] { return window->seen_visible("DL3AA").has_value(); }));
    presence("DL3AA", {{"status", "offline"}});
    // An optional without a value is not equal to false, so this waits for "seen before and now
    // gone" and does not pass for a user never seen.
    ASSERT_TRUE(test::wait_until([&] { return window->seen_visible("DL3AA") == false; }));
    EXPECT_TRUE(sounds.isEmpty());
    presence("DL3AA", {});
    ASSERT_TRUE(test::wait_until([&] { return sounds == QStringList{"user_online"}; }));
}

TEST_F(ChatTabsTest, PictureStoreKeepsItsBound) {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG");
    const std::string base64 = jpeg.toBase64().toStdString();
    // Ten more than the store holds, so pictures have to be dropped.
    const int n = ChatPictureStore::MAX_PICTURES + 10;
    for (int i = 0; i < n; ++i)
        emit hub.chat_message(
            Json{{"type", "group"}, {"from", OTHER}, {"image", base64}, {"msg_id", std::to_string(i)}});
    // All thumbnails stay drawn although the store has dropped some; this needs a view bound of at
    // least n entries.
    ASSERT_TRUE(test::wait_until([&] { return test::links_of(window->group_view()).images == n; }));
    EXPECT_EQ(static_cast<int>(window->pictures().size()), ChatPictureStore::MAX_PICTURES);
    EXPECT_FALSE(window->pictures().contains("img_1")) << "the oldest went first";
    click_link(window->group_view(), "img:img_1");  // its thumbnail stays; the viewer has nothing to show
    EXPECT_FALSE(window->findChild<QDialog*>("picture_viewer"));
    // Picture ids count from 1 while the loop counts from 0, so the last picture, with msg_id n -
    // 1, is img_n.
    click_link(window->group_view(), QStringLiteral("img:img_%1").arg(n));
    EXPECT_TRUE(window->findChild<QDialog*>("picture_viewer"));
}

TEST_F(ChatTabsTest, InviteMoreDialogListsOnlyThoseNotInTheRoom) {
    show_window();
    QStringList listed;
    QTimer::singleShot(100, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        dlg->findChild<QLineEdit*>("room_name")->setText("Runde");
        dlg->findChild<QPushButton*>("create")->click();
    });
    window->btn_new_room->click();
    ASSERT_TRUE(test::wait_until([&] { return window->tabs->count() == 2; }));
    const QString room = window->view_at(1)->room_id;
    // Set before the dialog opens, because open_invite_dialog blocks until it is closed; `listed`
    // is therefore filled when the call returns.
    QTimer::singleShot(100, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        EXPECT_EQ(dlg->windowTitle(), "📨 Einladen zu 'Runde'");
        auto* list = dlg->findChild<QListWidget*>();
        for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
        list->item(0)->setSelected(true);
        // Takes the first button found, without a name, so the one that sends has to come first in
        // the dialog.
        dlg->findChild<QPushButton*>()->click();
    });
    window->open_invite_dialog(room);
    EXPECT_EQ(listed, QStringList{OTHER}) << "not oneself";
    ASSERT_TRUE(shows(window->view_at(1), "📨 Einladung an 1 weitere User gesendet"));
    ASSERT_TRUE(other_message_with("type", "room_invite"));
}

TEST_F(ChatTabsTest, PinZoomAndGeometryAreSaved) {
    show_window();
    const int before = saves;
    window->btn_pin->click();
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(settings->settings().chat.on_top);
    EXPECT_TRUE(window->btn_pin->toolTip().startsWith("📌 Angepinnt"));
    // Qt hides a window when its flags change, so it has to be shown again after pinning.
    EXPECT_TRUE(window->isVisible()) << "shown again";
    window->btn_pin->click();
    EXPECT_FALSE(settings->settings().chat.on_top);

    window->btn_sound->click();
    ASSERT_TRUE(window->sound_popup);
    window->btn_sound->click();  // one popup only
    EXPECT_EQ(window->findChildren<QWidget*>("sound_popup").size(), 1);
    auto* zoom = window->sound_popup->findChild<QSlider*>("zoom");
    ASSERT_TRUE(zoom);
    zoom->setValue(150);
    EXPECT_EQ(settings->settings().chat.font_scale, 150);
    // 19.5 is cut, not rounded up.
    EXPECT_EQ(window->group_view()->font().pixelSize(), 19);  // 13 × 1.5
    EXPECT_EQ(window->input->font().pixelSize(), 19);
    EXPECT_EQ(window->user_tree->font().pixelSize(), 16);  // 11 × 1.5
    // Half of 13 would be 6, so the lower bound takes effect.
    window->apply_font_scale(50);
    EXPECT_EQ(window->group_view()->font().pixelSize(), 10) << "at least 10 px";
    // The two pin clicks alone would not be enough; the zoom has to save as well.
    EXPECT_GT(saves, before + 2);

    // Closing only hides; the size and position are kept for the next start.
    window->resize(640, 500);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(settings->settings().layout.chat_w.get(), 640);
    EXPECT_EQ(settings->settings().layout.chat_h.get(), 500);
}
