// Read-ahead of a table's data file: how many records a cache miss reads is the reading cursor's answer,
// kept between 1 and the file's read-ahead limit and cut to the records that exist on the side the read
// goes to.

#include <cstring>

#include "engine/storage/open_table.h"
#include "engine/storage/read_ahead.h"
#include "table_test_support.h"

namespace {

using namespace table_test;

constexpr Integer RecordCount = 40;

// What the stand-in for the cursor layer answers, and how often it was asked.
Integer Answer = 1;
Integer Asked = 0;

Integer AnswerRecords(TDataCursor*, Integer, Byte) {
    ++Asked;
    return Answer;
}
Integer AnswerBlocks(TDataCursor*, Integer) {
    ++Asked;
    return Answer;
}

class DataFileReadAhead : public TEngineFixture {
protected:
    void SetUp() override {
        TEngineFixture::SetUp();
        // A cache of 16 records: at most 8 are read at once.
        Engine().MaxTableDataBufferCount = 16;
        fLocks = std::make_unique<TDataDirectoryLocks>(fFolder.Path(), "Diary");
        fLocks->Open();
        fTable = std::make_unique<TDataTable>(fLocks.get(), fFolder.Path(), "Diary", "Runs");
        TTableStructure structure;
        structure.Fields = {MakeFieldDefinition(0, "ID", ntInteger)};
        LayoutFields(structure.Fields);
        fTable->CreateTable(structure);
        fTable->WriteLockTable();
        for (Integer id = 1; id <= RecordCount; ++id) {
            const Integer n = fTable->AllocateRecordNumber();
            TRecord* record = Get(n, nullptr, false, 0);
            record->Initialize(0);
            record->Data()[RecordHeaderSize] = 1;
            std::memcpy(record->Data() + RecordHeaderSize + 1, &id, sizeof id);
            record->SetDirty(true);
            fTable->PutRecord(record);
            fTable->DataFile().IncRecordCount();
        }
        fTable->FlushBuffers(false, true, false, false);
        fTable->WriteUnlockTable();
        SetReadAheadFunctions(AnswerRecords, AnswerBlocks);
    }
    void TearDown() override {
        SetReadAheadFunctions(nullptr, nullptr);
        fTable.reset();
        fLocks.reset();
        TEngineFixture::TearDown();
    }

    TRecord* Get(Integer number, TDataCursor* cursor, bool readAhead, Byte direction) {
        TRecord* record = nullptr;
        EXPECT_TRUE(fTable->GetRecord(cursor, number, readAhead, direction, record));
        return record;
    }
    // Reads the record into an empty cache; the number of records the file read.
    Integer RecordsRead(Integer number, TDataCursor* cursor, Byte direction) {
        fTable->FreeBuffers(false, false, false);
        TDataFile& file = fTable->DataFile();
        const Int64 before = file.BytesRead();
        TRecord* record = Get(number, cursor, true, direction);
        Integer id = 0;
        std::memcpy(&id, record->Data() + RecordHeaderSize + 1, sizeof id);
        EXPECT_EQ(id, number);
        fTable->PutRecord(record);
        fTable->ReadUnlockTable();
        EXPECT_EQ(file.MostRecentlyUsed().front(), number);
        return Integer((file.BytesRead() - before) / file.GetIOBlockSize());
    }

    std::unique_ptr<TDataDirectoryLocks> fLocks;
    std::unique_ptr<TDataTable> fTable;
    // Never looked into: the stand-in answers for any cursor.
    int fCursorStandIn = 0;
    TDataCursor* fCursor = reinterpret_cast<TDataCursor*>(&fCursorStandIn);
};

TEST_F(DataFileReadAhead, TheCursorsAnswerWithinTheLimitAndTheFile) {
    ASSERT_EQ(fTable->DataFile().ReadAheadLimit(), 8);
    struct TCase {
        Integer answer;
        Integer number;
        Byte direction;
        Integer expected;
    };
    const TCase cases[] = {
        {5, 1, 1, 5},           {5, RecordCount - 2, 1, 3}, // cut at the last record
        {5, RecordCount, 2, 5},                // backward from the last record: the records before it
        {5, 3, 2, 3},                          // cut at the first record
        {1000, 10, 1, 8},                      // never beyond the limit
        {1000, 20, 2, 8},       {0, 10, 1, 1}, // a count below one reads the record alone
        {-4, 10, 2, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.answer << " at " << c.number << " direction " << int(c.direction));
        Answer = c.answer;
        EXPECT_EQ(RecordsRead(c.number, fCursor, c.direction), c.expected);
    }
}

TEST_F(DataFileReadAhead, NoCursorNoAnswerOrNoDirectionReadsOneRecord) {
    Answer = 6;
    Asked = 0;
    EXPECT_EQ(RecordsRead(10, nullptr, 1), 1);
    EXPECT_EQ(RecordsRead(10, fCursor, 0), 1);
    EXPECT_EQ(Asked, 0);
    SetReadAheadFunctions(nullptr, nullptr);
    EXPECT_EQ(RecordsRead(10, fCursor, 1), 1);
    // The BLOB cache reads one block at a time: its limit is 1, so the cursor is not even asked.
    SetReadAheadFunctions(AnswerRecords, AnswerBlocks);
    EXPECT_EQ(ReadAheadBlocksFor(fCursor, 1), 1);
    EXPECT_EQ(Asked, 0);
    EXPECT_EQ(ReadAheadBlocksFor(fCursor, 4), 4);
    EXPECT_EQ(Asked, 1);
}

} // namespace
