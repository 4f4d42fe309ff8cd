#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "base/Json.h"
#include "chat/ChatPresence.h"

class QPushButton;
class QWidget;

namespace orvenda {

class ChatFooter;
class ChatWindow;
class ScreenReader;
class SettingsStore;
class Station;

// The chat's everyday controls in the main window: the 💬 button and Ctrl+Shift+C (show or hide the chat
// window), the footer's connection dot, counts, status button, event line, unread badge and version notice.
// Owns the chat window, made on first need.
class ChatControls : public QObject {
    Q_OBJECT
public:
    static constexpr int PRESENCE_LINE_MS = 5000;
    static constexpr int MESSAGE_LINE_MS = 8000;
    static constexpr int VERSION_BLINK_MS = 800;

    ChatControls(Station* station, const SettingsStore* settings, ChatFooter* footer, QPushButton* btn_chat,
                 QWidget* window);
    ~ChatControls() override;

    ChatWindow* chat_window() const { return chat_window_; }
    // Makes the chat window (hidden) when there is none.
    ChatWindow* ensure_window();
    QString status_mode() const { return mode_; }
    int unread() const { return unread_; }
    // The chat button's look: normal, or the unread count in red; font size from the window's font scale.
    void style_chat_button(int px);

    // Shows the chat window in front, or hides it; while the chat status is offline it only warns.
    void toggle_window();
    // On every link change: a connected chat makes the window (hidden), so messages are collected from then on.
    void on_link_connected();

    // The footer's own font sizes follow the window's scale (ChatFooter::apply_font_scale first).
    void restyle_footer();

    // Messages that arrive are told to the operator's screen reader when one runs.
    ScreenReader* reader = nullptr;

private:
    void _cycle_chat_status();
    void _on_chat_status_footer(const QString& status);
    void _on_chat_presence_footer(const QString& call, bool visible);
    void _on_chat_message_footer(const Json& message);
    void _on_version_update(const QString& version, const QString& info);
    void _blink_version_label();
    void _style_status_button();
    void _update_footer_counts();
    void _name_footer_labels();
    void _info(const QString& text, const char* colour, int clear_after_ms);

    Station* station_;
    const SettingsStore* settings_;  // changes go through the station
    ChatFooter* footer_;
    QPushButton* btn_chat_;
    QWidget* window_;
    QPointer<ChatWindow> chat_window_;
    QString mode_;
    int unread_ = 0;
    int chat_px_ = 16;
    QString dot_colour_ = QStringLiteral("#666");
    bool blink_ = false;
    PresenceTable footer_presence_;  // the last state shown per callsign, bounded like the client's table
};

}  // namespace orvenda
