#pragma once
// The BLOB file's byte layout: the 512-byte BLOB header and blocks of the table's block size, each an
// 18-byte block header (chain links, used length, signature and total length in a chain's first block)
// followed by the data. TBlock is one block in memory; its data area always keeps the full capacity.

#include <cstddef>
#include <vector>

#include "engine/storage/table_file.h"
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

// One block in memory. Data transfers beyond the capacity are refused; the owning file raises the
// engine's invalid BLOB length error for its table.
class TBlock : public TTableBuffer {
public:
    explicit TBlock(Integer blockSize = 0) { SetBlockSize(blockSize); }

    void SetBlockSize(Integer blockSize);
    Integer BlockSize() const { return fBlockSize; }
    Integer Capacity() const { return fBlockSize - BlockHeaderSize; }
    bool IsDirty() const override { return fDirty; }
    void SetDirty(bool dirty) override { fDirty = dirty; }

    Integer GetPrevNumber() const { return fHeader.PrevBlock; }
    void SetPrevNumber(Integer n);
    Integer GetNextNumber() const { return fHeader.NextBlock; }
    void SetNextNumber(Integer n);
    Integer GetLength() const { return fHeader.Length; }
    void SetLength(Integer n);
    Integer GetSignature() const { return fHeader.Signature; }
    void SetSignature(Integer n);
    Integer GetTotalLength() const { return fHeader.TotalLength; }
    void SetTotalLength(Integer n);

    // The data transfers return false (and change nothing) when offset + count passes the capacity; the
    // caller raises the invalid-length error. GetBlockData copies at most the block's length.
    bool GetBlockData(Integer offset, Integer count, Byte* destination, Integer& copied) const;
    bool PutBlockData(Integer offset, Integer count, const Byte* source);
    bool TruncateBlockData(Integer length);

    void Initialize();
    void Copy(const TBlock& other);
    // From and to a deciphered block image of the block size. Read refuses (false) a length above the
    // capacity, so that no later transfer trusts it.
    bool Read(const Byte* image);
    void Write(Byte* image);
    const Byte* Data() const { return fData.data(); }

private:
    Integer fBlockSize = 0;
    bool fDirty = false;
    TBlockHeader fHeader{};
    std::vector<Byte> fData;
};

// True when n is 0, or names a block of a file that has blocks.
inline bool ValidBlockNumber(const TBlobHeader& header, Integer n) {
    return n == 0 || (header.PhysicalBlocks > 1 && n >= 1 && n <= header.PhysicalBlocks - 1);
}
