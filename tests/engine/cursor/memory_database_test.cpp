// The in-memory database: its tables live in the engine's memory files, shared by the sessions of the
// process until they are deleted or the engine is reset, and nothing reaches the disk.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "cursor_support.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/sysutils.h"

using namespace cursor_test;

namespace {

class MemoryDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        // The current folder is where a disk table would go; it must stay empty.
        ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
        use = std::make_unique<TDatabaseUse>(folder.Path());
        memory = use->Session->OpenDataDirectory("memory", "", false);
    }
    void TearDown() override { use.reset(); }

    TDataCursor& NewCursor(TDataDirectory& database, const AnsiString& table, bool exclusive = false) {
        auto* cursor = new TDataCursor(database);
        cursor->SetTableName(table);
        cursor->Exclusive = exclusive;
        return *cursor;
    }
    static void Append(TDataCursor& c, Integer id) {
        std::vector<Byte> record(std::size_t(c.RecordSize()));
        FillPerson(c, record.data(), id, "person" + IntToStr(id), id);
        c.AppendRecord(record.data());
    }

    TTempFolder folder;
    std::unique_ptr<TDatabaseUse> use;
    TDataDirectory* memory = nullptr;
};

TEST_F(MemoryDatabase, TablesLiveInMemoryAcrossSessions) {
    EXPECT_TRUE(memory->GetInMemory());
    EXPECT_EQ(memory->Path(), "");
    EXPECT_FALSE(memory->ReadOnly());
    TDataCursor& creator = NewCursor(*memory, "people", true);
    TTableStructure structure = PeopleStructure();
    creator.CreateTable(structure, false, false);
    TDataCursor& c = NewCursor(*memory, "people");
    c.OpenCursor();
    for (Integer id = 1; id <= 25; ++id)
        Append(c, id);
    // A second cursor shares the table and sees the records through the index.
    TDataCursor& reader = NewCursor(*memory, "people");
    reader.OpenCursor();
    reader.SetIndexName("ByName");
    EXPECT_EQ(reader.GetRecordCount(), 25);
    EXPECT_TRUE(reader.VerifyIndexes());

    TStringList names;
    memory->ListTableNames(names);
    ASSERT_EQ(names.Count(), 1);
    EXPECT_TRUE(SameText(names.Strings(0), "people"));
    EXPECT_TRUE(memory->DataTableExists("people", false, false));
    EXPECT_FALSE(memory->DataTableExists("nothing", false, false));
    // The disk database of the same folder knows nothing of it.
    EXPECT_FALSE(use->Database->DataTableExists("people", false, false));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "people.dat"));

    // Closed and opened again by another session of the process, the table is still there.
    use->Session->CloseDataDirectory(memory);
    TDataSession other(use->Engine);
    TDataDirectory* again = other.OpenDataDirectory("Memory", "", false);
    TDataCursor& later = NewCursor(*again, "people");
    later.OpenCursor();
    EXPECT_EQ(later.GetRecordCount(), 25);
    std::vector<Byte> record(std::size_t(later.RecordSize()));
    later.SetToEnd();
    ASSERT_EQ(later.GetPriorRecord(record.data()), ResultOK);
    EXPECT_EQ(IDOf(later, record.data()), 25);
    later.CloseCursor();

    // Transactions work on memory tables as on disk ones.
    later.OpenCursor();
    again->StartTransaction(false);
    Append(later, 26);
    again->RollbackTransaction();
    later.Refresh();
    EXPECT_EQ(later.GetRecordCount(), 25);
    later.CloseCursor();

    TDataCursor& deleter = NewCursor(*again, "people");
    deleter.DeleteTable();
    EXPECT_FALSE(again->DataTableExists("people", false, false));
}

} // namespace
