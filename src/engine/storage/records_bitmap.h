#pragma once
// A set of physical record numbers (from 1) with fast set operations and searches: filters, ranges,
// locked records and semaphores. Bit n is bit (n - 1) mod 32 of word (n - 1) div 32; bits above the
// number of bits are always 0. Callers keep bit numbers in range and combine bitmaps of one size.

#include "platform/rtl/types.h"

class TRecordsBitmap {
public:
    TRecordsBitmap() = default;
    ~TRecordsBitmap();
    TRecordsBitmap(const TRecordsBitmap&) = delete;
    TRecordsBitmap& operator=(const TRecordsBitmap&) = delete;

    Integer NumOfBits() const { return fNumOfBits; }
    void SetNumOfBits(Integer n);
    void ResizeBitmap(Integer bytes);

    bool IsBitSet(Integer n) const { return (fWords[(n - 1) >> 5] >> ((n - 1) & 31)) & 1; }
    void SetBit(Integer n) { fWords[(n - 1) >> 5] |= DWord(1) << ((n - 1) & 31); }
    void ClearBit(Integer n) { fWords[(n - 1) >> 5] &= ~(DWord(1) << ((n - 1) & 31)); }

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

private:
    DWord LastWordMask() const { return fRemainder == 0 ? ~DWord(0) : (DWord(1) << fRemainder) - 1; }
    void ClearUnusedBits();

    DWord* fWords = nullptr;
    Integer fStorageSize = 0; // bytes
    Integer fNumOfBits = 0;
    Integer fAllocatedBits = 0;
    Integer fRemainder = 0;
    Integer fNumOfWords = 0;
};
