#pragma once
// Reads a connection through a buffer of one chunk: a small message arrives with one system call, and
// whatever came beyond what a read asked for waits for the next read.

#include <vector>

#include "engine/remote/message_codec.h"
#include "platform/rtl/sockets.h"

class TSocketReader {
public:
    explicit TSocketReader(std::size_t size = MessageChunkSize) : fBuffer(size) {}

    // Up to count bytes as TTcpClient::Recv gives them: the count read, 0 when the peer closed the
    // connection, -1 when nothing arrived within the time.
    Integer Receive(TTcpClient& socket, Byte* into, Integer count, DWord timeoutMs);
    bool HasPending() const { return fStart < fEnd; }
    // A whole message waits in the buffer (its total length, read where the message format keeps it,
    // within the bytes buffered): reading it costs no wait.
    bool HasWholeMessage() const;
    void Clear() { fStart = fEnd = 0; }

private:
    std::vector<Byte> fBuffer;
    std::size_t fStart = 0;
    std::size_t fEnd = 0;
};
