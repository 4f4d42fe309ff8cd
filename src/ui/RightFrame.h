#pragma once

#include <QFrame>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;

namespace orvenda {

class LogPanel;
class SettingsStore;

// The right-hand frame: live list, last heard, buddies and the log in one vertical splitter. The three station
// lists are built with their headers here; what fills them is the live-feed panel's job.
class RightFrame : public QFrame {
    Q_OBJECT
public:
    RightFrame(SettingsStore* settings, QWidget* parent);

    QSplitter* right_splitter;
    QLabel* lbl_mqtt_dot;
    QLabel* lbl_live_server;
    QCheckBox* chk_tg_names;
    QPushButton* btn_clear_live;
    QListWidget* live_list;
    QListWidget* lh_list;
    QCheckBox* chk_buddy_beep;
    QPushButton* btn_buddy_setup;
    QPushButton* btn_buddy_clear;
    QListWidget* buddy_list;
    LogPanel* log;

    void apply_font_scale(double factor);
    void set_live_server(const QString& key);

private:
    QListWidget* _station_list(const QString& name, const QString& description, QWidget* parent);
    QString _station_list_style(int font_px) const;
    QString _buddy_list_style(int font_px) const;
};

}  // namespace orvenda
