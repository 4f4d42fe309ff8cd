// The station's chat commands: posted to the command thread like its other commands, with what comes back
// handed to the owner's thread.
#include <QMetaObject>
#include <QPointer>

#include "chat/ChatMQTT.h"
#include "station/Station.h"

namespace orvenda {

// ---------------------------------------------------------------- chat

namespace {

// Runs `done(value)` on the station's (the owner's) thread, where the context is checked: a context that is gone
// by then gets nothing. The command thread only carries the guard, never looks through it.
template <typename T>
void hand_back(QObject* station, QPointer<QObject> context, std::function<void(T)> done, T value) {
    // An empty callback ends the matter here, with nothing queued. The command has already run by
    // then, so a caller that passes no callback still gets its message sent and merely hears
    // nothing back.
    if (!done) return;
    // With the station as receiver, the lambda runs on the thread the station lives on, and Qt
    // drops it if the station is destroyed first. The queued type keeps `done` from running inside
    // this call.
    QMetaObject::invokeMethod(
        station,
        [context = std::move(context), done = std::move(done), value = std::move(value)] {
            // A null context passed by the caller looks the same as a destroyed one: the result is
            // dropped. To receive a result, pass a living object along with the callback.
            if (context) done(value);
        },
        Qt::QueuedConnection);
}

}  // namespace

// The destination kind picks the send call on the command thread, and whatever that call returns,
// an empty optional included, goes to `done` on the station's thread.
void Station::chat_send(const ChatDestination& dest, const QString& text, const Json& reply_to, QObject* context,
                        std::function<void(std::optional<Json>)> done) {
    // A plain pointer, followed later on the command thread, so the chat object has to outlive the
    // posted commands.
    ChatMQTT* chat = chat_.get();
    QPointer<QObject> ctx(context);
    QObject* self = this;
    // The lambda holds copies of the destination, text and reply, because the caller's references
    // may be gone when the command runs.
    _post([self, chat, dest, text, reply_to, ctx, done = std::move(done)] {
        // Stays empty when no case matches, so `done` still gets its one call, with no message in
        // it.
        std::optional<Json> copy;
        // Each kind reads its own field of `dest`: Direct the call, TgChat the number, RoomChat
        // the room id, and Group none.
        switch (dest.kind) {
            case ChatDestination::Kind::Group:
                copy = chat->send_group(text, reply_to);
                break;
            case ChatDestination::Kind::Direct:
                copy = chat->send_direct(QString::fromStdString(dest.to_call), text, reply_to);
                break;
            case ChatDestination::Kind::TgChat:
                copy = chat->send_tg_chat(dest.tg, text, reply_to);
                break;
            case ChatDestination::Kind::RoomChat:
                copy = chat->send_room_chat(QString::fromStdString(dest.room_id), text, reply_to);
                break;
        }
        hand_back(self, std::move(ctx), std::move(done), std::move(copy));
    });
}

// Takes the same route as chat_send, without a reply. The path alone crosses to the command
// thread, not the picture's data.
void Station::chat_send_image(const ChatDestination& dest, const QString& file_path, QObject* context,
                              std::function<void(std::optional<Json>)> done) {
    ChatMQTT* chat = chat_.get();
    QPointer<QObject> ctx(context);
    QObject* self = this;
    _post([self, chat, dest, file_path, ctx, done = std::move(done)] {
        std::optional<Json> copy;
        switch (dest.kind) {
            case ChatDestination::Kind::Group:
                copy = chat->send_image_group(file_path);
                break;
            case ChatDestination::Kind::Direct:
                copy = chat->send_image_direct(QString::fromStdString(dest.to_call), file_path);
                break;
            case ChatDestination::Kind::TgChat:
                copy = chat->send_image_tg_chat(dest.tg, file_path);
                break;
            case ChatDestination::Kind::RoomChat:
                copy = chat->send_image_room(QString::fromStdString(dest.room_id), file_path);
                break;
        }
        hand_back(self, std::move(ctx), std::move(done), std::move(copy));
    });
}

// Posted without a callback, so the caller learns nothing about the outcome.
void Station::chat_ack(const QString& msg_id, const QString& sender) {
    ChatMQTT* chat = chat_.get();
    _post([chat, msg_id, sender] { chat->send_ack(msg_id, sender); });
}

void Station::chat_reaction(const QString& msg_id, const QString& emoji, const QString& action) {
    ChatMQTT* chat = chat_.get();
    _post([chat, msg_id, emoji, action] { chat->send_reaction(msg_id, emoji, action); });
}

void Station::chat_tg_invite(std::uint32_t tg, const QStringList& calls, QObject* context,
                             std::function<void(int)> done) {
    ChatMQTT* chat = chat_.get();
    QPointer<QObject> ctx(context);
    QObject* self = this;
    _post([self, chat, tg, calls, ctx, done = std::move(done)] {
        // The invitation is sent while the arguments are evaluated, before hand_back looks at
        // `done`. T is deduced from both the callback and the value, so the two must agree on
        // exactly int.
        hand_back(self, ctx, done, chat->send_tg_invite(tg, calls));
    });
}

void Station::chat_room_invite(const QString& room_id, const QString& name, const QStringList& calls, QObject* context,
                               std::function<void(int)> done) {
    ChatMQTT* chat = chat_.get();
    QPointer<QObject> ctx(context);
    QObject* self = this;
    _post([self, chat, room_id, name, calls, ctx, done = std::move(done)] {
        hand_back(self, ctx, done, chat->send_room_invite(room_id, name, calls));
    });
}

void Station::chat_join_tg(std::uint32_t tg) {
    ChatMQTT* chat = chat_.get();
    _post([chat, tg] { chat->join_tg_chat(tg); });
}

void Station::chat_leave_tg(std::uint32_t tg) {
    ChatMQTT* chat = chat_.get();
    _post([chat, tg] { chat->leave_tg_chat(tg); });
}

void Station::chat_create_room(const QString& name, QObject* context, std::function<void(QString)> done) {
    ChatMQTT* chat = chat_.get();
    QPointer<QObject> ctx(context);
    QObject* self = this;
    // The text create_room returns is handed on unchanged, so a caller learns the new room's
    // result through `done` and not from this call.
    _post([self, chat, name, ctx, done = std::move(done)] { hand_back(self, ctx, done, chat->create_room(name)); });
}

void Station::chat_join_room(const QString& room_id, const QString& name) {
    ChatMQTT* chat = chat_.get();
    _post([chat, room_id, name] { chat->join_room(room_id, name); });
}

void Station::chat_leave_room(const QString& room_id) {
    ChatMQTT* chat = chat_.get();
    _post([chat, room_id] { chat->leave_room(room_id); });
}

// One command carries all the steps, which run in order on the command thread. "busy" sets the
// mode and leaves the chat enabled; "offline" sets the mode and disables it.
void Station::chat_set_status(const QString& mode) {
    ChatMQTT* chat = chat_.get();
    _post([chat, mode] {
        chat->set_chat_status_mode(mode);
        chat->set_chat_enabled(mode != QLatin1String("offline"));
        // Comes last so that the new mode is in place when presence is updated. The current
        // talkgroup value and idle state are passed back as they are, since a status change alters
        // neither; without a connection this step is skipped.
        if (chat->connected()) chat->update_presence(chat->current_tg(), chat->is_idle());
    });
}

}  // namespace orvenda
