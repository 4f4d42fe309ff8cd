#pragma once

#include <QFrame>

class QLabel;
class QPushButton;
class QTimer;

namespace orvenda {

// The footer strip under the window: chat connection, client counts, chat status and the build. Its widgets
// are filled by the chat controls of the window.
class ChatFooter : public QFrame {
    Q_OBJECT
public:
    static constexpr int MIN_HEIGHT = 28;
    static constexpr int STATUS_HEIGHT = 20;

    explicit ChatFooter(QWidget* parent);

    // The footer's sizes at the window's font factor; px() scales a pixel size of the scale 100 (never below it).
    void apply_font_scale(double factor);
    int px(int base) const;

    QLabel* lbl_chat_dot;
    QLabel* lbl_clients_count;
    QLabel* lbl_chat_online;
    QPushButton* btn_chat_status;
    QLabel* lbl_chat_info;
    QLabel* lbl_chat_badge;
    QLabel* lbl_version_update;
    QTimer* version_blink_timer;
    QLabel* lbl_build;

private:
    void _style_labels();
    double factor_ = 1.0;
};

}  // namespace orvenda
