/*
 * Implements the record set as 32-bit words in one of three states: empty window, partial window,
 * or every bit set. Storage outside the window, and all of it under the full mark, may hold
 * leftovers, so a word must be cleared or written before the window takes it in. Set operations
 * therefore settle the window first, then combine words, and finally mask the last word where bits
 * above the end could have appeared. Counting and searching depend on that masking, and skip
 * whatever lies outside the window.
 */
#include "engine/storage/records_bitmap.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Set bits of a word by halves, quarters and bytes: the build targets processors without a population
// count instruction, where the library's routine would cost a call per word.
inline Integer CountBits(std::uint32_t w) {
    // Each pair of bits becomes its own count: 11 turns into 10, which is 2.
    w = w - ((w >> 1) & 0x55555555u);
    w = (w & 0x33333333u) + ((w >> 2) & 0x33333333u);
    w = (w + (w >> 4)) & 0x0F0F0F0Fu;
    // The multiplication sums the four byte counts into the top byte; the largest sum, 32, fits.
    return Integer((w * 0x01010101u) >> 24);
}

inline Integer CountBits64(std::uint64_t w) {
    w = w - ((w >> 1) & 0x5555555555555555ull);
    w = (w & 0x3333333333333333ull) + ((w >> 2) & 0x3333333333333333ull);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return Integer((w * 0x0101010101010101ull) >> 56);
}

} // namespace

TRecordsBitmap::~TRecordsBitmap() {
    delete[] fWords;
}

// New storage is left uninitialized except for the window, which is copied to the same indexes.
// Under the full mark the storage holds nothing worth copying, so SetNumOfBits materializes before
// growing.
void TRecordsBitmap::Reserve(Integer words) {
    if (words <= fCapacity) return;
    auto* grown = new DWord[std::size_t(words)];
    if (fHigh > fLow) std::memcpy(grown + fLow, fWords + fLow, std::size_t(fHigh - fLow) * 4);
    delete[] fWords;
    fWords = grown;
    fCapacity = words;
}

void TRecordsBitmap::MaskLastWord() {
    // If the window ends before the last word, that word already counts as 0 and its storage is
    // left alone. With 40 bits the mask keeps the low 8 bits of the second word.
    if (!fFull && fNumOfWords > 0 && fHigh == fNumOfWords) fWords[fNumOfWords - 1] &= LastWordMask();
}

void TRecordsBitmap::SetNumOfBits(Integer n) {
    if (n == fNumOfBits) return;
    if (n <= 0) {
        delete[] fWords;
        fWords = nullptr;
        fCapacity = fNumOfBits = fNumOfWords = fRemainder = fLow = fHigh = 0;
        fFull = false;
        return;
    }
    // Bits gained are 0: a full bitmap that grows keeps its old bits only.
    if (fFull && n > fNumOfBits) Materialize();
    // 100 bits take 4 words, with a remainder of 4. Growth does not widen the window, so the added
    // words read as 0 without being written.
    const Integer words = (n + 31) / 32;
    Reserve(words);
    fNumOfBits = n;
    fNumOfWords = words;
    fRemainder = n % 32;
    // Still full here only when shrinking, where the mark stays true for the smaller size.
    if (fFull) {
        fHigh = words;
        return;
    }
    fHigh = std::min(fHigh, words);
    // A window cut away entirely is reset to 0, 0, since other methods recognize an empty one by
    // equal ends.
    if (fLow >= fHigh) fLow = fHigh = 0;
    MaskLastWord();
}

void TRecordsBitmap::ClearWords(Integer from, Integer to) {
    if (to > from) std::memset(fWords + from, 0, std::size_t(to - from) * 4);
}

// The window stays one contiguous run, so the gap is cleared too: [10, 12) covering [2, 4) clears
// words 2 to 9 and becomes [2, 12).
void TRecordsBitmap::Cover(Integer low, Integer high) {
    if (fLow == fHigh) {
        fLow = low;
        fHigh = high;
        ClearWords(fLow, fHigh);
        return;
    }
    if (low < fLow) {
        ClearWords(low, fLow);
        fLow = low;
    }
    if (high > fHigh) {
        ClearWords(fHigh, high);
        fHigh = high;
    }
}

// Taking word 8 into the window [3, 5) clears words 5 to 8 and gives [3, 9).
void TRecordsBitmap::Widen(Integer index) {
    if (fLow == fHigh) {
        fWords[index] = 0;
        fLow = index;
        fHigh = index + 1;
    } else if (index < fLow) {
        ClearWords(index, fLow);
        fLow = index;
    } else if (index >= fHigh) {
        ClearWords(fHigh, index + 1);
        fHigh = index + 1;
    }
}

void TRecordsBitmap::Materialize() {
    if (!fFull) return;
    // Lowered before the masking below, because MaskLastWord does nothing while the mark is up.
    fFull = false;
    if (fNumOfWords > 0) std::memset(fWords, 0xFF, std::size_t(fNumOfWords) * 4);
    fLow = 0;
    fHigh = fNumOfWords;
    MaskLastWord();
}

Integer TRecordsBitmap::GetTotalBitsSet() const {
    if (fFull) return fNumOfBits;
    Integer total = 0;
    Integer i = fLow;
    for (; i + 1 < fHigh; i += 2) {
        std::uint64_t pair;
        // Copied rather than read through a cast pointer, as fLow may be odd and the pair then not
        // aligned to 8 bytes.
        std::memcpy(&pair, fWords + i, sizeof pair);
        if (pair != 0) total += CountBits64(pair);
    }
    if (i < fHigh) total += CountBits(fWords[i]);
    return total;
}

// Leaves n unchanged when it returns false. Starting with n at 0 finds the first member.
bool TRecordsBitmap::GetNextBitsSet(Integer& n, Integer count) const {
    Integer bit = std::max<Integer>(n + 1, 1);
    if (count < 1) count = 1;
    if (fFull) {
        // From n = 10 with count 3, the members 11, 12, 13 give 13.
        const Integer found = bit + count - 1;
        if (found > fNumOfBits) return false;
        n = found;
        return true;
    }
    if (fLow == fHigh) return false;
    bit = std::max<Integer>(bit, fLow * 32 + 1);
    const Integer last = std::min<Integer>(fNumOfBits, fHigh * 32);
    if (bit > last) return false;
    Integer index = (bit - 1) >> 5;
    // Shifted so that its lowest bit stands for number bit; a count of trailing zeros is then the
    // distance to add.
    DWord word = fWords[index] >> ((bit - 1) & 31);
    if (count == 1) {
        // The next set bit, the common step of a walk: empty words are passed over two at a time.
        if (word != 0) {
            bit += std::countr_zero(word);
        } else {
            ++index;
            for (std::uint64_t pair = 0; index + 1 < fHigh; index += 2) {
                std::memcpy(&pair, fWords + index, sizeof pair);
                if (pair != 0) break;
            }
            while (index < fHigh && fWords[index] == 0)
                ++index;
            if (index >= fHigh) return false;
            bit = index * 32 + std::countr_zero(fWords[index]) + 1;
        }
        if (bit > last) return false;
        n = bit;
        return true;
    }
    for (;;) {
        const Integer inWord = word == 0 ? 0 : CountBits(word);
        if (inWord >= count) {
            // The count-th set bit of the word: the ones before it cleared, lowest first.
            while (--count > 0)
                word &= word - 1;
            // For count 3 and the word 10110, clearing two members leaves 10000, so bit moves on
            // by 4.
            bit += std::countr_zero(word);
            if (bit > last) return false;
            n = bit;
            return true;
        }
        count -= inWord;
        if (++index >= fHigh) return false;
        // Later words are taken unshifted, so bit restarts at the word's first number.
        bit = index * 32 + 1;
        word = fWords[index];
    }
}

// Mirrors GetNextBitsSet downwards and also leaves n alone on failure. Any n above the number of
// bits starts the search at the last bit.
bool TRecordsBitmap::GetPreviousBitsSet(Integer& n, Integer count) const {
    Integer bit = std::min(n - 1, fNumOfBits);
    if (count < 1) count = 1;
    if (fFull) {
        const Integer found = bit - (count - 1);
        if (found < 1) return false;
        n = found;
        return true;
    }
    if (fLow == fHigh) return false;
    bit = std::min<Integer>(bit, fHigh * 32);
    const Integer first = fLow * 32 + 1;
    if (bit < first) return false;
    Integer index = (bit - 1) >> 5;
    Integer offset = (bit - 1) & 31;
    // Keeps the bits up to offset: offset 4 gives the mask 0x1F. Offset 31 is handled apart
    // because shifting a 32-bit value by 32 is undefined.
    DWord word = fWords[index] & (offset == 31 ? ~DWord(0) : (DWord(1) << (offset + 1)) - 1);
    for (;;) {
        if (word != 0) {
            if (count == 1) {
                n = index * 32 + 32 - std::countl_zero(word);
                return true;
            }
            const Integer inWord = CountBits(word);
            if (inWord >= count) {
                // Strips members from the top; the word holds at least count of them, so the loop
                // ends by returning.
                for (;;) {
                    const Integer top = 31 - std::countl_zero(word);
                    if (--count == 0) {
                        n = index * 32 + top + 1;
                        return true;
                    }
                    word &= ~(DWord(1) << top);
                }
            }
            count -= inWord;
        }
        if (--index < fLow) return false;
        word = fWords[index];
    }
}

void TRecordsBitmap::AndBits(const TRecordsBitmap& other) {
    if (other.fFull) {
        // Bits beyond a shorter bitmap are 0 there.
        if (other.fNumOfBits >= fNumOfBits) return;
        Materialize();
        // Narrowing the window drops every word past the other's end. Against a full bitmap of 40
        // bits, two words remain and the second keeps its low 8 bits.
        fHigh = std::min(fHigh, other.fNumOfWords);
        if (fLow >= fHigh) fLow = fHigh = 0;
        if (fHigh > 0 && fHigh == other.fNumOfWords) fWords[fHigh - 1] &= other.LastWordMask();
        return;
    }
    if (fFull) {
        // Everything AND the other is the other, so its window is copied, cut to this size.
        fFull = false;
        fLow = std::min(other.fLow, fNumOfWords);
        fHigh = std::min(other.fHigh, fNumOfWords);
        if (fLow >= fHigh) {
            fLow = fHigh = 0;
            return;
        }
        std::memcpy(fWords + fLow, other.fWords + fLow, std::size_t(fHigh - fLow) * 4);
        MaskLastWord();
        return;
    }
    // Only the overlap can hold common members; words outside it become 0 merely by leaving the
    // window.
    const Integer low = std::max(fLow, other.fLow);
    const Integer high = std::min(fHigh, other.fHigh);
    if (low >= high) {
        fLow = fHigh = 0;
        return;
    }
    DWord* words = fWords;
    const DWord* theirs = other.fWords;
    for (Integer i = low; i < high; ++i)
        words[i] &= theirs[i];
    fLow = low;
    fHigh = high;
}

void TRecordsBitmap::OrBits(const TRecordsBitmap& other) {
    if (fFull) return;
    if (other.fFull && other.fNumOfBits >= fNumOfBits) {
        SetBits();
        return;
    }
    const Integer otherLow = other.fFull ? 0 : other.fLow;
    const Integer otherHigh = std::min(other.fFull ? other.fNumOfWords : other.fHigh, fNumOfWords);
    if (otherLow >= otherHigh) return;
    // Must precede the loop: the gained words are cleared, so OR-ing into them does not pick up
    // leftovers.
    Cover(otherLow, otherHigh);
    DWord* words = fWords;
    if (other.fFull) {
        // A shorter full bitmap: every bit up to its end.
        for (Integer i = otherLow; i < otherHigh; ++i)
            words[i] |= i == other.fNumOfWords - 1 ? other.LastWordMask() : ~DWord(0);
    } else {
        const DWord* theirs = other.fWords;
        for (Integer i = otherLow; i < otherHigh; ++i)
            words[i] |= theirs[i];
    }
    // A longer other bitmap may have brought in bits above this one's end.
    MaskLastWord();
}

void TRecordsBitmap::XorBits(const TRecordsBitmap& other) {
    // XOR with all ones is a plain inversion.
    if (other.fFull && other.fNumOfBits >= fNumOfBits) {
        NotBits();
        return;
    }
    Materialize();
    const Integer otherLow = other.fFull ? 0 : other.fLow;
    const Integer otherHigh = std::min(other.fFull ? other.fNumOfWords : other.fHigh, fNumOfWords);
    if (otherLow >= otherHigh) return;
    Cover(otherLow, otherHigh);
    DWord* words = fWords;
    for (Integer i = otherLow; i < otherHigh; ++i) {
        // A full bitmap's storage may be unwritten, so its words are made up here instead of read.
        DWord theirs = other.fFull ? ~DWord(0) : other.fWords[i];
        if (other.fFull && i == other.fNumOfWords - 1) theirs &= other.LastWordMask();
        words[i] ^= theirs;
    }
    MaskLastWord();
}

void TRecordsBitmap::NotBits() {
    if (fNumOfWords == 0) return;
    // Full and empty turn into each other through the mark and window alone, without touching
    // storage.
    if (fFull) {
        ClearBits();
        return;
    }
    if (fLow == fHigh) {
        SetBits();
        return;
    }
    DWord* words = fWords;
    // Words outside the window count as 0 but may store leftovers, so they are set to ones, not
    // inverted.
    for (Integer i = 0; i < fLow; ++i)
        words[i] = ~DWord(0);
    for (Integer i = fLow; i < fHigh; ++i)
        words[i] = ~words[i];
    for (Integer i = fHigh; i < fNumOfWords; ++i)
        words[i] = ~DWord(0);
    fLow = 0;
    fHigh = fNumOfWords;
    // Inversion also set the unused bits above the end of the last word.
    MaskLastWord();
}

// The storage is kept for reuse; emptying the window is enough to make every bit read 0.
void TRecordsBitmap::ClearBits() {
    fFull = false;
    fLow = fHigh = 0;
}

void TRecordsBitmap::SetBits() {
    // Without words the mark stays down, so a full bitmap has at least one bit.
    if (fNumOfWords == 0) return;
    fFull = true;
    fLow = 0;
    fHigh = fNumOfWords;
}

// A TReader made earlier keeps the storage pointer it copied, which belongs to the other bitmap
// afterwards.
void TRecordsBitmap::Swap(TRecordsBitmap& other) noexcept {
    std::swap(fWords, other.fWords);
    std::swap(fCapacity, other.fCapacity);
    std::swap(fNumOfBits, other.fNumOfBits);
    std::swap(fNumOfWords, other.fNumOfWords);
    std::swap(fRemainder, other.fRemainder);
    std::swap(fLow, other.fLow);
    std::swap(fHigh, other.fHigh);
    std::swap(fFull, other.fFull);
}

void TRecordsBitmap::Assign(const TRecordsBitmap& other) {
    if (this == &other) return;
    if (other.fNumOfBits != fNumOfBits) {
        // The old content is not kept: only the storage is sized.
        fLow = fHigh = 0;
        // With the window empty and the mark down, resizing neither copies nor materializes old
        // words.
        fFull = false;
        SetNumOfBits(other.fNumOfBits);
        if (fNumOfBits == 0) return;
    }
    // The mark and window are taken over first, then just the window's words; a full source needs
    // no copy.
    fFull = other.fFull;
    fLow = other.fLow;
    fHigh = other.fHigh;
    if (!fFull && fHigh > fLow)
        std::memcpy(fWords + fLow, other.fWords + fLow, std::size_t(fHigh - fLow) * 4);
}
