#pragma once
// Small TCP and UDP sockets over POSIX. Sockets are non-blocking underneath; every wait has a time-out in
// milliseconds (INFINITE waits for ever). Addresses are numeric IPv4 or IPv6 texts or "localhost"
// (127.0.0.1); no name service is asked. Failures raise ESocketError with the system's text and leave the
// platform's socket error number (WSAE...) in GetLastSocketError(). Writing to a connection the peer has
// closed reports an error instead of raising SIGPIPE.

#include <memory>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/threads.h"
#include "platform/rtl/types.h"

constexpr Integer WSAEINTR = 10004;
constexpr Integer WSAEACCES = 10013;
constexpr Integer WSAEINVAL = 10022;
constexpr Integer WSAEMFILE = 10024;
constexpr Integer WSAEWOULDBLOCK = 10035;
constexpr Integer WSAENOTSOCK = 10038;
constexpr Integer WSAEMSGSIZE = 10040;
constexpr Integer WSAEADDRINUSE = 10048;
constexpr Integer WSAEADDRNOTAVAIL = 10049;
constexpr Integer WSAENETDOWN = 10050;
constexpr Integer WSAENETUNREACH = 10051;
constexpr Integer WSAECONNABORTED = 10053;
constexpr Integer WSAECONNRESET = 10054;
constexpr Integer WSAEISCONN = 10056;
constexpr Integer WSAENOTCONN = 10057;
constexpr Integer WSAETIMEDOUT = 10060;
constexpr Integer WSAECONNREFUSED = 10061;
constexpr Integer WSAEHOSTUNREACH = 10065;
constexpr Integer WSAHOST_NOT_FOUND = 11001;

// The calling thread's last socket error (0 after success).
Integer GetLastSocketError();
// The platform's socket error number for an errno value.
Integer SocketErrorFromErrno(int err);

// An open socket descriptor; closed on destruction. Movable, not copyable.
class TSocket {
public:
    TSocket() = default;
    explicit TSocket(int fd) : fFd(fd) {}
    virtual ~TSocket();
    TSocket(TSocket&& other) noexcept : fFd(other.fFd) { other.fFd = -1; }
    TSocket& operator=(TSocket&& other) noexcept;
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;

    void Close();
    bool IsOpen() const { return fFd >= 0; }
    int Handle() const { return fFd; }
    // The bound address and port ("" and 0 when not bound).
    AnsiString LocalAddress() const;
    Word LocalPort() const;

protected:
    int fFd = -1;
};

class TTcpClient : public TSocket {
public:
    TTcpClient() = default;
    // Takes over a connected descriptor (made by TTcpServer::Accept).
    explicit TTcpClient(int fd) : TSocket(fd) {}

    // Connects, giving up after timeoutMs (WSAETIMEDOUT).
    void Connect(const AnsiString& host, Word port, DWord timeoutMs = 10000);
    // True while the socket is open and the peer has not been seen to close it.
    bool IsConnected() const;
    // Sends what the system takes at once (at least one byte unless count is 0), waiting up to timeoutMs
    // for room; returns the count sent.
    Integer Send(const void* data, Integer count, DWord timeoutMs = INFINITE);
    // Sends everything, waiting up to timeoutMs for room each time.
    void SendAll(const void* data, Integer count, DWord timeoutMs = INFINITE);
    void SendAll(const AnsiString& data, DWord timeoutMs = INFINITE);
    // Receives up to count bytes: the count received, 0 when the peer closed the connection, -1 when
    // nothing arrived within timeoutMs.
    Integer Recv(void* buffer, Integer count, DWord timeoutMs);
    AnsiString PeerAddress() const;
    Word PeerPort() const;

private:
    bool fPeerClosed = false;
};

class TTcpServer : public TSocket {
public:
    // Binds and listens; port 0 takes a free port, read back with Port().
    void Listen(const AnsiString& address, Word port, Integer backlog = 16);
    Word Port() const { return LocalPort(); }
    // The next incoming connection, or nullptr when none arrived within timeoutMs.
    std::unique_ptr<TTcpClient> Accept(DWord timeoutMs);
};

class TUdpSocket : public TSocket {
public:
    // Binds to address ("" for every IPv4 address) and port (0 for a free one). The address may be reused
    // at once; with port reuse asked for beforehand, every socket of this user that asks for it too binds
    // the same address and port, and each of them receives every broadcast datagram to it.
    void Bind(const AnsiString& address, Word port);
    Word Port() const { return LocalPort(); }
    void EnableBroadcast(bool enable);
    // Takes effect at the next Bind.
    void EnableReusePort(bool enable) { fReusePort = enable; }
    // Sends one datagram; an unbound socket is opened for the address's family first.
    void SendTo(const AnsiString& address, Word port, const void* data, Integer count);
    void SendTo(const AnsiString& address, Word port, const AnsiString& data);
    // One datagram, or false when none arrived within timeoutMs.
    bool RecvFrom(AnsiString& data, AnsiString& fromAddress, Word& fromPort, DWord timeoutMs);

private:
    void EnsureOpen(int family);
    bool fBroadcast = false;
    bool fReusePort = false;
};
