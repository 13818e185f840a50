// MD5 message digest (RFC 1321).

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/storage/crypto.h"
#include "engine/storage/md5_steps.h"
#include "engine/storage/md5_wide.h"
#include "platform/rtl/streams.h"

namespace {

using namespace md5_steps;

// Between calls of Update, Buffer holds the bytes that do not yet fill a block. Their number is
// not stored but follows from Count: bits / 8 modulo 64.
struct TMD5Context {
    DWord State[4];
    DWord Count[2]; // message length in bits, low word first
    Byte Buffer[64];
};

// Needs n from 1 to 31, as a shift of a 32-bit word by 32 is undefined. The entries of kShift run
// from 4 to 23.
inline DWord RotateLeft(DWord x, int n) {
    return (x << n) | (x >> (32 - n));
}

// The word of the block at index k, least significant byte first.
inline DWord LoadWord(const Byte* block, int k) {
    DWord word;
    // Copied rather than read through a DWord pointer, because Update hands over blocks inside the
    // caller's data, which may lie at any address.
    std::memcpy(&word, block + 4 * k, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = (word >> 24) | ((word >> 8) & 0xFF00) | ((word << 8) & 0xFF0000) | (word << 24);
    return word;
}

// The scalar side of the Ops parameter of Steps: one message, with additions that wrap at 2^32 as
// the digest needs.
struct TWordOps {
    static DWord Add(DWord a, DWord b) { return a + b; }
    static DWord And(DWord a, DWord b) { return a & b; }
    static DWord Or(DWord a, DWord b) { return a | b; }
    static DWord Xor(DWord a, DWord b) { return a ^ b; }
    static DWord Not(DWord a) { return ~a; }
    static DWord Constant(DWord k) { return k; }
    template <int N> static DWord Rotate(DWord a) { return RotateLeft(a, N); }
};

// The input words are read where they lie; record digests are no secrets, so nothing is cleared after.
void Transform(DWord state[4], const Byte block[64]) {
    DWord x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadWord(block, i);
    // The steps turn and overwrite these copies, while state keeps the old words that must be
    // added at the end.
    DWord a = state[0], b = state[1], c = state[2], d = state[3];
    Steps<0, DWord, TWordOps>(a, b, c, d, x);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void Init(TMD5Context& ctx) {
    std::memset(&ctx, 0, sizeof ctx);
    for (int i = 0; i < 4; ++i)
        ctx.State[i] = kInitial[i];
}

// Completes the block in Buffer first, then transforms whole blocks straight from input and keeps
// the rest. With 10 bytes waiting and 100 arriving, 54 fill the block and the last 46 go to the
// start of Buffer.
void Update(TMD5Context& ctx, const Byte* input, std::size_t length) {
    std::size_t index = (ctx.Count[0] >> 3) & 0x3F;
    // Both halves are joined for the addition so that a carry out of the low word reaches the high
    // one.
    UInt64 bits = (UInt64(ctx.Count[1]) << 32 | ctx.Count[0]) + UInt64(length) * 8;
    ctx.Count[0] = DWord(bits);
    ctx.Count[1] = DWord(bits >> 32);
    std::size_t partLength = 64 - index;
    std::size_t i = 0;
    if (length >= partLength) {
        std::memcpy(&ctx.Buffer[index], input, partLength);
        Transform(ctx.State, ctx.Buffer);
        // The test means that a whole block is left: i + 64 <= length.
        for (i = partLength; i + 63 < length; i += 64)
            Transform(ctx.State, input + i);
        index = 0;
    }
    if (length > i) std::memcpy(&ctx.Buffer[index], input + i, length - i); // input may be null when empty
}

TMD5Digest Final(TMD5Context& ctx) {
    // The length is saved before the padding goes through Update, which would count the padding as
    // message.
    Byte bits[8];
    for (int i = 0; i < 8; ++i)
        bits[i] = Byte((i < 4 ? ctx.Count[0] : ctx.Count[1]) >> (8 * (i % 4)));
    std::size_t index = (ctx.Count[0] >> 3) & 0x3F;
    // Pads to 56 modulo 64, leaving 8 bytes for the length. An index of 10 takes 46 bytes (10 + 46
    // + 8 = 64), an index of 60 takes 60 (128 in all), and 56 takes 64, the most kPadding has to
    // supply.
    std::size_t padLength = index < 56 ? 56 - index : 120 - index;
    static const Byte kPadding[64] = {0x80};
    Update(ctx, kPadding, padLength);
    Update(ctx, bits, 8);
    TMD5Digest digest;
    for (int i = 0; i < 16; ++i)
        digest[i] = Byte(ctx.State[i / 4] >> (8 * (i % 4)));
    std::memset(&ctx, 0, sizeof ctx);
    return digest;
}

} // namespace

TMD5Digest MD5Buffer(const void* data, std::size_t count) {
    TMD5Context ctx;
    Init(ctx);
    Update(ctx, static_cast<const Byte*>(data), count);
    return Final(ctx);
}

#if defined(__SSE2__)
namespace {

// The word operations on four messages at once, one in each 32-bit lane.
struct TLaneOps {
    using TVector = __m128i;
    static constexpr int Lanes = 4;
    static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
    static __m128i And(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
    static __m128i Or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
    static __m128i Xor(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
    // SSE2 has no complement instruction, so the lanes are XORed with all ones.
    static __m128i Not(__m128i a) { return _mm_xor_si128(a, _mm_set1_epi32(-1)); }
    static __m128i Constant(DWord k) { return _mm_set1_epi32(int(k)); }
    // SSE2 has no rotation of 32-bit lanes either, so two shifts are joined. N must be a constant
    // from 1 to 31.
    template <int N> static __m128i Rotate(__m128i a) {
        return _mm_or_si128(_mm_slli_epi32(a, N), _mm_srli_epi32(a, 32 - N));
    }
    // Word k of the four blocks into x[k], lane i from block i: four words of each block at a time,
    // turned round.
    static void Load(const Byte* const* blocks, __m128i x[16]) {
        for (int chunk = 0; chunk < 4; ++chunk) {
            const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[0] + 16 * chunk));
            const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[1] + 16 * chunk));
            const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[2] + 16 * chunk));
            const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[3] + 16 * chunk));
            // With a, b, c, d for the blocks, low01 is a0 b0 a1 b1 and low23 is c0 d0 c1 d1. Their
            // low halves give a0 b0 c0 d0, which is word 0 of the four messages, and their high
            // halves give word 1.
            const __m128i low01 = _mm_unpacklo_epi32(r0, r1), low23 = _mm_unpacklo_epi32(r2, r3);
            const __m128i high01 = _mm_unpackhi_epi32(r0, r1), high23 = _mm_unpackhi_epi32(r2, r3);
            x[4 * chunk] = _mm_unpacklo_epi64(low01, low23);
            x[4 * chunk + 1] = _mm_unpackhi_epi64(low01, low23);
            x[4 * chunk + 2] = _mm_unpacklo_epi64(high01, high23);
            x[4 * chunk + 3] = _mm_unpackhi_epi64(high01, high23);
        }
    }
    // The aligned store needs words on a 16-byte boundary, which the rows of the array in
    // DigestLanes keep.
    static void Store(__m128i value, DWord* words) { _mm_store_si128(reinterpret_cast<__m128i*>(words), value); }
};

} // namespace
#endif

// Takes the widest groups first and leaves the remainder to the narrower ways: 15 messages go as 8
// + 4 + 3 single ones, or as 4 + 4 + 4 + 3 without the wide registers. The lane functions write 16
// bytes per message in one run from digests[i], hence the check of the digest's size.
void MD5Buffers(const Byte* const* data, std::size_t count, std::size_t length, TMD5Digest* digests) {
    static_assert(sizeof(TMD5Digest) == 16);
    std::size_t i = 0;
    if (count >= 8 && MD5WideLanesAvailable())
        for (; i + 8 <= count; i += 8)
            MD5WideLanes(data + i, length, digests[i].data());
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4)
        DigestLanes<TLaneOps>(data + i, length, digests[i].data());
#endif
    for (; i < count; ++i)
        digests[i] = MD5Buffer(data[i], length);
}

TMD5Digest MD5String(const AnsiString& text) {
    return MD5Buffer(text.data(), text.size());
}

AnsiString MD5DigestToString(const TMD5Digest& digest) {
    static const char kHex[] = "0123456789ABCDEF";
    AnsiString result;
    for (Byte b : digest) {
        result += kHex[b >> 4];
        result += kHex[b & 15];
    }
    return result;
}

bool MD5DigestCompare(const TMD5Digest& a, const TMD5Digest& b) {
    return a == b;
}

// Hashes from the beginning wherever the stream stands, and puts the position back on success and
// on failure.
TMD5Digest MD5Stream(TStream& stream) {
    Int64 size = stream.Size();
    Int64 position = stream.Position();
    TMD5Context ctx;
    Init(ctx);
    Byte chunk[4096];
    try {
        stream.Seek(0, soBeginning);
        for (Int64 done = 0; done < size;) {
            Int64 n = stream.Read(chunk, sizeof chunk);
            // A read may bring less than a full chunk, so the loop goes by the bytes received. A
            // stream that ends before the size taken at the start is hashed as far as it goes.
            if (n <= 0) break;
            Update(ctx, chunk, std::size_t(n));
            done += n;
        }
    } catch (...) {
        stream.Seek(position, soBeginning);
        throw;
    }
    stream.Seek(position, soBeginning);
    return Final(ctx);
}

TMD5Digest MD5File(const AnsiString& fileName) {
    // Other users may not write the file while it is being read, so the digest is of one state of
    // it.
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    return MD5Stream(stream);
}
