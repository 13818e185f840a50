// MD5 message digest (RFC 1321).

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/storage/crypto.h"
#include "platform/rtl/streams.h"

namespace {

struct TMD5Context {
    DWord State[4];
    DWord Count[2]; // message length in bits, low word first
    Byte Buffer[64];
};

constexpr Byte kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// floor(abs(sin(i + 1)) * 2^32)
constexpr DWord kSine[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};

inline DWord RotateLeft(DWord x, int n) {
    return (x << n) | (x >> (32 - n));
}

// The word of the block at index k, least significant byte first.
inline DWord LoadWord(const Byte* block, int k) {
    DWord word;
    std::memcpy(&word, block + 4 * k, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = (word >> 24) | ((word >> 8) & 0xFF00) | ((word << 8) & 0xFF0000) | (word << 24);
    return word;
}

// The message word that step Step adds.
template <int Step>
constexpr int WordIndex() {
    if constexpr (Step < 16)
        return Step;
    else if constexpr (Step < 32)
        return (5 * Step + 1) % 16;
    else if constexpr (Step < 48)
        return (3 * Step + 5) % 16;
    else
        return (7 * Step) % 16;
}

// The four round functions, each written with as few operations after b as the round allows:
// (b & c) | (~b & d) is d ^ (b & (c ^ d)), and (b & d) | (c & ~d) is c ^ (d & (b ^ c)).
template <int Step, class T, class Ops>
inline T RoundFunction(const T& b, const T& c, const T& d) {
    if constexpr (Step < 16)
        return Ops::Xor(d, Ops::And(b, Ops::Xor(c, d)));
    else if constexpr (Step < 32)
        return Ops::Xor(c, Ops::And(d, Ops::Xor(b, c)));
    else if constexpr (Step < 48)
        return Ops::Xor(Ops::Xor(b, c), d);
    else
        return Ops::Xor(c, Ops::Or(b, Ops::Not(d)));
}

// One step: a = b + ((a + f + constant + word) <<< shift), then the four words turn. The 64 steps are
// written out through templates so that every word index, constant and shift is a compile-time
// constant: the digest of each record is computed on every write, so this is hot. Ops gives the
// operations on one word (T = DWord) or on several messages' words side by side.
template <int Step, class T, class Ops>
inline void Steps(T& a, T& b, T& c, T& d, const T* x) {
    if constexpr (Step < 64) {
        const T f = RoundFunction<Step, T, Ops>(b, c, d);
        const T sum = Ops::Add(Ops::Add(a, f), Ops::Add(x[WordIndex<Step>()], Ops::Constant(kSine[Step])));
        const T next = Ops::Add(b, Ops::template Rotate<kShift[Step / 16][Step % 4]>(sum));
        a = d;
        d = c;
        c = b;
        b = next;
        Steps<Step + 1, T, Ops>(a, b, c, d, x);
    }
}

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
    DWord a = state[0], b = state[1], c = state[2], d = state[3];
    Steps<0, DWord, TWordOps>(a, b, c, d, x);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void Init(TMD5Context& ctx) {
    std::memset(&ctx, 0, sizeof ctx);
    ctx.State[0] = 0x67452301;
    ctx.State[1] = 0xEFCDAB89;
    ctx.State[2] = 0x98BADCFE;
    ctx.State[3] = 0x10325476;
}

void Update(TMD5Context& ctx, const Byte* input, std::size_t length) {
    std::size_t index = (ctx.Count[0] >> 3) & 0x3F;
    UInt64 bits = (UInt64(ctx.Count[1]) << 32 | ctx.Count[0]) + UInt64(length) * 8;
    ctx.Count[0] = DWord(bits);
    ctx.Count[1] = DWord(bits >> 32);
    std::size_t partLength = 64 - index;
    std::size_t i = 0;
    if (length >= partLength) {
        std::memcpy(&ctx.Buffer[index], input, partLength);
        Transform(ctx.State, ctx.Buffer);
        for (i = partLength; i + 63 < length; i += 64)
            Transform(ctx.State, input + i);
        index = 0;
    }
    if (length > i) std::memcpy(&ctx.Buffer[index], input + i, length - i); // input may be null when empty
}

TMD5Digest Final(TMD5Context& ctx) {
    Byte bits[8];
    for (int i = 0; i < 8; ++i)
        bits[i] = Byte((i < 4 ? ctx.Count[0] : ctx.Count[1]) >> (8 * (i % 4)));
    std::size_t index = (ctx.Count[0] >> 3) & 0x3F;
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
    static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
    static __m128i And(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
    static __m128i Or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
    static __m128i Xor(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
    static __m128i Not(__m128i a) { return _mm_xor_si128(a, _mm_set1_epi32(-1)); }
    static __m128i Constant(DWord k) { return _mm_set1_epi32(int(k)); }
    template <int N> static __m128i Rotate(__m128i a) {
        return _mm_or_si128(_mm_slli_epi32(a, N), _mm_srli_epi32(a, 32 - N));
    }
};

// One block of each of four messages: word k of the four blocks goes into x[k], lane i from block i.
void TransformLanes(__m128i state[4], const Byte* const blocks[4]) {
    __m128i x[16];
    for (int chunk = 0; chunk < 4; ++chunk) {
        const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[0] + 16 * chunk));
        const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[1] + 16 * chunk));
        const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[2] + 16 * chunk));
        const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[3] + 16 * chunk));
        const __m128i low01 = _mm_unpacklo_epi32(r0, r1), low23 = _mm_unpacklo_epi32(r2, r3);
        const __m128i high01 = _mm_unpackhi_epi32(r0, r1), high23 = _mm_unpackhi_epi32(r2, r3);
        x[4 * chunk] = _mm_unpacklo_epi64(low01, low23);
        x[4 * chunk + 1] = _mm_unpackhi_epi64(low01, low23);
        x[4 * chunk + 2] = _mm_unpacklo_epi64(high01, high23);
        x[4 * chunk + 3] = _mm_unpackhi_epi64(high01, high23);
    }
    __m128i a = state[0], b = state[1], c = state[2], d = state[3];
    Steps<0, __m128i, TLaneOps>(a, b, c, d, x);
    state[0] = _mm_add_epi32(state[0], a);
    state[1] = _mm_add_epi32(state[1], b);
    state[2] = _mm_add_epi32(state[2], c);
    state[3] = _mm_add_epi32(state[3], d);
}

// The digests of four messages of the same length. Their dependency chains run side by side, where
// one message's steps each wait for the step before.
void MD5Lanes(const Byte* const data[4], std::size_t length, TMD5Digest* digests) {
    __m128i state[4] = {_mm_set1_epi32(int(0x67452301)), _mm_set1_epi32(int(0xEFCDAB89)),
                        _mm_set1_epi32(int(0x98BADCFE)), _mm_set1_epi32(int(0x10325476))};
    const Byte* blocks[4];
    const std::size_t full = length / 64;
    for (std::size_t n = 0; n < full; ++n) {
        for (int lane = 0; lane < 4; ++lane)
            blocks[lane] = data[lane] + 64 * n;
        TransformLanes(state, blocks);
    }
    // The rest of each message, the 0x80 byte, zeros and the length in bits: one or two blocks.
    const std::size_t rest = length % 64;
    const std::size_t tailBlocks = rest < 56 ? 1 : 2;
    alignas(16) Byte tails[4][128];
    const UInt64 bits = UInt64(length) * 8;
    for (int lane = 0; lane < 4; ++lane) {
        Byte* tail = tails[lane];
        if (rest > 0)
            std::memcpy(tail, data[lane] + 64 * full, rest);
        tail[rest] = 0x80;
        std::memset(tail + rest + 1, 0, 64 * tailBlocks - 8 - rest - 1);
        for (int i = 0; i < 8; ++i)
            tail[64 * tailBlocks - 8 + i] = Byte(bits >> (8 * i));
    }
    for (std::size_t n = 0; n < tailBlocks; ++n) {
        for (int lane = 0; lane < 4; ++lane)
            blocks[lane] = tails[lane] + 64 * n;
        TransformLanes(state, blocks);
    }
    alignas(16) DWord words[4][4];
    for (int w = 0; w < 4; ++w)
        _mm_store_si128(reinterpret_cast<__m128i*>(words[w]), state[w]);
    for (int lane = 0; lane < 4; ++lane)
        for (int i = 0; i < 16; ++i)
            digests[lane][std::size_t(i)] = Byte(words[i / 4][lane] >> (8 * (i % 4)));
}

} // namespace
#endif

void MD5Buffers(const Byte* const* data, std::size_t count, std::size_t length, TMD5Digest* digests) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4)
        MD5Lanes(data + i, length, digests + i);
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
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    return MD5Stream(stream);
}
