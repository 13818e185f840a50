// The week grid without a database: cells and the week matrix, the options and their settings, the
// selection and week navigation, overlaps, the series booking mode with its panel and cursors, and the
// day header's options, crosses and alarm.

#include "diary/diarydef.h"
#include "diary/seriesbooking.h"
#include "face/fcctrl_containers.h"
#include "face/fcctrl_labels.h"
#include "foundation/fn_system.h"
#include "grid_fixture.h"

namespace diary_test {
namespace {

using WeekGrid = TGridTest;

// ---------------------------------------------------------------------------------------------- cells

TEST_F(WeekGrid, ABookingFillsItsStartCellAndCoversTheSlotsBelow) {
    // Records are named L1, L2 and so on in the order Book is called, so L1 and L2 fall on Monday,
    // L3 on Tuesday, and L4 and L5 on Wednesday.
    Book(Day(10), 540, 60, {"Amy Pond"});
    Book(Day(10), 570, 30, {"Ben Bell"});   // starts inside the first: a double booking of its cell
    Book(Day(11), 540, 10, {"Cal Cole"});   // shorter than a slot
    Book(Day(12), 540, 30, {"Dora Dean"});  // first in its cell, so its length decides the covered cells
    Book(Day(12), 540, 90, {"Eve Eden"});
    Grid->LoadWeekData();
    TMatrix* m = Grid->Matrix();
    // The grid starts at 480 with 15-minute slots, so 540 is row (540 - 480) / 15 = 4. L1's 60
    // minutes take rows 4 to 7, which leaves rows 5 to 7 merged into row 4. L2 starts at 570, row
    // 6, which is already covered, so it is filed in row 4 as well.
    const int nine = RowOf(540);
    EXPECT_EQ(m->CELL(nine, 0)->LessonsCount, 2);
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(m->CELL(nine + r, 0)->MergedTo, m->CELL(nine, 0)) << r;
    EXPECT_EQ(m->CELL(nine + 4, 0)->MergedTo, nullptr);
    EXPECT_EQ(m->CELL(nine + 2, 0)->LessonsCount, 0) << "the second booking went to the covering cell";
    EXPECT_EQ(m->CELL(nine, 1)->LessonsCount, 1);
    EXPECT_EQ(m->CELL(nine + 1, 1)->MergedTo, nullptr);
    EXPECT_EQ(m->CELL(nine + 1, 2)->MergedTo, m->CELL(nine, 2));
    EXPECT_EQ(m->CELL(nine + 2, 2)->MergedTo, nullptr) << "the longer second booking covers nothing";
    // The two extra bookings are L2, which joins L1's cell, and L5, which joins L4's. Both are
    // still part of the five lessons counted for the week.
    EXPECT_EQ(Grid->DoubleCount, 2);
    EXPECT_EQ(Grid->LessonsCount, 5) << "a double booking is a lesson of the week too";
    EXPECT_EQ(m->CELL(3, 0)->RTimeSlot(), 525);
    // A booking only in a double-booking list is found, and its screen rectangle is its cell's.
    EXPECT_EQ(m->FindCell("L2"), m->CELL(nine, 0));
    TRect r;
    ASSERT_TRUE(Grid->GetScreenCellRC("L2", r));
    EXPECT_EQ(r.Top, Grid->GetScreenCellRC(nine, 0).Top);
    EXPECT_FALSE(Grid->GetScreenCellRC("L99", r));
    EXPECT_TRUE(Grid->IsDoubleBooked("L2"));
    EXPECT_FALSE(Grid->IsDoubleBooked("L3"));
    EXPECT_TRUE(Grid->IsLessonDisplayed("L2"));
    // The week's list (the weekly table, copying a week) goes by the clock within a double-booked cell,
    // whatever order the chooser keeps; bookings of one start keep the chooser's order.
    TStringList week;
    Grid->GetWeekLessons(&week);
    std::vector<AnsiString> listed;
    for (int i = 0; i < week.Count(); ++i) listed.push_back(static_cast<TLesson*>(week.Objects(i))->LsnSID);
    // L1 (09:00) comes before L2 (09:30) although the chooser puts the later start first. L5 and
    // L4 both start at 09:00, so the clock cannot separate them and the chooser's order, L5 then
    // L4, stands.
    EXPECT_EQ(listed, (std::vector<AnsiString>{"L1", "L2", "L3", "L5", "L4"}));
}

TEST_F(WeekGrid, DoubleBookingsListTheActiveFirstLatestFirstAndTheCancelledLast) {
    // The dataset's index is OvuID, LsnDate, LsnTime and then Idx, so bookings of one start are
    // read in the order they were made. That is what makes the cancelled L1 the first one loaded
    // and therefore the cell's own lesson.
    Book(Day(10), 600, 60, {"Amy Pond"}, LsnKindLesson, LsnStatusCancelled);
    Book(Day(10), 600, 60, {"Ben Bell"});
    Book(Day(10), 600, 60, {"Cal Cole"});
    Grid->LoadWeekData();
    TCell* cell = Grid->Matrix()->CELL(RowOf(600), 0);
    ASSERT_NE(cell->DoubleBookings(), nullptr);
    std::vector<AnsiString> order;
    for (int i = 0; i < cell->DoubleBookings()->Count(); ++i)
        order.push_back(static_cast<TLesson*>(cell->DoubleBookings()->Objects(i))->LsnSID);
    // L3 and L2 are active and go latest first; L1 is cancelled and drops to the end although it
    // was loaded first. The lesson shown is the head of this list, which differs here from the
    // lesson stored in the cell.
    EXPECT_EQ(order, (std::vector<AnsiString>{"L3", "L2", "L1"}));
    EXPECT_EQ(cell->DoubleBookings()->Strings(0), "10/03/2025 - 10:00 Cal Cole");
    EXPECT_EQ(cell->ShownLesson().LsnSID, "L3");
    // The cancelled booking loaded first stays the cell's own lesson; only it has its status set.
    EXPECT_EQ(cell->Lesson.LsnSID, "L1");
    Grid->SetLessonStatus("L1", LsnStatusBooked);
    EXPECT_EQ(cell->Lesson.Status, LsnStatusBooked);
    Grid->SetLessonStatus("L2", LsnStatusCancelled);
    // Index 1 of the list is L2. Its status is still booked after the call for L2, because the
    // change reaches only the lesson held directly by the cell.
    EXPECT_EQ(static_cast<TLesson*>(cell->DoubleBookings()->Objects(1))->Status, LsnStatusBooked);
}

TEST_F(WeekGrid, TheDoubleBookingChooserTilesTheBookingsAndAnswersTheOnePicked) {
    for (int i = 0; i < 5; ++i) Book(Day(11), 600, 60, {AnsiString("Pupil ") + IntToStr(i)});
    Grid->LoadWeekData();
    int shown = 0, after = 0;
    // The host must put a window in drop.Card before the chooser can open. The counters show that
    // the before and after events run in pairs, also when the choice is cancelled.
    Grid->BeforeDropDblBook = [&](TCell*, TDblBookDrop& drop) {
        ++shown;
        drop.Card = new TForm(nullptr);
    };
    Grid->AfterDropDblBook = [&](TCell*, TDblBookDrop* drop) {
        ++after;
        EXPECT_EQ(drop, nullptr);
    };
    TPoint size{};
    // The answer has to be queued before the call that opens the modal form, since that call does
    // not return until the form is closed. The size is copied out here for the checks made after
    // the form has been dismissed. A failed ASSERT in this lambda leaves only the lambda, not the
    // test.
    AnswerNextModal([&](TCustomForm* form) {
        size = {form->ClientWidth(), form->ClientHeight()};
        EXPECT_EQ(form->Caption(), "Double Bookings - (Press Esc key to exit)");
        auto* third = dynamic_cast<TPaintBoxDblBook*>(form->Components(2));
        ASSERT_NE(third, nullptr);
        third->Click();
    });
    // Any booking of the cell may be named to open the chooser; the answer is the one picked. With
    // five bookings the third tile is L3 counted from either end.
    EXPECT_EQ(Grid->IfDblBookDropPopupAndGetLsnSID("L1", nullptr), "L3");
    EXPECT_EQ(size.X, 627);
    EXPECT_EQ(size.Y, 341);
    AnswerNextModalWith(mrCancel);
    EXPECT_EQ(Grid->IfDblBookDropPopupAndGetLsnSID("L1", nullptr), "");
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(after, 2);
    // A single booking needs no chooser; without a window from the host the first booking is taken.
    Book(Day(12), 600, 60);
    Grid->LoadWeekData();
    // Five bookings exist already, so Wednesday's is L6. It is alone in its cell, and the empty
    // answer here means that there was nothing to choose, while above it meant that the user
    // cancelled.
    EXPECT_EQ(Grid->IfDblBookDropPopupAndGetLsnSID("L6", nullptr), "");
    Grid->BeforeDropDblBook = nullptr;
    EXPECT_EQ(Grid->Matrix()->CELL(RowOf(600), 1)->IfDblBookGetDblLesson(),
              &Grid->Matrix()->CELL(RowOf(600), 1)->Lesson);
}

TEST_F(WeekGrid, ABookingRunningPastMidnightIsShownToTheEndAndListedAsAnOverflow) {
    // 23:00 plus 120 minutes would end at 1500, past the day's last minute, 1439. The booking is
    // cut off there, which gives both the grid's end and the 23:59 in the error text.
    Book(Day(12), 1380, 120);
    Book(Day(12), 420, 30); // widens the grid upwards
    std::vector<AnsiString> listed;
    Grid->OnErrors = [&](TStrings* errors) {
        for (int i = 0; i < errors->Count(); ++i) listed.push_back(errors->Strings(i));
    };
    Grid->LoadWeekData();
    EXPECT_EQ(listed, (std::vector<AnsiString>{"L1=Overflow; Date: 12 Mar 2025; Time: 23:00 - 23:59"}));
    EXPECT_TRUE(Boxes.Has("1 error(s) found"));
    EXPECT_EQ(Grid->CurStart(), 420);
    EXPECT_EQ(Grid->CurEnd(), 1439);
    EXPECT_TRUE(Grid->IsLessonDisplayed("L1"));
    // The week after, the grid is the working period again.
    Word key = VK_NEXT;
    // The next week has no bookings, so nothing widens the grid and it falls back to 480 to 1020,
    // which is 540 / 15 = 36 rows.
    Grid->DoDiaryKeys(key, 0);
    EXPECT_EQ(Grid->CurStart(), 480);
    EXPECT_EQ(Grid->CurEnd(), 1020);
    EXPECT_EQ(Grid->Matrix()->RRows(), 36);
}

TEST_F(WeekGrid, TrimmingKeepsFourRowsAndGrowingAddsRowsAtEitherEnd) {
    Grid->SetDefWkTimePeriod(480, 570);
    Grid->LoadWeekData();
    TMatrix* m = Grid->Matrix();
    ASSERT_EQ(m->RRows(), 6);
    // 480 to 525 is three rows of 15 minutes, but trimming stops at four, so the matrix now covers
    // 480 to 540.
    m->TrimWeek(480, 525);
    EXPECT_EQ(m->RRows(), 4) << "three rows asked, two removed";
    // 420 to 600 needs 180 / 15 = 12 rows: four are added above the present 480 to 540 and four
    // below it.
    m->GrowWeek(420, 600);
    EXPECT_EQ(Grid->CurStart(), 420);
    EXPECT_EQ(m->RRows(), 12);
    // Rows added at the top push the old ones down, so each cell's own row number has to be
    // renewed. A cell left with its old number would no longer match its place in the matrix.
    for (int r = 0; r < m->RRows(); ++r) EXPECT_EQ(m->CELL(r, 3)->Row, r);
    EXPECT_EQ(m->CELL(0, 3)->Date, Day(13));
}

// ---------------------------------------------------------------------------------------------- options

TEST_F(WeekGrid, SettersKeepTheirBoundsAndThePeriodsRoundToTheSlot) {
    int loads = 0;
    Grid->AfterLoadWeek = [&](TObject*) { ++loads; };
    Grid->WTimeInterval(25);
    EXPECT_EQ(Grid->TimeInterval(), 15);
    EXPECT_EQ(loads, 0) << "15 already";
    Grid->WTimeInterval(30);
    EXPECT_EQ(loads, 1) << "a new slot length rebuilds and reloads";
    struct TCase {
        int Slot, Start, End, WantStart, WantEnd;
    };
    // Starts round down and ends round up: with 15-minute slots 487 becomes 480 and 1000 becomes
    // 1005. Both short periods come out 60 minutes long, 1400 to 1460 even though that passes
    // midnight. A start below zero becomes 0, and an end of 1439 stays as it is instead of
    // rounding up to 1440.
    for (const TCase& c : {TCase{15, 487, 1000, 480, 1005}, TCase{10, 1400, 1420, 1400, 1460},
                           TCase{30, -20, 20, 0, 60}, TCase{20, 600, 1439, 600, 1439}}) {
        // The slot length has to be set first, because the period on the next line is rounded to
        // it.
        Grid->WTimeInterval(c.Slot);
        Grid->SetCurWkTimePeriod(c.Start, c.End);
        EXPECT_EQ(Grid->CurStart(), c.WantStart) << c.Start << "-" << c.End;
        EXPECT_EQ(Grid->CurEnd(), c.WantEnd) << c.Start << "-" << c.End;
    }
    Grid->WRowHeight(5);
    EXPECT_EQ(Grid->RowHeight(), 10);
    Grid->WRowHeight(300);
    EXPECT_EQ(Grid->RowHeight(), 100);
    Grid->WLsnHeadHeight(3);
    EXPECT_EQ(Grid->LsnHeadHeight(), 16);
    Grid->WTimeColWidth(-4);
    EXPECT_EQ(Grid->TimeColWidth(), 0);
    // The wheel step may be negative; the limit applies to its size and keeps its sign, so -900
    // becomes -500.
    Grid->WWheelScroll(-900);
    EXPECT_EQ(Grid->WheelScroll(), -500);
}

// The time column's labels are in the overtime colour before the working period's start and after its
// end; the row that starts exactly at the end is not overtime.
TEST_F(WeekGrid, OnlyRowsBeforeTheWorkingStartOrAfterItsEndAreLabelledAsOvertime) {
    // A plain, distinct colour is set so that the labels can be recognised in the grabbed picture
    // by comparing pixels.
    Grid->OvertimeTx = TColor(0x000000FF);
    // Worked 08:00 to 17:00; lessons at 07:00 and 17:15 make the grid show 07:00 to 17:45.
    Book(Day(10), 420, 60);
    // This lesson ends at 1035 + 30 = 1065, which becomes the grid's end. The last row therefore
    // starts at 1050.
    Book(Day(11), 1035, 30);
    Grid->LoadWeekData();
    ASSERT_EQ(Grid->CurStart(), 420);
    ASSERT_EQ(Grid->CurEnd(), 1065);
    ProcessPendingEvents();
    std::unique_ptr<TBitmap> page = GrabControl(Grid->PaintBox);
    auto overtime = [&](int minutes) {
        // The paint box has no heading row of its own, so row 0 starts at its top edge. The scan
        // leaves out the first and last pixel lines of the row and the right edge of the time
        // column, and one matching pixel is enough.
        const int top = RowOf(minutes) * Grid->RowHeight();
        for (int y = top + 1; y < top + Grid->RowHeight() - 1; ++y)
            for (int x = 0; x < Grid->TimeColWidth() - 3; ++x)
                if (page->Canvas()->Pixels(x, y) == Grid->OvertimeTx) return true;
        return false;
    };
    for (auto [minutes, want] : {std::pair{420, true}, {465, true}, {480, false}, {1005, false}, {1020, false},
                                 {1035, true}, {1050, true}})
        EXPECT_EQ(overtime(minutes), want) << minutes;
}

TEST_F(WeekGrid, TheDiaryOptionsRoundTripThroughTheSettings) {
    // The values go into the settings while the first grid still exists, and the test relies on
    // deleting that grid not writing its own options back over them. The row height and wheel step
    // are out of range on purpose, to show that loading applies the same limits as the setters.
    Lif->wInt("Diary", "RowHeight", 5);
    Lif->wInt("Diary", "WheelScroll", 900);
    Lif->wInt("Diary", "TimeInterval", 20);
    Lif->wCol("Diary", "LsnHeadBk2", TColor(0x00123456));
    Lif->wStr("Diary", "DefaultCourse", "Manual");
    // MakeGrid overwrites the Form pointer, so the old form has to be deleted first. The grid and
    // the header are owned by the form and go with it.
    delete Form;
    MakeGrid();
    EXPECT_EQ(Grid->RowHeight(), 10);
    EXPECT_EQ(Grid->WheelScroll(), 500);
    EXPECT_EQ(Grid->TimeInterval(), 20);
    // The stored key is LsnHeadBk2 while the member is LsnHeadBk; renaming the key would lose the
    // saved colour.
    EXPECT_EQ(Grid->LsnHeadBk, TColor(0x00123456));
    EXPECT_EQ(Grid->DefaultCourse, "Manual");
    EXPECT_EQ(Grid->LineMinuStyle(), exDot);
    Grid->WRowHeight(24);
    Grid->WLineVertStyle(lnEtched);
    Grid->CancelledCross = clRed;
    // A first argument of false writes the options; true reads them.
    Grid->AutoOptions(false, true);
    delete Form;
    MakeGrid();
    EXPECT_EQ(Grid->RowHeight(), 24);
    EXPECT_EQ(Grid->LineVertStyle(), lnEtched);
    EXPECT_EQ(Grid->CancelledCross, clRed);
    // The paint box is one row taller than the matrix. With the 20-minute slot from the settings,
    // the 540 working minutes give 27 rows, so the height is 28 * 24 = 672.
    EXPECT_EQ(Grid->PaintBox->Height(), (Grid->Matrix()->RRows() + 1) * 24);
}

TEST_F(WeekGrid, CellFormatsRoundTripWithBlanksWrittenAsUnderscores) {
    TCellFormat f;
    // Each line is an item number, a blank and a caption, and item 0 marks an empty place. The
    // second line leaves a gap between items 2 and 5, which the checks below follow through
    // writing and reading.
    CellFormatFromText(f, "2 Pickup:_\r\n0 \r\n5 in_\r\n3 at_x_y");
    // Writing comes before compacting, so the settings keep the gap at index 1 while the format in
    // memory has item 5 moved up into it.
    CellFormatIni(f, false, "TF", true, Lif);
    EXPECT_EQ(Lif->rStr("TF", "S0", ""), "Pickup:_");
    EXPECT_EQ(Lif->rInt("TF", "I1", -1), 0) << "written as it was, then compacted in memory";
    EXPECT_EQ(Lif->rStr("TF", "S3", ""), "at_x_y");
    EXPECT_EQ(f.Items[1], 5);
    TCellFormat back;
    CellFormatIni(back, true, "TF", false, Lif);
    EXPECT_EQ(back.Items[0], 2);
    EXPECT_EQ(back.Captions[0], "Pickup: ");
    EXPECT_EQ(back.Items[1], 5);
    EXPECT_EQ(back.Captions[1], "in ");
    EXPECT_EQ(back.Captions[2], "at x y") << "an underscore of a caption comes back a blank";
    // A format stored with a gap reads back moved up, and the grid notes which items it must fill.
    Lif->wInt("LF", "I0", 1);
    Lif->wInt("LF", "I1", 0);
    Lif->wInt("LF", "I2", 9);
    Lif->wInt("LF", "I3", 7);
    for (int i = 4; i < 7; ++i) Lif->wInt("LF", "I" + IntToStr(i), 0);
    delete Form;
    MakeGrid();
    EXPECT_EQ(Grid->LsnFrm.Items[1], 9);
    EXPECT_EQ(Grid->LsnFrm.Items[2], 7);
    EXPECT_TRUE(Grid->NeedHoursCount);
    EXPECT_TRUE(Grid->NeedPupilDetails);
    // The grid's test format comes from the TF section written above. There "in_" is stored at
    // index 2, behind the gap, and arrives at index 1.
    EXPECT_EQ(Grid->TstFrm.Captions[1], "in ");
}

// ---------------------------------------------------------------------------------------------- navigation

TEST_F(WeekGrid, BookedCellSearchesScanDaysAndTheWeek) {
    Book(Day(10), 540, 60);
    Book(Day(10), 720, 30);
    Book(Day(12), 480, 30);
    Book(Day(16), 990, 30);
    Grid->LoadWeekData();
    Grid->MoveSelected(RowOf(480), 0);
    EXPECT_EQ(Grid->DayNextBooked(Grid->SelRow()), RowOf(540));
    EXPECT_EQ(Grid->DayNextBooked(RowOf(540)), RowOf(720));
    // No row in gives no row out: -1 is passed through instead of starting the search from the
    // top.
    EXPECT_EQ(Grid->DayNextBooked(-1), -1);
    EXPECT_EQ(Grid->DayPrevBooked(RowOf(720)), RowOf(540));
    // The week searches answer a point with the column in X and the row in Y; an X of -1 means
    // nothing was found.
    EXPECT_EQ(Grid->WeekFirstBooked().Y, RowOf(540));
    EXPECT_EQ(Grid->WeekLastBooked().X, 6);
    Grid->MoveSelected(RowOf(720), 0);
    EXPECT_EQ(Grid->WeekNextBooked().X, 2);
    EXPECT_EQ(Grid->WeekPrevBooked().Y, RowOf(540));
    Grid->MoveSelected(Grid->Matrix()->RLastRow(), 6);
    EXPECT_EQ(Grid->WeekNextBooked().X, -1) << "nothing after Sunday's last row";
    // Clicking a covered cell selects the booking's start; the down key leaves the booking.
    Grid->MoveSelected(RowOf(585), 0);
    EXPECT_EQ(Grid->SelRow(), RowOf(540));
    Word key = VK_DOWN;
    EXPECT_TRUE(Grid->DoDiaryKeys(key, 0));
    // A handled key is set to zero so that nobody else acts on it. An unhandled key keeps its
    // value, as the 'A' at the end shows.
    EXPECT_EQ(key, 0);
    EXPECT_EQ(Grid->SelRow(), RowOf(600));
    key = VK_UP;
    // One row up from 600 is 585, which Monday's 09:00 booking covers, so the selection lands on
    // that booking's start at 540.
    Grid->DoDiaryKeys(key, 0);
    EXPECT_EQ(Grid->SelRow(), RowOf(540));
    // The keyboard's lesson steps.
    struct TCase {
        Word Key;
        TShiftState Shift;
        int Col, Minutes;
    };
    // The cases form a chain, each starting where the one before it left the selection. 0xDD with
    // Ctrl goes from Monday 09:00 to 12:00 and then to Wednesday 08:00, and 0xDB steps back to
    // Monday 12:00. Changing or moving one case changes what the later ones must expect.
    for (const TCase& c : {TCase{VK_HOME, ssCtrl, 0, 540}, TCase{0xDD, ssCtrl, 0, 720}, TCase{0xDD, ssCtrl, 2, 480},
                           TCase{0xDB, ssCtrl, 0, 720}, TCase{VK_END, ssCtrl, 6, 990}, TCase{VK_HOME, ssShift, 0, 480},
                           TCase{VK_END, 0, 0, 1005}, TCase{VK_RIGHT, 0, 1, 1005}}) {
        Word k = c.Key;
        EXPECT_TRUE(Grid->DoDiaryKeys(k, c.Shift)) << c.Key;
        EXPECT_EQ(Grid->SelCol(), c.Col) << c.Key;
        EXPECT_EQ(Grid->GetTime().Minutes(), c.Minutes) << c.Key;
    }
    key = 'A';
    EXPECT_FALSE(Grid->DoDiaryKeys(key, 0));
    EXPECT_EQ(key, 'A');
}

TEST_F(WeekGrid, DatesAndWeeksReloadOnlyWhenTheWeekChanges) {
    int loads = 0;
    Grid->AfterLoadWeek = [&](TObject*) { ++loads; };
    EXPECT_TRUE(Grid->SetDate(Day(14)));
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(Grid->SelCol(), 4);
    EXPECT_EQ(Grid->SelRow(), 0);
    // ResetDate reloads even when the date lies in the shown week, whereas SetDate above only
    // moved the selection.
    Grid->ResetDate(Day(14));
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(Grid->SetDate(Day(19)));
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(Grid->WeekStart(), Day(17));
    EXPECT_EQ(Grid->SelCol(), 2);
    // 0.75 of a day is 18:00, so a date with a time on the week's last day still counts as shown.
    EXPECT_TRUE(Grid->IsDateDisplayed(Day(23) + 0.75));
    EXPECT_FALSE(Grid->IsDateDisplayed(Day(16)));
    // 300 minutes is 05:00, before the grid's first row at 08:00. The call fails and leaves its
    // reason in LastJixError.
    EXPECT_FALSE(Grid->SetTime(THMTime(300)));
    EXPECT_EQ(LastJixError, "Time is invalid");
    EXPECT_TRUE(Grid->ScrollInView(Day(12), THMTime(615)));
    EXPECT_EQ(Grid->GetTime().Minutes(), 615);
    EXPECT_EQ(Grid->GetDate(), Day(12));
    // Page Down, Page Up and F11 move the week and come back to today.
    for (Word k : {Word(VK_NEXT), Word(VK_NEXT), Word(VK_PRIOR)}) Grid->DoDiaryKeys(k, 0);
    EXPECT_EQ(Grid->WeekStart(), Day(17));
    Word f11 = VK_F11;
    Grid->DoDiaryKeys(f11, 0);
    EXPECT_EQ(Grid->GetDate(), Day(12));
    // Weeks start on the first day of the display settings.
    Global.FirstDayOfWeek = 6;
    // A first day of 6 is Sunday, so the week of the 12th now starts on 9 March. ResetDate is used
    // because the 12th is already shown, and SetDate would not load the week again.
    Grid->ResetDate(Day(12));
    EXPECT_EQ(Grid->WeekStart(), Day(9));
}

TEST_F(WeekGrid, OverlapsLookAtTheShownDayOnlyAndTheUserMayAcceptThem) {
    TLesson& moving = Book(Day(12), 540, 60);
    Book(Day(12), 660, 60);
    Grid->LoadWeekData();
    struct TCase {
        const char* Key;
        TDateTime Date;
        int Start, Duration;
        bool Clash;
    };
    // Bookings that only touch do not clash: 600 to 660 fits exactly between L1 and L2. 570 to 630
    // clashes with L1 unless L1 is itself the lesson being moved, which is what the key tells. The
    // 19th reports no clash because its week is not shown, so a false answer says nothing about
    // other weeks.
    for (const TCase& c : {TCase{"", Day(12), 600, 60, false}, TCase{"", Day(12), 570, 60, true},
                           TCase{"L1", Day(12), 570, 60, false}, TCase{"", Day(19), 540, 60, false},
                           TCase{"", Day(12), 700, 10, true}, TCase{"", Day(13), 540, 60, false}})
        EXPECT_EQ(Grid->IsLessonOverlap(c.Key, c.Date, c.Start, c.Duration, false), c.Clash)
            << c.Key << " " << c.Start << "+" << c.Duration;
    std::vector<AnsiString> asked;
    bool accept = false;
    // The first pair of times belongs to the booking already there and the second to the one asked
    // about. 630 to 690 against 660 to 720 gives 11:00 to 12:00 and then 10:30 to 11:30.
    Grid->OnShowOverlap = [&](const AnsiString& date, const AnsiString& s1, const AnsiString& e1,
                              const AnsiString& s2, const AnsiString& e2) {
        asked = {date, s1, e1, s2, e2};
        return accept;
    };
    EXPECT_TRUE(Grid->IsLessonOverlap("", Day(12), 630, 60, true));
    EXPECT_EQ(asked, (std::vector<AnsiString>{"Wed, 12 Mar 2025", "11:00", "12:00", "10:30", "11:30"}));
    // Once the user accepts, the answer is false, so to the caller an accepted overlap looks the
    // same as no overlap.
    accept = true;
    EXPECT_FALSE(Grid->IsLessonOverlap("", Day(12), 630, 60, true));
    (void)moving;
}

// ---------------------------------------------------------------------------------------------- series

TEST_F(WeekGrid, SeriesBookingShowsItsPanelAndCursorsAndEndsWithThePanel) {
    Grid->CreateSeriesBookingForm = [](TComponent* owner) { return CreateSeriesBookingForm(owner); };
    EXPECT_FALSE(Grid->RSeriesBookingMode());
    Grid->SeriesBookingON("P7", "Amy Pond");
    ASSERT_TRUE(Grid->RSeriesBookingMode());
    auto* panel = dynamic_cast<TFSeriesBooking*>(Grid->Find_FSeriesBooking());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->Visible());
    EXPECT_EQ(panel->LabBookings->Caption(), "Bookings for: Amy Pond");
    EXPECT_EQ(panel->LabHours->Caption(), "Number of hours booked:  00:00");
    EXPECT_EQ(Screen->Cursor(), crSeriesBooking);
    struct TCase {
        const char* Key;
        Cardinal Msg;
        TCursor Cursor;
    };
    for (const TCase& c : {TCase{"P7", WM_KEYDOWN, crSeriesBookingCtrl}, TCase{"P7", WM_KEYUP, crSeriesBooking},
                           TCase{"D", WM_KEYDOWN, crSeriesDNBCtrl}, TCase{"D", WM_KEYUP, crSeriesDNB}}) {
        // Calling this while the mode is on switches the series without ending the mode. The key
        // "D" selects the DNB cursors, and any other key here is a pupil's.
        Grid->SeriesBookingON(c.Key, "Amy Pond");
        TMessage m{c.Msg, VK_CONTROL, 0, 0};
        EXPECT_TRUE(Grid->DoAppMessage(m));
        EXPECT_EQ(Screen->Cursor(), c.Cursor) << c.Key << " " << c.Msg;
    }
    EXPECT_EQ(Grid->Find_FSeriesBooking(), panel) << "one panel for the whole series";
    EXPECT_EQ(panel->Leafs->PageNumber(), 1);
    TMessage other{WM_KEYDOWN, 'A', 0, 0};
    EXPECT_FALSE(Grid->DoAppMessage(other));
    // "Exit" closes the panel, which ends the mode; the keys are no longer the grid's.
    panel->LinkExit->Click();
    ProcessPendingEvents();
    EXPECT_FALSE(Grid->RSeriesBookingMode());
    EXPECT_EQ(Grid->Find_FSeriesBooking(), nullptr);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    TMessage ctrl{WM_KEYDOWN, VK_CONTROL, 0, 0};
    EXPECT_FALSE(Grid->DoAppMessage(ctrl));
    // Without a panel from the host the mode is on all the same.
    Grid->CreateSeriesBookingForm = nullptr;
    Grid->SeriesBookingON("D", "");
    EXPECT_TRUE(Grid->RSeriesBookingMode());
    Grid->SeriesBookingOFF();
    EXPECT_FALSE(Grid->RSeriesBookingMode());
}

TEST_F(WeekGrid, ThePanelCountsTheHoursOfALessonSeriesOnly) {
    auto* panel = new TFSeriesBooking(Grid);
    // The panel is driven by messages: code 10 starts a series with a text, and code 11 adds a
    // booking's minutes.
    auto send = [&](WPARAM code, LPARAM value) { panel->Perform(UM_DIARYDRAG, code, value); };
    // The text is the key and the name, separated by the character with code 1. It is held in a
    // named variable because only its pointer is passed, and that must stay valid while the
    // message is handled.
    const AnsiString lessons = AnsiString("P1") + '\x01' + "Ben Bell";
    send(10, LPARAM(lessons.c_str()));
    for (int minutes : {60, 60, 120}) send(11, minutes);
    EXPECT_EQ(panel->LabHours->Caption(), "Number of hours booked:  04:00");
    const AnsiString dnb = AnsiString("D") + '\x01' + "anything";
    send(10, LPARAM(dnb.c_str()));
    // These 30 minutes arrive during a DNB series and are not counted, so the total stays at 60 +
    // 60 + 120 = 240. Ben Bell's caption stays too.
    send(11, 30);
    EXPECT_EQ(panel->Leafs->PageNumber(), 1);
    EXPECT_EQ(panel->Minutes(), 240);
    EXPECT_EQ(panel->LabBookings->Caption(), "Bookings for: Ben Bell");
    EXPECT_TRUE(panel->LabDNB->Visible());
    EXPECT_FALSE(panel->LabHours->Visible());
    panel->AlignToScreen();
    EXPECT_EQ(panel->Left(), Screen->Width() - panel->Width());
    EXPECT_EQ(panel->Top(), 0);
    delete panel;
}

// ---------------------------------------------------------------------------------------------- header

TEST_F(WeekGrid, TheHeaderShowsTheWeekdaysOfItsFirstDayAndCrossesDaysOff) {
    struct TCase {
        int FirstDay;
        int Column6;
    };
    // The weekday is (column + first day) % 7 with Monday as 0: for first day 6, column 6 gives 12
    // % 7 = 5, Saturday. A first day of 7 behaves like 0.
    for (const TCase& c : {TCase{0, 6}, TCase{6, 5}, TCase{7, 6}}) {
        Global.FirstDayOfWeek = Byte(c.FirstDay);
        EXPECT_EQ(TDiaryHeader::ColumnToWeekDay(6), c.Column6) << c.FirstDay;
        EXPECT_EQ(TDiaryHeader::ColumnToWeekDay(0), c.FirstDay % 7) << c.FirstDay;
    }
    // Working days by bits, Monday first; the header only repaints for a change.
    Header->UpdateWorkDays(0x1F);
    EXPECT_TRUE(Header->WorkDays[4]);
    EXPECT_FALSE(Header->WorkDays[5]);
    EXPECT_EQ(Header->ButtonRect(6).Right, Header->ClientWidth());
    // Index -1 is the corner above the time column; the days are 0 to 6.
    EXPECT_EQ(Header->ButtonRect(-1).Right, Grid->TimeColWidth());
    EXPECT_EQ(Header->MouseToButtonIndex(10), -1);
    EXPECT_EQ(Header->MouseToButtonIndex(Grid->TimeColWidth() + Grid->GetColWidth() * 2 + 3), 2);
    EXPECT_TRUE(Header->IsMouseInsideButton(2, Header->ButtonRect(2).Right, 0)) << "edges count";
    EXPECT_FALSE(Header->IsMouseInsideButton(-2, 100, 10));
}

TEST_F(WeekGrid, TheHeaderOptionsKeepOnlyKnownFormats) {
    struct TCase {
        const char* DateFmt;
        const char* DayFmt;
        const char* WantDate;
        const char* WantDay;
    };
    // The first case shows that known formats are matched without regard to case and come back in
    // lower case. The second has formats that are not known, and each is replaced by a default.
    for (const TCase& c : {TCase{"D MMM YYYY", "DDDD", "d mmm yyyy", "dddd"}, TCase{"dd-mm-yy", "dd", "d mmm yy", "ddd"},
                           TCase{"yyyy-mm-dd", "ddd", "yyyy-mm-dd", "ddd"}}) {
        Lif->wStr("DiaryHead", "DateFmt", c.DateFmt);
        Lif->wStr("DiaryHead", "DayFmt", c.DayFmt);
        Header->AutoOptions(true, false);
        EXPECT_EQ(Header->DateFmt(), c.WantDate) << c.DateFmt;
        EXPECT_EQ(Header->DayFmt(), c.WantDay) << c.DayFmt;
    }
    Header->WWeekendCl(clNavy);
    Header->AutoOptions(false, true);
    Lif->wCol("DiaryHead", "WeekendCl", clRed);
    Header->AutoOptions(true, false);
    EXPECT_EQ(Header->WeekendCl(), clRed);
    Header->WMidweekCl(clTeal);
    Header->AutoOptions(false, false);
    EXPECT_EQ(Lif->rCol("DiaryHead", "MidweekCl", clBlack), clTeal);
}

TEST_F(WeekGrid, TheAlarmBlinksInTheCornerAndItsClickIsNoCalendar) {
    int sounds = 0;
    SetAPLO(PlaySound, true);
    // The hook refers to the local counter, so it has to be cleared before the test returns, which
    // the last line does.
    PlaySoundHook = [&](const AnsiString& name) {
        if (name == "WAV_RECV") ++sounds;
        return true;
    };
    int alarmClicks = 0, calendars = 0;
    Header->OnAlarmClick = [&](TObject*) { ++alarmClicks; };
    Header->OnDropCalendar = [&](TDateTime& date) {
        ++calendars;
        date = Day(26);
        return true;
    };
    Grid->SetAlarm(3);
    // Setting the same alarm again still plays the sound, hence two sounds.
    Grid->SetAlarm(3);
    EXPECT_EQ(sounds, 2);
    EXPECT_TRUE(Header->RAlarm());
    const TRect corner = Header->ButtonRect(-1);
    SimulateClick(Header, corner.Left + 5, corner.Top + 5);
    EXPECT_EQ(alarmClicks, 1);
    EXPECT_EQ(calendars, 0);
    // A blink alternates the corner's text colour; off restores the picture and the calendar.
    auto before = GrabControl(Header);
    // The timer's handler is called directly, so the test need not wait for a real blink.
    Header->AlarmTimer();
    ProcessPendingEvents();
    auto after = GrabControl(Header);
    EXPECT_FALSE(before->SameAs(*after));
    Grid->SetAlarm(0);
    EXPECT_FALSE(Header->AlarmTimerRunning());
    SimulateClick(Header, corner.Left + 5, corner.Top + 5);
    EXPECT_EQ(calendars, 1);
    // The calendar's handler chose 26 March and returned true, so the grid moves to the week of
    // Monday the 24th. The day buttons below then stand for that week, which makes Tuesday's the
    // 25th.
    EXPECT_EQ(Grid->WeekStart(), Day(24));
    // A day button: pressed on one, released on another, raises nothing; back over it, it does.
    std::vector<TDateTime> clicked;
    Header->OnDateClick = [&](TDateTime date, const TRect&, int) { clicked.push_back(date); };
    const TRect tue = Header->ButtonRect(1), thu = Header->ButtonRect(3);
    SimulateMouseDown(Header, tue.Left + 10, 10);
    SimulateMouseMove(Header, thu.Left + 10, 10, ssLeft);
    SimulateMouseUp(Header, thu.Left + 10, 10);
    EXPECT_TRUE(clicked.empty());
    SimulateMouseDown(Header, tue.Left + 10, 10);
    SimulateMouseMove(Header, thu.Left + 10, 10, ssLeft);
    SimulateMouseMove(Header, tue.Left + 12, 12, ssLeft);
    SimulateMouseUp(Header, tue.Left + 12, 12);
    EXPECT_EQ(clicked, (std::vector<TDateTime>{Day(25)}));
    PlaySoundHook = nullptr;
}

} // namespace
} // namespace diary_test
