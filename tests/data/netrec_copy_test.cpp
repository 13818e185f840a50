// Table copies into snapshot and audit files, restores and replays, one record applied to a table, and
// batch deletes and changes with their passes over locked rows.

#include <filesystem>
#include <fstream>
#include <map>

#include "data/dm_data.h"
#include "data/dm_session.h"
#include "data/netrec_copy.h"
#include "engine/access/vantor_database.h"
#include "framework_fixture.h"
#include "foundation/fn_files.h"
#include "foundation/fn_paths.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"

namespace data_test {
namespace {

// A table object over a plain engine table on the open diary: Edit and Post as the framework's silent
// ones (false with the reason in LastJixError), no events of its own.
class TPlainTable : public TKernelTable {
public:
    TPlainTable(const AnsiString& name, bool keyed) {
        fTableName = name;
        fDataSet = new TVANTORTable();
        fDataSet->SetSessionName(SESN->GetSessionName());
        fDataSet->SetDatabaseName(SESN->GetDatabaseName());
        fDataSet->SetTableName(name);
        fDataSet->FieldDefs().Add("SID", ftString, 29);
        fDataSet->FieldDefs().Add("OvuID", ftInteger);
        fDataSet->FieldDefs().Add("Name", ftString, 12);
        fDataSet->FieldDefs().Add("Notes", ftMemo);
        fDataSet->FieldDefs().Add("Minutes", ftSmallint);
        fDataSet->FieldDefs().Add("Flags", ftInteger);
        fDataSet->FieldDefs().Add("Fee", ftCurrency);
        fDataSet->FieldDefs().Add("Rate", ftFloat);
        fDataSet->FieldDefs().Add("Paid", ftBoolean);
        fDataSet->FieldDefs().Add("Day", ftDate);
        if (keyed) fDataSet->IndexDefs().Add("", "SID", {ixPrimary, ixUnique});
        fDataSet->CreateTable(0, 4, 2);
        fDataSet->Open();
    }
    ~TPlainTable() override { delete fDataSet; }
    bool Edit(bool) override { return Guard([this] { fDataSet->Edit(); }); }
    bool Post(bool) override { return Guard([this] { fDataSet->Post(); }); }
    bool Delete(bool) override { return Guard([this] { fDataSet->Delete(); }); }
    bool AppendNew(bool) override { return Guard([this] { fDataSet->Append(); }); }

    void Add(int n, const AnsiString& name = "Row") {
        fDataSet->Append();
        fDataSet->FieldByName("SID")->SetAsString("K" + IntToStr(n));
        fDataSet->FieldByName("OvuID")->SetAsInteger(n);
        fDataSet->FieldByName("Name")->SetAsString(name);
        fDataSet->Post();
    }
    // "SID:Name" of every row in table order.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (fDataSet->First(); !fDataSet->Eof(); fDataSet->Next())
            rows.push_back(std::string(fDataSet->FieldByName("SID")->AsString() + ":" +
                                       fDataSet->FieldByName("Name")->AsString()));
        return rows;
    }

private:
    template <class F> bool Guard(F f) {
        try {
            f();
            return true;
        } catch (const std::exception& e) {
            LastJixError = e.what();
            return false;
        }
    }
};

std::string OsPath(const AnsiString& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

int LineCount(const AnsiString& path) {
    std::ifstream in(OsPath(path), std::ios::binary);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

class TableCopies : public TFrameworkTest {
protected:
    void SetUp() override {
        TFrameworkTest::SetUp();
        DmPause = [](DWord) {};
        copy.OnError = [this](TObject*, const AnsiString& e) { Reports.push_back(std::string(e)); };
        copy.OnWarning = [this](TObject*, const AnsiString& e) { Reports.push_back(std::string(e)); };
        copy.BeforeFile = [this](TObject*, const AnsiString& file, int index, int total) {
            Files.push_back("before " + std::string(file) + " " + std::to_string(index) + "/" + std::to_string(total));
        };
        copy.AfterFile = [this](TObject*, const AnsiString& file, int index, int total) {
            Files.push_back("after " + std::string(file) + " " + std::to_string(index) + "/" + std::to_string(total));
        };
        OnWarningYN = [this](const AnsiString& text) {
            Boxes.Shown.push_back(text);
            const bool ok = !Answers.empty() && Answers.front();
            if (!Answers.empty()) Answers.pop_front();
            return ok;
        };
        dest = AnsiString(home.Path()) + "Copies";
    }
    void TearDown() override {
        DmPause = nullptr;
        TFrameworkTest::TearDown();
    }
    // The code of the first report ("NR-210"), or "".
    std::string FirstCode() const {
        if (Reports.empty()) return "";
        const std::size_t open = Reports[0].find("NR-");
        return Reports[0].substr(open, Reports[0].find(']') - open);
    }

    TCopyTable copy{nullptr};
    AnsiString dest;
    std::vector<std::string> Reports, Files;
    std::deque<bool> Answers;
};

TEST_F(TableCopies, TablesSplitIntoFilesOfTenThousandRows) {
    struct TCase {
        int Rows;
        std::vector<int> Lines; // lines of the files made, in name order
        int Announced;          // files BeforeFile counts
    };
    for (const TCase& c : {TCase{25000, {10000, 10000, 5000}, 3}, TCase{20000, {10000, 10000}, 3},
                           TCase{0, {}, 1}}) {
        const AnsiString name = "Big" + IntToStr(c.Rows);
        TPlainTable table(name, true);
        Dat::TryTransaction(table.DataSet()->Database());
        for (int n = 1; n <= c.Rows; ++n) table.Add(n);
        Dat::CommitTransaction(table.DataSet()->Database());
        Files.clear();
        EXPECT_EQ(copy.TakeSnapshot(&table, dest, false), c.Rows);
        const AnsiString folder = dest + "\\" + name;
        ASSERT_TRUE(DirectoryExists(folder)) << c.Rows;
        const std::vector<AnsiString> made = ListFolder(folder, "*");
        ASSERT_EQ(made.size(), c.Lines.size()) << c.Rows;
        for (std::size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(made[i], Format("%.10d.snap", {int(i + 1) * 10000}));
            EXPECT_EQ(LineCount(folder + "\\" + made[i]), c.Lines[i]) << made[i];
        }
        ASSERT_FALSE(Files.empty());
        EXPECT_EQ(Files.front(), "before 0000010000.snap 1/" + std::to_string(c.Announced));
        const std::string last = Format("%.10d.snap", {c.Announced * 10000});
        EXPECT_EQ(Files.back(), "after " + last + " " + std::to_string(c.Announced) + "/" +
                                    std::to_string(c.Announced));
        EXPECT_TRUE(Reports.empty()) << Reports.front();
    }
}

TEST_F(TableCopies, SnapshotsRestoreEveryRowAndAuditReplaysKeepFileOrder) {
    TPlainTable table("Plain", false);
    table.Add(1, "Ann");
    table.Add(2, "Bob");
    ASSERT_EQ(copy.TakeSnapshot(&table, dest, false), 2);
    // A snapshot adds every row, even over rows of the same key.
    EXPECT_EQ(copy.RestoreSnapshot(&table, dest), 2);
    EXPECT_EQ(table.Rows(), (std::vector<std::string>{"K1:Ann", "K2:Bob", "K1:Ann", "K2:Bob"}));

    // A replay: two files in name order; the later change of a row wins, a delete of a missing row is no
    // error, a delete of a present one removes it.
    TPlainTable keyed("Keyed", true);
    keyed.Add(1, "Ann");
    keyed.Add(2, "Bob");
    TSnapshot writer(keyed.DataSet(), 'M');
    auto line = [&](int n, const AnsiString& name, char command) {
        return "\x06" "6\x0BM\x0B" "2026-03-04\x0B" "10:00:00\x0BPC\x0Bpat\x0B\x0B" +
               Netrec::FmtSnapRecord(command, "SID\x1CK" + IntToStr(n) + "\x1DName\x1C" + name + "\x1D");
    };
    const AnsiString folder = dest + "\\Keyed\\";
    ForceDirectory(folder);
    AppendLineToFileEx(folder + "2026-03-02.audit", line(1, "Ann third", 'A'));
    AppendLineToFileEx(folder + "2026-03-02.audit", line(9, "", 'D'));
    AppendLineToFileEx(folder + "2026-03-01.audit", line(1, "Ann second", 'A'));
    AppendLineToFileEx(folder + "2026-03-01.audit", line(3, "Cat", 'N'));
    AppendLineToFileEx(folder + "2026-03-01.audit", line(2, "", 'D'));
    Files.clear();
    EXPECT_EQ(copy.RestoreAudit(&keyed, dest), 5);
    EXPECT_EQ(keyed.Rows(), (std::vector<std::string>{"K1:Ann third", "K3:Cat"}));
    EXPECT_EQ(Files, (std::vector<std::string>{"before 2026-03-01.audit 1/2", "after 2026-03-01.audit 1/2",
                                               "before 2026-03-02.audit 2/2", "after 2026-03-02.audit 2/2"}));
    EXPECT_TRUE(Reports.empty()) << Reports.front();

    // A line that is no record is reported and the rest goes on; folders missing or empty are warnings.
    AppendLineToFileEx(folder + "2026-03-03.audit", "garbage");
    AppendLineToFileEx(folder + "2026-03-03.audit", line(4, "Dan", 'N'));
    copy.RestoreAudit(&keyed, dest);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0], "[Error: NR-121]\rBad Net-String format, NR-02 - Table: Keyed");
    EXPECT_EQ(keyed.DataSet()->RecordCount(), 3);
    Reports.clear();
    TPlainTable other("Other", true);
    EXPECT_EQ(copy.RestoreAudit(&other, dest), 0);
    ForceDirectory(dest + "\\Other");
    EXPECT_EQ(copy.RestoreAudit(&other, dest), 0);
    ASSERT_EQ(Reports.size(), 2u);
    EXPECT_EQ(FirstCode(), "NR-110");
    EXPECT_NE(Reports[1].find("NR-112"), std::string::npos);
    EXPECT_EQ(copy.WarningCount, 2);
}

TEST_F(TableCopies, SnapshotFilesRestoreRowsWhateverTheirFieldOrderAndLineEnds) {
    // Rows of one file that name their fields in other orders, other letter cases or with fields missing,
    // unknown or doubled, under every line end a file may carry: each value reaches its own field.
    TPlainTable table("Mixed", false);
    const AnsiString folder = dest + "\\Mixed\\";
    ForceDirectory(folder);
    auto row = [](const AnsiString& fields) { return Netrec::FmtSnapRecord('A', fields); };
    const AnsiString text =
        row("SID\x1CK1\x1DName\x1C" "Ann\x1DOvuID\x1C" "1\x1D" "Fee\x1C" "1.5\x1D") + "\r\n" +
        row("SID\x1CK2\x1D" "Fee\x1C" "2.5\x1DOvuID\x1C" "2\x1DName\x1C" "Bob\x1D") + "\n" +
        row("SID\x1CK3\x1Dname\x1C" "Cat\x1DovuID\x1C" "3\x1D") + "\r" + "\r\n" +
        row("SID\x1CK4\x1DUnknown\x1Cx\x1DName\x1C" "Dan\x1DOvuID\x1C" "four\x1DNotes\x1C" "a\x1A" "b\x1D") + "\n" +
        row("SID\x1CK5\x1DOvuID\x1C" "5\x1DOvuID\x1C" "6\x1DRate\x1C" "0,25\x1D" "Day\x1C" "2026-03-04\x1D");
    ASSERT_TRUE(SaveToFileEx(folder + "0000010000.snap", text));
    // Six lines as a string list reads them: the empty one between the lone CR and the CR LF counts.
    EXPECT_EQ(copy.RestoreSnapshot(&table, dest), 6);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0], "[Error: NR-210]\rRec SID: K4 - Field Name: OvuID - Value: four");

    // Per row: name, instructor, fee, notes, rate, day ("" for a field left empty).
    std::map<std::string, std::vector<std::string>> rows;
    TDataSet* ds = table.DataSet();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        std::vector<std::string>& r = rows[std::string(ds->FieldByName("SID")->AsString())];
        r.push_back(std::string(ds->FieldByName("Name")->AsString()));
        r.push_back(std::string(ds->FieldByName("OvuID")->AsString()));
        TField* fee = ds->FieldByName("Fee");
        r.push_back(fee->IsNull() ? "" : std::to_string(fee->AsCurrency().Raw()));
        r.push_back(std::string(ds->FieldByName("Notes")->AsString()));
        TField* rate = ds->FieldByName("Rate");
        r.push_back(rate->IsNull() ? "" : std::to_string(rate->AsFloat()));
        TField* day = ds->FieldByName("Day");
        r.push_back(day->IsNull() ? "" : std::to_string(day->AsDateTime() - EncodeDate(2026, 3, 4)));
    }
    using R = std::vector<std::string>;
    EXPECT_EQ(rows, (std::map<std::string, R>{
                        {"K1", R{"Ann", "1", "15000", "", "", ""}},
                        {"K2", R{"Bob", "2", "25000", "", "", ""}},
                        {"K3", R{"Cat", "3", "", "", "", ""}},
                        {"K4", R{"Dan", "", "", "a\r\nb", "", ""}},
                        // A doubled field: the later value wins, as when each value is applied in turn.
                        {"K5", R{"", "6", "", "", std::to_string(0.25), std::to_string(0.0)}},
                    }));
}

TEST_F(TableCopies, ARestoredSnapshotHoldsTheRowsInTheirOrderWithTheirNotesAndKeys) {
    // More rows than one batch of kept rows, notes on some of them (those rows are posted one by one
    // between the batches): the copy holds every row in the same order with the same values, its index
    // finds each, and the table checks clean.
    TPlainTable source("Source", true);
    Dat::TryTransaction(source.DataSet()->Database());
    TDataSet* from = source.DataSet();
    for (int n = 1; n <= 5000; ++n) {
        from->Append();
        from->FieldByName("SID")->SetAsString(Format("K%.5d", {n}));
        from->FieldByName("OvuID")->SetAsInteger(n % 97);
        from->FieldByName("Name")->SetAsString("Row" + IntToStr(n));
        if (n % 7 == 0) from->FieldByName("Notes")->SetAsString("note\r\n" + IntToStr(n));
        if (n % 3 == 0) from->FieldByName("Fee")->SetAsCurrency(Currency::FromRaw(n * 100));
        from->Post();
    }
    Dat::CommitTransaction(source.DataSet()->Database());
    ASSERT_EQ(copy.TakeSnapshot(&source, dest, false), 5000);
    auto rowsOf = [](TDataSet* ds) {
        std::vector<std::string> rows;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            std::string row;
            for (const char* name : {"SID", "OvuID", "Name", "Notes", "Fee"})
                row += std::string(ds->FieldByName(name)->AsString()) + "|";
            rows.push_back(row);
        }
        return rows;
    };
    const std::vector<std::string> want = rowsOf(from);

    std::filesystem::rename(OsPath(dest + "\\Source"), OsPath(dest + "\\Target"));
    TPlainTable target("Target", true);
    Dat::TryTransaction(target.DataSet()->Database());
    EXPECT_EQ(copy.RestoreSnapshot(&target, dest), 5000);
    Dat::CommitTransaction(target.DataSet()->Database());
    EXPECT_TRUE(Reports.empty()) << Reports.front();
    TDataSet* to = target.DataSet();
    EXPECT_EQ(rowsOf(to), want);
    for (int n : {1, 4096, 4097, 4998}) {
        ASSERT_TRUE(to->Locate("SID", Variant(Format("K%.5d", {n})), {})) << n;
        EXPECT_EQ(to->FieldByName("Name")->AsString(), "Row" + IntToStr(n));
    }
    to->Close();
    EXPECT_TRUE(target.DataSet()->VerifyTable());
    to->Open();

    // A row whose key is there already is refused with the post's error; the restore reports it.
    Reports.clear();
    SESN->DBvantor->StartTransaction();
    copy.RestoreSnapshot(&target, dest);
    SESN->DBvantor->Rollback();
    ASSERT_FALSE(Reports.empty());
    EXPECT_EQ(FirstCode(), "NR-268");
    to->Refresh();
    EXPECT_EQ(rowsOf(to), want);
}

TEST_F(TableCopies, OneRecordIsAppliedFieldByField) {
    TPlainTable table("Apply", true);
    table.Add(1, "Ann");
    auto apply = [&](const AnsiString& fields, char command = 'A') {
        Reports.clear();
        const AnsiString text = "\x06" "6\x0BM\x0B" "2026-03-04\x0B" "10:00:00\x0BPC\x0Bpat\x0B\x0B" +
                                Netrec::FmtSnapRecord(command, fields);
        TNetRecord record;
        EXPECT_TRUE(record.ReadNetString(text)) << record.GetNetErrorStr();
        return copy.RestoreRecord(&table, record, record.Values, false, "Minutes");
    };
    TDataSet* ds = table.DataSet();
    // Every type; "," read as the decimal separator; Flags and excluded fields never written; a value of
    // letters for a number reported and the rest still written; a long string cut with a warning.
    EXPECT_TRUE(apply("SID\x1CK1\x1DOvuID\x1Cseven\x1DName\x1C" "Ann Able Longname\x1DNotes\x1Cone\x1Atwo\x1D"
                      "Minutes\x1C" "5\x1D" "Flags\x1C" "9\x1D" "Fee\x1C" "12,5\x1DRate\x1C" "0.25\x1DPaid\x1C" "1\x1D"
                      "Day\x1C" "2026-03-04\x1DUnknownField\x1Cx\x1D"));
    ASSERT_TRUE(ds->Locate("SID", Variant(AnsiString("K1")), {}));
    EXPECT_EQ(ds->FieldByName("OvuID")->AsInteger(), 1);
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Ann Able Lon");
    EXPECT_EQ(ds->FieldByName("Notes")->AsString(), "one\r\ntwo");
    EXPECT_TRUE(ds->FieldByName("Minutes")->IsNull());
    EXPECT_TRUE(ds->FieldByName("Flags")->IsNull());
    EXPECT_EQ(ds->FieldByName("Fee")->AsCurrency(), Currency::FromDouble(12.5));
    EXPECT_DOUBLE_EQ(ds->FieldByName("Rate")->AsFloat(), 0.25);
    EXPECT_TRUE(ds->FieldByName("Paid")->AsBoolean());
    EXPECT_EQ(ds->FieldByName("Day")->AsDateTime(), EncodeDate(2026, 3, 4));
    ASSERT_EQ(Reports.size(), 2u);
    EXPECT_EQ(Reports[0], "[Error: NR-210]\rRec SID: K1 - Field Name: OvuID - Value: seven");
    EXPECT_EQ(Reports[1], "[Warning: NR-261]\rString data of field 'Name' is truncated. Field size: 12 - needed 17");

    // Empty values clear; a new key adds a row.
    EXPECT_TRUE(apply("SID\x1CK1\x1D" "Fee\x1C\x1D" "Day\x1C\x1D"));
    EXPECT_TRUE(ds->FieldByName("Fee")->IsNull());
    EXPECT_TRUE(ds->FieldByName("Day")->IsNull());
    EXPECT_TRUE(apply("SID\x1CK2\x1DName\x1C" "Bob\x1D", 'N'));
    EXPECT_EQ(table.Rows(), (std::vector<std::string>{"K1:Ann Able Lon", "K2:Bob"}));

    // Refusals: no key; a net record of another type; a post that fails.
    {
        TNetRecord record;
        ASSERT_TRUE(record.ReadNetString(Netrec::FmtSnapRecord('A', "SID\x1CK2\x1D")));
        const TFldVal keyless(&record, 'M', "Name\x1C" "Bob\x1D");
        Reports.clear();
        EXPECT_FALSE(copy.RestoreRecord(&table, record, &keyless, false, ""));
        EXPECT_EQ(FirstCode(), "NR-301");
    }
    TNetRecord deletion;
    ASSERT_TRUE(deletion.ReadNetString("\x01\x09t\x09" "Deleted\x09" "1\x09" "7\x09" "0\x09" "5\x09" "1\x09\x09\x06"
                                       "6\x0BL\x0B" "d\x0Bt\x0B" "c\x0Bu\x0B\x0B\x05\x0E" "D\x0E\x02SID\x1CK2\x1D\x03"));
    Reports.clear();
    EXPECT_FALSE(copy.RestoreRecord(&table, deletion, deletion.Values, false, ""));
    EXPECT_EQ(FirstCode(), "NR-300");
    ds->BeforePost = [](TDataSet*) { throw Exception("disk full"); };
    EXPECT_FALSE(apply("SID\x1CK3\x1DName\x1C" "Cat\x1D", 'N'));
    ds->BeforePost = nullptr;
    EXPECT_EQ(Reports.back(), "[Error: NR-268]\rdisk full");
}

TEST_F(TableCopies, ACopyFolderThatStopsTakingRowsEndsTheRun) {
    // After five rows the copy file is taken away: turned into a folder, so that no later line can be
    // written, or removed while its folder still takes files. Either way the lines written into it are
    // gone: the run ends with NR-102 at the latest when the next block of lines goes out, nothing is made
    // again under the name, and no row of the lost file counts as written.
    struct TCase {
        const char* Name;
        int Rows;
        bool Folder;   // the file's name turned into a folder
        bool StopsEarly; // the loss is noticed before the table's end
    };
    for (const TCase& c : {TCase{"Stuck", 10, true, false}, TCase{"Gone", 10, false, false},
                           TCase{"Long", 3000, false, true}}) {
        SCOPED_TRACE(c.Name);
        TPlainTable table(c.Name, true);
        Dat::TryTransaction(table.DataSet()->Database());
        for (int n = 1; n <= c.Rows; ++n) table.Add(n);
        Dat::CommitTransaction(table.DataSet()->Database());
        const std::string file = OsPath(dest + "\\" + c.Name + "\\0000010000.snap");
        int lastRow = 0;
        copy.OnFileProgress = [&](TObject*, int, int written) {
            lastRow = written;
            if (written != 5) return;
            std::filesystem::remove(file);
            if (c.Folder) std::filesystem::create_directory(file);
        };
        Reports.clear();
        copy.ErrorCount = 0;
        EXPECT_EQ(copy.TakeSnapshot(&table, dest, false), 0);
        ASSERT_EQ(Reports.size(), 1u);
        EXPECT_EQ(FirstCode(), "NR-102");
        EXPECT_EQ(copy.ErrorCount, 1);
        EXPECT_EQ(std::filesystem::is_directory(file), c.Folder);
        EXPECT_EQ(std::filesystem::exists(file), c.Folder);
        EXPECT_EQ(lastRow < c.Rows, c.StopsEarly) << lastRow;
    }
}

TEST_F(TableCopies, BatchRunsPassOverHeldRowsUntilTheUserStops) {
    TPlainTable table("Batch", true);
    for (int n = 1; n <= 4; ++n) table.Add(n, "Row" + IntToStr(n));
    TBatchTable batch(nullptr);
    TDataSet* ds = table.DataSet();

    // Without its events a change run does nothing.
    EXPECT_FALSE(batch.ProcessRecords(ds));
    EXPECT_EQ(Boxes.Shown.back(), "Please debug");

    // Row 2 is held for one pass: OK runs another pass, which gets it.
    int refusals = 1;
    batch.OnConditions = [](TDataSet* d, bool& accept) { accept = d->FieldByName("OvuID")->AsInteger() % 2 == 0; };
    batch.OnProcess = [](TDataSet* d) { d->FieldByName("Name")->SetAsString(d->FieldByName("Name")->AsString() + "!"); };
    ds->BeforeEdit = [&](TDataSet* d) {
        if (d->FieldByName("SID")->AsString() == "K2" && refusals-- > 0) throw Exception("Record locked");
    };
    Answers = {true};
    EXPECT_TRUE(batch.ProcessRecords(ds));
    // The second pass offers every accepted row again: row 4 was changed twice.
    EXPECT_EQ(table.Rows(), (std::vector<std::string>{"K1:Row1", "K2:Row2!", "K3:Row3", "K4:Row4!!"}));
    EXPECT_EQ(Boxes.Shown.back().substr(0, 40), "Unable to complete operation. Some recor");

    // Held for good: Cancel ends the run false.
    refusals = 100;
    Answers = {false};
    EXPECT_FALSE(batch.ProcessRecords(ds));
    ds->BeforeEdit = nullptr;

    // Deleting everything: a row held for one pass goes on the second.
    int held = 1;
    ds->BeforeDelete = [&](TDataSet* d) {
        if (d->FieldByName("SID")->AsString() == "K3" && held-- > 0) throw Exception("Record locked");
    };
    Answers = {true};
    EXPECT_TRUE(batch.DeleteRecords(ds));
    EXPECT_TRUE(ds->IsEmpty());
    ds->BeforeDelete = nullptr;
}

} // namespace
} // namespace data_test
