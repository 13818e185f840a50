// Read-ahead of the table caches: the data file asks the reading cursor how many records lie ahead of the
// one it reads, so walks read several records per file read, with the same results, in both directions,
// near the ends of the file, and over records that exist only in the cache.

#include <gtest/gtest.h>

#include <filesystem>

#include "cursor_support.h"
#include "platform/rtl/format.h"

using namespace cursor_test;

namespace {

constexpr Integer RecordCount = 150;
// With a cache of 32 records the data file reads at most 16 records at once.
constexpr Integer CacheRecords = 32;
constexpr Integer Limit = CacheRecords / 2;

class ReadAhead : public ::testing::Test {
protected:
    void SetUp() override {
        use = std::make_unique<TDatabaseUse>(folder.Path());
        use->Engine.MaxTableDataBufferCount = CacheRecords;
        TDataCursor& creator = use->NewCursor("people", true);
        TTableStructure structure = PeopleStructure();
        creator.CreateTable(structure, false, false);
    }
    void TearDown() override { use.reset(); }

    TDataCursor& Open(bool exclusive = false) {
        TDataCursor& cursor = use->NewCursor("people", exclusive);
        cursor.OpenCursor();
        return cursor;
    }
    // Records first to last in consecutive slots; their names sort the other way round.
    static void Fill(TDataCursor& cursor, Integer first, Integer last) {
        std::vector<Byte> record(std::size_t(cursor.RecordSize()));
        for (Integer id = first; id <= last; ++id) {
            FillPerson(cursor, record.data(), id, Format("person%.3d", {1000 - id}), id);
            cursor.AppendRecord(record.data(), false);
        }
    }
    // The IDs a walk from one end to the other meets.
    static std::vector<Integer> Walk(TDataCursor& cursor, bool forward) {
        std::vector<Byte> record(std::size_t(cursor.RecordSize()));
        std::vector<Integer> ids;
        forward ? cursor.SetToBegin() : cursor.SetToEnd();
        while ((forward ? cursor.GetNextRecord(record.data()) : cursor.GetPriorRecord(record.data())) ==
               ResultOK)
            ids.push_back(IDOf(cursor, record.data()));
        return ids;
    }
    static std::vector<Integer> Range(Integer first, Integer last) {
        std::vector<Integer> ids;
        for (Integer id = first; first <= last ? id <= last : id >= last; id += first <= last ? 1 : -1)
            ids.push_back(id);
        return ids;
    }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
};

TEST_F(ReadAhead, WalksReadSeveralRecordsPerFileRead) {
    TDataCursor& cursor = Open();
    Fill(cursor, 1, RecordCount);
    TDataFile& file = cursor.Table()->DataFile();
    ASSERT_EQ(file.ReadAheadLimit(), Limit);

    struct TCase {
        const char* name;
        Byte slot;
        bool forward;
        std::vector<Integer> expected;
        Integer maxReads;
    };
    const Integer runs = (RecordCount + Limit - 1) / Limit;
    const TCase cases[] = {
        {"physical forward", PhysicalOrder, true, Range(1, RecordCount), runs + 1},
        {"physical backward", PhysicalOrder, false, Range(RecordCount, 1), runs + 1},
        {"primary index forward", 0, true, Range(1, RecordCount), runs + 2},
        {"primary index backward", 0, false, Range(RecordCount, 1), runs + 2},
        // Name order runs against the file: nothing to read ahead, one read per record, same results.
        {"name index forward", 1, true, Range(RecordCount, 1), RecordCount + 1},
        {"name index backward", 1, false, Range(1, RecordCount), RecordCount + 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        cursor.SetIndexPos(c.slot);
        cursor.FreeBuffers();
        const Integer reads = file.Reads();
        EXPECT_EQ(Walk(cursor, c.forward), c.expected);
        const Integer used = file.Reads() - reads;
        EXPECT_LE(used, c.maxReads);
        // No read covers more than the limit: a walk needs at least one read per limit of records.
        EXPECT_GE(used, runs);
        EXPECT_LE(file.BufferCount(), file.Capacity());
    }
}

// A walk takes the records its look ahead found cached as cached when it gets to them; records that left
// the cache in between are read all the same, alone, and the walk reads ahead again past them.
TEST_F(ReadAhead, RecordsFoundCachedAheadThatLeaveTheCacheAreReadAndTheWalkReadsAheadAgain) {
    TDataCursor& cursor = Open();
    Fill(cursor, 1, RecordCount);
    TDataFile& file = cursor.Table()->DataFile();
    const Integer runs = (RecordCount + Limit - 1) / Limit;
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward" : "backward");
        cursor.SetIndexPos(0);
        cursor.FreeBuffers();
        std::vector<Byte> record(std::size_t(cursor.RecordSize()));
        std::vector<Integer> ids;
        auto step = [&] {
            const Word result = forward ? cursor.GetNextRecord(record.data()) : cursor.GetPriorRecord(record.data());
            if (result == ResultOK)
                ids.push_back(IDOf(cursor, record.data()));
            return result == ResultOK;
        };
        forward ? cursor.SetToBegin() : cursor.SetToEnd();
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(step());
        // Everything the look ahead found leaves the cache.
        cursor.FreeBuffers();
        const Integer reads = file.Reads();
        while (step()) {
        }
        EXPECT_EQ(ids, forward ? Range(1, RecordCount) : Range(RecordCount, 1));
        // The eight records found cached are read alone; from the next one on the walk reads ahead.
        EXPECT_LE(file.Reads() - reads, 8 + runs + 2);
    }
}

// A step takes the buffer its look ahead found for its record. Here another cursor's reads of the same
// table take the cache's places every few steps, so that buffers found ahead are evicted and reused for
// other records before the walk gets to them: the walk shows each record once, in order, with its own
// contents, in index and in file order, both ways.
TEST_F(ReadAhead, AWalkWhoseFoundRecordsLeaveTheCacheMeanwhileShowsItsOwnRecords) {
    TDataCursor& cursor = Open();
    Fill(cursor, 1, RecordCount);
    TDataCursor& other = Open();
    std::vector<Byte> scratch(std::size_t(other.RecordSize()));
    Integer next = 1;
    for (const Byte slot : {Byte(0), Byte(PhysicalOrder)})
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(Format("slot %d, %s", {Integer(slot), forward ? "forward" : "backward"}));
            cursor.SetIndexPos(slot);
            cursor.FreeBuffers();
            std::vector<Byte> record(std::size_t(cursor.RecordSize()));
            std::vector<Integer> ids;
            forward ? cursor.SetToBegin() : cursor.SetToEnd();
            while ((forward ? cursor.GetNextRecord(record.data()) : cursor.GetPriorRecord(record.data())) ==
                   ResultOK) {
                ids.push_back(IDOf(cursor, record.data()));
                if (ids.size() % 5 != 0)
                    continue;
                // A cache's worth of records read elsewhere in the table.
                for (Integer i = 0; i < CacheRecords; ++i) {
                    ASSERT_TRUE(other.GetRecord(next, false, 1, true, scratch.data()));
                    next = next % RecordCount + 1;
                }
            }
            EXPECT_EQ(ids, forward ? Range(1, RecordCount) : Range(RecordCount, 1));
        }
}

// A step of a walk that misses the cache loads the records of the following visible keys with its own,
// across as many leaves as it takes (small pages: about a dozen keys a leaf), up to seven eighths of the
// cache, and none beyond the range. (Standing on the first key reads its record alone.)
TEST_F(ReadAhead, AWalkLoadsTheNextKeysRecordsAcrossLeavesInOneGo) {
    TDataCursor& creator = use->NewCursor("small", true);
    TTableStructure structure = PeopleStructure();
    structure.IndexPageSize = 1024;
    creator.CreateTable(structure, false, false);
    TDataCursor& cursor = use->NewCursor("small");
    cursor.OpenCursor();
    Fill(cursor, 1, RecordCount);
    cursor.SetIndexName("ByName");
    TDataFile& file = cursor.Table()->DataFile();
    ASSERT_LT(cursor.GetIndexPageSize() / cursor.KeySize(), 24)
        << "a leaf should hold fewer keys than a batch";
    // Names run against the IDs: the walk meets records 150, 149, ... (record n holds ID n).
    auto loaded = [&] {
        Integer n = 0;
        while (n < RecordCount && file.Cached(RecordCount - n))
            ++n;
        return n;
    };
    std::vector<Byte> record(std::size_t(cursor.RecordSize())), low(record.size()), high(record.size());
    struct TCase {
        const char* name;
        const char* last; // of the range; null: none
        Integer expected;
    };
    const TCase cases[] = {{"whole index", nullptr, 1 + CacheRecords - CacheRecords / 8},
                           {"range of ten names", "person859", 10}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.last) {
            FillPerson(cursor, low.data(), 0, "person850", 0);
            FillPerson(cursor, high.data(), 0, c.last, 0);
            cursor.SetRange(false, low.data(), 1, high.data(), 1);
        }
        cursor.FreeBuffers();
        cursor.SetToBegin();
        ASSERT_EQ(cursor.GetNextRecord(record.data()), ResultOK);
        EXPECT_EQ(IDOf(cursor, record.data()), RecordCount);
        ASSERT_EQ(cursor.GetNextRecord(record.data()), ResultOK);
        EXPECT_EQ(loaded(), c.expected);
        EXPECT_EQ(file.BufferCount(), c.expected);
    }
}

// Searches for keys one after another in the order the table was filled (records in consecutive slots)
// read the records of the next keys with the one found, a few at a time; searches that jump about, or
// run against the file, read one record each. Every search finds its record.
TEST_F(ReadAhead, SearchesInTheOrderOfTheFileReadTheNextRecordsWithTheirOwn) {
    TDataCursor& cursor = Open();
    Fill(cursor, 1, RecordCount);
    TDataFile& file = cursor.Table()->DataFile();
    std::vector<Byte> search(std::size_t(cursor.RecordSize())), found(search.size());
    struct TCase {
        const char* name;
        Byte slot;
        std::vector<Integer> ids;
        Integer minReads, maxReads;
    };
    std::vector<Integer> jumping;
    for (Integer i = 0; i < RecordCount; ++i)
        jumping.push_back(1 + (i * 37) % RecordCount);
    const TCase cases[] = {
        {"IDs in order", 0, Range(1, RecordCount), 2, RecordCount / 8},
        {"IDs jumping about", 0, jumping, RecordCount, RecordCount},
        {"names against the file", 1, Range(RecordCount, 1), RecordCount, RecordCount},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        cursor.SetIndexPos(c.slot);
        cursor.FreeBuffers();
        const Integer reads = file.Reads();
        const Int64 bytes = file.BytesRead();
        for (Integer id : c.ids) {
            FillPerson(cursor, search.data(), id, Format("person%.3d", {1000 - id}), 0);
            ASSERT_TRUE(cursor.Find(false, search.data(), 1, false, 0, found.data())) << id;
            ASSERT_EQ(IDOf(cursor, found.data()), id);
        }
        EXPECT_GE(file.Reads() - reads, c.minReads);
        EXPECT_LE(file.Reads() - reads, c.maxReads);
        if (c.minReads == RecordCount) EXPECT_EQ(file.BytesRead() - bytes, Int64(RecordCount) * cursor.RecordSize());
    }
}

TEST_F(ReadAhead, WindowsAreCutAtTheEndsOfTheFile) {
    TDataCursor& cursor = Open();
    Fill(cursor, 1, RecordCount);
    TDataFile& file = cursor.Table()->DataFile();
    cursor.SetIndexPos(PhysicalOrder);
    struct TCase {
        Integer start;
        bool forward;
        std::vector<Integer> expected;
    };
    const TCase cases[] = {
        {RecordCount - 2, true, {RecordCount - 1, RecordCount}},
        {RecordCount - 1, true, {RecordCount}},
        {3, false, {2, 1}},
        {2, false, {1}},
    };
    std::vector<Byte> record(std::size_t(cursor.RecordSize()));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.start);
        cursor.FreeBuffers();
        ASSERT_TRUE(cursor.SetToBookmark(reinterpret_cast<const Byte*>(&c.start)));
        const Integer reads = file.Reads();
        const Int64 bytes = file.BytesRead();
        std::vector<Integer> ids;
        Word result;
        while ((result = c.forward ? cursor.GetNextRecord(record.data())
                                   : cursor.GetPriorRecord(record.data())) == ResultOK)
            ids.push_back(IDOf(cursor, record.data()));
        EXPECT_EQ(result, c.forward ? VANTOR_EOF : VANTOR_BOF);
        EXPECT_EQ(ids, c.expected);
        // One read brought every remaining record and nothing beyond the file.
        EXPECT_EQ(file.Reads() - reads, 1);
        EXPECT_EQ(file.BytesRead() - bytes, Int64(c.expected.size()) * file.GetIOBlockSize());
    }
}

// A read window may reach records that are only in the cache (not yet written to the file): an
// exclusive cursor keeps its last write in memory, a transaction all of its writes.
TEST_F(ReadAhead, WindowsReachingUnwrittenRecordsReadWhatTheFileHolds) {
    const std::string dataFile = folder.Path() + "/people.dat";
    for (bool transaction : {false, true}) {
        SCOPED_TRACE(transaction ? "transaction" : "exclusive");
        TDataCursor& cursor = Open(!transaction);
        TDataFile& file = cursor.Table()->DataFile();
        const Integer before = cursor.GetRecordCount();
        Fill(cursor, before + 1, before + RecordCount);
        if (transaction) {
            cursor.FreeBuffers();
            use->Database->StartTransaction(false);
            Fill(cursor, before + RecordCount + 1, before + RecordCount + 10);
        }
        const Integer total = cursor.GetRecordCount();
        const Int64 written = Int64(std::filesystem::file_size(dataFile)) - file.GetHeaderSize();
        ASSERT_LT(written / file.GetIOBlockSize(), total) << "the last records should be in memory only";

        cursor.SetIndexPos(PhysicalOrder);
        EXPECT_EQ(Walk(cursor, true), Range(1, total));
        EXPECT_EQ(Walk(cursor, false), Range(total, 1));
        if (transaction) use->Database->RollbackTransaction();
        cursor.CloseCursor();
    }
}

// The data file reads ahead as far as the cursor's run of records goes, up to its limit; the index and
// BLOB files read one block at a time.
TEST_F(ReadAhead, EachFileKindAsksTheCursor) {
    TDataCursor& cursor = Open();
    Fill(cursor, 1, RecordCount);
    TDataTable& table = *cursor.Table();
    cursor.SetIndexPos(PhysicalOrder);
    struct TCase {
        Integer at;
        Byte direction;
        Integer expected;
    };
    const TCase cases[] = {
        {1, 1, Limit}, {1, 2, 1}, {RecordCount - 2, 1, 3}, {RecordCount - 2, 2, Limit}, {5, 2, 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.at);
        ASSERT_TRUE(cursor.SetToBookmark(reinterpret_cast<const Byte*>(&c.at)));
        const Integer requests = cursor.ReadAheadRequests();
        EXPECT_EQ(table.DataFile().GetReadAheadBuffers(&cursor, c.direction), c.expected);
        EXPECT_EQ(cursor.ReadAheadRequests(), requests + 1);
        EXPECT_EQ(table.IndexFile().GetReadAheadBuffers(&cursor, c.direction), 1);
    }
    EXPECT_EQ(table.DataFile().GetReadAheadBuffers(nullptr, 1), 1);
}

TEST_F(ReadAhead, BlobBlocksFollowTheLimitGivenWithTheLastBlock) {
    TDataCursor& creator = use->NewCursor("notes", true);
    TTableStructure structure;
    structure.Fields = {MakeFieldDefinition(1, "ID", ntInteger),
                        MakeFieldDefinition(2, "Text", ntBlob, sbMemo)};
    structure.Indexes.resize(1);
    structure.Indexes[0].KeyFields[0] = 1;
    creator.CreateTable(structure, false, false);
    TDataCursor& cursor = use->NewCursor("notes");
    cursor.OpenCursor();
    TDataTable& table = *cursor.Table();
    const std::vector<Byte> text(3000, 'x');
    const Integer first = table.WriteBlobValue(0, 1, text.data(), Integer(text.size()));
    table.FlushBuffers(false, true, true, true);

    EXPECT_EQ(cursor.GetNumReadAheadBlocks(4), 1);
    TBlock* block = nullptr;
    ASSERT_TRUE(cursor.GetBlock(first, 6, block));
    ASSERT_NE(block, nullptr);
    table.PutBlock(block);
    EXPECT_EQ(cursor.GetNumReadAheadBlocks(4), 4);
    EXPECT_EQ(cursor.GetNumReadAheadBlocks(10), 6);
    // The BLOB cache reads one block at a time whatever the cursor expects.
    EXPECT_EQ(table.BlobFile().ReadAheadLimit(), 1);
    EXPECT_EQ(table.BlobFile().GetReadAheadBuffers(&cursor, 1), 1);
}

} // namespace
