/*
 * Turns typed text into chat requests in two independent stages. StdinLines waits on a descriptor
 * through the event loop, collects the bytes until a line feed and hands each complete line to its
 * sink. parse_chat_input then classifies one line and checks its target, keeping no state between
 * calls; a mistake comes back as an Error result, so one bad line does not end the input. The
 * notifier is switched off while the sink runs, which keeps the half-read buffer from being
 * changed underneath it.
 */
#include "cli/ChatInput.h"

#include <fcntl.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QSocketNotifier>
#include <cerrno>

#include "chat/ChatWire.h"

namespace orvenda {

namespace {

ChatInputLine failed(const QString& error) {
    ChatInputLine out;
    out.kind = ChatInputLine::Kind::Error;
    out.error = error;
    return out;
}

}  // namespace

ChatInputLine parse_chat_input(const QString& raw) {
    const QString line = raw.trimmed();
    ChatInputLine out;
    if (line.isEmpty()) return out;
    if (!line.startsWith(QLatin1Char('/')) || line.startsWith(QLatin1String("//"))) {
        out.kind = ChatInputLine::Kind::Group;
        // One slash is dropped from a doubled one: "//help me" goes to the group as "/help me",
        // while "/help me" would be looked up as a command.
        out.text = line.startsWith(QLatin1Char('/')) ? line.mid(1) : line;
        return out;
    }
    // "/command ARG rest": the argument is one word, the rest is the text as typed.
    static const QRegularExpression form(QStringLiteral("^/(\\S+)(?:\\s+(\\S+))?(?:\\s+(.*))?$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = form.match(line);
    // Without a match the captures are empty: "/ hello" has no word right after the slash, so it
    // ends as an unknown command with an empty name.
    const QString command = m.captured(1);
    const QString arg = m.captured(2);
    const QString rest = m.captured(3).trimmed();
    if (command == QLatin1String("dm") || command == QLatin1String("room") || command == QLatin1String("ack")) {
        const bool dm = command == QLatin1String("dm");
        const bool ack = command == QLatin1String("ack");
        const QString what = dm    ? QStringLiteral("/dm CALL TEXT")
                             : ack ? QStringLiteral("/ack CALL MSG_ID")
                                   : QStringLiteral("/room ID TEXT");
        if (arg.isEmpty() || rest.isEmpty()) return failed(QStringLiteral("usage: ") + what);
        // The argument becomes a topic level: only the forms the chat's topics use.
        const bool valid =
            command == QLatin1String("room") ? valid_room_id(arg.toStdString()) : valid_chat_call(arg.toStdString());
        if (!valid)
            return failed(QStringLiteral("%1: %2 is no %3")
                              .arg(what, arg.left(32),
                                   command == QLatin1String("room") ? QStringLiteral("room id (r<digits>_<4 digits>)")
                                                                    : QStringLiteral("callsign (A-Z 0-9, -SUFFIX)")));
        out.kind = dm ? ChatInputLine::Kind::Direct : ack ? ChatInputLine::Kind::Ack : ChatInputLine::Kind::Room;
        out.target = arg;
        out.text = rest;
        return out;
    }
    if (command == QLatin1String("tg")) {
        bool ok = false;
        // With "/tg" alone the argument is empty and the conversion fails, so the missing number
        // is reported before the missing text. Zero passes; the upper limit is the largest
        // unsigned 32-bit number.
        const qint64 tg = arg.toLongLong(&ok);
        if (!ok || tg < 0 || tg > 4294967295LL) return failed(QStringLiteral("/tg needs a talk group number"));
        if (rest.isEmpty()) return failed(QStringLiteral("usage: /tg N TEXT"));
        out.kind = ChatInputLine::Kind::TalkGroup;
        out.tg = tg;
        out.text = rest;
        return out;
    }
    return failed(QStringLiteral("unknown command /%1 (/dm, /tg, /room, /ack; // for a text that starts with /)")
                      .arg(command.left(32)));
}

StdinLines::StdinLines(Sink sink, Report report, int fd) : fd_(fd), sink_(std::move(sink)), report_(std::move(report)) {
    // A closed descriptor would wake the loop for ever; a missing input is simply no input.
    if (fcntl(fd_, F_GETFD) == -1) return;
    // Started in the background of a terminal ("&"): a read there would stop the program (SIGTTIN).
    if (isatty(fd_)) {
        const pid_t front = tcgetpgrp(fd_);
        if (front != -1 && front != getpgrp()) return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { _read(); });
}

StdinLines::~StdinLines() = default;

void StdinLines::_read() {
    char buffer[65536];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    // Nothing was consumed, so the notifier stays enabled and fires again when there is data.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // The sink may run the event loop (waiting for the connection): no second read meanwhile.
    notifier_->setEnabled(false);
    // Zero is the end of the input; other read errors are treated the same way.
    if (n <= 0) {
        _end();
        return;
    }
    _take(QByteArray(buffer, static_cast<int>(n)));
    notifier_->setEnabled(true);
}

void StdinLines::_take(const QByteArray& bytes) {
    int from = 0;
    while (from < bytes.size()) {
        const int nl = bytes.indexOf('\n', from);
        const int end = nl < 0 ? bytes.size() : nl;
        // The part after the last line feed waits here for the next read: "abc\ndef" delivers
        // "abc" and keeps "def".
        if (!skipping_) pending_ += bytes.mid(from, end - from);
        // Sixteen full reads of 65536 bytes just reach the limit; one more byte without a line
        // feed exceeds it. Clearing the buffer bounds the memory and makes the report come once
        // per line.
        if (pending_.size() > MAX_LINE_BYTES) {
            pending_.clear();
            skipping_ = true;
            report_(QStringLiteral("input line longer than %1 bytes skipped").arg(MAX_LINE_BYTES));
        }
        if (nl < 0) break;
        // Decoding waits for the whole line, so a UTF-8 character split between two reads is
        // joined first.
        if (!skipping_) sink_(QString::fromUtf8(pending_));
        pending_.clear();
        skipping_ = false;
        from = nl + 1;
    }
}

void StdinLines::_end() {
    // A last line without a line feed still counts.
    if (!pending_.isEmpty() && !skipping_) sink_(QString::fromUtf8(pending_));
    pending_.clear();
    // Stays disabled: deleting it here would delete the sender inside its own signal.
}

}  // namespace orvenda
