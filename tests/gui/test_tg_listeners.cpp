// The talk-group listeners window, opened from the talk-group line and updated by active-client lists published
// into the real broker.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include "LiveFixture.h"
#include "gui/TGListenersWindow.h"
#include "live/Directories.h"

using namespace orvenda;
using namespace orvenda::test;

namespace {

// Each test publishes an active-client list, selects a talk group through client and clicks the
// panel's label, then reads the widgets of the window that ListenersControl opened. The window is
// reached only through control, so a test has to click before it looks at rows.
class Listeners : public LiveFixture {
protected:
    void SetUp() override {
        LiveFixture::SetUp();
        // A fatal failure or skip in the base SetUp returns only from that function, so it has to
        // be checked here before ctx, panel and host are used.
        if (HasFatalFailure() || IsSkipped()) return;
        control = new ListenersControl(ctx, panel, host.get());
        host->show();
    }
    void TearDown() override {
        // Goes before the base TearDown because control was built from the base's ctx, panel and
        // host. After an early return in SetUp it is still null, and deleting null does nothing.
        delete control;  // takes its top-level window with it
        LiveFixture::TearDown();
    }
    // The payload is sent as raw text, so a test can also publish entries that are not callsigns.
    // sync() runs before returning, which lets callers check the widgets right after.
    void clients(std::uint32_t tg, const std::string& payload) {
        ASSERT_TRUE(publisher->publish("/server/state/activeTG/" + std::to_string(tg), payload));
        sync();
    }
    void click_tg_line() {
        QTest::mouseClick(panel->lbl_tg_info, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Works whether or not the directory knows the group: an empty name, or one that merely
    // repeats "TG 91", gives "TG 91" alone, while a real name is added after the dash.
    static QString title_text(std::uint32_t tg) {
        const QString name = get_tg_name(tg);
        const QString plain = QStringLiteral("TG %1").arg(tg);
        return name.isEmpty() || name == plain ? plain : plain + " – " + name;
    }
    // Needs an open window; the tests assert window() is not null first.
    QStringList rows() const {
        QStringList out;
        for (int i = 0; i < window()->client_list->count(); ++i) out << window()->client_list->item(i)->text();
        return out;
    }
    TGListenersWindow* window() const { return control->tg_listeners_window.data(); }

    ListenersControl* control = nullptr;
};

}  // namespace

TEST_F(Listeners, ClickOpensTheWindowAndTheFeedKeepsItCurrent) {
    // Idle: nothing to list.
    click_tg_line();
    EXPECT_EQ(window(), nullptr);

    // Published before the group is selected and before a window exists, and out of order, so the
    // rows checked below also prove the sorting.
    clients(262, R"(["N2BBB","N1AAA","N3CCC"])");
    client->switch_tg(262);
    QCoreApplication::processEvents();
    click_tg_line();
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(window()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window()->windowTitle(), "👥 " + title_text(262) + " (3)");
    EXPECT_EQ(window()->lbl_header->text(), "📻 " + title_text(262));
    EXPECT_EQ(window()->lbl_count->text(), "3 aktive Clients");
    EXPECT_EQ(window()->btn_chat->text(), "💬 TG 262 Chat öffnen");
    EXPECT_EQ(window()->lbl_hint->text(), "Doppelklick → Dashboard öffnen");
    EXPECT_EQ(rows(), QStringList({"  📡  N1AAA", "  📡  N2BBB", "  📡  N3CCC"}));
    EXPECT_EQ(window()->size(), QSize(300, 300));

    // Live updates: only this talk group's; one client is singular; the talk-group line's tooltip counts.
    QListWidgetItem* kept = window()->client_list->item(0);
    // N1AAA sorts first in both the old and the new list, so row 0 is the same station and its
    // item pointer can be compared.
    clients(262, R"(["N1AAA"])");
    EXPECT_EQ(window()->client_list->item(0), kept);  // unchanged rows stay as they are
    EXPECT_EQ(window()->lbl_count->text(), "1 aktive Client");
    EXPECT_TRUE(window()->windowTitle().endsWith("(1)"));
    EXPECT_EQ(panel->lbl_tg_info->toolTip(), "👥 1 Zuhörer auf TG 262\nKlick → Liste anzeigen");
    // Also prepares the later switch to 91, which must show N9OTHER without another publish.
    clients(91, R"(["N9OTHER"])");
    EXPECT_EQ(rows(), QStringList({"  📡  N1AAA"}));
    EXPECT_EQ(panel->lbl_tg_info->toolTip(), "👥 1 Zuhörer auf TG 262\nKlick → Liste anzeigen");
    clients(262, "[]");
    EXPECT_EQ(window()->client_list->count(), 0);
    EXPECT_EQ(window()->lbl_count->text(), "0 aktive Clients");
    EXPECT_EQ(panel->lbl_tg_info->toolTip(), "Klick → aktive Zuhörer anzeigen");

    // A click on another talk group switches the same window.
    TGListenersWindow* first = window();
    client->switch_tg(91);
    QCoreApplication::processEvents();
    click_tg_line();
    EXPECT_EQ(window(), first);
    EXPECT_EQ(window()->tg(), 91u);
    EXPECT_EQ(rows(), QStringList({"  📡  N9OTHER"}));
    EXPECT_EQ(window()->btn_chat->text(), "💬 TG 91 Chat öffnen");

    // Its size is kept in the settings; a closed window is replaced by a fresh one on the next click.
    window()->resize(420, 333);
    // Read straight after resize() with no events processed in between, so the size has to be
    // stored during the resize itself.
    EXPECT_EQ(settings->settings().layout.listeners_w.get(), 420);
    EXPECT_EQ(settings->settings().layout.listeners_h.get(), 333);
    window()->close();
    // processEvents() does not carry out deferred deletions here, so they are sent explicitly;
    // window() turns null only when the object is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window(), nullptr);
    click_tg_line();
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->size(), QSize(420, 333));
}

TEST_F(Listeners, ChatButtonAndDashboardDoubleClick) {
    NetworkConfig net = network();
    net.dashboard_url = "https://dash.example.org/node.php";
    set_network(net);
    clients(262, R"(["N2BBB","N1AAA"])");
    client->switch_tg(262);
    QCoreApplication::processEvents();
    click_tg_line();
    ASSERT_NE(window(), nullptr);

    // Without a chat window the button does nothing; with one it hands over the listed stations in order.
    window()->btn_chat->click();
    std::uint32_t chat_tg = 0;
    QStringList chat_calls;
    control->open_tg_chat = [&](std::uint32_t tg, const QStringList& calls) {
        chat_tg = tg;
        chat_calls = calls;
    };
    window()->btn_chat->click();
    EXPECT_EQ(chat_tg, 262u);
    EXPECT_EQ(chat_calls, QStringList({"N1AAA", "N2BBB"}));

    QUrl opened;
    window()->open_url = [&](const QUrl& url) { opened = url; };
    // Emits the signal directly instead of simulating mouse events. Item 1 is N2BBB because the
    // rows are sorted, although it was published first.
    emit window()->client_list->itemDoubleClicked(window()->client_list->item(1));
    EXPECT_EQ(opened.host(), "dash.example.org");
    EXPECT_EQ(QUrlQuery(opened).queryItemValue("call"), "N2BBB");
}

TEST_F(Listeners, HostileClientListsShowPlainAndBounded) {
    client->switch_tg(262);
    QCoreApplication::processEvents();
    // Of eight entries three remain: the number, null, object and blank string are dropped, the
    // second N1AAA is merged, and the control character becomes U+FFFD.
    clients(262, R"(["<b>N1</b>", 42, null, {"a":1}, "N\u0007X", "N1AAA", "N1AAA", "  "])");
    click_tg_line();
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(rows(), QStringList({"  📡  <b>N1</b>", "  📡  N1AAA", "  📡  N\uFFFDX"}));
    EXPECT_EQ(window()->lbl_count->text(), "3 aktive Clients");

    std::string many = "[";
    // Counting from 100000 makes every name distinct, so merging duplicates cannot hide a missing
    // limit.
    for (int i = 0; i < TGListenersWindow::MAX_CLIENTS + 500; ++i)
        many += (i ? ",\"N" : "\"N") + std::to_string(100000 + i) + "\"";
    clients(262, many + "]");
    EXPECT_EQ(window()->client_list->count(), TGListenersWindow::MAX_CLIENTS);
    // A talk-group name with markup from the directory stays text in the title and the header.
    window()->switch_tg(4242, "<i>x</i>\u202eY", Json::array({"N1"}));
    // QLabel's default format would detect the tags and render them; the direction override U+202E
    // is removed while the tags stay readable.
    EXPECT_EQ(window()->lbl_header->textFormat(), Qt::PlainText);
    EXPECT_EQ(window()->lbl_header->text(), "📻 TG 4242 – <i>x</i>Y");
    EXPECT_EQ(window()->windowTitle(), "👥 TG 4242 – <i>x</i>Y (1)");
}
