#pragma once
// Private to the MD5 files: the 64 steps of a block and the digests of several messages of one length
// computed side by side, written once for every width of word (one message's words, or a vector with
// one message in each lane). Everything here has internal linkage: md5_wide.cpp compiles it for wider
// registers than the rest of the engine, and its copy must not stand in for this one's.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
namespace md5_steps {

using TWord = std::uint32_t;

constexpr unsigned char kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// floor(abs(sin(i + 1)) * 2^32)
constexpr TWord kSine[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};

// The initial state words A, B, C, D.
constexpr TWord kInitial[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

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
// operations on one word or on several messages' words side by side.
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

// One block of each of Ops::Lanes messages, the words of lane i from blocks[i] (Ops::Load puts word k of
// every block into x[k]).
template <class Ops>
inline void TransformLanes(typename Ops::TVector state[4], const unsigned char* const* blocks) {
    using T = typename Ops::TVector;
    T x[16];
    Ops::Load(blocks, x);
    T a = state[0], b = state[1], c = state[2], d = state[3];
    Steps<0, T, Ops>(a, b, c, d, x);
    state[0] = Ops::Add(state[0], a);
    state[1] = Ops::Add(state[1], b);
    state[2] = Ops::Add(state[2], c);
    state[3] = Ops::Add(state[3], d);
}

// The digests (16 bytes each, one after the other) of Ops::Lanes messages of the same length, computed
// side by side: their dependency chains run together, where one message's steps each wait for the step
// before.
template <class Ops>
void DigestLanes(const unsigned char* const* data, std::size_t length, unsigned char* digests) {
    using T = typename Ops::TVector;
    constexpr int lanes = Ops::Lanes;
    T state[4] = {Ops::Constant(kInitial[0]), Ops::Constant(kInitial[1]), Ops::Constant(kInitial[2]),
                  Ops::Constant(kInitial[3])};
    const unsigned char* blocks[lanes];
    const std::size_t full = length / 64;
    for (std::size_t n = 0; n < full; ++n) {
        for (int lane = 0; lane < lanes; ++lane)
            blocks[lane] = data[lane] + 64 * n;
        TransformLanes<Ops>(state, blocks);
    }
    // The rest of each message, the 0x80 byte, zeros and the length in bits: one or two blocks.
    const std::size_t rest = length % 64;
    const std::size_t tailBlocks = rest < 56 ? 1 : 2;
    alignas(32) unsigned char tails[lanes][128];
    const std::uint64_t bits = std::uint64_t(length) * 8;
    unsigned char lengthBytes[8];
    for (int i = 0; i < 8; ++i)
        lengthBytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    for (int lane = 0; lane < lanes; ++lane) {
        unsigned char* tail = tails[lane];
        if (rest > 0)
            std::memcpy(tail, data[lane] + 64 * full, rest);
        tail[rest] = 0x80;
        std::memset(tail + rest + 1, 0, 64 * tailBlocks - 8 - rest - 1);
        std::memcpy(tail + 64 * tailBlocks - 8, lengthBytes, 8);
    }
    for (std::size_t n = 0; n < tailBlocks; ++n) {
        for (int lane = 0; lane < lanes; ++lane)
            blocks[lane] = tails[lane] + 64 * n;
        TransformLanes<Ops>(state, blocks);
    }
    alignas(32) TWord words[4][lanes];
    for (int w = 0; w < 4; ++w)
        Ops::Store(state[w], words[w]);
    for (int lane = 0; lane < lanes; ++lane)
        for (int i = 0; i < 16; ++i)
            digests[16 * lane + i] = static_cast<unsigned char>(words[i / 4][lane] >> (8 * (i % 4)));
}

} // namespace md5_steps
} // namespace
