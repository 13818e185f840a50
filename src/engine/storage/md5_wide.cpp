// Eight MD5 messages side by side in the 256-bit registers of processors that have them. The engine is
// built for processors without them: this file alone is compiled for them (and holds nothing else that
// another file could take its copy of), and MD5Buffers asks the processor before it comes here.

#include "engine/storage/md5_wide.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

bool MD5WideLanesAvailable() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

// The steps are compiled here, for the wider registers, with the rest of this file.
#pragma GCC push_options
#pragma GCC target("avx2")
#include "engine/storage/md5_steps.h"

namespace {

struct TWideOps {
    using TVector = __m256i;
    static constexpr int Lanes = 8;
    static __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
    static __m256i And(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
    static __m256i Or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
    static __m256i Xor(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
    static __m256i Not(__m256i a) { return _mm256_xor_si256(a, _mm256_set1_epi32(-1)); }
    static __m256i Constant(md5_steps::TWord k) { return _mm256_set1_epi32(static_cast<int>(k)); }
    template <int N> static __m256i Rotate(__m256i a) {
        return _mm256_or_si256(_mm256_slli_epi32(a, N), _mm256_srli_epi32(a, 32 - N));
    }
    // Word k of the eight blocks into x[k], lane i from block i: the 128-bit halves hold blocks 0 to 3
    // and 4 to 7, each turned round as four words of four blocks.
    static void Load(const unsigned char* const* blocks, __m256i x[16]) {
        auto pair = [&](int low, int chunk) {
            return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(blocks[low + 4] + 16 * chunk),
                                       reinterpret_cast<const __m128i*>(blocks[low] + 16 * chunk));
        };
        for (int chunk = 0; chunk < 4; ++chunk) {
            const __m256i r0 = pair(0, chunk), r1 = pair(1, chunk), r2 = pair(2, chunk), r3 = pair(3, chunk);
            const __m256i low01 = _mm256_unpacklo_epi32(r0, r1), low23 = _mm256_unpacklo_epi32(r2, r3);
            const __m256i high01 = _mm256_unpackhi_epi32(r0, r1), high23 = _mm256_unpackhi_epi32(r2, r3);
            x[4 * chunk] = _mm256_unpacklo_epi64(low01, low23);
            x[4 * chunk + 1] = _mm256_unpackhi_epi64(low01, low23);
            x[4 * chunk + 2] = _mm256_unpacklo_epi64(high01, high23);
            x[4 * chunk + 3] = _mm256_unpackhi_epi64(high01, high23);
        }
    }
    static void Store(__m256i value, md5_steps::TWord* words) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(words), value);
    }
};

} // namespace

void MD5WideLanes(const unsigned char* const* data, std::size_t length, unsigned char* digests) {
    md5_steps::DigestLanes<TWideOps>(data, length, digests);
}

#pragma GCC pop_options

#else

#include "engine/storage/md5_steps.h"

bool MD5WideLanesAvailable() { return false; }
void MD5WideLanes(const unsigned char* const*, std::size_t, unsigned char*) {}

#endif
