// The shown week read from a real diary's Lessons table: the grid widened for early and late bookings,
// double bookings, the totals, the bookings it cannot show, and the instructor's and the diary's changes.

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "data/dat.h"
#include "data/dm_week_rows.h"
#include "engine/access/vantor_engine.h"
#include "engine/access/vantor_session.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_text.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"
#include "real_diary_fixture.h"

namespace diary_test {
namespace {

using WeekLoad = TRealDiaryTest;

TDateTime D(int day) {
    return EncodeDate(2025, 3, Word(day));
}

TEST_F(WeekLoad, TheWeekComesFromTheCurrentInstructorsLessonsWithItsTotals) {
    const AnsiString amy = OpenDiaryWithBob();
    struct TRow {
        int Day, Start, Duration;
        Word Kind, Status;
        int Charge;
        bool Pupil;
    };
    // Monday: two at 10:00 (a double booking, both counted), a 07:00 that widens the grid; Tuesday: a cancelled
    // lesson with a charge and a DNB; Thursday: a test; the week before and after: one each.
    for (const TRow& r : {TRow{10, 600, 60, LsnKindLesson, LsnStatusBooked, 30, true},
                          TRow{10, 600, 60, LsnKindLesson, LsnStatusBooked, 25, true},
                          TRow{10, 420, 60, LsnKindLesson, LsnStatusBooked, 0, true},
                          TRow{11, 540, 90, LsnKindLesson, LsnStatusCancelled, 45, true},
                          TRow{11, 720, 120, LsnKindDNB, LsnStatusBooked, 0, false},
                          TRow{13, 570, 90, LsnKindTest, LsnStatusBooked, 60, true},
                          TRow{7, 600, 60, LsnKindLesson, LsnStatusBooked, 99, true},
                          TRow{17, 600, 60, LsnKindLesson, LsnStatusBooked, 99, true}})
        AddLesson(D(r.Day), r.Start, r.Duration, r.Pupil ? amy : AnsiString(), r.Kind, r.Status, r.Charge);
    Grid()->ResetDate(D(12));
    TDiary* g = Grid();
    EXPECT_EQ(g->CurStart(), 420) << "widened by the 07:00 lesson";
    EXPECT_EQ(g->CurEnd(), 1020);
    EXPECT_EQ(g->LessonsCount, 4);
    EXPECT_EQ(g->LessonsMinutes, 60 + 60 + 60 + 90);
    EXPECT_EQ(g->DoubleCount, 1);
    EXPECT_EQ(g->CancelledCount, 1);
    EXPECT_EQ(g->CancelledCharged, 1);
    EXPECT_EQ(g->ChargeTotal, Currency(30 + 25 + 45 + 60 + 0));
    EXPECT_EQ(Main->Header->LessonCounts[0], 3);
    EXPECT_EQ(Main->Header->LessonCounts[1], 0);
    EXPECT_EQ(Main->Header->LessonCounts[3], 1);
    TCell* ten = g->Matrix()->CELL(RowOf(600), 0);
    EXPECT_EQ(ten->LessonsCount, 2);
    EXPECT_EQ(GroupItemName(ten->Lesson.Pupils, 0), "Amy Pond");
    EXPECT_EQ(g->Matrix()->CELL(RowOf(780), 1)->MergedTo, g->Matrix()->CELL(RowOf(720), 1));
    EXPECT_FALSE(Boxes.Has("error(s) found"));
    // The next week has no early lesson: the grid is the working period again.
    Word key = VK_NEXT;
    g->DoDiaryKeys(key, 0);
    EXPECT_EQ(g->CurStart(), 480);
    EXPECT_EQ(g->LessonsCount, 1);
    // The week after the instructor's last lesson is empty: that lesson is neither shown nor listed.
    key = VK_NEXT;
    g->DoDiaryKeys(key, 0);
    EXPECT_EQ(g->LessonsCount + g->DoubleCount + g->CancelledCount, 0);
    EXPECT_FALSE(Boxes.Has("error(s) found"));
    // Another instructor without lessons shows an empty week of the working period.
    EXPECT_TRUE(TbOvu->AppendNew(true));
    TbOvu->OvuID->SetAsInteger(8);
    TbOvu->WkDays->SetAsInteger(0x7F);
    TbOvu->WkHoursSta->SetAsInteger(540);
    TbOvu->WkHoursEnd->SetAsInteger(960);
    EXPECT_TRUE(TbOvu->Post(true));
    TbOvu->SelectInstructor(8);
    EXPECT_EQ(g->CurStart(), 540);
    EXPECT_EQ(g->LessonsCount, 0);
    EXPECT_TRUE(Main->Header->WorkDays[6]);
}

TEST_F(WeekLoad, BookingsThatCannotBeShownAreListedAndCounted) {
    const AnsiString amy = OpenDiaryWithBob();
    // The table keeps a lesson from running past midnight: this one ends at 23:59 and widens the grid.
    const AnsiString late = AddLesson(D(12), 1380, 120, amy);
    // The shortest lesson of the day's last slot still ends past it, and no row of the grid starts there.
    const AnsiString last = AddLesson(D(13), 1425, 15, amy);
    AddLesson(D(14), 600, 60, amy);
    std::vector<AnsiString> listed;
    Grid()->OnErrors = [&](TStrings* errors) {
        for (int i = 0; i < errors->Count(); ++i) listed.push_back(errors->Strings(i));
    };
    Grid()->ResetDate(D(12));
    EXPECT_TRUE(Boxes.Has("2 error(s) found"));
    EXPECT_EQ(listed, (std::vector<AnsiString>{last + "=Overflow; Date: 13 Mar 2025; Time: 23:45 - 23:59",
                                               last + "=Range; Date: 13 Mar 2025; Time: 23:45 - 23:59"}));
    EXPECT_TRUE(Grid()->IsLessonDisplayed(late));
    EXPECT_FALSE(Grid()->IsLessonDisplayed(last));
    EXPECT_EQ(Grid()->CurEnd(), 1439);
    EXPECT_EQ(Grid()->LessonsCount, 2);
    TCell* cell = Grid()->FindCell(late);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(Grid()->GetBookedCellCoord(*cell).Bottom, Grid()->Matrix()->RRows() * Grid()->RowHeight())
        << "shown to the grid's end";
}

TEST_F(WeekLoad, TheKeysWalkTheLessonsAndAClosedDiaryEmptiesTheGrid) {
    const AnsiString amy = OpenDiaryWithBob();
    AddLesson(D(10), 540, 60, amy);
    AddLesson(D(12), 600, 60, amy);
    Grid()->ResetDate(D(10));
    struct TCase {
        Word Key;
        int Column, Minutes;
    };
    for (const TCase& c : {TCase{0xDD, 0, 540}, TCase{0xDD, 2, 600}, TCase{0xDD, 2, 600}, TCase{0xDB, 0, 540}}) {
        Word key = c.Key;
        EXPECT_TRUE(Grid()->DoDiaryKeys(key, ssCtrl));
        EXPECT_EQ(Grid()->SelCol(), c.Column) << c.Key;
        EXPECT_EQ(Grid()->GetTime().Minutes(), c.Minutes) << c.Key;
    }
    Word del = VK_DELETE;
    Grid()->MoveSelected(RowOf(720), 4);
    EXPECT_TRUE(Grid()->DoDiaryKeys(del, ssCtrl));
    EXPECT_EQ(del, 0);
    Grid()->SetAlarm(2);
    DM->CloseDiary(false, false);
    EXPECT_EQ(Grid()->TbLsn(), nullptr) << "the grid forgets the freed Lessons table";
    EXPECT_EQ(Grid()->LessonsCount, 0);
    EXPECT_FALSE(Grid()->IsLessonDisplayed(TbLsn ? AnsiString("x") : AnsiString("y")));
    EXPECT_FALSE(Main->Header->AlarmTimerRunning());
    EXPECT_FALSE(Main->Header->WorkDays[0]);
    EXPECT_EQ(Grid()->CurStart(), 480);
}

// The diary's Groups table component of the folder on the default session, closed.
std::unique_ptr<TVANTORTable> GroupsTable(const AnsiString& folder) {
    auto table = std::make_unique<TVANTORTable>();
    table->SetSessionName(AnsiString());
    table->SetDatabaseName(DelSlash(folder));
    table->SetTableName("Groups");
    return table;
}

// The default session keeps the folder's database, and with it the table, open: let go of it.
void LetGoOfFolder() {
    Session()->DropConnections();
}

bool FileHasWeekIndex(const AnsiString& folder) {
    TStringList names;
    GroupsTable(folder)->GetIndexNames(names);
    LetGoOfFolder();
    return names.IndexOf(GroupsWeekIndex) >= 0;
}

// Takes the week index off the Groups table, as a diary made before it has the table.
void DropWeekIndex(const AnsiString& folder) {
    {
        auto table = GroupsTable(folder);
        table->SetExclusive(true);
        table->Open();
        table->DeleteIndex(GroupsWeekIndex);
        table->Close();
    }
    LetGoOfFolder();
}

// The week grid's lessons read in its walk against the same lessons read one by one with the Groups table
// following the Lessons table: pupils in their order, charges, payment kind, invoice and chargeback keys.
// The walk reads the rows from one range of the week index when the diary has it, else lesson by lesson;
// a diary made without the index gets it when it opens, unless another dataset holds the table then.
TEST_F(WeekLoad, TheWeekReadsTheSameRowsWithAndWithoutTheWeekIndex) {
    const AnsiString amy = OpenDiaryWithBob();
    ASSERT_FALSE(HasFailure());
    const AnsiString cal = TbPup->AddPupil("Cal", "Diver");
    const AnsiString folder = Dat::GetDatabaseDirectory(TbGrp->DataSet());
    EXPECT_TRUE(GroupsHaveWeekIndex()) << "a new diary's Groups table has it";
    EXPECT_TRUE(FileHasWeekIndex(folder));

    // Monday: Amy and Cal in one lesson, Cal's row first by its order number; Tuesday: a lesson with an
    // invoice, chargeback and a released payment, a DNB, a lesson without pupil; Friday: a test; the
    // next Monday: Amy again (outside the week).
    const AnsiString pair = AddLesson(D(10), 600, 60, amy, LsnKindLesson, LsnStatusBooked, 30);
    ASSERT_TRUE(TbGrp->AppendNew(true));
    TbGrp->PupSID->SetAsString(cal);
    TbGrp->Charge->SetAsCurrency(Currency(25));
    TbGrp->PayKind->SetAsInteger(1);
    ASSERT_TRUE(TbGrp->Post(true));
    for (const auto& [pupil, order] : {std::pair{amy, 2}, std::pair{cal, 1}}) {
        ASSERT_TRUE(TbGrp->LocatePupil(pupil));
        ASSERT_TRUE(TbGrp->Edit(true));
        TbGrp->Order->SetAsInteger(order);
        ASSERT_TRUE(TbGrp->Post(true));
    }
    const AnsiString paid = AddLesson(D(11), 540, 90, amy, LsnKindLesson, LsnStatusBooked, 45);
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->InvSID->SetAsString("I-1");
    TbGrp->CbSID->SetAsString("C-1");
    TbGrp->SPaidOut->SetAsCurrency(Currency(10));
    ASSERT_TRUE(TbGrp->Post(true));
    const AnsiString dnb = AddLesson(D(11), 720, 120, AnsiString(), LsnKindDNB);
    const AnsiString nobody = AddLesson(D(11), 900, 60, AnsiString());
    const AnsiString test = AddLesson(D(14), 570, 90, cal, LsnKindTest, LsnStatusBooked, 60);
    AddLesson(D(17), 600, 60, amy, LsnKindLesson, LsnStatusBooked, 99);
    const std::vector<AnsiString> week{pair, paid, dnb, nobody, test};

    // What the Groups table shows for each lesson when it follows the Lessons table.
    std::map<AnsiString, TLesson> expected;
    for (const AnsiString& key : week) {
        ASSERT_TRUE(TbLsn->LocateSID(key));
        TbLsn->GetLesson(expected[key], false, false, false);
    }
    ASSERT_EQ(expected[pair].Pupils.Count(), 2);
    EXPECT_EQ(GroupItemName(expected[pair].Pupils, 0), "Cal Diver");
    EXPECT_EQ(expected[paid].PayKind, 2) << "a released payment counts as prepaid with holding fee";

    const auto checkWeek = [&](const char* how) {
        SCOPED_TRACE(how);
        Grid()->ResetDate(D(17));
        Grid()->ResetDate(D(12));
        for (const AnsiString& key : week) {
            SCOPED_TRACE(key);
            TCell* cell = Grid()->FindCell(key);
            ASSERT_NE(cell, nullptr);
            const TLesson& shown = cell->Lesson;
            const TLesson& own = expected[key];
            EXPECT_EQ(shown.Pupils.Text(), own.Pupils.Text());
            EXPECT_EQ(shown.Charge, own.Charge);
            EXPECT_EQ(shown.PayKind, own.PayKind);
            EXPECT_EQ(shown.InvSID, own.InvSID);
            EXPECT_EQ(shown.CbSID, own.CbSID);
        }
        EXPECT_EQ(Grid()->ChargeTotal, Currency(30 + 25 + 45 + 60));
        // After the walk the Groups table follows the current lesson again.
        ASSERT_FALSE(TbLsn->DataSet()->ControlsDisabled());
        TbLsn->DataSet()->First();
        const AnsiString current = TbLsn->SIDField->AsString();
        for (TbGrp->DataSet()->First(); !TbGrp->DataSet()->Eof(); TbGrp->DataSet()->Next())
            EXPECT_EQ(TbGrp->LsnSID->AsString(), current);
    };
    checkWeek("through the week index");

    // A change of a row shows at the next load.
    ASSERT_TRUE(TbLsn->LocateSID(test));
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->Charge->SetAsCurrency(Currency(61));
    ASSERT_TRUE(TbGrp->Post(true));
    Grid()->ResetDate(D(17));
    Grid()->ResetDate(D(12));
    EXPECT_EQ(Grid()->ChargeTotal, Currency(30 + 25 + 45 + 61));
    ASSERT_TRUE(TbLsn->LocateSID(test));
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->Charge->SetAsCurrency(Currency(60));
    ASSERT_TRUE(TbGrp->Post(true));

    // Without the index, and with another dataset holding the Groups table while the diary opens, the
    // index cannot be built: the week is read lesson by lesson.
    auto holder = GroupsTable(folder);
    EXPECT_TRUE(DM->ReopenDiary([&](AnsiString&) {
        DropWeekIndex(folder);
        holder->Open();
        return true;
    }));
    EXPECT_FALSE(GroupsHaveWeekIndex());
    EXPECT_FALSE(FileHasWeekIndex(folder));
    TbOvu->SelectInstructor(7);
    checkWeek("lesson by lesson");
    holder.reset();
    LetGoOfFolder();

    // Opened again while nothing else holds it, the table gets the index.
    RemSave.ChangeCount = 1;
    EXPECT_TRUE(DM->ReopenDiary());
    EXPECT_TRUE(GroupsHaveWeekIndex());
    EXPECT_TRUE(FileHasWeekIndex(folder));
    TbOvu->SelectInstructor(7);
    checkWeek("through the built index");
}

} // namespace
} // namespace diary_test
