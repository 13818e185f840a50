#include "engine/storage/records_bitmap.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/storage/engine_conversions.h"

TRecordsBitmap::~TRecordsBitmap() {
    ResizeBitmap(0);
}

void TRecordsBitmap::ResizeBitmap(Integer bytes) {
    Byte* storage = reinterpret_cast<Byte*>(fWords);
    ResizeBuffer(bytes, storage, fStorageSize, false);
    fWords = reinterpret_cast<DWord*>(storage);
}

void TRecordsBitmap::SetNumOfBits(Integer n) {
    if (n == fNumOfBits) return;
    fNumOfBits = n;
    fNumOfWords = (n + 31) / 32;
    fAllocatedBits = fNumOfWords * 32;
    fRemainder = n % 32;
    ResizeBitmap(fNumOfWords * 4);
    ClearUnusedBits();
}

// Clears every bit above the number of bits, in the last word and in any storage kept beyond it.
void TRecordsBitmap::ClearUnusedBits() {
    if (fNumOfWords > 0) fWords[fNumOfWords - 1] &= LastWordMask();
    Integer storedWords = fStorageSize / 4;
    if (storedWords > fNumOfWords)
        std::memset(fWords + fNumOfWords, 0, std::size_t(storedWords - fNumOfWords) * 4);
}

Integer TRecordsBitmap::GetTotalBitsSet() const {
    Integer total = 0;
    for (Integer i = 0; i < fNumOfWords; ++i) {
        DWord w = fWords[i];
        total += w == 0 ? 0 : w == ~DWord(0) ? 32 : std::popcount(w);
    }
    return total;
}

bool TRecordsBitmap::GetNextBitsSet(Integer& n, Integer count) const {
    Integer bit = n + 1;
    if (bit < 1) bit = 1;
    if (count == 1) {
        // The next set bit, the common step of a walk: empty words are passed over two at a time.
        if (bit > fNumOfBits) return false;
        Integer index = (bit - 1) >> 5;
        const DWord first = fWords[index] >> ((bit - 1) & 31);
        if (first != 0) {
            bit += std::countr_zero(first);
        } else {
            ++index;
            for (std::uint64_t pair = 0; index + 1 < fNumOfWords; index += 2) {
                std::memcpy(&pair, fWords + index, sizeof pair);
                if (pair != 0) break;
            }
            while (index < fNumOfWords && fWords[index] == 0)
                ++index;
            if (index >= fNumOfWords) return false;
            bit = index * 32 + std::countr_zero(fWords[index]) + 1;
        }
        if (bit > fNumOfBits) return false;
        n = bit;
        return true;
    }
    while (bit <= fNumOfBits) {
        DWord word = fWords[(bit - 1) >> 5] >> ((bit - 1) & 31);
        if (word == 0) {
            bit = (((bit - 1) >> 5) + 1) * 32 + 1; // skip the rest of an empty word
            continue;
        }
        Integer inWord = std::popcount(word);
        if (inWord < count) {
            count -= inWord;
            bit = (((bit - 1) >> 5) + 1) * 32 + 1;
            continue;
        }
        for (;; ++bit, word >>= 1) {
            if ((word & 1) && --count == 0) {
                n = bit;
                return true;
            }
        }
    }
    return false;
}

bool TRecordsBitmap::GetPreviousBitsSet(Integer& n, Integer count) const {
    Integer bit = std::min(n - 1, fNumOfBits);
    while (bit >= 1) {
        Integer index = (bit - 1) >> 5;
        Integer offset = (bit - 1) & 31;
        DWord word = fWords[index] & (offset == 31 ? ~DWord(0) : (DWord(1) << (offset + 1)) - 1);
        Integer inWord = std::popcount(word);
        if (inWord < count) {
            count -= inWord;
            bit = index * 32;
            continue;
        }
        for (;; --bit) {
            if ((word >> ((bit - 1) & 31)) & 1) {
                if (--count == 0) {
                    n = bit;
                    return true;
                }
            }
        }
    }
    return false;
}

void TRecordsBitmap::AndBits(const TRecordsBitmap& other) {
    for (Integer i = 0; i < fNumOfWords; ++i)
        fWords[i] &= other.fWords[i];
}

void TRecordsBitmap::OrBits(const TRecordsBitmap& other) {
    for (Integer i = 0; i < fNumOfWords; ++i)
        fWords[i] |= other.fWords[i];
    ClearUnusedBits();
}

void TRecordsBitmap::XorBits(const TRecordsBitmap& other) {
    for (Integer i = 0; i < fNumOfWords; ++i)
        fWords[i] ^= other.fWords[i];
    ClearUnusedBits();
}

void TRecordsBitmap::NotBits() {
    for (Integer i = 0; i < fNumOfWords; ++i)
        fWords[i] = ~fWords[i];
    ClearUnusedBits();
}

void TRecordsBitmap::ClearBits() {
    if (fNumOfWords > 0) std::memset(fWords, 0, std::size_t(fNumOfWords) * 4);
}

void TRecordsBitmap::SetBits() {
    if (fNumOfWords > 0) std::memset(fWords, 0xFF, std::size_t(fNumOfWords) * 4);
    ClearUnusedBits();
}

void TRecordsBitmap::Assign(const TRecordsBitmap& other) {
    SetNumOfBits(other.fNumOfBits);
    Integer bytes = std::min(fStorageSize, other.fStorageSize);
    if (bytes > 0) std::memcpy(fWords, other.fWords, std::size_t(bytes));
    ClearUnusedBits();
}
