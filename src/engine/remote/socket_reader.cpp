#include "engine/remote/socket_reader.h"

#include <algorithm>
#include <cstring>

Integer TSocketReader::Receive(TTcpClient& socket, Byte* into, Integer count, DWord timeoutMs) {
    if (count <= 0)
        return 0;
    if (fStart == fEnd) {
        // A large read goes straight to its destination; a small one fills the buffer first.
        if (std::size_t(count) >= fBuffer.size())
            return socket.Recv(into, count, timeoutMs);
        Integer n = socket.Recv(fBuffer.data(), Integer(fBuffer.size()), timeoutMs);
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

bool TSocketReader::HasWholeMessage() const {
    std::size_t pending = fEnd - fStart;
    if (pending < std::size_t(MessageClearSize))
        return false;
    Cardinal total = 0;
    std::memcpy(&total, fBuffer.data() + fStart + 16, 4);
    return total >= Cardinal(MessageHeaderSize) && total <= pending;
}
