#pragma once
// A set of physical record numbers (from 1) with fast set operations and searches: filters, ranges,
// locked records and semaphores. Bit n is bit (n - 1) mod 32 of word (n - 1) div 32; bits above the
// number of bits are always 0. Callers keep bit numbers in range and combine bitmaps of one size.
//
// A bitmap of a whole table's records usually holds few members (an index range, one key) or all of
// them (the start of a filter): the bitmap keeps the window of words that may hold members and a mark
// for "every bit set", so that these cost what the members cost, not what the table's size does. Words
// outside the window are 0 whatever their storage holds; under the mark the storage is not written
// until a single bit is cleared.

#include "platform/rtl/types.h"

class TRecordsBitmap {
public:
    TRecordsBitmap() = default;
    ~TRecordsBitmap();
    TRecordsBitmap(const TRecordsBitmap&) = delete;
    TRecordsBitmap& operator=(const TRecordsBitmap&) = delete;

    Integer NumOfBits() const { return fNumOfBits; }
    void SetNumOfBits(Integer n);

    bool IsBitSet(Integer n) const {
        const Integer index = (n - 1) >> 5;
        if (index < fLow || index >= fHigh) return false;
        return fFull ? n <= fNumOfBits : ((fWords[index] >> ((n - 1) & 31)) & 1) != 0;
    }
    void SetBit(Integer n) {
        const Integer index = (n - 1) >> 5;
        if (fFull) return;
        if (index < fLow || index >= fHigh) Widen(index);
        fWords[index] |= DWord(1) << ((n - 1) & 31);
    }
    void ClearBit(Integer n) {
        const Integer index = (n - 1) >> 5;
        if (index < fLow || index >= fHigh) return;
        if (fFull) Materialize();
        fWords[index] &= ~(DWord(1) << ((n - 1) & 31));
    }

    // IsBitSet for a loop that tests many bits of a bitmap nobody changes meanwhile: the window, the mark
    // and the storage are read once, into the reader.
    class TReader {
    public:
        explicit TReader(const TRecordsBitmap& bitmap)
            : fWords(bitmap.fWords), fNumOfBits(bitmap.fNumOfBits), fLow(bitmap.fLow), fHigh(bitmap.fHigh),
              fFull(bitmap.fFull) {}
        bool IsBitSet(Integer n) const {
            const Integer index = (n - 1) >> 5;
            if (index < fLow || index >= fHigh) return false;
            return fFull ? n <= fNumOfBits : ((fWords[index] >> ((n - 1) & 31)) & 1) != 0;
        }

    private:
        const DWord* fWords;
        Integer fNumOfBits, fLow, fHigh;
        bool fFull;
    };

    Integer GetTotalBitsSet() const;
    // The count-th set bit above (below) n; false when there are fewer.
    bool GetNextBitsSet(Integer& n, Integer count) const;
    bool GetPreviousBitsSet(Integer& n, Integer count) const;

    void AndBits(const TRecordsBitmap& other);
    void OrBits(const TRecordsBitmap& other);
    void XorBits(const TRecordsBitmap& other);
    void NotBits();
    void ClearBits();
    void SetBits();
    void Assign(const TRecordsBitmap& other);
    // Exchanges the two bitmaps whole, storage included: a bitmap built aside takes another's place
    // without a copy or an allocation.
    void Swap(TRecordsBitmap& other) noexcept;

private:
    DWord LastWordMask() const { return fRemainder == 0 ? ~DWord(0) : (DWord(1) << fRemainder) - 1; }
    // Storage for at least the given number of words; the words of the window are kept.
    void Reserve(Integer words);
    // The window grown to take the word in (the words it gains are cleared).
    void Widen(Integer index);
    // The window grown to take the words [low, high) in (the words it gains are cleared).
    void Cover(Integer low, Integer high);
    // The words [from, to) of storage made part of the window, cleared.
    void ClearWords(Integer from, Integer to);
    // "Every bit set" written into the storage.
    void Materialize();
    // Clears the bits above the number of bits in the last word, when the window holds it.
    void MaskLastWord();

    DWord* fWords = nullptr;
    Integer fCapacity = 0; // words of storage
    Integer fNumOfBits = 0;
    Integer fNumOfWords = 0;
    Integer fRemainder = 0;
    // The words that may hold members: [fLow, fHigh); empty when fLow == fHigh.
    Integer fLow = 0;
    Integer fHigh = 0;
    // Every bit 1..fNumOfBits is set (the window is then every word).
    bool fFull = false;
};
