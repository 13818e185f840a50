/*
 * Builds and reads framed messages. BeginPack, Pack and EndPack must run in that order: they leave
 * room for the header, append length-prefixed fields, then compress, pad, write the header and
 * encrypt. On the way in, BeginReceive takes the announced length, ReceiveRoom hands out space for
 * the arriving bytes, and BeginUnpack decrypts, checks and inflates them and sets the field reader
 * on the payload. Receive memory beyond one chunk is charged to up to two budgets, and a refused
 * message keeps only its head. Save and restore pairs work as stacks, so one exchange can run
 * inside another.
 */
#include "engine/remote/message_codec.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/crypto.h"
#include "engine/storage/engine_errors.h"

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

bool TByteBudget::TryTake(std::size_t bytes, std::size_t limit) {
    std::size_t used = fUsed.load();
    // A failed exchange reloads used, so the limit is tested again against the newest count.
    // Comparing with limit - bytes avoids an overflowing sum: with limit 100 and 70 used, a
    // request for 40 fails because 70 is over 60.
    do {
        if (bytes > limit || used > limit - bytes)
            return false;
    } while (!fUsed.compare_exchange_weak(used, used + bytes));
    return true;
}

void TByteBudget::Give(std::size_t bytes) {
    fUsed.fetch_sub(bytes);
}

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

// A peer from version 41100 on gets a level fitted to the payload: with 6 requested, 16 bytes go
// uncompressed, 1000 bytes use level 1 and 5000 bytes use level 6. An older peer gets the
// requested level whatever the size.
Byte ActualCompressionLevel(Byte requested, Int64 peerVersion, Cardinal payloadLength) {
    if (requested == 0 || peerVersion < 41100)
        return requested;
    if (payloadLength <= 16)
        return 0;
    if (payloadLength <= 1024)
        return 1;
    return requested;
}

// Both levels share one byte, the requested one as the tens digit: actual 1 with requested 6 gives
// 61, actual 0 gives 60, and equal levels give plain 6. The two functions below undo this, which
// works only while levels are single digits.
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
    // The sum is made in size_t so that it cannot wrap in 32 bits, and it is checked before
    // anything grows or is written. An empty field still takes its four length bytes.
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
        // Compressed data can be longer than its source, so the buffer may have to grow here; the
        // 8 extra bytes leave room for the padding.
        GrowSend(MessageHeaderSize + std::size_t(payload) + 8);
        std::memcpy(fSend.data() + MessageHeaderSize, compressed.data(), compressed.size());
    }
    TMessageHeader header;
    header.Signature = fEngine->EngineSignatureDigest();
    header.Compression = CompressionCode(actual, requestedLevel);
    header.Code = fPackCode;
    header.PayloadLength = payload;
    // The total is rounded up to a multiple of 8, which AcceptsTotal demands: header and payload
    // of 45 bytes give 48. PayloadLength keeps the unpadded size, so the reader can leave the
    // padding out.
    header.TotalLength = (MessageHeaderSize + payload + 7) / 8 * 8;
    GrowSend(header.TotalLength);
    std::memset(fSend.data() + MessageHeaderSize + payload, 0, header.TotalLength - MessageHeaderSize - payload);
    header.Write(fSend.data());
    fLastHeader = header;
    fSendLength = header.TotalLength;
    // Encryption comes last because it also covers any header bytes from MessageClearSize on.
    // fLastHeader keeps a readable copy.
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

// The budgets are shared counters, so what this codec still holds must be given back, and they
// must outlive it.
TMessageCodec::~TMessageCodec() {
    for (std::size_t i = 0; i < 2; ++i)
        if (fChargedTo[i])
            fChargedTo[i]->Give(fCharged[i]);
}

std::size_t TMessageCodec::HeldBytes() const {
    // Every codec keeps one chunk to receive into: only what grows beyond it is held against the budgets.
    auto grown = [](const std::vector<Byte>& buffer) {
        // Capacity counts rather than size, as reserved memory is held too. A buffer larger than
        // one chunk counts in full.
        return buffer.capacity() > std::size_t(MessageChunkSize) ? buffer.capacity() : 0;
    };
    std::size_t held = grown(fReceive) + grown(fInflating);
    for (const TSavedReceive& saved : fSavedReceive)
        held += grown(saved.Bytes);
    return held;
}

// Brings the charge on both budgets to the bytes held plus extra, or returns false with the
// amounts charged unchanged. If the first budget grants its share and the second refuses, the
// first gets that share back. Without extra it settles the charge after memory was freed.
bool TMessageCodec::Charge(std::size_t extra) {
    const std::size_t target = HeldBytes() + extra;
    for (std::size_t i = 0; i < 2; ++i) {
        TByteBudget* budget = Budgets[i].Budget;
        // A budget no longer in use (a connection that logged in) gets back all it held for this codec.
        if (fChargedTo[i] != budget) {
            if (fChargedTo[i])
                fChargedTo[i]->Give(fCharged[i]);
            fCharged[i] = 0;
            fChargedTo[i] = budget;
        }
    }
    // What each budget must take more; a refusal takes back what the others took.
    std::size_t taken[2] = {0, 0};
    for (std::size_t i = 0; i < 2; ++i) {
        if (!fChargedTo[i] || target <= fCharged[i])
            continue;
        if (!fChargedTo[i]->TryTake(target - fCharged[i], Budgets[i].Limit)) {
            for (std::size_t j = 0; j < i; ++j)
                if (taken[j])
                    fChargedTo[j]->Give(taken[j]);
            return false;
        }
        taken[i] = target - fCharged[i];
    }
    for (std::size_t i = 0; i < 2; ++i) {
        if (!fChargedTo[i])
            continue;
        if (target < fCharged[i])
            fChargedTo[i]->Give(fCharged[i] - target);
        fCharged[i] = target;
    }
    return true;
}

bool TMessageCodec::GrowReceive(std::size_t size, std::size_t most) {
    size = RoundToChunks(size);
    if (size <= fReceive.size())
        return true;
    if (size > fReceive.capacity()) {
        // Capacity doubles to keep moves few, but not past what the largest expected size needs:
        // from 4 chunks, with 5 wanted and at most 6 expected, it becomes 6.
        std::size_t capacity =
            std::max(size, std::min(2 * fReceive.capacity(), RoundToChunks(std::max(most, size))));
        // While the bytes move to the larger allocation, both are held.
        if (!Charge(capacity))
            return false;
        fReceive.reserve(capacity);
        Charge();
    }
    fReceive.resize(size, 0);
    return true;
}

void TMessageCodec::BeginReceive(Cardinal total) {
    if (!AcceptsTotal(total))
        throw ERemoteFrameError("The message length is not valid");
    fReceiveTotal = total;
    fReceivedEnd = 0;
    fReader = TFieldReader();
    fRefused = false;
    if (fReceive.size() < std::size_t(MessageChunkSize))
        fReceive.resize(MessageChunkSize, 0);
}

// The pointer holds only until the buffer grows again, so room must be asked for anew with each
// piece. After a refusal the answer stays null until BeginReceive.
Byte* TMessageCodec::ReceiveRoom(Cardinal done, Cardinal count) {
    if (fRefused || std::size_t(done) + count > fReceiveTotal)
        return nullptr;
    if (!GrowReceive(std::size_t(done) + count, fReceiveTotal)) {
        // The header and the block after it stay, to answer the message; the rest is given back.
        std::memcpy(fRefusedHead, fReceive.data(), sizeof fRefusedHead);
        fRefused = true;
        ShrinkBuffers();
        return nullptr;
    }
    return fReceive.data() + done;
}

Byte* TMessageCodec::PrepareReceive(Cardinal total) {
    BeginReceive(total);
    if (fReceive.size() < total)
        fReceive.resize(RoundToChunks(total), 0);
    return fReceive.data();
}

void TMessageCodec::RaiseRefused() {
    fEngine->RaiseError(VANTOR_OSENOMEM);
}

void TMessageCodec::BeginUnpack() {
    Cardinal total = fReceiveTotal;
    if (fRefused) {
        // Only the header is read: its request code tells how to answer.
        Byte head[sizeof fRefusedHead];
        // The kept head is still encrypted, so a copy is decrypted. fReceived is filled before the
        // error is raised, so the request code is available to whoever handles it.
        std::memcpy(head, fRefusedHead, sizeof head);
        if (Cipher && !InClear)
            fEngine->Decrypt(*Cipher, head + MessageClearSize, 8);
        fReceived = TMessageHeader::Read(head);
        fReceivedEnd = 0;
        fReader = TFieldReader();
        fRefused = false;
        RaiseRefused();
    }
    if (Cipher && !InClear)
        fEngine->Decrypt(*Cipher, fReceive.data() + MessageClearSize, Integer(total - MessageClearSize));
    fReceived = TMessageHeader::Read(fReceive.data());
    // The header can be read only after decryption, and its total must equal the length the
    // message was received with. The subtraction cannot wrap, because BeginReceive refused totals
    // shorter than a header.
    if (fReceived.TotalLength != total || fReceived.PayloadLength > total - MessageHeaderSize)
        throw ERemoteFrameError("The message's payload passes the bytes received");
    Cardinal payload = fReceived.PayloadLength;
    if (ActualLevelOfCode(fReceived.Compression) != 0 && payload > 0) {
        // The raw message moves aside and the payload inflates behind the header, step by step within
        // the cap and the budgets.
        const std::size_t room = MaxMessageSize - MessageHeaderSize;
        fInflating.swap(fReceive);
        std::vector<Byte>(MessageChunkSize, 0).swap(fReceive);
        std::memcpy(fReceive.data(), fInflating.data(), MessageHeaderSize);
        // The destructor frees the raw message and settles the charge on every way out, exceptions
        // included.
        struct TDropRaw {
            TMessageCodec& Codec;
            ~TDropRaw() {
                std::vector<Byte>().swap(Codec.fInflating);
                Codec.Charge();
            }
        } dropRaw{*this};
        // The output grows in whole chunks within the budgets; the inflation fills it piece by piece.
        std::size_t chunks = MessageChunkSize;
        bool held = fEngine->DecompressInSteps(
            fInflating.data() + MessageHeaderSize, Integer(payload), fReceive, MessageHeaderSize, Integer(room),
            [&](std::size_t size) {
                if (size <= chunks)
                    return true;
                std::size_t length = fReceive.size();
                // The one byte above the cap lets an oversized result show itself as inflated >
                // room.
                if (!GrowReceive(size, MessageHeaderSize + room + 1))
                    return false;
                chunks = fReceive.size();
                // The inflated length is later taken from the vector's size, so the size set by
                // GrowReceive is undone and only its capacity stays.
                fReceive.resize(length);
                return true;
            });
        std::size_t inflated = fReceive.size() - MessageHeaderSize;
        if (held && inflated > room)
            throw ERemoteFrameError("The message inflates past the largest message allowed");
        fReceive.resize(RoundToChunks(fReceive.size()), 0);
        if (!held)
            RaiseRefused();
        payload = Cardinal(inflated);
    }
    fReceivedEnd = Integer(MessageHeaderSize + payload);
    fReader = TFieldReader(fReceive.data(), fReceivedEnd, MessageHeaderSize);
}

void TMessageCodec::SaveReceive() {
    // The buffer itself is parked (its charge stays with it); receiving goes on in a fresh chunk.
    TSavedReceive saved;
    saved.Bytes.swap(fReceive);
    saved.Total = fReceiveTotal;
    saved.End = fReceivedEnd;
    saved.Header = fReceived;
    // The reader refers to the buffer, so only its position is saved, and RestoreReceive builds a
    // new reader from it.
    saved.Position = fReader.Position();
    fSavedReceive.push_back(std::move(saved));
    fReceive.assign(MessageChunkSize, 0);
    fReceivedEnd = 0;
    fReader = TFieldReader();
}

void TMessageCodec::RestoreReceive() {
    if (fSavedReceive.empty())
        return;
    TSavedReceive saved = std::move(fSavedReceive.back());
    fSavedReceive.pop_back();
    fReceive.swap(saved.Bytes);
    fReceiveTotal = saved.Total;
    fReceived = saved.Header;
    fReceivedEnd = saved.End;
    fReader = TFieldReader(fReceive.data(), fReceivedEnd, saved.Position);
    saved.Bytes = {};
    Charge();
}

// Receive memory is charged by capacity, so a fresh vector is swapped in; assign would keep the
// large allocation. Replaced buffers lose their message, so nothing in them may still be needed.
void TMessageCodec::ShrinkBuffers() {
    if (fSend.size() != std::size_t(MessageChunkSize)) {
        fSend.assign(MessageChunkSize, 0);
        fSendLength = 0;
    }
    if (fReceive.size() != std::size_t(MessageChunkSize) || fReceive.capacity() != std::size_t(MessageChunkSize)) {
        std::vector<Byte>(MessageChunkSize, 0).swap(fReceive);
        fReceiveTotal = 0;
        fReceivedEnd = 0;
        fReader = TFieldReader();
    }
    Charge();
}
