#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "base/Json.h"
#include "gui/WindowContext.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace orvenda {

class TalkGroupPanel;

// A small stay-on-top window with the stations the live feed reports active on one talk group. Opens a
// station's dashboard page on double-click and offers the talk group's chat with them.
class TGListenersWindow : public QWidget {
    Q_OBJECT
public:
    // A hostile feed may list any number of clients; the window shows this many at most.
    static constexpr int MAX_CLIENTS = 2000;

    TGListenersWindow(std::uint32_t tg, const QString& tg_name, const Json& clients, const WindowContext& ctx,
                      QWidget* parent = nullptr);

    // Rows follow the client list: only the rows that changed are added or removed, the selection stays.
    void update_clients(const Json& clients);
    void switch_tg(std::uint32_t tg, const QString& tg_name, const Json& clients);
    std::uint32_t tg() const { return tg_; }
    // The callsigns as listed, in row order.
    QStringList callsigns() const;

    QLabel* lbl_header;
    QLabel* lbl_count;
    QPushButton* btn_chat;
    QListWidget* client_list;
    QLabel* lbl_hint;
    // Opens the talk group's chat with the listed stations; without a chat window there is none.
    std::function<void(std::uint32_t tg, const QStringList& calls)> open_tg_chat;
    // Opens a page in the browser; replaceable in tests.
    std::function<void(const QUrl&)> open_url;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString _title_text() const;
    void _update_texts();
    void _on_double_click(QListWidgetItem* item);

    std::uint32_t tg_;
    QString tg_name_;
    WindowContext ctx_;
};

// The callsigns of a feed's client list as the window lists them: text entries only, cleaned, cut, sorted, without
// repeats, at most TGListenersWindow::MAX_CLIENTS.
QStringList listener_calls(const Json& clients);

// The main window's side of the listeners window: the click on the talk-group line opens it, the live feed's
// client lists update it and the talk-group line's tooltip. Subscribes itself to the hub.
class ListenersControl : public QObject {
    Q_OBJECT
public:
    ListenersControl(const WindowContext& ctx, TalkGroupPanel* panel, QWidget* window);
    ~ListenersControl() override;

    QPointer<TGListenersWindow> tg_listeners_window;
    std::function<void(std::uint32_t tg, const QStringList& calls)> open_tg_chat;

    void close_window();

private:
    void _on_tg_info_clicked();
    void _on_mqtt_active_tg(quint32 tg, const Json& clients);

    WindowContext ctx_;
    TalkGroupPanel* panel_;
    QWidget* window_;
};

}  // namespace orvenda
