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
    explicit ChatFooter(QWidget* parent);

    QLabel* lbl_chat_dot;
    QLabel* lbl_clients_count;
    QLabel* lbl_chat_online;
    QPushButton* btn_chat_status;
    QLabel* lbl_chat_info;
    QLabel* lbl_chat_badge;
    QLabel* lbl_version_update;
    QTimer* version_blink_timer;
    QLabel* lbl_build;
};

}  // namespace orvenda
