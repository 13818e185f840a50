// Loading the shown week of the current instructor from the Lessons dataset into the week matrix, with
// its totals and the bookings that cannot be shown; and the grid's keyboard commands.

#include <cmath>

#include "diary/diary.h"
#include "diary/reminder.h"
#include "diary/diary_header.h"
#include "diary/diarydef.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "platform/dataset/db.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/vcl/forms.h"

// ---------------------------------------------------------------------------------------------- TDiaryData

TDiaryData::TDiaryData(TComponent* owner) : TDiaryMouse(owner), fErrors(std::make_unique<TStringList>()) {}

// Without this the dataset would later notify a diary that no longer exists.
TDiaryData::~TDiaryData() {
    if (fTbLsn) fTbLsn->RemoveFreeNotification(this);
}

// The cached fields belong to the old dataset, so they are dropped here and looked up again by the
// next LoadWeekData. The week is not reloaded by this call.
void TDiaryData::SetTbLsn(TDataSet* lessons) {
    if (fTbLsn == lessons) return;
    if (fTbLsn) fTbLsn->RemoveFreeNotification(this);
    fTbLsn = lessons;
    fDateField = fOvuField = nullptr;
    if (fTbLsn) fTbLsn->FreeNotification(this);
}

// The dataset is being destroyed and takes its fields along, so all three pointers are cleared
// together.
void TDiaryData::Notification(TComponent* component, TOperation operation) {
    TDiaryMouse::Notification(component, operation);
    if (operation == opRemove && fTbLsn && component == fTbLsn) {
        fTbLsn = nullptr;
        fDateField = fOvuField = nullptr;
    }
}

void TDiaryData::ClearTotals() {
    LessonsCount = LessonsMinutes = DoubleCount = CancelledCount = CancelledCharged = 0;
    ChargeTotal = Currency();
}

// The charge is added for cancelled bookings too, but only the others count towards lessons,
// minutes and the day's figure. Header must be set and column must be 0 to 6; LoadWeekData calls
// this only when it has a Header.
void TDiaryData::CountLesson(const TLesson& lesson, int column) {
    ChargeTotal += lesson.Charge;
    if (lesson.Status == LsnStatusCancelled) {
        ++CancelledCount;
        if (lesson.Charge != Currency()) ++CancelledCharged;
    } else {
        ++LessonsCount;
        LessonsMinutes = Word(LessonsMinutes + lesson.Dura.Minutes());
        ++Header->LessonCounts[size_t(column)];
    }
}

// The booking's key comes before the equals sign, the form a string list uses for name and value
// pairs.
void TDiaryData::AddErrorOnLoad(const TLesson& lesson, const AnsiString& error) {
    fErrors->Add(Format("%s=%s; Date: %s; Time: %s - %s",
                        {lesson.LsnSID, error, FormatDateTime(FetchDateFormat(dfSmall), lesson.LsnDate),
                         lesson.LsnTime.GetText(), lesson.REndTime().GetText()}));
}

void TDiaryData::PositionAtWeek() {
    // The dataset holds the current instructor's bookings in the order instructor, date, time: one
    // nearest-key search finds the week's first.
    if (auto* table = dynamic_cast<TVANTORTable*>(fTbLsn)) {
        // The instructor is taken from the record the dataset stands on, so it must be read before
        // the search moves it.
        const int ovu = fOvuField ? fOvuField->AsInteger() : 0;
        table->FindNearest({Variant(ovu), Variant::FromDateTime(fWeekStart)});
        return;
    }
    // Any other kind of dataset is walked from its first record, which relies on the records being
    // in date order.
    fTbLsn->First();
    while (!fTbLsn->Eof() && fDateField && fDateField->AsDateTime() < fWeekStart) fTbLsn->Next();
}

// Sets the grid to the working period, empties it, then walks the dataset, widening the grid for
// each booking that needs it. Without an open dataset or a Header the walk is skipped and the week
// shows empty, but the page, the selection and AfterLoadWeek are still handled.
void TDiaryData::LoadWeekData() {
    if (LoadingLocked || fLoading || !fMatrix) return;
    const TCursor cursor = Screen ? Screen->Cursor() : crDefault;
    if (Screen) Screen->SetCursor(crHourGlass);
    // Handlers called from here may ask for a load again; while this is set such a call returns at
    // once.
    fLoading = true;
    // Midnight of the seventh day. Dates are floored before they are compared with it, so a
    // booking at noon that day still belongs to the week.
    const TDateTime weekEnd = fWeekStart + 6;
    int start = fDefStart, end = fDefEnd;
    fErrors->Clear();
    ClearTotals();
    // The grid starts as the working period.
    fMatrix->TrimWeek(start, end);
    // Trimming can only narrow and growing can only widen, so both are needed to get back from
    // whatever period the previous week left.
    fMatrix->GrowWeek(start, end);
    // This also gives the cells their dates for the current week start, so it follows the change
    // of rows.
    fMatrix->ClearWeek();
    if (Header) Header->ClearLessonCount();
    if (fTbLsn && fTbLsn->Active() && Header) {
        if (BeforeLoadWeek) BeforeLoadWeek(this);
        if (!fDateField) {
            fDateField = fTbLsn->FindField("LsnDate");
            fOvuField = fTbLsn->FindField("OvuID");
        }
        Header->UpdateMemoMarks();
        // The walk holds the links of the lessons dataset: what follows its current record (the Groups
        // rows of the lesson, shown controls) follows once, at the end, instead of at every lesson.
        struct THeldLinks {
            TDataSet* Lessons;
            ~THeldLinks() { Lessons->EnableControls(); }
        } held{fTbLsn};
        // The matching EnableControls is in the destructor of held, so it runs when this block
        // ends, also when an exception leaves it.
        fTbLsn->DisableControls();
        PositionAtWeek();
        // Read from the record the search found; the walk ends at the first booking of another
        // instructor.
        const int ovu = fOvuField && !fTbLsn->Eof() ? fOvuField->AsInteger() : 0;
        // With no booking from the week start on, the search stops on the instructor's last booking, which
        // lies before the week: the week is empty.
        const bool inWeek = !fTbLsn->Eof() && (!fDateField || std::floor(fDateField->AsDateTime()) >= fWeekStart);
        TLesson lesson;
        while (inWeek && !fTbLsn->Eof()) {
            if (fOvuField && fOvuField->AsInteger() != ovu) break;
            if (fDateField && std::floor(fDateField->AsDateTime()) > weekEnd) break;
            // One lesson object serves the whole walk, so nothing of the previous booking may
            // remain in it.
            lesson.Clear();
            if (OnGetLesson) OnGetLesson(lesson, true, NeedHoursCount, NeedPupilDetails);
            fHilites.AssignHilite(lesson);
            // Checks the date the handler put into the lesson, which also ends the walk when the
            // dataset has no date field.
            if (std::floor(lesson.LsnDate) > weekEnd) break;
            const THMTime finish = lesson.REndTime();
            // Such a booking is reported but not skipped: it goes on to be loaded like the others.
            if (lesson.LsnTime.OutOfRange() || finish.OutOfRange()) AddErrorOnLoad(lesson, "Overflow");
            start = std::min(start, lesson.LsnTime.Minutes());
            end = std::max(end, finish.Minutes());
            // The grid must cover the booking before its cell is looked up. With a working period
            // of 480 to 1080, a booking from 420 to 480 first moves the start to 420.
            fMatrix->GrowWeek(start, end);
            TCell* cell = GetCell(lesson.LsnDate, lesson.LsnTime);
            if (!cell) {
                // A booking without a cell is only reported and enters no total.
                AddErrorOnLoad(lesson, "Range");
            } else {
                // A booking that starts in, or inside, a cell already booked is a double booking: the cell
                // keeps it in its list and the week counts it there, and it is a booking of the week all the
                // same, counted in the day's lessons and the week's totals like any other.
                if (cell->Load(lesson) != 1) ++DoubleCount;
                // A DNB booking takes up its cell and can make a double booking, but it is left
                // out of the lessons, minutes and charges.
                if (lesson.LsnKind != LsnKindDNB) CountLesson(lesson, cell->Column);
            }
            fTbLsn->Next();
        }
    }
    fMatrix->TrimWeek(start, end);
    UpdatePageHeight();
    // Comes after the last trim, since the row count must be final before the selection is fitted
    // to it.
    AfterLoadCorrectSelected();
    InvalidatePage();
    if (AfterLoadWeek) AfterLoadWeek(this);
    if (fErrors->Count() > 0) {
        Exclaim(Format(rsErrorsFound, {fErrors->Count()}));
        if (OnErrors) OnErrors(fErrors.get());
    }
    // Cleared only after the message and the handlers above, so a load they ask for is ignored.
    fLoading = false;
    if (Screen) Screen->SetCursor(cursor);
}

// Brings the row into the grid and then up to the start of a covering booking: with rows 4 to 6
// booked, a selection on row 5 becomes 4. The column is limited for the lookup only, and fSelCol
// itself is not changed.
void TDiaryData::AfterLoadCorrectSelected() {
    if (!fMatrix || fMatrix->RRows() == 0) return;
    if (fSelRow > fMatrix->RLastRow()) fSelRow = fMatrix->RLastRow();
    if (fSelRow < 0) fSelRow = 0;
    TCell* cell = fMatrix->CELL(fSelRow, std::clamp(fSelCol, 0, 6));
    if (cell->MergedTo) fSelRow = cell->MergedTo->Row;
}

void TDiaryData::DoClosed() {
    LoadWeekData();
    if (Header) {
        Header->WAlarm(0);
        Header->UpdateWorkDays(0);
    }
}

// The working period is set before the reload, because LoadWeekData begins with it.
void TDiaryData::OvuChanged(Word workDays, Word start, Word end) {
    SetDefWkTimePeriod(start, end);
    if (Header) Header->UpdateWorkDays(workDays);
    LoadWeekData();
    if (AfterOvuChanged) AfterOvuChanged(this);
}

// ---------------------------------------------------------------------------------------------- TDiary

namespace {
constexpr Word VkOpenBracket = 0xDB;  // "[" (OEM 4)
constexpr Word VkCloseBracket = 0xDD; // "]" (OEM 6)
} // namespace

TDiary::TDiary(TComponent* owner) : TDiaryData(owner) {
    SetName("Diary");
}

// Ctrl is tested first, so Ctrl with Shift acts as Ctrl alone. A key that is handled is set to 0
// and gives true; any other is left unchanged for the caller.
bool TDiary::DoDiaryKeys(Word& key, TShiftState shift) {
    if (shift & ssCtrl) {
        switch (key) {
        case VK_END: CursorLastLesson(); break;
        case VK_HOME: CursorFirstLesson(); break;
        case VK_DELETE: DeleteLesson(); break;
        case VkOpenBracket: CursorPrevLesson(); break;
        case VkCloseBracket: CursorNextLesson(); break;
        default: return false;
        }
    } else if (shift & ssShift) {
        switch (key) {
        case VK_END: CursorEndWeek(); break;
        case VK_HOME: CursorStartWeek(); break;
        default: return false;
        }
    } else {
        switch (key) {
        case VK_PRIOR: MoveWeek(-1); break;
        case VK_NEXT: MoveWeek(1); break;
        case VK_END: CursorEndDay(); break;
        case VK_HOME: CursorStartDay(); break;
        case VK_LEFT: CursorLeft(); break;
        case VK_UP: CursorUp(); break;
        case VK_RIGHT: CursorRight(); break;
        case VK_DOWN: CursorDown(); break;
        case VK_F11: SetDate(Date()); break;
        case VK_F12:
            if (Header) Header->SetCalendarDate();
            break;
        default: return false;
        }
    }
    key = 0;
    return true;
}

// Must run before the selection changes, since AfterCursorCommand redraws the old cell from the
// position saved here.
void TDiary::BeforeCursorCommand(int step) {
    fStep = step;
    fOldRow = fSelRow;
    fOldCol = fSelCol;
}

// The cursor commands move fSelRow and fSelCol without checking the grid's bounds, so
// JumpOverBooked has to settle the position before anything is drawn. The old cell is then redrawn
// without the selection and the new one with it, and the view scrolls to the whole booking.
void TDiary::AfterCursorCommand() {
    JumpOverBooked(fStep);
    DrawCell(fOldRow, fOldCol);
    DrawCell(fSelRow, fSelCol);
    if (TCell* cell = RSelected()) Scroll(GetBookedCellCoord(*cell));
}

// A sideways move passes the same step as CursorUp, not that of CursorDown.
void TDiary::CursorRight() {
    BeforeCursorCommand(-1);
    ++fSelCol;
    AfterCursorCommand();
}

void TDiary::CursorLeft() {
    BeforeCursorCommand(-1);
    --fSelCol;
    AfterCursorCommand();
}

void TDiary::CursorDown() {
    BeforeCursorCommand(1);
    ++fSelRow;
    AfterCursorCommand();
}

void TDiary::CursorUp() {
    BeforeCursorCommand(-1);
    --fSelRow;
    AfterCursorCommand();
}

void TDiary::CursorStartDay() {
    BeforeCursorCommand(1);
    fSelRow = 0;
    AfterCursorCommand();
}

void TDiary::CursorStartWeek() {
    BeforeCursorCommand(1);
    fSelRow = 0;
    fSelCol = 0;
    AfterCursorCommand();
}

void TDiary::CursorEndDay() {
    BeforeCursorCommand(-1);
    fSelRow = fMatrix ? fMatrix->RLastRow() : 0;
    AfterCursorCommand();
}

void TDiary::CursorEndWeek() {
    BeforeCursorCommand(-1);
    fSelRow = fMatrix ? fMatrix->RLastRow() : 0;
    fSelCol = 6;
    AfterCursorCommand();
}

// A negative coordinate means there is no target: the selection stays as it was and the result is
// false.
bool TDiary::MoveToPoint(TPoint cell, int step) {
    if (cell.X < 0 || cell.Y < 0) return false;
    BeforeCursorCommand(step);
    fSelCol = cell.X;
    fSelRow = cell.Y;
    AfterCursorCommand();
    return true;
}

bool TDiary::DayFirstLesson() {
    return MoveToPoint(TPoint{fSelCol, DayNextBooked(fSelRow)}, 1);
}

bool TDiary::CursorFirstLesson() {
    return MoveToPoint(WeekFirstBooked(), 1);
}

bool TDiary::CursorNextLesson() {
    return MoveToPoint(WeekNextBooked(), 1);
}

// Searches towards earlier bookings pass step -1, those towards later ones 1.
bool TDiary::CursorPrevLesson() {
    return MoveToPoint(WeekPrevBooked(), -1);
}

bool TDiary::CursorLastLesson() {
    return MoveToPoint(WeekLastBooked(), -1);
}

void TDiary::SetAlarm(int state) {
    if (Header) Header->WAlarm(state);
}

bool TDiary::ShowReminder(int day, int minutes, const AnsiString& text) {
    // The leading colons pick the global function; without them the method would call itself
    // without end.
    return ::ShowReminder(day, minutes, text);
}
