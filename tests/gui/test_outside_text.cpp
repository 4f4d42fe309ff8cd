// Text from the network is shown as text: never as markup, never with control or direction characters, never
// long enough to push the window apart.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>

#include "../live/LivePeers.h"
#include "../reflector/ReflectorHarness.h"
#include "FeedTalk.h"
#include "app/Probes.h"
#include "base/Json.h"
#include "base/NetworkConfig.h"
#include "gui/MainWindow.h"
#include "gui/OutsideText.h"
#include "gui/TalkGroupPanel.h"
#include "gui/setup/AudioSettingsDialog.h"
#include "gui/setup/BuddySetupDialog.h"
#include "gui/setup/SetupDialog.h"
#include "live/Directories.h"
#include "live/MQTTHandler.h"
#include "station/Station.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::test;
using namespace std::chrono_literals;

// Each case pairs an input and a limit with the exact text expected, so any change in the cleaning
// shows up as a different string. The failure message prints only the first 60 characters of the
// input.
TEST(OutsideText, IsCleanedAndShortenedButNeverInterpreted) {
    const QString rlo = QString(QChar(0x202e));
    // The pin takes two QChar units, so three pins with a limit of 2 giving two whole pins and an
    // ellipsis shows that the limit counts characters, not units.
    const QString pin = QStringLiteral("📍");
    struct Case {
        QString in;
        // The ellipsis comes on top of the limit: "abcdef" with 3 gives "abc…", while "abc" with 3
        // fits and gets none.
        int max;
        QString shown;
    };
    // The bytes ef bf bd are U+FFFD in UTF-8. The expected literal is split after them because a
    // following "b" would be read as one more hex digit of the escape. Newline and escape are
    // replaced, but the tab survives.
    const Case cases[] = {
        {"<b>x</b> <img src=x>", 40, "<b>x</b> <img src=x>"},  // markup stays as characters
        {"&lt;i&gt;", 40, "&lt;i&gt;"},                        // entities are not resolved
        {"a\nb\tc\x1b[2Jd", 40,
         "a\xef\xbf\xbd"
         "b\tc\xef\xbf\xbd[2Jd"},                             // controls made visible
        {"abc" + rlo + "def" + QChar(0x2066), 40, "abcdef"},  // direction overrides removed
        {"abcdef", 3, "abc…"},
        {"abc", 3, "abc"},
        {pin + pin + pin, 2, pin + pin + "…"},  // a character outside the BMP is never cut in half
        {QString(5000, 'x'), CALL_SHOWN_MAX, QString(CALL_SHOWN_MAX, 'x') + "…"},
    };
    for (const Case& c : cases) EXPECT_EQ(outside_text(c.in, c.max), c.shown) << c.in.left(60).toStdString();
    // The counterpart without a limit: 5000 characters go in and 5000 come out.
    EXPECT_EQ(outside_whole(QString(5000, 'x')).size(), 5000);
    EXPECT_EQ(outside_html("<b>&"), "&lt;b&gt;&amp;");
}

TEST(OutsideText, ALabelShowsItPlainWithTheWholeValueInItsOwnTooltipOnlyWhileShortened) {
    QLabel label;
    // The label gets a tooltip of its own first, so that the last check can tell a restored
    // tooltip from an emptied one.
    label.setToolTip("own");
    show_outside(&label, "<h1>" + QString(100, 'y') + "</h1>", 10);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    // The limit counts the tag's characters like any others: four of "<h1>" and six of "y" make
    // ten.
    EXPECT_EQ(label.text(), "<h1>yyyyyy…");
    EXPECT_TRUE(label.toolTip().contains("&lt;h1&gt;")) << label.toolTip().toStdString();  // escaped for the tooltip
    show_outside(&label, "short", 10);
    EXPECT_EQ(label.toolTip(), "own");
}

// A node whose place (live feed), first name (name download) and talk-group name (network.json) are hostile talks
// through the real reflector; the window's talker display shows every value as text, loads nothing, and keeps its size.
TEST(OutsideText, HostileValuesFromTheFeedTheDirectoriesAndTheReflectorShowAsText) {
    RealReflector server;
    ORVENDA_REQUIRE_PEER(server.start(), server.error().toStdString());
    MqttPeer broker(false);
    ORVENDA_REQUIRE_PEER(broker.up(), broker.error().toStdString());
    HttpPeer http;
    ASSERT_TRUE(http.up());
    // The picture's address leads to this test's own HTTP peer, so a label that rendered the
    // markup and fetched it would show up in the hit count at the end.
    const std::string img = "<img src=\"" + http.url("/x.png") + "\">";
    const QString rlo = QString(QChar(0x202e));
    // GROSS stands near the front so that it outlasts the shortening and can be waited for. The
    // entity, the direction override, the bell character and 5000 letters follow it.
    const QString location = QString::fromStdString("<h1 style=\"color:red\">GROSS</h1><i>kursiv</i>" + img) + "&lt;" +
                             rlo + "\x07" + QString(5000, 'L');
    // The talk-group database download drops markup itself; network.json's names are taken as written.
    const std::string tg_name = "<b>Fett</b>" + img;
    // The call is in lower case here while the node logs in as T37, so the name appears only if
    // the lookup ignores case.
    http.set("/names.txt", {200, "1 t37 <u>Max</u>" + img + "\n", 0});

    NetworkConfig net;
    net.live_servers.push_back({"club", "Club Net", "127.0.0.1", broker.tcp, "tcp", false, ""});
    net.tg_names = {{262, tg_name}};
    net.name_db_url = http.url("/names.txt");
    // This has to come before the download, which takes no address of its own, and before the
    // window, whose settings name the live server "club" from this configuration.
    set_network(net);
    run_mqtt_probe();
    ASSERT_TRUE(load_call_names_from_url());
    // Confirms that the name kept its markup on the way in; otherwise the label check further down
    // would prove nothing.
    ASSERT_EQ(get_tg_name(262).toStdString(), tg_name);

    QProcess feed;
    ASSERT_TRUE(start_feed(feed, server, broker.tcp));

    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    write_file(path, QByteArray::fromStdString(Json{
                         {"call", "T01"},
                         {"key", SHARED_KEY.toStdString()},
                         {"host", server.host().toStdString()},
                         {"port", server.port()},
                         {"default_tg", 262},
                         {"monitor", "262"},
                         {"mqtt_live_server", "club"},
                         {"chat_status",
                          "offline"}}.dump()));
    MainWindow window(path);
    window.show();
    // Measured before any outside text arrives, as the baseline for the width check.
    const QSize min_before = window.minimumSizeHint();
    window.toggle_connection();
    ASSERT_TRUE(wait_until([&] { return window.client()->is_connected(); }, 15s));

    Node station;
    auto p = station.params(server, "T37", "262");
    p.location = location;
    std::string why;
    ASSERT_TRUE(talk_once_the_feed_knows(window, station, p, 262, feed, why)) << why;

    TalkGroupPanel* panel = window.panel;
    ASSERT_TRUE(wait_until([&] { return panel->lbl_location->text().contains("GROSS"); }, 15s))
        << panel->lbl_location->text().toStdString();
    // The expected text is built from what the station holds, not from what was sent, so this
    // comparison tests the display alone. The next check pins the literal beginning, so markup
    // lost on the way would still be noticed.
    const QString received = QString::fromStdString(window.station()->node_location("T37")->location);
    EXPECT_EQ(panel->lbl_location->text(), outside_text(QStringLiteral("📍 ") + received, NAME_SHOWN_MAX));
    EXPECT_TRUE(panel->lbl_location->text().startsWith(QStringLiteral("📍 <h1 style=\"color:red\">GROSS</h1>")));
    EXPECT_TRUE(panel->lbl_talker_name->text().startsWith("<u>Max</u><img"))
        << panel->lbl_talker_name->text().toStdString();
    EXPECT_TRUE(panel->lbl_tg_info->text().contains("<b>Fett</b><img")) << panel->lbl_tg_info->text().toStdString();
    for (QLabel* l : {panel->lbl_location, panel->lbl_talker_name, panel->lbl_tg_info, panel->lbl_talker}) {
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
        EXPECT_FALSE(l->text().contains(rlo));
        // size() counts QChar units, so a pin alone counts two; the extra 20 leaves room for that,
        // the ellipsis and a label's own words.
        EXPECT_LE(l->text().size(), OUTSIDE_TEXT_MAX + 20);
    }
    // Lets pending layout and loading work run before the hits and the new minimum size are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(http.hits("/x.png"), 0);
    const QSize min_after = window.minimumSizeHint();
    // A window that started at 700 may need up to 890, one that started at 900 up to 940.
    EXPECT_LE(min_after.width(), std::max(min_before.width(), 850) + 40)
        << min_before.width() << " → " << min_after.width();
    window.close();
    feed.terminate();
    feed.waitForFinished(10000);
}

// Every label of the window and of its dialogs shows plain text unless it is one of our own constant rich texts.
TEST(OutsideText, EveryLabelOfTheWindowAndItsDialogsIsPlainButOurOwnMarkup) {
    QTemporaryDir dir;
    set_network(NetworkConfig{});
    MainWindow window(dir.filePath("settings.json"));
    window.open_settings();
    window.open_audio_dialog();
    window.open_buddy_dialog();
    // The dialogs must exist here, because the loop below reaches their labels through these
    // pointers.
    ASSERT_TRUE(window.setup_dialog && window.audio_dialog && window.buddy_dialog);
    // A label listed here is exempt from the check, so only one whose text is a constant of the
    // program belongs in it.
    const QStringList ours = {"product_name"};
    int seen = 0;
    const std::vector<QWidget*> roots = {&window, window.setup_dialog.data(), window.audio_dialog.data(),
                                         window.buddy_dialog.data()};
    for (QWidget* root : roots) {
        // findChildren searches the whole tree, so a label in a dialog parented to the window can
        // be counted more than once.
        for (QLabel* label : root->findChildren<QLabel*>()) {
            ++seen;
            if (ours.contains(label->objectName())) continue;
            // A QLabel left at its default, Qt::AutoText, guesses from its content whether to
            // render markup, so plain text has to be set explicitly.
            EXPECT_EQ(label->textFormat(), Qt::PlainText)
                << root->metaObject()->className() << ": " << label->objectName().toStdString() << " \""
                << label->text().toStdString() << "\"";
        }
        for (QMessageBox* box : root->findChildren<QMessageBox*>()) EXPECT_EQ(box->textFormat(), Qt::PlainText);
    }
    // Keeps the test from passing on a search that found next to nothing.
    EXPECT_GT(seen, 20);
}
