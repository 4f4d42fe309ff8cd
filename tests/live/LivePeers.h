#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace orvenda::test {

// A real mosquitto on free loopback ports, started and stopped through tests/peers/mqtt.
class MqttPeer {
public:
    // wss_port 0: a free one.
    // anonymous false: the broker refuses clients without credentials.
    explicit MqttPeer(bool with_websockets = true, quint16 wss_port = 0, bool anonymous = true);
    ~MqttPeer();
    MqttPeer(const MqttPeer&) = delete;
    MqttPeer& operator=(const MqttPeer&) = delete;

    bool up() const { return up_; }
    const QString& error() const { return error_; }
    bool stop(bool kill = false);  // kill: SIGKILL, no orderly end
    bool start();                  // again on the same ports

    // Publishes with mosquitto_pub over plain TCP; true when it was accepted.
    bool publish(const QString& topic, const QByteArray& payload, bool retain = false) const;

    quint16 tcp = 0;
    quint16 ws = 0;
    quint16 wss = 0;
    static QString base_dir();
    static QString ca_file();
    static QString other_ca_file();

private:
    bool with_ws_;
    bool anonymous_;
    bool up_ = false;
    QString error_;
};

// A minimal HTTP/1.1 server on 127.0.0.1 for the directory downloads: canned replies per path.
class HttpPeer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        int delay_ms = 0;  // wait before answering (time-out tests)
    };

    HttpPeer();
    ~HttpPeer();
    HttpPeer(const HttpPeer&) = delete;
    HttpPeer& operator=(const HttpPeer&) = delete;

    bool up() const { return fd_ >= 0; }
    quint16 port() const { return port_; }
    std::string url(const std::string& path) const;
    void set(const std::string& path, Reply reply);
    int hits(const std::string& path) const;
    std::string last_user_agent() const;

private:
    void _serve();
    void _handle(int client);

    int fd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::map<std::string, int> hits_;
    std::string user_agent_;
};

}  // namespace orvenda::test
