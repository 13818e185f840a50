// The logical record locks and the maintenance gate in one program: other computers' locks are rows
// written into the lock table as those computers write them, on a fixed clock.

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <unistd.h>

#include "data/dat.h"
#include "data/dm_tabfun.h"
#include "engine/access/vantor_table.h"
#include "net_fixture.h"
#include "shell/admin_seam.h"
#include "shell/cc_users.h"

namespace net_test {
namespace {

class RecordLocks : public TNetTest {
protected:
    void SetUp() override {
        TNetTest::SetUp();
        ASSERT_TRUE(NewDiary("Ann"));
        for (const char* name : {"Amy", "Ben", "Cat", "Dan", "Eve"}) Keys.push_back(TbPup->AddPupil(name, "Pond"));
        ASSERT_NE(WAN->TbWan(), nullptr) << "the diary's opening opens the lock table";
        Fix(0);
    }
    void TearDown() override {
        SetClockUTC(nullptr);
        TNetTest::TearDown();
    }
    // The clock at the base moment plus the seconds, in UTC.
    static void Fix(int seconds) {
        const TDateTime at = EncodeDate(2025, 3, 4) + EncodeTime(9, 0, 0, 0) + seconds / 86400.0;
        SetClockUTC([at] { return at; });
    }
    // A lock row as another computer writes it, at the moment (UTC).
    static void AddRow(const AnsiString& key, const AnsiString& host, TDateTime at) {
        std::unique_ptr<TDataSet> table(Dat::CloneTable(WAN->TbWan()));
        table->Open();
        table->Append();
        table->FieldByName("SID")->SetAsString(key);
        table->FieldByName("Host")->SetAsString(host);
        table->FieldByName("Time")->SetAsDateTime(at);
        table->Post();
    }
    // The lock table's rows as "key host", in index order.
    static std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        TVANTORTable* table = WAN->TbWan();
        table->Refresh();
        for (table->First(); !table->Eof(); table->Next())
            rows.push_back(std::string(table->FieldByName("SID")->AsString()) + " " +
                           std::string(table->FieldByName("Host")->AsString()));
        return rows;
    }
    static void ClearRows() {
        TVANTORTable* table = WAN->TbWan();
        table->Refresh();
        table->First();
        while (!table->IsEmpty()) table->Delete();
    }
    std::vector<AnsiString> Keys;
};

TEST_F(RecordLocks, OwnLocksAreNeverSeenHereAndAMissingRecordNeedsNoLock) {
    TDataNetNeighbour& net = DataNetNeighbour();
    ASSERT_TRUE(net.LockRecord(Keys[0], TbPup, true)) << LastJixError;
    EXPECT_EQ(Rows(), (std::vector<std::string>{std::string(Keys[0]) + " OFFICE1"}));
    EXPECT_FALSE(net.IsRecordLocked(Keys[0]));
    EXPECT_TRUE(TbPup->LocateSID(Keys[0]) && TbPup->Edit(true)) << "this computer edits what it holds";
    TbPup->DataSet()->Cancel();
    // A key that is not in the table is locked without a row.
    EXPECT_TRUE(net.LockRecord("PZ-NONE", TbPup, true));
    EXPECT_EQ(Rows().size(), 1u);
    // A key locked twice is released by one unlock.
    ASSERT_TRUE(net.LockRecord(Keys[0], TbPup, true));
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_TRUE(net.UnlockRecord(Keys[0]));
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(WAN->OwnLocks.Count(), 0);
    // A key without a row unlocks and is forgotten.
    WAN->OwnLocks.Add("PZ-GONE");
    EXPECT_TRUE(net.UnlockRecord("PZ-GONE"));
    EXPECT_EQ(WAN->OwnLocks.IndexOf("PZ-GONE"), -1);
}

TEST_F(RecordLocks, AnotherComputersLockLivesForTheTimeOutEitherWay) {
    const TDateTime now = NowUTC();
    const struct {
        int Age; // seconds since the row's moment
        bool Locked;
    } cases[] = {{0, true}, {180, true}, {181, false}, {-180, true}, {-181, false}, {-86400, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Age);
        ClearRows();
        AddRow(Keys[1], "OFFICE2", now - c.Age / 86400.0);
        LastJixError.clear();
        EXPECT_EQ(DataNetNeighbour().IsRecordLocked(Keys[1]), c.Locked);
        if (c.Locked) EXPECT_EQ(LastJixError, "Record is locked by another user (computer: OFFICE2)");
        // The table framework refuses the edit and the delete while the lock lives.
        ASSERT_TRUE(TbPup->LocateSID(Keys[1]));
        EXPECT_EQ(TbPup->Edit(true), !c.Locked);
        if (!c.Locked) TbPup->DataSet()->Cancel();
    }
    Boxes.Shown.clear();
    ClearRows();
    AddRow(Keys[1], "OFFICE2", now);
    ASSERT_TRUE(TbPup->LocateSID(Keys[1]));
    EXPECT_FALSE(TbPup->Delete(false));
    EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{"Record is locked by another user (computer: OFFICE2)"}));
    // A shorter time-out expires the row sooner.
    SesnConfig.ExplicTimeout = 10;
    Fix(11);
    EXPECT_FALSE(DataNetNeighbour().IsRecordLocked(Keys[1]));
}

TEST_F(RecordLocks, AnExpiredRowDoesNotHideALiveOneOfTheSameKey) {
    const TDateTime now = NowUTC();
    // "ALPHA" sorts before "OFFICE2": its expired row is the first of the key.
    AddRow(Keys[2], "ALPHA", now - 600 / 86400.0);
    AddRow(Keys[2], "OFFICE2", now - 5 / 86400.0);
    EXPECT_TRUE(DataNetNeighbour().IsRecordLocked(Keys[2]));
    EXPECT_EQ(LastJixError, "Record is locked by another user (computer: OFFICE2)");
    // Another key's live row does not lock this one.
    AddRow(Keys[3], "OFFICE2", now);
    EXPECT_FALSE(DataNetNeighbour().IsRecordLocked(Keys[4]));
}

TEST_F(RecordLocks, OpeningTheTablePurgesExpiredRowsAndThisComputersOwn) {
    const TDateTime now = NowUTC();
    AddRow(Keys[0], "OFFICE2", now - 181 / 86400.0);
    AddRow(Keys[1], "OFFICE1", now);
    AddRow(Keys[2], "OFFICE3", now - 30 / 86400.0);
    WAN->CloseLockTable();
    ASSERT_TRUE(WAN->OpenLockTable());
    EXPECT_EQ(Rows(), (std::vector<std::string>{std::string(Keys[2]) + " OFFICE3"}));
}

TEST_F(RecordLocks, LocksCountInUniversalTimeAcrossTheAutumnClockChange) {
    const char* zone = std::getenv("TZ");
    const std::string saved = zone ? zone : "";
    setenv("TZ", "Europe/London", 1);
    tzset();
    // One minute before the clocks go back: 01:59 summer time, 00:59 UTC.
    const TDateTime before = EncodeDate(2025, 10, 26) + EncodeTime(0, 59, 0, 0);
    SetClockUTC([before] { return before; });
    ASSERT_TRUE(DataNetNeighbour().LockRecord(Keys[0], TbPup, false));
    WAN->TbWan()->Refresh();
    EXPECT_EQ(FormatDateTime("hh:nn", WAN->TbWan()->FieldByName("Time")->AsDateTime()), "00:59");
    // Two minutes later the wall clock reads 01:01 winter time; another computer still sees the lock.
    const TDateTime after = before + 120 / 86400.0;
    SetClockUTC([after] { return after; });
    EXPECT_EQ(FormatDateTime("hh:nn", Now()), "01:01");
    WAN->OwnLocks.Clear();
    ThisHost = "OFFICE2";
    EXPECT_TRUE(DataNetNeighbour().IsRecordLocked(Keys[0]));
    EXPECT_EQ(LastJixError, "Record is locked by another user (computer: OFFICE1)");
    ThisHost = "OFFICE1";
    setenv("TZ", saved.c_str(), 1);
    tzset();
}

TEST_F(RecordLocks, AGroupWithOneKeyHeldElsewhereIsNotLockedAtAll) {
    AddRow(Keys[2], "OFFICE2", NowUTC());
    TStringList keys;
    for (const AnsiString& key : Keys) keys.Add(key);
    Boxes.Shown.clear();
    EXPECT_FALSE(DataNetNeighbour().LockRecordGroup(keys, TbPup));
    EXPECT_EQ(Rows(), (std::vector<std::string>{std::string(Keys[2]) + " OFFICE2"}));
    EXPECT_EQ(WAN->OwnLocks.Count(), 0);
    EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{"Failed to lock group of records in table: Pupils\nPlease try again"}));
    // Without the other computer's lock the whole group is locked.
    ClearRows();
    EXPECT_TRUE(DataNetNeighbour().LockRecordGroup(keys, TbPup));
    EXPECT_EQ(Rows().size(), 5u);
    EXPECT_TRUE(DataNetNeighbour().UnlockRecordList(keys));
    EXPECT_TRUE(Rows().empty());
}

TEST_F(RecordLocks, ADamagedLockTableIsMadeAgain) {
    DM->CloseDiary(false, false);
    const std::string file = std::string(PathDatabase) + "/Ann/wan.dat";
    // Half of its header is lost.
    ASSERT_EQ(::truncate(file.c_str(), 256), 0);
    ASSERT_TRUE(DM->ConnectAndOpenDiary("", "Ann", "", 0)) << LastJixError;
    EXPECT_EQ(StatusLinesWith("[Error: WAN-001]"), 1);
    EXPECT_EQ(StatusLinesWith("Trying to recover damaged table 'wan'"), 1);
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(DataNetNeighbour().LockRecord(Keys[0], TbPup, false)) << LastJixError;
}

// The import window of earlier versions' diaries as the import subsystem will run it.
struct TImportWindow : TAdminNeighbour {
    bool ShowImportPrev(int kind) override {
        Kinds.push_back(kind);
        return Answer;
    }
    std::vector<int> Kinds;
    bool Answer = true;
};

TEST_F(RecordLocks, TheMaintenanceGateAsksByKindAndCoversNestedRequests) {
    std::vector<AnsiString> pages;
    std::deque<AnsiString> answers = {"#Abort", "#Repair"};
    DataNetNeighbour().OnRepairQuestion = [&](const AnsiString& html) {
        pages.push_back(html);
        const AnsiString answer = answers.front();
        answers.pop_front();
        return answer;
    };
    TDataNetNeighbour& net = DataNetNeighbour();
    const int errors = DataDmNeighbour().ErrorCount();
    EXPECT_FALSE(net.BeginExclusive(ekTableMissing, "Lessons"));
    EXPECT_TRUE(net.BeginExclusive(ekIndexMissing, "Lessons"));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[0].find("<H1 style=\"color:red\">Table 'Lessons' does not exist</H1>"), AnsiString::npos);
    EXPECT_NE(pages[0].find("Recreate the table"), AnsiString::npos);
    EXPECT_NE(pages[1].find("<H1 style=\"color:red\">Table 'Lessons' is corrupted</H1>"), AnsiString::npos);
    EXPECT_NE(pages[1].find("Rebuild the table index"), AnsiString::npos);
    EXPECT_EQ(net.ExclusiveKind(), ekIndexMissing);
    EXPECT_EQ(DataDmNeighbour().ErrorCount(), errors + 2);
    // A nested request is covered by the run under way, without a question.
    EXPECT_TRUE(net.BeginExclusive(ekTableMissing, "Groups"));
    EXPECT_EQ(pages.size(), 2u);
    net.EndExclusive();
    EXPECT_EQ(net.ExclusiveKind(), ekNone);

    // A conversion asks and runs the import window with its kind.
    TImportWindow import;
    InstallAdminNeighbour(&import);
    Boxes.Answers = {false, true, true};
    EXPECT_FALSE(net.BeginExclusive(ekConvert, ""));
    EXPECT_TRUE(import.Kinds.empty()) << "Cancel stops before the window";
    EXPECT_TRUE(net.BeginExclusive(ekConvert, ""));
    EXPECT_EQ(import.Kinds, (std::vector<int>{ekConvert}));
    net.EndExclusive();
    import.Answer = false;
    EXPECT_FALSE(net.BeginExclusive(ekImport, ""));
    InstallAdminNeighbour(nullptr);
    DataNetNeighbour().OnRepairQuestion = nullptr;

    // A user who may not edit is refused.
    DbUsers->FreeAccess = false;
    DbUsers->CurrentLevel = ulView;
    Boxes.Shown.clear();
    EXPECT_FALSE(net.BeginExclusive(ekTableMissing, "Lessons"));
    EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{"Access Denied"}));
    DbUsers->FreeAccess = true;
    DbUsers->CurrentLevel = ulAdmin;
}

} // namespace
} // namespace net_test
