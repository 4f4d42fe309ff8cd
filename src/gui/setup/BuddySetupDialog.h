#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "settings/Settings.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orvenda {

// Maintains the buddy list with a sound per buddy. Works on its own copy of `buddies` and reports every change
// with buddies_changed; the window hands it to the station, which stores and saves it.
class BuddySetupDialog : public QDialog {
    Q_OBJECT
public:
    BuddySetupDialog(QWidget* parent, std::vector<Buddy> buddies, double volume);

    const std::vector<Buddy>& buddies() const { return buddies_; }
    void add_buddy();
    void remove_buddy(const QString& call);

    // Plays a buddy sound; tests replace it to see what would be heard.
    std::function<void(const QString& sound, double volume)> play;

    QLineEdit* e_call;
    QComboBox* cb_sound;
    QPushButton* btn_preview;
    QPushButton* btn_add;
    QWidget* rows;

signals:
    void buddies_changed(const std::vector<Buddy>& buddies);

private:
    void _rebuild_rows();
    Buddy* _find(const QString& call);
    void _changed();
    QComboBox* _sound_combo(int width) const;

    std::vector<Buddy> buddies_;
    double volume_;
    QVBoxLayout* rows_layout_;
};

}  // namespace orvenda
