#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "base/Json.h"
#include "chat/ChatPresence.h"
#include "gui/chat/ChatAckQueue.h"
#include "gui/chat/ChatMessageStore.h"
#include "gui/chat/ChatPictureStore.h"
#include "gui/chat/ChatReactions.h"
#include "gui/chat/ChatReadMarks.h"
#include "gui/chat/ChatView.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace orvenda {

class Station;
class SettingsStore;
struct ChatDestination;

// The chat's own window: the users by network on the left; on the right a toolbar, one tab per conversation
// (group, direct messages, talk-group chats, rooms), the reply bar and the input row. Closing only hides it;
// messages keep arriving while it is hidden. Talks to the chat client only through the station.
class ChatWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int SOUND_READY_MS = 2000;
    // A burst of messages plays one sound, not one per message (each sound is a thread of its own).
    static constexpr int MIN_SOUND_GAP_MS = 500;
    // Received messages drawn per turn of the event loop, so that a burst leaves the window responsive.
    static constexpr int INBOX_SLICE = 40;
    // Direct-message tabs that others may open by writing; beyond that a message waits (a line in the group tab)
    // until the operator opens the sender's tab. MAX_HELD_DMS such messages wait, the oldest go first.
    static constexpr int MAX_PEER_DM_TABS = 30;
    static constexpr int MAX_HELD_DMS = 200;
    // Pictures are decoded off this thread, straight to the thumbnail's size.
    static constexpr int THUMBNAIL_PX = 60;

    ChatWindow(Station* station, const SettingsStore* settings, QWidget* parent = nullptr);
    ~ChatWindow() override;

    void open_tg_chat(std::uint32_t tg, bool from_invite = false, const std::optional<QStringList>& tg_clients = {});
    void apply_font_scale(int scale_pct);
    // Messages and invitations received while the window was not in front; cleared when it is shown.
    int unread_count() const { return unread_count_; }
    void clear_unread() { unread_count_ = 0; }

    // Sounds and the clock of the lines; tests replace them.
    std::function<void(const QString& sound, double volume)> play_sound;
    std::function<QString()> time_text;
    // Web links go here (the browser by default).
    std::function<void(const QString& url)> open_url;
    // Status dot colour in developer mode.
    bool dev_mode = false;
    // Sounds play from SOUND_READY_MS after the window was first shown, not for what was waiting before; tests
    // set it at once.
    void set_sound_ready(bool ready) { sound_ready_ = ready; }

    // ---- conversations
    ChatView* group_view() const;
    ChatView* view_at(int index) const;
    ChatView* current_view() const;
    ChatView* dm_tab(const QString& call, bool create = true);
    ChatView* tg_tab(std::uint32_t tg, bool create = true);
    ChatView* room_tab(const QString& room_id, const QString& name, bool create = true);
    QString room_display_name(const QString& room_id) const;
    void close_tab(int index);
    void select_view(ChatView* view);
    bool active_and_visible() const;
    QString own_call() const;

    // Draws one received message in its tab at once; the hub's messages come here a slice per turn of the loop.
    void route_message(const Json& message);
    // Sends a picture file to the current tab's conversation (as the 📎 button and a drop do).
    void send_image(const QString& file_path);
    // The own reaction to a message: set, or removed when it is the same emoji again; sent to everyone.
    void toggle_reaction(const QString& msg_id, const QString& emoji);
    // The reply bar quotes the bubble of this store index; the next message sent answers it.
    void start_reply(int store_index);
    // The dialog that invites online users not yet in the room.
    void open_invite_dialog(const QString& room_id);
    // The user list again from the chat's tables, grouped by network and filtered by the search field.
    void refresh_user_list();

    // What the window keeps of the bubbles it shows and of the received pictures.
    const ChatMessageStore& messages() const { return messages_; }
    const ChatPictureStore& pictures() const { return pictures_; }
    // Whether the callsign was visible in the last presence the window saw; nullopt before the first.
    std::optional<bool> seen_visible(const QString& call) const;
    // Direct messages waiting for their sender's tab.
    int held_dm_count() const { return static_cast<int>(held_dms_.size()); }

    // Widgets.
    QSplitter* splitter;
    QLabel* lbl_status_dot;
    QLabel* lbl_user_count;
    QLineEdit* search;
    QTreeWidget* user_tree;
    QPushButton* btn_sound;
    QPushButton* btn_new_room;
    QPushButton* btn_pin;
    QTabWidget* tabs;
    QFrame* reply_bar;
    QLabel* lbl_reply;
    QPushButton* btn_reply_cancel;
    QPushButton* btn_emoji;
    QPushButton* btn_image;
    QLineEdit* input;
    QPushButton* btn_send;
    QPointer<QWidget> sound_popup;
    QPointer<QWidget> emoji_popup;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // ---- frame (ChatWindow.cpp)
    void _build();
    QWidget* _build_left();
    QWidget* _build_right();
    ChatView* _new_view(int kind, const QString& title);
    void _on_tab_changed(int index);
    int _find_tab(const std::function<bool(ChatView*)>& match) const;
    void _append_system_msg(ChatView* view, const QString& text);
    void _mark_unread(ChatView* view);
    void _set_tab_text(int index, const QString& text);
    void _flush_acks(ChatView* view);
    void _retitle(ChatView* view);
    void _play_message_sound(bool dm);
    void _store_geometry();
    QString _now() const;

    // ---- presence, membership, invitations, dialogs (ChatWindowEvents.cpp)
    void _on_chat_status(const QString& state);
    void _on_chat_presence(const QString& call, bool visible);
    void _on_tg_member_changed(std::uint32_t tg, const QString& call, bool joined);
    void _on_room_member_changed(const QString& room_id, const QString& call, bool joined);
    void _show_invite_banner(const Json& message, bool room);
    void _on_link(ChatView* view, const QString& target);
    void _show_tab_menu(const QPoint& pos);
    void _open_new_room_dialog();
    void _toggle_pin();
    void _style_pin_button();
    void _open_sound_popup();

    // ---- conversation (ChatWindowMessages.cpp)
    void _send_text();
    void _pick_image();
    void _on_chat_message(const Json& message);
    void _drain_inbox();
    void _draw_received(ChatView* view, const Json& m);
    int _peer_dm_tabs() const;
    void _hold_dm(const Json& m, const QString& sender);
    void _release_held_dms(ChatView* view);
    int _append_bubble(ChatView* view, const Json& message, bool own);
    void _decode_thumbnail(ChatView* view, const QString& picture_id, const std::string& base64, const QString& sender);
    void _on_chat_ack(const QString& msg_id, const QString& reader, const QString& read_time);
    void _on_chat_reaction(const QString& msg_id, const QString& call, const QString& emoji);
    void _remove_own_reaction(const QString& msg_id);
    void _apply_reaction(const QString& msg_id, const QString& call, const QString& emoji, ChatView* view);
    void _show_bubble_menu(ChatView* view, const QPoint& pos);
    void _clear_reply();
    void _show_picture(const QString& picture_id);

    // ---- emoji picker (ChatEmoji.cpp)
    void _toggle_emoji_picker();

    Station* station_;
    const SettingsStore* settings_;  // changes go through the station
    ChatMessageStore messages_;
    ChatPictureStore pictures_;
    ChatReactions reactions_;
    ChatReadMarks read_marks_;               // of the own messages
    ChatAckQueue acks_;                      // owed for received messages
    PresenceTable seen_presence_;            // last state per callsign: the online sound plays on a change
    QHash<QString, QString> room_presence_;  // "room_" + id + "_" + callsign → "joined" or "left"
    std::deque<Json> held_dms_;              // direct messages waiting for their tab, oldest first
    QSet<QString> collapsed_groups_;
    QSet<std::uint32_t> invited_tgs_;
    QHash<QString, QString> room_names_;
    std::optional<Json> reply_to_;
    int unread_count_ = 0;
    bool sound_ready_ = false;
    double volume_ = 0.8;
    int font_px_ = 13;
    qint64 last_sound_ms_ = -MIN_SOUND_GAP_MS;
    std::deque<Json> inbox_;
    QTimer* inbox_timer_;
    int next_picture_ = 1;
    bool shown_once_ = false;
    QSet<QString> pending_thumbnails_;  // decoding; a picture dropped meanwhile gets no resource
    QThreadPool decoder_;               // last member: its tasks end before the rest goes
};

// "💬 TG262" or "💬 <name>": the talk-group tab's base name rule.
QString tg_tab_base(std::uint32_t tg);
// A user's group in the list ("💻 WebChat", or the display name of its network).
QString user_group(const QString& call, const Json& presence);
// "Busy", "Idle" or "TG <n>".
QString user_status(const Json& presence);

}  // namespace orvenda
