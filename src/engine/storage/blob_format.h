#pragma once
// The BLOB file's byte layout: the 512-byte BLOB header and blocks of the table's block size, each an
// 18-byte block header (chain links, used length, signature and total length in a chain's first block)
// followed by the data.

#include <cstddef>
#include "platform/rtl/types.h"

constexpr Integer BlobHeaderSize = 512;
constexpr Integer BlockHeaderSize = 18;

#pragma pack(push, 1)
struct TBlobHeader {
    Cardinal UpdateStamp;
    Cardinal Reserved1;
    Byte Version;
    Byte Signature[16];
    Integer NextFreeBlock;
    Integer PhysicalBlocks; // blocks in the file + 1
    Byte HeaderChanged;
    Byte Reserved2[478];
};

struct TBlockHeader {
    Integer PrevBlock;
    Integer NextBlock;
    Word Length;
    Integer Signature;
    Integer TotalLength;
};
#pragma pack(pop)

static_assert(sizeof(TBlobHeader) == BlobHeaderSize);
static_assert(offsetof(TBlobHeader, HeaderChanged) == 33);
static_assert(sizeof(TBlockHeader) == BlockHeaderSize);

// True when n is 0, or names a block of a file that has blocks.
inline bool ValidBlockNumber(const TBlobHeader& header, Integer n) {
    return n == 0 || (header.PhysicalBlocks > 1 && n >= 1 && n <= header.PhysicalBlocks - 1);
}
