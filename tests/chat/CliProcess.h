#pragma once

// An orvenda-cli child whose standard output is read back as JSON lines.
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "base/Json.h"
#include "chat/ChatTestSupport.h"
#include "support/TestSupport.h"

namespace orvenda::test {

struct CliProcess {
    QProcess process;
    QByteArray buffer;
    QByteArray raw;  // everything written to standard output, as written
    std::vector<Json> lines;

    void start(const QStringList& args) {
        process.setProgram(QStringLiteral(ORVENDA_CLI_PATH));
        process.setArguments(args);
        process.start();
    }
    // One line typed on the child's standard input.
    void type(const QString& line) { process.write((line + QLatin1Char('\n')).toUtf8()); }
    void poll() {
        const QByteArray chunk = process.readAllStandardOutput();
        raw += chunk;
        buffer += chunk;
        int nl;
        while ((nl = buffer.indexOf('\n')) >= 0) {
            const std::string line = buffer.left(nl).toStdString();
            buffer.remove(0, nl + 1);
            const JsonParse parsed = parse_json_text(line);
            if (parsed.ok() && parsed.value.is_object()) lines.push_back(parsed.value);
        }
    }
    std::optional<Json> wait_for(const std::function<bool(const Json&)>& match,
                                 std::chrono::milliseconds d = std::chrono::seconds(10)) {
        std::optional<Json> found;
        wait_until(
            [&] {
                poll();
                for (const Json& l : lines)
                    if (match(l)) {
                        found = l;
                        return true;
                    }
                return false;
            },
            d);
        return found;
    }
    // The network file naming the test broker's port and a settings file with the chat's host and key (and
    // `call` unless empty), both in `dir`; the paths for --network and --settings.
    static QString network_file(const QTemporaryDir& dir, quint16 broker_port) {
        const QString path = dir.filePath(QStringLiteral("network.json"));
        write_file(path, QStringLiteral(R"({"chat_broker_port": %1})").arg(broker_port).toUtf8());
        return path;
    }
    static QString settings_file(const QTemporaryDir& dir, const char* call) {
        const QString path = dir.filePath(QStringLiteral("%1.json").arg(QLatin1String(call)));
        Json s = {{"chat_broker_host", "127.0.0.1"}, {"chat_network_key", CHAT_KEY}};
        if (*call) s["call"] = call;
        write_file(path, QByteArray::fromStdString(s.dump()));
        return path;
    }
    ~CliProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

}  // namespace orvenda::test
