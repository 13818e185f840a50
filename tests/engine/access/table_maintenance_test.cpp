// Table maintenance through the table component: verification and repair of a damaged table with their
// progress and log events, emptying, copying, optimising, delimited-text export and import checked with
// Python's csv, and the table information read from a closed table.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "access_support.h"
#include "engine/cursor/script_support.h"
#include "engine/storage/engine_errors.h"
#include "platform/rtl/dateutils.h"

using namespace access_test;

namespace {

// Each maintenance call is driven through the table component while lambdas on its events collect
// steps, percentages and log lines. The outcome is then checked outside that call, by a Python
// script, by the files in the folder or by reading the records again. Script runs the reader and
// splits its output into lines, and File turns a bare name into a path in the fixture's folder.
// Several tests also check that Database() is null afterwards, so a call on a closed table must
// give up the database it opened.
class TableMaintenance : public TAccessTest {
protected:
    std::vector<std::string> Script(const std::vector<std::string>& arguments) {
        std::string output;
        EXPECT_EQ(cursor_test::RunScript("engine_forms.py", arguments, &output), 0) << output;
        std::vector<std::string> lines;
        std::istringstream stream(output);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }

    std::string File(const char* name) const { return folder.Path() + "/" + name; }
};

TEST_F(TableMaintenance, AChecksumDamageIsFoundRepairedAndReported) {
    TVANTORTable& people = OpenPeople();
    for (int i = 1; i <= 3; ++i)
        AddPerson(people, i, "P" + std::to_string(i), i);
    people.Close();
    {
        // One byte of the last record's data changes behind the engine's back.
        std::fstream data(File("people.dat"), std::ios::in | std::ios::out | std::ios::binary);
        data.seekg(-3, std::ios::end);
        char byte = 0;
        data.read(&byte, 1);
        // Flipping one bit gives a different value whatever the byte was, where a fixed value
        // might equal the one already there.
        byte ^= 0x40;
        // The read has moved the position on by one, and a file stream needs a seek between
        // reading and writing, so the same place is set again.
        data.seekp(-3, std::ios::end);
        data.write(&byte, 1);
    }
    std::vector<AnsiString> steps, log;
    people.OnVerifyProgress = [&](TObject* sender, const AnsiString& step, Word) {
        EXPECT_EQ(sender, &people);
        // A step can be reported several times with different percentages, so its name is kept
        // just when it differs from the one before.
        if (steps.empty() || steps.back() != step) steps.push_back(step);
    };
    people.OnVerifyLog = [&](TObject*, const AnsiString& line) { log.push_back(line); };
    EXPECT_FALSE(people.VerifyTable());
    EXPECT_FALSE(steps.empty());
    ASSERT_FALSE(log.empty());
    // The damaged byte lies at the end of the data file and so in the last of three records,
    // number 3. Comparing find with 0 ties the text to the start of the line.
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const AnsiString& line) { return line.find("Checksum for physical record # 3") == 0; }),
              log.end());

    std::vector<AnsiString> repairLog;
    Word lastPercent = 0;
    people.OnRepairLog = [&](TObject*, const AnsiString& line) { repairLog.push_back(line); };
    people.OnRepairProgress = [&](TObject*, const AnsiString&, Word percent) { lastPercent = percent; };
    people.RepairTable();
    EXPECT_FALSE(repairLog.empty());
    EXPECT_EQ(lastPercent, 100);
    log.clear();
    // The second run shows that the repair mended the files. The count of 3 below shows that it
    // did so without dropping the damaged record.
    EXPECT_TRUE(people.VerifyTable());
    EXPECT_EQ(people.Database(), nullptr) << "the database is let go after the maintenance";
    people.Open();
    EXPECT_EQ(IDs(people).size(), 3u);
    EXPECT_EQ(ErrorText([&] { people.VerifyTable(); }), "Cannot perform this operation on an open dataset");
}

TEST_F(TableMaintenance, ExportIsReadByPythonsCsv) {
    TVANTORTable& people = OpenPeople();
    AddPerson(people, 1, "Smith, J", 10.5);
    people.Edit();
    people.FieldByName("Born")->SetAsDateTime(EncodeDate(2024, 2, 29));
    people.Post();
    AddPerson(people, 2, "Quote \"q\"", -3);
    std::vector<Word> progress;
    people.OnExportProgress = [&](TObject*, Word percent) { progress.push_back(percent); };
    people.ExportTable(File("people.csv"));
    // The first name contains the separator and the second contains quotes, so both come back
    // right only if the export quotes them. The Born left unset in record 2 becomes an empty last
    // column.
    EXPECT_EQ(Script({"csv", File("people.csv"), ","}),
              (std::vector<std::string>{"ID|Name|Amount|Born", "1|Smith, J|10.5|2024-02-29", "2|Quote \"q\"|-3|"}));
    EXPECT_FALSE(progress.empty());
    TStringList two;
    two.Add("Name");
    two.Add("ID");
    // The list sets the choice of columns and their order, so Name comes before ID against the
    // order of the table. With false there is no header line, and two records give two lines.
    people.ExportTable(File("two.txt"), ';', false, &two);
    EXPECT_EQ(Script({"csv", File("two.txt"), ";"}), (std::vector<std::string>{"Smith, J|1", "Quote \"q\"|2"}));
    EXPECT_TRUE(people.Active());
}

TEST_F(TableMaintenance, FieldListsAreCheckedBeforeAnyFileIsTouched) {
    TVANTORTable& people = OpenPeople();
    AddPerson(people, 1, "A", 1);
    people.Close();
    TStringList unknown;
    unknown.Add("Name");
    unknown.Add("Nope");
    // The valid Name does not lead to a partial export: Nope makes the whole list fail before the
    // output file is created.
    EXPECT_EQ(EngineCode([&] { people.ExportTable(File("unknown.csv"), ',', true, &unknown); }), VANTOR_OUTOFRANGE);
    EXPECT_FALSE(std::filesystem::exists(File("unknown.csv")));
    TStringList tooMany;
    // 1025 entries are one more than the 1024 fields a table can have. The repeated name is a
    // valid field, so the length of the list is what fails.
    for (int i = 0; i < 1025; ++i)
        tooMany.Add("Name");
    EXPECT_EQ(EngineCode([&] { people.ExportTable(File("many.csv"), ',', true, &tooMany); }), VANTOR_EXPORTERROR);
    EXPECT_FALSE(std::filesystem::exists(File("many.csv")));
    EXPECT_EQ(EngineCode([&] { people.ImportTable(File("absent.csv"), ',', false, &tooMany); }), VANTOR_IMPORTERROR);
    EXPECT_EQ(people.Database(), nullptr);
}

TEST_F(TableMaintenance, ImportByFieldListSkipsColumnsTheTableLacks) {
    {
        // Binary mode keeps CR LF as written, and the end of the block closes the file before the
        // import reads it.
        std::ofstream file(File("in.csv"), std::ios::binary);
        file << "7,skipped,Seven,70.25\r\n8,skipped,\"Eight, Ltd\",80\r\n";
    }
    TVANTORTable& people = OpenPeople();
    TDataSource source;
    source.SetDataSet(&people);
    TStringList names;
    // Names are matched to columns by position, so the column to be skipped needs an entry too.
    // Without Extra the text "skipped" would go to Name and "Seven" to Amount.
    for (const char* name : {"ID", "Extra", "Name", "Amount"})
        names.Add(name);
    std::vector<Word> progress;
    people.OnImportProgress = [&](TObject*, Word percent) { progress.push_back(percent); };
    people.ImportTable(File("in.csv"), ',', false, &names);
    EXPECT_EQ(IDs(people), (std::vector<int>{7, 8}));
    people.Last();
    EXPECT_EQ(people.FieldByName("Name")->AsString(), "Eight, Ltd");
    EXPECT_EQ(people.FieldByName("Amount")->AsFloat(), 80.0);
    // back() needs an element, so a missing report counts as 0 and fails the check.
    EXPECT_EQ(progress.empty() ? 0 : progress.back(), 100);

    // A header line names the fields; the closed table is reached through a cursor of its own.
    {
        std::ofstream file(File("named.csv"), std::ios::binary);
        file << "Name,ID\r\nNine,9\r\n";
    }
    people.Close();
    people.ImportTable(File("named.csv"));
    people.Open();
    EXPECT_EQ(IDs(people), (std::vector<int>{7, 8, 9}));
}

TEST_F(TableMaintenance, EmptyCopyAndOptimize) {
    TVANTORTable& people = OpenPeople();
    // Records go in from 5 down to 1, so the order 1 to 5 read from the copy comes from its index
    // and not from the order of insertion.
    for (int i = 5; i >= 1; --i)
        AddPerson(people, i, "N" + std::to_string(i), i);
    TVANTORDatabase other;
    TTempFolder otherFolder;
    other.SetDatabaseName("Other");
    other.SetDirectory(otherFolder.Path());
    other.Open();
    std::vector<Word> copied;
    people.OnCopyProgress = [&](TObject*, Word percent) { copied.push_back(percent); };
    // The target is given by database name, which is why a database component named Other was
    // opened first.
    people.CopyTable("Other", "copy");
    EXPECT_FALSE(copied.empty());
    TVANTORTable copy;
    copy.SetDatabaseName("Other");
    copy.SetTableName("copy");
    copy.Open();
    EXPECT_EQ(IDs(copy), (std::vector<int>{1, 2, 3, 4, 5}));
    copy.IndexDefs().Update();
    EXPECT_EQ(copy.IndexDefs().Count(), 2) << "the indexes come along";
    copy.Close();

    people.Close();
    std::vector<Word> optimized;
    people.OnOptimizeProgress = [&](TObject*, Word percent) { optimized.push_back(percent); };
    people.OptimizeTable("ByName");
    EXPECT_FALSE(optimized.empty());
    EXPECT_TRUE(std::filesystem::exists(File("people.dbk"))) << "the old files stay as backups";

    people.SetExclusive(true);
    people.Open();
    people.First();
    TDataSource source;
    source.SetDataSet(&people);
    int changes = 0;
    // The handler is set after Open and First, so the changes they cause are not counted and the
    // count belongs to EmptyTable.
    source.OnDataChange = [&](TDataSource*, TField*) { ++changes; };
    people.EmptyTable();
    EXPECT_TRUE(people.Active());
    EXPECT_TRUE(people.IsEmpty());
    EXPECT_GT(changes, 0);
    EXPECT_EQ(people.RecordCount(), 0);
}

// A table of an older file format (written by the cursor tests' independent writer) is upgraded through the
// component: its steps and log reach the upgrade events, the old files stay under the upgrade names, the
// values read back through the component, and a second upgrade leaves the current table alone.
TEST_F(TableMaintenance, AnOldTableIsUpgradedWithItsEvents) {
    std::string output;
    ASSERT_EQ(cursor_test::RunScript("../cursor/old_tables.py", {folder.Path() + "/", "lessons", "3"}, &output), 0)
        << output;
    const std::filesystem::path old = File("lessons.dat");
    // Taken before the upgrade because lessons.dat is then replaced. The same size must turn up in
    // lessons.dup, the old file under its new name.
    const auto oldSize = std::filesystem::file_size(old);
    TVANTORTable& lessons = NewTable("lessons");
    std::vector<AnsiString> steps, log;
    Word lastPercent = 0;
    lessons.OnUpgradeProgress = [&](TObject* sender, const AnsiString& step, Word percent) {
        EXPECT_EQ(sender, &lessons);
        if (steps.empty() || steps.back() != step) steps.push_back(step);
        lastPercent = percent;
    };
    lessons.OnUpgradeLog = [&](TObject* sender, const AnsiString& line) {
        EXPECT_EQ(sender, &lessons);
        log.push_back(line);
    };
    lessons.UpgradeTable();
    EXPECT_GE(steps.size(), 2u);
    EXPECT_EQ(lastPercent, 100);
    // Compares the start of a line, since the started and completed lines go on beyond the text
    // given here.
    auto logged = [&](const std::string& text) {
        return std::any_of(log.begin(), log.end(), [&](const AnsiString& line) { return line.find(text) == 0; });
    };
    EXPECT_TRUE(logged("Upgrade of table lessons to version 4.00 started at "));
    EXPECT_TRUE(logged("10 records of lessons upgraded to latest table version 4.00"));
    EXPECT_TRUE(logged("Upgrade of table lessons to version 4.00 completed at "));
    EXPECT_EQ(std::filesystem::file_size(File("lessons.dup")), oldSize);
    EXPECT_EQ(lessons.Database(), nullptr) << "the database is let go after the upgrade";

    EXPECT_TRUE(lessons.VerifyTable());
    lessons.Open();
    // Nine IDs come back, without a 3, although the log counts 10 records, so the logged figure is
    // not the number of rows the table shows.
    EXPECT_EQ(IDs(lessons), (std::vector<int>{1, 2, 4, 5, 6, 7, 8, 9, 10}));
    // Ends the test when record 7 is missing, since the values below are read from the record that
    // Locate makes current.
    ASSERT_TRUE(lessons.Locate("ID", Variant(7), {}));
    EXPECT_EQ(lessons.FieldByName("Name")->AsString(), "Pupil 07");
    EXPECT_EQ(lessons.FieldByName("_RecordID")->AsInteger(), 1007);
    EXPECT_EQ(lessons.FieldByName("Counter")->AsInteger(), 107);
    // Comparing the raw integer keeps floating-point rounding out: 7 * 1250 + 5 is 8755, times 100
    // gives 875500.
    EXPECT_EQ(lessons.FieldByName("Amount")->AsCurrency().Raw(), Int64(7 * 1250 + 5) * 100);
    std::string notes;
    // 49 repeats of 7 characters give a memo of 343 characters, compared in full.
    for (int i = 0; i < 7 * 7; ++i) notes += "Note 7 ";
    EXPECT_EQ(std::string(lessons.FieldByName("Notes")->AsString()), notes);
    EXPECT_EQ(ErrorText([&] { lessons.UpgradeTable(); }), "Cannot perform this operation on an open dataset");
    lessons.Close();

    // The log handler is still attached, so the earlier lines must go before the log can show that
    // the second call writes this one line.
    log.clear();
    lessons.UpgradeTable();
    EXPECT_EQ(log, std::vector<AnsiString>{"lessons is already at the highest table version of 4.00, upgrade aborted"});
}

TEST_F(TableMaintenance, StoredPropertiesOfAClosedTable) {
    TVANTORTable& table = NewTable("stored");
    table.FieldDefs().Add("A", ftInteger);
    table.CreateTable(0, 4, 2, false, "", "{a UUID as description}");
    EXPECT_EQ(table.GetDescription(), "{a UUID as description}");
    EXPECT_FALSE(table.GetEncrypted());
    EXPECT_EQ(table.GetPassword(), "");
    // Times count in days, so 1.0 / 24 allows a difference of one hour.
    EXPECT_NEAR(table.GetLastUpdated(), Now(), 1.0 / 24);
    EXPECT_EQ(table.GetUserMajorVersion(), 4);
    EXPECT_EQ(table.Database(), nullptr);
}

} // namespace
