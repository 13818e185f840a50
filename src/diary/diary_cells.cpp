// The week grid's cells and matrix, and the double-booking chooser.

#include <algorithm>

#include "diary/diary.h"
#include "diary/diarydef.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_forms.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/windowframe.h"

// ---------------------------------------------------------------------------------------------- TCell

TCell::TCell() {
    Clear();
}

// The list holds plain pointers to its lesson copies, so they are deleted by hand before it goes.
TCell::~TCell() {
    ClearDoubleBooking();
}

// Empties the content only. Owner, Row, Column and Date stay as they are, and ClearRow sets the
// last three itself.
void TCell::Clear() {
    ClearDoubleBooking();
    LessonsCount = 0;
    MergedTo = nullptr;
    Lesson.Clear();
}

// Row 3 with a 30-minute interval and a start of 480 gives 3 * 30 + 480 = 570, which is 9:30.
int TCell::RTimeSlot() const {
    return Owner ? Row * Owner->TimeInterval() + Owner->CurStart() : 0;
}

// A covered cell passes the booking to its host, whose count is then at least 2, so a result of 1
// means the booking got a free cell. Only that first booking marks the cells below it. Bookings of
// a day must therefore arrive in time order, or the marks would fall on cells that already hold
// content of their own.
int TCell::Load(const TLesson& lesson) {
    if (MergedTo) {
        TCell* host = MergedTo;
        ++host->LessonsCount;
        host->DoubleBooking(lesson);
        return host->LessonsCount;
    }
    ++LessonsCount;
    if (LessonsCount == 1) {
        Lesson.Assign(lesson);
        MergeCells();
    } else {
        DoubleBooking(lesson);
    }
    return LessonsCount;
}

// Counts whole slots, the first being this cell: 90 minutes at an interval of 30 gives n = 3 and
// marks the two rows below. Marking stops at the last row, so the matrix must already be grown to
// the booking's end.
void TCell::MergeCells() {
    if (!Owner || !Owner->Matrix() || Owner->TimeInterval() == 0) return;
    TMatrix* matrix = Owner->Matrix();
    const int n = Lesson.Dura.Minutes() / Owner->TimeInterval();
    for (int i = 1; i < n && Row + i < matrix->RRows(); ++i) matrix->CELL(Row + i, Column)->MergedTo = this;
}

// The first call also copies the cell's own Lesson into the new list, so the list is complete by
// itself. Lesson stays unchanged as the first booking loaded.
void TCell::DoubleBooking(const TLesson& lesson) {
    if (!fDouble) {
        fDouble = std::make_unique<TStringList>();
        InsertDoubleBooking(Lesson);
    }
    InsertDoubleBooking(lesson);
}

// Cancelled bookings go to the end and others to the front, so the latest active one leads.
// Loading active A, cancelled B, then active C gives C, A, B, and ShownLesson returns C.
void TCell::InsertDoubleBooking(const TLesson& lesson) {
    auto* copy = new TLesson(lesson);
    if (lesson.Status == LsnStatusCancelled)
        fDouble->AddObject(MakeDblBookStr(lesson), copy);
    else
        fDouble->InsertObject(0, MakeDblBookStr(lesson), copy);
}

void TCell::ClearDoubleBooking() {
    if (!fDouble) return;
    for (int i = 0; i < fDouble->Count(); ++i) delete fDouble->Objects(i);
    fDouble.reset();
}

AnsiString TCell::MakeDblBookStr(const TLesson& lesson) const {
    AnsiString text = FormatDateTime(FetchDateFormat(dfLittle), lesson.LsnDate) + " - " + lesson.LsnTime.GetText();
    if (lesson.Pupils.Count() > 0)
        text += lesson.LsnKind == LsnKindDNB ? AnsiString(" DNB") : " " + GroupItemName(lesson.Pupils, 0);
    return text;
}

// The reference points into this cell and ends with the next Clear or ClearDoubleBooking.
const TLesson& TCell::ShownLesson() const {
    if (fDouble && fDouble->Count() > 0) return *static_cast<TLesson*>(fDouble->Objects(0));
    return Lesson;
}

// Reads the first booking loaded, even in a double-booked cell. An empty key in the first item
// makes the whole group count as no pupils.
int TCell::RPupilsCount() const {
    if (LessonsCount == 0 || Lesson.Pupils.Count() == 0 || GroupItemPupSID(Lesson.Pupils, 0).empty()) return 0;
    return Lesson.Pupils.Count();
}

AnsiString TCell::GetFirstPupFromGroup() const {
    return RPupilsCount() > 0 ? GroupItemPupSID(Lesson.Pupils, 0) : AnsiString();
}

// The pointer returned belongs to the cell, being either Lesson or a copy in the list, so it must
// not be kept across a reload of the week.
TLesson* TCell::IfDblBookGetDblLesson() {
    if (LessonsCount == 0) return nullptr;
    if (LessonsCount == 1) return &Lesson;
    return DropDblBook(nullptr);
}

// The BeforeDropDblBook handler supplies the window in drop.Card, and this method fills it, runs
// it modally and deletes it. With no list, no diary or no window there is nothing to choose from,
// and the first booking is returned. Once the chooser has been shown, null means that nothing was
// picked.
TLesson* TCell::DropDblBook(TControl* /*alignControl*/) {
    if (!fDouble || fDouble->Count() == 0) return &Lesson;
    auto* diary = dynamic_cast<TDiaryDraw*>(Owner);
    TDblBookDrop drop;
    if (diary && diary->BeforeDropDblBook) diary->BeforeDropDblBook(this, drop);
    TCustomForm* window = drop.Card;
    if (!window || !diary) return &Lesson;

    constexpr int tileW = 153, tileH = 166, gap = 3;
    const int count = fDouble->Count();
    const int columns = std::min(4, count);
    const int rows = count <= 4 ? 1 : count <= 12 ? 2 : 3;
    // Each tile brings one gap and one more closes the row: 3 tiles need 3 * 156 + 3 = 471 pixels.
    window->SetClientWidth(columns * (tileW + gap) + gap);
    window->SetClientHeight(rows * (tileH + gap) + gap);
    window->SetCaption(rsDblBookCaption);
    window->SetBorderStyle(bsSizeToolWin);
    // Placement reads the window's size and expected frame, so it comes after the client size and
    // border style are set.
    AlignForm(window, true);
    int x = gap, y = gap;
    for (int i = 0; i < count; ++i) {
        // The window owns the tiles and frees them with itself, while the lessons they point to
        // stay with the cell's list.
        auto* tile = new TPaintBoxDblBook(window, diary, static_cast<TLesson*>(fDouble->Objects(i)));
        tile->SetParent(window);
        tile->SetCursor(crHandPoint);
        // The tag is the booking's index in the list. Click copies it to the window, where it is
        // read after the modal loop.
        tile->SetTag(i);
        // With four columns the client width is 627. The fourth tile starts at 471 and ends at
        // 624, so it fits; the next would start at 627 and wraps to a new row.
        if (x + tileW > window->ClientWidth()) {
            x = gap;
            y += tileH + gap;
        }
        tile->SetBounds(x, y, tileW, tileH);
        x += tileW + gap;
    }
    // Lets the window see Esc before the focused control does.
    window->SetKeyPreview(true);
    window->OnKeyDown = [window](TObject*, Word& key, TShiftState) { TPaintBoxDblBook::FormOnKeyDown(window, key); };
    if (auto* button = dynamic_cast<TControl*>(window->FindComponent("Btn"))) {
        button->SetBounds(window->ClientWidth() - button->Width() - 4, window->ClientHeight() - button->Height() - 4,
                          button->Width(), button->Height());
        // The tiles may lie over the button's corner, so it is raised above them.
        button->BringToFront();
    }
    // Stands for no tile clicked: if the window closes with mrOk in some other way, the index
    // check below leaves the choice null.
    window->SetTag(-1);
    TLesson* chosen = nullptr;
    if (window->ShowModal() == mrOk) {
        const int index = int(window->Tag());
        if (index >= 0 && index < fDouble->Count()) chosen = static_cast<TLesson*>(fDouble->Objects(index));
    }
    // The chosen pointer leads into the cell's list and not into the window, so it outlives this.
    delete window;
    if (diary->AfterDropDblBook) diary->AfterDropDblBook(this, nullptr);
    return chosen;
}

// Needs an owner that is a TDiaryDlg, otherwise the result is empty. The prompt takes item 0, so
// pupil i is item i + 1 and the answer is lowered by one; picking the prompt itself gives -1 and
// counts as no choice.
AnsiString TCell::DropPupGroup(TControl* alignControl, AnsiString& name) {
    name.clear();
    auto* diary = dynamic_cast<TDiaryDlg*>(Owner);
    if (!diary) return AnsiString();
    TStringList items;
    items.Add(rsSelectPupil);
    for (int i = 0; i < Lesson.Pupils.Count(); ++i) items.Add(GroupItemName(Lesson.Pupils, i));
    const int chosen = diary->DoPopupRequest(&items, alignControl) - 1;
    if (chosen < 0 || chosen >= Lesson.Pupils.Count()) return AnsiString();
    name = GroupItemName(Lesson.Pupils, chosen);
    return GroupItemPupSID(Lesson.Pupils, chosen);
}

// lessonSID is filled once a booking is settled, even if no pupil follows, so an empty result with
// a key means a booking without a chosen pupil. A single pupil is returned without asking.
AnsiString TCell::ExtractPupFromGroup(AnsiString& lessonSID, AnsiString& name) {
    lessonSID.clear();
    name.clear();
    TLesson* lesson = IfDblBookGetDblLesson();
    if (!lesson) return AnsiString();
    lessonSID = lesson->LsnSID;
    const int pupils =
        lesson->Pupils.Count() == 0 || GroupItemPupSID(lesson->Pupils, 0).empty() ? 0 : lesson->Pupils.Count();
    if (pupils == 0) return AnsiString();
    if (pupils == 1) {
        name = GroupItemName(lesson->Pupils, 0);
        return GroupItemPupSID(lesson->Pupils, 0);
    }
    // The choice is offered from the booking picked, which may be a double booking's copy.
    TCell chooser;
    // DropPupGroup reaches the pop-up through Owner, so the temporary cell needs it too.
    chooser.Owner = Owner;
    chooser.LessonsCount = 1;
    chooser.Lesson.Assign(*lesson);
    return chooser.DropPupGroup(nullptr, name);
}

AnsiString TCell::ExtractPupFromGroup(AnsiString& lessonSID) {
    AnsiString name;
    return ExtractPupFromGroup(lessonSID, name);
}

AnsiString TCell::ExtractPupFromGroup() {
    AnsiString lessonSID, name;
    return ExtractPupFromGroup(lessonSID, name);
}

TRect TCell::GetCoord() const {
    return Owner ? Owner->GetCellCoord(Row, Column) : TRect{};
}

// A window that isn't centred opens towards the roomier side: right of a cell in the left half of
// the grid, else left of it, and downwards from a cell in the upper half of the view, else
// upwards.
void TCell::AlignForm(TCustomForm* form, bool centred) const {
    if (!Owner || !form) return;
    const TRect cell = GetCoord();
    TWinControl* parent = Owner->Parent();
    int dx = 0, dy = 0;
    // The window is placed with the frame the window manager adds round it, so that it shows whole.
    const TSize frame = ExpectedFrameSize(form);
    const int w = form->Width() + frame.cx, h = form->Height() + frame.cy;
    if (centred) {
        dx = cell.Width() / 2 - w / 2;
        dy = cell.Height() / 2 - h / 2;
    } else {
        dx = cell.Left < Owner->Width() / 2 ? cell.Width() : -w;
        dy = cell.Top - Owner->VertScrollPos() < Owner->Height() / 2 ? 0 : -h;
    }
    TPoint corner{cell.Left, cell.Top - Owner->VertScrollPos()};
    corner = parent ? parent->ClientToScreen(corner) : Owner->ClientToScreen(corner);
    TRect r{corner.X + dx, corner.Y + dy + Owner->Top(), corner.X + dx + w, corner.Y + dy + Owner->Top() + h};
    if (parent) {
        const TPoint origin = parent->ClientToScreen(TPoint{0, 0});
        RectInRect(r, TRect{origin.X, origin.Y, origin.X + parent->ClientWidth(), origin.Y + parent->ClientHeight()});
    }
    // The screen comes after the parent's area, so it has the last word where the two disagree.
    RectInScreen(r);
    // The frame counted only towards the position; the form keeps its own size.
    form->SetBounds(r.Left, r.Top, form->Width(), form->Height());
}

// ---------------------------------------------------------------------------------------------- TMatrix

TMatrix::TMatrix(TDiaryMatrix* diary) : fDiary(diary) {
    const int rows = diary ? diary->RTotalRows() : 0;
    for (int r = 0; r < rows; ++r) {
        fRows.push_back(AllocWeekTimeArray());
        ClearRow(*fRows.back(), r);
    }
}

TMatrix::~TMatrix() = default;

// Drops the rows themselves, and every pointer to their cells with them, whereas ClearWeek keeps
// the rows and empties them.
void TMatrix::Clear() {
    fRows.clear();
}

// Each row lives in its own heap block, so cells keep their address when rows are added at either
// end. MergedTo relies on this, since the matrix can grow between two loads.
std::unique_ptr<std::array<TCell, 7>> TMatrix::AllocWeekTimeArray() {
    auto row = std::make_unique<std::array<TCell, 7>>();
    for (TCell& cell : *row) cell.Owner = fDiary;
    return row;
}

void TMatrix::ClearRow(std::array<TCell, 7>& row, int index) {
    for (int c = 0; c < 7; ++c) {
        TCell& cell = row[size_t(c)];
        cell.Clear();
        cell.Row = index;
        cell.Column = c;
        cell.Date = fDiary ? fDiary->WeekStart() + c : 0;
    }
}

void TMatrix::ClearWeek() {
    for (int r = 0; r < RRows(); ++r) ClearRow(*fRows[size_t(r)], r);
}

// Changes the row numbers only, because the cells may already hold bookings.
void TMatrix::ReInitWeekRows() {
    for (int r = 0; r < RRows(); ++r)
        for (TCell& cell : *fRows[size_t(r)]) cell.Row = r;
}

// New rows at the bottom leave the others alone, while rows at the top shift all that follow.
// Going from a start of 540 to 480 at 30 minutes adds two rows: a cell in row 1 (570) moves to row
// 3, and 3 * 30 + 480 is still 570.
void TMatrix::GrowWeek(int start, int end) {
    if (!fDiary || fDiary->TimeInterval() == 0) return;
    if (end > fDiary->CurEnd()) {
        fDiary->SetCurWkTimePeriod(fDiary->CurStart(), end);
        while (RRows() < fDiary->RTotalRows()) {
            fRows.push_back(AllocWeekTimeArray());
            ClearRow(*fRows.back(), RRows() - 1);
        }
    }
    if (start < fDiary->CurStart()) {
        const int before = fDiary->CurStart();
        fDiary->SetCurWkTimePeriod(start, fDiary->CurEnd());
        // Taken from the start the diary now reports, not from the one asked for, so that rows and
        // period agree.
        const int added = (before - fDiary->CurStart()) / fDiary->TimeInterval();
        for (int i = 0; i < added; ++i) {
            fRows.insert(fRows.begin(), AllocWeekTimeArray());
            ClearRow(*fRows.front(), 0);
        }
        ReInitWeekRows();
    }
}

// Rows cut off take their bookings with them, so the period passed must cover every booking to be
// kept, or the week must be cleared afterwards.
void TMatrix::TrimWeek(int start, int end) {
    if (!fDiary || fDiary->TimeInterval() == 0) return;
    if (end < fDiary->CurEnd()) {
        fDiary->SetCurWkTimePeriod(fDiary->CurStart(), end);
        while (RRows() > std::max(4, fDiary->RTotalRows())) fRows.pop_back();
    }
    if (start > fDiary->CurStart()) {
        const int before = fDiary->CurStart();
        fDiary->SetCurWkTimePeriod(start, fDiary->CurEnd());
        int surplus = (fDiary->CurStart() - before) / fDiary->TimeInterval();
        while (surplus-- > 0 && RRows() > 4) fRows.erase(fRows.begin());
        ReInitWeekRows();
    }
}

// Cells covered by a booking have a count of 0 and are passed over, so the result is the cell
// where the booking is held.
TCell* TMatrix::FindCell(const AnsiString& lessonSID) {
    if (lessonSID.empty()) return nullptr;
    for (auto& row : fRows)
        for (TCell& cell : *row) {
            if (cell.LessonsCount == 0) continue;
            if (cell.Lesson.LsnSID == lessonSID) return &cell;
            if (TStringList* list = cell.DoubleBookings())
                for (int i = 0; i < list->Count(); ++i)
                    if (static_cast<TLesson*>(list->Objects(i))->LsnSID == lessonSID) return &cell;
        }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------- tiles

TPaintBoxDblBook::TPaintBoxDblBook(TComponent* owner, TDiaryDraw* diary, TLesson* lesson)
    : TCustomControl(owner), Diary(diary), Lesson(lesson) {
    SetControlStyle(ControlStyle() | csClickEvents);
}

// The frame is drawn last so that the booking does not paint over it.
void TPaintBoxDblBook::Paint() {
    TCanvas* canvas = Canvas();
    const TRect r = ClientRect();
    if (Diary && Lesson) {
        canvas->Font()->Assign(*Diary->RLessonsFont());
        Diary->DrawBookedCell(*canvas, *Lesson, r, false);
    }
    canvas->Brush()->SetColor(clSilver);
    canvas->FrameRect(r);
}

// Setting the modal result ends ShowModal in DropDblBook, which then reads the index from the
// window's tag.
void TPaintBoxDblBook::Click() {
    TCustomControl::Click();
    if (TCustomForm* form = GetParentForm()) {
        form->SetTag(Tag());
        form->SetModalResult(mrOk);
    }
}

void TPaintBoxDblBook::FormOnKeyDown(TCustomForm* window, Word& key) {
    if (key != VK_ESCAPE) return;
    // Zeroing the key keeps Esc from going on to the focused control.
    key = 0;
    window->SetModalResult(mrCancel);
}
