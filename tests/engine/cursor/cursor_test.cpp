#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "cursor_support.h"
#include "engine/storage/data_file.h"
#include "engine/storage/file_map.h"
#include "engine/storage/open_table.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

using namespace cursor_test;

namespace {

class CursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        use = std::make_unique<TDatabaseUse>(folder.Path());
        cursor = &Create("people", 1024);
    }
    void TearDown() override { use.reset(); }

    TDataCursor& Create(const AnsiString& name, Integer pageSize, Word nameSize = 40) {
        TDataCursor& c = use->NewCursor(name, true);
        TTableStructure structure = PeopleStructure(nameSize);
        structure.IndexPageSize = pageSize;
        c.CreateTable(structure, false, false);
        c.Exclusive = false;
        c.OpenCursor();
        return c;
    }
    std::vector<Byte> Record() { return std::vector<Byte>(std::size_t(cursor->RecordSize()), 0); }
    void Append(Integer id, const AnsiString& name, double amount = 0) {
        auto record = Record();
        FillPerson(*cursor, record.data(), id, name, amount);
        cursor->AppendRecord(record.data());
    }
    std::vector<Integer> ScanIDs() {
        std::vector<Integer> ids;
        auto record = Record();
        cursor->SetToBegin();
        while (cursor->GetNextRecord(record.data()) == ResultOK)
            ids.push_back(IDOf(*cursor, record.data()));
        return ids;
    }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
    TDataCursor* cursor = nullptr;
};

TEST_F(CursorTest, EmptyTableHasNoPosition) {
    auto record = Record();
    EXPECT_EQ(cursor->GetRecordCount(), 0);
    EXPECT_EQ(cursor->GetNextRecord(record.data()), VANTOR_EOF);
    EXPECT_EQ(cursor->GetPriorRecord(record.data()), VANTOR_BOF);
    EXPECT_EQ(cursor->GetCurrentRecord(record.data()), VANTOR_NOCURRREC);
    EXPECT_TRUE(cursor->Bof() && cursor->Eof());
    EXPECT_EQ(cursor->GetRecordNumber(), 0);
    EXPECT_FALSE(cursor->SetToRecordNumber(1));
}

TEST_F(CursorTest, RecordsComeBackInEveryOrder) {
    Append(3, "carol", 30);
    Append(1, "alice", 10);
    Append(2, "Bob", 20);
    EXPECT_EQ(cursor->GetRecordCount(), 3);
    EXPECT_EQ(ScanIDs(), (std::vector<Integer>{1, 2, 3}));
    cursor->SetIndexName("ByName");
    EXPECT_EQ(ScanIDs(), (std::vector<Integer>{1, 2, 3})); // alice, Bob, carol without regard to case
    cursor->SetIndexPos(PhysicalOrder);
    EXPECT_EQ(ScanIDs(), (std::vector<Integer>{3, 1, 2}));
    EXPECT_EQ(cursor->GetBookmarkSize(), 4);

    cursor->SetIndexPos(0);
    auto record = Record();
    cursor->SetToEnd();
    EXPECT_EQ(cursor->GetRecordNumber(), 3);
    EXPECT_EQ(cursor->GetPriorRecord(record.data()), ResultOK);
    EXPECT_EQ(IDOf(*cursor, record.data()), 3);
    EXPECT_EQ(cursor->GetNextRecord(record.data()), VANTOR_EOF);
    EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](Byte b) { return b == 0; }));
    EXPECT_EQ(cursor->GetPriorRecord(record.data()), ResultOK);
    EXPECT_EQ(IDOf(*cursor, record.data()), 3);
    EXPECT_TRUE(cursor->SetToRecordNumber(2));
    EXPECT_EQ(cursor->GetCurrentRecord(record.data()), ResultOK);
    EXPECT_EQ(IDOf(*cursor, record.data()), 2);
    EXPECT_TRUE(cursor->VerifyIndexes());
}

TEST_F(CursorTest, ModifyAndDeleteKeepEveryIndexRight) {
    for (Integer i = 1; i <= 50; ++i)
        Append(i, "name" + IntToStr(100 - i));
    auto record = Record();
    ASSERT_TRUE(cursor->SetToRecordNumber(10));
    ASSERT_EQ(cursor->GetCurrentRecord(record.data()), ResultOK);
    ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), ResultOK);
    Integer id = 500;
    cursor->PutField(fID, record.data(), &id);
    cursor->PutField(fName, record.data(), "zzz");
    cursor->ModifyRecord(record.data());
    EXPECT_FALSE(cursor->RecordIsLocked());
    EXPECT_EQ(IDOf(*cursor, record.data()), 500);
    ASSERT_TRUE(cursor->SetToRecordNumber(20));
    ASSERT_EQ(cursor->GetCurrentRecord(record.data()), ResultOK);
    cursor->DeleteRecord(record.data());
    EXPECT_EQ(cursor->GetRecordCount(), 49);
    EXPECT_TRUE(cursor->VerifyIndexes());
    auto ids = ScanIDs();
    EXPECT_EQ(ids.size(), 49u);
    EXPECT_EQ(ids.back(), 500);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 21), 0);
    // The freed slot is reused by the next append.
    Append(77, "again");
    EXPECT_EQ(cursor->GetRecordCount(), 50);
    EXPECT_TRUE(cursor->VerifyIndexes());
}

// A change moves the keys of the indexes whose fields it changes, and only those: a change of a field no
// index holds, of a name's case only (the case-insensitive index's key bytes change, its order does not),
// of the name and of the ID; after each the indexes agree with the records and both orders read right.
TEST_F(CursorTest, ModifyMovesTheKeysOfTheFieldsItChanges) {
    for (Integer i = 1; i <= 30; ++i)
        Append(i, "name" + IntToStr(100 + i), i);
    const struct {
        const char* What;
        Integer Record; // the ID of the record changed
        Integer ID;
        const char* Name;
        double Amount;
    } changes[] = {
        {"amount only", 5, 5, "name105", 99.5},
        {"name's case only", 6, 6, "NAME106", 6},
        {"name", 7, 7, "aaa", 7},
        {"ID", 8, 800, "name108", 8},
        {"nothing", 9, 9, "name109", 9},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.What);
        auto record = Record();
        cursor->SetIndexPos(0);
        cursor->SetToBegin();
        while (cursor->GetNextRecord(record.data()) == ResultOK && IDOf(*cursor, record.data()) != c.Record) {
        }
        ASSERT_EQ(IDOf(*cursor, record.data()), c.Record);
        ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), ResultOK);
        cursor->PutField(fID, record.data(), &c.ID);
        cursor->PutField(fName, record.data(), c.Name);
        cursor->PutField(fAmount, record.data(), &c.Amount);
        cursor->ModifyRecord(record.data());
        EXPECT_TRUE(cursor->VerifyIndexes());
        auto ids = ScanIDs();
        EXPECT_EQ(ids.size(), 30u);
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
        EXPECT_EQ(std::count(ids.begin(), ids.end(), c.ID), 1);
        cursor->SetIndexName("ByName");
        std::vector<std::string> names;
        cursor->SetToBegin();
        auto read = Record();
        char name[64];
        while (cursor->GetNextRecord(read.data()) == ResultOK) {
            std::memset(name, 0, sizeof name);
            cursor->GetField(fName, read.data(), name);
            names.push_back(name);
        }
        EXPECT_EQ(names.size(), 30u);
        EXPECT_EQ(std::count(names.begin(), names.end(), std::string(c.Name)), 1);
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return AnsiCompareText(a.c_str(), b.c_str()) < 0;
        }));
    }
}

TEST_F(CursorTest, SecondCursorFollowsTheFirstAndClonesAppendAsNewRecords) {
    for (Integer i = 1; i <= 20; ++i)
        Append(i, "name" + IntToStr(i));
    TDataCursor& other = use->NewCursor("people");
    other.OpenCursor();
    other.SetIndexName("ByName");
    ASSERT_TRUE(cursor->SetToRecordNumber(7));
    other.SetToDataCursor(*cursor);
    auto record = Record();
    other.GetCurrentRecord(record.data());
    EXPECT_EQ(IDOf(other, record.data()), 7);
    EXPECT_GT(cursor->GetTableSize(), 0);

    ASSERT_EQ(cursor->CloneCurrentRecord(record.data()), ResultOK);
    Integer id = 99;
    cursor->PutField(fID, record.data(), &id);
    cursor->AppendRecord(record.data());
    EXPECT_EQ(NameOf(*cursor, record.data()), "name7");
    EXPECT_EQ(cursor->GetRecordCount(), 21);
    // Records that another cursor changed are seen by this one at its next move.
    other.SetToEnd();
    other.GetPriorRecord(record.data());
    EXPECT_EQ(NameOf(other, record.data()), "name9");
    EXPECT_EQ(other.GetRecordCount(), 21);
}

// A record held locked by an edit in progress is kept from every other writer: a second cursor of the same
// database and a cursor of another session alike are refused the delete with 10258, the record stays,
// and the holder keeps its lock and posts its change. Once posted, the record can be deleted.
TEST_F(CursorTest, ADeleteIsRefusedWhileAnotherCursorHoldsTheRecordLocked) {
    for (Integer i = 1; i <= 5; ++i)
        Append(i, "name" + IntToStr(i));
    TDataSession otherSession(use->Engine);
    otherSession.SetLockRetries(2);
    otherSession.SetLockWait(5);
    TDataDirectory* otherDatabase = otherSession.OpenDataDirectory("Other", folder.Path(), false);
    struct TCase {
        const char* who;
        TDataDirectory* database;
    } cases[] = {{"a second cursor of the same database", use->Database},
                 {"a cursor of another session", otherDatabase}};
    Integer left = 5;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.who);
        auto held = Record();
        ASSERT_TRUE(cursor->SetToRecordNumber(3));
        ASSERT_EQ(cursor->GetCurrentRecord(held.data()), ResultOK);
        const Integer id = IDOf(*cursor, held.data());
        ASSERT_EQ(cursor->GetCurrentRecord(held.data(), true), ResultOK);
        ASSERT_TRUE(cursor->RecordIsLocked());

        auto other = std::make_unique<TDataCursor>(*c.database);
        other->SetTableName("people");
        other->OpenCursor();
        auto record = Record();
        ASSERT_TRUE(other->SetToRecordNumber(3));
        ASSERT_EQ(other->GetCurrentRecord(record.data()), ResultOK);
        EXPECT_EQ(CodeOf([&] { other->DeleteRecord(record.data()); }), VANTOR_RECLOCKFAILED);
        EXPECT_EQ(other->GetRecordCount(), left);
        EXPECT_TRUE(cursor->RecordIsLocked()) << "the holder lost its lock";
        // Nor does the other cursor's cancel release it.
        other->CancelRecord();
        EXPECT_TRUE(cursor->RecordIsLocked()) << "another cursor's cancel released the lock";

        cursor->PutField(fName, held.data(), "kept");
        cursor->ModifyRecord(held.data());
        EXPECT_FALSE(cursor->RecordIsLocked());
        ASSERT_TRUE(other->SetToRecordNumber(3));
        ASSERT_EQ(other->GetCurrentRecord(record.data()), ResultOK);
        EXPECT_EQ(NameOf(*other, record.data()), "kept");
        other->DeleteRecord(record.data());
        --left;
        const std::vector<Integer> ids = ScanIDs();
        EXPECT_EQ(Integer(ids.size()), left);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0);
        other->CloseCursor();
    }
    // The holder itself may delete the record its edit locked; the lock goes with the record.
    auto record = Record();
    ASSERT_TRUE(cursor->SetToRecordNumber(1));
    ASSERT_EQ(cursor->GetCurrentRecord(record.data()), ResultOK);
    ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), ResultOK);
    cursor->DeleteRecord(record.data());
    EXPECT_FALSE(cursor->RecordIsLocked());
    EXPECT_EQ(Integer(ScanIDs().size()), left - 1);
    EXPECT_TRUE(cursor->VerifyIndexes());
}

// An appended record becomes the current one in every order, also where it takes a freed slot; the
// caller's buffer comes back with its record number, and the next step goes on from the new record.
TEST_F(CursorTest, AppendedRecordBecomesCurrentInEveryOrder) {
    struct TCase {
        Byte Slot;
        bool ReuseSlot;
        Integer NextID; // the record after the new one in the order (0: none)
    } cases[] = {
        {PhysicalOrder, false, 0}, {PhysicalOrder, true, 3}, {0, false, 0}, {0, true, 0}, {1, true, 3}};
    for (const TCase& c : cases) {
        cursor->CloseCursor();
        cursor->DeleteTable();
        cursor = &Create("people", 1024);
        for (Integer i = 1; i <= 3; ++i)
            Append(i, "name" + IntToStr(i));
        auto record = Record();
        if (c.ReuseSlot) {
            ASSERT_TRUE(cursor->SetToRecordNumber(2));
            ASSERT_EQ(cursor->GetCurrentRecord(record.data()), ResultOK);
            cursor->DeleteRecord(record.data());
        }
        cursor->SetIndexPos(c.Slot);
        cursor->SetToBegin();
        ASSERT_EQ(cursor->GetNextRecord(record.data()), ResultOK);
        FillPerson(*cursor, record.data(), 9, "name25", 0);
        cursor->AppendRecord(record.data());
        const Integer expected = c.ReuseSlot ? 2 : 4;
        Integer number = 0;
        std::memcpy(&number, record.data() + 1, sizeof number);
        EXPECT_EQ(number, expected) << int(c.Slot);
        EXPECT_EQ(cursor->GetPhysicalRecordNumber(), expected) << int(c.Slot);
        ASSERT_EQ(cursor->GetCurrentRecord(record.data()), ResultOK);
        EXPECT_EQ(IDOf(*cursor, record.data()), 9) << int(c.Slot);
        const Word next = cursor->GetNextRecord(record.data());
        EXPECT_EQ(next == ResultOK ? IDOf(*cursor, record.data()) : 0, c.NextID) << int(c.Slot);
    }
}

TEST_F(CursorTest, FindRangesAndNearestSearch) {
    const char* names[] = {"Smith", "smithers", "Smi", "Sm", "Jones", "Brown", "Smythe"};
    Integer id = 1;
    for (const char* name : names)
        Append(id++, name);
    cursor->SetIndexName("ByName");
    auto search = Record();
    auto found = Record();
    FillPerson(*cursor, search.data(), 0, "smi", 0);
    // A partial search on three characters finds the first name starting with them.
    EXPECT_TRUE(cursor->Find(false, search.data(), 0, false, 3, found.data()));
    EXPECT_EQ(NameOf(*cursor, found.data()), "Smi");
    FillPerson(*cursor, search.data(), 0, "Sn", 0);
    EXPECT_FALSE(cursor->Find(false, search.data(), 0, false, 2, found.data()));
    FillPerson(*cursor, search.data(), 0, "Zed", 0);
    cursor->Find(false, search.data(), 1, true, 0, found.data());
    EXPECT_TRUE(cursor->Eof());

    // A range over one name value on a non-unique index holds every record with it.
    auto low = Record(), high = Record();
    FillPerson(*cursor, low.data(), 0, "SMI", 0);
    FillPerson(*cursor, high.data(), 0, "smythe", 0);
    cursor->SetRange(false, low.data(), 1, high.data(), 1);
    EXPECT_EQ(cursor->GetRecordCount(), 4); // Smi, Smith, smithers, Smythe
    std::vector<AnsiString> seen;
    auto record = Record();
    cursor->SetToBegin();
    while (cursor->GetNextRecord(record.data()) == ResultOK)
        seen.push_back(NameOf(*cursor, record.data()));
    EXPECT_EQ(seen, (std::vector<AnsiString>{"Smi", "Smith", "smithers", "Smythe"}));
    EXPECT_TRUE(cursor->SetToRecordNumber(2));
    cursor->GetCurrentRecord(record.data());
    EXPECT_EQ(NameOf(*cursor, record.data()), "Smith");
    EXPECT_FALSE(cursor->SetToRecordNumber(5));
    EXPECT_TRUE(cursor->Eof());
    // A range whose begin lies above its end is empty.
    cursor->SetRange(false, high.data(), 1, low.data(), 1);
    EXPECT_EQ(cursor->GetRecordCount(), 0);
    cursor->ResetRange();
    EXPECT_EQ(cursor->GetRecordCount(), 7);
}

// A walk in index order over more records than the data cache holds reads the records of the leaf ahead
// on a miss: it sees every record of its range once, in order, both ways, and most steps find their
// record already cached.
TEST_F(CursorTest, WalksLargerThanTheCacheReadAheadAlongTheLeaf) {
    std::vector<Integer> ids(3000);
    for (Integer i = 0; i < Integer(ids.size()); ++i)
        ids[std::size_t(i)] = i + 1;
    std::shuffle(ids.begin(), ids.end(), std::mt19937(5));
    use->Database->StartTransaction(false);
    for (Integer id : ids)
        Append(id, Format("N%.5d", {id}));
    use->Database->CommitTransaction(false, true);
    TDataFile& data = cursor->Table()->DataFile();
    ASSERT_LT(data.Capacity(), 1000) << "the walk must not fit in the cache";

    cursor->SetIndexName("ByName");
    auto low = Record(), high = Record(), record = Record();
    FillPerson(*cursor, low.data(), 0, "N00101", 0);
    FillPerson(*cursor, high.data(), 0, "N02900", 0);
    cursor->SetRange(false, low.data(), 1, high.data(), 1);
    const Integer hitsBefore = data.CacheHits();
    std::vector<Integer> forward, backward;
    cursor->SetToBegin();
    while (cursor->GetNextRecord(record.data()) == ResultOK)
        forward.push_back(IDOf(*cursor, record.data()));
    cursor->SetToEnd();
    while (cursor->GetPriorRecord(record.data()) == ResultOK)
        backward.insert(backward.begin(), IDOf(*cursor, record.data()));
    std::vector<Integer> expected;
    for (Integer id = 101; id <= 2900; ++id)
        expected.push_back(id);
    EXPECT_EQ(forward, expected);
    EXPECT_EQ(backward, expected);
    EXPECT_GT(data.CacheHits() - hitsBefore, Integer(expected.size()));
}

TEST_F(CursorTest, LocateUsesAServingIndexOrReadsTheRecords) {
    const char* names[] = {"Smith", "jones", "Brown", "Smythe", "Adams"};
    Integer id = 0;
    for (const char* name : names) {
        ++id;
        Append(id, name, double(id) * 10);
    }
    auto search = Record(), found = Record();
    const Word byName[] = {fName};
    Integer slot = -1;
    EXPECT_TRUE(cursor->IndexAvailableForFields(1, byName, slot, false, true));
    EXPECT_EQ(slot, 1);
    EXPECT_FALSE(cursor->IndexAvailableForFields(1, byName, slot, false, false)); // the index ignores case

    FillPerson(*cursor, search.data(), 0, "JONES", 0);
    EXPECT_TRUE(cursor->Locate(1, byName, found.data(), true, 0, search.data()));
    EXPECT_EQ(IDOf(*cursor, found.data()), 2);
    EXPECT_EQ(cursor->IndexPos(), 0); // the cursor keeps its own order and stands on the record
    cursor->GetCurrentRecord(found.data());
    EXPECT_EQ(IDOf(*cursor, found.data()), 2);
    EXPECT_FALSE(cursor->Locate(1, byName, found.data(), false, 0, search.data())); // case counts now
    FillPerson(*cursor, search.data(), 0, "Sm", 0);
    EXPECT_TRUE(cursor->Locate(1, byName, found.data(), true, 2, search.data()));
    EXPECT_EQ(NameOf(*cursor, found.data()), "Smith");

    // No index leads with the amount: the records are read in order.
    const Word byAmount[] = {fAmount};
    FillPerson(*cursor, search.data(), 0, "", 30);
    EXPECT_TRUE(cursor->Locate(1, byAmount, found.data(), false, 0, search.data()));
    EXPECT_EQ(IDOf(*cursor, found.data()), 3);
    ASSERT_TRUE(cursor->SetToRecordNumber(5));
    FillPerson(*cursor, search.data(), 0, "", 999);
    EXPECT_FALSE(cursor->Locate(1, byAmount, found.data(), false, 0, search.data()));
    EXPECT_EQ(cursor->GetRecordNumber(), 5);

    cursor->SetIndexName("ByName");
    FillPerson(*cursor, search.data(), 0, "brown", 0);
    EXPECT_TRUE(cursor->ExactFind(search.data(), found.data()));
    EXPECT_EQ(IDOf(*cursor, found.data()), 3);
    FillPerson(*cursor, search.data(), 0, "Browne", 0);
    EXPECT_FALSE(cursor->ExactFind(search.data(), found.data()));
}

TEST_F(CursorTest, DuplicateKeyLeavesTheTableUnchanged) {
    for (Integer i = 1; i <= 40; ++i)
        Append(i, "person" + IntToStr(i));
    const std::string data = folder.Path() + "people.dat", index = folder.Path() + "people.idx";
    const std::string dataBefore = FileBytes(data), indexBefore = FileBytes(index);
    auto record = Record();
    FillPerson(*cursor, record.data(), 17, "newcomer", 1);
    try {
        cursor->AppendRecord(record.data());
        FAIL() << "no error";
    } catch (const EVANTOREngineError& e) {
        EXPECT_EQ(e.ErrorCode(), VANTOR_KEYVIOL);
        EXPECT_EQ(e.ErrorIndexName(), "Primary");
    }
    EXPECT_EQ(FileBytes(data), dataBefore);
    EXPECT_EQ(FileBytes(index), indexBefore);
    EXPECT_EQ(cursor->GetRecordCount(), 40);
    EXPECT_TRUE(cursor->VerifyIndexes());
    // Changing a record onto another's key is refused the same way.
    ASSERT_TRUE(cursor->SetToRecordNumber(5));
    cursor->GetCurrentRecord(record.data());
    cursor->GetCurrentRecord(record.data(), true);
    Integer taken = 6;
    cursor->PutField(fID, record.data(), &taken);
    EXPECT_EQ(CodeOf([&] { cursor->ModifyRecord(record.data()); }), VANTOR_KEYVIOL);
    cursor->CancelRecord();
    EXPECT_EQ(FileBytes(data), dataBefore);
    EXPECT_EQ(FileBytes(index), indexBefore);
}

// A failure after the record slot was written (an index update that fails) leaves the files and the
// cursor's view exactly as before the write.
TEST_F(CursorTest, FailureInTheMiddleOfAWriteLeavesTheTableUnchanged) {
    for (Integer i = 1; i <= 60; ++i)
        Append(i, "person" + IntToStr(i));
    const std::string data = folder.Path() + "people.dat", index = folder.Path() + "people.idx";
    const std::string dataBefore = FileBytes(data), indexBefore = FileBytes(index);
    for (const char* failAt : {"record", "index"}) {
        int calls = 0;
        cursor->WriteProbe = [&](const char* step) {
            if (std::strcmp(step, failAt) == 0 && ++calls == 1)
                throw EInOutError("disk full");
        };
        auto record = Record();
        FillPerson(*cursor, record.data(), 1000, "late", 5);
        EXPECT_THROW(cursor->AppendRecord(record.data()), EInOutError);
        calls = 0;
        ASSERT_TRUE(cursor->SetToRecordNumber(30));
        cursor->GetCurrentRecord(record.data());
        cursor->GetCurrentRecord(record.data(), true);
        cursor->PutField(fName, record.data(), "renamed");
        EXPECT_THROW(cursor->ModifyRecord(record.data()), EInOutError);
        cursor->CancelRecord();
        calls = 0;
        cursor->GetCurrentRecord(record.data());
        EXPECT_THROW(cursor->DeleteRecord(record.data()), EInOutError);
        cursor->WriteProbe = nullptr;
        EXPECT_EQ(FileBytes(data), dataBefore) << failAt;
        EXPECT_EQ(FileBytes(index), indexBefore) << failAt;
        EXPECT_EQ(cursor->GetRecordCount(), 60);
        EXPECT_TRUE(cursor->VerifyIndexes());
    }
    Append(1000, "late");
    EXPECT_EQ(cursor->GetRecordCount(), 61);
}

// The offset of the first byte where two files differ past their headers (after `from` bytes), -1 when
// they agree.
long FirstDifference(const std::string& a, const std::string& b, std::size_t from) {
    if (a.size() != b.size())
        return -2 - long(std::min(a.size(), b.size()));
    for (std::size_t i = from; i < a.size(); ++i)
        if (a[i] != b[i])
            return long(i);
    return -1;
}

// Records appended together store what appending them one by one stores: the same data file (slots,
// record IDs, digests) and the same index contents; a batch with a key met twice, or one already in
// the index, fails at the same record with the records before it stored, as one at a time.
TEST_F(CursorTest, RecordsAppendedTogetherAreStoredAsOneByOne) {
    TDataCursor& single = Create("single", 1024);
    TDataCursor& batched = Create("batched", 1024);
    std::mt19937 random(4);
    auto fill = [&](TDataCursor& c, std::vector<Byte>& rows, const std::vector<std::pair<Integer, AnsiString>>& people) {
        const std::size_t size = std::size_t(c.RecordSize());
        rows.assign(size * people.size(), 0);
        for (std::size_t i = 0; i < people.size(); ++i)
            FillPerson(c, rows.data() + i * size, people[i].first, people[i].second, double(people[i].first) / 4);
    };
    auto appendBoth = [&](const std::vector<std::pair<Integer, AnsiString>>& people) {
        std::vector<Byte> one, many;
        fill(single, one, people);
        fill(batched, many, people);
        const std::size_t size = std::size_t(single.RecordSize());
        Word singleCode = 0, batchedCode = 0;
        use->Database->StartTransaction(false);
        try {
            for (std::size_t i = 0; i < people.size(); ++i)
                single.AppendRecord(one.data() + i * size, false);
        } catch (const EVANTOREngineError& e) {
            singleCode = e.ErrorCode();
        }
        try {
            batched.AppendRecords(many.data(), Integer(people.size()));
        } catch (const EVANTOREngineError& e) {
            batchedCode = e.ErrorCode();
        }
        use->Database->CommitTransaction(false, true);
        EXPECT_EQ(singleCode, batchedCode);
        EXPECT_EQ(FirstDifference(FileBytes(folder.Path() + "single.dat"), FileBytes(folder.Path() + "batched.dat"),
                                  std::size_t(single.Table()->DataFile().GetHeaderSize())),
                  -1);
        // Each caller's buffer took its stored record, as from AppendRecord.
        if (singleCode == 0)
            EXPECT_EQ(one, many);
        EXPECT_TRUE(single.VerifyIndexes());
        EXPECT_TRUE(batched.VerifyIndexes());
    };
    // Ascending keys in both indexes: the trees take as many pages (numbered in another order, as each
    // index takes its pages in turn).
    std::vector<std::pair<Integer, AnsiString>> people;
    for (Integer id = 1; id <= 700; ++id)
        people.emplace_back(id, Format("person%05d", {id}));
    appendBoth(people);
    EXPECT_EQ(FileBytes(folder.Path() + "single.idx").size(), FileBytes(folder.Path() + "batched.idx").size());
    // Keys in no order, falling between the ones there: the same records in both orders.
    people.clear();
    for (Integer i = 0; i < 500; ++i)
        people.emplace_back(Integer(random() % 100000) * 2 + 1001, "name" + IntToStr(Integer(random() % 300)));
    std::sort(people.begin(), people.end());
    people.erase(std::unique(people.begin(), people.end(),
                             [](const auto& a, const auto& b) { return a.first == b.first; }),
                 people.end());
    std::shuffle(people.begin(), people.end(), random);
    appendBoth(people);
    for (Byte slot : {Byte(0), Byte(1)}) {
        single.SetIndexPos(slot);
        batched.SetIndexPos(slot);
        std::vector<Integer> a, b;
        auto record = Record();
        for (TDataCursor* c : {&single, &batched}) {
            std::vector<Integer>& ids = c == &single ? a : b;
            c->SetToBegin();
            while (c->GetNextRecord(record.data()) == ResultOK)
                ids.push_back(IDOf(*c, record.data()));
        }
        EXPECT_EQ(a, b) << int(slot);
        EXPECT_EQ(Integer(a.size()), 700 + Integer(people.size()));
    }
    // A key the index holds, then a key met twice in one batch (apart, and side by side in a batch
    // that comes in order): 9729 at the same record.
    appendBoth({{5000001, "a"}, {5000002, "b"}, {17, "c"}, {5000003, "d"}});
    appendBoth({{6000001, "a"}, {6000002, "b"}, {6000001, "c"}, {6000003, "d"}});
    appendBoth({{6500001, "a"}, {6500002, "b"}, {6500002, "c"}, {6500003, "d"}});
    EXPECT_EQ(single.GetRecordCount(), batched.GetRecordCount());
    // Deleted records leave free slots: a batch fills them first, then goes on past the end.
    auto record = Record();
    for (TDataCursor* c : {&single, &batched}) {
        c->SetIndexPos(PhysicalOrder);
        for (Integer number : {40, 9, 333, 2}) {
            ASSERT_TRUE(c->SetToRecordNumber(number));
            ASSERT_EQ(c->GetCurrentRecord(record.data()), ResultOK);
            c->DeleteRecord(record.data());
        }
    }
    people.clear();
    for (Integer id = 8000001; id <= 8000010; ++id)
        people.emplace_back(id, Format("late%d", {id}));
    appendBoth(people);
    EXPECT_EQ(single.GetRecordCount(), batched.GetRecordCount());
}

// On a table with a memo field, records that write no BLOB value are stored together as one by one: into
// slots never used (no BLOB references) and into slots freed by deletes (the slot's old chain kept for a
// later value, which then reuses it alike); a batch holding a record with a value opened for writing goes
// one at a time, the value written.
TEST_F(CursorTest, RecordsWithoutBlobValuesAppendedTogetherAreStoredAsOneByOne) {
    enum : Integer { fID = 1, fNote = 2 };
    auto make = [&](const AnsiString& name) -> TDataCursor& {
        TDataCursor& c = use->NewCursor(name, true);
        TTableStructure structure;
        structure.Fields = {MakeFieldDefinition(fID, "ID", ntInteger), MakeFieldDefinition(fNote, "Note", ntBlob, sbMemo)};
        structure.Indexes.resize(1);
        structure.Indexes[0].KeyFields[0] = fID;
        structure.IndexPageSize = 1024;
        c.CreateTable(structure, false, false);
        c.Exclusive = false;
        c.OpenCursor();
        return c;
    };
    TDataCursor& single = make("single");
    TDataCursor& batched = make("batched");
    const std::size_t size = std::size_t(single.RecordSize());
    // ids with the note of each ("" none); a note is opened for writing on the record before it goes.
    auto fill = [&](TDataCursor& c, std::vector<Byte>& rows, const std::vector<std::pair<Integer, std::string>>& list) {
        rows.assign(size * list.size(), 0);
        for (std::size_t i = 0; i < list.size(); ++i) {
            Byte* record = rows.data() + i * size;
            c.InitRecord(record);
            c.PutField(fID, record, &list[i].first);
            if (!list[i].second.empty()) {
                c.OpenBlob(fNote, record, BlobOpenReadWrite);
                c.PutBlob(fNote, record, 0, list[i].second.data(), Integer(list[i].second.size()));
            }
        }
    };
    auto same = [&](const char* step) {
        const Integer header = single.Table()->DataFile().GetHeaderSize();
        EXPECT_EQ(FirstDifference(FileBytes(folder.Path() + "single.dat"), FileBytes(folder.Path() + "batched.dat"),
                                  std::size_t(header)),
                  -1)
            << step;
        EXPECT_EQ(FirstDifference(FileBytes(folder.Path() + "single.blb"), FileBytes(folder.Path() + "batched.blb"), 512),
                  -1)
            << step;
        EXPECT_TRUE(single.VerifyIndexes()) << step;
        EXPECT_TRUE(batched.VerifyIndexes()) << step;
    };
    auto appendBoth = [&](const std::vector<std::pair<Integer, std::string>>& list, const char* step) {
        std::vector<Byte> one, many;
        fill(single, one, list);
        fill(batched, many, list);
        use->Database->StartTransaction(false);
        for (std::size_t i = 0; i < list.size(); ++i)
            single.AppendRecord(one.data() + i * size, false);
        batched.AppendRecords(many.data(), Integer(list.size()));
        use->Database->CommitTransaction(false, true);
        EXPECT_EQ(one, many) << step;
        same(step);
    };
    // Records with notes, each appended as it is filled.
    for (TDataCursor* c : {&single, &batched}) {
        std::vector<Byte> one;
        for (Integer id = 1; id <= 300; ++id) {
            fill(*c, one, {{id, id % 3 == 0 ? "note " + std::to_string(id) + std::string(std::size_t(id), 'x') : ""}});
            c->AppendRecord(one.data(), false);
        }
    }
    same("records with notes");
    std::vector<std::pair<Integer, std::string>> list;
    for (Integer id = 301; id <= 600; ++id)
        list.emplace_back(id, "");
    appendBoth(list, "new slots");
    // Records with notes deleted leave slots with chains; the next records take them.
    auto record = Record();
    for (TDataCursor* c : {&single, &batched}) {
        c->SetIndexPos(PhysicalOrder);
        for (Integer number : {3, 9, 150, 297}) {
            ASSERT_TRUE(c->SetToRecordNumber(number));
            ASSERT_EQ(c->GetCurrentRecord(record.data()), ResultOK);
            c->DeleteRecord(record.data());
        }
    }
    same("deletes");
    list.clear();
    for (Integer id = 601; id <= 620; ++id)
        list.emplace_back(id, "");
    appendBoth(list, "freed slots");
    // A note given to a record in a freed slot takes the chain the slot kept, in both tables.
    for (TDataCursor* c : {&single, &batched}) {
        c->SetIndexPos(PhysicalOrder);
        c->SetToBegin();
        Integer id = 0;
        while (id != 601 && c->GetNextRecord(record.data()) == ResultOK)
            c->GetField(fID, record.data(), &id);
        ASSERT_EQ(id, 601);
        ASSERT_EQ(c->GetCurrentRecord(record.data(), true), ResultOK);
        const std::string note = "a later note";
        c->OpenBlob(fNote, record.data(), BlobOpenReadWrite);
        c->PutBlob(fNote, record.data(), 0, note.data(), Integer(note.size()));
        c->ModifyRecord(record.data());
    }
    same("a later note");
    record.assign(record.size(), 0);
    ASSERT_EQ(batched.GetCurrentRecord(record.data()), ResultOK);
    batched.OpenBlob(fNote, record.data(), BlobOpenRead);
    EXPECT_EQ(batched.GetBlobSize(fNote, record.data()), 12);
    batched.FreeBlob(fNote, record.data());
    list.clear();
    for (Integer id = 701; id <= 720; ++id)
        list.emplace_back(id, id == 710 ? "written" : "");
    appendBoth(list, "a record with a note among them");
    EXPECT_EQ(single.GetRecordCount(), batched.GetRecordCount());
}

// A table whose auto-increment Number breaks ties in both indexes (Day;Number unique, Name;Number):
// appended together, empty Numbers take the values single appends give them, one past the highest
// stored before them, a given Number included; a batch that fails leaves the table's next value where
// single appends leave it.
TEST_F(CursorTest, AutoIncrementValuesAppendedTogetherAreThoseOfSingleAppends) {
    enum : Integer { fDay = 1, fLabel = 2, fNumber = 3 };
    auto make = [&](const AnsiString& name) -> TDataCursor& {
        TDataCursor& c = use->NewCursor(name, true);
        TTableStructure structure;
        structure.Fields = {MakeFieldDefinition(fDay, "Day", ntInteger), MakeFieldDefinition(fLabel, "Label", ntString, 0, 20),
                            MakeFieldDefinition(fNumber, "Number", ntInteger, sbAutoInc)};
        structure.Indexes.resize(2);
        structure.Indexes[0].KeyFields[0] = fDay;
        structure.Indexes[0].KeyFields[1] = fNumber;
        structure.Indexes[1].SetName("ByLabel");
        structure.Indexes[1].KeyFields[0] = fLabel;
        structure.Indexes[1].KeyFields[1] = fNumber;
        structure.Indexes[1].CaseInsensitive = 1;
        structure.IndexPageSize = 1024;
        c.CreateTable(structure, false, false);
        c.Exclusive = false;
        c.OpenCursor();
        return c;
    };
    TDataCursor& single = make("single");
    TDataCursor& batched = make("batched");
    struct TRow {
        Integer Day;
        AnsiString Label;
        Integer Number; // 0: left empty
    };
    auto fill = [](TDataCursor& c, std::vector<Byte>& rows, const std::vector<TRow>& list) {
        const std::size_t size = std::size_t(c.RecordSize());
        rows.assign(size * list.size(), 0);
        for (std::size_t i = 0; i < list.size(); ++i) {
            Byte* record = rows.data() + i * size;
            c.InitRecord(record);
            c.PutField(fDay, record, &list[i].Day);
            c.PutField(fLabel, record, list[i].Label.c_str());
            if (list[i].Number != 0)
                c.PutField(fNumber, record, &list[i].Number);
        }
    };
    auto numbers = [](TDataCursor& c) {
        std::vector<std::pair<Integer, Integer>> seen; // (Day, Number) along the first index
        std::vector<Byte> record(std::size_t(c.RecordSize()));
        c.SetIndexPos(0);
        c.SetToBegin();
        while (c.GetNextRecord(record.data()) == ResultOK) {
            Integer day = 0, number = 0;
            c.GetField(fDay, record.data(), &day);
            c.GetField(fNumber, record.data(), &number);
            seen.emplace_back(day, number);
        }
        return seen;
    };
    auto appendBoth = [&](const std::vector<TRow>& list) {
        std::vector<Byte> one, many;
        fill(single, one, list);
        fill(batched, many, list);
        const std::size_t size = std::size_t(single.RecordSize());
        Word singleCode = 0, batchedCode = 0;
        use->Database->StartTransaction(false);
        singleCode = CodeOf([&] {
            for (std::size_t i = 0; i < list.size(); ++i)
                single.AppendRecord(one.data() + i * size, false);
        });
        batchedCode = CodeOf([&] { batched.AppendRecords(many.data(), Integer(list.size())); });
        use->Database->CommitTransaction(false, true);
        EXPECT_EQ(singleCode, batchedCode);
        if (singleCode == 0)
            EXPECT_EQ(one, many);
        EXPECT_EQ(single.Table()->DataFile().GetLastAutoIncID(), batched.Table()->DataFile().GetLastAutoIncID());
        EXPECT_EQ(FirstDifference(FileBytes(folder.Path() + "single.dat"), FileBytes(folder.Path() + "batched.dat"),
                                  std::size_t(single.Table()->DataFile().GetHeaderSize())),
                  -1);
        EXPECT_TRUE(single.VerifyIndexes());
        EXPECT_TRUE(batched.VerifyIndexes());
        EXPECT_EQ(numbers(single), numbers(batched));
        return singleCode;
    };
    // Days in no order, many to a day: the Numbers go 1, 2, 3 ... in the order the rows came.
    std::vector<TRow> rows;
    for (Integer i = 0; i < 300; ++i)
        rows.push_back({(i * 37) % 11, "row" + IntToStr(i % 7), 0});
    EXPECT_EQ(appendBoth(rows), 0);
    std::vector<Byte> record(std::size_t(batched.RecordSize()));
    batched.SetIndexPos(PhysicalOrder);
    ASSERT_TRUE(batched.SetToRecordNumber(300));
    ASSERT_EQ(batched.GetCurrentRecord(record.data()), ResultOK);
    Integer last = 0;
    batched.GetField(fNumber, record.data(), &last);
    EXPECT_EQ(last, 300);
    // A given Number passes the ones before it: those after go on from it; a smaller given one does not
    // take the next value back.
    EXPECT_EQ(appendBoth({{3, "a", 0}, {1, "b", 1000}, {2, "c", 0}, {5, "d", 7}, {4, "e", 0}}), 0);
    EXPECT_EQ(batched.Table()->DataFile().GetLastAutoIncID(), 1002);
    // A given Number whose key is stored already fails the batch at that record; the next batch goes
    // on from the values the records before it took.
    EXPECT_EQ(appendBoth({{9, "f", 0}, {2, "g", 1001}, {9, "h", 0}}), VANTOR_KEYVIOL);
    EXPECT_EQ(appendBoth({{6, "i", 0}, {6, "j", 0}}), 0);
    EXPECT_EQ(single.GetRecordCount(), batched.GetRecordCount());
}

// Records appended together in key order take their places in the file in the order of the first index,
// while their record IDs stay in the order they came; the callers' buffers show where each went.
TEST_F(CursorTest, RecordsAppendedInKeyOrderLieInTheFileInThatOrder) {
    std::vector<Integer> ids(300);
    for (Integer i = 0; i < Integer(ids.size()); ++i)
        ids[std::size_t(i)] = (i * 7919) % 1000 + 1; // distinct, in no order
    const std::size_t size = std::size_t(cursor->RecordSize());
    std::vector<Byte> rows(size * ids.size(), 0);
    for (std::size_t i = 0; i < ids.size(); ++i)
        FillPerson(*cursor, rows.data() + i * size, ids[i], "n" + IntToStr(ids[i]), 1);
    use->Database->StartTransaction(false);
    cursor->AppendRecords(rows.data(), Integer(ids.size()), true, false, true);
    use->Database->CommitTransaction(false, true);
    std::vector<Integer> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    auto field = [](const Byte* record, std::size_t offset) {
        Integer value;
        std::memcpy(&value, record + offset, sizeof value);
        return value;
    };
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Byte* row = rows.data() + i * size;
        const Integer place = Integer(std::lower_bound(sorted.begin(), sorted.end(), ids[i]) - sorted.begin()) + 1;
        EXPECT_EQ(field(row, 1), place) << i;        // its record number
        EXPECT_EQ(field(row, 5), Integer(i) + 1) << i; // its record ID
    }
    cursor->SetIndexPos(PhysicalOrder);
    EXPECT_EQ(ScanIDs(), sorted);
    cursor->SetIndexPos(0);
    EXPECT_EQ(ScanIDs(), sorted);
    EXPECT_TRUE(cursor->VerifyIndexes());
}

// The stored records read in file order: every record in use once, in the order of the file, in calls of
// any size that go on where the last one stopped; a cursor that shows part of the table only refuses.
TEST_F(CursorTest, StoredRecordsComeInFileOrderWithoutTheFreeOnes) {
    for (Integer i = 1; i <= 40; ++i)
        Append(41 - i, "p" + IntToStr(i));
    auto record = Record();
    for (Integer number : {35, 17, 4, 3}) {
        ASSERT_TRUE(cursor->SetToRecordNumber(number));
        ASSERT_EQ(cursor->GetCurrentRecord(record.data()), ResultOK);
        cursor->DeleteRecord(record.data());
    }
    std::vector<Integer> expected; // the IDs in file order: appended 40 down to 1
    for (Integer id = 40; id >= 1; --id)
        expected.push_back(id);
    std::vector<Integer> all = ScanIDs();
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [&](Integer id) { return std::find(all.begin(), all.end(), id) == all.end(); }),
                   expected.end());
    ASSERT_EQ(expected.size(), 36u);
    const std::size_t size = std::size_t(cursor->RecordSize());
    for (Integer chunk : {1, 7, 100}) {
        std::vector<Byte> rows(size * std::size_t(chunk));
        std::vector<Integer> ids;
        Integer next = 1, copied = 0;
        do {
            ASSERT_TRUE(cursor->ReadStoredRecords(next, rows.data(), chunk, copied));
            for (Integer i = 0; i < copied; ++i)
                ids.push_back(IDOf(*cursor, rows.data() + std::size_t(i) * size));
        } while (copied > 0);
        EXPECT_EQ(ids, expected) << chunk;
    }
    auto low = Record(), high = Record();
    FillPerson(*cursor, low.data(), 5, "", 0);
    FillPerson(*cursor, high.data(), 9, "", 0);
    cursor->SetRange(false, low.data(), 1, high.data(), 1);
    Integer next = 1, copied = 0;
    std::vector<Byte> rows(size * 10);
    EXPECT_FALSE(cursor->ReadStoredRecords(next, rows.data(), 10, copied));
    EXPECT_EQ(copied, 0);
}

TEST_F(CursorTest, UniqueIndexOverDuplicatesStopsAndRestoresWithoutACallback) {
    Append(1, "same");
    Append(2, "other");
    Append(3, "same");
    cursor->CloseCursor();
    cursor->Exclusive = true;
    cursor->OpenCursor();
    const std::string index = folder.Path() + "people.idx";
    cursor->FlushBuffers(true, false, true, true, false);
    const std::string indexBefore = FileBytes(index);
    TIndexDefinition unique{};
    unique.SetName("UniqueName");
    unique.KeyFields[0] = fName;
    unique.Unique = 1;
    EXPECT_EQ(CodeOf([&] { cursor->AddSecondaryIndex(unique); }), VANTOR_KEYVIOL);
    EXPECT_EQ(cursor->GetIndexCount(), 1);
    EXPECT_EQ(cursor->GetRecordCount(), 3);
    EXPECT_EQ(FileBytes(index), indexBefore);
    EXPECT_TRUE(cursor->VerifyIndexes());

    // With a callback that keeps going the duplicate record goes and the index is built.
    int asked = 0;
    cursor->SetDataLostCallback([&](void*, Byte cause, const AnsiString&, bool&, bool& go) {
        ++asked;
        EXPECT_EQ(cause, 1);
        go = true;
    }, nullptr);
    cursor->AddSecondaryIndex(unique);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(cursor->GetIndexCount(), 2);
    EXPECT_EQ(cursor->GetRecordCount(), 2);
    EXPECT_TRUE(cursor->VerifyIndexes());
    cursor->DeleteIndex("UniqueName");
    EXPECT_EQ(cursor->GetIndexCount(), 1);
    EXPECT_TRUE(cursor->VerifyIndexes());
}

TEST_F(CursorTest, CreationChecksTheStructure) {
    TDataCursor& c = use->NewCursor("bad", true);
    bool overwrite = true;
    auto check = [&](std::vector<TFieldDefinition> fields, std::vector<TIndexDefinition> indexes, Integer page) {
        TTableStructure structure;
        structure.Fields = fields;
        structure.Indexes = indexes;
        structure.IndexPageSize = page;
        return CodeOf([&] { c.CreateTable(structure, overwrite, false); });
    };
    auto fields = PeopleFields();
    EXPECT_EQ(check({MakeFieldDefinition(1, "RecordID", ntInteger)}, {}, 4096), VANTOR_INVALIDFIELDNAME);
    EXPECT_EQ(check({MakeFieldDefinition(1, "A", ntInteger), MakeFieldDefinition(2, "a", ntInteger)}, {}, 4096),
              VANTOR_INVALIDFIELDNAME);
    EXPECT_EQ(check({MakeFieldDefinition(1, "S", ntString, 0, 513)}, {}, 4096), VANTOR_INVALIDFLDTYPE);
    EXPECT_EQ(check({MakeFieldDefinition(1, "S", ntString, 0, 0)}, {}, 4096), VANTOR_INVALIDFLDTYPE);
    EXPECT_EQ(check(fields, {}, 1000), VANTOR_INDEXLIMIT);
    // Defaults and limits must be literals of the field's type.
    const struct {
        Byte type;
        const char* defaultText;
        const char* minimum;
        Word code;
    } literals[] = {{ntInteger, "12x", "", VANTOR_INVALIDVCHKSTRUCT},
                    {ntDate, "", "2024-13-01", VANTOR_INVALIDVCHKSTRUCT},
                    {ntBoolean, "yes", "", VANTOR_INVALIDVCHKSTRUCT},
                    {ntBlob, "a", "", VANTOR_INVALIDVCHKSTRUCT},
                    {ntDate, "current_date", "2000-01-01", 0},
                    {ntString, "any text", "A", 0}};
    for (const auto& literal : literals) {
        TFieldDefinition field =
            MakeFieldDefinition(1, "F", literal.type, 0, literal.type == ntString ? 10 : 0);
        field.SetDefaultValueText(literal.defaultText);
        field.SetMinValueText(literal.minimum);
        EXPECT_EQ(check({field}, {}, 4096), literal.code) << literal.defaultText << literal.minimum;
        if (literal.code == 0)
            c.DeleteTable();
    }
    // The full-text index takes string and memo fields only.
    for (const auto& [type, sub, code] : {std::tuple<Byte, Byte, Word>{ntInteger, 0, VANTOR_SEARCHCOLREQD},
                                          {ntBlob, sbMemo, 0}, {ntString, 0, 0}}) {
        TTableStructure structure;
        structure.Fields = {MakeFieldDefinition(1, "F", type, sub, type == ntString ? 10 : 0)};
        const Word number = 1;
        structure.FullTextIndex = MakeFullTextIndex(&number, 1);
        EXPECT_EQ(CodeOf([&] { c.CreateTable(structure, true, false); }), code) << int(type);
    }
    std::vector<TIndexDefinition> gap(2);
    gap[1].SetName("Gap");
    gap[1].KeyFields[0] = 3;
    gap[1].KeyFields[2] = 4;
    EXPECT_EQ(check(fields, gap, 4096), VANTOR_INVALIDIDXDESC);
    // With 1,024-byte pages a unique key may take (1024 - 13) / 3 = 337 bytes.
    std::vector<TFieldDefinition> wide{MakeFieldDefinition(1, "Text", ntString, 0, 335)};
    std::vector<TIndexDefinition> keyed(1);
    keyed[0].KeyFields[0] = 1;
    EXPECT_EQ(check(wide, keyed, 1024), 0);
    c.DeleteTable();
    wide[0].DeclaredSize = 336;
    EXPECT_EQ(check(wide, keyed, 1024), VANTOR_INVALIDKEY);
    EXPECT_EQ(check(PeopleFields(), {}, 4096), 0);
    overwrite = false;
    EXPECT_EQ(check(PeopleFields(), {}, 4096), VANTOR_TABLEEXISTS);
}

// A lock file that cannot be made in a missing folder is an error, never a silent switch to unlocked,
// read-only access.
TEST(CursorDatabase, MissingFolderIsAnError) {
    TTempFolder folder;
    EXPECT_THROW({ TDatabaseUse use(folder.Path() + "not/there"); }, EVANTOREngineError);
}

TEST_F(CursorTest, TablesAreRenamedAndDeleted) {
    Append(1, "one");
    cursor->CloseCursor();
    TDataCursor& other = use->NewCursor("people");
    other.RenameTable("folks");
    EXPECT_FALSE(use->Database->DataTableExists("people", false, false));
    EXPECT_TRUE(use->Database->DataTableExists("folks", false, false));
    other.SetTableName("folks");
    other.OpenCursor();
    EXPECT_EQ(other.GetRecordCount(), 1);
    EXPECT_EQ(CodeOf([&] { other.DeleteTable(); }), VANTOR_TABLEOPEN);
    other.CloseCursor();
    other.DeleteTable();
    EXPECT_FALSE(use->Database->DataTableExists("folks", false, false));
}

// The caches the model runs with: the engine's defaults, or a few buffers each (so that nearly every
// record and page is read from the files) with the files read through their maps or through the system.
struct TModelCaches {
    const char* Name;
    Integer Buffers; // 0: the defaults
    bool Maps;
};

class CursorModel : public ::testing::TestWithParam<TModelCaches> {
protected:
    void TearDown() override { SetFileMapsEnabled(true); }
};

INSTANTIATE_TEST_SUITE_P(Caches, CursorModel,
                         ::testing::Values(TModelCaches{"Defaults", 0, true},
                                           TModelCaches{"FewMapped", 3, true},
                                           TModelCaches{"FewRead", 3, false}),
                         [](const ::testing::TestParamInfo<TModelCaches>& info) { return info.param.Name; });

// Random appends, changes and deletes on small pages against a sorted model: the indexes verify, and
// scans, record numbers, ranges and nearest searches agree with the model.
TEST_P(CursorModel, AgreesWithAMultimapModel) {
    TTempFolder folder;
    TDatabaseUse use(folder.Path());
    if (const Integer buffers = GetParam().Buffers) {
        use.Engine.MaxTableDataBufferCount = buffers;
        use.Engine.MaxTableIndexBufferCount = buffers;
    }
    SetFileMapsEnabled(GetParam().Maps);
    TDataCursor& cursor = use.NewCursor("model", true);
    TTableStructure structure = PeopleStructure(60);
    structure.IndexPageSize = 1024; // about a dozen keys a page: several levels
    cursor.CreateTable(structure);
    cursor.SetIndexName("ByName");

    // Ordered as the index orders: upper-case name, then the record ID that makes keys unique.
    std::multimap<std::pair<std::string, Integer>, Integer> model; // -> ID
    std::map<Integer, std::pair<std::string, Integer>> byID;
    std::mt19937 random(4711);
    std::vector<Byte> record(std::size_t(cursor.RecordSize())), found(record.size());
    auto nameFor = [&](unsigned r) {
        std::string name(3 + r % 20, 'a');
        for (char& c : name)
            c = char((r = r * 1103515245u + 12345u, 'a' + (r >> 16) % 6));
        if (r % 3 == 0)
            name[0] = char(std::toupper(name[0]));
        return name;
    };
    auto upper = [](std::string s) {
        for (char& c : s)
            c = char(std::toupper(c));
        return s;
    };
    Integer nextID = 1;
    Integer recordID = 0;
    for (int round = 0; round < 1500; ++round) {
        unsigned r = random();
        int action = model.empty() ? 0 : int(r % 10);
        if (action < 6) {
            std::string name = nameFor(random());
            FillPerson(cursor, record.data(), nextID, name, 0);
            cursor.AppendRecord(record.data());
            Integer rid;
            std::memcpy(&rid, record.data() + 5, sizeof rid);
            ASSERT_EQ(rid, ++recordID);
            model.insert({{upper(name), rid}, nextID});
            byID[nextID] = {upper(name), rid};
            ++nextID;
        } else {
            auto it = byID.begin();
            std::advance(it, random() % byID.size());
            Integer id = it->first;
            cursor.SetIndexPos(0);
            ASSERT_TRUE(cursor.Find(false, [&] {
                FillPerson(cursor, record.data(), id, "", 0);
                return record.data();
            }(), 0, false, 0, found.data()));
            ASSERT_EQ(IDOf(cursor, found.data()), id);
            auto entry = model.find(it->second);
            while (entry->second != id)
                ++entry;
            if (action < 8) {
                std::string name = nameFor(random());
                ASSERT_EQ(cursor.GetCurrentRecord(found.data(), true), ResultOK);
                cursor.PutField(fName, found.data(), name.c_str());
                cursor.ModifyRecord(found.data());
                model.erase(entry);
                model.insert({{upper(name), it->second.second}, id});
                it->second.first = upper(name);
            } else {
                cursor.DeleteRecord(found.data());
                model.erase(entry);
                byID.erase(it);
            }
            cursor.SetIndexName("ByName");
        }
        if (round % 150 != 149)
            continue;
        ASSERT_TRUE(cursor.VerifyIndexes()) << round;
        ASSERT_EQ(cursor.GetRecordCount(), Integer(model.size()));
        std::vector<Integer> scanned, expected;
        cursor.SetToBegin();
        while (cursor.GetNextRecord(found.data()) == ResultOK)
            scanned.push_back(IDOf(cursor, found.data()));
        for (auto& entry : model)
            expected.push_back(entry.second);
        ASSERT_EQ(scanned, expected) << round;
        for (int probe = 0; probe < 10; ++probe) {
            Integer n = Integer(random() % model.size()) + 1;
            ASSERT_TRUE(cursor.SetToRecordNumber(n));
            cursor.GetCurrentRecord(found.data());
            auto nth = model.begin();
            std::advance(nth, n - 1);
            ASSERT_EQ(IDOf(cursor, found.data()), nth->second);
            ASSERT_EQ(cursor.GetRecordNumber(), n);

            // Nearest search by name: the first entry not below it.
            std::string name = nameFor(random());
            FillPerson(cursor, record.data(), 0, name, 0);
            cursor.Find(false, record.data(), 1, true, 0, found.data());
            auto lower = model.lower_bound({upper(name), 0});
            if (lower == model.end()) {
                EXPECT_TRUE(cursor.Eof());
            } else {
                EXPECT_EQ(IDOf(cursor, found.data()), lower->second);
            }
            // A range of one name prefix (two letters) holds what the model holds.
            std::string prefix = upper(name.substr(0, 2));
            FillPerson(cursor, record.data(), 0, prefix, 0);
            std::vector<Byte> low(MaxKeySize), high(MaxKeySize);
            cursor.GetKeyValues(record.data(), low.data());
            cursor.GetKeyValues(record.data(), high.data());
            std::string next = prefix;
            next.back() = char(next.back() + 1);
            FillPerson(cursor, record.data(), 0, next, 0);
            cursor.GetKeyValues(record.data(), high.data());
            auto from = model.lower_bound({prefix, 0});
            auto to = model.lower_bound({next, 0});
            Integer inRange = Integer(std::distance(from, to));
            // End bound: everything below the next prefix.
            cursor.SetRange(true, low.data(), 1, high.data(), 1);
            Integer counted = 0;
            cursor.SetToBegin();
            while (cursor.GetNextRecord(found.data()) == ResultOK)
                if (upper(NameOf(cursor, found.data())).rfind(prefix, 0) == 0)
                    ++counted;
            EXPECT_EQ(counted, inRange);
            cursor.ResetRange();
        }
    }
}

// Random appends, changes and deletes on small pages of a table open for sharing, whose commits go
// through its journal and render a changed index page from its first changed entry over what the file
// holds: after every few commits a copy of the table's files, opened afresh, verifies and holds every
// index page as the table's cache holds it.
TEST(CursorFiles, CopiesOfTheFilesHoldTheIndexesAsTheCacheHoldsThem) {
    TTempFolder folder, copies;
    TDatabaseUse use(folder.Path());
    {
        TDataCursor& creator = use.NewCursor("model", true);
        TTableStructure structure = PeopleStructure(60);
        structure.IndexPageSize = 1024; // about a dozen keys a page: splits and merges all the time
        creator.CreateTable(structure, false, false);
    }
    TDataCursor& cursor = use.NewCursor("model");
    cursor.OpenCursor();
    TDataDirectory* copy = use.Session->OpenDataDirectory("Copy", copies.Path(), false);
    std::mt19937 random(1234);
    std::vector<Byte> record(std::size_t(cursor.RecordSize())), found(record.size());
    std::vector<Integer> ids;
    Integer nextID = 1;
    auto name = [&] {
        std::string text(2 + random() % 12, 'a');
        for (char& c : text)
            c = char('a' + random() % 5);
        return text;
    };
    for (int round = 0; round < 1200; ++round) {
        const unsigned action = ids.size() < 20 ? 0 : random() % 10;
        if (action < 5) {
            FillPerson(cursor, record.data(), nextID, name().c_str(), 0);
            cursor.AppendRecord(record.data());
            ids.push_back(nextID++);
        } else {
            const std::size_t at = random() % ids.size();
            cursor.SetIndexPos(0);
            FillPerson(cursor, record.data(), ids[at], "", 0);
            ASSERT_TRUE(cursor.Find(false, record.data(), 0, false, 0, found.data()));
            if (action < 8) {
                ASSERT_EQ(cursor.GetCurrentRecord(found.data(), true), ResultOK);
                cursor.PutField(fName, found.data(), name().c_str());
                cursor.ModifyRecord(found.data());
            } else {
                cursor.DeleteRecord(found.data());
                ids.erase(ids.begin() + std::ptrdiff_t(at));
            }
        }
        if (round % 60 != 59)
            continue;
        for (const char* extension : {".dat", ".idx"})
            std::filesystem::copy_file(folder.Path() + "model" + extension, copies.Path() + "model" + extension,
                                       std::filesystem::copy_options::overwrite_existing);
        auto* check = new TDataCursor(*copy);
        check->SetTableName("model");
        check->OpenCursor();
        EXPECT_TRUE(check->VerifyIndexes()) << round;
        EXPECT_EQ(check->GetRecordCount(), Integer(ids.size())) << round;
        for (Integer slot : {0, 1})
            ASSERT_EQ(check->DumpIndex(slot), cursor.DumpIndex(slot)) << "index " << slot << " after round " << round;
        check->CloseCursor();
        delete check;
    }
}

} // namespace

namespace {

// The dump lists every page from the root, a node before its children, with each key's record or
// child page; the space figures add up over the same pages.
TEST_F(CursorTest, DumpAndSpaceOfAnIndex) {
    EXPECT_EQ(cursor->DumpIndex(0), "");
    Append(7, "Smith");
    Append(3, "Jones");
    const AnsiString small = cursor->DumpIndex(1);
    EXPECT_EQ(small.rfind("\r\n\r\nRoot/External Page # ", 0), 0u) << small;
    EXPECT_NE(small.find("\r\nKey Count: 2\r\n"), AnsiString::npos);
    EXPECT_NE(small.find("Row/Page Pointer: 1\r\n\r\n"), AnsiString::npos);
    EXPECT_NE(small.find("Row/Page Pointer: 2\r\n\r\n"), AnsiString::npos);

    for (Integer i = 10; i < 400; ++i)
        Append(i, "person number " + IntToStr(i));
    const Integer count = cursor->GetRecordCount();
    for (Byte slot : {Byte(0), Byte(1)}) {
        SCOPED_TRACE(int(slot));
        const AnsiString dump = cursor->DumpIndex(slot);
        EXPECT_EQ(dump.rfind("\r\n\r\nRoot Page # ", 0), 0u);
        EXPECT_NE(dump.find("External Page # "), AnsiString::npos);
        Integer nodePages = 0, leafPages = 0, freeNodePages = 0, freeLeafPages = 0;
        Int64 leafKeys = 0, leafBytes = 0, nodeBytes = 0, leafFree = 0, nodeFree = 0;
        cursor->GetIndexSpaceStats(slot, nodePages, leafKeys, leafBytes, leafPages, nodeBytes);
        cursor->GetIndexFreeSpaceStats(slot, freeNodePages, leafFree, freeLeafPages, nodeFree);
        EXPECT_EQ(leafKeys, count);
        EXPECT_EQ(freeNodePages, nodePages);
        EXPECT_EQ(freeLeafPages, leafPages);
        // Every page of the dump is counted once.
        Integer pages = 0;
        for (std::size_t at = dump.find("Page # "); at != AnsiString::npos; at = dump.find("Page # ", at + 1))
            ++pages;
        EXPECT_EQ(pages, nodePages + leafPages);
        const Int64 room = 1024 - 13;
        EXPECT_EQ(nodeBytes + nodeFree, nodePages * room);
        EXPECT_GT(leafFree, 0);
        EXPECT_LE(leafBytes + leafFree, leafPages * room);
    }
}

} // namespace

namespace {

// A declared primary index replaces the automatic one, built from the records (duplicates removed
// through the data-lost callback); deleting all indexes brings the automatic one back.
TEST_F(CursorTest, PrimaryIndexAddedAndAllIndexesDeleted) {
    TDataCursor& loose = use->NewCursor("loose", true);
    TTableStructure structure;
    structure.Fields = PeopleFields();
    loose.CreateTable(structure);
    std::vector<Byte> record(std::size_t(loose.RecordSize()));
    for (Integer id : {5, 3, 5, 9, 1}) {
        FillPerson(loose, record.data(), id, "p" + IntToStr(id), id);
        loose.AppendRecord(record.data());
    }
    TIndexDefinition secondary{};
    secondary.SetName("ByName");
    secondary.KeyFields[0] = fName;
    loose.AddSecondaryIndex(secondary);
    TIndexDefinition primary{};
    primary.KeyFields[0] = fID;
    // Without a callback the duplicate stops the build and nothing changes.
    EXPECT_EQ(CodeOf([&] { loose.AddPrimaryIndex(primary); }), VANTOR_KEYVIOL);
    EXPECT_TRUE(loose.GetIndexDefinition(0).KeyFields[0] == RecordIDFieldNumber);
    EXPECT_EQ(loose.GetRecordCount(), 5);
    std::vector<Byte> causes;
    loose.SetDataLostCallback([&](void*, Byte cause, const AnsiString&, bool&, bool& keepGoing) {
        causes.push_back(cause);
        keepGoing = true;
    }, nullptr);
    primary = TIndexDefinition{};
    primary.KeyFields[0] = fID;
    loose.AddPrimaryIndex(primary);
    EXPECT_EQ(causes, std::vector<Byte>{1});
    EXPECT_TRUE(loose.GetIndexDefinition(0).KeyFields[0] == fID); // a packed field: no reference to it
    EXPECT_EQ(loose.GetRecordCount(), 4);
    EXPECT_TRUE(loose.VerifyIndexes());
    std::vector<Integer> ids;
    loose.SetToBegin();
    while (loose.GetNextRecord(record.data()) == ResultOK)
        ids.push_back(IDOf(loose, record.data()));
    EXPECT_EQ(ids, (std::vector<Integer>{1, 3, 5, 9}));
    EXPECT_EQ(CodeOf([&] { loose.AddPrimaryIndex(primary); }), VANTOR_PRIMARYKEYREDEFINE);

    loose.DeleteAllIndexes();
    EXPECT_EQ(loose.GetIndexCount(), 0);
    EXPECT_TRUE(loose.GetIndexDefinition(0).KeyFields[0] == RecordIDFieldNumber);
    EXPECT_EQ(loose.GetRecordCount(), 4);
    EXPECT_TRUE(loose.VerifyIndexes());
    // The shared cursor of the fixture is not exclusive: index work is refused there.
    EXPECT_EQ(CodeOf([&] { cursor->DeleteAllIndexes(); }), VANTOR_NEEDEXCLACCESS);
}

// After every append the cursor stands on the new record as a search for it would stand: its place in
// the order, its neighbours both ways, in every order of keys, with leaves splitting on the way, unique
// and non-unique current indexes, a refused duplicate and a rollback in between; the indexes walked
// afresh after reopening hold exactly the stored records.
TEST_F(CursorTest, AppendsStandOnTheNewRecordInEveryKeyOrder) {
    enum TOrder { Ascending, Descending, Random };
    struct TCase {
        TOrder Order;
        Byte Slot; // 0 unique ID, 1 non-unique name, 2 unique (name, ID)
        bool InTransaction;
    } cases[] = {{Ascending, 0, true},  {Descending, 0, false}, {Random, 0, true}, {Random, 1, true},
                 {Descending, 2, true}, {Random, 2, false}};
    constexpr Integer count = 600; // leaves of a 1,024-byte page split many times over
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << c.Order << ", index " << int(c.Slot));
        cursor->CloseCursor();
        cursor->DeleteTable();
        TDataCursor& made = use->NewCursor("people", true);
        TTableStructure structure = PeopleStructure();
        structure.IndexPageSize = 1024;
        structure.Indexes.resize(3);
        structure.Indexes[2].SetName("ByNameID");
        structure.Indexes[2].KeyFields[0] = fName;
        structure.Indexes[2].KeyFields[1] = fID;
        structure.Indexes[2].CaseInsensitive = 1;
        structure.Indexes[2].Unique = 1;
        made.CreateTable(structure, false, false);
        made.Exclusive = false;
        made.OpenCursor();
        cursor = &made;
        cursor->SetIndexPos(c.Slot);

        std::vector<Integer> ids(count);
        for (Integer i = 0; i < count; ++i)
            ids[std::size_t(i)] = c.Order == Descending ? count - i : i + 1;
        if (c.Order == Random)
            std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
        // Names repeat (every 37th ID) and differ in case only, which the indexes fold.
        auto nameOf = [](Integer id) { return (id % 2 ? "Pupil" : "pUPIL") + Format("%.3d", {id % 37}); };
        // The order of each index over the model's IDs: a name's fold, then the ID.
        std::set<std::pair<Integer, Integer>> model; // (ID % 37 for slots 1 and 2 or 0, ID)
        auto entryOf = [&](Integer id) { return std::make_pair(c.Slot == 0 ? 0 : id % 37, id); };
        auto record = Record();
        auto append = [&](Integer id) {
            // A cursor at an end stays there when the new key lies beyond it: each append starts on a record.
            const bool first = model.empty();
            if (!first && cursor->GetCurrentRecord(record.data()) != ResultOK) {
                cursor->SetToBegin();
                ASSERT_EQ(cursor->GetNextRecord(record.data()), ResultOK);
            }
            FillPerson(*cursor, record.data(), id, nameOf(id), id);
            cursor->AppendRecord(record.data());
            model.insert(entryOf(id));
            if (first)
                return;
            ASSERT_EQ(cursor->GetCurrentRecord(record.data()), ResultOK);
            if (c.Slot == 1) { // a search on equal names may stand on any of them
                EXPECT_EQ(IDOf(*cursor, record.data()) % 37, id % 37);
                return;
            }
            ASSERT_EQ(IDOf(*cursor, record.data()), id);
            const auto at = model.find(entryOf(id));
            EXPECT_EQ(cursor->GetRecordNumber(), Integer(std::distance(model.begin(), at)) + 1);
            const Word next = cursor->GetNextRecord(record.data());
            EXPECT_EQ(next == ResultOK ? IDOf(*cursor, record.data()) : 0,
                      std::next(at) == model.end() ? 0 : std::next(at)->second);
            cursor->GetPriorRecord(record.data());
            const Word prior = cursor->GetPriorRecord(record.data());
            EXPECT_EQ(prior == ResultOK ? IDOf(*cursor, record.data()) : 0,
                      at == model.begin() ? 0 : std::prev(at)->second);
        };
        if (c.InTransaction)
            use->Database->StartTransaction(false);
        for (Integer i = 0; i < count / 2; ++i)
            append(ids[std::size_t(i)]);
        // A refused duplicate leaves nothing behind, and the appends go on from where the cursor stands.
        FillPerson(*cursor, record.data(), ids[0], "Someone", 0);
        EXPECT_EQ(CodeOf([&] { cursor->AppendRecord(record.data()); }), VANTOR_KEYVIOL);
        EXPECT_EQ(cursor->GetRecordCount(), count / 2);
        if (c.InTransaction) {
            use->Database->CommitTransaction(false, true);
            use->Database->StartTransaction(false);
        }
        for (Integer i = count / 2; i < count; ++i)
            append(ids[std::size_t(i)]);
        if (c.InTransaction) {
            // The second half rolled back; the first half is what stays, and then goes in again.
            use->Database->RollbackTransaction();
            for (Integer i = count / 2; i < count; ++i)
                model.erase(entryOf(ids[std::size_t(i)]));
            cursor->SetIndexPos(c.Slot);
            EXPECT_EQ(cursor->GetRecordCount(), count / 2);
            for (Integer i = count / 2; i < count; ++i)
                append(ids[std::size_t(i)]);
        }
        cursor->CloseCursor();
        cursor->OpenCursor();
        EXPECT_EQ(cursor->GetRecordCount(), count);
        EXPECT_TRUE(cursor->VerifyIndexes());
        for (Byte slot = 0; slot < 3; ++slot) {
            cursor->SetIndexPos(slot);
            cursor->SetToBegin();
            std::vector<std::pair<Integer, Integer>> walked;
            while (cursor->GetNextRecord(record.data()) == ResultOK) {
                const Integer id = IDOf(*cursor, record.data());
                EXPECT_EQ(NameOf(*cursor, record.data()), nameOf(id));
                walked.emplace_back(slot == 0 ? 0 : id % 37, id);
            }
            ASSERT_EQ(Integer(walked.size()), count) << int(slot);
            std::vector<std::pair<Integer, Integer>> expected;
            for (Integer id = 1; id <= count; ++id)
                expected.emplace_back(slot == 0 ? 0 : id % 37, id);
            std::sort(expected.begin(), expected.end());
            if (slot == 1) // equal names in any order
                for (std::size_t i = 0; i < walked.size(); ++i)
                    EXPECT_EQ(walked[i].first, expected[i].first) << i;
            else
                EXPECT_EQ(walked, expected) << int(slot);
        }
    }
}

// A trigger that writes a key before the new one after each append (through another cursor): the
// appending cursor still stands on its new record at its place counted with the trigger's records.
TEST_F(CursorTest, AppendStandsOnTheNewRecordAfterATriggerWroteKeysBeforeIt) {
    TDataCursor& other = use->NewCursor("people");
    other.NoTriggers = true;
    other.OpenCursor();
    auto spare = Record();
    use->Engine.SetTriggerCallback([&](Integer kind, TDataSession*, TDataDirectory*, TDataCursor* by, Integer,
                                       void* written, void*) {
        if (kind != 1 || by != cursor)
            return;
        FillPerson(other, spare.data(), IDOf(*cursor, static_cast<const Byte*>(written)) - 1, "by trigger", 0);
        other.AppendRecord(spare.data());
    });
    cursor->SetIndexPos(0);
    use->Database->StartTransaction(false);
    auto record = Record();
    for (Integer id = 2; id <= 400; id += 2) {
        FillPerson(*cursor, record.data(), id, "appended", 0);
        cursor->AppendRecord(record.data());
        if (id == 2) { // a cursor at an end stays there: stand on a record
            cursor->SetToBegin();
            cursor->GetNextRecord(record.data());
            continue;
        }
        ASSERT_EQ(cursor->GetCurrentRecord(record.data()), ResultOK);
        EXPECT_EQ(IDOf(*cursor, record.data()), id);
        EXPECT_EQ(cursor->GetRecordNumber(), id);
        ASSERT_EQ(cursor->GetPriorRecord(record.data()), ResultOK);
        EXPECT_EQ(IDOf(*cursor, record.data()), id - 1);
    }
    use->Database->CommitTransaction(false, true);
    use->Engine.SetTriggerCallback(nullptr);
    EXPECT_EQ(cursor->GetRecordCount(), 400);
    EXPECT_TRUE(cursor->VerifyIndexes());
}

// A range set for a move to its start numbers its records from the key that move stood on while its
// count waits; the numbers, bookmarks and count are those of the counted range, over ranges that start
// anywhere in the index's leaves, from either end, and after another cursor writes below and inside the
// range between two steps.
TEST_F(CursorTest, ARangeEnteredAtItsStartNumbersItsRecordsAsTheCountedRange) {
    for (Integer id = 2; id <= 1200; id += 2)
        Append(id, "n" + IntToStr(id));
    cursor->SetIndexPos(0);
    auto record = Record();
    std::vector<Byte> low(record.size(), 0), high(record.size(), 0);
    std::vector<Byte> mark(std::size_t(cursor->GetBookmarkSize()), 0), bookmark(mark.size(), 0);
    auto setRange = [&](Integer from, Integer to, bool refind) {
        cursor->ClearRecord(low.data());
        cursor->ClearRecord(high.data());
        cursor->PutField(fID, low.data(), &from);
        cursor->PutField(fID, high.data(), &to);
        cursor->SetRange(false, low.data(), 1, high.data(), 1, refind);
    };
    // The IDs read and the numbers the read's marks gave, forward from the start or back from the end.
    auto walk = [&](bool forward, std::vector<Integer>& ids, std::vector<Integer>& numbers) {
        forward ? cursor->SetToBegin() : cursor->SetToEnd();
        while ((forward ? cursor->GetNextRecord(record.data()) : cursor->GetPriorRecord(record.data())) ==
               ResultOK) {
            ids.push_back(IDOf(*cursor, record.data()));
            numbers.push_back(cursor->GetPositionMarks(mark.data(), -7));
            cursor->GetBookmark(bookmark.data());
            ASSERT_EQ(mark, bookmark);
            ASSERT_LE(ids.size(), 20u);
        }
    };
    for (Integer from = 1; from <= 1210; from += 3) {
        const Integer to = from + from % 23;
        SCOPED_TRACE(std::to_string(from) + ".." + std::to_string(to));
        std::vector<Integer> expectedIDs, expectedNumbers;
        for (Integer id = from + from % 2; id <= std::min<Integer>(to, 1200); id += 2) {
            expectedIDs.push_back(id);
            expectedNumbers.push_back(Integer(expectedIDs.size()));
        }
        for (const bool forward : {true, false}) {
            setRange(from, to, false);
            std::vector<Integer> ids, numbers;
            walk(forward, ids, numbers);
            if (!forward) {
                std::reverse(ids.begin(), ids.end());
                std::reverse(numbers.begin(), numbers.end());
            }
            EXPECT_EQ(ids, expectedIDs);
            EXPECT_EQ(numbers, expectedNumbers);
            EXPECT_EQ(cursor->GetRecordCount(), Integer(expectedIDs.size()));
        }
        // The numbers once the range is counted, and those of a range that found its record again.
        std::vector<Integer> ids, numbers;
        walk(true, ids, numbers);
        EXPECT_EQ(numbers, expectedNumbers);
        setRange(from, to, true);
        ids.clear(), numbers.clear();
        walk(true, ids, numbers);
        EXPECT_EQ(numbers, expectedNumbers);
    }

    // Another cursor writes below the range and inside it after the first step: the steps after it
    // number the records of the range as it now is.
    TDataCursor& other = use->NewCursor("people");
    other.OpenCursor();
    setRange(101, 121, false);
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(record.data()), ResultOK);
    EXPECT_EQ(cursor->GetPositionMarks(mark.data(), -7), 1);
    for (const Integer id : {51, 111}) {
        FillPerson(other, record.data(), id, "other", 0);
        other.AppendRecord(record.data());
    }
    const std::vector<Integer> nowIDs = {102, 104, 106, 108, 110, 111, 112, 114, 116, 118, 120};
    std::vector<Integer> ids, numbers, expectedNumbers;
    while (cursor->GetNextRecord(record.data()) == ResultOK) {
        ids.push_back(IDOf(*cursor, record.data()));
        numbers.push_back(cursor->GetPositionMarks(mark.data(), -7));
        ASSERT_LE(ids.size(), nowIDs.size());
    }
    for (const Integer id : ids)
        expectedNumbers.push_back(Integer(std::find(nowIDs.begin(), nowIDs.end(), id) - nowIDs.begin()) + 1);
    EXPECT_EQ(ids, std::vector<Integer>(nowIDs.begin() + 1, nowIDs.end()));
    EXPECT_EQ(numbers, expectedNumbers);
    EXPECT_EQ(cursor->GetRecordCount(), Integer(nowIDs.size()));

    // A record appended inside the range by the cursor itself, which stands on it: its number in the
    // range as it now is.
    setRange(201, 221, false);
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(record.data()), ResultOK);
    FillPerson(*cursor, record.data(), 205, "own", 0);
    cursor->AppendRecord(record.data());
    ASSERT_EQ(cursor->GetCurrentRecord(record.data()), ResultOK);
    EXPECT_EQ(IDOf(*cursor, record.data()), 205);
    EXPECT_EQ(cursor->GetPositionMarks(mark.data(), -7), 3);
    EXPECT_EQ(cursor->GetRecordCount(), 11);
    cursor->ResetRange();
    other.CloseCursor();
}

} // namespace

// A step forward straight after SetToBegin may take the first record that SetToBegin stood on and read.
// Whatever happens in between (a write by this cursor or by another one on the table, a move, another
// index, a range, a change of the first record's value), the step and the rest of the walk give what
// they give when a read in between (a look at the current record, which moves nothing) makes the step go
// down the index and read the record itself. FirstRecord gives what SetToBegin and the step give.
TEST_F(CursorTest, StepAfterSetToBeginSeesWhatHappenedInBetween) {
    using TAction = std::function<void(TDataCursor& walker, TDataCursor& other)>;
    auto person = [](TDataCursor& c, Integer id, const AnsiString& name) {
        std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
        FillPerson(c, record.data(), id, name, id);
        return record;
    };
    auto standOn = [](TDataCursor& c, Integer id) {
        std::vector<Byte> record(std::size_t(c.RecordSize()), 0);
        c.SetToBegin();
        while (c.GetNextRecord(record.data()) == ResultOK && IDOf(c, record.data()) != id) {
        }
        return record;
    };
    const std::vector<std::pair<const char*, TAction>> actions = {
        {"nothing", [](TDataCursor&, TDataCursor&) {}},
        {"own append of a new first key",
         [&](TDataCursor& w, TDataCursor&) {
             auto r = person(w, 5, "eve");
             w.AppendRecord(r.data());
         }},
        {"own append, cursor left where it was",
         [&](TDataCursor& w, TDataCursor&) {
             auto r = person(w, 5, "eve");
             w.AppendRecord(r.data(), false);
         }},
        {"other cursor appends a new first key",
         [&](TDataCursor&, TDataCursor& o) {
             auto r = person(o, 5, "eve");
             o.AppendRecord(r.data());
         }},
        {"other cursor deletes the first record",
         [&](TDataCursor&, TDataCursor& o) {
             auto r = standOn(o, 10);
             o.DeleteRecord(r.data());
         }},
        {"other cursor renames the first record",
         [&](TDataCursor&, TDataCursor& o) {
             auto r = standOn(o, 10);
             ASSERT_EQ(o.GetCurrentRecord(r.data(), true), ResultOK);
             o.PutField(fName, r.data(), "renamed");
             o.ModifyRecord(r.data());
         }},
        {"other cursor moves the first key to the end",
         [&](TDataCursor&, TDataCursor& o) {
             auto r = standOn(o, 10);
             ASSERT_EQ(o.GetCurrentRecord(r.data(), true), ResultOK);
             const Integer id = 99;
             o.PutField(fID, r.data(), &id);
             o.ModifyRecord(r.data());
         }},
        {"other index", [](TDataCursor& w, TDataCursor&) { w.SetIndexName("ByName"); }},
        {"range",
         [&](TDataCursor& w, TDataCursor&) {
             auto low = person(w, 20, ""), high = person(w, 40, "");
             w.SetRange(false, low.data(), 1, high.data(), 1);
         }},
        {"record number", [](TDataCursor& w, TDataCursor&) { w.SetToRecordNumber(3); }},
        {"end", [](TDataCursor& w, TDataCursor&) { w.SetToEnd(); }},
        {"step back", [](TDataCursor& w, TDataCursor&) {
             std::vector<Byte> r(std::size_t(w.RecordSize()), 0);
             w.GetPriorRecord(r.data());
         }},
        {"filters dropped", [](TDataCursor& w, TDataCursor&) { w.DropAllFilters(); }},
    };
    // The walk after the action: each step's answer, ID and name.
    auto walk = [](TDataCursor& w, bool first) {
        std::vector<std::tuple<Word, Integer, AnsiString>> seen;
        std::vector<Byte> r(std::size_t(w.RecordSize()), 0);
        for (int i = 0; i < 8; ++i) {
            const Word code = first && i == 0 ? w.FirstRecord(r.data()) : w.GetNextRecord(r.data());
            seen.emplace_back(code, IDOf(w, r.data()), NameOf(w, r.data()));
            if (code != ResultOK)
                break;
        }
        return seen;
    };
    int table = 0;
    for (const auto& [what, action] : actions) {
        SCOPED_TRACE(what);
        std::vector<std::tuple<Word, Integer, AnsiString>> answers[2];
        for (int reference = 0; reference < 2; ++reference) {
            TDataCursor& w = Create("begun" + IntToStr(++table), 1024);
            // Names in the other order than the IDs: the name index starts at the last ID.
            for (Integer id = 10; id <= 50; id += 10) {
                auto r = person(w, id, "name" + IntToStr(100 - id));
                w.AppendRecord(r.data());
            }
            TDataCursor& o = use->NewCursor("begun" + IntToStr(table));
            o.OpenCursor();
            w.SetToBegin();
            if (reference) {
                std::vector<Byte> r(std::size_t(w.RecordSize()), 0);
                EXPECT_EQ(w.GetCurrentRecord(r.data()), VANTOR_BOF);
            }
            action(w, o);
            answers[reference] = walk(w, false);
            EXPECT_FALSE(answers[reference].empty());
        }
        EXPECT_EQ(answers[0], answers[1]);
    }
    // FirstRecord: the walk from the first record, on the table and after every record is deleted.
    TDataCursor& w = Create("first", 1024);
    std::vector<Byte> r(std::size_t(w.RecordSize()), 0);
    EXPECT_EQ(w.FirstRecord(r.data()), VANTOR_EOF);
    EXPECT_TRUE(w.Bof() && w.Eof());
    for (Integer id = 30; id >= 10; id -= 10) {
        auto p = person(w, id, "name" + IntToStr(id));
        w.AppendRecord(p.data());
    }
    const auto fromFirst = walk(w, true);
    w.SetToBegin();
    EXPECT_EQ(fromFirst, walk(w, false));
    ASSERT_EQ(fromFirst.size(), 4u);
    EXPECT_EQ(std::get<1>(fromFirst[0]), 10);
    EXPECT_EQ(std::get<0>(fromFirst[3]), VANTOR_EOF);
    EXPECT_EQ(w.FirstRecord(r.data()), ResultOK);
    EXPECT_FALSE(w.Bof() || w.Eof());
    EXPECT_EQ(w.GetRecordNumber(), 1);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(w.FirstRecord(r.data()), ResultOK);
        w.DeleteRecord(r.data(), false);
    }
    EXPECT_EQ(w.FirstRecord(r.data()), VANTOR_EOF);
    EXPECT_EQ(w.GetRecordCount(), 0);
}

// A failed write goes to the engine's error hook with its kind (0 insert, 1 update, 3 delete): an answer of
// retry runs the whole write again from its before-trigger with the buffer as the hook left it, abort ends
// in a silent abort that stores nothing, and fail raises the write's own error.
TEST_F(CursorTest, TheErrorHookRetriesAbortsOrFailsAWrite) {
    Append(1, "alice", 10);
    Append(2, "bob", 20);
    std::vector<Integer> befores, errors;
    Byte answer = 0;
    Integer fixedID = 0;
    use->Engine.SetTriggerCallback([&](Integer kind, TDataSession*, TDataDirectory*, TDataCursor* by, Integer,
                                       void*, void*) {
        if (by == cursor && kind % 2 == 0)
            befores.push_back(kind);
    });
    use->Engine.SetErrorCallback([&](Integer kind, TDataSession* session, TDataDirectory* database,
                                     TDataCursor* by, Integer, void* buffer, const std::exception& error,
                                     Byte& action) {
        EXPECT_EQ(session, &cursor->Session());
        EXPECT_EQ(database, use->Database);
        EXPECT_EQ(by, cursor);
        EXPECT_EQ(action, 0);
        errors.push_back(kind);
        const auto* engineError = dynamic_cast<const EVANTOREngineError*>(&error);
        EXPECT_TRUE(engineError != nullptr);
        action = answer;
        // A retry after the hook mended the buffer's key.
        if (answer == 2 && fixedID != 0) {
            cursor->PutField(fID, static_cast<Byte*>(buffer), &fixedID);
            fixedID = 0;
        }
    });
    auto record = Record();
    struct TCase {
        const char* What;
        Byte Answer;
        Integer FixedID;
        Word Code;       // what the append raises
        bool Aborted;    // a silent abort
        Integer Count;   // records afterwards
        Integer Befores; // before-insert triggers run
    } cases[] = {
        {"fail", 0, 0, VANTOR_KEYVIOL, false, 2, 1},
        {"abort", 1, 0, 0, true, 2, 1},
        {"retry", 2, 3, 0, false, 3, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        befores.clear();
        errors.clear();
        answer = c.Answer;
        fixedID = c.FixedID;
        FillPerson(*cursor, record.data(), 2, "duplicate", 0);
        bool aborted = false;
        const Word code = CodeOf([&] {
            try {
                cursor->AppendRecord(record.data());
            } catch (const EAbort&) {
                aborted = true;
            }
        });
        EXPECT_EQ(code, c.Code);
        EXPECT_EQ(aborted, c.Aborted);
        EXPECT_EQ(cursor->GetRecordCount(), c.Count);
        EXPECT_EQ(errors, std::vector<Integer>{0});
        EXPECT_EQ(Integer(befores.size()), c.Befores);
    }
    EXPECT_EQ(ScanIDs(), (std::vector<Integer>{1, 2, 3}));

    // A change that would duplicate a key is kind 1; a deletion of a record another cursor changed, kind 3.
    answer = 0;
    errors.clear();
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(record.data()), ResultOK);
    ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), ResultOK);
    const Integer taken = 2;
    cursor->PutField(fID, record.data(), &taken);
    EXPECT_EQ(CodeOf([&] { cursor->ModifyRecord(record.data()); }), VANTOR_KEYVIOL);
    cursor->CancelRecord();
    TDataCursor& other = use->NewCursor("people");
    other.OpenCursor();
    auto changed = Record();
    other.SetToBegin();
    ASSERT_EQ(other.GetNextRecord(changed.data()), ResultOK);
    ASSERT_EQ(other.GetCurrentRecord(changed.data(), true), ResultOK);
    cursor->GetCurrentRecord(record.data());
    other.PutField(fName, changed.data(), "changed");
    other.ModifyRecord(changed.data());
    EXPECT_EQ(CodeOf([&] { cursor->DeleteRecord(record.data()); }), VANTOR_KEYORRECDELETED);
    EXPECT_EQ(errors, (std::vector<Integer>{1, 3}));
    use->Engine.SetErrorCallback(nullptr);
    use->Engine.SetTriggerCallback(nullptr);
    EXPECT_EQ(ScanIDs(), (std::vector<Integer>{1, 2, 3}));
    EXPECT_TRUE(cursor->VerifyIndexes());
}

// The checks of a new structure complete what they accept: names trimmed and cut to 60 characters,
// sizes of unsized types cleared, page and block sizes rounded up to multiples of 8, key sizes of the
// indexes; and refuse wide texts over 256 characters, key sizes over a third of a page, and a gap in
// an index's fields.
TEST_F(CursorTest, StructureChecksCompleteWhatTheyAccept) {
    TDataCursor& c = use->NewCursor("checked", true);
    const std::string seventy(70, 'n');
    TTableStructure s;
    s.Fields = {MakeFieldDefinition(1, "  ID  ", ntInteger, 0, 10), MakeFieldDefinition(2, seventy, ntString, 0, 20),
                MakeFieldDefinition(3, "Wide", ntString, sbWide, 256), MakeFieldDefinition(4, "Note", ntBlob)};
    s.Indexes.resize(2);
    s.Indexes[1].SetName("ByID");
    s.Indexes[1].KeyFields[0] = 1;
    s.IndexPageSize = 1020;
    s.BlobBlockSize = 60;
    ASSERT_EQ(CodeOf([&] { c.CreateTable(s, false, true); }), 0);
    EXPECT_EQ(c.GetFieldDefinitionByPos(1).Name(), "ID");
    EXPECT_EQ(c.GetFieldDefinitionByPos(1).DeclaredSize, 0);
    EXPECT_EQ(c.GetFieldDefinitionByPos(2).Name(), seventy.substr(0, 60));
    EXPECT_EQ(c.GetIndexPageSize(), 1024);
    EXPECT_EQ(c.GetBlobBlockSize(), 64);
    // The primary index without fields is the record ID's (4 bytes and a flag); a secondary index on one
    // integer that is not unique: 4 + 1 and the 4 bytes of the record ID.
    EXPECT_EQ(Word(c.GetIndexDefinition(0).KeySize), 5); // a packed field: read by value
    EXPECT_EQ(Word(c.GetIndexDefinition(1).KeySize), 9);
    c.CloseCursor();

    // Unique keys of up to (page size - 13) / 3 bytes; a non-unique key's 4 bytes come after the check.
    struct TKeyCase {
        Integer Page;
        Word Size; // a string of declared size n takes n + 2 bytes in a key
        bool Unique;
        Word Code;
    } keys[] = {{4096, 1359, true, 0},           {4096, 1360, true, VANTOR_INVALIDKEY},
                {16384, 4104, true, 0},          {16384, 4105, true, VANTOR_INVALIDKEY},
                {4096, 1359, false, 0},          {1024, 336, false, VANTOR_INVALIDKEY}};
    for (const TKeyCase& k : keys) {
        SCOPED_TRACE(testing::Message() << k.Page << " " << k.Size << " " << k.Unique);
        TTableStructure t;
        t.Fields = {MakeFieldDefinition(1, "ID", ntInteger), MakeFieldDefinition(2, "Text", ntString, 0, 512)};
        t.Fields[1].DeclaredSize = std::min<Word>(k.Size, 512);
        if (k.Size > 512) { // wider keys from several fields
            t.Fields.push_back(MakeFieldDefinition(3, "More", ntString, 0, 512));
            t.Fields.push_back(MakeFieldDefinition(4, "Rest", ntString, 0, 512));
            t.Fields.push_back(MakeFieldDefinition(5, "Tail", ntString, 0, 512));
            t.Fields.push_back(MakeFieldDefinition(6, "End", ntString, 0, 512));
            t.Fields.push_back(MakeFieldDefinition(7, "Last", ntString, 0, 512));
            t.Fields.push_back(MakeFieldDefinition(8, "Final", ntString, 0, 512));
            t.Fields.push_back(MakeFieldDefinition(9, "Odd", ntString, 0, 512));
        }
        t.Indexes.resize(2);
        t.Indexes[1].SetName("Wide");
        t.Indexes[1].Unique = k.Unique;
        // The key of the listed fields: n + 2 bytes each.
        Integer left = k.Size + 2, position = 0;
        for (Word number = 2; left > 0 && number <= Word(t.Fields.size()); ++number) {
            const Integer width = std::min(left, 514);
            t.Fields[std::size_t(number - 1)].DeclaredSize = Word(std::max(width - 2, 1));
            t.Indexes[1].KeyFields[position++] = number;
            left -= width;
        }
        t.IndexPageSize = k.Page;
        EXPECT_EQ(CodeOf([&] { c.CreateTable(t, true, false); }), k.Code);
    }

    // Refusals: a wide text of 300 characters, and index fields 3, 0, 5, reported with the number 0.
    TTableStructure wide;
    wide.Fields = {MakeFieldDefinition(1, "Wide", ntString, sbWide, 300)};
    EXPECT_EQ(CodeOf([&] { c.CreateTable(wide, true, false); }), VANTOR_INVALIDFLDTYPE);
    TTableStructure gap;
    gap.Fields = PeopleFields();
    gap.Fields.push_back(MakeFieldDefinition(5, "Extra", ntInteger));
    gap.Indexes.resize(2);
    gap.Indexes[1].SetName("Gap");
    gap.Indexes[1].KeyFields[0] = 3;
    gap.Indexes[1].KeyFields[1] = 0;
    gap.Indexes[1].KeyFields[2] = 5;
    try {
        c.CreateTable(gap, true, false);
        ADD_FAILURE() << "a gap in the index fields was accepted";
    } catch (const EVANTOREngineError& e) {
        EXPECT_EQ(e.ErrorCode(), VANTOR_INVALIDIDXDESC);
        EXPECT_NE(e.Message().find("'0'"), std::string::npos) << e.Message();
    }
}

// The ends of the index: before the first record the cursor stands on the first key with BOF set, after
// the last on the last key with EOF set; record numbers 0 and count + 1 go past the ends, and a nearest
// search beyond the last key stays on the last key with EOF set.
TEST_F(CursorTest, MovesPastTheEndsStandOnTheEndKeys) {
    for (Integer id = 1; id <= 5; ++id)
        Append(id * 10, "name" + IntToStr(id));
    auto record = Record();
    cursor->SetToBegin();
    EXPECT_TRUE(cursor->Bof() && !cursor->Eof());
    EXPECT_EQ(cursor->GetRecordNumber(), 1);
    cursor->SetToEnd();
    EXPECT_TRUE(cursor->Eof() && !cursor->Bof());
    EXPECT_EQ(cursor->GetRecordNumber(), 5);
    EXPECT_FALSE(cursor->SetToRecordNumber(0));
    EXPECT_TRUE(cursor->Bof());
    EXPECT_EQ(cursor->GetNextRecord(record.data()), ResultOK);
    EXPECT_EQ(IDOf(*cursor, record.data()), 10);
    EXPECT_FALSE(cursor->SetToRecordNumber(6));
    EXPECT_TRUE(cursor->Eof());
    EXPECT_EQ(cursor->GetPriorRecord(record.data()), ResultOK);
    EXPECT_EQ(IDOf(*cursor, record.data()), 50);
    auto search = Record();
    FillPerson(*cursor, search.data(), 99, "", 0);
    EXPECT_FALSE(cursor->Find(false, search.data(), 0, true, 0, nullptr));
    EXPECT_TRUE(cursor->Eof());
    EXPECT_EQ(cursor->GetRecordNumber(), 5);
    EXPECT_EQ(cursor->GetPriorRecord(record.data()), ResultOK);
    EXPECT_EQ(IDOf(*cursor, record.data()), 50);
}
