/*
 * Declares the main window, which ties the program together: the worker objects are members here,
 * and the surface parts keep public pointers so that other classes can reach them. What those
 * parts share travels in one WindowContext, and the accessors hand out the pointers from that same
 * context. The connection state is kept in atomics beside a thread member, so it can be read
 * without a lock.
 */
#pragma once

#include <QMainWindow>
#include <atomic>
#include <memory>
#include <thread>

#include "app/Json.h"
#include "ui/WindowContext.h"

class QFrame;
class QLabel;
class QPushButton;
class QSplitter;
class QTimer;

namespace orvenda {

class ChatFooter;
class ChatMQTT;
class MQTTHandler;
class MidiPTT;
class PttCard;
class PttControl;
class TalkGroupPanel;
class RightFrame;
class VUMeterWidget;

// The one primary window: owns every long-lived worker and the settings, builds the operating surface, routes
// the hub's notifications and starts and stops the reflector connection.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const QString& settings_path = QString(), QWidget* parent = nullptr);
    ~MainWindow() override;

    // These getters return plain pointers taken from the context. The caller borrows them and must
    // not delete them or keep them beyond the window's life.
    Signals* hub() const { return ctx_.sig; }
    SettingsStore* settings() const { return ctx_.settings; }
    reflector::ReflectorClient* client() const { return ctx_.client; }
    VoiceAudio* voice() const { return ctx_.voice; }
    const WindowContext& context() const { return ctx_; }

    // Connect, or disconnect when connected (button and Ctrl+K).
    void toggle_connection();
    bool connecting() const { return connecting_; }
    void _apply_font_scale();
    void _apply_font_scale_debounced();
    void _save_settings();
    void _save_settings_immediate();

    // Widgets other parts address.
    QLabel* lbl_call;
    QLabel* lbl_conn_dot;
    QPushButton* btn_connect;
    QPushButton* btn_settings;
    QPushButton* btn_chat;
    QFrame* display_card = nullptr;
    QFrame* monitor_card = nullptr;
    QFrame* tg_entry_card = nullptr;
    VUMeterWidget* vu_rx;
    QLabel* lbl_rx_db;
    PttCard* ptt_card;
    TalkGroupPanel* panel = nullptr;
    PttControl* ptt = nullptr;
    RightFrame* right;
    ChatFooter* chat_footer;
    QSplitter* h_splitter;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build();
    QFrame* _card(int radius);
    QFrame* _build_header_card();
    void _build_talk_group_cards();
    QFrame* _build_meter_card();
    void _create_ptt_control();
    void _wire_hub();
    void _create_shortcuts();
    void _on_log(const QString& text, const QString& level);
    void _on_connected(bool up);
    void _on_vu(bool tx, int level);
    void _style_connect_button(bool connected);
    void _gather(Json& record) const;
    void _shutdown();
    void _warn(const QString& text);

    // Owned workers, in creation order; destroyed in reverse.
    Signals* sig_;
    // The unique_ptr members are released last to first, so ptt_tone_ goes first and client_ last.
    // Moving a declaration changes which worker is still alive while another is being destroyed.
    std::unique_ptr<reflector::ReflectorClient> client_;
    std::unique_ptr<VoiceAudio> voice_;
    std::unique_ptr<MQTTHandler> mqtt_;
    std::unique_ptr<ChatMQTT> chat_mqtt_;
    std::unique_ptr<MidiPTT> midi_ptt_;
    SettingsStore* settings_;
    std::unique_ptr<TTS> tts_;
    std::unique_ptr<PTTTone> ptt_tone_;
    WindowState state_;
    WindowContext ctx_;

    bool _building_ui = true;
    bool closed_ = false;
    int _chat_unread = 0;
    QTimer* font_scale_timer_;
    // Declared after the workers, so it is destroyed before them. A std::thread that is still
    // joinable when destroyed ends the program, so it must be joined or detached by then.
    std::thread connect_thread_;
    // Declared after the thread and therefore destroyed before it; a running thread must not touch
    // it once member destruction has begun.
    std::atomic<bool> connecting_{false};
    std::atomic<int> last_vu_tx_{0}, last_vu_rx_{0};  // last level passed on to the meters
};

}  // namespace orvenda
