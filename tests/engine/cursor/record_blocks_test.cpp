// Record blocks: block reads from every starting point, refreshing, adding, changing and deleting by
// bookmarks with per-slot results, and the read-ahead counts.

#include <gtest/gtest.h>

#include <cstring>

#include "cursor_support.h"
#include "platform/rtl/sysutils.h"

using namespace cursor_test;

namespace {

// Runs the cursor's block calls against a fresh table of twenty records, IDs 1 to 20, built anew
// for each test. The tests size two flat buffers with Allocate, hand them to a block call and then
// look into single slots through RecordAt, BookmarkAt and IDs. In the block reads the count goes
// in as the number wanted and comes back as the number read. Refreshing, deleting, adding and
// updating report in the first byte of a record slot, with an error code behind it. The cursor's
// position carries over between calls, so their order within a test matters.
class RecordBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        use = std::make_unique<TDatabaseUse>(folder.Path());
        TDataCursor& creator = use->NewCursor("people", true);
        TTableStructure structure = PeopleStructure();
        creator.CreateTable(structure, false, false);
        cursor = &use->NewCursor("people");
        cursor->OpenCursor();
        for (Integer id = 1; id <= 20; ++id)
            Append(*cursor, id);
    }
    void TearDown() override { use.reset(); }

    static void Append(TDataCursor& c, Integer id) {
        std::vector<Byte> record(std::size_t(c.RecordSize()));
        FillPerson(c, record.data(), id, "person" + IntToStr(id), id);
        c.AppendRecord(record.data());
    }
    // Sizes both buffers for the given number of slots and zeroes them. It must run before
    // RecordAt or BookmarkAt, and a block call may not be asked for more slots than this; pointers
    // taken earlier do not survive it.
    void Allocate(Integer slots) {
        records.assign(std::size_t(slots * cursor->RecordSize()), 0);
        bookmarks.assign(std::size_t(slots * cursor->GetBookmarkSize()), 0);
    }
    Byte* RecordAt(Integer slot) { return records.data() + std::size_t(slot * cursor->RecordSize()); }
    // Slots count from zero and lie end to end, so BookmarkAt(1) is also the end of slot 0, which
    // lets a pair of calls copy out one bookmark.
    Byte* BookmarkAt(Integer slot) {
        return bookmarks.data() + std::size_t(slot * cursor->GetBookmarkSize());
    }
    // Callers pass the count a block read gave back, so after a short read only the filled slots
    // are compared.
    std::vector<Integer> IDs(Integer count) {
        std::vector<Integer> ids;
        for (Integer slot = 0; slot < count; ++slot)
            ids.push_back(IDOf(*cursor, RecordAt(slot)));
        return ids;
    }
    // The code begins at the record's second byte, where an Integer need not be aligned, hence the
    // copy. It has a meaning only when the first byte is not 0.
    static Integer CodeIn(const Byte* record) {
        Integer code;
        std::memcpy(&code, record + 1, sizeof code);
        return code;
    }
    // The field stream of a record: per field its null byte and data, as they lie in the record.
    std::vector<Byte> Stream(const Byte* record) {
        std::vector<Byte> stream;
        for (Integer position = 1; position <= cursor->FieldCount(); ++position) {
            const TFieldDefinition& field = cursor->GetFieldDefinitionByPos(position);
            // Offset is the place of the null byte, so a field takes DataSize + 1 bytes. Whatever
            // precedes the first field in the record stays out of the stream.
            stream.insert(stream.end(), record + field.Offset, record + field.Offset + field.DataSize + 1);
        }
        // An EXPECT, because a fatal ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(Integer(stream.size()), cursor->FieldStreamSize());
        return stream;
    }

    // Declared before the engine, so it is destroyed after it and the folder outlives the open
    // files.
    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
    TDataCursor* cursor = nullptr;
    std::vector<Byte> records, bookmarks;
};

TEST_F(RecordBlocks, ReadsFromEveryStartingPoint) {
    using IDList = std::vector<Integer>;
    Allocate(10);
    Integer count = 5;
    EXPECT_EQ(cursor->ReadFirstRecordBlock(count, records.data(), bookmarks.data()), ResultOK);
    EXPECT_EQ(IDs(count), (IDList{1, 2, 3, 4, 5}));
    count = 5;
    // The first block left the cursor on its last record, 5, so this one starts at 6.
    EXPECT_EQ(cursor->ReadNextRecordBlock(count, records.data(), bookmarks.data()), ResultOK);
    EXPECT_EQ(IDs(count), (IDList{6, 7, 8, 9, 10}));
    count = 10;
    EXPECT_EQ(cursor->ReadLastRecordBlock(count, records.data(), bookmarks.data()), ResultOK);
    EXPECT_EQ(IDs(count), (IDList{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    count = 3;
    // The last block left the cursor on its first record, 11, so the three before it are 8, 9 and
    // 10. A block read backwards is still laid out in ascending order.
    EXPECT_EQ(cursor->ReadPriorRecordBlock(count, records.data(), bookmarks.data()), ResultOK);
    EXPECT_EQ(IDs(count), (IDList{8, 9, 10}));

    // Backwards from the fourth record, ten wanted: the three that remain, at the front, and 8705.
    ASSERT_TRUE(cursor->SetToRecordNumber(4));
    count = 10;
    EXPECT_EQ(cursor->ReadPriorRecordBlock(count, records.data(), bookmarks.data()), VANTOR_BOF);
    EXPECT_EQ(IDs(count), (IDList{1, 2, 3}));

    count = 3;
    EXPECT_EQ(cursor->ReadAbsoluteRecordBlock(1, count, records.data(), bookmarks.data()), ResultOK);
    EXPECT_EQ(IDs(count), (IDList{1, 2, 3}));
    count = 10;
    // Only records 15 to 20 remain, so ten wanted give a count of 6 and the end-of-file result,
    // with the six records still delivered.
    EXPECT_EQ(cursor->ReadAbsoluteRecordBlock(15, count, records.data(), bookmarks.data()), VANTOR_EOF);
    EXPECT_EQ(IDs(count), (IDList{15, 16, 17, 18, 19, 20}));
    // The slot at the end is cleared.
    EXPECT_EQ(IDOf(*cursor, RecordAt(6)), 0);

    // From a bookmark: the records after it; with stay the cursor goes back to it.
    count = 3;
    cursor->ReadAbsoluteRecordBlock(5, count, records.data(), bookmarks.data());
    // Slot 0 holds record 5. Its bookmark is copied out because the next reads write over the
    // bookmark buffer.
    std::vector<Byte> mark(BookmarkAt(0), BookmarkAt(1));
    count = 4;
    EXPECT_EQ(cursor->ReadBookmarkRecordBlock(1, mark.data(), true, count, records.data(), bookmarks.data()),
              ResultOK);
    EXPECT_EQ(IDs(count), (IDList{6, 7, 8, 9}));
    std::vector<Byte> current(std::size_t(cursor->RecordSize()));
    cursor->GetCurrentRecord(current.data());
    EXPECT_EQ(IDOf(*cursor, current.data()), 5);
    count = 2;
    // The offset counts from the marked record, not from the cursor: 5 + 3 = 8, as 5 + 1 = 6
    // above.
    EXPECT_EQ(cursor->ReadBookmarkRecordBlock(3, mark.data(), false, count, records.data(), bookmarks.data()),
              ResultOK);
    EXPECT_EQ(IDs(count), (IDList{8, 9}));

    // A server's cursor that read ahead goes back to its client's position.
    cursor->GetBookmark(mark.data());
    count = 5;
    cursor->ReadNextRecordBlock(count, records.data(), bookmarks.data());
    // With the flag cleared, the verification goes back to the mark and sets the flag again. While
    // the flag is set it leaves the cursor alone, as the move to record 1 below shows.
    cursor->SetInStep(false);
    cursor->VerifyBookmarkPosition(mark.data(), false, false);
    EXPECT_TRUE(cursor->InStep());
    std::vector<Byte> back(mark.size());
    cursor->GetBookmark(back.data());
    EXPECT_EQ(back, mark);
    cursor->SetToRecordNumber(1);
    cursor->VerifyBookmarkPosition(mark.data(), false, false); // in step: nothing happens
    EXPECT_EQ(cursor->GetRecordNumber(), 1);

    // An empty range reads nothing.
    std::vector<Byte> low(std::size_t(cursor->RecordSize())), high(low.size());
    FillPerson(*cursor, low.data(), 100, "", 0);
    FillPerson(*cursor, high.data(), 200, "", 0);
    // No ID lies between 100 and 200, so the count must come back as 0 and not stay at the 4 asked
    // for.
    cursor->SetRange(false, low.data(), 0, high.data(), 0);
    count = 4;
    EXPECT_EQ(cursor->ReadFirstRecordBlock(count, records.data(), bookmarks.data()), VANTOR_EOF);
    EXPECT_EQ(count, 0);
}

// Refresh and delete by bookmarks: a record another cursor removed is reported gone in its slot.
TEST_F(RecordBlocks, RefreshAndDeleteReportPerSlot) {
    Allocate(4);
    Integer count = 4;
    cursor->ReadFirstRecordBlock(count, records.data(), bookmarks.data());
    TDataCursor& other = use->NewCursor("people");
    other.OpenCursor();
    std::vector<Byte> record(std::size_t(other.RecordSize()));
    ASSERT_TRUE(other.SetToRecordNumber(2));
    other.GetCurrentRecord(record.data());
    other.DeleteRecord(record.data());
    ASSERT_TRUE(other.SetToRecordNumber(2)); // now ID 3
    other.GetCurrentRecord(record.data());
    other.GetCurrentRecord(record.data(), true);
    other.PutField(fName, record.data(), "renamed");
    other.ModifyRecord(record.data());

    // The buffers still hold IDs 1 to 4 as first read. Slot 1, whose record is gone, gets state 1
    // and a code, and the slots after it are refreshed all the same.
    cursor->RefreshRecordBlock(4, records.data(), bookmarks.data());
    EXPECT_EQ(RecordAt(0)[0], 0);
    EXPECT_EQ(RecordAt(1)[0], 1);
    EXPECT_EQ(CodeIn(RecordAt(1)), VANTOR_KEYORRECDELETED);
    EXPECT_EQ(RecordAt(2)[0], 0);
    EXPECT_EQ(NameOf(*cursor, RecordAt(2)), "renamed");

    count = 4;
    // The missing record does not stop the block: IDs 1, 3 and 4 are deleted, the count falls from
    // 4 to 3, and 20 - 1 - 3 = 16 records stay.
    cursor->DeleteRecordBlock(count, bookmarks.data(), records.data());
    EXPECT_EQ(count, 3);
    EXPECT_EQ(RecordAt(1)[0], 1);
    EXPECT_EQ(CodeIn(RecordAt(1)), VANTOR_KEYORRECDELETED);
    EXPECT_EQ(cursor->GetRecordCount(), 16);
    EXPECT_TRUE(cursor->VerifyIndexes());
}

TEST_F(RecordBlocks, AddAndUpdateFromAFieldStream) {
    std::vector<Byte> record(std::size_t(cursor->RecordSize())),
        bookmark(std::size_t(cursor->GetBookmarkSize()));
    FillPerson(*cursor, record.data(), 50, "Fifty", 5);
    std::vector<Byte> stream = Stream(record.data());
    // With a field stream the incoming count does not say how many records to handle: -1, 1 and 0
    // go into the three calls of this test, and 1, 0 and 1 come out.
    Integer count = -1;
    cursor->AddRecordBlock(count, stream.data(), bookmark.data(), record.data());
    EXPECT_EQ(count, 1);
    EXPECT_EQ(record[0], 0);
    EXPECT_EQ(cursor->GetRecordCount(), 21);
    // The same key again fails in its slot with the duplicate-key code; nothing is added.
    cursor->AddRecordBlock(count, stream.data(), bookmark.data(), record.data());
    EXPECT_EQ(count, 0);
    // A refused add gives state 2, where a record that is gone gives 1.
    EXPECT_EQ(record[0], 2);
    EXPECT_EQ(CodeIn(record.data()), VANTOR_KEYVIOL);
    EXPECT_EQ(cursor->GetRecordCount(), 21);

    // A change through the stream, found by the bookmark of the added record.
    std::vector<Byte> search(record.size());
    FillPerson(*cursor, search.data(), 50, "", 0);
    ASSERT_TRUE(cursor->Find(false, search.data(), 0, false, 0, record.data()));
    cursor->GetBookmark(bookmark.data());
    // Moves the cursor off record 50, so that the update has to find it through the bookmark.
    cursor->SetToBegin();
    cursor->PutField(fName, record.data(), "Changed");
    // The stream is a copy, so it is built again after PutField; the old one still carries the
    // name Fifty.
    stream = Stream(record.data());
    cursor->UpdateRecordBlock(count, stream.data(), bookmark.data(), record.data());
    EXPECT_EQ(count, 1);
    ASSERT_TRUE(cursor->Find(false, search.data(), 0, false, 0, record.data()));
    EXPECT_EQ(NameOf(*cursor, record.data()), "Changed");
    EXPECT_FALSE(cursor->RecordIsLocked());
}

TEST_F(RecordBlocks, ReadAheadCountsRunsOfRecords) {
    // Along the primary index the records 1 to 20 lie in consecutive slots.
    ASSERT_TRUE(cursor->SetToRecordNumber(1));
    // The count includes the current record. From record 1 there are eight forward but only one
    // backward; from record 18 there are 18, 19 and 20 forward, and eight backward.
    EXPECT_EQ(cursor->GetNumReadAheadRecords(8, 1), 8);
    EXPECT_EQ(cursor->GetNumReadAheadRecords(8, 2), 1);
    ASSERT_TRUE(cursor->SetToRecordNumber(18));
    EXPECT_EQ(cursor->GetNumReadAheadRecords(8, 1), 3);
    EXPECT_EQ(cursor->GetNumReadAheadRecords(8, 2), 8);
    EXPECT_EQ(cursor->ReadAheadRequests(), 4);
    EXPECT_EQ(cursor->ReadAheadRecords(), 8 + 1 + 3 + 8);

    // In physical order, gaps of failing records up to a quarter of the maximum (plus two) are crossed.
    cursor->SetIndexPos(PhysicalOrder);
    ASSERT_TRUE(cursor->SetToRecordNumber(1));
    EXPECT_EQ(cursor->CountSequentialPhysicalRecords(40, 1), 20);
    auto without = [](std::initializer_list<Integer> failing) {
        // The lambda keeps only a view of the braced list, which lives until the end of the full
        // expression. The predicate must therefore be used in the call that creates it, not
        // stored.
        return [failing](Integer r) { return std::find(failing.begin(), failing.end(), r) == failing.end(); };
    };
    // The gap of three is within 40 / 4 + 2 = 12, so it is crossed, and its records are not
    // counted: 20 - 3 = 17.
    EXPECT_EQ(cursor->CountSequentialPhysicalRecords(40, 1, without({3, 4, 5})), 17);
    // Here the limit is 8 / 4 + 2 = 4 and the gap is five long, so the run ends after records 1
    // and 2.
    EXPECT_EQ(cursor->CountSequentialPhysicalRecords(8, 1, without({3, 4, 5, 6, 7})), 2);
    EXPECT_EQ(cursor->CountSequentialPhysicalRecords(5, 1), 5);
    EXPECT_EQ(cursor->GetBlockCount(0, 0), 1);
    EXPECT_EQ(cursor->GetBlockCount(494, 0), 1);
    // One block holds up to 494, and even 0 takes a block; 495 needs a second one unless the
    // second argument makes up for it.
    EXPECT_EQ(cursor->GetBlockCount(495, 0), 2);
    EXPECT_EQ(cursor->GetBlockCount(495, 494), 1);
}

} // namespace
