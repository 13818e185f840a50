#include "engine/storage/buffered_file.h"

#include "engine/storage/base_file.h"
#include "engine/storage/buffer_arena.h"
#include "engine/storage/prefetch.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// --- TBuffer ------------------------------------------------------------------------------------------

TBuffer::TBuffer(TBufferedFile* owner) : fOwner(owner) {
    SetSize(owner->GetBufferSize());
}

TBuffer::~TBuffer() {
    ReleaseBytes();
}

void TBuffer::ReleaseBytes() noexcept {
    if (!fSlab) {
        buffer_arena::Free(fBytes, std::size_t(fCapacity));
        return;
    }
    if (--fSlab->Users == 0) buffer_arena::Free(fSlab, fSlab->Bytes);
    fSlab = nullptr;
}

void* TBuffer::operator new(std::size_t size) {
    return buffer_arena::Allocate(size);
}

void TBuffer::operator delete(void* object, std::size_t size) noexcept {
    buffer_arena::Free(object, size);
}

// Growing keeps the bytes held and zero-fills the new ones.
void TBuffer::SetSize(Integer size) {
    if (size > fCapacity) {
        auto* bytes = static_cast<Byte*>(buffer_arena::Allocate(std::size_t(size)));
        if (fSize > 0) std::memcpy(bytes, fBytes, std::size_t(fSize));
        std::memset(bytes + fSize, 0, std::size_t(size - fSize));
        ReleaseBytes();
        fBytes = bytes;
        fCapacity = size;
    }
    fSize = size;
}

void TBuffer::Copy(const TBuffer& other) {
    SetDirty(other.Dirty());
    fNumber = other.fNumber;
    std::memcpy(fBytes, other.fBytes, std::size_t(std::min(fSize, other.fSize)));
}

void TBuffer::CopyBuffer(const void* bytes) {
    std::memcpy(fBytes, bytes, std::size_t(fSize));
    SetDirty(true);
}

void TBuffer::CopyToBuffer(void* bytes) const {
    std::memcpy(bytes, fBytes, std::size_t(fSize));
}

void TBuffer::Initialize(Byte) {
    if (fCapacity > 0) std::memset(fBytes, 0, std::size_t(fCapacity));
    SetDirty(false);
}

void TBuffer::Read(const Byte* image) {
    std::memcpy(fBytes, image, std::size_t(fOwner->GetBufferSize()));
    SetDirty(false);
}

void TBuffer::Write(Byte* image) {
    std::memcpy(image, fBytes, std::size_t(fOwner->GetBufferSize()));
    SetDirty(false);
}

Integer TBuffer::WriteChanged(Byte* image, TStretch*) {
    Write(image);
    return -1;
}

bool TBuffer::IsEqualTo(const TBuffer& other) const {
    return fSize == other.fSize && std::memcmp(fBytes, other.fBytes, std::size_t(fSize)) == 0;
}

bool TBuffer::IsEqualToBuffer(const void* bytes) const {
    return std::memcmp(fBytes, bytes, std::size_t(fSize)) == 0;
}

Integer TBuffer::ImagePieces(TOSWritePiece*) const {
    return 0;
}

namespace {
// Runs of consecutive blocks are written in pieces of at most this size (a call to the system per MB
// rather than per quarter of one); a staging buffer grown beyond the kept size is let go after the flush.
constexpr Integer MaxWriteRunBytes = 1024 * 1024;
constexpr std::size_t KeptWriteBufferBytes = 256 * 1024;
} // namespace

// --- TBufferedFile: life cycle ------------------------------------------------------------------------

// Each file's removal stamps start at a value of their own, 2^32 apart, so that a stamp of one file
// never matches another file's.
static std::atomic<std::uint64_t> gRemovalStampBases{0};

// Table files read many small blocks at scattered places: a map of the file serves them.
TBufferedFile::TBufferedFile(TDataEngine* engine, TBufferedFileOwner* owner)
    : TEngineFile(engine), fOwner(owner),
      fRemovalStamp(gRemovalStampBases.fetch_add(std::uint64_t(1) << 32, std::memory_order_relaxed)) {
    fMapReads = true;
}

TBufferedFile::~TBufferedFile() {
    if (fOpened) {
        try {
            CloseFile();
        } catch (...) {
        }
    }
    FreeBuffers();
}

void TBufferedFile::OpenFile() {
    if (fOpened) return;
    TEngineFile::OpenFile();
    ReadHeader();
    InitializeBuffers();
}

void TBufferedFile::CreateFile() {
    TEngineFile::CreateFile();
    InitializeBuffers();
}

void TBufferedFile::CloseFile() {
    if (!fOpened) return;
    FreeBuffers();
    TEngineFile::CloseFile();
}

Integer TBufferedFile::GetReadAheadBuffers(TDataCursor*, Byte) {
    return 1;
}

void TBufferedFile::InitializeBuffers() {
    fHits = fMisses = fReads = fWrites = 0;
    fBytesRead = 0;
    fCapacity = fSizedCapacity = CalculateCapacity();
    fReadAheadLimit = CalculateReadAhead();
}

void TBufferedFile::ClearHeader() {
    LockFile();
    try {
        Seek(GetHeaderSize(), 0);
        Write(nullptr, 0);
    } catch (...) {
        UnlockFile();
        throw;
    }
    UnlockFile();
    if (fOwner->ForceBufferFlush()) Flush();
    fOwner->MarkWritten();
}

Integer TBufferedFile::CapacityFor(Integer memoryLimit, Integer countLimit) const {
    Integer size = GetBufferSize();
    Integer capacity = size != 0 ? Integer(memoryLimit / (Int64(size) + Int64(sizeof(TBuffer)))) : countLimit;
    return std::clamp(capacity, 1, std::max(countLimit, 1));
}

void TBufferedFile::CheckFileSizeLimit() {
    if (GetFileSize() + GetIOBlockSize() > fEngine->MaxFileSize)
        fEngine->RaiseError(VANTOR_TABLEFULL, "", "", GetProperDataDirectoryName(), GetTableName());
}

// --- The most-recently-used chain, the clean chain and the table --------------------------------------

// Both chains of the cache are doubly linked lists through their own pair of fields of the link array.
void TBufferedFile::PushFront(std::int32_t& head, std::int32_t& tail, std::int32_t slot, TLinkField next,
                              TLinkField previous) {
    TChainLinks& links = fLinks[std::size_t(slot)];
    links.*previous = -1;
    links.*next = head;
    if (head >= 0) fLinks[std::size_t(head)].*previous = slot;
    head = slot;
    if (tail < 0) tail = slot;
}

void TBufferedFile::Remove(std::int32_t& head, std::int32_t& tail, std::int32_t slot, TLinkField next,
                           TLinkField previous) {
    TChainLinks& links = fLinks[std::size_t(slot)];
    if (links.*previous >= 0)
        fLinks[std::size_t(links.*previous)].*next = links.*next;
    else
        head = links.*next;
    if (links.*next >= 0)
        fLinks[std::size_t(links.*next)].*previous = links.*previous;
    else
        tail = links.*previous;
    links.*next = links.*previous = -1;
}

// A buffer keeps its slot from the first time it is linked until it is freed.
std::int32_t TBufferedFile::TakeSlot(TBuffer* buffer) {
    if (buffer->fSlot >= 0) return buffer->fSlot;
    std::int32_t slot;
    if (!fFreeSlots.empty()) {
        slot = fFreeSlots.back();
        fFreeSlots.pop_back();
        fLinks[std::size_t(slot)] = TChainLinks{};
        fSlotBuffers[std::size_t(slot)] = buffer;
    } else {
        slot = std::int32_t(fLinks.size());
        fLinks.emplace_back();
        fSlotBuffers.push_back(buffer);
    }
    buffer->fSlot = slot;
    return slot;
}

void TBufferedFile::ReleaseSlot(TBuffer* buffer) {
    if (buffer->fSlot < 0) return;
    fSlotBuffers[std::size_t(buffer->fSlot)] = nullptr;
    fFreeSlots.push_back(buffer->fSlot);
    buffer->fSlot = -1;
}

void TBufferedFile::LinkAtHead(TBuffer* buffer) {
    PushFront(fHead, fTail, TakeSlot(buffer), &TChainLinks::Next, &TChainLinks::Previous);
    buffer->fLinkedAt = ++fHeadLinks;
    buffer->fCached = true;
    if (!buffer->Dirty() && !fCleanStale) LinkCleanAtHead(buffer);
}

void TBufferedFile::Unlink(TBuffer* buffer) {
    Remove(fHead, fTail, buffer->fSlot, &TChainLinks::Next, &TChainLinks::Previous);
    buffer->fCached = false;
    UnlinkClean(buffer);
}

void TBufferedFile::MoveToHead(TBuffer* buffer) {
    if (fHead == buffer->fSlot) return;
    Unlink(buffer);
    LinkAtHead(buffer);
}

void TBufferedFile::TouchOnHit(TBuffer* buffer) {
    const std::uint64_t nearHead = std::uint64_t(std::max<Integer>(fCapacity / 8, 0));
    if (buffer->fLinkedAt != 0 && fHeadLinks - buffer->fLinkedAt < nearHead) return;
    MoveToHead(buffer);
}

void TBufferedFile::MoveToTail(TBuffer* buffer) {
    buffer->fLinkedAt = 0;
    if (fTail == buffer->fSlot) return;
    Unlink(buffer);
    PushFront(fTail, fHead, buffer->fSlot, &TChainLinks::Previous, &TChainLinks::Next);
    buffer->fCached = true;
    if (!buffer->Dirty() && !fCleanStale) {
        PushFront(fCleanTail, fCleanHead, buffer->fSlot, &TChainLinks::CleanPrevious, &TChainLinks::CleanNext);
        buffer->fInClean = true;
    }
}

void TBufferedFile::LinkCleanAtHead(TBuffer* buffer) {
    PushFront(fCleanHead, fCleanTail, buffer->fSlot, &TChainLinks::CleanNext, &TChainLinks::CleanPrevious);
    buffer->fInClean = true;
}

void TBufferedFile::UnlinkClean(TBuffer* buffer) {
    if (!buffer->fInClean) return;
    Remove(fCleanHead, fCleanTail, buffer->fSlot, &TChainLinks::CleanNext, &TChainLinks::CleanPrevious);
    buffer->fInClean = false;
}

void TBufferedFile::DirtyChanged(TBuffer* buffer) {
    if (buffer->Dirty()) {
        UnlinkClean(buffer);
        ++fDirtyCount;
        if (!buffer->fListedDirty) {
            buffer->fListedDirty = true;
            fDirtyList.push_back(buffer);
        }
    } else {
        fDirtyCount = std::max(fDirtyCount - 1, 0);
        LinkCleanInPlace(buffer);
    }
}

// A buffer turned clean joins the clean chain where its place in the main chain puts it: after the
// nearest clean buffer nearer the head, all buffers between being changed ones. A commit turns many
// buffers clean; marking the chain stale instead made the next buffer given up walk the whole cache.
// Past a short walk (a long run of changed buffers) the chain is rebuilt once when next needed.
void TBufferedFile::LinkCleanInPlace(TBuffer* buffer) {
    if (fCleanStale || buffer->fInClean) return;
    if (!buffer->fCached || buffer->fSlot < 0) {
        fCleanStale = true;
        return;
    }
    constexpr int kLongestWalk = 64;
    std::int32_t slot = fLinks[std::size_t(buffer->fSlot)].Previous;
    for (int steps = 0; slot >= 0 && !BufferAt(slot)->fInClean; slot = fLinks[std::size_t(slot)].Previous) {
        if (++steps > kLongestWalk) {
            fCleanStale = true;
            return;
        }
    }
    if (slot < 0) {
        LinkCleanAtHead(buffer);
        return;
    }
    TChainLinks& before = fLinks[std::size_t(slot)];
    TChainLinks& links = fLinks[std::size_t(buffer->fSlot)];
    links.CleanPrevious = slot;
    links.CleanNext = before.CleanNext;
    if (before.CleanNext >= 0)
        fLinks[std::size_t(before.CleanNext)].CleanPrevious = buffer->fSlot;
    else
        fCleanTail = buffer->fSlot;
    before.CleanNext = buffer->fSlot;
    buffer->fInClean = true;
}

Integer TBufferedFile::HeldDirty() const {
    return fOwner->InTransaction() || fOwner->WritesOnlyAtFlush() ? fDirtyCount : 0;
}

// One walk of the main chain from its tail: each buffer is linked anew or left out, so that the old
// clean chain need not be taken apart first.
void TBufferedFile::RebuildCleanChain() {
    fCleanHead = fCleanTail = -1;
    for (std::int32_t slot = fTail; slot >= 0; slot = fLinks[std::size_t(slot)].Previous) {
        TBuffer* buffer = BufferAt(slot);
        if (buffer->Dirty()) {
            buffer->fInClean = false;
            fLinks[std::size_t(slot)].CleanNext = fLinks[std::size_t(slot)].CleanPrevious = -1;
        } else {
            LinkCleanAtHead(buffer);
        }
    }
    fCleanStale = false;
}

std::vector<Integer> TBufferedFile::MostRecentlyUsed() const {
    std::vector<Integer> numbers;
    for (std::int32_t slot = fHead; slot >= 0; slot = fLinks[std::size_t(slot)].Next)
        numbers.push_back(BufferAt(slot)->Number());
    return numbers;
}

TBuffer* TBufferedFile::FindBuffer(Integer number) const {
    return fBuffers.Find(number);
}

void TBufferedFile::RemoveFromList(TBuffer* buffer) {
    ++fRemovalStamp;
    if (!fBuffers.Erase(buffer->Number(), buffer)) CorruptError();
}

void TBufferedFile::PrefetchImage(Integer number) const {
    if (!fBaseFile || number < 1) return;
    const Integer size = GetIOBlockSize();
    const Byte* image = fBaseFile->MappedAddress(BlockPosition(number));
    if (!image) return;
    // The lines of a record; of a larger block the first few, which its decoding reads first.
    const Integer span = std::min(size, 512);
    for (Integer offset = 0; offset < span; offset += 64)
        PrefetchLine(image + offset);
    PrefetchLine(image + span - 1);
}

// --- Getting and putting blocks --------------------------------------------------------------------------

bool TBufferedFile::GetBuffer(TDataCursor* cursor, Byte kind, Integer number, bool readAhead, Byte direction,
                              TBuffer*& buffer) {
    buffer = nullptr;
    if (number < 1) CorruptError();
    Integer used = GetIOBlocksUsed();
    if (number == used + 1) {
        CheckMaxBuffers();
        buffer = GetNewBuffer(kind, number);
        ++fHits;
        IncNextBuffer();
        buffer->IncUseCount();
        return true;
    }
    const Integer recent = GetMRUBuffers();
    Integer searched = 0;
    // The links keep each buffer's number: a look at the most recent ones reads no buffer object that
    // does not hold the block (a miss there is no loss, the table finds the block all the same).
    for (std::int32_t slot = fHead; slot >= 0 && searched < recent; slot = fLinks[std::size_t(slot)].Next, ++searched) {
        if (fLinks[std::size_t(slot)].Number != number) continue;
        TBuffer* b = BufferAt(slot);
        if (b->Number() == number) {
            TakeHit(b);
            buffer = b;
            return true;
        }
    }
    buffer = FindBuffer(number);
    if (buffer) {
        TakeHit(buffer);
        return true;
    }
    if (!fOwner->ReadLockForMiss(cursor)) return false;
    Integer count = 1;
    if (readAhead && direction != 0) {
        // The window holds only blocks that exist: from the wanted one to the last going forward, from the
        // first to the wanted one going backward.
        count = std::min(GetReadAheadBuffers(cursor, direction), direction == 1 ? used - number + 1 : number);
        count = std::max(count, 1);
    }
    ReadBuffers(kind, number, count, direction, buffer);
    if (!buffer || buffer->Number() != number) CorruptError();
    buffer->IncUseCount();
    return true;
}

bool TBufferedFile::LoadBlocks(TDataCursor* cursor, Byte kind, const Integer* numbers, Integer count,
                               Byte direction, bool walkEnds) {
    const Integer used = GetIOBlocksUsed();
    const Integer step = direction == 1 ? 1 : -1;
    // The memory of the blocks some places ahead is asked for while the nearer ones are read.
    constexpr Integer Distance = 8;
    auto hint = [&](Integer i) {
        if (i < count && numbers[i] >= 1 && numbers[i] <= used) {
            PrefetchEntry(numbers[i]);
            PrefetchImage(numbers[i]);
        }
    };
    for (Integer i = 0; i < Distance; ++i)
        hint(i);
    bool locked = false;
    fLoaded.clear();
    for (Integer i = 0; i < count;) {
        hint(i + Distance);
        const Integer number = numbers[i];
        if (number < 1 || number > used || FindBuffer(number)) {
            ++i;
            continue;
        }
        if (!locked) {
            if (!fOwner->ReadLockForMiss(cursor)) return false;
            locked = true;
        }
        Integer run = 1;
        while (i + run < count && run < fReadAheadLimit && numbers[i + run] == number + run * step &&
               numbers[i + run] >= 1 && numbers[i + run] <= used && !FindBuffer(numbers[i + run]))
            ++run;
        TBuffer* buffer = nullptr;
        ReadBuffers(kind, number, run, direction == 1 ? 1 : 2, buffer);
        for (Integer k = 0; k < run; ++k)
            fLoaded.push_back(numbers[i + k]);
        i += run;
    }
    // A walk over more blocks than the cache holds reads each block once and goes on: the batch waits at
    // the tail of the chains, and its blocks stay there when the walk reads them, so that the next batch
    // takes their place rather than that of the blocks the cache held before (under plain recency a walk
    // that comes round again over a file larger than the cache would find none of them). A short walk
    // read whole in one batch (a range of a few dozen records, such as a week's rows) is no such pass: at
    // the tail, the next walk's batch would evict it, and a range read again and again would come from
    // the file every time.
    const bool shortWalk = walkEnds && Int64(count) * 8 <= Int64(fCapacity);
    if (used > fCapacity && !shortWalk)
        for (auto n = fLoaded.rbegin(); n != fLoaded.rend(); ++n)
            if (TBuffer* buffer = FindBuffer(*n); buffer && !buffer->Dirty() && buffer->UseCount() == 0) {
                MoveToTail(buffer);
                buffer->fWalked = true;
            }
    return true;
}

Integer TBufferedFile::ReadImages(TDataCursor* cursor, Integer number, Integer count, Byte* images) {
    count = std::min(count, GetIOBlocksUsed() - number + 1);
    if (number < 1 || count <= 0) return 0;
    if (!fOwner->ReadLockForMiss(cursor)) return -1;
    const Integer blockSize = GetIOBlockSize();
    const bool allowShort = (Exclusive || fOwner->InTransaction()) && fOwner->WrittenSinceOpen();
    const Integer got = ReadFrom(BlockPosition(number), images, count * blockSize, allowShort);
    ++fMisses;
    ++fReads;
    fBytesRead += got;
    return got / blockSize;
}

bool TBufferedFile::ImagesMapped() const {
    return fBaseFile && fBaseFile->MappedAddress(BlockPosition(1)) != nullptr;
}

void TBufferedFile::PutBuffer(TBuffer* buffer) {
    if (buffer) buffer->DecUseCount();
}

void TBufferedFile::ReadBuffers(Byte kind, Integer number, Integer count, Byte direction, TBuffer*& buffer) {
    ++fMisses;
    const Integer blockSize = GetIOBlockSize();
    const bool forward = direction == 0 || direction == 1;
    const Integer first = forward ? number : number - count + 1;
    fReadWindowLength = count * blockSize;
    fReadWindowStart = BlockPosition(first);
    if (Integer(fReadBuffer.size()) < fReadWindowLength) fReadBuffer.resize(std::size_t(fReadWindowLength));
    bool allowShort = (Exclusive || fOwner->InTransaction()) && fOwner->WrittenSinceOpen();
    Integer got = 0;
    try {
        got = ReadFrom(fReadWindowStart, fReadBuffer.data(), fReadWindowLength, allowShort);
    } catch (...) {
        fReadWindowLength = 0;
        fReadWindowStart = 0;
        throw;
    }
    ++fReads;
    fBytesRead += got;

    // Merge from the far end of the window towards the wanted block, which thus ends at the head of the
    // chain with its neighbours behind it. The window stays set so that a flush made to free a buffer
    // does not write over blocks being read.
    Integer blocksRead = got / blockSize;
    try {
        for (Integer i = 0; i < count; ++i) {
            Integer block = forward ? number + count - 1 - i : first + i;
            Integer offset = block - first;
            if (offset >= blocksRead) continue;
            const Byte* image = fReadBuffer.data() + std::size_t(offset) * std::size_t(blockSize);
            if (TBuffer* existing = FindBuffer(block)) {
                if (!existing->Dirty() && existing->UseCount() == 0) ReadInto(existing, image);
                continue;
            }
            TBuffer* fresh = GetNewBuffer(kind, block);
            ReadInto(fresh, image);
            buffer = fresh;
        }
    } catch (...) {
        fReadWindowLength = 0;
        fReadWindowStart = 0;
        throw;
    }
    fReadWindowLength = 0;
    fReadWindowStart = 0;
}

// A block whose image does not decode leaves the cache before the error goes on: kept, its half-set
// contents (a header read, the entries of the buffer's previous use) would be trusted by the next hit.
void TBufferedFile::ReadInto(TBuffer* buffer, const Byte* image) {
    try {
        buffer->Read(image);
    } catch (...) {
        DiscardBuffer(buffer);
        throw;
    }
}

void TBufferedFile::DiscardBuffer(TBuffer* buffer) {
    if (buffer->Dirty()) fDirtyCount = std::max(fDirtyCount - 1, 0);
    if (buffer->fListedDirty) fDirtyList.erase(std::find(fDirtyList.begin(), fDirtyList.end(), buffer));
    Unlink(buffer);
    RemoveFromList(buffer);
    ReleaseSlot(buffer);
    delete buffer;
}

TBuffer* TBufferedFile::CreateNewBuffer(Byte kind, Integer number) {
    TBuffer* buffer = CreateBuffer();
    buffer->Initialize(kind);
    buffer->SetNumber(number);
    LinkAtHead(buffer);
    return buffer;
}

TBuffer* TBufferedFile::MakeRoom(Byte kind, Integer number) {
    if (Integer(fBuffers.Size()) < fCapacity) return nullptr;
    // While changes wait on top of the blocks it reads, the cache grows rather than evict those.
    if (Integer(fBuffers.Size()) - HeldDirty() < fSizedCapacity) {
        fCapacity += GetBufferExpand();
        return nullptr;
    }
    return ClearLastBuffer(kind, number);
}

TBuffer* TBufferedFile::GetNewBuffer(Byte kind, Integer number) {
    if (TBuffer* reused = MakeRoom(kind, number)) return reused;
    TBuffer* buffer = CreateNewBuffer(kind, number);
    fBuffers.Insert(number, buffer, buffer->Data());
    fLinks[std::size_t(buffer->fSlot)].Number = number;
    return buffer;
}

Integer TBufferedFile::AppendBlocks(const Byte* const* images, Integer count) {
    const Integer first = GetIOBlocksUsed() + 1;
    if (count <= 0) return first;
    const std::size_t n = std::size_t(count);
    const std::size_t size = std::size_t(GetBufferSize());
    const std::size_t objectSize = BufferObjectSize();
    // The buffer objects are taken at once; a piece taken by a buffer is set to null, and the rest go
    // back at the end, whichever way it ends. The bytes go into slabs, filled one after another.
    std::vector<void*>& pieces = fAppendPieces;
    pieces.assign(objectSize > 0 ? n : 0, nullptr);
    const std::size_t slabBlocks = std::max<std::size_t>(1, (TBlockSlab::MostBytes - TBlockSlab::HeaderSize) / size);
    TBlockSlab* slab = nullptr;
    std::size_t slabSize = 0, slabUsed = 0; // blocks the slab holds, blocks taken
    auto giveBack = [&] {
        for (void* piece : pieces)
            if (piece) buffer_arena::Free(piece, objectSize);
        pieces.clear();
        if (slab && slab->Users == 0) buffer_arena::Free(slab, slab->Bytes);
    };
    try {
        if (objectSize > 0) buffer_arena::AllocateMany(objectSize, n, pieces.data());
        ReserveBuffers(count);
        // The memory a block is built in is asked for some blocks ahead: its table entry and its object
        // (its bytes follow the last ones in a slab).
        constexpr std::size_t Ahead = 8;
        auto hint = [&](std::size_t i) {
            if (i >= n) return;
            PrefetchEntry(first + Integer(i));
            if (objectSize > 0) PrefetchLine(pieces[i]);
        };
        for (std::size_t i = 0; i < Ahead; ++i)
            hint(i);
        const bool room = RoomForBlocks(count);
        for (std::size_t i = 0; i < n; ++i) {
            hint(i + Ahead);
            if (!room) CheckMaxBuffers();
            const Integer number = GetIOBlocksUsed() + 1;
            // A reused buffer when the cache may not grow; a new one made as GetBuffer makes it when the
            // kind does not build in place.
            TBuffer* buffer = objectSize == 0 ? GetNewBuffer(0, number) : MakeRoom(0, number);
            if (buffer) {
                std::memcpy(buffer->Data(), images[i], size);
                buffer->SetDirty(true);
            } else {
                // A full slab is its buffers' own; the next one holds at most the blocks still to come.
                if (!slab || slabUsed == slabSize) {
                    slabSize = std::min(slabBlocks, n - i);
                    const std::size_t bytes = TBlockSlab::HeaderSize + slabSize * size;
                    slab = new (buffer_arena::Allocate(bytes)) TBlockSlab;
                    slab->Bytes = bytes;
                    slabUsed = 0;
                }
                Byte* bytes = slab->Block(slabUsed++, size);
                std::memcpy(bytes, images[i], size);
                buffer = CreateBufferIn(pieces[i], slab, bytes);
                pieces[i] = nullptr;
                buffer->SetNumber(number);
                // Dirty from the start: it goes on the main chain and the dirty list, never the clean chain.
                buffer->fDirty = 1;
                LinkAtHead(buffer);
                DirtyChanged(buffer);
                fBuffers.Insert(number, buffer, bytes);
                fLinks[std::size_t(buffer->fSlot)].Number = number;
            }
            ++fHits;
            IncNextBuffer();
        }
    } catch (...) {
        giveBack();
        throw;
    }
    giveBack();
    return first;
}

// The least recently used buffer that is clean and not in use.
TBuffer* TBufferedFile::CleanVictim() {
    if (fCleanStale) RebuildCleanChain();
    for (std::int32_t slot = fCleanTail; slot >= 0; slot = fLinks[std::size_t(slot)].CleanPrevious)
        if (BufferAt(slot)->UseCount() == 0) return BufferAt(slot);
    return nullptr;
}

void TBufferedFile::WriteBytes(Int64 offset, const void* bytes, Integer count) {
    if (fOwner->JournalWrite(*this, offset, bytes, count)) return;
    WriteBytesDirect(offset, bytes, count);
    // A header written straight to the file is the one on disk now.
    if (offset == 0) NoteDiskBlocks();
}

void TBufferedFile::WriteBytesDirect(Int64 offset, const void* bytes, Integer count) {
    LockFile();
    try {
        Seek(offset, 0);
        TEngineFile::Write(bytes, count);
    } catch (...) {
        UnlockFile();
        throw;
    }
    UnlockFile();
}

bool TBufferedFile::RenderUnchanged(Int64 position, Integer count, Byte* image) {
    const Integer blockSize = GetIOBlockSize();
    const Int64 from = position - GetHeaderSize();
    if (blockSize <= 0 || from < 0 || count < 0 || from + count > Int64(GetIOBlocksUsed()) * blockSize)
        return false;
    // The file's own bytes, copied from the map in one piece: written back unchanged they change nothing,
    // whatever the cache holds for them (a block changed in the cache reaches the file by its own write).
    if (fBaseFile && fBaseFile->ReadMapped(position, image, count)) return true;
    if (from % blockSize != 0 || count % blockSize != 0) return false;
    const Integer first = Integer(from / blockSize) + 1;
    const Integer blocks = count / blockSize;
    // Without a map, clean blocks of the cache hold what the file holds.
    for (Integer i = 0; i < blocks; ++i) {
        const TBuffer* buffer = FindBuffer(first + i);
        if (!buffer || buffer->Dirty() || buffer->UseCount() > 0) return false;
    }
    for (Integer i = 0; i < blocks; ++i)
        FindBuffer(first + i)->Write(image + std::size_t(i) * std::size_t(blockSize));
    return true;
}

TBuffer* TBufferedFile::FindVictim(bool mayFlush) {
    TBuffer* victim = CleanVictim();
    if (!victim && mayFlush) {
        FlushBuffers(true);
        victim = CleanVictim();
    }
    return victim;
}

// Null when the cache grows instead (inside a transaction nothing is written before the commit).
TBuffer* TBufferedFile::ClearLastBuffer(Byte kind, Integer number) {
    TBuffer* victim = FindVictim(!fOwner->InTransaction() && !fOwner->WritesOnlyAtFlush());
    if (!victim) {
        fCapacity += GetBufferExpand();
        return nullptr;
    }
    RemoveFromList(victim);
    MoveToHead(victim);
    PrefetchNextVictims();
    victim->fWalked = false;
    victim->Initialize(kind);
    victim->SetNumber(number);
    fBuffers.Insert(number, victim, victim->Data());
    fLinks[std::size_t(victim->fSlot)].Number = number;
    return victim;
}

// A cache larger than the processor's keeps its least recently used buffers, and their table entries,
// far from the processor: each eviction would wait for them. So each eviction asks for the memory of the
// next victims in stages, each asked for by the evictions before from what is near by then: the chain
// links eight victims ahead, the buffer object four ahead, the table entry two ahead (found by the block
// number the links keep) and the bytes of the next one.
void TBufferedFile::PrefetchNextVictims() const {
    std::int32_t slot = fCleanTail;
    for (int ahead = 1; ahead <= 8 && slot >= 0; ++ahead) {
        const TChainLinks& links = fLinks[std::size_t(slot)];
        if (ahead == 1) {
            const TBuffer* next = BufferAt(slot);
            PrefetchLine(next->fBytes);
        } else if (ahead == 2) {
            fBuffers.PrefetchHome(links.Number);
        } else if (ahead == 4) {
            const auto* object = reinterpret_cast<const Byte*>(BufferAt(slot));
            PrefetchLine(object);
            PrefetchLine(object + sizeof(TBuffer) - 1);
        } else if (ahead == 8) {
            PrefetchLine(&links);
            PrefetchLine(&fSlotBuffers[std::size_t(slot)]);
            break;
        }
        slot = links.CleanPrevious;
    }
}

bool TBufferedFile::DeleteLastBuffer() {
    TBuffer* victim = FindVictim(!fOwner->WritesOnlyAtFlush());
    if (!victim) return false;
    DiscardBuffer(victim);
    return true;
}

void TBufferedFile::AdjustBuffers() {
    Integer capacity = fSizedCapacity = CalculateCapacity();
    while (Integer(fBuffers.Size()) > capacity && DeleteLastBuffer()) {
    }
    fCapacity = std::max(Integer(fBuffers.Size()), capacity);
}

void TBufferedFile::FreeBuffers() {
    ++fRemovalStamp;
    for (TBuffer* buffer : fSlotBuffers)
        delete buffer;
    fSlotBuffers.clear();
    fDirtyList.clear();
    fDirtyCount = 0;
    fLinks.clear();
    fFreeSlots.clear();
    fBuffers.Clear();
    fHead = fTail = -1;
    fCleanHead = fCleanTail = -1;
    fCleanStale = false;
}

bool TBufferedFile::FlushBuffers(bool skipBuffersInUse) {
    fFlushList.clear();
    fKeptDirty.clear();
    fCleanListed.clear();
    const Int64 windowEnd = fReadWindowStart + fReadWindowLength;
    // One pass over the listed buffers sorts them into those to write, those that stay dirty (in use, or
    // in the read window) and those that are clean again; the list is rebuilt from the second kind once
    // everything is written, so that the buffers are not gone through again. A failure on the way leaves
    // the list as it was, compacted.
    bool sorted = true;
    for (TBuffer* buffer : fDirtyList) {
        if (!buffer->Dirty()) {
            fCleanListed.push_back(buffer);
            continue;
        }
        if (buffer->UseCount() > 0) {
            if (!skipBuffersInUse) {
                CompactDirtyList();
                CorruptError();
            }
            fKeptDirty.push_back(buffer);
            continue;
        }
        Int64 position = BlockPosition(buffer->Number());
        if (fReadWindowLength > 0 && position >= fReadWindowStart && position < windowEnd) {
            fKeptDirty.push_back(buffer);
            continue;
        }
        // Blocks appended one after another come listed in order already.
        if (!fFlushList.empty() && fFlushList.back()->Number() > buffer->Number()) sorted = false;
        fFlushList.push_back(buffer);
    }
    if (fFlushList.empty()) {
        CompactDirtyList();
        return false;
    }
    if (!sorted)
        std::sort(fFlushList.begin(), fFlushList.end(),
                  [](const TBuffer* a, const TBuffer* b) { return a->Number() < b->Number(); });
    try {
        WriteFlushList();
    } catch (...) {
        fFlushList.clear();
        CompactDirtyList();
        throw;
    }
    for (TBuffer* buffer : fCleanListed)
        buffer->fListedDirty = false;
    fDirtyList.swap(fKeptDirty);
    fKeptDirty.clear();
    fCleanListed.clear();
    fFlushList.clear();
    if (fWriteBuffer.size() > KeptWriteBufferBytes) std::vector<Byte>().swap(fWriteBuffer);
    return true;
}

// Writes the buffers of the flush list, in block order, in runs of consecutive blocks; each written
// buffer is clean and leaves the list of dirty ones.
void TBufferedFile::WriteFlushList() {
    const Integer blockSize = GetIOBlockSize();
    // Runs of consecutive blocks go out in pieces of at most this many bytes, so that the staging
    // buffer stays small however many blocks a commit writes.
    const std::size_t maxRun =
        std::max<std::size_t>(1, std::size_t(MaxWriteRunBytes / std::max(blockSize, 1)));
    for (std::size_t start = 0; start < fFlushList.size();) {
        std::size_t end = start + 1;
        while (end < fFlushList.size() && end - start < maxRun &&
               fFlushList[end]->Number() == fFlushList[end - 1]->Number() + 1)
            ++end;
        Integer runLength = Integer(end - start) * blockSize;
        const Int64 position = BlockPosition(fFlushList[start]->Number());
        // Blocks the owner's journal takes are rendered straight into it; those it leaves to go to the
        // file now are written from the buffers themselves when they can be.
        Byte* image = fOwner->JournalSpace(*this, position, runLength);
        const bool taken = image != nullptr;
        if (!taken && WriteRunFromBuffers(start, end, position)) {
            fOwner->MarkWritten();
            ++fWrites;
            start = end;
            continue;
        }
        if (!taken) {
            if (Integer(fWriteBuffer.size()) < runLength) fWriteBuffer.resize(std::size_t(runLength));
            image = fWriteBuffer.data();
        }
        const bool inStretches = taken && fOwner->JournalTakesStretches();
        for (std::size_t i = start; i < end; ++i) {
            TBuffer* buffer = fFlushList[i];
            const Integer at = Integer(i - start) * blockSize;
            if (inStretches) {
                TBuffer::TStretch stretches[2];
                const Integer count = buffer->WriteChanged(image + at, stretches);
                if (count < 0) fOwner->JournalStretch(at, at + blockSize);
                for (Integer k = 0; k < count; ++k)
                    fOwner->JournalStretch(at + stretches[k].From, at + stretches[k].To);
            } else {
                buffer->Write(image + at);
            }
            // Rendered, the buffer is clean; one that stayed dirty stays listed.
            if (buffer->Dirty())
                fKeptDirty.push_back(buffer);
            else
                buffer->fListedDirty = false;
        }
        if (!taken) WriteBytes(position, image, runLength);
        fOwner->MarkWritten();
        ++fWrites;
        start = end;
    }
}

bool TBufferedFile::WriteRunFromBuffers(std::size_t start, std::size_t end, Int64 position) {
    // Small pieces are gathered by a copy: the system takes many small pieces more slowly than the copy.
    // Pieces that lie one after another in memory (blocks appended together) are one piece; a run of
    // small blocks goes from the buffers only when its pieces are on average this large.
    constexpr Integer SmallestPiece = 2048;
    const Integer runBytes = Integer(end - start) * GetIOBlockSize();
    const std::size_t mostPieces =
        GetIOBlockSize() >= SmallestPiece ? 2 * (end - start) : std::size_t(std::max(runBytes / SmallestPiece, 1));
    fPieces.clear();
    Integer total = 0;
    TOSWritePiece pieces[2];
    for (std::size_t i = start; i < end; ++i) {
        const Integer count = fFlushList[i]->ImagePieces(pieces);
        if (count == 0) return false;
        for (Integer k = 0; k < count; ++k) {
            total += pieces[k].Count;
            if (!fPieces.empty() &&
                static_cast<const Byte*>(fPieces.back().Bytes) + fPieces.back().Count == pieces[k].Bytes) {
                fPieces.back().Count += pieces[k].Count;
                continue;
            }
            if (fPieces.size() == mostPieces) return false;
            fPieces.push_back(pieces[k]);
        }
    }
    if (total != runBytes) return false;
    // Clean before the write, as a rendering leaves them.
    for (std::size_t i = start; i < end; ++i) {
        fFlushList[i]->SetDirty(false);
        fFlushList[i]->fListedDirty = false;
    }
    WritePiecesAt(position, fPieces.data(), Integer(fPieces.size()), total);
    return true;
}

// Drops the buffers that are clean again from the list of dirty ones.
void TBufferedFile::CompactDirtyList() {
    std::size_t kept = 0;
    for (TBuffer* buffer : fDirtyList) {
        buffer->fListedDirty = buffer->Dirty();
        if (buffer->fListedDirty) fDirtyList[kept++] = buffer;
    }
    fDirtyList.resize(kept);
}
