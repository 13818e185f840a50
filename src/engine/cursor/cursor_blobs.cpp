// BLOB values of a table cursor. A value is opened whole into memory (a TBlobBuffer) and the record
// buffer's field then holds the negated handle of that buffer; the caller reads and changes the value in
// memory; the record write stores every changed value as a chain of blocks in the BLOB file and puts the
// chain's first block number back into the field. A signature shared by the field and the chain's first
// block tells a chain that no longer belongs to the record.

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/cursor_remote.h"
#include "engine/cursor/data_session.h"
#include "engine/storage/blob_buffer.h"
#include "engine/storage/data_file.h"

namespace {

constexpr std::size_t MaxOpenBlobs = 128;
// The largest window of BLOB block images read past the cache at once.
constexpr Integer BlobImageWindowBytes = 256 * 1024;

// A BLOB field of a record buffer: null flag, then the reference (a first block number, or the negated
// handle of an open value) and the signature, 32 bits each.
template <class T>
T BlobWord(const Byte* record, const TFieldDefinition& field, Integer at) {
    T value;
    std::memcpy(&value, record + field.Offset + at, sizeof value);
    return value;
}

template <class T>
void SetBlobWord(Byte* record, const TFieldDefinition& field, Integer at, T value) {
    std::memcpy(record + field.Offset + at, &value, sizeof value);
}

Integer ReferenceOf(const Byte* record, const TFieldDefinition& field) { return BlobWord<Integer>(record, field, 1); }
void SetReference(Byte* record, const TFieldDefinition& field, Integer reference) {
    SetBlobWord(record, field, 1, reference);
}
Cardinal SignatureOf(const Byte* record, const TFieldDefinition& field) {
    return BlobWord<Cardinal>(record, field, 5);
}
void SetSignature(Byte* record, const TFieldDefinition& field, Cardinal signature) {
    SetBlobWord(record, field, 5, signature);
}

// The block a chain walk holds, handed back to the cache however the walk ends.
struct TBlockHold {
    TDataTable& Table;
    TBlock*& Block;
    ~TBlockHold() {
        if (Block)
            Table.PutBlock(Block);
    }
};

} // namespace

// --- Open values --------------------------------------------------------------------------------------

const TFieldDefinition& TDataCursor::BlobField(Integer field, bool physical) const {
    CheckOpen();
    const std::vector<TFieldDefinition>& fields = physical ? fTable->DataFile().Fields() : fFields;
    if (field < 1 || field > Integer(fields.size()) || fields[std::size_t(field - 1)].DataType != ntBlob)
        RaiseError(VANTOR_INVALIDBLOBHANDLE);
    return fields[std::size_t(field - 1)];
}

bool TDataCursor::ValidBlobBufferHandle(Integer handle, Integer& index) const {
    for (std::size_t i = 0; i < fBlobs.size(); ++i)
        if (fBlobs[i].Handle == handle) {
            index = Integer(i);
            return true;
        }
    index = -1;
    return false;
}

bool TDataCursor::ValidBlobHandle(Integer field, const Byte* record, bool physical) const {
    const Integer reference = ReferenceOf(record, BlobField(field, physical));
    Integer index;
    return reference < 0 && ValidBlobBufferHandle(-reference, index);
}

TDataCursor::TOpenBlob& TDataCursor::VerifyBlobHandle(Integer reference, Integer& index) {
    if (reference >= 0 || !ValidBlobBufferHandle(-reference, index))
        RaiseError(VANTOR_INVALIDBLOBHANDLE);
    return fBlobs[std::size_t(index)];
}

TDataCursor::TOpenBlob& TDataCursor::OpenBlobOf(Integer field, const Byte* record, bool physical) {
    Integer index;
    return VerifyBlobHandle(ReferenceOf(record, BlobField(field, physical)), index);
}

// Loads a value's chain into the buffer. A chain that no longer carries the buffer's signature, or that
// the table cannot hand out yet (another process changed it), is read again from the stored record's
// reference, once; the record must still be the same one (its ID), else 8708.
void TDataCursor::LoadBlob(TBlobBuffer& buffer, Byte* record) {
    bool retry = false;
    ReadBlob(buffer, retry);
    if (!retry)
        return;
    std::vector<Byte> stored(std::size_t(fRecordSize), 0);
    if (!GetRecord(buffer.RecordNumber, false, 1, true, stored.data()) &&
        !GetRecord(buffer.RecordNumber, false, 1, true, stored.data()))
        RaiseError(VANTOR_MEMOCORRUPT);
    if (stored[0] == RecordFree || buffer.RecordNumber == 0 ||
        detail::RecordIDOf(stored.data()) != detail::RecordIDOf(record))
        RaiseError(VANTOR_KEYORRECDELETED);
    const TFieldDefinition& field = buffer.Field;
    buffer.FirstBlock = ReferenceOf(stored.data(), field);
    buffer.Signature = SignatureOf(stored.data(), field);
    SetReference(record, field, buffer.FirstBlock);
    SetSignature(record, field, buffer.Signature);
    ReadBlob(buffer, retry);
    if (retry)
        RaiseError(VANTOR_MEMOCORRUPT);
}

// A value of a cursor of a database server's table comes from the server: without noRequest the server
// opens it (and the reply's record names the server's value), with noRequest the reply being read holds
// it already and a negative reference in the field is the server's handle, never one of this cursor's.
Integer TDataCursor::OpenBlob(Integer field, Byte* record, Byte mode, bool physical, bool temporary, bool noRequest) {
    const TFieldDefinition& definition = BlobField(field, physical);
    auto open = [&]() -> Integer {
        const Integer reference = ReferenceOf(record, definition);
        const bool serverHandle = fRemote && noRequest && reference < 0;
        if (reference < 0 && !serverHandle) {
            Integer index;
            if (!ValidBlobBufferHandle(-reference, index))
                RaiseError(VANTOR_INVALIDBLOBOFFSET);
            TOpenBlob& open = fBlobs[std::size_t(index)];
            // A caller opening for writing takes over a value the engine opened for itself.
            if (mode == BlobOpenReadWrite && !temporary && open.Temporary)
                open.Temporary = false;
            else
                open.Buffer->IncUseCount();
            return open.Buffer->Size();
        }
        if (fBlobs.size() >= MaxOpenBlobs)
            RaiseError(VANTOR_OPENBLOBLIMIT);
        if (fRemote && !noRequest)
            return TRemoteCursor::OpenBlob(*this, field, record, mode, physical, temporary,
                                           [&] { return AddOpenBlob(definition, record, reference, mode, temporary); });
        return AddOpenBlob(definition, record, serverHandle ? 0 : reference, mode, temporary);
    };
    if (fRemote)
        return open();
    return Reading(false, open);
}

// A new open value of the field: loaded, listed, and named by the field.
Integer TDataCursor::AddOpenBlob(const TFieldDefinition& definition, Byte* record, Integer firstBlock, Byte mode,
                                 bool temporary) {
    auto buffer = std::make_unique<TBlobBuffer>(this);
    buffer->Field = definition;
    buffer->FirstBlock = firstBlock;
    buffer->RecordNumber = detail::RecordNumberOf(record);
    buffer->OpenMode = mode;
    buffer->Signature = SignatureOf(record, definition);
    if (fRemote) {
        // The field names the server's value now.
        const Integer server = ReferenceOf(record, definition);
        if (server >= 0)
            RaiseBadMessage();
        buffer->RemoteHandle = Cardinal(0) - Cardinal(server);
    }
    LoadBlob(*buffer, record);
    buffer->UseCount = 1;
    if (!fRemote && mode != BlobOpenCopy && IsTextIndexed(definition.FieldNumber))
        buffer->SaveBuffer(); // the old words, for the full-text index
    Integer handle = 1;
    Integer index;
    while (ValidBlobBufferHandle(handle, index))
        ++handle;
    const Integer size = buffer->Size();
    fBlobs.push_back(TOpenBlob{handle, temporary, std::move(buffer)});
    SetReference(record, definition, -handle);
    record[definition.Offset] = size > 0 ? 1 : 0;
    return size;
}

void TDataCursor::ReleaseBlob(Integer index, Byte* record) {
    TOpenBlob& open = fBlobs[std::size_t(index)];
    open.Buffer->DecUseCount();
    if (open.Buffer->UseCount > 0)
        return;
    if (record)
        SetReference(record, open.Buffer->Field, open.Buffer->FirstBlock);
    fBlobs.erase(fBlobs.begin() + index);
}

void TDataCursor::FreeBlob(Integer field, Byte* record, bool physical, bool temporary) {
    Integer index;
    TOpenBlob& open = VerifyBlobHandle(ReferenceOf(record, BlobField(field, physical)), index);
    // The server lets its value go with the last release.
    if (fRemote && open.Buffer->UseCount <= 1)
        TRemoteCursor::FreeBlob(*this, field, record, physical, temporary);
    ReleaseBlob(index, record);
}

Integer TDataCursor::GetBlob(Integer field, const Byte* record, Int64 offset, void* destination, Integer count,
                             bool physical) {
    const TBlobBuffer& buffer = *OpenBlobOf(field, record, physical).Buffer;
    const Int64 size = buffer.Size();
    Integer read = 0;
    if (offset >= 0 && count > 0 && offset < size)
        read = Integer(std::min<Int64>(count, size - offset));
    if (read > 0)
        std::memcpy(destination, buffer.Value.data() + offset, std::size_t(read));
    return read;
}

void TDataCursor::PutBlob(Integer field, Byte* record, Int64 offset, const void* source, Integer count,
                          bool physical) {
    TBlobBuffer& buffer = *OpenBlobOf(field, record, physical).Buffer;
    if (buffer.OpenMode != BlobOpenReadWrite || offset < 0 || count < 0)
        return;
    if (offset + count > MaxBlobValueSize)
        RaiseError(VANTOR_INVALIDBLOBLEN);
    buffer.Modified = true;
    // The bytes that land beyond the value's end are appended, not zeroed first and then copied over.
    std::vector<Byte>& value = buffer.Value;
    if (Int64(value.size()) < offset)
        value.resize(std::size_t(offset), 0);
    const auto* bytes = static_cast<const Byte*>(source);
    const std::size_t inPlace = std::min(value.size() - std::size_t(offset), std::size_t(count));
    if (inPlace > 0)
        std::memcpy(value.data() + offset, bytes, inPlace);
    if (inPlace < std::size_t(count))
        value.insert(value.end(), bytes + inPlace, bytes + count);
    record[buffer.Field.Offset] = buffer.Size() > 0 ? 1 : 0;
}

void TDataCursor::TruncateBlob(Integer field, Byte* record, Integer size, bool physical) {
    TBlobBuffer& buffer = *OpenBlobOf(field, record, physical).Buffer;
    if (buffer.OpenMode != BlobOpenReadWrite || size < 0)
        return;
    buffer.Modified = true;
    buffer.Value.resize(std::size_t(size), 0);
    record[buffer.Field.Offset] = size > 0 ? 1 : 0;
}

Integer TDataCursor::GetBlobSize(Integer field, const Byte* record, bool physical) {
    return OpenBlobOf(field, record, physical).Buffer->Size();
}

void TDataCursor::PutBlobValue(Integer handle, Byte* record, bool temporary, const Byte* bytes, Integer size) {
    CheckOpen();
    Integer index;
    if (!ValidBlobBufferHandle(handle, index))
        RaiseError(VANTOR_REMOTEINVREQUEST);
    TOpenBlob& open = fBlobs[std::size_t(index)];
    TBlobBuffer& buffer = *open.Buffer;
    buffer.Value.assign(bytes, bytes + std::max(size, 0));
    buffer.Modified = true;
    open.Temporary = temporary;
    SetReference(record, buffer.Field, -handle);
    record[buffer.Field.Offset] = buffer.Size() > 0 ? 1 : 0;
}

// --- Chains -----------------------------------------------------------------------------------------

// Reads the chain of the buffer's first block into the buffer: from each block its data, until the total
// length of the first block is read. A block beyond the file, a chain that comes back to one of its own
// blocks, and a chain shorter than its length are damage. retry is set when the chain must be read again
// from the stored record (changed by another process, or no longer this value's).
void TDataCursor::ReadBlob(TBlobBuffer& buffer, bool& retry) {
    retry = false;
    buffer.Value.clear();
    buffer.Modified = false;
    if (fRemote)
        return TRemoteCursor::ReadBlob(*this, buffer);
    if (buffer.FirstBlock == 0)
        return;
    TBlobFile& file = fTable->BlobFile();
    auto valid = [&](Integer n) { return n >= 1 && n <= file.GetIOBlocksUsed(); };
    if (!valid(buffer.FirstBlock))
        RaiseError(VANTOR_MEMOCORRUPT);
    // Blocks the cache does not hold are read in windows of file images left out of the cache when that
    // costs no system call per window (a mapped file) or the value is large for the cache: read through
    // the cache, each block would be copied into a buffer, pushing out another, before it is copied
    // into the value. A block the cache holds is taken from it (it may be newer than the file).
    const bool mapped = file.ImagesMapped();
    std::vector<Byte>& images = fBlobImages;
    Integer windowFirst = 0, windowCount = 0;
    const Integer blockSize = file.BlockSize();
    const Integer maxWindow = std::max<Integer>(1, BlobImageWindowBytes / blockSize);
    // The header and data of block n from the window that holds it (read first, from n on and at most
    // count blocks long, when none does); false when a change check found the table changed.
    auto fromImages = [&](Integer n, Integer count, TBlockHeader& header, const Byte*& data) {
        if (n < windowFirst || n >= windowFirst + windowCount) {
            count = std::clamp(count, 1, maxWindow);
            if (images.size() < std::size_t(count) * std::size_t(blockSize))
                images.resize(std::size_t(count) * std::size_t(blockSize));
            windowFirst = n;
            windowCount = file.ReadImages(this, n, count, images.data());
            if (windowCount < 0)
                return false;
            if (windowCount == 0)
                RaiseError(VANTOR_MEMOCORRUPT);
        }
        Byte* image = images.data() + std::size_t(n - windowFirst) * std::size_t(blockSize);
        if (!file.DecodeImage(image, header))
            RaiseError(VANTOR_MEMOCORRUPT);
        data = image + BlockHeaderSize;
        return true;
    };
    TBlock* block = nullptr;
    TBlockHeader first{};
    const Byte* data = nullptr;
    if (mapped && !file.Cached(buffer.FirstBlock)) {
        if (!fromImages(buffer.FirstBlock, 1, first, data)) {
            retry = true;
            return;
        }
    } else {
        if (!GetBlock(buffer.FirstBlock, 1, block)) {
            retry = true;
            return;
        }
        first = {block->GetPrevNumber(), block->GetNextNumber(), Word(block->GetLength()), block->GetSignature(),
                 block->GetTotalLength()};
        data = block->Data();
    }
    if (Cardinal(first.Signature) != buffer.Signature) {
        // Perhaps another process rewrote the value: the lock brings the table up to date first (and
        // then its caches no longer hold the block).
        const bool changed = !Exclusive && !fNoLock && fTable->ReadLockTable();
        if (!changed && block)
            fTable->PutBlock(block);
        retry = true;
        return;
    }
    TBlockHold putBack{*fTable, block};
    const Integer total = first.TotalLength;
    const Integer capacity = file.GetBufferSize();
    if (total < 0 || Int64(total) > Int64(file.GetIOBlocksUsed()) * capacity)
        RaiseError(VANTOR_MEMOCORRUPT);
    // The value grows by each block's bytes (not zeroed first and then copied over).
    std::vector<Byte> stored;
    stored.reserve(std::size_t(total));
    std::set<Integer> visited{buffer.FirstBlock};
    Integer read = 0;
    bool ended = false;
    // Takes the data of one block of the chain (wanted bytes, fewer when the block holds fewer) and steps
    // to the next block; ended when the value or the chain ends there.
    auto take = [&](const Byte* bytes, Integer length, Integer& next) {
        const Integer wanted = std::min(capacity, total - read);
        const Integer got = std::min(wanted, length);
        stored.insert(stored.end(), bytes, bytes + got);
        read += got;
        ended = got < wanted || read >= total || next == 0;
        if (!ended && (!valid(next) || !visited.insert(next).second))
            RaiseError(VANTOR_MEMOCORRUPT);
    };
    const bool pastCache = mapped || GetBlockCount(total, 0) > std::max<Integer>(1, file.Capacity() / 4);
    Integer next = first.NextBlock;
    take(data, first.Length, next);
    while (!ended) {
        if (block)
            fTable->PutBlock(block);
        block = nullptr;
        while (!ended && pastCache && !file.Cached(next)) {
            TBlockHeader header;
            if (!fromImages(next, GetBlockCount(total, read), header, data)) {
                retry = true;
                return;
            }
            next = header.NextBlock;
            take(data, header.Length, next);
        }
        if (ended)
            break;
        if (!GetBlock(next, GetBlockCount(total, read), block)) {
            retry = true;
            return;
        }
        next = block->GetNextNumber();
        take(block->Data(), block->GetLength(), next);
    }
    if (read < total)
        RaiseError(VANTOR_ENDOFBLOB);
    if (buffer.Field.CompressionLevel != 0 && total > 0) {
        std::vector<Byte> expanded;
        Session().Engine().Decompress(stored.data(), total, expanded);
        stored.swap(expanded);
    }
    buffer.Value.swap(stored);
}

// Writes the buffer's value into its chain: compressed when the field asks for it, into the chain's own
// blocks first (a shorter value keeps the surplus blocks for later), then into blocks from the free
// chain or appended to the file.
void TDataCursor::WriteBlob(TBlobBuffer& buffer) {
    TBlobFile& file = fTable->BlobFile();
    std::vector<Byte> compressed;
    const Byte* data = buffer.Value.data();
    Integer length = buffer.Size();
    if (buffer.Field.CompressionLevel != 0) {
        Session().Engine().Compress(data, length, buffer.Field.CompressionLevel, compressed);
        data = compressed.data();
        length = Integer(compressed.size());
    }
    auto valid = [&](Integer n) { return n >= 1 && n <= file.GetIOBlocksUsed(); };
    auto fetch = [&](Integer n) {
        TBlock* block = nullptr;
        if (!GetBlock(n, 1, block) && !GetBlock(n, 1, block))
            RaiseError(VANTOR_MEMOCORRUPT);
        return block;
    };
    if (buffer.FirstBlock != 0 && !valid(buffer.FirstBlock))
        RaiseError(VANTOR_MEMOCORRUPT);
    if (buffer.FirstBlock == 0) {
        buffer.FirstBlock = fTable->AllocateBlockNumber();
        TBlock* fresh = fetch(buffer.FirstBlock);
        fresh->SetPrevNumber(0);
        fresh->SetNextNumber(0);
        fTable->PutBlock(fresh);
    }
    TBlock* block = fetch(buffer.FirstBlock);
    TBlockHold putBack{*fTable, block};
    block->SetSignature(Integer(buffer.Signature));
    block->SetTotalLength(length);
    std::set<Integer> visited{buffer.FirstBlock};
    Integer current = buffer.FirstBlock;
    Integer placed = 0;
    for (;;) {
        const Integer chunk = std::min(block->Capacity(), length - placed);
        block->PutBlockData(0, chunk, data + placed);
        placed += chunk;
        Probe("blob");
        if (placed >= length)
            break;
        Integer next = block->GetNextNumber();
        if (next != 0) {
            // The chain's own next block is used again, unless the link is damage.
            if (!valid(next) || !visited.insert(next).second)
                RaiseError(VANTOR_MEMOCORRUPT);
            fTable->PutBlock(block);
            block = nullptr;
            block = fetch(next);
        } else {
            fTable->PutBlock(block);
            block = nullptr;
            next = fTable->AllocateBlockNumber();
            if (!visited.insert(next).second)
                RaiseError(VANTOR_MEMOCORRUPT);
            TBlock* fresh = fetch(next);
            fresh->SetPrevNumber(current);
            fresh->SetNextNumber(0);
            fresh->SetSignature(0);
            fresh->SetTotalLength(0);
            fTable->PutBlock(fresh);
            block = fetch(current);
            block->SetNextNumber(next);
            fTable->PutBlock(block);
            block = nullptr;
            block = fetch(next);
        }
        current = next;
    }
    if (placed < length)
        RaiseError(VANTOR_ENDOFBLOB);
    buffer.Modified = false;
}

// An empty value keeps its chain for later: the first block's length becomes 0.
void TDataCursor::RemoveBlob(TBlobBuffer& buffer) {
    if (buffer.FirstBlock == 0)
        return;
    if (!fTable->BlobFile().CheckBlockNumber(buffer.FirstBlock))
        RaiseError(VANTOR_MEMOCORRUPT);
    TBlock* block = nullptr;
    if (!GetBlock(buffer.FirstBlock, 1, block) && !GetBlock(buffer.FirstBlock, 1, block))
        RaiseError(VANTOR_MEMOCORRUPT);
    block->SetTotalLength(0);
    block->SetSignature(Integer(buffer.Signature));
    fTable->PutBlock(block);
    Probe("blob");
    buffer.Modified = false;
}

// --- The steps of a record write -----------------------------------------------------------------------

void TDataCursor::CopyBlobBlocks(const Byte* source, Byte* destination, bool physical) const {
    for (const TFieldDefinition& field : physical ? fTable->DataFile().Fields() : fFields)
        if (field.DataType == ntBlob)
            std::memcpy(destination + field.Offset + 1, source + field.Offset + 1, 8);
}

std::vector<Integer> TDataCursor::BlobHandlesOf(const Byte* record) const {
    std::vector<Integer> handles;
    if (!fTable)
        return handles;
    for (const TFieldDefinition& field : fTable->DataFile().Fields()) {
        if (field.DataType != ntBlob)
            continue;
        const Integer reference = ReferenceOf(record, field);
        for (const TOpenBlob& open : fBlobs)
            if (reference < 0 && open.Handle == -reference && open.Buffer->Field.Offset == field.Offset)
                handles.push_back(open.Handle);
    }
    return handles;
}

namespace {

bool Listed(const std::vector<Integer>& handles, Integer handle) {
    return std::find(handles.begin(), handles.end(), handle) != handles.end();
}

} // namespace

void TDataCursor::UpdateBlobBlocks(Byte* record, bool takeMissing, const std::vector<Integer>& handles) {
    for (TOpenBlob& open : fBlobs) {
        TBlobBuffer& buffer = *open.Buffer;
        if (buffer.OpenMode == BlobOpenCopy || !Listed(handles, open.Handle))
            continue;
        if (!takeMissing || buffer.FirstBlock != 0)
            SetReference(record, buffer.Field, buffer.FirstBlock);
        else
            buffer.FirstBlock = std::max<Integer>(ReferenceOf(record, buffer.Field), 0);
    }
}

void TDataCursor::UpdateBlobSignatures(Byte* record, const std::vector<Integer>& handles) {
    for (TOpenBlob& open : fBlobs) {
        TBlobBuffer& buffer = *open.Buffer;
        if (!buffer.Modified || buffer.OpenMode == BlobOpenCopy || !Listed(handles, open.Handle))
            continue;
        buffer.Signature = Cardinal(fTable->DataFile().GetNextBlobSignature());
        SetSignature(record, buffer.Field, buffer.Signature);
    }
}

bool TDataCursor::FlushBlobBuffers(const std::vector<Integer>& handles) {
    if (fRemote)
        return TRemoteCursor::PackBlobValues(*this, handles);
    bool written = false;
    Integer previous = 0;
    for (TOpenBlob& open : fBlobs) {
        TBlobBuffer& buffer = *open.Buffer;
        if (!buffer.Modified || buffer.OpenMode == BlobOpenCopy || !Listed(handles, open.Handle))
            continue;
        // The changed values of one write belong to one record.
        if (previous != 0 && buffer.RecordNumber != previous)
            RaiseError(VANTOR_MEMOCORRUPT);
        previous = buffer.RecordNumber;
        if (buffer.Size() == 0)
            RemoveBlob(buffer);
        else
            WriteBlob(buffer);
        written = true;
    }
    return written;
}

void TDataCursor::CancelAllBlobs(Byte* record) {
    CheckOpen();
    for (Integer position = 1; position <= FieldCount(); ++position) {
        const TFieldDefinition& field = fFields[std::size_t(position - 1)];
        if (field.DataType != ntBlob || record[field.Offset] == 0)
            continue;
        const Integer reference = ReferenceOf(record, field);
        Integer index;
        if (reference >= 0 || !ValidBlobBufferHandle(-reference, index))
            continue;
        if (!fBlobs[std::size_t(index)].Buffer->Modified || fBlobs[std::size_t(index)].Temporary)
            FreeBlob(position, record);
    }
}

void TDataCursor::FreeAllBlobs(bool all, bool localOnly) {
    if (fRemote && !localOnly)
        TRemoteCursor::FreeAllBlobs(*this, all);
    for (Integer i = Integer(fBlobs.size()) - 1; i >= 0; --i)
        if (all || fBlobs[std::size_t(i)].Temporary)
            fBlobs.erase(fBlobs.begin() + i);
}

void TDataCursor::DeleteAllBlobs(Byte* record) {
    const std::vector<TFieldDefinition>& fields = fTable->DataFile().Fields();
    for (Integer position = 1; position <= Integer(fields.size()); ++position) {
        if (fields[std::size_t(position - 1)].DataType != ntBlob)
            continue;
        OpenBlob(position, record, BlobOpenReadWrite, true, true);
        TruncateBlob(position, record, 0, true);
    }
}

void TDataCursor::CreateBlobCopies(Byte* record, bool) {
    for (Integer position = 1; position <= FieldCount(); ++position)
        if (fFields[std::size_t(position - 1)].DataType == ntBlob)
            OpenBlob(position, record, BlobOpenCopy, false, false, true);
}

void TDataCursor::FreeBlobCopies(Byte* record, bool) {
    for (Integer position = 1; position <= FieldCount(); ++position) {
        const TFieldDefinition& field = fFields[std::size_t(position - 1)];
        if (field.DataType != ntBlob)
            continue;
        const Integer reference = ReferenceOf(record, field);
        Integer index;
        if (reference < 0 && ValidBlobBufferHandle(-reference, index))
            ReleaseBlob(index, record);
    }
}

// The whole value of a BLOB field of a record, for an expression: through the value open on it, or read
// from its chain (a memo with a closing zero; NULL: empty).
void TDataCursor::BlobFieldValue(const TFieldDefinition& field, const Byte* record, TExpToken* node) {
    const bool memo = field.SubType == sbMemo;
    std::vector<Byte> value;
    if (record[field.Offset] != 0) {
        const Integer reference = ReferenceOf(record, field);
        Integer index;
        if (reference < 0 && ValidBlobBufferHandle(-reference, index)) {
            value = fBlobs[std::size_t(index)].Buffer->Value;
        } else if (reference > 0 && fRemote) {
            // The server's value is opened for the read on a copy of the record, and let go at once.
            std::vector<Byte> copy(record, record + fRecordSize);
            OpenBlob(field.FieldNumber, copy.data(), BlobOpenRead, true, true);
            if (ValidBlobBufferHandle(-ReferenceOf(copy.data(), field), index))
                value = fBlobs[std::size_t(index)].Buffer->Value;
            FreeBlob(field.FieldNumber, copy.data(), true, true);
        } else if (reference > 0) {
            TBlobBuffer buffer(this);
            buffer.Field = field;
            buffer.FirstBlock = reference;
            buffer.RecordNumber = detail::RecordNumberOf(record);
            buffer.Signature = SignatureOf(record, field);
            std::vector<Byte> copy(record, record + fRecordSize);
            LoadBlob(buffer, copy.data());
            value.swap(buffer.Value);
        }
    }
    const Integer length = Integer(value.size());
    node->EnsureCapacity(length + 1);
    if (length > 0)
        std::memcpy(node->Value(), value.data(), std::size_t(length));
    node->Value()[length] = 0;
    node->DataSize = memo ? length + 1 : length;
}
