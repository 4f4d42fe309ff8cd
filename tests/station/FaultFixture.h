// A station as the window runs it, against peers that the fault tests break on purpose: its settings, its hub
// with what the window would show (log, link states, talkers, chat and live-feed notices), and the counts of
// the process's threads and open files.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "../reflector/ReflectorHarness.h"
#include "base/NetworkConfig.h"
#include "base/Signals.h"
#include "settings/SettingsStore.h"
#include "station/Station.h"
#include "station/VoiceAudio.h"
#include "support/TestSupport.h"

namespace orvenda::test {

// The program's private sound server (FaultAudio.cpp).
bool fault_audio_ok();
std::string fault_audio_error();

struct TalkerEvent {
    bool start;
    quint32 tg;
    QString call;
};

class FaultStation {
public:
    FaultStation() {
        app();
        settings = std::make_unique<SettingsStore>(dir.filePath("settings.json"), QString(), network(), 50);
        settings->update([](Settings& s) {
            s.login.key = SHARED_KEY;
            s.talk_groups.monitor = QStringLiteral("262");
            s.talk_groups.idle = 0;
        });
        // Collected on the test's thread, as the window receives them.
        QObject::connect(&hub, &Signals::log, &here, [this](const QString& text, const QString&) { logs << text; });
        QObject::connect(&hub, &Signals::talker_start, &here, [this](quint32 tg, const QString& call, bool) {
            talkers.push_back({true, tg, call});
        });
        QObject::connect(&hub, &Signals::talker_stop, &here, [this](quint32 tg, bool) {
            talkers.push_back({false, tg, QString()});
        });
    }
    ~FaultStation() {
        if (station) station->shutdown();
    }
    FaultStation(const FaultStation&) = delete;
    FaultStation& operator=(const FaultStation&) = delete;

    // The station on `host`:`port` under `call`; chat and speech only when asked.
    Station& make(const char* call, const QString& host, quint16 port, reflector::Timings timings,
                  reflector::FailoverConfig failover = {}, bool chat = false) {
        settings->update([&](Settings& s) {
            s.login.call = QString::fromLatin1(call);
            s.login.host = host;
            s.login.port = port;
        });
        StationConfig config;
        config.timings = std::move(timings);
        config.failover = std::move(failover);
        config.speech = false;
        config.chat_on_connect = chat;
        config.save_on_shutdown = false;
        config.reconnect_pause_ms = 50;
        station = std::make_unique<Station>(settings.get(), &hub, config);
        QObject::connect(station.get(), &Station::link_changed, &here, [this](Station::Link l) { links.push_back(l); });
        return *station;
    }

    bool logged(const QString& fragment) const {
        for (const QString& l : logs)
            if (l.contains(fragment)) return true;
        return false;
    }
    int talker_starts(const QString& call, std::size_t from = 0) const {
        int n = 0;
        for (std::size_t i = from; i < talkers.size(); ++i) n += talkers[i].start && talkers[i].call == call;
        return n;
    }
    std::string log_text() const { return logs.join('\n').toStdString(); }

    QTemporaryDir dir;
    QObject here;
    Signals hub;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<Station> station;
    std::vector<Station::Link> links;
    std::vector<TalkerEvent> talkers;
    QStringList logs;
};

// Whether playback runs. Its loop is started and stopped by the station's command thread, so the question is
// asked once the commands posted so far have run.
inline bool playing(Station& st) {
    st.wait_idle();
    return st.voice().playback.running();
}

// Threads and open files of this process.
inline int thread_count() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}
inline int fd_count() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

}  // namespace orvenda::test
