#pragma once

// The speech program behind a wrapper that takes its name on the search path: the wrapper writes down each
// command line before it runs the real program, so a test knows what was said (and, with a recorder, hears it).
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

#include "support/TestSupport.h"

namespace orvenda::test {

class SpeechLog {
public:
    // `delay_s`: the wrapper starts the program this late; a text that follows an interrupt then begins after a
    // silence, so the cut shows in a recording.
    explicit SpeechLog(double delay_s = 0) {
        const QString real = QStandardPaths::findExecutable("espeak");
        if (real.isEmpty()) return;
        log_ = dir_.filePath("spoken.log");
        QDir().mkpath(dir_.filePath("bin"));
        const QString wrapper = dir_.filePath("bin/espeak");
        write_file(wrapper, QStringLiteral("#!/bin/sh\n"
                                           "{ for a in \"$@\"; do printf '%s\\037' \"$a\"; done; echo; } >> '%1'\n"
                                           "sleep %2\n"
                                           "exec '%3' \"$@\"\n")
                                .arg(log_)
                                .arg(delay_s)
                                .arg(real)
                                .toUtf8());
        QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        old_path_ = qgetenv("PATH");
        qputenv("PATH", dir_.filePath("bin").toUtf8() + ":" + old_path_);
    }
    ~SpeechLog() {
        if (!old_path_.isNull()) qputenv("PATH", old_path_);
    }
    SpeechLog(const SpeechLog&) = delete;
    SpeechLog& operator=(const SpeechLog&) = delete;

    bool ok() const { return !log_.isEmpty(); }
    // The command lines the program was started with, oldest first.
    std::vector<QStringList> lines() const {
        std::vector<QStringList> out;
        for (const QByteArray& line : read_file(log_).split('\n')) {
            if (line.isEmpty()) continue;
            QStringList args = QString::fromUtf8(line).split(QChar(0x1f));
            args.removeLast();  // after the last separator
            out.push_back(args);
        }
        return out;
    }
    // The texts, the last argument of each line.
    QStringList texts() const {
        QStringList out;
        for (const QStringList& l : lines()) out << l.value(l.size() - 1);
        return out;
    }

private:
    QTemporaryDir dir_;
    QString log_;
    QByteArray old_path_;
};

}  // namespace orvenda::test
