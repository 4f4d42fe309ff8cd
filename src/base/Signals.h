#pragma once

#include <QObject>
#include <QString>

#include "base/Json.h"

namespace orvenda {

class HubMailbox;

// The one path from worker threads to the user interface. Emit from any thread; receivers connected on the
// user-interface thread get queued copies in emission order per sending thread.
// Talk groups are unsigned 32-bit, as on the wire; other integers are signed 32-bit; "object" and "list"
// arguments are JSON values passed by value.
class Signals : public QObject {
    Q_OBJECT
public:
    explicit Signals(QObject* parent = nullptr);

    // The flood-prone notifications (talker and talk-group state, priority alerts, log lines) as the
    // user-interface thread takes them: coalesced and limited on the sending thread. Lives on this hub's thread.
    HubMailbox* mailbox() const { return mailbox_; }

signals:
    void log(const QString& message, const QString& level);
    void status(const QString& text);
    void connected(bool up);
    void tg_changed(quint32 tg, bool idle, const QString& call);
    void talker_start(quint32 tg, const QString& call, bool our_tg);
    void talker_stop(quint32 tg, bool our_tg);
    void vu_tx(int level);
    void vu_rx(int level);
    void latency(int ms);
    void mqtt_status(const QString& state);
    void mqtt_talker(const orvenda::Json& event);
    void mqtt_node(const QString& call, const orvenda::Json& node);
    void mqtt_active_tg(quint32 tg, const orvenda::Json& clients);
    void chat_message(const orvenda::Json& message);
    void chat_presence(const QString& call, bool visible);
    void chat_status(const QString& state);
    void chat_ack(const QString& msg_id, const QString& call, const QString& read_time);
    void chat_reaction(const QString& msg_id, const QString& call, const QString& emoji);
    void tg_member_changed(quint32 tg, const QString& call, bool joined);
    void room_member_changed(const QString& room_id, const QString& call, bool joined);
    void midi_ptt(bool pressed);
    void version_update(const QString& version, const QString& info);
    void qsy_request(quint32 tg);
    void prio_tg_alert(quint32 tg, const QString& call, int priority);
    // A reconnection after a loss: attempt n of the run, next try in `seconds` (0: trying now).
    void reconnect_wait(int attempt, int seconds);
    // A direction whose device could not be opened at all (neither the chosen nor the default) is false; true
    // says nothing new.
    void audio_devices(bool input, bool output);

private:
    HubMailbox* mailbox_;
};

}  // namespace orvenda
