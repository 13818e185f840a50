/*
 * Keeps one BLOB block in memory as a header and a data area, and converts it to and from its file
 * image. Setters and data edits mark the block dirty; Read, Write and Initialize clear the mark.
 * SetBlockSize has to come before Read or Write, because the size of the data area decides how
 * many bytes they move.
 */
#include "engine/storage/blob_format.h"

#include <algorithm>
#include <cstring>

void TBlock::SetBlockSize(Integer blockSize) {
    // A block size of 512 gives 494 zeroed data bytes; sizes below 18 give none.
    fBlockSize = blockSize;
    fData.assign(static_cast<std::size_t>(std::max(blockSize - BlockHeaderSize, 0)), 0);
}

void TBlock::SetPrevNumber(Integer n) {
    if (fHeader.PrevBlock != n) {
        fHeader.PrevBlock = n;
        fDirty = true;
    }
}

void TBlock::SetNextNumber(Integer n) {
    if (fHeader.NextBlock != n) {
        fHeader.NextBlock = n;
        fDirty = true;
    }
}

void TBlock::SetLength(Integer n) {
    if (fHeader.Length != n) {
        fHeader.Length = static_cast<Word>(n);
        fDirty = true;
    }
}

void TBlock::SetSignature(Integer n) {
    if (fHeader.Signature != n) {
        fHeader.Signature = n;
        fDirty = true;
    }
}

void TBlock::SetTotalLength(Integer n) {
    if (fHeader.TotalLength != n) {
        fHeader.TotalLength = n;
        fDirty = true;
    }
}

bool TBlock::GetBlockData(Integer offset, Integer count, Byte* destination, Integer& copied) const {
    copied = 0;
    // Subtracting count from the capacity, rather than adding it to offset, keeps a huge offset
    // from overflowing.
    if (offset < 0 || count < 0 || count > Capacity() || offset > Capacity() - count) return false;
    // With a length of 100, offset 90 and count 20 copy 10 bytes; offset 120 copies none.
    copied = std::max(0, std::min(count, static_cast<Integer>(fHeader.Length) - offset));
    std::memcpy(destination, fData.data() + offset, static_cast<std::size_t>(copied));
    return true;
}

bool TBlock::PutBlockData(Integer offset, Integer count, const Byte* source) {
    if (offset < 0 || count < 0 || count > Capacity() || offset > Capacity() - count) return false;
    // A write that ends before the old length shortens the block.
    fHeader.Length = static_cast<Word>(offset + count);
    std::memcpy(fData.data() + offset, source, static_cast<std::size_t>(count));
    fDirty = true;
    return true;
}

bool TBlock::TruncateBlockData(Integer length) {
    // A length equal to the capacity is refused too, leaving the block unchanged.
    if (length < 0 || length >= Capacity()) return false;
    fHeader.Length = static_cast<Word>(length);
    std::fill(fData.begin() + length, fData.end(), 0);
    fDirty = true;
    return true;
}

void TBlock::Initialize() {
    fHeader = TBlockHeader{};
    std::fill(fData.begin(), fData.end(), 0);
    fDirty = false;
}

void TBlock::Copy(const TBlock& other) {
    fBlockSize = other.fBlockSize;
    BufferNumber = other.BufferNumber;
    fDirty = other.fDirty;
    fHeader = other.fHeader;
    fData = other.fData;
}

bool TBlock::Read(const Byte* image) {
    TBlockHeader header;
    std::memcpy(&header, image, sizeof header);
    // Checked before any assignment, so a refused image leaves the block as it was.
    if (header.Length > Capacity() || header.TotalLength < 0) return false;
    fHeader = header;
    std::memcpy(fData.data(), image + BlockHeaderSize, fData.size());
    fDirty = false;
    return true;
}

void TBlock::Write(Byte* image) {
    std::memcpy(image, &fHeader, sizeof fHeader);
    std::memcpy(image + BlockHeaderSize, fData.data(), fData.size());
    fDirty = false;
}
