#pragma once

#include <QFrame>

class QCheckBox;
class QLabel;
class QListView;
class QPushButton;
class QSplitter;

namespace orvenda {

class LogPanel;
class SettingsStore;

// The right-hand frame: live list, last heard, buddies and the log in one vertical splitter. The three station
// lists are built with their headers here; their models and what fills them are the live panel's.
class RightFrame : public QFrame {
    Q_OBJECT
public:
    RightFrame(const SettingsStore* settings, QWidget* parent);

    QSplitter* right_splitter;
    QLabel* lbl_mqtt_dot;
    QLabel* lbl_live_server;
    QCheckBox* chk_tg_names;
    QPushButton* btn_clear_live;
    QListView* live_list;
    QListView* lh_list;
    QCheckBox* chk_buddy_beep;
    QPushButton* btn_buddy_setup;
    QPushButton* btn_buddy_clear;
    QListView* buddy_list;
    LogPanel* log;

    void apply_font_scale(double factor);
    void set_live_server(const QString& key);

private:
    QListView* _station_list(const char* name, QWidget* parent);
    QString _station_list_style(int font_px) const;
    QString _buddy_list_style(int font_px) const;

    QLabel* lh_title_;
    QLabel* buddy_title_;
};

}  // namespace orvenda
