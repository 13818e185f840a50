#include "engine/remote/message_codec.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/crypto.h"

namespace {

const TMD5Digest& DefaultSignatureDigest() {
    static const TMD5Digest digest = MD5String("VANTOR_SIG");
    return digest;
}

template <class T>
void Put(Byte* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

template <class T>
T Get(const Byte* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

std::size_t RoundToChunks(std::size_t size) {
    if (size == 0)
        return MessageChunkSize;
    return (size + MessageChunkSize - 1) / MessageChunkSize * MessageChunkSize;
}

// --- Header and compression code ----------------------------------------------------------------------

void TMessageHeader::Write(Byte* at) const {
    std::memcpy(at, Signature.data(), 16);
    Put(at + 16, TotalLength);
    at[20] = Compression;
    Put(at + 21, Code);
    Put(at + 23, PayloadLength);
}

TMessageHeader TMessageHeader::Read(const Byte* at) {
    TMessageHeader header;
    std::memcpy(header.Signature.data(), at, 16);
    header.TotalLength = Get<Cardinal>(at + 16);
    header.Compression = at[20];
    header.Code = Get<Word>(at + 21);
    header.PayloadLength = Get<Cardinal>(at + 23);
    return header;
}

Byte ActualCompressionLevel(Byte requested, Int64 peerVersion, Cardinal payloadLength) {
    if (requested == 0 || peerVersion < 41100)
        return requested;
    if (payloadLength <= 16)
        return 0;
    if (payloadLength <= 1024)
        return 1;
    return requested;
}

Byte CompressionCode(Byte actual, Byte requested) {
    return actual == requested ? actual : Byte(actual + 10 * requested);
}

Byte ActualLevelOfCode(Byte code) { return code < 10 ? code : Byte(code % 10); }

Byte RequestedLevelOfCode(Byte code) { return code < 10 ? code : Byte(code / 10); }

// --- Building ---------------------------------------------------------------------------------------------

void TMessageCodec::GrowSend(std::size_t size) {
    if (fSend.size() < size)
        fSend.resize(RoundToChunks(size), 0);
}

void TMessageCodec::BeginPack(Word code) {
    fPackCode = code;
    GrowSend(MessageHeaderSize);
    fSendLength = MessageHeaderSize;
}

void TMessageCodec::Pack(const void* data, Integer length) {
    if (length < 0)
        length = 0;
    std::size_t end = std::size_t(fSendLength) + 4 + std::size_t(length);
    if (end > MaxMessageSize)
        throw ERemoteFrameError("The message is larger than the largest message allowed");
    GrowSend(end);
    Put(fSend.data() + fSendLength, Cardinal(length));
    if (length > 0)
        std::memcpy(fSend.data() + fSendLength + 4, data, std::size_t(length));
    fSendLength = Cardinal(end);
}

void TMessageCodec::EndPack(Byte requestedLevel) {
    Cardinal payload = fSendLength - MessageHeaderSize;
    Byte actual = ActualCompressionLevel(requestedLevel, PeerVersion, payload);
    if (actual != 0) {
        // Even an empty payload becomes a zlib stream: the receiver inflates whatever the code says.
        std::vector<Byte> compressed;
        fEngine->Compress(fSend.data() + MessageHeaderSize, Integer(payload), actual, compressed);
        payload = Cardinal(compressed.size());
        GrowSend(MessageHeaderSize + std::size_t(payload) + 8);
        std::memcpy(fSend.data() + MessageHeaderSize, compressed.data(), compressed.size());
    }
    TMessageHeader header;
    header.Signature = fEngine->EngineSignatureDigest();
    header.Compression = CompressionCode(actual, requestedLevel);
    header.Code = fPackCode;
    header.PayloadLength = payload;
    header.TotalLength = (MessageHeaderSize + payload + 7) / 8 * 8;
    GrowSend(header.TotalLength);
    std::memset(fSend.data() + MessageHeaderSize + payload, 0, header.TotalLength - MessageHeaderSize - payload);
    header.Write(fSend.data());
    fLastHeader = header;
    fSendLength = header.TotalLength;
    if (Cipher && !InClear)
        fEngine->Encrypt(*Cipher, fSend.data() + MessageClearSize, Integer(fSendLength - MessageClearSize));
}

void TMessageCodec::SaveSend() {
    fSaved.push_back({std::vector<Byte>(fSend.begin(), fSend.begin() + fSendLength), fPackCode});
}

void TMessageCodec::RestoreSend() {
    if (fSaved.empty())
        return;
    TSavedSend saved = std::move(fSaved.back());
    fSaved.pop_back();
    GrowSend(saved.Bytes.size());
    std::copy(saved.Bytes.begin(), saved.Bytes.end(), fSend.begin());
    fSendLength = Cardinal(saved.Bytes.size());
    fPackCode = saved.Code;
}

// --- Receiving ----------------------------------------------------------------------------------------

bool TMessageCodec::AcceptsSignature(const Byte* signature) const {
    return std::memcmp(signature, fEngine->EngineSignatureDigest().data(), 16) == 0 ||
           std::memcmp(signature, DefaultSignatureDigest().data(), 16) == 0;
}

bool TMessageCodec::AcceptsTotal(Cardinal total) const {
    return total >= MessageHeaderSize && total % 8 == 0 && total <= MaxMessageSize;
}

Byte* TMessageCodec::PrepareReceive(Cardinal total) {
    if (!AcceptsTotal(total))
        throw ERemoteFrameError("The message length is not valid");
    if (fReceive.size() < total)
        fReceive.resize(RoundToChunks(total), 0);
    fReceiveTotal = total;
    fReceivedEnd = 0;
    fReader = TFieldReader();
    return fReceive.data();
}

void TMessageCodec::BeginUnpack() {
    Cardinal total = fReceiveTotal;
    if (Cipher && !InClear)
        fEngine->Decrypt(*Cipher, fReceive.data() + MessageClearSize, Integer(total - MessageClearSize));
    fReceived = TMessageHeader::Read(fReceive.data());
    if (fReceived.TotalLength != total || fReceived.PayloadLength > total - MessageHeaderSize)
        throw ERemoteFrameError("The message's payload passes the bytes received");
    Cardinal payload = fReceived.PayloadLength;
    if (ActualLevelOfCode(fReceived.Compression) != 0 && payload > 0) {
        Cardinal room = MaxMessageSize - MessageHeaderSize;
        std::vector<Byte> inflated;
        fEngine->Decompress(fReceive.data() + MessageHeaderSize, Integer(payload), inflated, Integer(room));
        if (inflated.size() > room)
            throw ERemoteFrameError("The message inflates past the largest message allowed");
        if (fReceive.size() < MessageHeaderSize + inflated.size())
            fReceive.resize(RoundToChunks(MessageHeaderSize + inflated.size()), 0);
        std::memcpy(fReceive.data() + MessageHeaderSize, inflated.data(), inflated.size());
        payload = Cardinal(inflated.size());
    }
    fReceivedEnd = Integer(MessageHeaderSize + payload);
    fReader = TFieldReader(fReceive.data(), fReceivedEnd, MessageHeaderSize);
}

void TMessageCodec::SaveReceive() {
    TSavedReceive saved;
    saved.Bytes.assign(fReceive.begin(), fReceive.begin() + fReceivedEnd);
    saved.Total = fReceiveTotal;
    saved.Header = fReceived;
    saved.Position = fReader.Position();
    fSavedReceive.push_back(std::move(saved));
}

void TMessageCodec::RestoreReceive() {
    if (fSavedReceive.empty())
        return;
    TSavedReceive saved = std::move(fSavedReceive.back());
    fSavedReceive.pop_back();
    if (fReceive.size() < saved.Bytes.size())
        fReceive.resize(RoundToChunks(saved.Bytes.size()), 0);
    std::copy(saved.Bytes.begin(), saved.Bytes.end(), fReceive.begin());
    fReceiveTotal = saved.Total;
    fReceived = saved.Header;
    fReceivedEnd = Integer(saved.Bytes.size());
    fReader = TFieldReader(fReceive.data(), fReceivedEnd, saved.Position);
}

void TMessageCodec::ShrinkBuffers() {
    if (fSend.size() != std::size_t(MessageChunkSize)) {
        fSend.assign(MessageChunkSize, 0);
        fSendLength = 0;
    }
    if (fReceive.size() != std::size_t(MessageChunkSize)) {
        std::vector<Byte>(MessageChunkSize, 0).swap(fReceive);
        fReceiveTotal = 0;
        fReceivedEnd = 0;
        fReader = TFieldReader();
    }
}
