// The shown week read from a real diary's Lessons table: the grid widened for early and late bookings,
// double bookings, the totals, the bookings it cannot show, and the instructor's and the diary's changes.

#include "platform/rtl/dateutils.h"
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
    // Monday: two at 10:00 (one counted, one double), a 07:00 that widens the grid; Tuesday: a cancelled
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
    EXPECT_EQ(g->LessonsCount, 3);
    EXPECT_EQ(g->LessonsMinutes, 60 + 60 + 90);
    EXPECT_EQ(g->DoubleCount, 1);
    EXPECT_EQ(g->CancelledCount, 1);
    EXPECT_EQ(g->CancelledCharged, 1);
    EXPECT_EQ(g->ChargeTotal, Currency(30 + 45 + 60 + 0));
    EXPECT_EQ(Main->Header->LessonCounts[0], 2);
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

} // namespace
} // namespace diary_test
