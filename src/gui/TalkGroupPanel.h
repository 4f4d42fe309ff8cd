#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "gui/PanelStyles.h"
#include "gui/WindowContext.h"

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
// select and QSY controls, and the QSY and priority dialogs. Lives on the user-interface thread; subscribes
// itself to the hub.
class TalkGroupPanel : public QObject {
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
    std::uint32_t _prio_remind_tg = 0;
    int _prio_remind_prio = 0;

    void apply_font_scale(double factor);
    void open_qsy_dialog();
    void follow_last_qsy();

    // ---- operations other panels use
    void _set_talker(const QString& call, const QString& color = QString());
    bool _is_own_echo(const QString& call) const;
    QString _get_live_talker_for_tg(std::uint32_t tg) const;
    void _update_location(const QString& call);
    void _update_tg_buttons();
    // The monitor buttons in the looks of the current roaming state (after a keyboard highlight).
    void restyle_tg_buttons();
    int tg_button_font_pt() const;
    void _update_hold_button(std::optional<bool> known = std::nullopt);
    // The PTT button's look, unless this window is transmitting.
    void _set_ptt_look(PttLook look);
    void _dim_location();
    // The node dashboard page of a callsign; empty when no valid page is set up.
    static QUrl dashboard_url(const QString& call);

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

    // The lbl_tg_info text and colour ("Standby", "TX", ...); the PTT control uses it too.
    void _set_info(const QString& text, const QString& color);
    QString talker_text() const;
    // The whole texts of the information line, location and distance (the labels may show them shortened).
    const QString& whole_info() const { return info_text_; }
    const QString& whole_location() const { return location_text_; }
    const QString& whole_distance() const { return distance_text_; }

signals:
    // Every announcement the panel hands to the speech engine, as spoken text.
    void announced(const QString& text, bool interrupt);
    // lbl_tg_info was clicked: the listeners window should open.
    void listeners_requested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build_display_card();
    void _build_monitor_card();
    void _build_entry_card();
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
