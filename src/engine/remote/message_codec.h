#pragma once
// The framing of one client/server message, the same on both sides: a 27-byte header (signature digest,
// total length, compression code, request or result code, payload length), the payload of length-
// prefixed fields, compressed when the sender's level asks for it, and padding up to a multiple of 8;
// with encryption on, bytes 20 to the end are enciphered in whole 8-byte blocks. The codec builds one
// message to send and reads one message received, and refuses a frame that cannot be sound before it
// allocates or copies anything for it.

#include <atomic>
#include <vector>

#include "engine/cursor/remote_fields.h"
#include "engine/storage/data_engine.h"
#include "platform/rtl/exceptions.h"

constexpr Integer MessageHeaderSize = 27;
// The span that travels in clear whatever the encryption: signature and total length.
constexpr Integer MessageClearSize = 20;
// Sockets move at most this many bytes per call; buffers grow in such steps and shrink back to one.
constexpr Integer MessageChunkSize = 65536;
constexpr Cardinal DefaultMaxMessageSize = 256u * 1024 * 1024;

// A frame that cannot be a sound message (bad total or payload length, data inflating past the cap):
// the connection that carried it is given up.
class ERemoteFrameError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "ERemoteFrameError"; }
};

// The bytes that the incoming messages of many connections hold together, raw and inflated, counted
// against limits that the owner of the connections gives with each use.
class TByteBudget {
public:
    // Takes the bytes when the total stays within the limit; false (nothing taken) otherwise.
    bool TryTake(std::size_t bytes, std::size_t limit);
    void Give(std::size_t bytes);
    std::size_t Used() const { return fUsed.load(); }

private:
    std::atomic<std::size_t> fUsed{0};
};

// One budget a codec holds its incoming messages against, and the limit it may fill the budget up to.
struct TBudgetUse {
    TByteBudget* Budget = nullptr;
    std::size_t Limit = 0;
};

struct TMessageHeader {
    TMD5Digest Signature{};
    Cardinal TotalLength = 0;
    Byte Compression = 0;
    Word Code = 0;
    Cardinal PayloadLength = 0;

    void Write(Byte* at) const;
    static TMessageHeader Read(const Byte* at);
};

// The level actually used for a payload: small payloads go uncompressed or at level 1 to peers of
// version 4.11 and later; the requested level otherwise.
Byte ActualCompressionLevel(Byte requested, Int64 peerVersion, Cardinal payloadLength);
// The header's compression code for the actual and requested levels, and back.
Byte CompressionCode(Byte actual, Byte requested);
Byte ActualLevelOfCode(Byte code);
Byte RequestedLevelOfCode(Byte code);

class TMessageCodec : public TFieldPacking<TMessageCodec> {
public:
    explicit TMessageCodec(TDataEngine& engine) : fEngine(&engine) {}
    // Gives back what the budgets hold for it.
    ~TMessageCodec();
    TMessageCodec(const TMessageCodec&) = delete;
    TMessageCodec& operator=(const TMessageCodec&) = delete;

    // --- Settings ----------------------------------------------------------------------------------
    Cardinal MaxMessageSize = DefaultMaxMessageSize;
    // The cipher of the connection; none: nothing is enciphered.
    TCipherData* Cipher = nullptr;
    // While set (handshake, first message) messages travel in clear whatever the cipher.
    bool InClear = true;
    Int64 PeerVersion = 0;

    // --- Building ------------------------------------------------------------------------------------
    void BeginPack(Word code);
    void Pack(const void* data, Integer length);
    // Compresses at the level chosen from requestedLevel, fills and writes the header, pads and enciphers.
    void EndPack(Byte requestedLevel);
    Word PackCode() const { return fPackCode; }
    Cardinal PayloadSize() const { return Cardinal(fSendLength - MessageHeaderSize); }
    const Byte* SendData() const { return fSend.data(); }
    Cardinal SendLength() const { return fSendLength; }
    // The header of the last message built, as written before encipherment.
    const TMessageHeader& LastHeader() const { return fLastHeader; }
    // Parks the message being built (a callback or a reconnection goes out in between) and brings back
    // the one parked last.
    void SaveSend();
    void RestoreSend();
    std::size_t SavedSendCount() const { return fSaved.size(); }

    // --- Receiving -------------------------------------------------------------------------------------
    // The budgets the buffers of incoming messages are held against, beyond the one chunk every codec
    // keeps (none: no bound but the message cap). Set before a message is received.
    TBudgetUse Budgets[2];
    // The first 16 bytes of a message: the engine's signature digest or that of "VANTOR_SIG".
    bool AcceptsSignature(const Byte* signature) const;
    // A total length that a sound message can have: at least the header, a multiple of 8, within the cap.
    bool AcceptsTotal(Cardinal total) const;
    // Starts a message of that total; the receive buffer then grows as its bytes arrive (ReceiveRoom).
    void BeginReceive(Cardinal total);
    // Room for count more bytes at offset done of the message begun: the buffer grows to what arrived
    // plus this piece, in whole chunks. None when the budgets cannot hold that: the message is refused,
    // its buffer given back, and the caller reads its remaining bytes into a scratch area of its own;
    // BeginUnpack then raises 11016 for it.
    Byte* ReceiveRoom(Cardinal done, Cardinal count);
    bool ReceiveRefused() const { return fRefused; }
    // Room for a whole message of that total at once (a peer that trusts what it is sent); the caller
    // fills it from the first byte.
    Byte* PrepareReceive(Cardinal total);
    // After the whole message arrived: deciphers, takes the header and inflates the payload (within the
    // cap and the budgets). A frame whose payload passes the bytes received or inflates past the cap
    // raises ERemoteFrameError; a payload that does not inflate raises 15002; a message refused for the
    // budgets (raw or inflated) raises 11016 with its header read.
    void BeginUnpack();
    const TMessageHeader& ReceivedHeader() const { return fReceived; }
    Word ReceivedCode() const { return fReceived.Code; }
    Byte ReceivedRequestedLevel() const { return RequestedLevelOfCode(fReceived.Compression); }
    TFieldReader& Reader() { return fReader; }
    // The readable bytes of the message received: header and inflated payload.
    const Byte* ReceivedData() const { return fReceive.data(); }
    Integer ReceivedEnd() const { return fReceivedEnd; }

    // Parks the message received (a callback's answer is read in between) and brings it back as it was,
    // read position included.
    void SaveReceive();
    void RestoreReceive();

    // Both buffers back to one chunk.
    void ShrinkBuffers();

    // The bytes held against the budgets now: the receive buffer beyond its one chunk, parked messages
    // and the raw payload while it inflates.
    std::size_t HeldBytes() const;

private:
    void GrowSend(std::size_t size);
    // Makes the receive buffer at least size bytes (whole chunks) within the budgets; its allocation grows
    // by doubling up to the chunks of most bytes, so that a large message is copied a few times only.
    // False, with nothing changed, when the budgets cannot hold the larger allocation.
    bool GrowReceive(std::size_t size, std::size_t most);
    // Brings the budgets' charges to what is held now plus extra; false (charges unchanged) when a budget
    // cannot take the increase.
    bool Charge(std::size_t extra = 0);
    [[noreturn]] void RaiseRefused();

    TDataEngine* fEngine;
    std::vector<Byte> fSend;
    Cardinal fSendLength = 0;
    Word fPackCode = 0;
    TMessageHeader fLastHeader;
    struct TSavedSend {
        std::vector<Byte> Bytes;
        Word Code = 0;
    };
    std::vector<TSavedSend> fSaved;
    std::vector<Byte> fReceive;
    // The raw payload while it inflates into fReceive.
    std::vector<Byte> fInflating;
    // What each budget was charged, and which budget that was.
    std::size_t fCharged[2] = {0, 0};
    TByteBudget* fChargedTo[2] = {nullptr, nullptr};
    // The message begun was refused for the budgets: its first bytes (header and the block after it).
    bool fRefused = false;
    Byte fRefusedHead[32] = {};
    Cardinal fReceiveTotal = 0;
    Integer fReceivedEnd = 0;
    TMessageHeader fReceived;
    TFieldReader fReader;
    struct TSavedReceive {
        std::vector<Byte> Bytes;
        Cardinal Total = 0;
        Integer End = 0;
        TMessageHeader Header;
        Integer Position = 0;
    };
    std::vector<TSavedReceive> fSavedReceive;
};

// Whole chunks: a size rounded up to the next multiple of 65,536.
std::size_t RoundToChunks(std::size_t size);
