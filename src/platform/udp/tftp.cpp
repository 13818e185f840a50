/*
 * Runs a TFTP transfer in lockstep: one packet goes out, and the next follows only when its answer
 * has arrived. Get and Put call Start for a fresh socket, send the request and then loop on
 * Receive, handing it the last packet sent so that it can repeat it. fTransferPort links the
 * steps: Receive sets it from the first usable answer, and Send then addresses that port instead
 * of the request port.
 */
#include "platform/udp/tftp.h"

#include <chrono>
#include <vector>

#include "platform/rtl/sockets.h"
#include "platform/rtl/streams.h"

namespace {

// High byte first, as the protocol wants: 513 becomes the bytes 2 and 1.
AnsiString Word16(Word value) {
    AnsiString text(2, '\0');
    text[0] = char(value >> 8);
    text[1] = char(value & 0xFF);
    return text;
}

// The caller makes sure that at + 1 lies inside the packet. The Byte casts keep a char above 127
// from being sign-extended into the other half.
Word ReadWord16(const AnsiString& packet, std::size_t at) {
    return Word((Byte(packet[at]) << 8) | Byte(packet[at + 1]));
}

using TClock = std::chrono::steady_clock;

DWord MillisecondsSince(TClock::time_point start) {
    return DWord(std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count());
}

} // namespace

AnsiString TftpRequest(TTftpOpcode opcode, const AnsiString& fileName) {
    return Word16(opcode) + fileName + '\0' + "octet" + '\0';
}

AnsiString TftpData(Word block, const AnsiString& data) {
    return Word16(tftpDATA) + Word16(block) + data;
}

AnsiString TftpAck(Word block) {
    return Word16(tftpACK) + Word16(block);
}

AnsiString TftpErrorPacket(Word code, const AnsiString& message) {
    return Word16(tftpERROR) + Word16(code) + message + '\0';
}

// Opcode and the word after it, which is the block number, or the error code in an ERROR packet.
struct TTftpClient::TPacket {
    Word Opcode = 0;
    Word Block = 0;
    AnsiString Data;
};

// Constructor and destructor are defined here because the header only declares TUdpSocket, and
// unique_ptr needs the full type to delete it.
TTftpClient::TTftpClient() = default;
TTftpClient::~TTftpClient() = default;

void TTftpClient::Open() {
    if (fSocket) return;
    auto socket = std::make_unique<TUdpSocket>();
    socket->Bind("", 0);
    // Stored only after Bind succeeded, so a failed Open leaves the client closed.
    fSocket = std::move(socket);
}

void TTftpClient::Close() {
    fSocket.reset();
}

bool TTftpClient::IsOpen() const {
    return fSocket != nullptr;
}

void TTftpClient::Start() {
    // Each transfer takes a port of its own, so that nothing of an earlier transfer reaches it and the
    // server tells its transfers apart.
    fSocket.reset();
    // Open returns at once while a socket exists, hence the reset before it.
    Open();
    fTransferPort = 0;
}

void TTftpClient::Send(const AnsiString& packet) {
    fSocket->SendTo(Host, fTransferPort != 0 ? fTransferPort : Port, packet);
}

TTftpClient::TPacket TTftpClient::Receive(const AnsiString& resend) {
    // With the default 4000 ms this gives 1000 ms. The minimum of 1 matters for time-outs below 4:
    // an interval of 0 would resend on every turn and never get to listen.
    const DWord interval = RetransmitInterval != 0 ? RetransmitInterval : std::max<DWord>(ReceiveTimeout / 4, 1);
    const TClock::time_point start = TClock::now();
    TClock::time_point lastSend = start;
    for (;;) {
        const DWord waited = MillisecondsSince(start);
        if (waited >= ReceiveTimeout) throw ETftpTimeout("Timeout");
        const DWord sinceSend = MillisecondsSince(lastSend);
        if (sinceSend >= interval) {
            Send(resend);
            lastSend = TClock::now();
            continue;
        }
        // Sleeps until the nearer of the two limits: 3800 ms waited of 4000 and 300 ms since the
        // last send of 1000 give min(200, 700) = 200. The checks above keep both unsigned
        // differences above zero.
        const DWord wait = std::min(ReceiveTimeout - waited, interval - sinceSend);
        AnsiString data, from;
        Word port = 0;
        if (!fSocket->RecvFrom(data, from, port, wait)) continue;
        // The sender is compared with Host as text, so Host must be the dotted address and not a
        // name.
        if (from != Host || (fTransferPort != 0 && port != fTransferPort)) {
            // Another peer, or an old transfer's port: it learns so, and this transfer goes on.
            fSocket->SendTo(from, port, TftpErrorPacket(tftpErrUnknownTid, "Unknown transfer ID"));
            continue;
        }
        if (data.size() < 4) continue;
        TPacket packet;
        packet.Opcode = ReadWord16(data, 0);
        packet.Block = ReadWord16(data, 2);
        if (packet.Opcode == tftpERROR) {
            std::size_t end = data.find('\0', 4);
            throw ETftpError(data.substr(4, end == AnsiString::npos ? AnsiString::npos : end - 4), packet.Block);
        }
        if (packet.Opcode != tftpDATA && packet.Opcode != tftpACK) continue;
        if (packet.Opcode == tftpDATA && data.size() > 4 + TftpBlockSize) continue;
        // Only a well-formed DATA or ACK packet fixes the port; a malformed one before it does
        // not.
        if (fTransferPort == 0) fTransferPort = port;
        packet.Data = data.substr(4);
        return packet;
    }
}

void TTftpClient::Get(const AnsiString& remoteName, TStream& destination) {
    Start();
    AnsiString last = TftpRequest(tftpRRQ, remoteName);
    Send(last);
    Word expected = 1;
    for (;;) {
        const TPacket packet = Receive(last);
        if (packet.Opcode != tftpDATA) continue;
        // The cast below matters at the wrap: with 0 expected, expected - 1 is the int -1, which
        // Word turns into 65535, the block before.
        if (packet.Block != expected) {
            // A block sent again because our acknowledgement was lost: acknowledge it again.
            if (packet.Block == Word(expected - 1)) Send(last);
            continue;
        }
        if (!packet.Data.empty() && destination.Write(packet.Data.data(), Int64(packet.Data.size())) !=
                                        Int64(packet.Data.size())) {
            // Tells the server to stop, since no further acknowledgement will come.
            Send(TftpErrorPacket(tftpErrDiskFull, "Disk full or allocation exceeded"));
            throw ETftpError("Cannot write the received file", tftpErrDiskFull);
        }
        last = TftpAck(packet.Block);
        Send(last);
        // A short block marks the end, so a file of 1024 bytes arrives as two full blocks and an
        // empty third one.
        if (packet.Data.size() < std::size_t(TftpBlockSize)) return;
        ++expected; // wraps to 0 after 65535, as servers do
    }
}

void TTftpClient::Put(TStream& source, const AnsiString& remoteName) {
    Start();
    AnsiString last = TftpRequest(tftpWRQ, remoteName);
    Send(last);
    Word acked = 0;
    // The request is acknowledged as block 0; each data block by its number.
    for (bool done = false;;) {
        const TPacket packet = Receive(last);
        // Answering a repeated acknowledgement would send the same data twice, and each copy would
        // bring another acknowledgement.
        if (packet.Opcode != tftpACK || packet.Block != acked) continue; // duplicates are not answered
        if (done) return;
        std::vector<char> buffer(TftpBlockSize);
        const Int64 count = source.Read(buffer.data(), TftpBlockSize);
        ++acked;
        last = TftpData(acked, AnsiString(buffer.data(), std::size_t(std::max<Int64>(count, 0))));
        Send(last);
        // A read below 512 bytes counts as the end of the stream: 1000 bytes go as 512 + 488, and
        // 1024 need an empty third block. The loop still waits for that block's acknowledgement.
        done = count < TftpBlockSize;
    }
}
