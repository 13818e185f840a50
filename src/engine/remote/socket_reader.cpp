#include "engine/remote/socket_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

using TClock = std::chrono::steady_clock;

[[noreturn]] void RaiseSocket(int error, const char* what) {
    throw ESocketError(AnsiString(what) + ": " + std::strerror(error));
}

// Milliseconds left until the deadline of a wait of timeoutMs that began at start (INFINITE stays so).
DWord Left(TClock::time_point start, DWord timeoutMs) {
    if (timeoutMs == INFINITE)
        return INFINITE;
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
    return spent >= Int64(timeoutMs) ? 0 : DWord(Int64(timeoutMs) - spent);
}

// The processor's hint that the thread spins (it yields the core's resources to its sibling).
inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

void TSocketReader::Meet(TTcpClient& socket) {
    int fd = socket.Handle();
    if (fd == fSocket)
        return;
    fSocket = -1;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ((flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
        return; // reads stay as the socket makes them
    fSocket = fd;
    // A socket met afresh has no receive time-out of its own yet.
    fTimeout = INFINITE;
}

Integer TSocketReader::Read(TTcpClient& socket, Byte* into, Integer count, DWord timeoutMs) {
    if (socket.Handle() < 0)
        return socket.Recv(into, count, timeoutMs); // raises as a closed socket does
    Meet(socket);
    int fd = socket.Handle();
    if (fd != fSocket)
        return socket.Recv(into, count, timeoutMs);
    auto start = TClock::now();
    if (SpinMicroseconds > 0 && fSpinsSkipped > 0) {
        // Spun without finding anything lately: this wait goes to sleep at once, and after a few of
        // those the spin is tried again.
        --fSpinsSkipped;
    } else if (SpinMicroseconds > 0) {
        // The peer usually answers within a few tens of microseconds when both ends have a processor:
        // looking again for a little while spares this thread the sleep and its wake-up, which cost
        // more than the answer itself. A look finds nothing at the cost of one call; between looks the
        // thread waits a microsecond in the processor's pause loop.
        auto until = start + std::chrono::microseconds(SpinMicroseconds);
        bool spinsWholeWait = timeoutMs != INFINITE && until >= start + std::chrono::milliseconds(timeoutMs);
        if (spinsWholeWait)
            until = start + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            ssize_t n = ::recv(fd, into, std::size_t(count), MSG_DONTWAIT);
            if (n >= 0) {
                fMissWeight = std::max(fMissWeight - 1, 0);
                return Integer(n);
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                RaiseSocket(errno, "Receiving");
            auto now = TClock::now();
            if (now >= until)
                break;
            auto next = now + std::chrono::microseconds(1);
            while (TClock::now() < next)
                Pause();
        }
        // Nothing came: on a machine whose processors are all busy the spin only takes the processor
        // the peer waits for, so the next waits sleep at once, the more of them the more spins have
        // missed than found of late.
        fSpinsSkipped = SpinSkipAfterMiss << fMissWeight;
        fMissWeight = std::min(fMissWeight + 1, 7);
        if (spinsWholeWait)
            return -1;
        // The sleep below waits its whole time again: a wait lasts at most the spin longer.
    }
    if (timeoutMs != fTimeout) {
        // Bytes already there are taken without changing the socket's time-out: the rest of a message
        // read under a shrinking deadline mostly needs no wait at all.
        ssize_t n = ::recv(fd, into, std::size_t(count), MSG_DONTWAIT);
        if (n >= 0)
            return Integer(n);
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            RaiseSocket(errno, "Receiving");
        timeval wait{};
        if (timeoutMs != INFINITE) {
            wait.tv_sec = time_t(timeoutMs / 1000);
            wait.tv_usec = suseconds_t(timeoutMs % 1000) * 1000;
            // A time-out of 0 would mean none at all: the shortest wait stands for it.
            if (timeoutMs == 0)
                wait.tv_usec = 1;
        }
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0)
            RaiseSocket(errno, "Receiving");
        fTimeout = timeoutMs;
    }
    for (;;) {
        ssize_t n = ::recv(fd, into, std::size_t(count), 0);
        if (n >= 0)
            return Integer(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return -1; // the socket's receive time-out passed
        if (errno != EINTR)
            RaiseSocket(errno, "Receiving");
        // A signal broke the wait: it goes on while time is left (the socket's time-out counts afresh,
        // so an interrupted wait may last at most twice its time).
        if (Left(start, timeoutMs) == 0)
            return -1;
    }
}

Integer TSocketReader::Receive(TTcpClient& socket, Byte* into, Integer count, DWord timeoutMs) {
    if (count <= 0)
        return 0;
    if (fStart == fEnd) {
        // A large read goes straight to its destination; a small one fills the buffer first.
        if (std::size_t(count) >= fBuffer.size())
            return Read(socket, into, count, timeoutMs);
        Integer n = Read(socket, fBuffer.data(), Integer(fBuffer.size()), timeoutMs);
        if (n <= 0)
            return n;
        fStart = 0;
        fEnd = std::size_t(n);
    }
    std::size_t taken = std::min(std::size_t(count), fEnd - fStart);
    std::memcpy(into, fBuffer.data() + fStart, taken);
    fStart += taken;
    return Integer(taken);
}

Integer TSocketReader::Send(TTcpClient& socket, const Byte* data, Integer count, DWord timeoutMs) {
    int fd = socket.Handle();
    if (fd < 0)
        return socket.Send(data, count, timeoutMs); // raises as a closed socket does
    if (count <= 0)
        return 0;
    auto start = TClock::now();
    for (;;) {
        ssize_t n = ::send(fd, data, std::size_t(count), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return Integer(n);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            RaiseSocket(errno, "Sending");
        for (;;) {
            DWord left = Left(start, timeoutMs);
            if (left == 0)
                RaiseSocket(ETIMEDOUT, "Sending");
            pollfd p{fd, POLLOUT, 0};
            int ready = ::poll(&p, 1, left == INFINITE ? -1 : int(std::min<DWord>(left, 1u << 30)));
            if (ready > 0)
                break;
            if (ready < 0 && errno != EINTR)
                RaiseSocket(errno, "Waiting on a socket");
        }
    }
}

bool TSocketReader::HasWholeMessage() const {
    std::size_t pending = fEnd - fStart;
    if (pending < std::size_t(MessageClearSize))
        return false;
    Cardinal total = 0;
    std::memcpy(&total, fBuffer.data() + fStart + 16, 4);
    return total >= Cardinal(MessageHeaderSize) && total <= pending;
}
