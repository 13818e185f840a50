// Moving the selection and the shown week, mapping positions, dates and times to cells, listing the shown
// bookings and testing periods against them; and the series booking mode with its panel and cursors.

#include <algorithm>
#include <cmath>
#include <vector>

#include "diary/diary.h"
#include "diary/diary_header.h"
#include "diary/diarydef.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/forms.h"

// ---------------------------------------------------------------------------------------------- TDiaryNavig

TDiaryNavig::TDiaryNavig(TComponent* owner) : TDiaryDraw(owner) {}

// Takes a rectangle in the coordinates of the whole page, not of the visible part. The cell change
// is reported even when nothing had to scroll, and MoveSelected relies on this to tell the host
// about a new selection.
void TDiaryNavig::Scroll(const TRect& rect) {
    const int height = ClientRect().Height();
    const int pos = VertScrollPos();
    if (rect.Bottom > height + pos)
        SetVertScrollPos(rect.Bottom - height);
    else if (rect.Top < pos)
        SetVertScrollPos(rect.Top);
    if (OnCellChange) OnCellChange(RSelected());
}

// Takes the selection off a slot covered by a booking that starts higher up. A positive step goes
// down to the first slot not covered; any other step goes up to the slot where the booking starts.
// The clamping comes first, so callers may set -1 for a row or column and end at 0.
void TDiaryNavig::JumpOverBooked(int step) {
    if (!fMatrix || fMatrix->RRows() == 0) return;
    fSelCol = std::clamp(fSelCol, 0, 6);
    fSelRow = std::clamp(fSelRow, 0, fMatrix->RLastRow());
    if (step > 0) {
        while (fMatrix->CELL(fSelRow, fSelCol)->MergedTo) {
            if (fSelRow >= fMatrix->RLastRow()) {
                // The booking runs to the last row, so there is no slot below it: the selection
                // goes back to the nearest booked slot above, or to row 0 if there is none.
                fSelRow = std::max(0, DayPrevBooked(fSelRow));
                break;
            }
            ++fSelRow;
        }
        return;
    }
    while (fSelRow > 0 && fMatrix->CELL(fSelRow, fSelCol)->MergedTo) --fSelRow;
}

// Gives -1 for a position outside the rows, including the spare row at the bottom of the page. A
// result of 0 or more also means that the matrix exists, which XYtoCell depends on.
int TDiaryNavig::MouseToRow(int y) const {
    if (y < 0 || fRowHeight == 0) return -1;
    const int row = y / fRowHeight;
    return fMatrix && row < fMatrix->RRows() ? row : -1;
}

int TDiaryNavig::MouseToCol(int x) const {
    if (x < fTimeColWidth || GetColWidth() == 0) return -1;
    const int column = (x - fTimeColWidth) / GetColWidth();
    // The pixels left over by the column division would count as an eighth column, so they give
    // -1.
    return column >= 7 ? -1 : column;
}

int TDiaryNavig::TimeToRow(const THMTime& time) const {
    if (fTimeInterval == 0 || !fMatrix) return -1;
    const int offset = time.Minutes() - fCurStart;
    // Tested before dividing, because integer division rounds towards zero: 10 minutes before the
    // start with 30 minute slots would otherwise land in row 0.
    if (offset < 0) return -1;
    // A time inside a slot belongs to that slot: with a start of 480 and 30 minute slots, 08:45 is
    // 525, and 45 / 30 gives row 1.
    const int row = offset / fTimeInterval;
    return row < fMatrix->RRows() ? row : -1;
}

int TDiaryNavig::DateToCol(TDateTime date) const {
    const int column = int(std::floor(date) - fWeekStart);
    return column < 0 || column > 6 ? -1 : column;
}

// Selects a cell and returns it, or null without rows. Out of range values are allowed, as the
// jump clamps them, and a covered slot leads to the start of its booking, so the result may lie
// above the row asked for.
TCell* TDiaryNavig::MoveSelected(int row, int column) {
    const int oldRow = fSelRow, oldCol = fSelCol;
    fSelRow = row;
    fSelCol = column;
    JumpOverBooked(-1);
    // Both cells are drawn after the selection has changed, so the old one is no longer the
    // selected cell when it is painted.
    DrawCell(oldRow, oldCol);
    DrawCell(fSelRow, fSelCol);
    TCell* cell = RSelected();
    if (cell) Scroll(GetBookedCellCoord(*cell));
    return cell;
}

// Looks at the slot's own count and does not follow MergedTo. The caller makes sure that the
// matrix exists and the position is in range.
bool TDiaryNavig::IsBooked(int row, int column) {
    return fMatrix->CELL(row, column)->LessonsCount != 0;
}

// Searches the selected column strictly below the given row; -1 means nothing was found.
int TDiaryNavig::DayNextBooked(int row) {
    if (!fMatrix || row < 0) return -1;
    for (int r = row + 1; r < fMatrix->RRows(); ++r)
        if (IsBooked(r, fSelCol)) return r;
    return -1;
}

int TDiaryNavig::DayPrevBooked(int row) {
    if (!fMatrix) return -1;
    // A row past the end is cut to the row count, so the search then starts at the last row; row 0
    // has nothing above it and gives -1.
    for (int r = std::min(row, fMatrix->RRows()) - 1; r >= 0; --r)
        if (IsBooked(r, fSelCol)) return r;
    return -1;
}

// The point holds the column in X and the row in Y, the reverse of the argument order of CELL.
// Days are searched before times, so a late booking on the first day wins over an early one on the
// second.
TPoint TDiaryNavig::WeekFirstBooked() {
    if (fMatrix)
        for (int c = 0; c < 7; ++c)
            for (int r = 0; r < fMatrix->RRows(); ++r)
                if (IsBooked(r, c)) return TPoint{c, r};
    return TPoint{-1, -1};
}

TPoint TDiaryNavig::WeekLastBooked() {
    if (fMatrix)
        for (int c = 6; c >= 0; --c)
            for (int r = fMatrix->RLastRow(); r >= 0; --r)
                if (IsBooked(r, c)) return TPoint{c, r};
    return TPoint{-1, -1};
}

TPoint TDiaryNavig::WeekNextBooked() {
    if (!fMatrix || fMatrix->RRows() == 0) return TPoint{-1, -1};
    int column = fSelCol, row = fSelRow + 1;
    if (fSelRow >= fMatrix->RLastRow()) {
        ++column;
        row = 0;
    }
    // Only the first column starts below the selection; the loop step resets the row, so later
    // days are searched from the top. From the last row of column 6 the column is already 7 and
    // the result is -1, -1.
    for (; column < 7; ++column, row = 0)
        for (; row < fMatrix->RRows(); ++row)
            if (IsBooked(row, column)) return TPoint{column, row};
    return TPoint{-1, -1};
}

TPoint TDiaryNavig::WeekPrevBooked() {
    if (!fMatrix || fMatrix->RRows() == 0) return TPoint{-1, -1};
    int column = fSelCol, row = fSelRow - 1;
    if (fSelRow <= 0) {
        --column;
        row = fMatrix->RLastRow();
    }
    // The mirror of the forward search: each earlier day starts again at its last row.
    for (; column >= 0; --column, row = fMatrix->RLastRow())
        for (; row >= 0; --row)
            if (IsBooked(row, column)) return TPoint{column, row};
    return TPoint{-1, -1};
}

void TDiaryNavig::MoveWeek(int weeks) {
    // A negative count goes back. The selected row and column are not changed here, but they now
    // stand for another date, so the host is told.
    fWeekStart += 7 * weeks;
    LoadWeekData();
    if (OnCellChange) OnCellChange(RSelected());
}

TCell* TDiaryNavig::GetCell(TDateTime date, const THMTime& time) {
    const int row = TimeToRow(time), column = DateToCol(date);
    // TimeToRow gives -1 without a matrix, so a valid row is enough to use it here.
    return row < 0 || column < 0 ? nullptr : fMatrix->CELL(row, column);
}

TCell* TDiaryNavig::FindCell(const AnsiString& lessonSID) {
    return fMatrix ? fMatrix->FindCell(lessonSID) : nullptr;
}

TCell* TDiaryNavig::XYtoCell(int x, int y) {
    const int row = MouseToRow(y), column = MouseToCol(x);
    return row < 0 || column < 0 ? nullptr : fMatrix->CELL(row, column);
}

// Appends to the list without clearing it, which lets GetWeekLessons collect seven days in one
// list. The objects are pointers to lessons and not copies, so the list must not outlive them. A
// column of -1, as DateToCol gives for a date outside the week, adds nothing.
void TDiaryNavig::GetDayLessons(TStrings* list, int column) {
    if (!list || !fMatrix || column < 0 || column > 6) return;
    for (int r = 0; r < fMatrix->RRows(); ++r) {
        TCell* cell = fMatrix->CELL(r, column);
        if (cell->LessonsCount == 0) continue;
        if (TStringList* doubles = cell->DoubleBookings()) {
            // The cell's list puts the latest booking first for the chooser; a list of the day goes by the
            // clock, so a booking at 08:30 that lies over one at 08:00 comes after it (same starts keep
            // the chooser's order).
            std::vector<int> order(size_t(doubles->Count()));
            // Indexes are sorted in place of the entries, so that each text stays with its lesson
            // and the cell's own list keeps its order.
            for (int i = 0; i < doubles->Count(); ++i) order[size_t(i)] = i;
            std::stable_sort(order.begin(), order.end(), [doubles](int a, int b) {
                return static_cast<const TLesson*>(doubles->Objects(a))->LsnTime.Minutes() <
                       static_cast<const TLesson*>(doubles->Objects(b))->LsnTime.Minutes();
            });
            for (int i : order) list->AddObject(doubles->Strings(i), doubles->Objects(i));
        } else {
            list->AddObject(cell->MakeDblBookStr(cell->Lesson), &cell->Lesson);
        }
    }
}

void TDiaryNavig::GetWeekLessons(TStrings* list) {
    for (int c = 0; c < 7; ++c) GetDayLessons(list, c);
}

// Loads data only when the date falls in another week, then selects the top slot of the day.
bool TDiaryNavig::SetDate(TDateTime date) {
    const TDateTime day = std::floor(date);
    const TDateTime first = std::floor(GetFirstDateOfWeek(day, Global.FirstDayOfWeek));
    if (first != fWeekStart) {
        fWeekStart = first;
        LoadWeekData();
    }
    const int column = DateToCol(day);
    // Done before the range test, so a column of -1 still moves the selection, to column 0,
    // although the call returns false.
    MoveSelected(0, column);
    if (column < 0) {
        LastJixError = rsWeekdayOutOfRange;
        return false;
    }
    return true;
}

void TDiaryNavig::ResetDate(TDateTime date) {
    // No longer matches the week of an ordinary date, so SetDate loads the data again even if that
    // week was already shown.
    fWeekStart = 0;
    SetDate(date);
}

bool TDiaryNavig::SetTime(THMTime time) {
    const int row = TimeToRow(time);
    // A time outside the shown period gives row -1, which selects the top of the day before the
    // error is reported.
    MoveSelected(row, fSelCol);
    if (row < 0) {
        LastJixError = rsTimeIsInvalid;
        return false;
    }
    return true;
}

bool TDiaryNavig::ScrollInView(TDateTime date, THMTime time) {
    // The date has to come first: SetDate resets the row to 0 and picks the column in which
    // SetTime then selects. If the date fails, the time is not tried.
    return SetDate(date) && SetTime(time);
}

void TDiaryNavig::SetWorkDays(Word workDays) {
    if (Header) Header->UpdateWorkDays(workDays);
}

void TDiaryNavig::UpdateMemoMarks() {
    if (!Header) return;
    Header->UpdateMemoMarks();
    Header->Invalidate();
}

bool TDiaryNavig::IsDoubleBooked(const AnsiString& lessonSID) {
    TCell* cell = FindCell(lessonSID);
    return cell && cell->LessonsCount >= 2;
}

// Returns an empty key when the lesson is not shown, when its cell holds a single booking, or when
// the chooser gives back no lesson.
AnsiString TDiaryNavig::IfDblBookDropPopupAndGetLsnSID(const AnsiString& lessonSID, TControl* alignControl) {
    TCell* cell = FindCell(lessonSID);
    if (!cell || cell->LessonsCount < 2) return AnsiString();
    TLesson* chosen = cell->DropDblBook(alignControl);
    return chosen ? chosen->LsnSID : AnsiString();
}

bool TDiaryNavig::IsLessonDisplayed(const AnsiString& lessonSID) {
    return FindCell(lessonSID) != nullptr;
}

void TDiaryNavig::SetLessonStatus(const AnsiString& lessonSID, Word status) {
    TCell* cell = FindCell(lessonSID);
    // A double booked cell can be found by the key of a lesson other than the one in its Lesson
    // field; the status is then left as it is.
    if (cell && cell->Lesson.LsnSID == lessonSID) cell->Lesson.Status = status;
}

// Returns true if the period must not be used. Only bookings of the shown week are compared, so a
// date outside it finds no clash.
bool TDiaryNavig::IsLessonOverlap(const AnsiString& lessonSID, TDateTime date, THMTime start, THMTime duration,
                                  bool ask) {
    const THMPeriod wanted(start, duration);
    TStringList day;
    GetDayLessons(&day, DateToCol(date));
    const TLesson* clash = nullptr;
    for (int i = 0; i < day.Count() && !clash; ++i) {
        const auto* lesson = static_cast<const TLesson*>(day.Objects(i));
        // A booking does not clash with itself: a 60 minute lesson at 10:00 can move to 10:30
        // although the two periods overlap.
        if (lesson->LsnSID == lessonSID) continue;
        if (THMPeriod(lesson->LsnTime, lesson->Dura).Overlaps(wanted)) clash = lesson;
    }
    if (!clash) return false;
    // The host is asked about the first clash only, and its consent makes the result false.
    // Without a handler, or with ask off, the clash stands.
    if (ask && OnShowOverlap) {
        const THMPeriod theirs(clash->LsnTime, clash->Dura);
        if (OnShowOverlap(FormatDateTime(FetchDateFormat(dfMedium), date), theirs.Start().GetText(),
                          theirs.End().GetText(), wanted.Start().GetText(), wanted.End().GetText()))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------- series

TDiarySeriesBook::TDiarySeriesBook(TComponent* owner) : TDiaryNavig(owner) {}

void TDiarySeriesBook::DoWheel(int delta) {
    const int pos = VertScrollPos();
    SetVertScrollPos(delta < 0 ? pos + fWheelScroll : pos - fWheelScroll);
}

// The cursor shows what a click would book: the key "D" has its own pair, and Ctrl stands for the
// longer booking that OpenCell then makes.
void TDiarySeriesBook::SetSBCursor(bool ctrlHeld) {
    const bool dnb = fSeriesKey == "D";
    if (Screen) Screen->SetCursor(TCursor(ctrlHeld ? (dnb ? crSeriesDNBCtrl : crSeriesBookingCtrl)
                                                   : (dnb ? crSeriesDNB : crSeriesBooking)));
}

bool TDiarySeriesBook::DoAppMessage(TMessage& message) {
    if (!RSeriesBookingMode()) return false;
    // Pressing or releasing Ctrl changes the cursor at once, without waiting for a mouse move.
    // Other keys are left to the caller by returning false.
    if ((message.Msg == WM_KEYDOWN || message.Msg == WM_KEYUP) && message.WParam == VK_CONTROL) {
        SetSBCursor(message.Msg == WM_KEYDOWN);
        return true;
    }
    return false;
}

// The panel is looked up by name each time and no pointer is kept, because it can free itself;
// after that the search simply gives null.
TCustomForm* TDiarySeriesBook::Find_FSeriesBooking() {
    if (SeriesFormName.empty()) return nullptr;
    return dynamic_cast<TCustomForm*>(FindComponent(SeriesFormName));
}

void TDiarySeriesBook::CancelSeriesBooking() {
    if (PaintBox && PaintBox->Dragging()) PaintBox->EndDrag(false);
    fSeriesKey.clear();
    if (Screen) Screen->SetCursor(crDefault);
}

void TDiarySeriesBook::SeriesBookingON(const AnsiString& key, const AnsiString& name) {
    // A drag still running is ended without a drop before the key changes.
    if (PaintBox && PaintBox->Dragging()) PaintBox->EndDrag(false);
    fSeriesKey = key;
    SetSBCursor((GetShiftState() & ssCtrl) != 0);
    TCustomForm* panel = Find_FSeriesBooking();
    if (!panel && CreateSeriesBookingForm) {
        SeriesFormName = CreateSeriesBookingForm(this);
        panel = Find_FSeriesBooking();
    }
    if (!panel) return;
    const AnsiString text = key + '\x01' + name;
    // Key and name travel as one text with a character 1 between them. The text is local, so the
    // panel has to copy what it needs during this call.
    panel->Perform(UM_DIARYDRAG, 10, LPARAM(text.c_str()));
    // An empty key closes the panel, which frees itself.
    if (!key.empty() && Find_FSeriesBooking() == panel) panel->Show();
}

// With a panel open only its closing is asked for here; without one the key and cursor are reset
// directly.
void TDiarySeriesBook::SeriesBookingOFF() {
    if (TCustomForm* panel = Find_FSeriesBooking())
        panel->Close();
    else
        CancelSeriesBooking();
}

// DoBookNew calls this after each successful booking with its length in minutes; without a panel
// nothing is counted.
void TDiarySeriesBook::SeriesBookingCounter(int minutes) {
    if (TCustomForm* panel = Find_FSeriesBooking()) panel->Perform(UM_DIARYDRAG, 11, minutes);
}
