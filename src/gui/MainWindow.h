#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "gui/WindowContext.h"
#include "settings/Settings.h"

class QFrame;
class QLabel;
class QPushButton;
class QSplitter;
class QTimer;

namespace orvenda {

class AudioSettingsDialog;
class BuddySetupDialog;
class ChatControls;
class ChatFooter;
class ListenersControl;
class KeyboardNav;
class LivePanel;
class ScreenReader;
class SetupDialog;
class PttCard;
class PttControl;
class TalkGroupPanel;
class RightFrame;
class VUMeterWidget;
class Station;
class VoiceAudio;
namespace reflector {
class ReflectorClient;
}

// The one primary window: builds the operating surface around one running station, which owns the settings
// and every worker; the panels get their notifications from the hub and act through the station.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Floors of the window and the left column; their contents at the current font scale may need more.
    static constexpr int MIN_WIDTH = 850;
    static constexpr int MIN_HEIGHT = 600;
    static constexpr int LEFT_MIN_WIDTH = 340;
    static constexpr QSize CONNECT_MIN{100, 32};
    static constexpr QSize DB_LABEL_MIN{55, 0};

    explicit MainWindow(const QString& settings_path = QString(), QWidget* parent = nullptr);
    ~MainWindow() override;

    Signals* hub() const { return ctx_.sig; }
    SettingsStore* settings() const { return settings_; }
    Station* station() const { return station_.get(); }
    reflector::ReflectorClient* client() const;
    VoiceAudio* voice() const;
    const WindowContext& context() const { return ctx_; }

    // Connect, or disconnect when connected (button and Ctrl+K).
    void toggle_connection();
    bool connecting() const;
    // Confirmed settings (setup dialog, profile): the station follows them, then the window's own parts.
    void apply_settings(const Settings& next);
    // Every part of the window at the stored font scale, or at the setup dialog's preview while it moves.
    void apply_font_scale();
    // The setup dialog (⚙, Ctrl+S, a connect without callsign or key); `after` runs once its result is applied.
    void open_settings(std::function<void()> after = {});
    void open_audio_dialog();  // Ctrl+A
    void open_buddy_dialog();  // the buddy list's ⚙, Ctrl+B
    // Every control a pointer reaches, in the order Tab visits them.
    std::vector<QWidget*> tab_order() const;
    void order_tab();
    QPointer<SetupDialog> setup_dialog;
    QPointer<AudioSettingsDialog> audio_dialog;
    QPointer<BuddySetupDialog> buddy_dialog;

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
    LivePanel* live = nullptr;
    ListenersControl* listeners = nullptr;
    ChatFooter* chat_footer;
    ChatControls* chat = nullptr;  // the chat button, footer and window
    ScreenReader* reader() const { return reader_; }
    KeyboardNav* keys = nullptr;  // speech shortcuts and list reading
    QSplitter* h_splitter;
    QWidget* left_column = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build();
    void _apply_font_scale_debounced();
    QFrame* _card(int radius);
    QFrame* _build_header_card();
    void _build_talk_group_cards();
    QFrame* _build_meter_card();
    void _create_ptt_control();
    void _wire_hub();
    void _create_shortcuts();
    void _on_log(const QString& text, const QString& level);
    void _on_connected(bool up);
    void _on_link(int link);
    void _on_vu(bool tx);
    // The meter rests: the next level change wakes it again.
    void _vu_rest(bool tx);
    void _on_audio_devices(bool input, bool output);
    void _on_reconnect_wait(int attempt, int seconds);
    // While the station reconnects: the attempt and the wait in the display, the button cancels.
    void _show_reconnecting();
    void _style_connect_button(bool connected);
    // The saved size and place, fitted into the screen the window opens on.
    void _fit_first_size();
    // The window's place, size and dividers into the settings (saved a moment later).
    void _keep_layout();
    void _warn(const QString& text);
    // The checks of a connect: login present (else the setup dialog, once), callsign suffix; then connects.
    void _connect_checked(bool may_open_setup);

    Signals* sig_;
    SettingsStore* settings_;
    std::unique_ptr<Station> station_;  // before the children above are deleted: it saves and stops all
    WindowContext ctx_;
    ScreenReader* reader_ = nullptr;

    bool _building_ui = true;
    QTimer* font_scale_timer_;
    std::optional<int> font_preview_;                            // the setup dialog's slider, shown but not stored
    int last_link_ = 0;                                          // Station::Link, for what a change means
    int reconnect_attempt_ = 0, reconnect_seconds_ = 0;          // the newest reconnect_wait
    std::atomic<int> last_vu_tx_{0}, last_vu_rx_{0};             // newest level of each meter
    std::atomic<bool> vu_tx_awake_{false}, vu_rx_awake_{false};  // the meter reads the level itself
};

}  // namespace orvenda
