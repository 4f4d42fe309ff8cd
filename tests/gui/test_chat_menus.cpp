// The tab menu and the bubble menu, opened as the operator opens them (a context-menu request) and driven
// through the modal menu itself: the entries it offers and what choosing one does, seen by a second chat
// client on a real mosquitto.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "ChatWindowFixture.h"

using namespace orvenda;

namespace {

// What a menu offered, in order; the entries that could be chosen.
struct MenuSeen {
    bool shown = false;
    QStringList entries;
    QStringList enabled;
};

// Asks for a menu with `request` and, once it is up, chooses the first enabled entry that starts with `pick`
// (highlighted, then Return, as from the keyboard) or closes it with Escape when `pick` is empty.
MenuSeen run_menu(const std::function<void()>& request, const QString& pick) {
    MenuSeen seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        poll.stop();
        seen.shown = true;
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            seen.entries << a->text();
            if (a->isEnabled()) seen.enabled << a->text();
            if (!chosen && !pick.isEmpty() && a->isEnabled() && a->text().startsWith(pick)) chosen = a;
        }
        if (!chosen) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    poll.start();
    request();  // returns once the menu is gone, at once when there is none
    return seen;
}

}  // namespace

class ChatMenusTest : public test::ChatWindowFixture {
protected:
    MenuSeen tab_menu(ChatView* view, const QString& pick = {}) {
        QTabBar* bar = window->tabs->tabBar();
        const QPoint at = bar->tabRect(window->tabs->indexOf(view)).center();
        return run_menu([&] { emit bar->customContextMenuRequested(at); }, pick);
    }
    MenuSeen bubble_menu(ChatView* view, const QPoint& at, const QString& pick = {}) {
        return run_menu([&] { emit view->customContextMenuRequested(at); }, pick);
    }
    bool other_saw(const char* event, const std::function<bool(const Json&)>& match) {
        return test::wait_until([&] {
            for (const Json& e : other.events.named(event))
                if (match(e)) return true;
            return false;
        });
    }
};

TEST_F(ChatMenusTest, TabMenuListsMembersAndClosesTabs) {
    show_window();
    // The group tab has no menu.
    EXPECT_FALSE(tab_menu(window->group_view()).shown);

    // A direct tab: closing is all there is.
    ChatView* dm = window->dm_tab(OTHER);
    const MenuSeen dm_menu = tab_menu(dm, "❌");
    EXPECT_EQ(dm_menu.entries, QStringList{"❌ Tab schließen"});
    ASSERT_TRUE(test::wait_until([&] { return !window->dm_tab(OTHER, false); }));
    EXPECT_EQ(window->tabs->count(), 1);

    // A talk-group chat: its members, sorted, oneself marked, none of them choosable; closing leaves the chat.
    window->open_tg_chat(262);
    ChatView* tg = window->tg_tab(262, false);
    ASSERT_TRUE(tg);
    other.chat.join_tg_chat(262);
    ASSERT_TRUE(test::wait_until([&] { return station->chat_tables().get_tg_member_list(262).size() == 2; }));
    const MenuSeen tg_menu = tab_menu(tg, "❌");
    EXPECT_EQ(tg_menu.entries, (QStringList{"👥 Mitglieder (2)", "  > DL1AB", "    DL2XY-TRX", "❌ Tab schließen"}));
    EXPECT_EQ(tg_menu.enabled, QStringList{"❌ Tab schließen"});
    EXPECT_FALSE(window->tg_tab(262, false));
    EXPECT_TRUE(other_saw("tg_member_changed",
                          [](const Json& e) { return e["tg"] == 262 && e["call"] == ME && e["joined"] == false; }));

    // A room: its members and "invite more", which opens the invitation dialog for this room.
    const QString room = other.chat.create_room(QStringLiteral("Runde"));
    station->chat_join_room(room, QStringLiteral("Runde"));
    ChatView* v = window->room_tab(room, QStringLiteral("Runde"));
    ASSERT_TRUE(test::wait_until([&] {
        const auto members = station->chat_tables().room_members();
        return members.count(room.toStdString()) && members.at(room.toStdString()).size() == 2;
    }));
    QString dialog;
    QTimer::singleShot(100, [&] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog = dlg->objectName();
            dlg->reject();
        }
    });
    const MenuSeen room_menu = tab_menu(v, "📨");
    EXPECT_EQ(room_menu.entries, (QStringList{"👥 Mitglieder (2)", "  > DL1AB", "    DL2XY-TRX", "📨 Weitere einladen...",
                                              "❌ Tab schließen"}));
    EXPECT_EQ(dialog, "invite_dialog");
    EXPECT_EQ(window->room_tab(room, QString(), false), v) << "the tab stays";
    // Closing it leaves the room.
    tab_menu(v, "❌");
    EXPECT_FALSE(window->room_tab(room, QString(), false));
    EXPECT_TRUE(other_saw("room_member_changed", [&](const Json& e) {
        return e["room_id"] == room.toStdString() && e["call"] == ME && e["joined"] == false;
    }));
}

TEST_F(ChatMenusTest, BubbleMenuReactsRepliesAndCopies) {
    show_window();
    const auto theirs = other.chat.send_group(QStringLiteral("Wer ist heute QRV?"));
    ASSERT_TRUE(theirs);
    const std::string id = (*theirs)["msg_id"];
    ChatView* group = window->group_view();
    ASSERT_TRUE(shows(group, "Wer ist heute QRV?"));
    const QPoint bubble(5, 5);

    // The quick reactions, the reply and the copy; choosing one sets it for everyone.
    const MenuSeen first = bubble_menu(group, bubble, "👍");
    EXPECT_EQ(first.entries,
              (QStringList{"👍", "❤️", "😂", "😮", "👎", "🔥", "↩ Antworten auf DL2XY-TRX", "📋 Text kopieren"}));
    ASSERT_TRUE(other_saw("chat_reaction",
                          [&](const Json& e) { return e["msg_id"] == id && e["call"] == ME && e["emoji"] == "👍"; }));
    EXPECT_TRUE(group->toPlainText().contains("👍 1"));

    // Now the own reaction is ticked and can be removed.
    const MenuSeen second = bubble_menu(group, bubble, "✕");
    EXPECT_TRUE(second.entries.contains("👍 ✓"));
    EXPECT_TRUE(second.entries.contains("✕ Reaktion 👍 entfernen"));
    ASSERT_TRUE(test::wait_until([&] { return !group->toPlainText().contains("👍"); }));
    ASSERT_TRUE(test::wait_until([&] { return other.events.count("chat_reaction") == 2; }));
    EXPECT_EQ(other.events.named("chat_reaction")[1]["emoji"], "");

    // Reply: the bar quotes the message; copy: the clipboard holds its text.
    bubble_menu(group, bubble, "↩");
    EXPECT_TRUE(window->reply_bar->isVisibleTo(window.get()));
    EXPECT_EQ(window->lbl_reply->text(), "↩ DL2XY-TRX: Wer ist heute QRV?");
    QApplication::clipboard()->clear();
    bubble_menu(group, bubble, "📋");
    EXPECT_EQ(QApplication::clipboard()->text(), "Wer ist heute QRV?");

    // A picture has no text to copy.
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    img.save(dir.filePath("bild.png"));
    ASSERT_TRUE(other.chat.send_image_group(dir.filePath("bild.png")));
    ASSERT_TRUE(test::wait_until([&] { return test::links_of(group).images == 1; }));
    const MenuSeen picture = bubble_menu(group, QPoint(5, group->viewport()->height() - 5));
    EXPECT_TRUE(picture.shown);
    EXPECT_FALSE(picture.entries.contains("📋 Text kopieren")) << picture.entries.join('|').toStdString();
    EXPECT_TRUE(picture.entries.contains("↩ Antworten auf DL2XY-TRX"));
}
