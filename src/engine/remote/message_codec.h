#pragma once
// The framing of one client/server message, the same on both sides: a 27-byte header (signature digest,
// total length, compression code, request or result code, payload length), the payload of length-
// prefixed fields, compressed when the sender's level asks for it, and padding up to a multiple of 8;
// with encryption on, bytes 20 to the end are enciphered in whole 8-byte blocks. The codec builds one
// message to send and reads one message received, and refuses a frame that cannot be sound before it
// allocates or copies anything for it.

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
    // The first 16 bytes of a message: the engine's signature digest or that of "VANTOR_SIG".
    bool AcceptsSignature(const Byte* signature) const;
    // A total length that a sound message can have: at least the header, a multiple of 8, within the cap.
    bool AcceptsTotal(Cardinal total) const;
    // Room for a whole message of that total; the caller fills it from the first byte.
    Byte* PrepareReceive(Cardinal total);
    // After the whole message arrived: deciphers, takes the header and inflates the payload (within the
    // cap). A frame whose payload passes the bytes received or inflates past the cap raises
    // ERemoteFrameError; a payload that does not inflate raises 15002.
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

private:
    void GrowSend(std::size_t size);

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
    Cardinal fReceiveTotal = 0;
    Integer fReceivedEnd = 0;
    TMessageHeader fReceived;
    TFieldReader fReader;
    struct TSavedReceive {
        std::vector<Byte> Bytes;
        Cardinal Total = 0;
        TMessageHeader Header;
        Integer Position = 0;
    };
    std::vector<TSavedReceive> fSavedReceive;
};

// Whole chunks: a size rounded up to the next multiple of 65,536.
std::size_t RoundToChunks(std::size_t size);
