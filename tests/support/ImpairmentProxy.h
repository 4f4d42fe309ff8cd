#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace orvenda::test {

// What happens to the voice datagrams on their way from the reflector to the client. Every draw comes from
// one generator seeded with `seed`, so a run sees the same pattern of losses, delays and duplicates.
struct Impairment {
    double loss = 0;       // share of audio datagrams dropped
    int jitter_ms = 0;     // each audio datagram held back by a uniform 0 … jitter_ms
    double reorder = 0;    // share held back a further 25 ms, so that the next one overtakes it
    double duplicate = 0;  // share sent twice
    std::uint32_t seed = 1;
};

// Sits between the real reflector and one client on loopback. The client connects to port() for both TCP and
// UDP, as it would to the reflector (which also serves both on one number). TCP is passed on byte for byte;
// UDP from the client goes to the reflector as is; UDP from the reflector reaches the client impaired (audio
// only: heartbeats and flush notices pass untouched).
class ImpairmentProxy {
public:
    struct Counts {
        int audio = 0;  // audio datagrams from the reflector
        int dropped = 0;
        int duplicated = 0;
        int reordered = 0;
    };

    ImpairmentProxy(QString reflector_host, std::uint16_t reflector_port, Impairment impairment);
    ~ImpairmentProxy();
    ImpairmentProxy(const ImpairmentProxy&) = delete;
    ImpairmentProxy& operator=(const ImpairmentProxy&) = delete;

    // Binds TCP and UDP on one free loopback port and starts forwarding; false with error() otherwise.
    bool start();
    std::uint16_t port() const { return port_; }
    QString error() const { return error_; }
    Counts counts() const;

private:
    void _accept_loop();
    void _udp_loop();
    static void _pipe(int a, int b, const std::atomic<bool>* stop);

    QString host_;
    std::uint16_t reflector_port_;
    Impairment imp_;
    std::uint16_t port_ = 0;
    QString error_;
    int listen_fd_ = -1;
    int udp_down_ = -1;  // the client's side, on port_
    int udp_up_ = -1;    // towards the reflector
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    Counts counts_;
    std::thread accept_thread_, udp_thread_;
    std::vector<std::thread> pipes_;
    std::vector<int> pipe_fds_;
};

}  // namespace orvenda::test
