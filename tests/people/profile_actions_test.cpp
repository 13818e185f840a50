// The profiles' actions on a real diary: deleting an instructor with his lessons, their pupil rows and his
// pupils' allocation as one unit, the Switchboard page's counter and reset with the form held meanwhile,
// and the pupil profile's marketing counts, checked against SQLite running the same SQL.

#include <sqlite3.h>

#include "data/dm_data.h"
#include "data/dm_tabfun.h"
#include "data/net_seam.h"
#include "face/datctrl.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_grbuttons.h"
#include "face/fcedit_db.h"
#include "foundation/fn_install.h"
#include "foundation/fn_settings.h"
#include "people/people_fixture.h"
#include "people/profileovu.h"
#include "people/profilepup.h"
#include "shell/codeprint.h"
#include "shell/prnstr.h"
#include "shell/reports_seam.h"

namespace people_test {
namespace {

// Cat Cole, instructor 8.
void AddCat() {
    ASSERT_TRUE(TbOvu->AppendNew(true)) << LastJixError;
    TbOvu->OvuID->SetAsInteger(8);
    TbOvu->Name1->SetAsString("Cat");
    TbOvu->Name2->SetAsString("Cole");
    TbOvu->WkHoursSta->SetAsInteger(480);
    TbOvu->WkHoursEnd->SetAsInteger(1020);
    ASSERT_TRUE(TbOvu->Post(true)) << LastJixError;
}

int Count(const char* table, const char* field, int value) {
    return CountRecordsWhere(table, field, IntToStr(value));
}

// What an instructor's deletion touches: his lessons, their pupil rows, his pupils.
struct TTrace {
    int lessons, groups, pupils;
    bool operator==(const TTrace&) const = default;
};

TTrace TraceOf(int ovu) {
    return {Count("Lessons", "OvuID", ovu), Count("Groups", "LsnOvuID", ovu), Count("Pupils", "AllocOVU", ovu)};
}

std::ostream& operator<<(std::ostream& out, const TTrace& t) {
    return out << "lessons " << t.lessons << ", groups " << t.groups << ", pupils " << t.pupils;
}

class ProfileActions : public TPeopleTest {
protected:
    void SetUp() override {
        TPeopleTest::SetUp();
        Amy = OpenDiaryWithBob();
        Boxes.Shown.clear();
    }
    void TearDown() override {
        InstallDataNetNeighbour(nullptr);
        InstallReportsNeighbour(nullptr);
        Installation.Role = fRole;
        Installation.UserAccount.clear();
        TPeopleTest::TearDown();
    }
    // Cat with a lesson of Amy and of Ben, and Amy allocated to her; Bob keeps a lesson of Amy.
    void GiveCatLessons() {
        AddCat();
        Ben = TbPup->AddPupil("Ben", "Bell");
        TbPup->AllocateIfUnallocated(Amy, 8);
        TbOvu->SelectInstructor(8);
        AddLesson(EncodeDate(2025, 3, 12), 600, 60, Amy);
        AddLesson(EncodeDate(2025, 3, 13), 600, 60, Ben);
        TbOvu->SelectInstructor(7);
        AddLesson(EncodeDate(2025, 3, 12), 540, 60, Amy);
        ASSERT_EQ(TraceOf(8), (TTrace{2, 2, 1}));
        ASSERT_TRUE(TbOvu->LocateOvuID(8));
    }
    AnsiString Amy, Ben;

private:
    TInstallRole fRole = Installation.Role;
};

TEST_F(ProfileActions, TheOnlyInstructorIsNotDeleted) {
    TFProfileOvu profile(DM);
    // The new diary's first instructor goes, Bob then stays as the only one.
    for (TbOvu->DataSet()->First(); TbOvu->OvuID->AsInteger() == 7;) TbOvu->DataSet()->Next();
    const int other = TbOvu->OvuID->AsInteger();
    ASSERT_NE(other, 7);
    Boxes.Answers = {true};
    profile.DeleteRecord();
    EXPECT_FALSE(TbOvu->LocateOvuID(other));
    ASSERT_EQ(TbOvu->DataSet()->RecordCount(), 1);
    Boxes.Shown.clear();
    Boxes.Answers = {true};
    profile.DeleteRecord();
    EXPECT_TRUE(Boxes.Has("This is the only instructor in the database.\rPlease do not delete."));
    EXPECT_TRUE(TbOvu->LocateOvuID(7));
}

TEST_F(ProfileActions, AnInstructorWithoutLessonsTakesOneQuestionAndFreesHisPupils) {
    AddCat();
    TbPup->AllocateIfUnallocated(Amy, 8);
    TFProfileOvu profile(DM);
    ASSERT_TRUE(TbOvu->LocateOvuID(8));
    Boxes.Answers = {true};
    profile.DeleteRecord();
    EXPECT_TRUE(Boxes.Has("The instructor has no references neither to lessons nor invoices.\rRemove from the database?"));
    EXPECT_TRUE(Boxes.Has("Instructor has been successfully deleted"));
    EXPECT_FALSE(TbOvu->LocateOvuID(8));
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    EXPECT_TRUE(TbPup->AllocOVU->IsNull() || TbPup->AllocOVU->AsInteger() == 0) << "Amy is on the waiting list";
}

TEST_F(ProfileActions, DeletingAnInstructorWithLessonsAsksTwiceAndTakesHisLessons) {
    GiveCatLessons();
    TFProfileOvu profile(DM);
    ASSERT_TRUE(TbOvu->LocateOvuID(8));
    // No to the second question keeps everything.
    Boxes.Answers = {true, false};
    profile.DeleteRecord();
    EXPECT_TRUE(Boxes.Has("Confirm operation\x01" "Are you sure you want to delete selected instructor from the "
                          "database?!\r\rReferences found in the diary:\r    Pupils: 1\r    Lessons: 2\r    Invoices: 0"));
    EXPECT_TRUE(Boxes.Has("~Please Confirm Deletion"));
    EXPECT_EQ(TraceOf(8), (TTrace{2, 2, 1}));

    Boxes.Shown.clear();
    ASSERT_TRUE(TbOvu->LocateOvuID(8));
    Boxes.Answers = {true, true};
    profile.DeleteRecord();
    EXPECT_TRUE(Boxes.Has("Instructor has been successfully deleted"));
    EXPECT_FALSE(TbOvu->LocateOvuID(8));
    EXPECT_EQ(TraceOf(8), (TTrace{0, 0, 0}));
    // Bob's lesson and both pupils stay; the row now shown is the current instructor.
    EXPECT_EQ(TraceOf(7), (TTrace{1, 1, 0}));
    EXPECT_TRUE(TbPup->LocateSID(Amy) && TbPup->LocateSID(Ben));
    EXPECT_EQ(TbOvu->CurrentOvuID(), 7);
}

TEST_F(ProfileActions, AFailedStepOfTheDeletionLeavesTheDiaryAsItWas) {
    GiveCatLessons();
    TFProfileOvu profile(DM);
    ASSERT_TRUE(TbOvu->LocateOvuID(8));
    // Amy is held by another user: her allocation cannot be cleared, after the lessons were deleted.
    TDataSet* pupils = TbPup->DataSet();
    auto chained = pupils->BeforeEdit;
    pupils->BeforeEdit = [&](TDataSet* d) {
        if (d->FieldByName("SID")->AsString() == Amy) throw Exception("Record locked by another user");
        if (chained) chained(d);
    };
    Boxes.Answers = {true, true, false}; // both questions, then Cancel on the locked rows
    profile.DeleteRecord();
    pupils->BeforeEdit = chained;
    EXPECT_TRUE(Boxes.Has("Unable to complete operation. Some records are locked by another user."));
    EXPECT_FALSE(Boxes.Has("Instructor has been successfully deleted"));
    EXPECT_TRUE(TbOvu->LocateOvuID(8));
    EXPECT_EQ(TraceOf(8), (TTrace{2, 2, 1})) << "the lessons deleted before the failure are back";
    EXPECT_EQ(TraceOf(7), (TTrace{1, 1, 0}));
    // Released, the same deletion goes through.
    Boxes.Answers = {true, true};
    profile.DeleteRecord();
    EXPECT_EQ(TraceOf(8), (TTrace{0, 0, 0}));
    EXPECT_FALSE(TbOvu->LocateOvuID(8));
}

// The Switchboard as a recorder: while the request runs it tries to leave the profile.
class TSwitchboard : public TDataNetNeighbour {
public:
    int SWB_GetDummy(int number, const AnsiString&) override {
        Numbers.push_back(number);
        if (During) During();
        return Reply;
    }
    std::vector<int> Numbers;
    std::function<void()> During;
    int Reply = 1;
};

TEST_F(ProfileActions, TheSwitchboardPageKeepsTheCounterAndHoldsTheFormWhileItAsks) {
    AddCat();
    SetINOP(::GlobalCounter, false);
    Installation.Role = irSchool;
    TFProfileOvu profile(DM);
    profile.Folio1->MovePages(6);
    profile.Show();
    ASSERT_TRUE(profile.LocalCounter->Selected());
    EXPECT_FALSE(profile.ResetID->Enabled());

    // The choice is stored at once; an instructor's own diary cannot change it.
    profile.GlobalCounterClick(profile.GlobalCounter);
    EXPECT_TRUE(GetINOP(::GlobalCounter));
    EXPECT_TRUE(profile.ResetID->Enabled());
    Installation.Role = irInstructor;
    Installation.UserAccount = "Acme_07";
    profile.GlobalCounterClick(profile.LocalCounter);
    EXPECT_TRUE(GetINOP(::GlobalCounter));
    EXPECT_TRUE(profile.GlobalCounter->Selected());
    Installation.Role = irSchool;
    profile.GlobalCounterClick(profile.GlobalCounter);
    ASSERT_TRUE(profile.ResetID->Enabled());
    Shoot(&profile, "people-profile-instructor-switchboard");

    TSwitchboard board;
    InstallDataNetNeighbour(&board);
    // The navigator moves between the two instructors while nothing runs.
    profile.Navig->BtnClick(profile.NavLast);
    const int last = TbOvu->OvuID->AsInteger();
    profile.Navig->BtnClick(profile.NavFirst);
    const int first = TbOvu->OvuID->AsInteger();
    ASSERT_NE(first, last);
    struct {
        int page;
        int ovu;
        bool canClose;
    } during{};
    board.During = [&] {
        EXPECT_TRUE(profile.ActionsSuspended());
        profile.Folio1->MovePages(0);
        profile.InternalLinks->MovePages(1);
        profile.Navig->BtnClick(profile.NavLast);
        during.page = profile.Folio1->PageNumber();
        during.ovu = TbOvu->OvuID->AsInteger();
        during.canClose = profile.CloseQuery();
    };
    const int sidePage = profile.InternalLinks->PageNumber();
    for (int reply : {1, -1}) {
        Boxes.Shown.clear();
        board.Reply = reply;
        Boxes.Answers = {true};
        profile.ResetIDClick(nullptr);
        EXPECT_EQ(during.page, 6);
        EXPECT_EQ(during.ovu, first);
        EXPECT_FALSE(during.canClose);
        EXPECT_EQ(profile.InternalLinks->PageNumber(), sidePage);
        EXPECT_EQ(Boxes.Has("Counter has been successfully reset"), reply == 1);
        EXPECT_EQ(Boxes.Has("Error contacting Diary Switchboard Server. Please try again."), reply == -1);
    }
    EXPECT_EQ(board.Numbers, (std::vector<int>{-1, -1}));
    // Declined, nothing is asked of the Switchboard; afterwards the form moves again.
    Boxes.Answers = {false};
    profile.ResetIDClick(nullptr);
    EXPECT_EQ(board.Numbers.size(), 2u);
    EXPECT_FALSE(profile.ActionsSuspended());
    profile.Folio1->MovePages(0);
    EXPECT_EQ(profile.Folio1->PageNumber(), 0);
    SetINOP(::GlobalCounter, false);
}

// The reports subsystem as a recorder of the chart requests.
class TChartRecorder : public TReportsNeighbour {
public:
    void ShowChart(const AnsiString& title, TDataSet* dataSet, const AnsiString& labels, const AnsiString& series2,
                   const AnsiString& series1) override {
        Calls.push_back(std::string(title) + "|" + std::string(labels) + "|" + std::string(series2) + "|" +
                        std::string(series1) + "|" + std::to_string(dataSet ? dataSet->RecordCount() : -1));
    }
    std::vector<std::string> Calls;
};

// The rows of the query as "HAU=Counts".
std::vector<std::string> CountsOf(TDataSet* query) {
    std::vector<std::string> rows;
    for (query->First(); !query->Eof(); query->Next())
        rows.push_back(std::string(query->FieldByName("HAU")->AsString()) + "=" +
                       std::string(query->FieldByName("Counts")->AsString()));
    return rows;
}

// The same SQL on SQLite over the same sources (null stays null).
std::vector<std::string> SqliteCounts(const std::vector<const char*>& sources) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE Pupils(HAU TEXT)", nullptr, nullptr, nullptr);
    for (const char* source : sources) {
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Pupils VALUES(?)", -1, &insert, nullptr);
        if (source) sqlite3_bind_text(insert, 1, source, -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_finalize(insert);
    }
    std::vector<std::string> rows;
    sqlite3_stmt* select = nullptr;
    const char* sql = "SELECT\nHAU,\nCOUNT(HAU) as Counts\nFROM Pupils\nWHERE (HAU <> '')\nGROUP BY HAU\nORDER BY HAU";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &select, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(select) == SQLITE_ROW)
        rows.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 0))) + "=" +
                       std::to_string(sqlite3_column_int(select, 1)));
    sqlite3_finalize(select);
    sqlite3_close(db);
    return rows;
}

// The two counter choices as a user takes them: a click of the mouse, or the keyboard's Space on the
// choice reached. A school's diary stores the choice and offers the reset with the global counter only;
// an instructor's own diary attached to a school (an instructor's account) keeps the school's choice
// whatever is clicked.
TEST_F(ProfileActions, TheCounterChoicesAreClickedOrTakenWithSpace) {
    AddCat();
    SetINOP(::GlobalCounter, false);
    Installation.Role = irSchool;
    TFProfileOvu profile(DM);
    profile.Folio1->MovePages(6);
    profile.Show();
    const auto click = [](TfcRadio* r) { SimulateClick(r, 6, r->Height() / 2); };
    const auto space = [](TfcRadio* r) {
        r->SetFocus();
        SimulateKey(r, VK_SPACE);
    };
    const struct {
        const char* name;
        TInstallRole role;
        bool global;         // Global Counter taken, else Local Counter
        bool viaSpace;
        bool stored;         // the option afterwards
    } cases[] = {
        {"school, Global clicked", irSchool, true, false, true},
        {"school, Local by Space", irSchool, false, true, false},
        {"school, Global by Space", irSchool, true, true, true},
        {"instructor, Local clicked", irInstructor, false, false, true},
        {"instructor, Local by Space", irInstructor, false, true, true},
        {"school, Local clicked", irSchool, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installation.Role = c.role;
        Installation.UserAccount = c.role == irSchool ? "Acme_00" : "Acme_07";
        TfcRadio* r = c.global ? profile.GlobalCounter : profile.LocalCounter;
        (c.viaSpace ? space : click)(r);
        EXPECT_EQ(GetINOP(::GlobalCounter), c.stored);
        EXPECT_EQ(profile.GlobalCounter->Selected(), c.stored);
        EXPECT_EQ(profile.LocalCounter->Selected(), !c.stored);
        EXPECT_EQ(profile.ResetID->Enabled(), c.stored && c.role == irSchool);
    }
    Installation.Role = irSchool;
    Installation.UserAccount.clear();
    SetINOP(::GlobalCounter, false);
}

TEST_F(ProfileActions, TheMarketingPageCountsTheSourcesAsSqliteDoes) {
    // Amy's source stays null; the others as listed, one empty.
    const std::vector<const char*> sources = {nullptr, "Web", "Radio", "", "Web", "Friend"};
    for (size_t i = 1; i < sources.size(); ++i) {
        const AnsiString key = TbPup->AddPupil("Pupil" + IntToStr(int(i)), "Test");
        ASSERT_TRUE(TbPup->LocateSID(key));
        ASSERT_TRUE(TbPup->Edit(true));
        TbPup->DataSet()->FieldByName("HAU")->SetAsString(sources[i]);
        ASSERT_TRUE(TbPup->Post(true)) << LastJixError;
    }
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    TChartRecorder charts;
    InstallReportsNeighbour(&charts);
    TFProfilePup profile(DM);
    EXPECT_EQ(profile.MarketingQuery(), nullptr) << "made on the first visit of the page";
    profile.Folio1->MovePages(5);
    ASSERT_NE(profile.MarketingQuery(), nullptr);
    const std::vector<std::string> expected = {"Friend=1", "Radio=1", "Web=2"};
    EXPECT_EQ(CountsOf(profile.MarketingQuery()), expected);
    EXPECT_EQ(SqliteCounts(sources), expected);

    // A post while the page shows counts again.
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->DataSet()->FieldByName("HAU")->SetAsString("Radio");
    ASSERT_TRUE(TbPup->Post(true));
    EXPECT_EQ(CountsOf(profile.MarketingQuery()), (std::vector<std::string>{"Friend=1", "Radio=2", "Web=2"}));

    profile.ChartHAUClick(profile.ChartHAU);
    EXPECT_EQ(charts.Calls, (std::vector<std::string>{"How did you hear about us?|HAU||Counts|3"}));

    // The chart's outputs carry the marketing table, the form's own the pupil.
    profile.ChartOutput = true;
    profile.ResetReport();
    EXPECT_EQ(profile.Report.Title, "Marketing");
    EXPECT_EQ(profile.ReportName(), "FPrintHAU");
    EXPECT_EQ(profile.PageFileName(), "Marketing.htm");
    TStringList head;
    TPrintStrings text;
    ASSERT_TRUE(profile.FillReport(head, text, ' '));
    ASSERT_EQ(text.Count(), 4);
    EXPECT_NE(text[0].find("Heard from"), AnsiString::npos);
    EXPECT_NE(text[2].find("Radio"), AnsiString::npos);
    EXPECT_NE(text[2].find("2"), AnsiString::npos);
    profile.ChartOutput = false;
    profile.ResetReport();
    EXPECT_NE(profile.Report.Title, "Marketing");
    EXPECT_NE(profile.ReportName(), "FPrintHAU");

    // The print button beside the chart prints the table; the form's own button prints the record.
    std::vector<std::string> printed;
    const auto savedPrintRun = MakeMonoPrintRun;
    MakeMonoPrintRun = [&](TFCodePrint*, TExpoGroup*, TReportInfo* report, const AnsiString&) {
        printed.push_back(std::string(report->Title));
        return std::unique_ptr<TMonoPrintRun>();
    };
    profile.ChartOutputClick(profile.PrintBtn2);
    profile.OnePrintClick(nullptr);
    MakeMonoPrintRun = savedPrintRun;
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0], "Marketing");
    EXPECT_NE(printed[1], "Marketing");
    EXPECT_FALSE(profile.ChartOutput);
    profile.Show();
    Shoot(&profile, "people-profile-pupil-marketing");
}

} // namespace
} // namespace people_test
