#pragma once
// The BLOB file of a table with BLOB fields: the 512-byte BLOB header and the blocks of the table's
// BLOB block size, chained per value.

#include <functional>

#include "engine/storage/blob_format.h"
#include "engine/storage/buffered_file.h"
#include "engine/storage/unpack_item.h"

class TDataTable;
class TBlobFile;

// One block in the cache: the 18-byte block header and the data area, which always keeps the full
// capacity of block size - 18 bytes. Transfers beyond the capacity raise the invalid BLOB length error.
class TBlock : public TBuffer {
public:
    explicit TBlock(TBlobFile* owner);

    Integer Capacity() const { return Size(); }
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
    // Copies at most the block's length from the offset; answers the bytes copied.
    Integer GetBlockData(Integer offset, Integer count, Byte* destination) const;
    // The length becomes offset + count.
    Integer PutBlockData(Integer offset, Integer count, const Byte* source);
    void TruncateBlockData(Integer length);

    void Copy(const TBuffer& other) override;
    void Initialize(Byte kind) override;
    // Deciphers a copy of the image when the table is encrypted; a length beyond the capacity raises the
    // BLOB corrupt error.
    void Read(const Byte* image) override;
    void Write(Byte* image) override;
    // A plain table's block: its header, then its data.
    Integer ImagePieces(TOSWritePiece* pieces) const override;

private:
    [[noreturn]] void LengthError() const;

    TBlockHeader fHeader{};
};

class TBlobFile : public TBufferedFile {
public:
    explicit TBlobFile(TDataTable* table);
    TDataTable& Table() const { return *fTable; }
    // Set before OpenFile: the open for a repair skips the check of the free chain head.
    bool ForRepair = false;

    Integer BlockSize() const;
    TBuffer* CreateBuffer() override;
    [[noreturn]] void CorruptError() override;
    void CheckMaxBuffers() override { CheckFileSizeLimit(); }
    void IncNextBuffer() override;
    Integer CalculateCapacity() override;
    Integer CalculateReadAhead() override { return 1; }
    // The cursor's count of BLOB blocks, at most the read-ahead limit.
    Integer GetReadAheadBuffers(TDataCursor* cursor, Byte direction) override;
    Integer GetIOBlockSize() const override { return BlockSize(); }
    Integer GetBufferSize() const override { return BlockSize() - BlockHeaderSize; }
    Int64 GetHeaderSize() const override { return BlobHeaderSize; }
    Integer GetIOBlocksUsed() const override { return fHeader.PhysicalBlocks - 1; }
    Integer GetLastUpdateStamp() const override { return static_cast<Integer>(fHeader.UpdateStamp); }
    Integer GetMRUBuffers() const override { return 4; }
    Integer GetBufferExpand() const override { return 32; }

    void OpenFile() override;
    void CreateFile() override;

    void ReadHeader() override;
    bool WriteHeader(bool force) override;
    void UpdateHeaderStamp() override;
    bool CheckForChanges() override;
    void ClearHeader() override;
    void CheckHeader() override;
    // A table opened through a database server: the header from the server's reply, checked.
    void UnpackStaticTableInfo(const TUnpackItem& unpack);
    bool RepairHeader(TDataCursor* cursor, bool verifyOnly) override;
    bool RepairHeader(const std::function<void(const AnsiString&)>& log, bool verifyOnly);

    const TBlobHeader& Header() const { return fHeader; }
    bool HeaderChanged() const { return fHeaderChanged; }
    bool CheckBlockNumber(Integer n) const { return ValidBlockNumber(fHeader, n); }
    // The header of a block's file image, which is deciphered in place when the table is encrypted; false
    // when its lengths do not fit a block (damage). The block's data follows the header in the image.
    bool DecodeImage(Byte* image, TBlockHeader& header);
    Integer GetNextFreeBlockNumber() const {
        return fHeader.NextFreeBlock != 0 ? fHeader.NextFreeBlock : fHeader.PhysicalBlocks;
    }
    Integer GetFreeChainHead() const { return fHeader.NextFreeBlock; }
    void SetNextFreeBlockNumber(Integer n);

private:
    TDataTable* fTable;
    TBlobHeader fHeader{};
    bool fHeaderChanged = false;
};
