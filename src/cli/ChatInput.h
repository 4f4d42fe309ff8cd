#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace orvenda {

// One line typed to `--chat-only` on standard input:
//   TEXT                 group chat          /dm CALL TEXT    direct message
//   /tg N TEXT           talk-group chat     /room ID TEXT    room
//   /ack CALL MSG_ID     read mark for CALL's message         //TEXT  group text that starts with "/"
struct ChatInputLine {
    enum class Kind { Empty, Group, Direct, TalkGroup, Room, Ack, Error };
    Kind kind = Kind::Empty;
    QString target;  // Direct: the callsign; Room: the room id; Ack: the message's sender
    std::int64_t tg = 0;
    QString text;   // Ack: the message id
    QString error;  // Error: what is wrong, for the operator
};

ChatInputLine parse_chat_input(const QString& line);

// Standard input split into lines as it arrives, without blocking the event loop. At the end of the input the
// reading stops; the program goes on. A line longer than MAX_LINE_BYTES is dropped and reported. Nothing is read
// from a closed input or from a terminal the program was started in the background of.
class StdinLines {
public:
    static constexpr int MAX_LINE_BYTES = 1024 * 1024;
    using Sink = std::function<void(const QString& line)>;
    using Report = std::function<void(const QString& problem)>;

    StdinLines(Sink sink, Report report, int fd = 0);
    ~StdinLines();
    StdinLines(const StdinLines&) = delete;
    StdinLines& operator=(const StdinLines&) = delete;

private:
    void _read();
    void _take(const QByteArray& bytes);
    void _end();

    int fd_;
    Sink sink_;
    Report report_;
    QByteArray pending_;
    bool skipping_ = false;  // inside a line that was too long, until its end
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace orvenda
