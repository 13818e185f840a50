/*
 * Keeps BLOB values as numbered blocks, each a small header with links and lengths followed by
 * data, behind one file header that holds the block count and the first free block. Blocks are
 * edited in memory and marked dirty; Read and Write turn them from and into disk images, ciphered
 * where the table is. Changes to the file header only set fHeaderChanged until WriteHeader stores
 * them. Its update stamp is what CheckForChanges compares to notice that the header on disk has
 * moved on.
 */
#include "engine/storage/blob_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/storage/data_engine.h"
#include "engine/storage/engine_errors.h"
#include "engine/storage/open_table.h"
#include "engine/storage/read_ahead.h"
#include "engine/storage/table_file.h"

// --- TBlock ----------------------------------------------------------------------------------------

namespace {

// The cast holds because a TBlock can only be constructed with a TBlobFile as owner.
TBlobFile& FileOf(TBufferedFile* owner) {
    return *static_cast<TBlobFile*>(owner);
}

} // namespace

TBlock::TBlock(TBlobFile* owner) : TBuffer(owner) {}

void TBlock::LengthError() const {
    FileOf(fOwner).Table().RaiseError(VANTOR_INVALIDBLOBLEN);
}

// Like the setters below, marks the block dirty only when the value differs, so that setting the
// same link again causes no write.
void TBlock::SetPrevNumber(Integer n) {
    if (fHeader.PrevBlock != n) {
        fHeader.PrevBlock = n;
        SetDirty(true);
    }
}

void TBlock::SetNextNumber(Integer n) {
    if (fHeader.NextBlock != n) {
        fHeader.NextBlock = n;
        SetDirty(true);
    }
}

void TBlock::SetLength(Integer n) {
    if (fHeader.Length != n) {
        fHeader.Length = static_cast<Word>(n);
        SetDirty(true);
    }
}

void TBlock::SetSignature(Integer n) {
    if (fHeader.Signature != n) {
        fHeader.Signature = n;
        SetDirty(true);
    }
}

void TBlock::SetTotalLength(Integer n) {
    if (fHeader.TotalLength != n) {
        fHeader.TotalLength = n;
        SetDirty(true);
    }
}

// The range is checked against the capacity, but only bytes below Length are copied: with Length
// 100, 50 bytes asked at 80 give 20, and at 120 give 0. The check subtracts count instead of
// adding it to offset, so a huge offset cannot overflow.
Integer TBlock::GetBlockData(Integer offset, Integer count, Byte* destination) const {
    if (offset < 0 || count < 0 || count > Capacity() || offset > Capacity() - count) LengthError();
    const Integer copied = std::max(0, std::min(count, static_cast<Integer>(fHeader.Length) - offset));
    if (copied > 0) std::memcpy(destination, Data() + offset, static_cast<std::size_t>(copied));
    return copied;
}

Integer TBlock::PutBlockData(Integer offset, Integer count, const Byte* source) {
    if (offset < 0 || count < 0 || count > Capacity() || offset > Capacity() - count) LengthError();
    // The block ends where this put ends, even if it held more: 10 bytes put at 20 into a block of
    // 500 leave a length of 30. Parts of a block therefore have to be put in ascending order.
    fHeader.Length = static_cast<Word>(offset + count);
    if (count > 0) std::memcpy(Data() + offset, source, static_cast<std::size_t>(count)); // source may be null
    SetDirty(true);
    return count;
}

void TBlock::TruncateBlockData(Integer length) {
    if (length < 0 || length >= Capacity()) LengthError();
    fHeader.Length = static_cast<Word>(length);
    // Clears the rest so that cut-off content is not written to disk with the block.
    std::fill(Data() + length, Data() + Capacity(), Byte(0));
    SetDirty(true);
}

void TBlock::Copy(const TBuffer& other) {
    TBuffer::Copy(other);
    fHeader = static_cast<const TBlock&>(other).fHeader;
}

void TBlock::Initialize(Byte kind) {
    SetSize(FileOf(fOwner).GetBufferSize());
    TBuffer::Initialize(kind);
    fHeader = TBlockHeader{};
}

void TBlock::Read(const Byte* image) {
    TBlobFile& file = FileOf(fOwner);
    // Only an encrypted table needs a copy to decipher; a plain image is taken as it is.
    std::vector<Byte> raw;
    if (file.Table().Enciphered()) {
        raw.assign(image, image + file.BlockSize());
        image = raw.data();
    }
    TBlockHeader header;
    // Decoding deciphers raw in place, so the data copied below is plain too. A plain image is
    // passed without its const, which relies on Decrypt leaving it unchanged. The check comes
    // before the block's own header and data are touched.
    if (!file.DecodeImage(raw.empty() ? const_cast<Byte*>(image) : raw.data(), header)) file.CorruptError();
    fHeader = header;
    std::memcpy(Data(), image + BlockHeaderSize, static_cast<std::size_t>(Capacity()));
    SetDirty(false);
}

// Only fills the image, which must hold BlockSize bytes; the block counts as clean from here on,
// so the caller has to see the image stored.
void TBlock::Write(Byte* image) {
    TBlobFile& file = FileOf(fOwner);
    std::memcpy(image, &fHeader, sizeof fHeader);
    std::memcpy(image + BlockHeaderSize, Data(), static_cast<std::size_t>(Capacity()));
    file.Table().Encrypt(image, file.BlockSize());
    SetDirty(false);
}

Integer TBlock::ImagePieces(TOSWritePiece* pieces) const {
    static_assert(sizeof(TBlockHeader) == BlockHeaderSize);
    // Enciphered bytes exist only in an image made by Write, so 0 pieces sends the caller there.
    // Otherwise the pieces point into this block, which must stay unchanged until they are
    // written.
    if (FileOf(fOwner).Table().Enciphered()) return 0;
    pieces[0] = {&fHeader, BlockHeaderSize};
    pieces[1] = {Data(), Capacity()};
    return 2;
}

// --- TBlobFile -------------------------------------------------------------------------------------

TBlobFile::TBlobFile(TDataTable* table) : TBufferedFile(&TableEngine(), table) {
    fTable = table;
}

Integer TBlobFile::BlockSize() const {
    return fTable->DataFile().GetBlobBlockSize();
}

TBuffer* TBlobFile::CreateBuffer() {
    return new TBlock(this);
}

void TBlobFile::CorruptError() {
    fTable->RaiseError(VANTOR_MEMOCORRUPT);
}

bool TBlobFile::DecodeImage(Byte* image, TBlockHeader& header) {
    fTable->Decrypt(image, BlockSize());
    std::memcpy(&header, image, sizeof header);
    // The Length limit keeps later copies out of the block within its buffer.
    return header.Length <= GetBufferSize() && header.TotalLength >= 0;
}

void TBlobFile::IncNextBuffer() {
    ++fHeader.PhysicalBlocks;
    fHeaderChanged = true;
}

Integer TBlobFile::CalculateCapacity() {
    return CapacityFor(fEngine->MaxTableBlobBufferSize, fEngine->MaxTableBlobBufferCount);
}

Integer TBlobFile::GetReadAheadBuffers(TDataCursor* cursor, Byte) {
    return ReadAheadBlocksFor(cursor, ReadAheadLimit());
}

void TBlobFile::OpenFile() {
    if (fOpened) return;
    TEngineFile::OpenFile();
    fHeader = TBlobHeader{};
    // Checked before ReadHeader, as a shorter file cannot hold a header.
    if (GetSize() < BlobHeaderSize) fTable->RaiseError(VANTOR_BADSIGNATURE);
    ReadHeader();
    CheckVersionAndSignature(*fTable, fHeader.Version, fHeader.Signature);
    // A repair gets past bad counts and pointers, since RepairHeader is there to mend them;
    // version and signature are checked even then.
    if (!ForRepair && (fHeader.PhysicalBlocks < 1 || !CheckBlockNumber(fHeader.NextFreeBlock)))
        fTable->RaiseError(VANTOR_HEADERCORRUPT);
    InitializeBuffers();
}

bool TBlobFile::RepairHeader(TDataCursor* cursor, bool verifyOnly) {
    return RepairHeader([this, cursor](const AnsiString& text) { fTable->Log(cursor, text); }, verifyOnly);
}

void TBlobFile::CreateFile() {
    fHeader = TBlobHeader{};
    TBufferedFile::CreateFile();
    fHeader.Version = TableFormatVersion;
    const TMD5Digest& digest = fEngine->EngineSignatureDigest();
    std::copy(digest.begin(), digest.end(), fHeader.Signature);
    // The count is one more than the blocks in the file, so an empty file has 1.
    fHeader.PhysicalBlocks = 1;
    fHeaderChanged = true;
}

// Replaces the header in memory, so changes not yet written are lost.
void TBlobFile::ReadHeader() {
    TBlobHeader image;
    ReadAt(*this, 0, &image, BlobHeaderSize);
    fTable->Decrypt(&image, BlobHeaderSize);
    fHeader = image;
    fHeaderChanged = false;
    NoteDiskBlocks();
}

bool TBlobFile::WriteHeader(bool force) {
    if (!force && !fHeaderChanged) return false;
    // Raised before the image is taken, so memory and disk hold the same stamp and a later
    // CheckForChanges does not take this write for someone else's.
    ++fHeader.UpdateStamp;
    fHeader.HeaderChanged = fHeaderChanged ? 1 : 0;
    // A copy is enciphered, so that fHeader stays readable.
    TBlobHeader image = fHeader;
    fTable->Encrypt(&image, BlobHeaderSize);
    WriteBytes(0, &image, BlobHeaderSize);
    fOwner->MarkWritten();
    fHeaderChanged = false;
    return true;
}

// Writes nothing itself; the next WriteHeader raises the stamp once more, so 5 becomes 6 here and
// 7 on disk.
void TBlobFile::UpdateHeaderStamp() {
    ++fHeader.UpdateStamp;
    fHeaderChanged = true;
    fOwner->MarkWritten();
}

bool TBlobFile::CheckForChanges() {
    const Cardinal stamp = fHeader.UpdateStamp;
    ReadHeader();
    return stamp != fHeader.UpdateStamp;
}

void TBlobFile::ClearHeader() {
    TBufferedFile::ClearHeader();
    fHeader.Version = TableFormatVersion;
    fHeader.UpdateStamp = 0;
    fHeader.PhysicalBlocks = 1;
    fHeader.NextFreeBlock = 0;
    fHeaderChanged = true;
}

void TBlobFile::CheckHeader() {
    const Int64 size = GetSize();
    // The file may be longer than the count says, but not shorter: a count of 4 with blocks of 512
    // needs 1536 bytes after the header. The product is taken in 64 bits for large files.
    if (fHeader.PhysicalBlocks < 1 || !CheckBlockNumber(fHeader.NextFreeBlock) ||
        size < BlobHeaderSize + Int64(fHeader.PhysicalBlocks - 1) * BlockSize())
        fTable->RaiseError(VANTOR_HEADERCORRUPT);
}

void TBlobFile::SetNextFreeBlockNumber(Integer n) {
    if (fHeader.NextFreeBlock != n) {
        fHeader.NextFreeBlock = n;
        fHeaderChanged = true;
    }
}

// Returns true only if nothing was wrong, so false also after a successful repair. With
// verifyOnly, problems are reported and nothing is changed.
bool TBlobFile::RepairHeader(const std::function<void(const AnsiString&)>& log, bool verifyOnly) {
    bool sound = true;
    auto report = [&](const AnsiString& text) {
        sound = false;
        if (log) log(verifyOnly ? text : text + ", error fixed");
    };
    const Integer block = BlockSize();
    Int64 size = GetSize();
    if (block <= 0) return false;
    if (size > BlobHeaderSize && (size - BlobHeaderSize) % block != 0) {
        report("BLOB blocks not aligned on even block size boundaries");
        if (!verifyOnly) {
            // Drops the incomplete last block: with blocks of 512, 1300 bytes after the header
            // become 1024. The size is lowered even when the file itself is left alone, so the
            // count below rests on whole blocks.
            size -= (size - BlobHeaderSize) % block;
            if (!RepairInMemory) {
                TruncateAt(*this, size);
                if (fOwner->ForceBufferFlush()) Flush();
            }
        }
    }
    const Int64 blocks = size > BlobHeaderSize ? (size - BlobHeaderSize) / block : 0;
    if (blocks + 1 != fHeader.PhysicalBlocks) {
        report("Physical BLOB block count not correct");
        if (!verifyOnly) fHeader.PhysicalBlocks = static_cast<Integer>(blocks + 1);
    }
    if (!CheckBlockNumber(fHeader.NextFreeBlock)) {
        report("Invalid free BLOB block pointer in header");
        // The header then leads to no free block.
        if (!verifyOnly) fHeader.NextFreeBlock = 0;
    }
    if (!verifyOnly) {
        fHeader.Version = TableFormatVersion;
        // Set even when all was sound, so the next WriteHeader stores the header with the current
        // version.
        fHeaderChanged = true;
    }
    return sound;
}
