// Writes that fail after they began changing the table, where the table's buffers also hold earlier
// changes: inside a transaction (the table refuses writes and the commit until the rollback) and on an
// exclusive table (the earlier writes survive, the failed one leaves nothing).

#include <gtest/gtest.h>

#include <cstring>

#include "cursor_support.h"
#include "platform/rtl/sysutils.h"

using namespace cursor_test;

namespace {

class WriteFailure : public ::testing::Test {
protected:
    void SetUp() override {
        use = std::make_unique<TDatabaseUse>(folder.Path());
        TDataCursor& creator = use->NewCursor("people", true);
        TTableStructure structure = PeopleStructure();
        structure.IndexPageSize = 1024;
        creator.CreateTable(structure, false, false);
    }
    void TearDown() override { use.reset(); }

    TDataCursor& Open(bool exclusive) {
        TDataCursor& c = use->NewCursor("people", exclusive);
        c.OpenCursor();
        return c;
    }
    static void Append(TDataCursor& c, Integer id) {
        std::vector<Byte> record(std::size_t(c.RecordSize()));
        FillPerson(c, record.data(), id, "person" + IntToStr(id), id);
        c.AppendRecord(record.data());
    }
    // Fails the next write at the named step, once.
    static void FailAt(TDataCursor& c, const char* step) {
        auto armed = std::make_shared<bool>(true);
        c.WriteProbe = [armed, step](const char* at) {
            if (*armed && std::strcmp(at, step) == 0) {
                *armed = false;
                throw EInOutError("disk full");
            }
        };
    }
    // Runs one of the three writes on the record with ID 3 (append: a new record).
    static void Write(TDataCursor& c, int kind) {
        std::vector<Byte> record(std::size_t(c.RecordSize()));
        if (kind == 0) {
            FillPerson(c, record.data(), 500, "new", 1);
            c.AppendRecord(record.data());
            return;
        }
        std::vector<Byte> search(record.size());
        FillPerson(c, search.data(), 3, "", 0);
        ASSERT_TRUE(c.Find(false, search.data(), 0, false, 0, record.data()));
        if (kind == 1) {
            c.GetCurrentRecord(record.data(), true);
            c.PutField(fName, record.data(), "changed");
            c.ModifyRecord(record.data());
        } else {
            c.DeleteRecord(record.data());
        }
    }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
};

// Every kind of write, failing at each of its steps inside a transaction: the table refuses the next
// write and the commit with the failure's code; the rollback leaves the table as before the
// transaction and takes writes again.
TEST_F(WriteFailure, InsideATransactionTheTableNeedsARollback) {
    TDataCursor& c = Open(false);
    for (Integer i = 1; i <= 40; ++i)
        Append(c, i);
    const std::string data = folder.Path() + "people.dat", index = folder.Path() + "people.idx";
    const std::string dataBefore = FileBytes(data), indexBefore = FileBytes(index);
    const struct {
        int kind;
        const char* step;
    } cases[] = {{0, "record"}, {0, "index"}, {1, "record"}, {1, "index"}, {2, "index"}, {2, "record"}};
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.kind) + test.step);
        use->Database->StartTransaction(false);
        Append(c, 100); // an earlier change of the same transaction
        FailAt(c, test.step);
        EXPECT_THROW(Write(c, test.kind), EInOutError);
        c.WriteProbe = nullptr;
        c.CancelRecord();
        const Word code = CodeOf([&] { Append(c, 101); });
        EXPECT_NE(code, 0);
        EXPECT_EQ(CodeOf([&] { use->Database->CommitTransaction(false, true); }), code);
        EXPECT_TRUE(use->Database->InTransaction());
        use->Database->RollbackTransaction();
        EXPECT_TRUE(FileBytes(data) == dataBefore);
        EXPECT_TRUE(FileBytes(index) == indexBefore);
        c.Refresh();
        EXPECT_EQ(c.GetRecordCount(), 40);
        EXPECT_TRUE(c.VerifyIndexes());
    }
    // A failed check changes nothing, so it leaves the transaction usable.
    use->Database->StartTransaction(false);
    Append(c, 100);
    EXPECT_EQ(CodeOf([&] { Append(c, 100); }), VANTOR_KEYVIOL);
    Append(c, 101);
    use->Database->CommitTransaction(false, true);
    EXPECT_EQ(c.GetRecordCount(), 42);
    EXPECT_TRUE(c.VerifyIndexes());
}

// A restricted transaction marks only the table that failed; the commit is refused before any table
// is written.
TEST_F(WriteFailure, ARestrictedTransactionCommitsNothingAfterAFailedWrite) {
    TDataCursor& creator = use->NewCursor("other", true);
    TTableStructure structure = PeopleStructure();
    creator.CreateTable(structure, false, false);
    TDataCursor& people = Open(false);
    TDataCursor& other = use->NewCursor("other");
    other.OpenCursor();
    use->Database->StartTransaction(false, {"people", "other"});
    Append(other, 1);
    Append(people, 1);
    FailAt(people, "index");
    EXPECT_THROW(Append(people, 2), EInOutError);
    EXPECT_NE(CodeOf([&] { use->Database->CommitTransaction(false, true); }), 0);
    use->Database->RollbackTransaction();
    other.Refresh();
    people.Refresh();
    EXPECT_EQ(other.GetRecordCount(), 0);
    EXPECT_EQ(people.GetRecordCount(), 0);
}

// On an exclusive table the earlier writes, still in memory, survive a failed write; the failed one
// leaves nothing behind in memory or in the files.
TEST_F(WriteFailure, OnAnExclusiveTableEarlierWritesSurvive) {
    TDataCursor& c = Open(true);
    for (int kind = 0; kind < 3; ++kind) {
        for (const char* step : {"record", "index"}) {
            SCOPED_TRACE(std::to_string(kind) + step);
            for (Integer i = 1; i <= 40; ++i)
                Append(c, i);
            FailAt(c, step);
            EXPECT_THROW(Write(c, kind), EInOutError);
            c.WriteProbe = nullptr;
            c.CancelRecord();
            EXPECT_EQ(c.GetRecordCount(), 40);
            EXPECT_TRUE(c.VerifyIndexes());
            std::vector<Byte> record(std::size_t(c.RecordSize())), search(record.size());
            FillPerson(c, search.data(), 3, "", 0);
            ASSERT_TRUE(c.Find(false, search.data(), 0, false, 0, record.data()));
            EXPECT_EQ(NameOf(c, record.data()), "person3");
            // Written out and read back by a fresh open, the table is the same.
            c.CloseCursor();
            c.OpenCursor();
            EXPECT_EQ(c.GetRecordCount(), 40);
            EXPECT_TRUE(c.VerifyIndexes());
            // Empty it for the next case.
            while (c.GetRecordCount() > 0) {
                c.SetToBegin();
                c.GetNextRecord(record.data());
                c.DeleteRecord(record.data());
            }
            EXPECT_EQ(c.GetRecordCount(), 0);
        }
    }
}

} // namespace
