#pragma once
// A loopback proxy between a client and the server that can cut a connection at a chosen byte: between
// requests, inside a request, inside a reply, or when the server's next message (a reply or a callback)
// starts. It counts the bytes of each direction.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

namespace remote_test {

class TCutProxy {
public:
    explicit TCutProxy(unsigned short target) : fTarget(target) {
        fListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        ::setsockopt(fListener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fListener, 16) != 0)
            throw std::runtime_error("proxy: cannot listen");
        socklen_t length = sizeof address;
        ::getsockname(fListener, reinterpret_cast<sockaddr*>(&address), &length);
        Port = ntohs(address.sin_port);
        fAccept = std::thread([this] { AcceptLoop(); });
    }
    ~TCutProxy() {
        fStop = true;
        ::shutdown(fListener, SHUT_RDWR);
        ::close(fListener);
        fAccept.join();
        std::lock_guard<std::mutex> guard(fLock);
        for (auto& pump : fPumps)
            pump.join();
    }

    unsigned short Port = 0;
    std::atomic<long> Upstream{0};   // client to server
    std::atomic<long> Downstream{0}; // server to client

    // Cuts every open connection now.
    void CutNow() { ++fCutGeneration; }
    // Cuts once that many more bytes went to the server (0: at the next byte, which is not forwarded).
    void CutUpstreamAfter(long bytes) { fUpstreamCut = Upstream + bytes; }
    // Cuts once that many more bytes came from the server.
    void CutDownstreamAfter(long bytes) { fDownstreamCut = Downstream + bytes; }
    int Connections() const { return fConnections; }

private:
    void AcceptLoop() {
        while (!fStop) {
            int client = ::accept(fListener, nullptr, nullptr);
            if (client < 0)
                continue;
            int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(fTarget);
            if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            ++fConnections;
            std::lock_guard<std::mutex> guard(fLock);
            fPumps.emplace_back([this, client, server] { Pump(client, server); });
        }
    }

    // Forwards what may go before the cut; true while the connection goes on.
    bool Forward(int from, int to, std::atomic<long>& counter, std::atomic<long>& cut) {
        char buffer[65536];
        ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        long limit = cut.load();
        long allowed = n;
        if (limit >= 0)
            allowed = std::max(0L, std::min<long>(n, limit - counter));
        // Counted before they go, so that a peer that got them sees them counted.
        counter += allowed;
        if (allowed > 0 && ::send(to, buffer, std::size_t(allowed), MSG_NOSIGNAL) != allowed)
            return false;
        if (allowed < n) {
            cut = -1;
            return false;
        }
        return true;
    }

    void Pump(int client, int server) {
        int generation = fCutGeneration;
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        while (!fStop && generation == fCutGeneration) {
            if (::poll(fds, 2, 50) <= 0)
                continue;
            if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !Forward(client, server, Upstream, fUpstreamCut))
                break;
            if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) && !Forward(server, client, Downstream, fDownstreamCut))
                break;
        }
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
        ::close(client);
        ::close(server);
    }

    unsigned short fTarget;
    int fListener = -1;
    std::atomic<bool> fStop{false};
    std::atomic<int> fCutGeneration{0};
    std::atomic<long> fUpstreamCut{-1};
    std::atomic<long> fDownstreamCut{-1};
    std::atomic<int> fConnections{0};
    std::thread fAccept;
    std::mutex fLock;
    std::list<std::thread> fPumps;
};

} // namespace remote_test
