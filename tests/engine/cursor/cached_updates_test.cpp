// The record layer of a cached-updates cursor against an ordinary one: appended and changed records are
// marked, deleted records stay out of the free chain, records keep their original numbers and their
// hashes; and the original number an append keeps or clears.

#include <gtest/gtest.h>

#include <cstring>

#include "cursor_support.h"
#include "platform/rtl/sysutils.h"

using namespace cursor_test;

namespace {

// Appends, changes and deletes records with CachedUpdates off and on, then checks the header bytes
// that end up in the file. The helpers rely on a fixed header: status at byte 0, the record number
// from byte 1 and the hash in bytes 9 to 24. Stored reads a record by its physical number without
// translating the number, while other reads show what a caller sees. Records that stand for loaded
// source rows are appended before CachedUpdates is switched on, so that only later writes are
// marked.
Integer NumberIn(const Byte* record) {
    Integer n;
    std::memcpy(&n, record + 1, sizeof n);
    return n;
}

// Used after FillPerson, which initialises the buffer, so that the number is the last thing put in
// before the append.
void SetNumberIn(Byte* record, Integer n) {
    std::memcpy(record + 1, &n, sizeof n);
}

// The end of the range is exclusive, which makes 16 bytes.
std::vector<Byte> HashIn(const std::vector<Byte>& record) {
    return std::vector<Byte>(record.begin() + 9, record.begin() + 25);
}

class CachedUpdates : public ::testing::Test {
protected:
    void SetUp() override { use = std::make_unique<TDatabaseUse>(folder.Path()); }
    void TearDown() override { use.reset(); }

    // A new table under its own name, open on an exclusive cursor as a cache table is.
    TDataCursor& Open(const AnsiString& name) {
        TDataCursor& creator = use->NewCursor(name, true);
        TTableStructure structure = PeopleStructure();
        creator.CreateTable(structure, false, false);
        TDataCursor& cursor = use->NewCursor(name, true);
        cursor.OpenCursor();
        return cursor;
    }
    // The size comes from the cursor, so it must be open on its table first.
    static std::vector<Byte> Buffer(TDataCursor& cursor) {
        return std::vector<Byte>(std::size_t(cursor.RecordSize()));
    }
    // The record as the file holds it: read without the original-number flag.
    static std::vector<Byte> Stored(TDataCursor& cursor, Integer number) {
        std::vector<Byte> record = Buffer(cursor);
        // Reading by physical number also reaches a deleted record, which the delete checks below
        // depend on.
        EXPECT_TRUE(cursor.GetRecord(number, false, 0, false, record.data()));
        return record;
    }
    // Slot is an index position or PhysicalOrder. The cursor is left in that order at its end, so
    // a caller must position it again before reading or changing a record.
    static std::vector<Integer> Walk(TDataCursor& cursor, Byte slot) {
        cursor.SetIndexPos(slot);
        cursor.SetToBegin();
        std::vector<Byte> record = Buffer(cursor);
        std::vector<Integer> ids;
        while (cursor.GetNextRecord(record.data()) == ResultOK)
            ids.push_back(IDOf(cursor, record.data()));
        return ids;
    }
    static void StandOn(TDataCursor& cursor, Integer physical) {
        // The bookmark passed here is just the record's physical number, which has that meaning
        // only in physical order, so the order is set first.
        cursor.SetIndexPos(PhysicalOrder);
        ASSERT_TRUE(cursor.SetToBookmark(reinterpret_cast<const Byte*>(&physical)));
    }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
};

TEST_F(CachedUpdates, AppendKeepsTheOriginalNumberOnlyWhenAsked) {
    TDataCursor& cursor = Open("people");
    struct TCase {
        bool cached;
        bool keep;
        Byte status;
        Integer stored;
        // A read with the original-number flag shows the stored number (else the record's own).
        bool showsStored;
    };
    const TCase cases[] = {
        {false, false, RecordInUse, 0, false},
        {false, true, RecordInUse, 77, false},
        {true, false, RecordCached, 0, true},
        {true, true, RecordCached, 77, true},
    };
    // Serves as both ID and expected physical number. Nothing is deleted in this test, so the four
    // appends take records 1 to 4.
    Integer number = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "cached " << c.cached << ", keep " << c.keep);
        cursor.CachedUpdates = c.cached;
        std::vector<Byte> record = Buffer(cursor);
        FillPerson(cursor, record.data(), ++number, "person", 1);
        // 77 is no record's own number here, so finding it in the file can only mean that the
        // append kept it.
        SetNumberIn(record.data(), 77);
        cursor.AppendRecord(record.data(), true, true, false, false, c.keep);
        EXPECT_EQ(NumberIn(record.data()), number); // the caller learns where the record went

        const std::vector<Byte> stored = Stored(cursor, number);
        EXPECT_EQ(stored[0], c.status);
        EXPECT_EQ(NumberIn(stored.data()), c.stored);
        std::vector<Byte> shown = Buffer(cursor);
        ASSERT_TRUE(cursor.GetRecord(number, false, 0, true, shown.data()));
        // In the second case the file holds 77 but the read shows 2, because the record is not
        // marked as cached. In the fourth the mark makes the same read show 77, and in the third
        // it shows the cleared 0.
        EXPECT_EQ(NumberIn(shown.data()), c.showsStored ? c.stored : number);
        // Positioning and then reading must give the same number as the direct read above.
        ASSERT_TRUE(cursor.SetToRecordNumber(number));
        ASSERT_EQ(cursor.GetCurrentRecord(shown.data()), ResultOK);
        EXPECT_EQ(IDOf(cursor, shown.data()), number);
        EXPECT_EQ(NumberIn(shown.data()), c.showsStored ? c.stored : number);
    }
}

// Both modes run the same steps. After record 3 is deleted, the plain table puts it at the head of
// the free chain and the next append reuses it, giving 1, 2, 6, 4, 5 in physical order. The cache
// keeps the chain empty, so the append goes to record 6 and the deleted record's header survives.
TEST_F(CachedUpdates, ChangesAreMarkedAndKeepTheirOriginalNumbers) {
    struct TExpected {
        const char* table;
        bool cached;
        Byte changedStatus;
        bool hashKept;
        Integer freeHeadAfterDelete;
        Integer appendedSlot;
        Byte appendedStatus;
        std::vector<Integer> physicalOrder;
    };
    const TExpected modes[] = {
        {"plain", false, RecordInUse, false, 3, 3, RecordInUse, {1, 2, 6, 4, 5}},
        {"cache", true, RecordCached, true, 0, 6, RecordCached, {1, 2, 4, 5, 6}},
    };
    for (const TExpected& e : modes) {
        SCOPED_TRACE(e.table);
        TDataCursor& cursor = Open(e.table);
        // Loaded as a cache is filled: plain records that keep the numbers they have in their source.
        std::vector<Byte> record = Buffer(cursor);
        for (Integer id = 1; id <= 5; ++id) {
            FillPerson(cursor, record.data(), id, "person" + IntToStr(id), id);
            // Numbers 101 to 105 differ from the physical 1 to 5, so a mix-up of original and own
            // number shows.
            SetNumberIn(record.data(), 100 + id);
            cursor.AppendRecord(record.data(), false, true, false, false, true);
        }
        // Switched on only after loading; earlier, all five would be stored as cached and the
        // change to record 2 would not stand out.
        cursor.CachedUpdates = e.cached;

        const std::vector<Byte> before = Stored(cursor, 2);
        StandOn(cursor, 2);
        ASSERT_EQ(cursor.GetCurrentRecord(record.data(), true), ResultOK);
        cursor.PutField(fName, record.data(), "changed");
        cursor.ModifyRecord(record.data());
        const std::vector<Byte> changed = Stored(cursor, 2);
        EXPECT_EQ(changed[0], e.changedStatus);
        // A plain change gives the record a new hash. A cached one keeps the old, which still
        // describes the record as it was before the edit.
        EXPECT_EQ(HashIn(changed) == HashIn(before), e.hashKept);
        if (e.cached) {
            // Record 2 was loaded with 100 + 2, and the change must not replace that with its own
            // number, either in the file or in what a reader gets.
            EXPECT_EQ(NumberIn(changed.data()), 102);
            ASSERT_EQ(cursor.GetCurrentRecord(record.data()), ResultOK);
            EXPECT_EQ(NumberIn(record.data()), 102);
        }

        StandOn(cursor, 3);
        ASSERT_EQ(cursor.GetCurrentRecord(record.data()), ResultOK);
        cursor.DeleteRecord(record.data());
        const std::vector<Byte> deleted = Stored(cursor, 3);
        // The status is the same in both modes; only the free chain tells them apart.
        EXPECT_EQ(deleted[0], RecordFree);
        EXPECT_EQ(cursor.Table()->DataFile().GetFreeChainHead(), e.freeHeadAfterDelete);
        if (e.cached) {
            EXPECT_EQ(NumberIn(deleted.data()), 103); // what applying the cache deletes
        }
        // Five less one: the cached delete lowers the count too, although its record is not
        // offered for reuse.
        EXPECT_EQ(cursor.GetRecordCount(), 4);

        FillPerson(cursor, record.data(), 6, "person6", 6);
        SetNumberIn(record.data(), 999);
        cursor.AppendRecord(record.data());
        EXPECT_EQ(NumberIn(record.data()), e.appendedSlot);
        const std::vector<Byte> appended = Stored(cursor, e.appendedSlot);
        EXPECT_EQ(appended[0], e.appendedStatus);
        // The 999 in the buffer is dropped because the append was not asked to keep it. A stored 0
        // sets a new record apart from those loaded with a source number.
        EXPECT_EQ(NumberIn(appended.data()), 0);

        // Marked records are records in use in every order.
        EXPECT_EQ(Walk(cursor, PhysicalOrder), e.physicalOrder);
        // The primary index sorts by ID, so both modes give the same list wherever record 6 was
        // stored.
        EXPECT_EQ(Walk(cursor, 0), (std::vector<Integer>{1, 2, 4, 5, 6}));
        cursor.CloseCursor();
    }
}

} // namespace
