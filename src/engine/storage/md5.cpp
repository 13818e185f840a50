// MD5 message digest (RFC 1321).

#include <cstring>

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

// One step: a = b + ((a + f + constant + word) <<< shift), then the four words turn.
template <int Step>
inline void Round(DWord& a, DWord& b, DWord& c, DWord& d, DWord f, const DWord* x, int k) {
    const DWord next = b + RotateLeft(a + f + kSine[Step] + x[k], kShift[Step / 16][Step % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
}

// The 64 steps are written out through templates so that every word index, constant and shift is a
// compile-time constant: the digest of each record is computed on every write, so this is hot.
template <int Step>
inline void Steps(DWord& a, DWord& b, DWord& c, DWord& d, const DWord* x) {
    if constexpr (Step < 64) {
        if constexpr (Step < 16)
            Round<Step>(a, b, c, d, (b & c) | (~b & d), x, Step);
        else if constexpr (Step < 32)
            Round<Step>(a, b, c, d, (b & d) | (c & ~d), x, (5 * Step + 1) % 16);
        else if constexpr (Step < 48)
            Round<Step>(a, b, c, d, b ^ c ^ d, x, (3 * Step + 5) % 16);
        else
            Round<Step>(a, b, c, d, c ^ (b | ~d), x, (7 * Step) % 16);
        Steps<Step + 1>(a, b, c, d, x);
    }
}

void Transform(DWord state[4], const Byte block[64]) {
    DWord x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = DWord(block[i * 4]) | DWord(block[i * 4 + 1]) << 8 | DWord(block[i * 4 + 2]) << 16 |
               DWord(block[i * 4 + 3]) << 24;
    DWord a = state[0], b = state[1], c = state[2], d = state[3];
    Steps<0>(a, b, c, d, x);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    std::memset(x, 0, sizeof x);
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
