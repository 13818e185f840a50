#pragma once
// Reads a connection through a buffer of one chunk: a small message arrives with one system call, and
// whatever came beyond what a read asked for waits for the next read.
//
// A reader waits for its messages inside the read itself: the first time it meets a socket it turns the
// socket's reads blocking, with the wait's time-out as the socket's receive time-out. A read that finds
// nothing then sleeps in the one call until bytes come (one call a message instead of a read that finds
// nothing, a poll and the read again). Sends on that socket must then go through Send, which never
// blocks inside the system's send and waits for room with its own time-out, as the socket's own sends
// did on a non-blocking socket.

#include <vector>

#include "engine/remote/message_codec.h"
#include "platform/rtl/sockets.h"

class TSocketReader {
public:
    explicit TSocketReader(std::size_t size = MessageChunkSize) : fBuffer(size) {}

    // Up to count bytes as TTcpClient::Recv gives them: the count read, 0 when the peer closed the
    // connection, -1 when nothing arrived within the time.
    Integer Receive(TTcpClient& socket, Byte* into, Integer count, DWord timeoutMs);
    // Up to count bytes sent, waiting at most the time for room; raises ESocketError on a failure or when
    // no room came in time (as TTcpClient::Send).
    Integer Send(TTcpClient& socket, const Byte* data, Integer count, DWord timeoutMs);
    // How long a read that finds nothing keeps looking before it sleeps (0: it sleeps at once). A spin
    // that found nothing within the time makes the next SpinSkipAfterMiss reads sleep at once, twice as
    // many for each miss more than the finds of late (up to 128 times as many).
    Integer SpinMicroseconds = 0;
    static constexpr Integer SpinSkipAfterMiss = 32;
    bool HasPending() const { return fStart < fEnd; }
    // A whole message waits in the buffer (its total length, read where the message format keeps it,
    // within the bytes buffered): reading it costs no wait.
    bool HasWholeMessage() const;
    // Forgets the buffered bytes and the socket met so far (a new connection is met afresh).
    void Clear() {
        fStart = fEnd = 0;
        fSocket = -1;
    }

private:
    // The system's read into the destination, waiting at most the time.
    Integer Read(TTcpClient& socket, Byte* into, Integer count, DWord timeoutMs);
    // Turns the socket's reads blocking the first time it is met.
    void Meet(TTcpClient& socket);

    std::vector<Byte> fBuffer;
    std::size_t fStart = 0;
    std::size_t fEnd = 0;
    // The descriptor whose reads block, and the receive time-out set on it (INFINITE: none).
    int fSocket = -1;
    DWord fTimeout = INFINITE;
    // Reads left to sleep at once before the next spin, and how far misses outweigh finds of late
    // (each step doubles the reads a miss lets sleep at once).
    Integer fSpinsSkipped = 0;
    Integer fMissWeight = 0;
};

// The spin of a connection's reads at both ends: a request's answer, or a client's next request,
// usually comes within it when the machine has a processor free for each end.
constexpr Integer ConnectionSpinMicroseconds = 30;
