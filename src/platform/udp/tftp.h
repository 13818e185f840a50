#pragma once
// A TFTP client (RFC 1350) over the runtime's UDP socket: read and write requests in octet mode with
// 512-byte blocks. The server answers from a transfer port of its own, which the client keeps for the
// rest of the transfer; packets from any other port get the error "Unknown transfer ID" and are ignored.
// The last packet sent goes out again when no answer came within a retransmission interval; when
// nothing valid came for the whole receive time-out the transfer fails with the exception "Timeout".
// An ERROR packet of the server ends the transfer with the server's message.

#include <memory>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/types.h"

class TStream;
class TUdpSocket;

// The server gave no answer in time; the message is "Timeout".
TARVELIX_DECLARE_EXCEPTION(ETftpTimeout, Exception)
// The server ended the transfer with an ERROR packet (its code in Code) or answered nonsense.
class ETftpError : public Exception {
public:
    ETftpError(AnsiString msg, int code) : Exception(std::move(msg)), Code(code) {}
    const char* ClassName() const noexcept override { return "ETftpError"; }
    int Code;
};

// The packet kinds and the error codes of the protocol.
enum TTftpOpcode : Word { tftpRRQ = 1, tftpWRQ = 2, tftpDATA = 3, tftpACK = 4, tftpERROR = 5 };
enum TTftpErrorCode : Word { tftpErrUndefined = 0, tftpErrNotFound = 1, tftpErrAccess = 2, tftpErrDiskFull = 3,
                             tftpErrIllegal = 4, tftpErrUnknownTid = 5, tftpErrExists = 6, tftpErrNoUser = 7 };
constexpr int TftpBlockSize = 512;

class TTftpClient {
public:
    TTftpClient();
    ~TTftpClient();
    TTftpClient(const TTftpClient&) = delete;
    TTftpClient& operator=(const TTftpClient&) = delete;

    // The server's dotted IPv4 address and request port.
    AnsiString Host;
    Word Port = 69;
    // Milliseconds without a valid answer after which a transfer fails with "Timeout".
    DWord ReceiveTimeout = 4000;
    // Milliseconds after which the last packet is sent again; 0 takes a quarter of the receive time-out.
    DWord RetransmitInterval = 0;

    // Binds the client's socket to a free port; each transfer then binds a new one of its own.
    void Open();
    void Close();
    bool IsOpen() const;

    // Reads the server file into the stream, written from its position on.
    void Get(const AnsiString& remoteName, TStream& destination);
    // Writes the stream, from its position to its end, to the server file.
    void Put(TStream& source, const AnsiString& remoteName);

private:
    struct TPacket;
    // Sends the packet to the server's transfer port (its request port before the first answer).
    void Send(const AnsiString& packet);
    // The next packet of the transfer, resending the last one on each retransmission interval; "Timeout"
    // after the receive time-out. Packets of other peers are refused and skipped; ERROR packets raise.
    TPacket Receive(const AnsiString& resend);
    void Start();

    std::unique_ptr<TUdpSocket> fSocket;
    Word fTransferPort = 0;
};

// Packet builders, also used by the tests' peers.
AnsiString TftpRequest(TTftpOpcode opcode, const AnsiString& fileName);
AnsiString TftpData(Word block, const AnsiString& data);
AnsiString TftpAck(Word block);
AnsiString TftpErrorPacket(Word code, const AnsiString& message);
