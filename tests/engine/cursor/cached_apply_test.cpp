// Cached updates through the cache cursor: filling (again), a filtered source, changes applied as exactly
// the changes made, conflicts with another user answered by the callback, an encrypted source, and a
// source with a hidden field in the middle whose value neither moves nor is reset.

#include <gtest/gtest.h>

#include "cursor_support.h"
#include "engine/cursor/field_mapping.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

using namespace cursor_test;

namespace {

// Fills a cache cursor from a source table, edits the cache, applies the edits back and compares
// the two tables by ID. SetUp writes six people whose amounts are ten times their IDs, so the
// expected values below can be worked out from the ID. Each test takes the cache from the source
// with GetCachedUpdatesCursor, changes records found through Find, then hands them to
// ApplyCachedUpdatesToCursor. The source is refreshed before it is read again or counted. It is
// opened non-exclusively because some tests open a second cursor on the same table.
class CachedApply : public ::testing::Test {
protected:
    void SetUp() override {
        use = std::make_unique<TDatabaseUse>(folder.Path());
        TDataCursor& creator = use->NewCursor("People", true);
        TTableStructure structure = PeopleStructure();
        creator.CreateTable(structure, false, false);
        delete &creator;
        source = &use->NewCursor("People");
        source->OpenCursor();
        for (Integer id = 1; id <= 6; ++id)
            Append(*source, id, "person " + IntToStr(id), id * 10.0);
    }
    void TearDown() override { use.reset(); }

    // The buffer is sized from the cursor passed in, so the same helper serves the source and its
    // cache, which can differ in record layout.
    static void Append(TDataCursor& cursor, Integer id, const AnsiString& name, double amount) {
        std::vector<Byte> record(std::size_t(cursor.RecordSize()), 0);
        FillPerson(cursor, record.data(), id, name, amount);
        cursor.AppendRecord(record.data());
    }
    // Stands the cursor on the record of the ID (through its primary index) and reads it.
    static std::vector<Byte> Find(TDataCursor& cursor, Integer id) {
        std::vector<Byte> record(std::size_t(cursor.RecordSize()), 0);
        // The key search needs the primary index active, whatever order an earlier step left. The
        // one buffer carries the ID in and the whole record out.
        cursor.SetIndexPos(0);
        cursor.ClearRecord(record.data());
        cursor.PutField(fID, record.data(), &id);
        EXPECT_TRUE(cursor.Find(false, record.data(), 0, false, 0, record.data())) << id;
        return record;
    }
    // Rows are keyed by ID, so two cursors compare equal whatever order they walk in. The amount
    // is cut to a whole number: ID 2 with 20.0 gives "person 2/20". The walk leaves the cursor
    // past its last record, so callers must position it again before a change.
    static std::map<Integer, std::string> Contents(TDataCursor& cursor) {
        std::map<Integer, std::string> rows;
        std::vector<Byte> record(std::size_t(cursor.RecordSize()), 0);
        cursor.SetToBegin();
        while (cursor.GetNextRecord(record.data()) == ResultOK) {
            double amount = 0;
            cursor.GetField(fAmount, record.data(), &amount);
            rows[IDOf(cursor, record.data())] = std::string(NameOf(cursor, record.data())) + "/" + std::to_string(int(amount));
        }
        return rows;
    }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
    TDataCursor* source = nullptr;
};

TEST_F(CachedApply, ChangesInTheCacheReachTheTableExactly) {
    TDataCursor* cache = source->GetCachedUpdatesCursor();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(Contents(*cache), Contents(*source));

    // Nothing changed: nothing applied.
    const auto before = Contents(*source);
    // An apply without edits must leave the source alone, which shows that filling the cache does
    // not itself count as a change.
    cache->ApplyCachedUpdatesToCursor(*source);
    EXPECT_EQ(Contents(*source), before);

    // Refilling drops what was changed in between.
    std::vector<Byte> record = Find(*cache, 2);
    const double changed = 99;
    cache->PutField(fAmount, record.data(), &changed);
    cache->ModifyRecord(record.data());
    // The second call returns the same cursor object, filled afresh, so the pointer stays usable
    // but the 99 just written is gone. Record buffers read before the refill are out of date,
    // hence the new Find below.
    EXPECT_EQ(source->GetCachedUpdatesCursor(), cache);
    EXPECT_EQ(Contents(*cache), before);

    record = Find(*cache, 2);
    cache->PutField(fAmount, record.data(), &changed);
    cache->ModifyRecord(record.data());
    record = Find(*cache, 3);
    cache->DeleteRecord(record.data());
    Append(*cache, 7, "seven", 70);
    Append(*cache, 8, "eight", 80);
    record = Find(*cache, 8);
    cache->DeleteRecord(record.data()); // inserted and deleted again: no effect
    cache->ApplyCachedUpdatesToCursor(*source);
    // Starting from the six old rows, 2 gets the new amount, 3 goes and 7 arrives. Row 8 is left
    // out on purpose, and the untouched 1, 4, 5 and 6 must come through as they were.
    auto expected = before;
    expected[2] = "person 2/99";
    expected.erase(3);
    expected[7] = "seven/70";
    source->ForceRefresh();
    EXPECT_EQ(Contents(*source), expected);
}

TEST_F(CachedApply, AFilteredSourceCachesWhatPasses) {
    const Cardinal filter = source->AddFilter(nullptr, "ID >= 4", nullptr, false, nullptr, false, false, false, false);
    source->ActivateFilter(filter);
    TDataCursor* cache = source->GetCachedUpdatesCursor();
    // Of IDs 1 to 6 only 4, 5 and 6 pass the filter.
    EXPECT_EQ(cache->GetRecordCount(), 3);
    std::vector<Byte> record = Find(*cache, 5);
    cache->DeleteRecord(record.data());
    cache->ApplyCachedUpdatesToCursor(*source);
    source->DropFilter(filter);
    // The filter is dropped first so that the whole table is counted: 6 records less the deleted 5
    // leaves 5. Had the apply taken 1 to 3, absent from the cache, for deletions, the count would
    // be 2.
    source->ForceRefresh();
    EXPECT_EQ(source->GetRecordCount(), 5);
}

// Another user changes record 2 after the cache was filled; the cache's change of it conflicts.
TEST_F(CachedApply, ConflictsGoToTheCallback) {
    struct {
        Byte Answer;
        const char* Outcome; // the amount of record 2 afterwards, or "abort"
    } cases[] = {{2, "55"}, {3, "other"}, {1, "abort"}, {0, "error"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Answer));
        std::vector<Byte> record = Find(*source, 2);
        // The first round leaves 55 in the table. Without going back to 20, the round answering 3
        // would read 55 and look as if the cache's change had been written.
        const double reset = 20;
        source->PutField(fAmount, record.data(), &reset);
        source->ModifyRecord(record.data());
        // The cache must be filled before the other cursor writes; filled afterwards it would
        // already hold the other's version and nothing would conflict.
        TDataCursor* cache = source->GetCachedUpdatesCursor();
        TDataCursor& other = use->NewCursor("People");
        other.OpenCursor();
        record = Find(other, 2);
        const AnsiString othersName = "other " + IntToStr(c.Answer); // a change in every round
        other.PutField(fName, record.data(), othersName.c_str());
        other.ModifyRecord(record.data());
        delete &other;

        record = Find(*cache, 2);
        const double mine = 55;
        cache->PutField(fAmount, record.data(), &mine);
        cache->ModifyRecord(record.data());
        std::vector<std::tuple<Integer, Byte, bool, Word>> calls;
        source->SetCacheErrorCallback(
            [&](void*, Integer number, Word size, Byte* newValues, Byte* oldValues, const std::exception& failure,
                Byte type, bool retry, Byte& action) {
                // The failure arrives as a general exception, so the code is read through a cast;
                // another exception type is recorded as 0 and fails the comparison with the
                // expected code.
                const auto* error = dynamic_cast<const EVANTOREngineError*>(&failure);
                calls.push_back({number, type, retry, error ? error->ErrorCode() : Word(0)});
                EXPECT_EQ(size, source->RecordSize());
                // A retry takes the stored record's hash, so that the change goes over the other's.
                std::memcpy(newValues + 9, oldValues + 9, 16);
                // The answer decides what the apply does next: 2 tries again, 3 passes over the
                // change, 1 ends in EAbort and 0 lets the engine's error out.
                action = c.Answer;
            },
            nullptr);
        std::string outcome;
        try {
            cache->ApplyCachedUpdatesToCursor(*source);
            source->ForceRefresh();
            record = Find(*source, 2);
            double amount = 0;
            source->GetField(fAmount, record.data(), &amount);
            // The amount is tested first because a retried change shows as 55. Otherwise the other
            // user's name proves that their write survived, and "?" marks a result matching
            // neither.
            outcome = amount == 55 ? "55" : NameOf(*source, record.data()) == othersName ? "other" : "?";
        } catch (const EAbort&) {
            outcome = "abort";
        } catch (const EVANTOREngineError& e) {
            outcome = e.ErrorCode() == VANTOR_KEYORRECDELETED ? "error" : "other error";
        }
        // The callback holds references to this round's calls and c, so it must be taken off
        // before they go out of scope.
        source->SetCacheErrorCallback(nullptr, nullptr);
        EXPECT_EQ(outcome, c.Outcome);
        // The count is a minimum because a retry may report again. Only the first report is fixed:
        // it concerns 2, is not yet a retry and carries the key-or-record-deleted code.
        ASSERT_GE(calls.size(), 1u);
        EXPECT_EQ(calls[0], std::make_tuple(Integer(2), Byte(1), false, VANTOR_KEYORRECDELETED));
    }
}

// The cache is filled with readable values from an encrypted table but is not encrypted itself, so
// its contents must equal what the source cursor reads.
TEST_F(CachedApply, AnEncryptedSourceGivesAPlainCache) {
    TTableStructure secret = PeopleStructure();
    secret.Encrypted = true;
    secret.Password = "pw";
    TDataCursor& creator = use->NewCursor("Secret", true);
    creator.CreateTable(secret, false, false);
    delete &creator;
    TDataCursor& cursor = use->NewCursor("Secret");
    cursor.OpenCursor();
    Append(cursor, 1, "hidden", 1);
    TDataCursor* cache = cursor.GetCachedUpdatesCursor();
    EXPECT_FALSE(cache->GetEncrypted());
    EXPECT_EQ(Contents(*cache), Contents(cursor));
    delete &cursor;
}

// The source shows its amount as a hidden field between the ID and the name.
TEST_F(CachedApply, AHiddenFieldNeitherMovesNorIsReset) {
    std::vector<TFieldDefinition> fields;
    for (Integer position : {fID, fAmount, fName, fBorn})
        fields.push_back(source->GetFieldDefinitionByPos(position));
    // The flag is set on the definition before the list goes to SetFieldMapping. The view then has
    // ID, Amount, Name and Born at 1 to 4, while the cache, without Amount, has ID, Name and Born
    // at 1 to 3.
    field_mapping::SetHidden(fields[1], true);
    TDataCursor& view = use->NewCursor("People");
    view.OpenCursor();
    view.SetFieldMapping(fields);
    TDataCursor* cache = view.GetCachedUpdatesCursor();
    ASSERT_EQ(cache->FieldCount(), 3);
    EXPECT_EQ(cache->GetFieldDefinitionByPos(2).Name(), "Name");
    std::vector<Byte> record = Find(*cache, 4);
    // Position 2 is the cache's own numbering. Applied by bare position, the name would land on
    // the view's Amount; it has to reach the view's position 3.
    cache->PutField(2, record.data(), "renamed");
    cache->ModifyRecord(record.data());
    cache->ApplyCachedUpdatesToCursor(view);
    source->ForceRefresh();
    record = Find(*source, 4);
    double amount = 0;
    source->GetField(fAmount, record.data(), &amount);
    EXPECT_EQ(NameOf(*source, record.data()), "renamed");
    // Record 4 began with 4 * 10 = 40. The cache never held this value, so the apply must leave
    // the stored one in place rather than write an empty one.
    EXPECT_EQ(amount, 40);
    delete &view;
}

} // namespace
