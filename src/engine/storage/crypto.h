#pragma once
// The engine's cryptographic primitives: the MD5 digest and the Blowfish block cipher in
// cipher-block-chaining mode, as plain functions over state that the caller owns, plus the keyed byte
// scrambler that the old table formats stored their data with.

#include <array>
#include <cstddef>

#include "platform/rtl/types.h"

class TStream;

// 16 bytes: state words A, B, C, D, each least significant byte first.
using TMD5Digest = std::array<Byte, 16>;

TMD5Digest MD5Buffer(const void* data, std::size_t count);
// The digests of count buffers of the same length, each the one MD5Buffer gives; several are computed
// side by side, which costs less per buffer than one after the other.
void MD5Buffers(const Byte* const* data, std::size_t count, std::size_t length, TMD5Digest* digests);
TMD5Digest MD5String(const AnsiString& text);
// Digest of the whole stream from its first byte; the stream's position is restored afterwards.
TMD5Digest MD5Stream(TStream& stream);
// Digest of a file's contents; raises the file stream's open error when it cannot be opened.
TMD5Digest MD5File(const AnsiString& fileName);
// 32 upper-case hexadecimal digits.
AnsiString MD5DigestToString(const TMD5Digest& digest);
bool MD5DigestCompare(const TMD5Digest& a, const TMD5Digest& b);

// Keyed Blowfish state with its chaining vector (4,184 bytes).
struct TBlowfishData {
    Byte InitVector[8];
    Byte ChainVector[8];
    DWord SBoxes[4][256];
    DWord PArray[18];
};
static_assert(sizeof(TBlowfishData) == 4184);

// Builds the key schedule; a null initVector means zero.
void BFInit(TBlowfishData& data, const void* key, int keyLength, const Byte* initVector);
// One 8-byte block in chaining mode; input and output may be the same block.
void BFEncrypt(TBlowfishData& data, const void* input, void* output);
void BFDecrypt(TBlowfishData& data, const void* input, void* output);
void BFReset(TBlowfishData& data);
// Known-answer self test.
bool BFTest();

// The old formats' scrambler; each is its own inverse.
void V123EncryptBuffer(void* buffer, std::size_t length, Byte key1, Byte key2);
void V123DecryptBuffer(void* buffer, std::size_t length, Byte key1, Byte key2);
