#pragma once
// The BLOB file of a table with BLOB fields: the 512-byte BLOB header and the blocks of the table's
// BLOB block size, chained per value.

#include <functional>
#include <memory>

#include "engine/storage/blob_format.h"
#include "engine/storage/table_file.h"

class TBlobFile : public TTableFile {
public:
    using TTableFile::TTableFile;

    Integer BlockSize() const;
    Integer GetIOBlockSize() const override { return BlockSize(); }
    Int64 GetHeaderSize() const override { return BlobHeaderSize; }
    Integer GetIOBlocksUsed() const override { return fHeader.PhysicalBlocks - 1; }
    void IncNextBuffer() override;
    Word CorruptCode() const override;
    Integer CalculateCapacity() const override;
    std::unique_ptr<TTableBuffer> CreateBuffer() override;
    void InitializeBuffer(TTableBuffer& buffer, Byte kind) override;
    bool ReadBuffer(TTableBuffer& buffer, Byte* image) override;
    void WriteBuffer(TTableBuffer& buffer, Byte* image) override;

    void OpenFile(bool exclusive, bool readOnly, bool forRepair = false);
    void CreateFile(bool exclusive);
    void CloseFile() { CloseIO(); }

    void ReadHeader();
    bool WriteHeader(bool force);
    void UpdateHeaderStamp();
    bool CheckForChanges();
    void ClearHeader();
    void CheckHeader();
    bool RepairHeader(const std::function<void(const AnsiString&)>& log, bool verifyOnly);

    const TBlobHeader& Header() const { return fHeader; }
    bool HeaderChanged() const { return fHeaderChanged; }
    bool CheckBlockNumber(Integer n) const { return ValidBlockNumber(fHeader, n); }
    Integer GetNextFreeBlockNumber() const {
        return fHeader.NextFreeBlock != 0 ? fHeader.NextFreeBlock : fHeader.PhysicalBlocks;
    }
    Integer GetFreeChainHead() const { return fHeader.NextFreeBlock; }
    void SetNextFreeBlockNumber(Integer n);

private:
    TBlobHeader fHeader{};
    bool fHeaderChanged = false;
};
