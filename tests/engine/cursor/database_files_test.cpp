// A text file of an export or import, or a backup file, named as one of a database's own files is refused
// before anything is written: the tables' files (also one a new table would have), what a switch or an
// upgrade keeps beside a table, and the lock file, in the database's folder or in any other folder that
// holds a lock file. A new file, and a table file's name in a folder no database uses, are written as
// before.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "cursor_support.h"
#include "engine/cursor/database_files.h"

using namespace cursor_test;

namespace {

enum : Integer { nID = 1, nMemo };

// Every file of the folder with its bytes.
std::map<std::string, std::string> FolderBytes(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = FileBytes(entry.path().string());
    return files;
}

class DatabaseFiles : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"data", "plain", "second"})
            std::filesystem::create_directories(folder.Path() + sub);
        use = std::make_unique<TDatabaseUse>(Data());
        // Notes: a memo field, so that the table has a BLOB file too.
        TTableStructure structure;
        structure.Fields = {MakeFieldDefinition(nID, "ID", ntInteger), MakeFieldDefinition(nMemo, "Memo", ntBlob, sbMemo)};
        structure.Indexes.resize(1);
        structure.Indexes[0].KeyFields[0] = nID;
        TDataCursor& notes = use->NewCursor("Notes", true);
        notes.CreateTable(structure);
        std::vector<Byte> record(std::size_t(notes.RecordSize()));
        for (Integer id = 1; id <= 3; ++id) {
            notes.InitRecord(record.data());
            notes.PutField(nID, record.data(), &id);
            const std::string memo = "note " + std::to_string(id);
            notes.OpenBlob(nMemo, record.data(), BlobOpenReadWrite);
            notes.PutBlob(nMemo, record.data(), 0, memo.data(), Integer(memo.size()));
            notes.AppendRecord(record.data());
            notes.FreeAllBlobs(true);
        }
        notes.CloseCursor();
        TDataCursor& people = use->NewCursor("People", true);
        TTableStructure peopleStructure = PeopleStructure();
        people.CreateTable(peopleStructure);
        for (Integer id = 1; id <= 2; ++id) {
            std::vector<Byte> person(std::size_t(people.RecordSize()));
            FillPerson(people, person.data(), id, "P" + std::to_string(id), id * 1.5);
            people.AppendRecord(person.data());
        }
        people.CloseCursor();
        // A second database whose folder holds its lock file.
        second = use->Session->OpenDataDirectory("Second", folder.Path() + "second", false);
        TDataCursor& other = *new TDataCursor(*second);
        other.SetTableName("Kept");
        other.Exclusive = true;
        other.CreateTable(peopleStructure);
        other.CloseCursor();
        cursor = &use->NewCursor("People", true);
        cursor->OpenCursor();
        for (Integer i = 1; i <= cursor->FieldCount(); ++i)
            fields.push_back(&cursor->GetFieldDefinitionByPos(i));
    }
    void TearDown() override { use.reset(); }

    std::string Data() const { return folder.Path() + "data/"; }
    Word Export(const std::string& name) {
        return CodeOf([&] { cursor->ExportTable(name.c_str(), ',', fields, "yyyy-mm-dd", "hh:nn:ss", '.', true); });
    }
    Word Import(const std::string& name) {
        return CodeOf([&] { cursor->ImportTable(name.c_str(), ',', fields, "yyyy-mm-dd", "hh:nn:ss", '.', true); });
    }
    Word Backup(const std::string& name) {
        return CodeOf([&] { use->Database->Backup(name.c_str(), "", 0, {"People"}, false, false); });
    }

    TTempFolder folder{"tarvelix-database-files"};
    std::unique_ptr<TDatabaseUse> use;
    TDataDirectory* second = nullptr;
    TDataCursor* cursor = nullptr;
    std::vector<const TFieldDefinition*> fields;
};

TEST_F(DatabaseFiles, ExportImportAndBackupRefuseTheFilesOfADatabase) {
    std::filesystem::create_symlink(Data() + "Notes.dat", folder.Path() + "plain/link.txt");
    std::filesystem::create_symlink(Data() + "Later.dat", folder.Path() + "plain/dangling.txt");
    const std::string refused[] = {
        Data() + "Notes.dat", Data() + "Notes.idx", Data() + "Notes.blb", Data() + "Notes.jnl",
        Data() + "NOTES.DAT", Data() + "vantor.lck", Data() + "VANTOR.LCK",
        // Names a table would have: a new one's files, a backup or upgrade copy, a switch's files.
        Data() + "Later.dat", Data() + "Notes.dbk", Data() + "Notes.iup", Data() + "Notes.swt", Data() + "Notes.snd",
        // Through a link, also one to a file not made yet; by a relative way into the folder.
        folder.Path() + "plain/link.txt", folder.Path() + "plain/dangling.txt", folder.Path() + "plain/../data/Notes.idx",
        // The files of another database: its folder holds a lock file.
        folder.Path() + "second/Kept.dat", folder.Path() + "second/vantor.lck"};
    const auto before = FolderBytes(Data());
    const auto secondBefore = FolderBytes(folder.Path() + "second");
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Export(name), VANTOR_OSEACCES);
        EXPECT_EQ(Import(name), VANTOR_OSEACCES);
        EXPECT_EQ(Backup(name), VANTOR_OSEACCES);
    }
    EXPECT_EQ(FolderBytes(Data()), before);
    EXPECT_EQ(FolderBytes(folder.Path() + "second"), secondBefore);
    EXPECT_FALSE(std::filesystem::exists(Data() + "Later.dat"));

    // The notes read as they were written.
    TDataCursor& notes = use->NewCursor("Notes");
    notes.OpenCursor();
    EXPECT_EQ(notes.GetRecordCount(), 3);
    std::vector<Byte> record(std::size_t(notes.RecordSize()));
    notes.SetToBegin();
    ASSERT_EQ(notes.GetNextRecord(record.data()), ResultOK);
    char memo[16] = {};
    notes.OpenBlob(nMemo, record.data(), BlobOpenRead);
    notes.GetBlob(nMemo, record.data(), 0, memo, 6);
    EXPECT_STREQ(memo, "note 1");
    notes.FreeAllBlobs(true);
    notes.CloseCursor();
}

TEST_F(DatabaseFiles, NewFilesAndTableNamesOutsideAnyDatabaseAreWrittenAsBefore) {
    for (const std::string& name : {Data() + "people.txt", folder.Path() + "plain/Notes.dat"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Export(name), 0);
        EXPECT_EQ(FileBytes(name), "ID,Name,Amount,Born\r\n1,\"P1\",1.5,\r\n2,\"P2\",3,\r\n");
    }
    EXPECT_EQ(Backup(folder.Path() + "plain/people.bkp"), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "plain/people.bkp"));
    EXPECT_EQ(CodeOf([&] { cursor->EmptyTable(); }), 0);
    EXPECT_EQ(Import(Data() + "people.txt"), 0);
    EXPECT_EQ(cursor->GetRecordCount(), 2);
}

TEST(DatabaseFileNames, TableAndLockFileNamesByTheEnginesExtensions) {
    TDataEngine engine;
    engine.LockFileName = "school.lck";
    engine.TableDataExtension = ".tbl";
    struct TCase {
        const char* Name;
        bool Database;
    } cases[] = {{"a.tbl", true},     {"A.TBL", true},     {"a.idx", true},    {"a.blb", true},
                 {"a.jnl", true},     {"a.bbk", true},     {"a.dup", true},    {"a.swp", true},
                 {"a.sob", true},     {"school.lck", true}, {"SCHOOL.LCK.4242.tmp", true},
                 {"a.dat", true}, // the temporary tables' extension stays ".dat"
                 {"a.txt", false},    {"a", false},        {"school.lckx", false}, {"vantor.lck", false},
                 {"a.tbl.txt", false}};
    for (const TCase& c : cases)
        EXPECT_EQ(IsDatabaseFileName(engine, c.Name), c.Database) << c.Name;
}

} // namespace
