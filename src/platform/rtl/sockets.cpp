/*
 * Turns POSIX TCP and UDP calls into blocking calls with time-outs, reporting failures as
 * exceptions plus a per-thread error number. Descriptors made here are non-blocking: sends,
 * receives and accepts try the system call first, wait in WaitFor when it would block, then try
 * again. Failures pass through Raise or RaiseCode, which store the number before throwing, while a
 * receive or accept that times out stores it and returns a plain result. Listen must precede
 * Accept, and a UDP socket needs Bind or SendTo before RecvFrom.
 */
#include "platform/rtl/sockets.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

thread_local Integer tLastSocketError = 0;

// Room for either address family. length is the size of the structure really filled in, which
// connect, bind and sendto need beside the pointer.
struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family() const { return storage.ss_family; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// Takes the errno value as an argument because a caller that closes its socket first must save it:
// close may overwrite errno.
[[noreturn]] void Raise(int err, const AnsiString& what) {
    tLastSocketError = SocketErrorFromErrno(err);
    throw ESocketError(what + ": " + std::strerror(err));
}

// For failures that have no errno value, such as an address that does not parse or a socket that
// is not open.
[[noreturn]] void RaiseCode(Integer code, const AnsiString& what, const char* text) {
    tLastSocketError = code;
    throw ESocketError(what + ": " + text);
}

AnsiString Describe(const AnsiString& host, Word port) {
    return (host.find(':') != AnsiString::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Numeric addresses and "localhost" only; "" is every IPv4 address.
Address Resolve(const AnsiString& host, Word port) {
    Address a;
    std::string text = host;
    if (text.empty() || text == "*") text = "0.0.0.0";
    if (text == "localhost" || text == "LOCALHOST") text = "127.0.0.1";
    // "[::1]" becomes "::1", since inet_pton takes no brackets. A bare "[]" is left alone and
    // fails below.
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a.storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a.storage);
    // inet_pton returns 1 just for text of the asked family, so IPv4 is tried first and IPv6 next.
    // The port is stored in network byte order.
    if (::inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        a.length = sizeof(sockaddr_in);
    } else if (::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        a.length = sizeof(sockaddr_in6);
    } else {
        // Connect, Listen and Bind resolve before they close their old socket, so a bad address
        // thrown here leaves that socket open.
        RaiseCode(WSAHOST_NOT_FOUND, "Resolving " + host, "Name or service not known");
    }
    return a;
}

// The reverse of Resolve, for addresses the system fills in. An unknown family gives an empty host
// and port 0.
void Unpack(const sockaddr_storage& s, AnsiString& host, Word& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (s.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&s);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (s.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&s);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    } else {
        port = 0;
    }
    host = text;
}

// SOCK_NONBLOCK lets WaitFor apply the time-outs, as a blocking call would ignore them.
// SOCK_CLOEXEC keeps the descriptor out of programs this process starts.
int OpenSocket(int family, int type) {
    int fd = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) Raise(errno, "Creating a socket");
    return fd;
}

// Waits for events on fd; false on time-out.
bool WaitFor(int fd, short events, DWord timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // Fixed once, on a clock that does not jump, so a wait restarted after a signal gets just the
    // time that is left.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int wait = -1;
        if (timeoutMs != INFINITE) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // With no time left poll still runs once with 0, so a time-out of 0 tests the socket
            // without waiting.
            wait = left > 0 ? int(std::min<long long>(left, 1 << 30)) : 0;
        }
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, wait);
        // This is also true when poll reports an error or hang-up that was not asked for. The
        // caller's next system call then brings out the real error.
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) Raise(errno, "Waiting on a socket");
    }
}

void CheckOpen(int fd) {
    if (fd < 0) RaiseCode(WSAENOTSOCK, "Socket", "The socket is not open");
}

// The host and port of one end of an open socket, asked of `query` (getsockname or getpeername); an
// empty host and port 0 when the socket is closed or the system cannot tell.
struct EndPoint {
    AnsiString host;
    Word port = 0;
};
// Failure gives the empty end point instead of an exception, and the thread's last error stays as
// it was.
template <class Query> EndPoint EndPointOf(int fd, Query query) {
    EndPoint e;
    sockaddr_storage s{};
    socklen_t len = sizeof s;
    if (fd >= 0 && query(fd, reinterpret_cast<sockaddr*>(&s), &len) == 0) Unpack(s, e.host, e.port);
    return e;
}
} // namespace

Integer GetLastSocketError() {
    return tLastSocketError;
}

// Several errno values can share one result: EPIPE and ECONNRESET both give 10054. EWOULDBLOCK has
// no case because on Linux it equals EAGAIN, and a second label with the same value would not
// compile.
Integer SocketErrorFromErrno(int err) {
    switch (err) {
    case 0:
        return 0;
    case EINTR:
        return WSAEINTR;
    case EACCES:
    case EPERM:
        return WSAEACCES;
    case EINVAL:
        return WSAEINVAL;
    case EMFILE:
    case ENFILE:
        return WSAEMFILE;
    case EAGAIN:
    case EINPROGRESS:
        return WSAEWOULDBLOCK;
    case ENOTSOCK:
    case EBADF:
        return WSAENOTSOCK;
    case EMSGSIZE:
        return WSAEMSGSIZE;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return WSAENETDOWN;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE:
        return WSAECONNRESET;
    case EISCONN:
        return WSAEISCONN;
    case ENOTCONN:
        return WSAENOTCONN;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case EHOSTUNREACH:
        return WSAEHOSTUNREACH;
    // The platform numbers the rest of its socket errors after the BSD values; Linux numbers several of
    // them differently, so each is named here rather than offset (ECONNREFUSED + 10000 would read as an
    // unrelated error).
    case EFAULT: return 10014;
    case EALREADY: return 10037;
    case EDESTADDRREQ: return 10039;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case ENETRESET: return 10052;
    case ENOBUFS: return 10055;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case ENOTEMPTY: return 10066;
    case EUSERS: return 10068;
    case EDQUOT: return 10069;
    case ESTALE: return 10070;
    case EREMOTE: return 10071;
    default:
        // An errno value without a case is just offset, for example EIO (5) gives 10005.
        return 10000 + err;
    }
}

TSocket::~TSocket() {
    Close();
}

// The descriptor held so far is closed before the new one is taken. Without the self test, an
// object assigned to itself would close the descriptor it is to keep, and without the -1 both
// objects would close the same one.
TSocket& TSocket::operator=(TSocket&& other) noexcept {
    if (this != &other) {
        Close();
        fFd = other.fFd;
        other.fFd = -1;
    }
    return *this;
}

// May be called repeatedly, since -1 marks the socket as closed. Descriptor 0 is valid, hence the
// test for >= 0.
void TSocket::Close() {
    if (fFd >= 0) ::close(fFd);
    fFd = -1;
}

AnsiString TSocket::LocalAddress() const {
    return EndPointOf(fFd, ::getsockname).host;
}

// Asked of the system at each call, so after binding to port 0 it gives the port the system chose.
Word TSocket::LocalPort() const {
    return EndPointOf(fFd, ::getsockname).port;
}

void TTcpClient::Connect(const AnsiString& host, Word port, DWord timeoutMs) {
    Address a = Resolve(host, port);
    Close();
    // The object can be connected again after an earlier peer closed, so the mark left by Recv
    // must go.
    fPeerClosed = false;
    fFd = OpenSocket(a.family(), SOCK_STREAM);
    AnsiString what = "Connecting to " + Describe(host, port);
    if (::connect(fFd, a.get(), a.length) != 0) {
        // A non-blocking connect normally reports EINPROGRESS, and one interrupted by a signal
        // also goes on in the background. Both are waited for below; other errors are final.
        if (errno != EINPROGRESS && errno != EINTR) {
            int err = errno;
            Close();
            Raise(err, what);
        }
        if (!WaitFor(fFd, POLLOUT, timeoutMs)) {
            Close();
            Raise(ETIMEDOUT, what);
        }
        // Writable means that the attempt has ended, not that it succeeded. SO_ERROR holds the
        // outcome: 0 when connected, or for example ECONNREFUSED, which is raised as 10061.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fFd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            Close();
            Raise(err, what);
        }
    }
    // Small writes go out at once instead of being held back to be joined with later ones. The
    // result is not checked, as the connection works without the option.
    int one = 1;
    ::setsockopt(fFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    tLastSocketError = 0;
}

// Looks without waiting and without consuming data. A peer that sent data and then closed its side
// still counts as connected until that data has been read.
bool TTcpClient::IsConnected() const {
    if (fFd < 0 || fPeerClosed) return false;
    sockaddr_storage s{};
    socklen_t len = sizeof s;
    if (::getpeername(fFd, reinterpret_cast<sockaddr*>(&s), &len) != 0) return false;
    // A readable socket with nothing to read has been closed by the peer.
    pollfd p{fFd, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
        if (p.revents & (POLLERR | POLLHUP)) return false;
        char c;
        // MSG_PEEK leaves the byte in place for the next Recv.
        ssize_t n = ::recv(fFd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0) return false;
    }
    return true;
}

// May take just part of the data, so the caller must go on from the returned count, as SendAll
// does. A time-out raises here, unlike in Recv.
Integer TTcpClient::Send(const void* data, Integer count, DWord timeoutMs) {
    CheckOpen(fFd);
    if (count <= 0) return 0;
    for (;;) {
        ssize_t n = ::send(fFd, data, size_t(count), MSG_NOSIGNAL);
        if (n >= 0) {
            tLastSocketError = 0;
            return Integer(n);
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) Raise(errno, "Sending");
        if (!WaitFor(fFd, POLLOUT, timeoutMs)) Raise(ETIMEDOUT, "Sending");
    }
}

// If Send takes 6 of 10 bytes, the next pass offers the remaining 4. The time-out starts afresh
// for each piece, so the whole call can last longer. When Send raises midway, the earlier pieces
// have already gone out.
void TTcpClient::SendAll(const void* data, Integer count, DWord timeoutMs) {
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        Integer n = Send(p, count, timeoutMs);
        p += n;
        count -= n;
    }
}

// The length comes from the string, so zero bytes inside it are sent too.
void TTcpClient::SendAll(const AnsiString& data, DWord timeoutMs) {
    SendAll(data.data(), Integer(data.size()), timeoutMs);
}

Integer TTcpClient::Recv(void* buffer, Integer count, DWord timeoutMs) {
    CheckOpen(fFd);
    // Returned before the system is asked, because a 0 from recv below is taken as the end of the
    // connection.
    if (count <= 0) return 0;
    for (;;) {
        ssize_t n = ::recv(fFd, buffer, size_t(count), 0);
        if (n > 0) {
            tLastSocketError = 0;
            return Integer(n);
        }
        if (n == 0) {
            // Remembered so that IsConnected answers false from now on.
            fPeerClosed = true;
            tLastSocketError = 0;
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) Raise(errno, "Receiving");
        if (!WaitFor(fFd, POLLIN, timeoutMs)) {
            // Running out of time is a normal result here, so it gives -1 with the error number
            // set and no exception.
            tLastSocketError = WSAETIMEDOUT;
            return -1;
        }
    }
}

AnsiString TTcpClient::PeerAddress() const {
    return EndPointOf(fFd, ::getpeername).host;
}

Word TTcpClient::PeerPort() const {
    return EndPointOf(fFd, ::getpeername).port;
}

void TTcpServer::Listen(const AnsiString& address, Word port, Integer backlog) {
    Address a = Resolve(address, port);
    Close();
    fFd = OpenSocket(a.family(), SOCK_STREAM);
    // Lets the port be bound again while old connections to it still linger in the system. It must
    // be set before bind to have an effect.
    int one = 1;
    ::setsockopt(fFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    AnsiString what = "Listening on " + Describe(address, port);
    if (::bind(fFd, a.get(), a.length) != 0 || ::listen(fFd, backlog) != 0) {
        int err = errno;
        Close();
        Raise(err, what);
    }
    tLastSocketError = 0;
}

std::unique_ptr<TTcpClient> TTcpServer::Accept(DWord timeoutMs) {
    CheckOpen(fFd);
    for (;;) {
        // The flags are given again because on Linux an accepted socket does not inherit them from
        // the listening one. The peer's address is not fetched, as PeerAddress can ask for it
        // later.
        int fd = ::accept4(fFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            tLastSocketError = 0;
            return std::make_unique<TTcpClient>(fd);
        }
        // A connection that went away before it was taken is skipped.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) Raise(errno, "Accepting a connection");
        if (!WaitFor(fFd, POLLIN, timeoutMs)) {
            tLastSocketError = WSAETIMEDOUT;
            return nullptr;
        }
    }
}

// The family counts just when a socket is opened; one already open is kept as it is. The broadcast
// option belongs to the descriptor, so a new descriptor gets it again from fBroadcast.
void TUdpSocket::EnsureOpen(int family) {
    if (fFd >= 0) return;
    fFd = OpenSocket(family, SOCK_DGRAM);
    if (fBroadcast) EnableBroadcast(true);
}

void TUdpSocket::Bind(const AnsiString& address, Word port) {
    Address a = Resolve(address, port);
    // Binding starts from a fresh socket, so the options below are set before bind, where they
    // take effect.
    Close();
    EnsureOpen(a.family());
    int one = 1;
    ::setsockopt(fFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The caller asked for this option, so its failure is raised, unlike that of SO_REUSEADDR
    // above.
    if (fReusePort && ::setsockopt(fFd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0) {
        int err = errno;
        Close();
        Raise(err, "Sharing the port of " + Describe(address, port));
    }
    if (::bind(fFd, a.get(), a.length) != 0) {
        int err = errno;
        Close();
        Raise(err, "Binding to " + Describe(address, port));
    }
    tLastSocketError = 0;
}

void TUdpSocket::EnableBroadcast(bool enable) {
    // Kept even when no socket is open, so that EnsureOpen can apply it later.
    fBroadcast = enable;
    if (fFd < 0) return;
    int value = enable ? 1 : 0;
    if (::setsockopt(fFd, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0)
        Raise(errno, "Enabling broadcast");
}

void TUdpSocket::SendTo(const AnsiString& address, Word port, const void* data, Integer count) {
    Address a = Resolve(address, port);
    EnsureOpen(a.family());
    for (;;) {
        // A negative count would turn into a huge size_t, so it is raised to 0, which sends an
        // empty datagram. A datagram goes out whole or not at all, so there is no remainder to
        // loop over.
        ssize_t n = ::sendto(fFd, data, size_t(std::max(count, 0)), MSG_NOSIGNAL, a.get(), a.length);
        if (n >= 0) break;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The result is ignored: after a second without room the send is simply tried again,
            // until the system takes the datagram or reports another error.
            WaitFor(fFd, POLLOUT, 1000);
            continue;
        }
        Raise(errno, "Sending to " + Describe(address, port));
    }
    tLastSocketError = 0;
}

void TUdpSocket::SendTo(const AnsiString& address, Word port, const AnsiString& data) {
    SendTo(address, port, data.data(), Integer(data.size()));
}

bool TUdpSocket::RecvFrom(AnsiString& data, AnsiString& fromAddress, Word& fromPort, DWord timeoutMs) {
    CheckOpen(fFd);
    // A UDP length field has 16 bits, so no datagram's data can exceed this buffer and be cut off.
    std::string buffer(65536, '\0');
    for (;;) {
        sockaddr_storage from{};
        // recvfrom overwrites the length, so it is set again on each pass.
        socklen_t len = sizeof from;
        ssize_t n =
            ::recvfrom(fFd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n >= 0) {
            // A count of 0 is an empty datagram and still a success, not an end of connection as
            // in TCP.
            data.assign(buffer.data(), size_t(n));
            Unpack(from, fromAddress, fromPort);
            tLastSocketError = 0;
            return true;
        }
        if (errno == EINTR) continue;
        // A refused earlier datagram reports here on Linux; it says nothing about this receive.
        if (errno == ECONNREFUSED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) Raise(errno, "Receiving");
        if (!WaitFor(fFd, POLLIN, timeoutMs)) {
            // The three output arguments are left untouched on a time-out.
            tLastSocketError = WSAETIMEDOUT;
            return false;
        }
    }
}
