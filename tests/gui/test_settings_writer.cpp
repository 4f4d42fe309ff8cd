// The window changes settings only through the station: what its handlers do reaches the file exactly as the same
// calls made on a headless station.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "SetupFixture.h"
#include "gui/ChatFooter.h"
#include "gui/MainWindow.h"
#include "gui/RightFrame.h"
#include "gui/setup/BuddySetupDialog.h"
#include "settings/SettingsStore.h"
#include "station/Station.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::test;

namespace {

const QByteArray START = R"({"host": "127.0.0.1", "call": "DL1AAA", "monitor": "262", "hand_edited": [1, 2]})";

// The window places and sizes itself; everything else must be the same.
Json without_layout(Json file) {
    for (const char* key : {"window_x", "window_y", "window_w", "window_h", "splitter_sizes", "h_splitter_sizes"})
        file.erase(key);
    return file;
}

}  // namespace

TEST(SettingsWriter, WindowHandlersAndAHeadlessStationWriteTheSameFile) {
    const NetworkConfig saved_net = network();
    set_network(setup_test_network());
    QTemporaryDir dir;

    // The window: setup confirmed with a new callsign and monitor list, buddy bell off, talk-group names on, a
    // buddy added in the buddy dialog, chat status one step on.
    const QString window_path = dir.filePath("window.json");
    write_file(window_path, START);
    {
        MainWindow window(window_path);
        window.show();
        window.open_settings();
        SetupDialog& d = *window.setup_dialog;
        d.e_call->setText("DL1AAA-P");
        d.e_monitor->setText("262, 91+");
        d.btn_save->click();
        QApplication::processEvents();
        window.right->chk_buddy_beep->click();
        window.right->chk_tg_names->click();
        window.open_buddy_dialog();
        window.buddy_dialog->e_call->setText("dl2bbb");
        window.buddy_dialog->btn_add->click();
        window.chat_footer->btn_chat_status->click();
        window.close();
    }

    // The same calls on a headless station over the same start.
    const QString headless_path = dir.filePath("headless.json");
    write_file(headless_path, START);
    {
        Signals hub;
        SettingsStore store(headless_path, QString(), network());
        store.load();
        store.update_buddy_set();
        StationConfig config;
        config.speech = false;
        config.chat_on_connect = false;
        Station station(&store, &hub, config);
        SetupOptions options;
        SetupDialog dialog(nullptr, store.settings(), options);
        dialog.e_call->setText("DL1AAA-P");
        dialog.e_monitor->setText("262, 91+");
        station.apply(dialog.get_settings(store.settings()));
        station.update_settings([](Settings& s) { s.buddies.beep = false; });
        station.update_settings([](Settings& s) { s.talk_groups.show_names = true; });
        Settings next = store.settings();
        Buddy buddy;
        buddy.call = "DL2BBB";
        next.buddies.list.push_back(buddy);
        station.apply(next);
        station.update_settings([](Settings& s) { s.chat.status = ChatStatus::Busy; });
        station.shutdown();
    }

    const Json window_file = Json::parse(read_file(window_path).toStdString());
    const Json headless_file = Json::parse(read_file(headless_path).toStdString());
    EXPECT_EQ(without_layout(window_file).dump(2), without_layout(headless_file).dump(2));
    EXPECT_EQ(window_file["call"], "DL1AAA-P");
    EXPECT_EQ(window_file["buddies"].size(), 1u);
    EXPECT_EQ(window_file["chat_status"], "busy");
    set_network(saved_net);
}
