#include "engine/storage/blob_file.h"

#include <algorithm>

#include "engine/storage/data_engine.h"
#include "engine/storage/engine_errors.h"
#include "engine/storage/open_table.h"

Integer TBlobFile::BlockSize() const {
    return fOwner->DataFile().GetBlobBlockSize();
}

void TBlobFile::IncNextBuffer() {
    ++fHeader.PhysicalBlocks;
    fHeaderChanged = true;
}

Word TBlobFile::CorruptCode() const {
    return VANTOR_MEMOCORRUPT;
}

Integer TBlobFile::CalculateCapacity() const {
    const TDataEngine* e = DataEngine();
    const Integer data = BlockSize() - BlockHeaderSize;
    if (!e) return 32;
    if (data <= 0) return e->MaxTableBlobBufferCount;
    return std::clamp<Integer>(e->MaxTableBlobBufferSize / (data + static_cast<Integer>(sizeof(TBlock))), 1,
                               e->MaxTableBlobBufferCount);
}

std::unique_ptr<TTableBuffer> TBlobFile::CreateBuffer() {
    return std::make_unique<TBlock>(BlockSize());
}

void TBlobFile::InitializeBuffer(TTableBuffer& buffer, Byte) {
    TBlock& block = static_cast<TBlock&>(buffer);
    if (block.BlockSize() != BlockSize()) block.SetBlockSize(BlockSize());
    block.Initialize();
}

bool TBlobFile::ReadBuffer(TTableBuffer& buffer, Byte* image) {
    fOwner->Decrypt(image, BlockSize());
    return static_cast<TBlock&>(buffer).Read(image);
}

void TBlobFile::WriteBuffer(TTableBuffer& buffer, Byte* image) {
    static_cast<TBlock&>(buffer).Write(image);
    fOwner->Encrypt(image, BlockSize());
}

void TBlobFile::OpenFile(bool exclusive, bool readOnly, bool forRepair) {
    OpenIO(exclusive, readOnly);
    fHeader = TBlobHeader{};
    if (fIO.Size() < BlobHeaderSize) RaiseFileError(VANTOR_BADSIGNATURE);
    ReadHeader();
    CheckVersionAndSignature(fHeader.Version, fHeader.Signature);
    if (!forRepair && (fHeader.PhysicalBlocks < 1 || !CheckBlockNumber(fHeader.NextFreeBlock)))
        RaiseFileError(VANTOR_HEADERCORRUPT);
    InitializeBuffers();
}

void TBlobFile::CreateFile(bool exclusive) {
    CreateIO(exclusive);
    fHeader = TBlobHeader{};
    fHeader.Version = TableFormatVersion;
    const TMD5Digest& digest = DataEngine()->EngineSignatureDigest();
    std::copy(digest.begin(), digest.end(), fHeader.Signature);
    fHeader.PhysicalBlocks = 1;
    fHeaderChanged = true;
}

void TBlobFile::ReadHeader() {
    TBlobHeader image;
    ReadAt(0, &image, BlobHeaderSize);
    fOwner->Decrypt(&image, BlobHeaderSize);
    fHeader = image;
    fHeaderChanged = false;
}

bool TBlobFile::WriteHeader(bool force) {
    if (!force && !fHeaderChanged) return false;
    ++fHeader.UpdateStamp;
    fHeader.HeaderChanged = fHeaderChanged ? 1 : 0;
    TBlobHeader image = fHeader;
    fOwner->Encrypt(&image, BlobHeaderSize);
    WriteAt(0, &image, BlobHeaderSize);
    fOwner->SetWritten();
    fHeaderChanged = false;
    return true;
}

void TBlobFile::UpdateHeaderStamp() {
    ++fHeader.UpdateStamp;
    fHeaderChanged = true;
    fOwner->SetWritten();
}

bool TBlobFile::CheckForChanges() {
    const Cardinal stamp = fHeader.UpdateStamp;
    ReadHeader();
    return stamp != fHeader.UpdateStamp;
}

void TBlobFile::ClearHeader() {
    TruncateToHeader();
    fHeader.Version = TableFormatVersion;
    fHeader.UpdateStamp = 0;
    fHeader.PhysicalBlocks = 1;
    fHeader.NextFreeBlock = 0;
    fHeaderChanged = true;
}

void TBlobFile::CheckHeader() {
    const Int64 size = fIO.Size();
    if (fHeader.PhysicalBlocks < 1 || !CheckBlockNumber(fHeader.NextFreeBlock) ||
        size < BlobHeaderSize + Int64(fHeader.PhysicalBlocks - 1) * BlockSize())
        RaiseFileError(VANTOR_HEADERCORRUPT);
}

void TBlobFile::SetNextFreeBlockNumber(Integer n) {
    if (fHeader.NextFreeBlock != n) {
        fHeader.NextFreeBlock = n;
        fHeaderChanged = true;
    }
}

bool TBlobFile::RepairHeader(const std::function<void(const AnsiString&)>& log, bool verifyOnly) {
    bool sound = true;
    auto report = [&](const AnsiString& text) {
        sound = false;
        if (log) log(verifyOnly ? text : text + ", error fixed");
    };
    const Integer block = BlockSize();
    Int64 size = fIO.Size();
    if (block <= 0) return false;
    if (size > BlobHeaderSize && (size - BlobHeaderSize) % block != 0) {
        report("BLOB blocks not aligned on even block size boundaries");
        if (!verifyOnly) {
            size -= (size - BlobHeaderSize) % block;
            fIO.Truncate(size);
            if (fOwner->Settings.ForceBufferFlush) fIO.Flush();
        }
    }
    const Int64 blocks = size > BlobHeaderSize ? (size - BlobHeaderSize) / block : 0;
    if (blocks + 1 != fHeader.PhysicalBlocks) {
        report("Physical BLOB block count not correct");
        if (!verifyOnly) fHeader.PhysicalBlocks = static_cast<Integer>(blocks + 1);
    }
    if (!CheckBlockNumber(fHeader.NextFreeBlock)) {
        report("Invalid free BLOB block pointer in header");
        if (!verifyOnly) fHeader.NextFreeBlock = 0;
    }
    if (!verifyOnly) {
        fHeader.Version = TableFormatVersion;
        fHeaderChanged = true;
    }
    return sound;
}
