#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/storage/base_file.h"
#include "engine/storage/buffered_file.h"
#include "engine/storage/file_map.h"
#include "storage_test_support.h"

namespace {

constexpr Integer kHeader = 16;
constexpr Integer kBlock = 8;

// The owning table as the cache sees it.
class TFakeTable : public TBufferedFileOwner {
public:
    AnsiString GetTableName() const override { return "Customer"; }
    AnsiString GetProperDataDirectoryName() const override { return "Diary"; }
    bool InTransaction() const override { return Transaction; }
    bool WrittenSinceOpen() const override { return Written; }
    void MarkWritten() override { Written = true; }
    bool ForceBufferFlush() const override { return false; }
    bool ReadLockForMiss(TDataCursor*) override {
        ++ReadLocks;
        return !Changed;
    }
    bool Transaction = false;
    bool Written = false;
    bool Changed = false;
    int ReadLocks = 0;
};

// A plain buffer built over bytes of a slab, whose image is its bytes; it counts the times it is
// rendered (copied out for a write) rather than written from where it lies.
class TInPlaceBuffer : public TBuffer {
public:
    TInPlaceBuffer(TBufferedFile* owner, TBlockSlab* slab, Byte* bytes, Integer size)
        : TBuffer(owner, slab, bytes, size) {}
    Integer ImagePieces(TOSWritePiece* pieces) const override {
        pieces[0] = {Data(), Size()};
        return 1;
    }
    void Write(Byte* image) override {
        ++Renders;
        TBuffer::Write(image);
    }
    static inline int Renders = 0;
};

// A file kind of 8-byte blocks behind a 16-byte header that holds the block count.
class TTestBlockFile : public TBufferedFile {
public:
    TTestBlockFile(TDataEngine* engine, TFakeTable* table) : TBufferedFile(engine, table) {}

    TBuffer* CreateBuffer() override { return new TBuffer(this); }
    std::size_t BufferObjectSize() const override { return InPlace ? sizeof(TInPlaceBuffer) : 0; }
    TBuffer* CreateBufferIn(void* object, TBlockSlab* slab, Byte* bytes) override {
        return InPlace ? new (object) TInPlaceBuffer(this, slab, bytes, kBlock) : nullptr;
    }
    [[noreturn]] void CorruptError() override {
        fEngine->RaiseError(VANTOR_FILECORRUPT, "", "", GetProperDataDirectoryName(), GetTableName());
    }
    void CheckMaxBuffers() override {
        if (Used >= MaxBlocks)
            fEngine->RaiseError(VANTOR_TABLEFULL, "", "", GetProperDataDirectoryName(), GetTableName());
        CheckFileSizeLimit();
    }
    void IncNextBuffer() override { ++Used; }
    Integer CalculateCapacity() override {
        return CapacityFor(TestCapacity * (kBlock + Integer(sizeof(TBuffer))), 100);
    }
    Integer CalculateReadAhead() override { return std::max(Capacity() / 2, 1); }
    Integer GetIOBlockSize() const override { return kBlock; }
    Integer GetBufferSize() const override { return kBlock; }
    Int64 GetHeaderSize() const override { return kHeader; }
    Integer GetIOBlocksUsed() const override { return Used; }
    Integer GetLastUpdateStamp() const override { return 0; }
    Integer GetMRUBuffers() const override { return 4; }
    Integer GetBufferExpand() const override { return 4; }
    Integer GetReadAheadBuffers(TDataCursor*, Byte) override { return std::min(ReadAhead, ReadAheadLimit()); }
    void ReadHeader() override {
        LockFile();
        Seek(0, 0);
        Read(&Used, 4);
        UnlockFile();
    }
    bool WriteHeader(bool) override {
        LockFile();
        Seek(0, 0);
        Byte header[kHeader] = {};
        std::memcpy(header, &Used, 4);
        Write(header, kHeader);
        UnlockFile();
        return true;
    }
    void UpdateHeaderStamp() override {}
    void CheckHeader() override {}
    bool RepairHeader(TDataCursor*, bool) override { return false; }
    bool CheckForChanges() override { return false; }

    Integer Used = 0;
    Integer MaxBlocks = 1000;
    Integer TestCapacity = 8;
    Integer ReadAhead = 1;
    bool InPlace = false; // buffers of appended blocks built in memory taken for all of them at once
};

// Where the cache's blocks come from: a file in memory, a disk file read through its map, or a disk file
// read through the system.
enum class TRoad { Memory, Mapped, Read };

class BufferedFileTest : public ::testing::TestWithParam<TRoad> {
protected:
    void SetUp() override {
        fEngine.Initialize("vantor.lck");
        fFile.InMemory = GetParam() == TRoad::Memory;
        fFile.FileName = fFile.InMemory ? AnsiString("\\Memory\\customer.dat") : fFolder / "customer.dat";
        SetFileMapsEnabled(GetParam() != TRoad::Read);
        fFile.CreateFile();
        // Blocks 1..20, each filled with its own number.
        fFile.Used = 20;
        fFile.WriteHeader(true);
        for (Integer n = 1; n <= 20; ++n) {
            Byte block[kBlock];
            std::memset(block, n, kBlock);
            fFile.Write(block, kBlock);
        }
        fFile.InitializeBuffers();
    }

    TBuffer* Get(Integer number, bool readAhead = false, Byte direction = 0) {
        TBuffer* buffer = nullptr;
        EXPECT_TRUE(fFile.GetBuffer(nullptr, 0, number, readAhead, direction, buffer));
        return buffer;
    }

    // Marks a cached block changed with new content and gives it back.
    void Change(Integer number, Byte value) {
        TBuffer* buffer = Get(number);
        Byte bytes[kBlock];
        std::memset(bytes, value, kBlock);
        buffer->CopyBuffer(bytes);
        fFile.PutBuffer(buffer);
    }

    Byte OnDisk(Integer number) {
        Byte value = 0;
        TBaseFile* base = fFile.BaseFile();
        base->Seek(fFile.Handle(), kHeader + Int64(number - 1) * kBlock, 0);
        base->Read(fFile.Handle(), &value, 1);
        return value;
    }

    int ErrorCode(const std::function<void()>& action) {
        try {
            action();
        } catch (const EVANTOREngineError& e) {
            return e.ErrorCode();
        }
        return 0;
    }

    void TearDown() override { SetFileMapsEnabled(true); }

    // Reads served from a map of the file so far.
    Int64 MappedReads() const {
        auto* physical = dynamic_cast<TPhysicalFile*>(fFile.BaseFile());
        return physical ? physical->MappedReads() : 0;
    }

    TTempFolder fFolder;
    TDataEngine fEngine;
    TFakeTable fTable;
    TTestBlockFile fFile{&fEngine, &fTable};
};

INSTANTIATE_TEST_SUITE_P(Roads, BufferedFileTest,
                         ::testing::Values(TRoad::Memory, TRoad::Mapped, TRoad::Read),
                         [](const ::testing::TestParamInfo<TRoad>& info) {
                             return std::string(info.param == TRoad::Memory   ? "Memory"
                                                : info.param == TRoad::Mapped ? "Mapped"
                                                                              : "Read");
                         });

TEST_P(BufferedFileTest, HitsMissesAndTheMostRecentlyUsedChain) {
    EXPECT_EQ(fFile.Capacity(), 8);
    const Int64 mappedBefore = MappedReads();
    TBuffer* b = Get(3);
    EXPECT_EQ(b->Data()[0], 3);
    EXPECT_EQ(b->UseCount(), 1);
    fFile.PutBuffer(b);
    fFile.PutBuffer(nullptr);
    EXPECT_EQ(b->UseCount(), 0);
    fFile.PutBuffer(Get(5));
    fFile.PutBuffer(Get(3));
    EXPECT_EQ(fFile.CacheMisses(), 2);
    EXPECT_EQ(fFile.CacheHits(), 1);
    EXPECT_EQ(fFile.MostRecentlyUsed(), (std::vector<Integer>{3, 5}));
    EXPECT_EQ(fTable.ReadLocks, 2); // only misses take the read lock
    // A miss served from the map counts as a miss and a read all the same.
    EXPECT_EQ(fFile.Reads(), 2);
    EXPECT_EQ(fFile.BytesRead(), 2 * kBlock);
    EXPECT_EQ(MappedReads() - mappedBefore, GetParam() == TRoad::Mapped ? 2 : 0);
}

// A hit on a block among the most recent eighth of the cache (here 8 of 64: linked at the head fewer
// than 8 links ago) leaves the chain as it is; an older block's hit moves it to the head as before.
TEST_P(BufferedFileTest, AHitNearTheHeadLeavesTheChainAsItIs) {
    fFile.TestCapacity = 64;
    fFile.AdjustBuffers();
    ASSERT_EQ(fFile.Capacity(), 64);
    std::vector<Integer> chain;
    for (Integer n = 1; n <= 20; ++n) {
        fFile.PutBuffer(Get(n));
        chain.insert(chain.begin(), n);
    }
    ASSERT_EQ(fFile.MostRecentlyUsed(), chain);
    struct TCase {
        Integer Hit;
        bool Moves;
    };
    // 14 was linked 6 links ago, 13 seven; 12 eight; 3 seventeen; then 20 is two links back (3 and 12
    // came after it), and 12 one.
    for (const TCase& c : {TCase{14, false}, TCase{13, false}, TCase{12, true}, TCase{3, true}, TCase{20, false},
                           TCase{12, false}}) {
        SCOPED_TRACE(c.Hit);
        const Integer misses = fFile.CacheMisses();
        fFile.PutBuffer(Get(c.Hit));
        EXPECT_EQ(fFile.CacheMisses(), misses);
        if (c.Moves) {
            chain.erase(std::find(chain.begin(), chain.end(), c.Hit));
            chain.insert(chain.begin(), c.Hit);
        }
        EXPECT_EQ(fFile.MostRecentlyUsed(), chain);
    }
}

// A walk's look ahead finds a block's buffer (PrefetchFoundBuffer) and its step takes it later
// (TakeFoundBuffer) as a hit, with no search, while no buffer has left the cache. After an eviction (of
// that block's buffer, reused for another block, or of any other), with the cache freed, for another
// block or with another file's stamp it is refused, nothing counted, and GetBuffer finds the block.
TEST_P(BufferedFileTest, AFoundBufferIsTakenAsAHitUntilABufferLeavesTheCache) {
    TTestBlockFile otherFile{&fEngine, &fTable};
    struct TCase {
        const char* Name;
        Integer Found;
        std::function<void()> Between;
        bool Taken;
        Integer Asked = 0; // the block the step asks for, when not the found one
        bool OtherStamp = false;
    };
    const TCase cases[] = {
        {"nothing between", 3, {}, true},
        {"another block evicted", 3, [&] { fFile.PutBuffer(Get(9)); }, false},
        {"its buffer reused for another block", 1, [&] { fFile.PutBuffer(Get(9)); }, false},
        {"the cache freed", 3, [&] { fFile.FreeBuffers(); }, false},
        {"asked for another block", 3, {}, false, 4},
        {"another file's stamp", 3, {}, false, 0, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A full cache of blocks 1 to 8, block 1 at the tail.
        fFile.FreeBuffers();
        for (Integer n = 1; n <= 8; ++n)
            fFile.PutBuffer(Get(n));
        ASSERT_EQ(fFile.BufferCount(), fFile.Capacity());
        EXPECT_EQ(fFile.PrefetchFoundBuffer(12), nullptr);
        TBuffer* found = fFile.PrefetchFoundBuffer(c.Found);
        ASSERT_NE(found, nullptr);
        const std::uint64_t stamp = c.OtherStamp ? otherFile.RemovalStamp() : fFile.RemovalStamp();
        if (c.Between)
            c.Between();
        const Integer asked = c.Asked ? c.Asked : c.Found;
        const Integer hits = fFile.CacheHits(), misses = fFile.CacheMisses();
        ASSERT_EQ(fFile.TakeFoundBuffer(found, stamp, asked), c.Taken);
        if (c.Taken) {
            EXPECT_EQ(fFile.CacheHits(), hits + 1);
            EXPECT_EQ(found->UseCount(), 1);
            EXPECT_EQ(found->Data()[0], asked);
            EXPECT_EQ(fFile.MostRecentlyUsed().front(), asked); // moved to the head as any hit
            fFile.PutBuffer(found);
        } else {
            EXPECT_EQ(fFile.CacheHits(), hits);
            EXPECT_EQ(fFile.CacheMisses(), misses);
            TBuffer* b = Get(asked);
            EXPECT_EQ(b->Data()[0], asked);
            fFile.PutBuffer(b);
        }
    }
}

// A walk's batch: one read lock for all, cached and missing blocks passed over, runs in the walk's
// direction read as one window (at most the read-ahead limit, here 4), nothing left in use. The cache
// holds the whole file here, so the batch is the most recently used.
TEST_P(BufferedFileTest, ListedBlocksLoadInOneLockAndRunsAsWindows) {
    fFile.TestCapacity = 24;
    fFile.AdjustBuffers();
    fFile.PutBuffer(Get(9));
    const Integer forward[] = {3, 4, 5, 6, 7, 9, 2, 40, 0, 10};
    ASSERT_TRUE(fFile.LoadBlocks(nullptr, 0, forward, 10, 1));
    EXPECT_EQ(fTable.ReadLocks, 2);
    EXPECT_EQ(fFile.Reads(), 1 + 4); // 3-6, 7, 2, 10
    EXPECT_EQ(fFile.BytesRead(), 8 * kBlock);
    EXPECT_EQ(fFile.MostRecentlyUsed(), (std::vector<Integer>{10, 2, 7, 3, 4, 5, 6, 9}));
    for (Integer n : {2, 3, 6, 10}) {
        TBuffer* b = Get(n);
        EXPECT_EQ(b->Data()[kBlock - 1], n);
        EXPECT_EQ(b->UseCount(), 1);
        fFile.PutBuffer(b);
    }
    const Integer backward[] = {14, 13, 12, 2};
    ASSERT_TRUE(fFile.LoadBlocks(nullptr, 0, backward, 4, 2));
    EXPECT_EQ(fFile.Reads(), 6); // 12-14 in one window
    EXPECT_EQ(fFile.MostRecentlyUsed().front(), 14);
    EXPECT_TRUE(fFile.Cached(12));
    // All cached: no lock at all; a table changed behind the cache: nothing read, the caller restarts.
    const int locks = fTable.ReadLocks;
    ASSERT_TRUE(fFile.LoadBlocks(nullptr, 0, backward, 3, 2));
    EXPECT_EQ(fTable.ReadLocks, locks);
    fTable.Changed = true;
    const Integer other[] = {17};
    EXPECT_FALSE(fFile.LoadBlocks(nullptr, 0, other, 1, 1));
    EXPECT_FALSE(fFile.Cached(17));
    EXPECT_EQ(fFile.Reads(), 6);
}

// Over a file larger than the cache a walk's batch waits at the tail of the chain and the walk's own
// reads leave it there, so that the next batch takes its place and the blocks held before stay; a
// second hit is an ordinary one.
TEST_P(BufferedFileTest, AWalksBatchOverALargerFileTakesThePlaceOfTheLastBatch) {
    for (Integer n : {1, 2, 3, 4})
        fFile.PutBuffer(Get(n));
    const Integer first[] = {5, 6, 7, 8};
    ASSERT_TRUE(fFile.LoadBlocks(nullptr, 0, first, 4, 1));
    EXPECT_EQ(fFile.MostRecentlyUsed(), (std::vector<Integer>{4, 3, 2, 1, 8, 7, 6, 5}));
    for (Integer n : first)
        fFile.PutBuffer(Get(n));
    EXPECT_EQ(fFile.MostRecentlyUsed(), (std::vector<Integer>{4, 3, 2, 1, 8, 7, 6, 5}));
    const Integer second[] = {9, 10, 11, 12};
    ASSERT_TRUE(fFile.LoadBlocks(nullptr, 0, second, 4, 1));
    EXPECT_EQ(fFile.MostRecentlyUsed(), (std::vector<Integer>{4, 3, 2, 1, 12, 11, 10, 9}));
    for (Integer n : second)
        fFile.PutBuffer(Get(n));
    fFile.PutBuffer(Get(10));
    EXPECT_EQ(fFile.MostRecentlyUsed(), (std::vector<Integer>{10, 4, 3, 2, 1, 12, 11, 9}));
    TBuffer* block = Get(12);
    EXPECT_EQ(block->Data()[0], 12);
    fFile.PutBuffer(block);
    EXPECT_EQ(fFile.CacheMisses(), 4 + 2);
}

// A walk that ends within its batch and reads only a few blocks (a short range read whole) keeps them
// as any read does, so that the next walk's batch does not take their place; a long batch, or one of a
// walk that goes on, still waits at the tail.
TEST_P(BufferedFileTest, AShortWalkReadWholeStaysInTheCache) {
    fFile.TestCapacity = 16;
    fFile.AdjustBuffers();
    for (Integer n = 1; n <= 12; ++n)
        fFile.PutBuffer(Get(n));
    const Integer shortWalk[] = {13, 14};
    ASSERT_TRUE(fFile.LoadBlocks(nullptr, 0, shortWalk, 2, 1, true));
    std::vector<Integer> chain = fFile.MostRecentlyUsed();
    ASSERT_EQ(chain.size(), 14u);
    EXPECT_EQ(std::vector<Integer>(chain.begin(), chain.begin() + 3), (std::vector<Integer>{13, 14, 12}));
    // Batches of walks that go on, and a batch too long to count as short, go to the tail and evict one
    // another, never the short walk's blocks.
    const Integer goesOn[] = {15, 16};
    ASSERT_TRUE(fFile.LoadBlocks(nullptr, 0, goesOn, 2, 1, false));
    const Integer longWalk[] = {17, 18, 19};
    ASSERT_TRUE(fFile.LoadBlocks(nullptr, 0, longWalk, 3, 1, true));
    chain = fFile.MostRecentlyUsed();
    EXPECT_EQ(std::vector<Integer>(chain.end() - 3, chain.end()), (std::vector<Integer>{19, 18, 17}));
    for (Integer n : {13, 14})
        EXPECT_TRUE(fFile.Cached(n)) << n;
    const Integer misses = fFile.CacheMisses();
    for (Integer n : {13, 14, 12})
        fFile.PutBuffer(Get(n));
    EXPECT_EQ(fFile.CacheMisses(), misses);
}

TEST_P(BufferedFileTest, ReadAheadIsCutAtTheEndAndKeepsTheWantedBlockFirst) {
    fFile.ReadAhead = 3;
    fFile.PutBuffer(Get(10, true, 1));
    EXPECT_EQ(fFile.MostRecentlyUsed(), (std::vector<Integer>{10, 11, 12}));
    fFile.PutBuffer(Get(19, true, 1)); // only blocks 19 and 20 exist
    EXPECT_EQ(fFile.MostRecentlyUsed(), (std::vector<Integer>{19, 20, 10, 11, 12}));
    EXPECT_EQ(fFile.BytesRead(), 5 * kBlock);
    fFile.PutBuffer(Get(2, true, 2)); // backwards: only blocks 1 and 2 lie at or before it
    EXPECT_EQ(fFile.MostRecentlyUsed().front(), 2);
    EXPECT_EQ(fFile.MostRecentlyUsed()[1], 1);
    EXPECT_EQ(fFile.CacheMisses(), 3);
    fFile.PutBuffer(Get(11));
    EXPECT_EQ(fFile.CacheMisses(), 3); // read ahead earlier
}

TEST_P(BufferedFileTest, BlockZeroAndMissingBlocksAreCorrupt) {
    TBuffer* buffer = nullptr;
    EXPECT_EQ(ErrorCode([&] { fFile.GetBuffer(nullptr, 0, 0, false, 0, buffer); }), 8962);
    EXPECT_EQ(fEngine.ErrorContexts().Table, "Customer");
    EXPECT_EQ(fEngine.ErrorContexts().Database, "Diary");
    EXPECT_EQ(ErrorCode([&] { fFile.GetBuffer(nullptr, 0, 40, false, 0, buffer); }), 9217);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(fFile.BufferCount(), 0); // a failed read adds nothing
}

TEST_P(BufferedFileTest, AppendingABlockReadsNothingAndRespectsTheLimit) {
    TBuffer* added = Get(21);
    EXPECT_EQ(fFile.Used, 21);
    EXPECT_EQ(fFile.Reads(), 0);
    for (Integer i = 0; i < kBlock; ++i)
        EXPECT_EQ(added->Data()[i], 0);
    fFile.PutBuffer(added);
    fFile.MaxBlocks = 21;
    TBuffer* none = nullptr;
    EXPECT_EQ(ErrorCode([&] { fFile.GetBuffer(nullptr, 0, 22, false, 0, none); }), 9479);
    EXPECT_EQ(fFile.Used, 21);
    EXPECT_EQ(fFile.BufferCount(), 1);
    // The size limit of the engine counts too.
    fFile.MaxBlocks = 1000;
    fEngine.MaxFileSize = fFile.GetFileSize() + kBlock - 1;
    EXPECT_EQ(ErrorCode([&] { fFile.GetBuffer(nullptr, 0, 22, false, 0, none); }), 9479);
}

// Blocks appended together are what appending them one by one leaves: dirty buffers at the head of the
// cache holding their images, counted, written in one run; a cache that may not grow takes the place of
// its least recently used clean buffers; the limit stops the append at the block that passes it. Each
// step goes with buffers built in memory taken at once and with buffers made one by one.
TEST_P(BufferedFileTest, BlocksAppendedTogetherAreCachedChangedAndWrittenInOneRun) {
    std::vector<std::array<Byte, kBlock>> blocks(5);
    std::vector<const Byte*> images;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        blocks[i].fill(Byte(150 + i));
        images.push_back(blocks[i].data());
    }
    fTable.Transaction = true;
    for (Integer n = 1; n <= 8; ++n)
        fFile.PutBuffer(Get(n));
    const Integer reads = fFile.Reads();
    fFile.InPlace = true;
    EXPECT_EQ(fFile.AppendBlocks(images.data(), 5), 21);
    fFile.InPlace = false;
    EXPECT_EQ(fFile.AppendBlocks(images.data(), 5), 26);
    EXPECT_EQ(fFile.Used, 30);
    // The first new block took the place of the least recently read one; the changes then waited on top
    // of the seven left, as block by block.
    EXPECT_EQ(fFile.BufferCount(), 17);
    EXPECT_EQ(fFile.Reads(), reads);
    std::vector<Integer> chain = fFile.MostRecentlyUsed();
    EXPECT_EQ(std::vector<Integer>(chain.begin(), chain.begin() + 11),
              (std::vector<Integer>{30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 8}));
    for (Integer n : {21, 25, 26, 30}) {
        TBuffer* added = Get(n);
        EXPECT_TRUE(added->Dirty());
        EXPECT_EQ(added->Data()[kBlock - 1], Byte(150 + (n - 21) % 5));
        fFile.PutBuffer(added);
    }
    fTable.Transaction = false;
    EXPECT_TRUE(fFile.FlushBuffers(false));
    EXPECT_EQ(fFile.Writes(), 1);
    for (Integer n = 21; n <= 30; ++n)
        EXPECT_EQ(OnDisk(n), Byte(150 + (n - 21) % 5)) << n;
    fFile.AdjustBuffers();
    EXPECT_EQ(fFile.Capacity(), 8);

    // Outside a transaction the full cache gives the new blocks its least recently used clean buffers.
    for (Integer n = 1; n <= 8; ++n)
        fFile.PutBuffer(Get(n));
    fFile.InPlace = true;
    EXPECT_EQ(fFile.AppendBlocks(images.data(), 3), 31);
    fFile.InPlace = false;
    EXPECT_EQ(fFile.AppendBlocks(images.data() + 3, 2), 34);
    EXPECT_EQ(fFile.BufferCount(), 8);
    EXPECT_EQ(fFile.Capacity(), 8);
    EXPECT_EQ(fFile.MostRecentlyUsed(), (std::vector<Integer>{35, 34, 33, 32, 31, 8, 7, 6}));
    EXPECT_TRUE(fFile.FlushBuffers(false));
    EXPECT_EQ(OnDisk(33), 152);
    EXPECT_EQ(OnDisk(35), 154);

    // The table's limit: two more blocks go, the third raises the table-full error.
    fFile.MaxBlocks = 37;
    for (bool inPlace : {true, false}) {
        fFile.InPlace = inPlace;
        EXPECT_EQ(ErrorCode([&] { fFile.AppendBlocks(images.data(), 5); }), 9479);
        EXPECT_EQ(fFile.Used, fFile.MaxBlocks);
        fFile.MaxBlocks = 39;
    }
    EXPECT_EQ(fFile.Used, 39);
    EXPECT_TRUE(fFile.FlushBuffers(false));
    for (Integer n = 36; n <= 39; ++n)
        EXPECT_EQ(OnDisk(n), Byte(150 + n % 2)) << n;
}

// Small blocks appended together lie one after another in memory and go to the file from there, in one
// piece; a run whose blocks lie apart is copied together first.
TEST_P(BufferedFileTest, BlocksAppendedTogetherAreWrittenFromWhereTheyLie) {
    std::vector<std::array<Byte, kBlock>> blocks(300);
    std::vector<const Byte*> images;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        blocks[i].fill(Byte(i % 200 + 1));
        images.push_back(blocks[i].data());
    }
    fFile.InPlace = true;
    fTable.Transaction = true;
    EXPECT_EQ(fFile.AppendBlocks(images.data(), 300), 21);
    fTable.Transaction = false;
    TInPlaceBuffer::Renders = 0;
    EXPECT_TRUE(fFile.FlushBuffers(false));
    EXPECT_EQ(fFile.Writes(), 1);
    EXPECT_EQ(TInPlaceBuffer::Renders, 0);
    for (Integer n = 21; n <= 320; ++n)
        EXPECT_EQ(OnDisk(n), Byte((n - 21) % 200 + 1)) << n;
    // Block 20 is read into the least recently used buffer, block 23's, which lies after block 22's:
    // the run 20-22 is rendered.
    Change(22, 92);
    Change(21, 91);
    Change(20, 90);
    EXPECT_TRUE(fFile.FlushBuffers(false));
    EXPECT_EQ(TInPlaceBuffer::Renders, 3);
    EXPECT_EQ(OnDisk(20), 90);
    EXPECT_EQ(OnDisk(22), 92);
    // Blocks that lie one after another go from where they lie again.
    Change(100, 93);
    Change(101, 94);
    EXPECT_TRUE(fFile.FlushBuffers(false));
    EXPECT_EQ(TInPlaceBuffer::Renders, 3);
    EXPECT_EQ(OnDisk(101), 94);
}

TEST_P(BufferedFileTest, FullCacheOfChangedBlocksIsWrittenInRunsBeforeReuse) {
    for (Integer n : {5, 6, 7, 9, 10, 11, 12, 14})
        Change(n, Byte(100 + n));
    EXPECT_EQ(fFile.BufferCount(), 8);
    EXPECT_EQ(fFile.Writes(), 0);
    fFile.PutBuffer(Get(1));      // a miss with no clean buffer: flush, then reuse the least recently used
    EXPECT_EQ(fFile.Writes(), 3); // 5-7, 9-12, 14
    EXPECT_EQ(fFile.BufferCount(), 8);
    EXPECT_EQ(fFile.Capacity(), 8);
    EXPECT_EQ(OnDisk(5), 105);
    EXPECT_EQ(OnDisk(14), 114);
    EXPECT_TRUE(fTable.Written);
    std::vector<Integer> chain = fFile.MostRecentlyUsed();
    EXPECT_EQ(chain.front(), 1);
    EXPECT_EQ(std::count(chain.begin(), chain.end(), 5), 0); // block 5 was the least recently used
}

// A full cache gives up its least recently used buffer that is neither changed nor in use; changed
// buffers take their place in that order again once a flush has written them.
TEST_P(BufferedFileTest, ReuseSkipsChangedAndHeldBuffersInRecencyOrder) {
    for (Integer n = 1; n <= 8; ++n)
        fFile.PutBuffer(Get(n));
    Change(1, 101);
    Change(2, 102);
    TBuffer* held = Get(3);
    fFile.PutBuffer(Get(9));
    fFile.PutBuffer(Get(10));
    EXPECT_EQ(fFile.MostRecentlyUsed(), (std::vector<Integer>{10, 9, 3, 2, 1, 8, 7, 6}));
    fFile.PutBuffer(held);
    EXPECT_TRUE(fFile.FlushBuffers(false));
    EXPECT_EQ(fFile.Writes(), 1);
    for (Integer n = 11; n <= 14; ++n)
        fFile.PutBuffer(Get(n));
    EXPECT_EQ(fFile.MostRecentlyUsed(), (std::vector<Integer>{14, 13, 12, 11, 10, 9, 3, 2}));
    EXPECT_EQ(fFile.Writes(), 1);
    EXPECT_EQ(OnDisk(1), 101);
    EXPECT_EQ(fFile.Capacity(), 8);
}

// Buffers a flush turns clean take their places among the clean ones in recency order, wherever the
// changed buffers lay in the chain: the blocks read afterwards push out the least recently used, one by
// one, as a cache kept in plain recency order would.
TEST_P(BufferedFileTest, BuffersAFlushCleansAreGivenUpInRecencyOrder) {
    const std::vector<std::vector<Integer>> changedCases = {
        {}, {1}, {8}, {1, 3, 5, 7}, {2, 3, 4, 5, 6, 7}, {8, 1}, {1, 2, 3, 4, 5, 6, 7, 8}};
    for (const std::vector<Integer>& changed : changedCases) {
        SCOPED_TRACE(::testing::PrintToString(changed));
        fFile.FreeBuffers();
        fFile.InitializeBuffers();
        // The model: most recently used first.
        std::vector<Integer> order;
        auto use = [&](Integer n) {
            order.erase(std::remove(order.begin(), order.end(), n), order.end());
            order.insert(order.begin(), n);
            if (order.size() > 8) order.pop_back();
        };
        for (Integer n = 1; n <= 8; ++n) {
            fFile.PutBuffer(Get(n));
            use(n);
        }
        // Reading an early block again moves it up, so that recency and block numbers differ.
        fFile.PutBuffer(Get(2));
        use(2);
        for (Integer n : changed) {
            Change(n, Byte(100 + n));
            use(n);
        }
        EXPECT_EQ(fFile.FlushBuffers(false), !changed.empty());
        for (Integer n = 9; n <= 14; ++n) {
            fFile.PutBuffer(Get(n));
            use(n);
            ASSERT_EQ(fFile.MostRecentlyUsed(), order) << "after reading block " << n;
        }
        for (Integer n : changed)
            EXPECT_EQ(OnDisk(n), Byte(100 + n));
    }
}

TEST_P(BufferedFileTest, InsideATransactionTheCacheGrowsInsteadOfWriting) {
    fTable.Transaction = true;
    for (Integer n = 1; n <= 8; ++n)
        Change(n, 200);
    fFile.PutBuffer(Get(9));
    EXPECT_EQ(fFile.Writes(), 0);
    EXPECT_EQ(fFile.Capacity(), 12);
    EXPECT_EQ(fFile.BufferCount(), 9);
    EXPECT_EQ(OnDisk(1), 1);
    fTable.Transaction = false;
    EXPECT_TRUE(fFile.FlushBuffers(false));
    EXPECT_EQ(fFile.Writes(), 1); // blocks 1..8 in one run
    EXPECT_FALSE(fFile.FlushBuffers(false));
    fFile.AdjustBuffers();
    EXPECT_EQ(fFile.Capacity(), 8);
    EXPECT_EQ(fFile.BufferCount(), 8);
}

// While changed blocks wait for the commit of a transaction, the blocks the cache reads keep their share
// of it: a working set just under the cache's capacity stays cached however many blocks change. The
// changes then go out in one run, and a block changed again after that flush goes out again.
TEST_P(BufferedFileTest, ChangesWaitingForTheCommitLeaveTheReadBlocksTheirShare) {
    fTable.Transaction = true;
    for (Integer n = 13; n <= 19; ++n)
        fFile.PutBuffer(Get(n));
    for (Integer n = 1; n <= 12; ++n)
        Change(n, Byte(150 + n));
    const Integer misses = fFile.CacheMisses();
    for (Integer round = 0; round < 2; ++round)
        for (Integer n = 13; n <= 19; ++n)
            fFile.PutBuffer(Get(n));
    EXPECT_EQ(fFile.CacheMisses(), misses);
    EXPECT_EQ(fFile.Writes(), 0);
    EXPECT_EQ(fFile.BufferCount(), 19);
    fTable.Transaction = false;
    EXPECT_TRUE(fFile.FlushBuffers(false));
    EXPECT_EQ(fFile.Writes(), 1);
    for (Integer n = 1; n <= 12; ++n)
        EXPECT_EQ(OnDisk(n), 150 + n);
    EXPECT_FALSE(fFile.FlushBuffers(false));
    Change(3, 33);
    Change(12, 34);
    EXPECT_TRUE(fFile.FlushBuffers(false));
    EXPECT_EQ(fFile.Writes(), 3);
    EXPECT_EQ(OnDisk(3), 33);
    EXPECT_EQ(OnDisk(12), 34);
    fFile.AdjustBuffers();
    EXPECT_EQ(fFile.BufferCount(), 8);
    EXPECT_FALSE(fFile.FlushBuffers(false));
}

TEST_P(BufferedFileTest, RunsOfConsecutiveBlocks) {
    for (Integer n : {9, 5, 7, 6})
        Change(n, 50);
    EXPECT_TRUE(fFile.FlushBuffers(false));
    EXPECT_EQ(fFile.Writes(), 2);
    for (Integer n : {5, 6, 7, 9})
        EXPECT_EQ(OnDisk(n), 50);
    EXPECT_EQ(OnDisk(8), 8);
}

TEST_P(BufferedFileTest, FlushingABlockStillHeldIsCorrupt) {
    TBuffer* held = Get(4);
    Byte bytes[kBlock] = {9};
    held->CopyBuffer(bytes);
    EXPECT_EQ(ErrorCode([&] { fFile.FlushBuffers(false); }), 8962);
    EXPECT_FALSE(fFile.FlushBuffers(true)); // skipped while in use
    fFile.PutBuffer(held);
    EXPECT_TRUE(fFile.FlushBuffers(false));
}

TEST_P(BufferedFileTest, LazyChangeDetectionDiscardsInsteadOfReading) {
    fTable.Changed = true;
    TBuffer* buffer = reinterpret_cast<TBuffer*>(1);
    EXPECT_FALSE(fFile.GetBuffer(nullptr, 0, 3, false, 0, buffer));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(fFile.Reads(), 0);
}

TEST_P(BufferedFileTest, ShortReadsOnlyForWrittenExclusiveOrTransactionTables) {
    // Another copy's blocks beyond the end: the header says 25 blocks, the file holds 20.
    fFile.Used = 25;
    fFile.ReadAhead = 3;
    EXPECT_EQ(ErrorCode([&] { Get(19, true, 1); }), 9217);
    fTable.Transaction = true;
    fTable.Written = true;
    fFile.PutBuffer(Get(19, true, 1));
    EXPECT_EQ(fFile.MostRecentlyUsed(), (std::vector<Integer>{19, 20}));
}

TEST_P(BufferedFileTest, ClearHeaderTruncatesToTheHeader) {
    fFile.ClearHeader();
    EXPECT_EQ(fFile.GetSize(), kHeader);
    EXPECT_TRUE(fTable.Written);
}

TEST(EngineFile, OpenCreateCopyAndLockRegions) {
    TDataEngine engine;
    engine.Initialize("vantor.lck");
    TEngineFile lockFile(&engine);
    lockFile.InMemory = true;
    lockFile.FileName = "\\Memory\\vantor.lck";
    try {
        lockFile.OpenFile();
        FAIL();
    } catch (const EVANTOREngineError& e) {
        EXPECT_EQ(e.ErrorCode(), 11010);
        EXPECT_EQ(e.ErrorTableName(), "\\Memory\\vantor.lck");
    }
    lockFile.Hidden = true;
    lockFile.CreateFile();
    EXPECT_TRUE(lockFile.Opened());
    lockFile.Write("abcdef", 6);
    EXPECT_EQ(lockFile.GetPos(), 6);
    EXPECT_EQ(lockFile.GetSize(), 6);
    EXPECT_EQ(lockFile.GetPos(), 6);
    lockFile.Seek(0, 0);
    char buffer[10] = {};
    EXPECT_EQ(lockFile.Read(buffer, 10, true), 6);
    lockFile.Seek(0, 0);
    EXPECT_THROW(lockFile.Read(buffer, 10), EVANTOREngineError);
    EXPECT_TRUE(lockFile.LockRegion(engine.LockFileRegionOffset(), engine.LockFileRegionSize, true));
    EXPECT_FALSE(lockFile.LockRegion(engine.LockFileRegionOffset() + 5, 1, true));
    EXPECT_TRUE(lockFile.LockRegion(engine.LockFileRegionOffset(), 1, false));

    TCopyProgressInfo progress;
    lockFile.CopyToFile("\\Memory\\lock.bak", 6, progress);
    TEngineFile copy(&engine);
    copy.InMemory = true;
    copy.FileName = "\\Memory\\copy.lck";
    copy.CreateFile();
    copy.CopyFromFile("\\Memory\\lock.bak", progress);
    copy.Seek(0, 0);
    char restored[7] = {};
    copy.Read(restored, 6);
    EXPECT_STREQ(restored, "abcdef");
    copy.CloseFile();
    EXPECT_FALSE(copy.Opened());
    copy.RenameFile("\\Memory\\renamed.lck");
    EXPECT_EQ(copy.FileName, "\\Memory\\renamed.lck");
    EXPECT_TRUE(copy.Exists());
    copy.DeleteFile();
    EXPECT_FALSE(copy.Exists());
    try {
        copy.DeleteFile();
        FAIL();
    } catch (const EVANTOREngineError& e) {
        EXPECT_EQ(e.ErrorCode(), 11010);
    }
    TEngineFile unbound(&engine);
    EXPECT_FALSE(unbound.LockRegion(0, 1, true));
    EXPECT_THROW(unbound.Write("x", 1), EVANTOREngineError);
}

TEST(EngineFile, TableLocksAreRefusedAcrossProcessesAndWithinTheProcess) {
    TTempFolder folder;
    for (bool large : {false, true}) {
        SCOPED_TRACE(large);
        TDataEngine engine;
        engine.LargeFileSupport = large;
        engine.Initialize("vantor.lck");
        TEngineFile lockFile(&engine);
        lockFile.FileName = folder / "vantor.lck";
        lockFile.CreateFile(); // created for exclusive use; shared from the next open on
        lockFile.CloseFile();
        lockFile.OpenFile();
        // Table 3's write lock takes its whole region; a second session of this process reaches the same
        // base file and is refused, and so is another process.
        const Int64 region = engine.TableLockRegionOffset(3);
        ASSERT_TRUE(lockFile.LockRegion(region, engine.TableWriteRegionSize, true));
        TEngineFile secondSession(&engine);
        secondSession.FileName = folder / "VANTOR.LCK";
        secondSession.OpenFile();
        EXPECT_EQ(secondSession.BaseFile(), lockFile.BaseFile());
        EXPECT_FALSE(secondSession.LockRegion(region + 17, 1, true));
        EXPECT_TRUE(secondSession.LockRegion(engine.TableLockRegionOffset(2) + 17, 1, true));
        pid_t child = fork();
        if (child == 0) {
            TDataEngine other;
            other.LargeFileSupport = large;
            other.Initialize("vantor.lck");
            TEngineFile file(&other);
            file.FileName = folder / "vantor.lck";
            file.OpenFile();
            bool refused = !file.LockRegion(other.TableLockRegionOffset(3) + 100, 1, true) &&
                           !file.LockRegion(other.TableLockRegionOffset(2) + 17, 1, true) &&
                           file.LockRegion(other.TableLockRegionOffset(4), 1, true);
            _exit(refused ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(lockFile.LockRegion(region, engine.TableWriteRegionSize, false));
        secondSession.CloseFile();
        lockFile.CloseFile();
    }
}

} // namespace
