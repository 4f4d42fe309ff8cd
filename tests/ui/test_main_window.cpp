#include "app/Json.h"
#include "settings/SettingsStore.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include "support/TestSupport.h"

using namespace orvenda;

TEST(MainWindow, TitledOrvendaAndSavesOnClose) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    test::write_file(path, R"({"call": "N0CALL", "unknown": 1})");
    {
        MainWindow window(path);
        EXPECT_EQ(window.windowTitle(), "Orvenda");
        window.show();
        QApplication::processEvents();
        window.close();
        window.close();  // a second close must not write again or crash
    }
    const Json saved = Json::parse(test::read_file(path).toStdString());
    EXPECT_EQ(saved["call"], "N0CALL");
    EXPECT_EQ(saved["unknown"], 1);
    EXPECT_TRUE(saved.contains("midi_type"));
}

TEST(MainWindow, ProgramStartsAndEndsCleanlyOnTerminate) {
    QTemporaryDir home;
    QProcess gui;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    gui.setProcessEnvironment(env);
    gui.setProcessChannelMode(QProcess::SeparateChannels);
    gui.start(QStringLiteral(ORVENDA_GUI_PATH), QStringList());
    ASSERT_TRUE(gui.waitForStarted());
    QByteArray out;
    ASSERT_TRUE(test::wait_until(
        [&] {
            gui.waitForReadyRead(50);
            out += gui.readAllStandardOutput();
            return out.contains("Settings geladen") || out.contains("Keine Settings-Datei");
        },
        std::chrono::seconds(20)))
        << out.toStdString();
    EXPECT_TRUE(out.contains("Orvenda V1.65.18"));
    ::kill(static_cast<pid_t>(gui.processId()), SIGTERM);
    ASSERT_TRUE(gui.waitForFinished(10000));
    EXPECT_EQ(gui.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(gui.exitCode(), 0);
    out += gui.readAllStandardOutput();
    EXPECT_TRUE(out.contains("Settings saved"));
    EXPECT_TRUE(QFileInfo::exists(QDir(home.path()).filePath(".orvenda_settings.json")));
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
