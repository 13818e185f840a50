// The week matrix of the grid: the week shown, the selected cell, and the geometry of rows, columns and
// cells.

#include <cmath>

#include "diary/diary.h"
#include "foundation/fn_dates.h"
#include "platform/rtl/dateutils.h"

// Keeps the state behind the week grid and turns rows and columns into rectangles. The week start
// is stored as a whole date, so a column number added to it gives that column's day. Columns share
// the width right of the time column and rows have a fixed height; the screen rectangles are built
// on the same cell coordinates. AllocateMatrix has to run before cells can be reached, and until
// then the selection reads as null.
TDiaryMatrix::TDiaryMatrix(TComponent* owner) : TDiaryDlg(owner) {
    fWeekStart = std::floor(GetFirstDateOfWeek(Date(), Global.FirstDayOfWeek));
    AutoOptions(true, false);
}

TDiaryMatrix::~TDiaryMatrix() = default;

void TDiaryMatrix::AllocateMatrix(bool firstTime) {
    // The periods follow the new slot length.
    SetDefWkTimePeriod(fDefStart, fDefEnd);
    SetCurWkTimePeriod(fCurStart, fCurEnd);
    // The new matrix is complete before it replaces the old one, so cell pointers taken earlier
    // must not be kept across this call. The selected row is then cut back, since longer slots
    // give fewer rows.
    auto matrix = std::make_unique<TMatrix>(this);
    fMatrix = std::move(matrix);
    fSelRow = std::min(fSelRow, fMatrix->RLastRow());
    UpdatePageHeight();
    if (!firstTime) LoadWeekData();
}

bool TDiaryMatrix::UpdatePageHeight() {
    if (!fMatrix || !PaintBox) return false;
    // One row more than the matrix holds: 20 rows of 18 pixels make a height of 378.
    const int height = (fMatrix->RRows() + 1) * fRowHeight;
    if (PaintBox->Height() != height) PaintBox->SetBounds(0, PaintBox->Top(), PaintBox->Width(), height);
    PlacePaintBox();
    return true;
}

TCell* TDiaryMatrix::RSelected() {
    if (!fMatrix || fMatrix->RRows() == 0) return nullptr;
    // Clamps only the lookup, not the stored selection: a stored row of -1 reads as row 0.
    return fMatrix->CELL(std::clamp(fSelRow, 0, fMatrix->RLastRow()), std::clamp(fSelCol, 0, 6));
}

int TDiaryMatrix::RTotalRows() const {
    return fTimeInterval ? (fCurEnd - fCurStart) / fTimeInterval : 0;
}

int TDiaryMatrix::GetColWidth() const {
    const int width = PaintBox ? PaintBox->ClientWidth() : 0;
    // The division drops the remainder: 760 pixels with a time column of 50 give columns of 101
    // and leave 3 pixels unused at the right.
    return std::max(0, (width - fTimeColWidth) / 7);
}

void TDiaryMatrix::GetColCoord(int column, int& left, int& right) const {
    left = column * GetColWidth() + fTimeColWidth;
    right = left + GetColWidth();
}

TRect TDiaryMatrix::GetCellCoord(int row, int column) const {
    int left = 0, right = 0;
    GetColCoord(column, left, right);
    return TRect{left, row * fRowHeight, right, (row + 1) * fRowHeight};
}

TRect TDiaryMatrix::GetBookedCellCoord(const TCell& cell) const {
    TRect r = GetCellCoord(cell.Row, cell.Column);
    if (fTimeInterval && cell.LessonsCount > 0) {
        // A booking covers at least one slot. With 30 minute slots, 90 minutes add two row heights
        // to the first; a remainder below a full slot adds nothing.
        const int minutes = std::max<int>(cell.Lesson.Dura.Minutes(), fTimeInterval);
        r.Bottom += (minutes / fTimeInterval - 1) * fRowHeight;
    }
    return r;
}

namespace {

TRect ToScreen(const TControl* control, TRect r) {
    const TPoint a = control->ClientToScreen(TPoint{r.Left, r.Top});
    const TPoint b = control->ClientToScreen(TPoint{r.Right, r.Bottom});
    return TRect{a.X, a.Y, b.X, b.Y};
}

} // namespace

TRect TDiaryMatrix::GetScreenCellRC() {
    return GetScreenCellRC(fSelRow, fSelCol);
}

bool TDiaryMatrix::GetScreenCellRC(const AnsiString& lessonSID, TRect& rect) {
    TCell* cell = fMatrix ? fMatrix->FindCell(lessonSID) : nullptr;
    if (!cell) return false;
    rect = GetScreenCellRC(cell->Row, cell->Column);
    return true;
}

TRect TDiaryMatrix::GetScreenCellRC(int row, int column) {
    return PaintBox ? ToScreen(PaintBox, GetCellCoord(row, column)) : TRect{};
}

bool TDiaryMatrix::IsDateDisplayed(TDateTime date) {
    const double day = std::floor(date);
    return day >= fWeekStart && day <= fWeekStart + 6;
}
