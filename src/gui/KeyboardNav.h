#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <vector>

#include "gui/WindowContext.h"

class QEvent;
class QKeyEvent;
class QListView;
class QTimer;
class QWidget;

namespace orvenda {

class RightFrame;
class TalkGroupPanel;

// The keyboard of a blind operator: the window's speech shortcuts (list focus, monitor browsing, what is on the
// air, speech and PTT-tone switches, speech volume) and the reading of the three station lists. Everything it
// says goes through the station's speech engine. User-interface thread only.
class KeyboardNav : public QObject {
    Q_OBJECT
public:
    // The talk group follows the monitor introduction once that has had time to be heard.
    static constexpr int MONITOR_ANNOUNCE_MS = 1500;
    // An arrow key moves the list first; the entry it lands on is read a moment later.
    static constexpr int LIST_READ_MS = 50;

    KeyboardNav(const WindowContext& ctx, QWidget* window, TalkGroupPanel* panel, RightFrame* right);

    int monitor_announce_ms = MONITOR_ANNOUNCE_MS;
    int list_read_ms = LIST_READ_MS;

    // Tab walks these in this order (the window builds its columns apart and joins them later).
    static void order_tab(const std::vector<QWidget*>& widgets);

    // The window's event filter hands every event here first; true when the key was taken.
    bool handle_event(QObject* watched, QEvent* event);

protected:
    // Keys typed while the window itself has the focus (monitor browsing) come here also when no application
    // filter runs.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // Every text handed to the speech engine (also while speech is off or no engine exists).
    void announced(const QString& text, bool interrupt);

private:
    // ---- commands of the shortcuts; the switches change the settings and the active profile, without a save
    void _focus_panel(QListView* list, const QString& name);
    void _focus_monitor_tgs();
    void _announce_monitor_tg();
    void _tts_read_list_item(QListView* list);
    void _toggle_tts();
    void _toggle_ptt_tone();
    void _tts_volume_up();
    void _tts_volume_down();
    void _tts_announce_tg();
    void _tts_announce_talker();

    void _create_shortcuts();
    bool _monitor_key(QKeyEvent* key);
    bool _list_key(QListView* list, QKeyEvent* key);
    void _activate_entry(QListView* list);
    void _activate_tg(std::uint32_t tg, const QString& spoken);
    void _leave_monitor_mode();
    void _speak(const QString& text, bool interrupt);
    void _speak_call(const QString& call, const QString& suffix);
    // Reads the control that has just got the focus; a running screen reader reads it itself.
    void _speak_read(const QString& text);
    // Speaks a confirmation even while speech is off.
    void _speak_anyway(const QString& text);
    void _set_volume(int volume);
    QListView* _list_of(QObject* watched) const;

    WindowContext ctx_;
    QWidget* window_;
    TalkGroupPanel* panel_;
    RightFrame* right_;
    QTimer* read_timer_;
    QTimer* monitor_timer_;
    QPointer<QListView> read_list_;
    std::vector<std::uint32_t> _monitor_tg_list;  // in the order the grid shows them
    int _monitor_tg_idx = 0;
};

}  // namespace orvenda
