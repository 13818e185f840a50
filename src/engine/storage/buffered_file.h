#pragma once
// Files made of a fixed-size header followed by fixed-size blocks numbered from 1, with a block cache in
// front: a hash table from block number to buffer and a most-recently-used chain over the same buffers,
// with a second chain, in the same order, over the clean buffers that eviction chooses from.
// The cache reads ahead when a cursor moves sequentially, never evicts a buffer that is in use or
// unwritten, and writes unwritten buffers in runs of consecutive blocks. The data, index and BLOB files
// of a table derive from TBufferedFile; the table that owns them answers TBufferedFileOwner.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/storage/block_table.h"
#include "engine/storage/buffer_arena.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/prefetch.h"

class TBufferedFile;
class TDataCursor;

// One piece of the arena that holds the bytes of blocks appended together, one after another: copied in
// as a stream, and written out in one piece when the blocks go to the file together. It is given back
// when the last buffer whose bytes lie in it goes.
struct TBlockSlab {
    static constexpr std::size_t HeaderSize = 64; // the blocks start a cache line in
    static constexpr std::size_t MostBytes = 64 * 1024;
    std::size_t Bytes = 0; // of the piece, this header included
    Integer Users = 0;     // buffers whose bytes lie in it
    Byte* Block(std::size_t index, std::size_t size) {
        return reinterpret_cast<Byte*>(this) + HeaderSize + index * size;
    }
};

// One cached block: a record, an index page or a BLOB block.
class TBuffer : public TObject {
public:
    explicit TBuffer(TBufferedFile* owner);
    ~TBuffer() override;
    // Buffer objects and their bytes come from the block caches' arena (see buffer_arena.h).
    static void* operator new(std::size_t size);
    static void operator delete(void* object, std::size_t size) noexcept;
    // Built in a piece of the arena taken beforehand (AppendBlocks takes the pieces of many at once).
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
    TBuffer(const TBuffer&) = delete;
    TBuffer& operator=(const TBuffer&) = delete;

    // Takes the other buffer's dirty flag and number and the smaller of the two sizes of data.
    virtual void Copy(const TBuffer& other);
    // Copies the current size of bytes in (marking the buffer dirty) or out.
    virtual void CopyBuffer(const void* bytes);
    virtual void CopyToBuffer(void* bytes) const;
    // Zero-fills the data and clears the dirty flag; the kind is for the block kinds.
    virtual void Initialize(Byte kind);
    // From and to the block's file image; both leave the buffer clean.
    virtual void Read(const Byte* image);
    virtual void Write(Byte* image);
    // A stretch [From, To) of a block's bytes.
    struct TStretch {
        Integer From;
        Integer To;
    };
    // For a flush whose journal takes changed stretches (see TBufferedFileOwner::JournalTakesStretches):
    // renders only the bytes of the block that may differ from what the file holds, gives their
    // stretches (at most two, in order) and leaves the image's other bytes alone; or renders the whole
    // image as Write does and answers -1.
    virtual Integer WriteChanged(Byte* image, TStretch* stretches);
    virtual bool IsEqualTo(const TBuffer& other) const;
    virtual bool IsEqualToBuffer(const void* bytes) const;
    // The pieces (at most two) whose bytes, one after another, are the block's file image as Write would
    // render it, where the buffer holds them as they are; 0 when the image must be rendered.
    virtual Integer ImagePieces(TOSWritePiece* pieces) const;

    void SetSize(Integer size);
    Integer Size() const { return fSize; }
    Byte* Data() { return fBytes; }
    const Byte* Data() const { return fBytes; }
    Integer Number() const { return fNumber; }
    void SetNumber(Integer number) { fNumber = number; }
    bool Dirty() const { return fDirty != 0; }
    inline void SetDirty(bool dirty);
    Word UseCount() const { return fUseCount; }
    void IncUseCount() { ++fUseCount; }
    void DecUseCount() {
        if (fUseCount > 0) --fUseCount;
    }
    void ClearUseCount() { fUseCount = 0; }
    TBufferedFile* Owner() const { return fOwner; }

protected:
    // A buffer whose block lives elsewhere (an index page keeps its entries decoded) holds fewer bytes.
    TBuffer(TBufferedFile* owner, Integer size) : fOwner(owner) { SetSize(size); }
    // Takes size bytes, as they stand, in a slab (which counts the buffer among its users).
    TBuffer(TBufferedFile* owner, TBlockSlab* slab, Byte* bytes, Integer size)
        : fOwner(owner), fBytes(bytes), fCapacity(size), fSize(size), fSlab(slab) {
        ++slab->Users;
    }

    TBufferedFile* fOwner;
    Byte fDirty = 0;
    Word fUseCount = 0;
    Integer fNumber = 0;
    Byte* fBytes = nullptr; // fCapacity bytes, of which the first fSize are the block's
    Integer fCapacity = 0;
    Integer fSize = 0;
    TBlockSlab* fSlab = nullptr; // where the bytes lie when they are not a piece of their own

private:
    friend class TBufferedFile;
    void ReleaseBytes() noexcept;
    std::int32_t fSlot = -1; // its entry in the owner's chain links while cached
    bool fCached = false;    // in its owner's cache (not a stand-alone copy)
    bool fInClean = false;   // on the clean chain
    bool fListedDirty = false; // on the owner's list of buffers made dirty
    bool fWalked = false;    // loaded for a walk and not hit since: its hit leaves it where it is
    // The owner's count of links at the head of its chain when this buffer was last linked there; 0 when
    // it was moved to the tail since.
    std::uint64_t fLinkedAt = 0;
};

// A cached buffer's block number against a number: -1, 0, 1.
inline int CompareBufferNumbers(const TBuffer& buffer, Integer number) {
    return buffer.Number() < number ? -1 : buffer.Number() > number ? 1 : 0;
}

// What a buffered file needs from the shared open table that owns it.
class TBufferedFileOwner {
public:
    virtual ~TBufferedFileOwner() = default;
    virtual AnsiString GetTableName() const = 0;
    // The database's name for messages.
    virtual AnsiString GetProperDataDirectoryName() const = 0;
    virtual bool InTransaction() const = 0;
    // The table has been written since it was opened.
    virtual bool WrittenSinceOpen() const = 0;
    virtual void MarkWritten() = 0;
    // The session's ForceBufferFlush setting.
    virtual bool ForceBufferFlush() const = 0;
    // On a cache miss under lazy change detection: takes the table read lock through the cursor (unless
    // the session's strict change detection already holds it). False when the lock was newly taken and
    // the table had changed; the owner has then discarded its caches.
    virtual bool ReadLockForMiss(TDataCursor* cursor) = 0;
    // The table's journal may take a write of one of its files (it then reaches the file with the rest
    // of the table's write); true when it did. The default lets every write through.
    virtual bool JournalWrite(TBufferedFile& /*file*/, Int64 /*offset*/, const void* /*bytes*/,
                              Integer /*count*/) {
        return false;
    }
    // Where the journal wants the count bytes of a write at offset put, so that a flush renders its
    // blocks there instead of copying them; null (the default) when the flush writes them itself.
    virtual Byte* JournalSpace(TBufferedFile& /*file*/, Int64 /*offset*/, Integer /*count*/) {
        return nullptr;
    }
    // Right after JournalSpace gave space: whether the flush may render in it only the stretches of its
    // blocks that may differ from the file, each given through JournalStretch (from the space's start,
    // in order); the space's other bytes are then left as they are, and the journal takes the file's.
    virtual bool JournalTakesStretches() { return false; }
    virtual void JournalStretch(Integer /*from*/, Integer /*to*/) {}
    // The table's files are written only by its flush, never by a cache that runs out of room (it grows
    // instead), so that a write stays whole.
    virtual bool WritesOnlyAtFlush() const { return false; }
};

class TBufferedFile : public TEngineFile {
public:
    TBufferedFile(TDataEngine* engine, TBufferedFileOwner* owner);
    ~TBufferedFile() override;

    void OpenFile() override;
    void CloseFile() override;
    void CreateFile() override;
    // Set while a verification fixes a header in memory only, to read the table as a repair would: the
    // header repair then never shortens the file.
    bool RepairInMemory = false;

    // The block with its use count raised. False (and no buffer) when a lazy change check found the
    // table changed; the caller restarts its operation.
    bool GetBuffer(TDataCursor* cursor, Byte kind, Integer number, bool readAhead, Byte direction,
                   TBuffer*& buffer);
    void PutBuffer(TBuffer* buffer);
    // Brings the listed blocks into the cache, all in one lock: each block not cached yet is a miss and a
    // read, and runs of numbers that follow each other in the direction (1 forward, 2 backward) are read
    // as one window of at most the read-ahead limit. Blocks beyond the file are passed over; nothing
    // stays in use. False (as GetBuffer) when a lazy change check found the table changed. walkEnds: the
    // walk that asks ends within these blocks (a short range read whole), so they are kept as any block
    // read is, not as a pass over a file larger than the cache.
    bool LoadBlocks(TDataCursor* cursor, Byte kind, const Integer* numbers, Integer count, Byte direction,
                    bool walkEnds = false);
    // The images of up to `count` blocks from `number` on, read from the file into `images` as a miss reads
    // them but left out of the cache: a walk over more blocks than the cache holds would only evict what
    // is in use. The count of whole blocks read (none beyond the file), or -1 when a lazy change check
    // found the table changed (the caller restarts). The cache's copy of a block, when it holds one, is
    // the current one and wins over its image.
    Integer ReadImages(TDataCursor* cursor, Integer number, Integer count, Byte* images);
    // Whether reads of the file are copies from a map of it rather than system calls.
    bool ImagesMapped() const;
    // Makes the cache's table, chain links and list of changed buffers ready to take count more buffers
    // (a batch of appended blocks), so that they grow once rather than step by step.
    void ReserveBuffers(Integer count) {
        if (count <= 0) return;
        fBuffers.Reserve(fBuffers.Size() + std::size_t(count));
        const std::size_t newSlots = std::size_t(count) - std::min(std::size_t(count), fFreeSlots.size());
        // At least doubled, so that batch after batch still grows them geometrically.
        const std::size_t links = fLinks.size() + newSlots;
        if (links > fLinks.capacity()) {
            fLinks.reserve(std::max(links, 2 * fLinks.capacity()));
            fSlotBuffers.reserve(std::max(links, 2 * fSlotBuffers.capacity()));
        }
        const std::size_t listed = fDirtyList.size() + std::size_t(count);
        if (listed > fDirtyList.capacity()) fDirtyList.reserve(std::max(listed, 2 * fDirtyList.capacity()));
    }
    // Appends count blocks after the last one, each a dirty buffer at the head of the cache holding its
    // image (GetBufferSize() bytes): what GetBuffer of the next block, copying the image in and marking
    // it dirty do block by block, with the memory of the buffers taken at once. The number of the first.
    Integer AppendBlocks(const Byte* const* images, Integer count);
    // Writes unwritten buffers; true when something was written.
    bool FlushBuffers(bool skipBuffersInUse);
    // Drops every buffer without writing.
    void FreeBuffers();
    // Shrinks the cache to the current capacity.
    void AdjustBuffers();
    Int64 GetFileSize() { return GetHeaderSize() + Int64(GetIOBlocksUsed()) * GetIOBlockSize(); }
    AnsiString GetTableName() const { return fOwner->GetTableName(); }
    AnsiString GetProperDataDirectoryName() const { return fOwner->GetProperDataDirectoryName(); }
    AnsiString GetProperFileName() const override { return GetTableName(); }

    // Cache statistics and shape.
    Integer CacheHits() const { return fHits; }
    Integer CacheMisses() const { return fMisses; }
    Integer Reads() const { return fReads; }
    Integer Writes() const { return fWrites; }
    Int64 BytesRead() const { return fBytesRead; }
    Integer Capacity() const { return fCapacity; }
    Integer BufferCount() const { return Integer(fBuffers.Size()); }
    // The block is in the cache.
    bool Cached(Integer number) const { return fBuffers.Find(number) != nullptr; }
    Integer ReadAheadLimit() const { return fReadAheadLimit; }
    // Memory hints for a block that will be asked for soon, in two stages some blocks apart: the table
    // entry, then the buffer object and the block's bytes. They read nothing from the file and change
    // nothing in the cache. PrefetchBuffer tells whether the block is cached (as Cached does).
    void PrefetchEntry(Integer number) const { fBuffers.PrefetchHome(number); }
    bool PrefetchBuffer(Integer number) const { return fBuffers.PrefetchBuffer(number, GetBufferSize()) != nullptr; }
    // PrefetchBuffer for a reader of a few places of the block: the bytes' lines at the offsets alone.
    void PrefetchBufferParts(Integer number, const std::vector<Integer>& offsets) const {
        fBuffers.PrefetchBufferParts(number, offsets.data(), offsets.size());
    }
    // PrefetchBuffer's hints, answering the block's buffer (null when it is not cached) for a walk that
    // reads the block a few steps later: TakeFoundBuffer then hands it over without looking it up again,
    // provided no buffer has left the cache in between (RemovalStamp tells).
    TBuffer* PrefetchFoundBuffer(Integer number) const { return fBuffers.PrefetchBuffer(number, GetBufferSize()); }
    // Changes whenever a buffer leaves the cache (evicted, discarded, all freed); unique to this file, so
    // that a stamp taken from another file never matches.
    std::uint64_t RemovalStamp() const { return fRemovalStamp; }
    // A buffer that PrefetchFoundBuffer gave for the block when the stamp was taken: when nothing has left
    // the cache since (so the buffer is still the block's, cached) and the block is within the file, it is
    // counted as a hit, its use count raised and true answered, as GetBuffer does for a cached block
    // without its searches. False otherwise, nothing done: the caller asks GetBuffer.
    bool TakeFoundBuffer(TBuffer* buffer, std::uint64_t stamp, Integer number) {
        if (stamp != fRemovalStamp || !buffer || buffer->Number() != number || number > GetIOBlocksUsed())
            return false;
        TakeHit(buffer);
        return true;
    }
    // A memory hint for the chain links of a buffer that PrefetchFoundBuffer gave (its object asked for
    // some steps before): a hit's move to the head of the chain then finds them at hand. Nothing when a
    // buffer has left the cache since the stamp was taken.
    void PrefetchChainLinks(const TBuffer* buffer, std::uint64_t stamp) const {
        if (stamp == fRemovalStamp && buffer && buffer->fSlot >= 0)
            PrefetchLine(&fLinks[std::size_t(buffer->fSlot)]);
    }
    void PrefetchBufferHead(Integer number) const { fBuffers.PrefetchBufferHead(number); }
    // A hint for a block that is not cached and will be read soon: when reads are served from a map of
    // the file, the processor starts loading the block's bytes from it.
    void PrefetchImage(Integer number) const;
    // Block numbers from the head of the most-recently-used chain to its tail.
    std::vector<Integer> MostRecentlyUsed() const;

    // Every write of the file goes through here: the owner's journal may take it, else it is written at
    // once (inside the file section).
    void WriteBytes(Int64 offset, const void* bytes, Integer count);
    // Straight to the file, past the journal (the journal's own writing and recovery).
    void WriteBytesDirect(Int64 offset, const void* bytes, Integer count);
    // Renders count bytes from position, within the blocks in use, as the file holds them, without a
    // system call: copied from the map of the file, or, unmapped, from the cache when they are whole
    // blocks and every one of them is cached, clean and not in use. False when neither can be done. Lets
    // a writer join two writes with some unchanged bytes between them into one.
    bool RenderUnchanged(Int64 position, Integer count, Byte* image);
    // The file's size as its header on disk counts it (header and blocks), as last read or written by this
    // process. Blocks beyond it are referred to by nothing on disk.
    Int64 CountedSize() const { return GetHeaderSize() + Int64(std::max(fDiskBlocks, 0)) * GetIOBlockSize(); }
    // Notes the blocks the header just read or written counts.
    void NoteDiskBlocks() { fDiskBlocks = GetIOBlocksUsed(); }

    // What each file kind provides.
    virtual TBuffer* CreateBuffer() = 0;
    // A buffer of the file's kind built in object (an arena piece of BufferObjectSize() bytes) over
    // GetBufferSize() bytes of a slab, left as they stand. A kind that does not build its buffers so
    // (the default) has AppendBlocks make them one by one.
    virtual std::size_t BufferObjectSize() const { return 0; }
    virtual TBuffer* CreateBufferIn(void* /*object*/, TBlockSlab* /*slab*/, Byte* /*bytes*/) { return nullptr; }
    [[noreturn]] virtual void CorruptError() = 0;
    virtual void CheckMaxBuffers() = 0;
    // Whether count more blocks, appended one after another, all pass CheckMaxBuffers (false when the
    // kind cannot tell: each is then checked).
    virtual bool RoomForBlocks(Integer /*count*/) const { return false; }
    virtual void IncNextBuffer() = 0;
    virtual Integer CalculateCapacity() = 0;
    virtual Integer CalculateReadAhead() = 0;
    virtual Integer GetIOBlockSize() const = 0;
    virtual Integer GetBufferSize() const = 0;
    virtual Int64 GetHeaderSize() const = 0;
    virtual Integer GetIOBlocksUsed() const = 0;
    virtual Integer GetLastUpdateStamp() const = 0;
    virtual Integer GetMRUBuffers() const = 0;
    virtual Integer GetBufferExpand() const = 0;
    virtual Integer GetReadAheadBuffers(TDataCursor* cursor, Byte direction);
    virtual void InitializeBuffers();
    virtual void ReadHeader() = 0;
    virtual bool WriteHeader(bool force) = 0;
    virtual void UpdateHeaderStamp() = 0;
    virtual void ClearHeader();
    virtual void CheckHeader() = 0;
    virtual bool RepairHeader(TDataCursor* cursor, bool verifyOnly) = 0;
    virtual bool CheckForChanges() = 0;

protected:
    // The capacity formula of the file kinds: the memory limit over the size of one cached block and its
    // buffer object, at least 1 and at most the count limit.
    Integer CapacityFor(Integer memoryLimit, Integer countLimit) const;
    // Raises the table-full error when one more block would pass the size limit.
    void CheckFileSizeLimit();
    // The block's file position.
    Int64 BlockPosition(Integer number) const {
        return GetHeaderSize() + Int64(number - 1) * GetIOBlockSize();
    }

    TBufferedFileOwner* fOwner;

private:
    void ReadBuffers(Byte kind, Integer number, Integer count, Byte direction, TBuffer*& buffer);
    friend class TBuffer;
    // A buffer for the block, entered in the table (reusing an evicted one when the cache is full) and
    // made the head of the most-recently-used chain.
    TBuffer* GetNewBuffer(Byte kind, Integer number);
    // Before a new buffer: a full cache grows while changes wait on top of it (null), or gives the
    // buffer it reuses for the block (entered in the table); null as well while it has room.
    TBuffer* MakeRoom(Byte kind, Integer number);
    TBuffer* CreateNewBuffer(Byte kind, Integer number);
    void PrefetchNextVictims() const;
    // Fills a cached buffer from its block's image; one that fails to decode is dropped from the cache.
    void ReadInto(TBuffer* buffer, const Byte* image);
    // Unlinks, removes from the table and frees a cached buffer.
    void DiscardBuffer(TBuffer* buffer);
    TBuffer* FindVictim(bool mayFlush);
    TBuffer* CleanVictim();
    TBuffer* ClearLastBuffer(Byte kind, Integer number);
    bool DeleteLastBuffer();
    TBuffer* FindBuffer(Integer number) const;
    void RemoveFromList(TBuffer* buffer);
    void LinkAtHead(TBuffer* buffer);
    void Unlink(TBuffer* buffer);
    void MoveToHead(TBuffer* buffer);
    // A hit's move to the head: left out for a buffer that is still among the most recent eighth of the
    // chain, as the links made at the head since its own tell, so that a hit on a block in steady use
    // reads and writes no chain links (scattered over a large cache, each a miss of the processor's
    // cache). Eviction works from the tail, which such a buffer is far from.
    void TouchOnHit(TBuffer* buffer);
    // A cached block handed out: a buffer the walk's read-ahead already put at the head keeps its place,
    // another moves to the head; the hit is counted and the buffer's use raised.
    void TakeHit(TBuffer* buffer) {
        if (buffer->fWalked)
            buffer->fWalked = false;
        else
            TouchOnHit(buffer);
        ++fHits;
        buffer->IncUseCount();
    }
    // To the tail of both chains: the next to be evicted.
    void MoveToTail(TBuffer* buffer);
    // The clean chain follows the main chain's order. A buffer made dirty leaves it at once (and joins the
    // list of dirty buffers); buffers made clean (a flush, a re-read) mark it stale, and it is rebuilt
    // from the main chain when next needed.
    void DirtyChanged(TBuffer* buffer);
    // Dirty buffers that the cache may not write to make room (a transaction's, or all of a table whose
    // files only its flush writes) wait on top of the capacity the settings give instead of taking the
    // place of the blocks the cache reads.
    Integer HeldDirty() const;
    void CompactDirtyList();
    // Writes the run of buffers straight from their bytes when each of them holds its image as it is;
    // false (nothing written) otherwise.
    bool WriteRunFromBuffers(std::size_t start, std::size_t end, Int64 position);
    void WriteFlushList();
    void LinkCleanAtHead(TBuffer* buffer);
    void UnlinkClean(TBuffer* buffer);
    void RebuildCleanChain();
    void LinkCleanInPlace(TBuffer* buffer);

    std::vector<Byte> fReadBuffer;
    std::vector<Byte> fWriteBuffer;
    Integer fReadWindowLength = 0;
    Int64 fReadWindowStart = 0;
    // The chains' links live in one compact array beside the buffers, indexed by each buffer's slot, so
    // that moving a buffer to the head touches a few small entries that stay in the processor's cache
    // instead of two or four scattered buffer objects.
    struct TChainLinks {
        std::int32_t Next = -1; // towards the tail of the most-recently-used chain; -1: none
        std::int32_t Previous = -1;
        std::int32_t CleanNext = -1; // the same, over clean buffers only
        std::int32_t CleanPrevious = -1;
        Integer Number = 0; // the buffer's block number while it is in the table
    };
    using TLinkField = std::int32_t TChainLinks::*;
    void PushFront(std::int32_t& head, std::int32_t& tail, std::int32_t slot, TLinkField next,
                   TLinkField previous);
    void Remove(std::int32_t& head, std::int32_t& tail, std::int32_t slot, TLinkField next,
                TLinkField previous);
    TBuffer* BufferAt(std::int32_t slot) const {
        return slot < 0 ? nullptr : fSlotBuffers[std::size_t(slot)];
    }
    std::int32_t TakeSlot(TBuffer* buffer);
    void ReleaseSlot(TBuffer* buffer);

    std::vector<TChainLinks, buffer_arena::TTableAllocator<TChainLinks>> fLinks;
    std::vector<TBuffer*, buffer_arena::TTableAllocator<TBuffer*>> fSlotBuffers; // null for a free slot
    std::vector<std::int32_t> fFreeSlots;
    std::int32_t fHead = -1;
    std::int32_t fTail = -1;
    std::int32_t fCleanHead = -1;
    std::int32_t fCleanTail = -1;
    // Links made at the head of the chain so far: a buffer linked n links ago has at most n buffers
    // before it, since nothing else goes before it.
    std::uint64_t fHeadLinks = 0;
    std::uint64_t fRemovalStamp; // see RemovalStamp
    bool fCleanStale = false;
    TBlockTable fBuffers; // by block number
    std::vector<TBuffer*> fFlushList;
    std::vector<TOSWritePiece> fPieces; // a run's images, written from the buffers themselves
    // The cached buffers made dirty since the last flush (some may be clean again), so that a flush
    // need not look at every buffer of a large cache; and the count of those that are dirty.
    std::vector<TBuffer*> fDirtyList;
    Integer fDirtyCount = 0;
    std::vector<TBuffer*> fKeptDirty;   // a flush's buffers that stay dirty
    std::vector<TBuffer*> fCleanListed; // a flush's listed buffers that were clean again
    std::vector<Integer> fLoaded; // the blocks a walk's batch read
    std::vector<void*> fAppendPieces; // AppendBlocks' buffer objects, taken before they are built
    Integer fCapacity = 1;
    Integer fSizedCapacity = 1; // what the settings give (fCapacity grows past it when nothing can go)
    Integer fHits = 0;
    Integer fMisses = 0;
    Integer fReads = 0;
    Integer fWrites = 0;
    Int64 fBytesRead = 0;
    Integer fReadAheadLimit = 1;
    Integer fDiskBlocks = 0;
};

inline void TBuffer::SetDirty(bool dirty) {
    const Byte value = dirty ? 1 : 0;
    if (value == fDirty) return;
    fDirty = value;
    if (fCached) fOwner->DirtyChanged(this);
}
