#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QTimer;
class QWidget;

namespace orvenda {

struct WindowContext;

// The operator's own screen reader, as far as the window can reach it. What happens while the focus is elsewhere
// (a talker, a new live row, a chat message, an alert, the link) is handed to it as a notification that is shown:
// the reader speaks that wherever the focus is, but a label's changed name or a new list row it does not speak.
// Texts that come close together are spoken as one, since each notification cuts off what the reader says.
class ScreenReader : public QObject {
    Q_OBJECT
public:
    static constexpr int COALESCE_MS = 300;

    // The notification lives in `window`; whether a reader runs is asked on the session bus
    // (org.a11y.Status.ScreenReaderEnabled) and followed while the program runs.
    explicit ScreenReader(QWidget* window, int coalesce_ms = COALESCE_MS);

    bool running() const { return running_; }
    void set_running(bool on);
    // Queued and spoken with what comes within the coalescing time; ignored while no reader runs.
    void announce(const QString& text);
    // The texts spoken last, newest last (the notification's name holds the newest).
    const QStringList& history() const { return history_; }
    QWidget* notification() const { return notice_; }

signals:
    void running_changed(bool on);

private slots:
    void _on_properties_changed(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void _follow(bool on);
    void _flush();
    void _watch_bus();

    QWidget* notice_;
    QTimer* timer_;
    QStringList pending_;
    QStringList history_;
    bool running_ = false;
    bool told_ = false;  // set by a change on the bus or by a caller: the first answer is older
};

// The window's own announcements. With a screen reader running, the program's own speech steps back and the
// reader says it, in the operator's voice and at the operator's rate, and the reader's own keys silence it;
// otherwise the program's own speech says it when it is switched on.
void announce(const WindowContext& ctx, const QString& text, bool interrupt);
void announce_call(const WindowContext& ctx, const QString& call, const QString& suffix, bool interrupt);
// What reads the control that has just got the focus: a running reader reads that control itself.
void speak_focus_read(const WindowContext& ctx, const QString& text, bool interrupt);
bool reader_running(const WindowContext& ctx);

}  // namespace orvenda
