#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "gui/PanelStyles.h"
#include "gui/TransmitDisplay.h"
#include "gui/WindowContext.h"
#include "gui/WindowState.h"

class QFrame;
class QGridLayout;
class QInputDialog;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QTimer;
class QWidget;

namespace orvenda {

// The main window's view of talk-group roaming: talker display, state badge, monitor buttons, the scan, hold,
// select and QSY controls, and the QSY and priority dialogs. Keeps the window state (the other panels read it
// here and change it through the calls below). Lives on the user-interface thread; subscribes itself to the hub.
class TalkGroupPanel : public QObject, public TransmitDisplay {
    Q_OBJECT
public:
    static constexpr int PRIO_REMIND_MS = 300000;
    static constexpr double OWN_ECHO_SECONDS = 2.0;
    static constexpr int TG_BUTTONS_PER_ROW = 6;

    TalkGroupPanel(const WindowContext& ctx, QWidget* window);

    QFrame* display_card;
    QFrame* monitor_card;
    QFrame* tg_entry_card;
    QLabel *lbl_tg_info, *lbl_talker, *lbl_talker_name, *lbl_location, *lbl_distance, *lbl_tg;
    QGridLayout* tg_grid;
    QLineEdit* e_tg;
    QPushButton *btn_select, *btn_scan, *btn_hold, *btn_qsy;
    std::map<std::uint32_t, QPushButton*> tg_buttons;
    // After the monitor buttons were made anew: the window puts them back into its Tab order.
    std::function<void()> tg_buttons_rebuilt;
    // The monitor buttons row by row, left to right, as the grid shows them.
    std::vector<QWidget*> monitor_buttons_in_order() const;
    // The PTT button, once the PTT card exists; the panel gives it the receiving and normal looks.
    QPointer<QPushButton> btn_ptt;

    // ---- hooks of parts built later; empty hooks do nothing
    // Live-list entries (callsign, talk group) in list order; the talker fallback when the reflector names none.
    std::function<std::vector<std::pair<QString, std::uint32_t>>()> live_talkers;
    // A buddy may have been heard: callsign, talk group, its name, local time "HH:MM:SS".
    std::function<void(const QString& call, std::uint32_t tg, const QString& tg_name, const QString& time)> buddy_heard;
    // Opens a page in the browser; replaceable in tests.
    std::function<void(const QUrl&)> open_url;

    // ---- timing and dialogs, open for tests
    int prio_remind_ms = PRIO_REMIND_MS;
    QTimer* prio_timer;
    QPointer<QInputDialog> qsy_dialog;                          // the open QSY dialog, if any
    QPointer<QMessageBox> prio_box;                             // the priority alert box told last, if open
    std::map<std::uint32_t, QPointer<QMessageBox>> prio_boxes;  // the open alert of each talk group
    // The alert the reminder raises again, once "later" was answered; talk group 0 until then.
    struct PrioReminder {
        std::uint32_t tg = 0;
        int prio = 0;
    };
    const PrioReminder& prio_reminder() const { return prio_reminder_; }

    void apply_font_scale(double factor);
    void open_qsy_dialog();
    void follow_last_qsy();

    // ---- the window state
    const WindowState& state() const override { return state_; }
    void set_transmitting(bool on, double now) override;
    // The keyboard browses the monitor buttons (or stops).
    void set_monitor_mode(bool on);
    // Whoever selected the talk group has named it already: the reflector's confirmation is not announced again.
    void note_announced_tg(std::uint32_t tg);

    // ---- the talker display
    void show_transmitting() override;
    void show_transmission_end(const QString& newest_heard) override;
    void show_offline() override;
    // A talker of the live feed started or stopped: on our talk group, while the reflector names nobody, the
    // feed's talker is the one shown and heard.
    void live_talker_started(const QString& call, std::uint32_t tg);
    void live_talker_stopped(const QString& call, std::uint32_t tg);
    // A station on the air (the live feed's, or one chosen in a list): green, with its location.
    void show_live_talker(const QString& call);
    void show_talker(const QString& call, const QString& color = QString());
    void show_location(const QString& call);
    // The lbl_tg_info text and colour ("Standby", "TX", the reconnection's wait, ...).
    void show_info(const QString& text, const QString& color);
    // A callsign of ours heard right after our own transmission: the reflector's echo of it.
    bool is_own_echo(const QString& call) const;
    // The live list's first talker on the talk group that is not our echo; empty when there is none.
    QString live_talker_for_tg(std::uint32_t tg) const;
    QString talker_text() const;
    // The whole texts of the information line, location and distance (the labels may show them shortened).
    const QString& whole_info() const { return info_text_; }
    const QString& whole_location() const { return location_text_; }
    const QString& whole_distance() const { return distance_text_; }

    // ---- monitor buttons
    // One button per talk group of the monitor list in the settings, built anew.
    void update_tg_buttons();
    // The monitor buttons in the looks of the current roaming state (after a keyboard highlight).
    void restyle_tg_buttons();
    int tg_button_font_pt() const;
    // The node dashboard page of a callsign; empty when no valid page is set up.
    static QUrl dashboard_url(const QString& call);

signals:
    // Every announcement the panel hands to the speech engine, as spoken text.
    void announced(const QString& text, bool interrupt);
    // lbl_tg_info was clicked: the listeners window should open.
    void listeners_requested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ---- hub handlers
    void _on_connected(bool up);
    void _on_tg_changed(quint32 tg, bool idle, const QString& call);
    void _on_talker_start(quint32 tg, const QString& call, bool is_our_tg);
    void _on_talker_stop(quint32 tg, bool is_our_tg);
    void _on_qsy_request(quint32 tg);
    void _on_prio_tg_alert(quint32 tg, const QString& call, int prio);

    // ---- control actions
    void _on_scan();
    void _on_hold();
    void _on_select();
    void _on_talker_clicked();
    void _on_prio_reminder();

    void _build_display_card();
    void _build_monitor_card();
    void _build_entry_card();
    void _update_hold_button(std::optional<bool> known = std::nullopt);
    // The PTT button's look, unless this window is transmitting.
    void _set_ptt_look(PttLook look);
    void _dim_location();
    void _speak(const QString& text, bool interrupt);
    void _speak_call(const QString& call, const QString& suffix, bool interrupt);
    void _log(const QString& text, const char* level);
    void _set_tg_badge(const QString& text, const QString& bg, const QString& fg);
    void _set_location_text(const QString& text, const QString& color);
    void _set_distance_text(const QString& text, const QString& color, bool bold);
    void _restyle_tg_buttons(std::uint32_t active_tg, bool idle);
    void _restyle_fixed();
    QString _own_call() const;
    bool _authenticated() const;
    bool _refuse_offline(const char* key);

    WindowContext ctx_;
    QWidget* window_;
    WindowState state_;
    std::optional<std::uint32_t> announced_tg_;  // the talk group announced last
    PrioReminder prio_reminder_;
    double factor_ = 1.0;
    bool font_scaled_ = false;  // the scan button's hover shade differs once the scale has been applied
    QString talker_color_;
    QString info_color_;
    QString tg_badge_bg_, tg_badge_fg_;
    QString location_color_, distance_color_;
    // Whole values; the labels may show them shortened.
    QString info_text_, tg_badge_text_, location_text_, distance_text_, talker_call_;
    bool distance_bold_ = false;
};

}  // namespace orvenda
