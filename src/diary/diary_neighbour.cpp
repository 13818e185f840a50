// The diary subsystem's object in the shell's seam: it makes the main window's header and grid, carries
// their events to the main window's answers, and serves the menus' grid operations.

#include "diary/diary_neighbour.h"

#include "data/dm_data_copies.h"
#include "diary/allocovu.h"
#include "diary/blockbook.h"
#include "diary/booktest.h"
#include "diary/celledit.h"
#include "diary/diary.h"
#include "diary/diary_header.h"
#include "diary/overlapbooking.h"
#include "diary/ovufind.h"
#include "diary/diarycellformat.h"
#include "diary/diarypref.h"
#include "diary/diarydef.h"
#include "diary/edimemo.h"
#include "shell/codeprint.h"
#include "diary/seriesbooking.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"


namespace {

// The corner picture of the day header: a small calendar page.
std::unique_ptr<TBitmap> CornerPicture() {
    // The page is drawn on a 24 by 24 square whose unpainted parts stay in the key colour, which
    // is then declared transparent. That is why the key fill has to come before the page, and why
    // no visible part may use that colour.
    auto picture = std::make_unique<TBitmap>(24, 24);
    TCanvas* c = picture->Canvas();
    const TColor key = TColor(0x00FF00FF);
    c->Brush()->SetColor(key);
    c->FillRect(TRect{0, 0, 24, 24});
    c->Brush()->SetColor(clWhite);
    c->Pen()->SetColor(TColor(0x00505050));
    c->Rectangle(TRect{2, 4, 22, 22});
    c->Brush()->SetColor(TColor(0x003050C0));
    c->FillRect(TRect{3, 5, 21, 9});
    c->Pen()->SetColor(TColor(0x00808080));
    // Gives twelve day squares: rows at y 12, 15 and 18, columns at x 5, 9, 13 and 17. The last
    // one ends at 19 across and 20 down, still inside the page, whose rectangle ends at 22.
    for (int y = 12; y <= 19; y += 3)
        for (int x = 5; x <= 17; x += 4) c->Rectangle(TRect{x, y, x + 2, y + 2});
    c->Pen()->SetColor(TColor(0x00303030));
    // The two binding rings start at y 2, above the page's top edge at 4, and run down into the
    // coloured band.
    for (int x : {7, 16}) {
        c->MoveTo(x, 2);
        c->LineTo(x, 7);
    }
    picture->SetTransparentColor(key);
    picture->SetTransparent(true);
    return picture;
}

} // namespace

// Tells the neighbour when its grid or header goes away.
class TDiaryGrid::TWatch : public TComponent {
public:
    // The watch is owned by the same object it points back to, so the plain pointer holds for as
    // long as the watch lives.
    explicit TWatch(TDiaryGrid* owner) : fOwner(owner) {}
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        // Insertions reach this method too, and only a removal may clear the pointers.
        if (operation == opRemove) fOwner->Forget(component);
    }

private:
    TDiaryGrid* fOwner;
};

// The watch exists before either control is made, so both creation methods can register it without
// a check.
TDiaryGrid::TDiaryGrid() : fWatch(std::make_unique<TWatch>(this)) {}

// The controls are created with the parent as their owner, so they are not freed here. They only
// have to stop notifying a watch that is about to be destroyed along with this object.
TDiaryGrid::~TDiaryGrid() {
    if (fGrid) fGrid->RemoveFreeNotification(fWatch.get());
    if (fHeader) fHeader->RemoveFreeNotification(fWatch.get());
}

// Compares addresses and nothing more, because the component may already be part way through its
// destruction. Clearing the pointer turns every later grid call here into its no-grid case.
void TDiaryGrid::Forget(TComponent* component) {
    if (component == fGrid) fGrid = nullptr;
    if (fHeader && component == fHeader) fHeader = nullptr;
}

// Header and grid may be made in either order: whichever comes second finds the other's pointer
// set and links the two through WDiary. The events are bound last, once fHeader points to the new
// header.
TControl* TDiaryGrid::CreateHeader(TWinControl* parent) {
    InitDiaryDefinitions();
    auto* header = new TDiaryHeader(parent);
    header->SetName("Header");
    header->SetParent(parent);
    header->SetHeight(44);
    header->SetCursor(crHandPoint);
    header->SetHelpContext(20);
    header->AlarmColorOn = clMaroon;
    header->WBitmap(CornerPicture().get());
    // An earlier header is let go before the pointer moves on. From then on its removal no longer
    // concerns this object.
    if (fHeader) fHeader->RemoveFreeNotification(fWatch.get());
    fHeader = header;
    fHeader->FreeNotification(fWatch.get());
    if (fGrid) fHeader->WDiary(fGrid);
    BindEvents();
    return header;
}

// Mirrors CreateHeader, with one addition: the sound setting is copied in, since SetSound may have
// been called while there was no grid to receive it.
TControl* TDiaryGrid::CreateGrid(TWinControl* parent) {
    auto* grid = new TDiary(parent);
    grid->SetParent(parent);
    grid->SoundsOn = fSound;
    if (fGrid) fGrid->RemoveFreeNotification(fWatch.get());
    fGrid = grid;
    fGrid->FreeNotification(fWatch.get());
    if (fHeader) fHeader->WDiary(fGrid);
    BindEvents();
    return grid;
}

// May come before or after the controls are made, because both creation methods bind again. A null
// events object is allowed; each handler then gives its unanswered result.
void TDiaryGrid::SetEvents(TDiaryEvents* events) {
    fEvents = events;
    BindEvents();
}

// The grid's and the header's events go to the main window's answers, looked up when they happen.
void TDiaryGrid::BindEvents() {
    // The handlers hold this object's address, so it must stay alive as long as the controls can
    // raise events. InstallDiary meets that by keeping it in a static.
    TDiaryGrid* self = this;
    // Reads fEvents at the moment of the event instead of capturing its value, so a handler never
    // works with an events object that has since been replaced. Each handler tests both the object
    // and the particular answer before calling.
    auto ev = [self]() -> TDiaryEvents* { return self->fEvents; };
    if (TDiary* g = fGrid) {
        // The main window answers with a number, and nonzero means yes. With nobody to answer, the
        // result is false, as in the other yes-or-no handlers below.
        g->OnBookNew = [ev](TBooking& b) { return ev() && ev()->OnBookNew && ev()->OnBookNew(b) != 0; };
        g->OnEditLesson = [ev](TCell* c) {
            if (ev() && ev()->OnEditLesson) ev()->OnEditLesson(c);
        };
        g->OnDeleteLesson = [ev](const AnsiString& key) {
            return ev() && ev()->OnDeleteLesson && ev()->OnDeleteLesson(key) != 0;
        };
        // Packs the new date and time into one TLessonMove, because the main window's answer takes
        // a single pointer. The record lives only for the length of the call.
        g->OnMoveLesson = [ev](const AnsiString& key, TDateTime date, int time) {
            if (!ev() || !ev()->OnMoveLesson) return false;
            TLessonMove move;
            move.NewDate = date;
            move.NewTime = Word(time);
            return ev()->OnMoveLesson(key, &move) != 0;
        };
        g->OnAddPupToGroup = [ev](const AnsiString& key, TBooking& b) {
            return ev() && ev()->OnAddPupToGroup && ev()->OnAddPupToGroup(key, b) != 0;
        };
        g->OnQuickTest = [ev](AnsiString& key, AnsiString& name) {
            if (ev() && ev()->OnQuickTest) ev()->OnQuickTest(key, name);
        };
        g->OnGetLsnDuration = [ev](int& first, int& second) {
            if (ev() && ev()->OnGetLsnDuration) ev()->OnGetLsnDuration(first, second);
        };
        g->OnGetLesson = [ev](TLesson& lesson, bool loading, bool hours, bool details) {
            if (ev() && ev()->OnGetLesson) ev()->OnGetLesson(&lesson, loading, hours, details);
        };
        g->BeforeLoadWeek = [ev](TObject*) {
            if (ev() && ev()->BeforeLoadWeek) ev()->BeforeLoadWeek();
        };
        g->AfterLoadWeek = [ev](TObject*) {
            if (ev() && ev()->AfterLoadWeek) ev()->AfterLoadWeek();
        };
        g->AfterOvuChanged = [ev](TObject*) {
            if (ev() && ev()->AfterOvuChanged) ev()->AfterOvuChanged();
        };
        g->OnCellChange = [ev](TCell* c) {
            if (ev() && ev()->OnCellChange) ev()->OnCellChange(c);
        };
        g->BeforeDropDblBook = [ev](TCell* c, TDblBookDrop& drop) {
            if (ev() && ev()->BeforeDropDblBook) ev()->BeforeDropDblBook(c, drop);
        };
        g->AfterDropDblBook = [ev](TCell* c, TDblBookDrop* drop) {
            if (ev() && ev()->AfterDropDblBook) ev()->AfterDropDblBook(c, drop);
        };
        g->OnShowOverlap = [ev](const AnsiString& a, const AnsiString& b, const AnsiString& c, const AnsiString& d,
                                const AnsiString& e) {
            return ev() && ev()->OnShowOverlap && ev()->OnShowOverlap(a, b, c, d, e);
        };
        // Without an answer, op keeps the value the grid gave it.
        g->OnPupilDragOpt = [ev](TPupDragOp& op) {
            if (ev() && ev()->OnPupilDragOpt) op = TPupDragOp(ev()->OnPupilDragOpt());
        };
        g->CreateSeriesBookingForm = [ev](TComponent* owner) {
            return ev() && ev()->CreateSeriesBookingForm ? ev()->CreateSeriesBookingForm(owner) : AnsiString();
        };
        // The grid reports the position relative to its paint box, while the main window gets
        // screen coordinates. Capturing g is sound because the handler is stored in that same
        // grid.
        g->OnWantLessonPopup = [ev, g](int x, int y, TLesson* lesson) {
            if (ev() && ev()->OnWantLessonPopup) ev()->OnWantLessonPopup(g->PaintBox->ClientToScreen({x, y}), lesson);
        };
        g->OnWantEmptyCellPopup = [ev, g](int x, int y) {
            if (ev() && ev()->OnWantEmptyCellPopup) ev()->OnWantEmptyCellPopup(g->PaintBox->ClientToScreen({x, y}));
        };
        // The aligning control is not passed on. With no answer the result is -1, which callers
        // such as DropTestCentreTime take as nothing chosen.
        g->PopupRequest = [ev](TStrings* items, TControl*) {
            return ev() && ev()->PopupRequest ? ev()->PopupRequest(items, -1) : -1;
        };
        g->PopupQuickTest = [ev](TStrings* items, TControl* align, const TDiary::TQuickTestChosen& onChosen,
                                 const AnsiString& pupil) {
            if (ev() && ev()->PopupQuickTest) ev()->PopupQuickTest(items, align, onChosen, pupil);
        };
        // Second half of a round trip: EditBookFormat on the grid fills the arguments and raises
        // this event, and the main window's answer decides the result.
        g->OnEditCellFormat = [ev](TCellFormatArgs& args) {
            return ev() && ev()->OnEditCellFormat && ev()->OnEditCellFormat(&args) != 0;
        };
        g->OnErrors = [ev](TStrings* errors) {
            if (ev() && ev()->OnErrors) ev()->OnErrors(errors);
        };
    }
    if (TDiaryHeader* h = fHeader) {
        // The main window needs just the date, so the clicked rectangle and the number are dropped
        // here.
        h->OnDateClick = [ev](TDateTime date, const TRect&, int) {
            if (ev() && ev()->OnDateClick) ev()->OnDateClick(date);
        };
        h->OnAlarmClick = [ev](TObject*) {
            if (ev() && ev()->OnAlarmClick) ev()->OnAlarmClick();
        };
        h->OnUpdateMemoMarks = [ev](TDateTime start, bool* marks) {
            if (ev() && ev()->OnUpdateMemoMarks) ev()->OnUpdateMemoMarks(start, marks);
        };
        // The date goes by reference, so the answer can change it for the header as well as report
        // success.
        h->OnDropCalendar = [ev](TDateTime& date) {
            return ev() && ev()->OnDropCalendar && ev()->OnDropCalendar(date);
        };
    }
}

// ---------------------------------------------------------------------------------------------- the grid

bool TDiaryGrid::DoDiaryKeys(Word& key, TShiftState shift) {
    // Without a grid the result is false, so the caller sees the key as not handled.
    return fGrid && fGrid->DoDiaryKeys(key, shift);
}

void TDiaryGrid::DoWheel(int delta) {
    if (fGrid) fGrid->DoWheel(delta);
}

bool TDiaryGrid::DoAppMessage(TMessage& message) {
    return fGrid && fGrid->DoAppMessage(message);
}

// Null when there is no grid, so the caller has to test the picture before using it.
std::unique_ptr<TBitmap> TDiaryGrid::GetPrintPageBitmap() {
    // Room above for the instructor's and the school's names.
    return fGrid ? fGrid->GetPrintPageBitmap(50, 10) : nullptr;
}

// The result tells whether there was a grid to print from, not whether the printing succeeded.
bool TDiaryGrid::PrintWeek(const std::vector<AnsiString>& titles) {
    if (!fGrid) return false;
    fGrid->PrintWeek(titles);
    return true;
}

// A zero date means there is no grid.
TDateTime TDiaryGrid::WeekStart() {
    return fGrid ? fGrid->WeekStart() : 0;
}

void TDiaryGrid::CursorStartWeek() {
    if (fGrid) fGrid->CursorStartWeek();
}

void TDiaryGrid::WAlarm(int count) {
    if (fGrid) fGrid->SetAlarm(count);
}

// Raises the grid's own cell event for the selected cell although the selection has not moved. It
// takes the route bound in BindEvents, so the main window refreshes as it would after a real
// change.
void TDiaryGrid::CellChange() {
    if (fGrid && fGrid->OnCellChange) fGrid->OnCellChange(fGrid->RSelected());
}

// The setting is kept here as well, so that a grid made later starts with it.
void TDiaryGrid::SetSound(bool on) {
    fSound = on;
    if (fGrid) fGrid->SoundsOn = on;
}

void TDiaryGrid::FocusGrid() {
    // The VCL raises an exception when focus is set to a window that cannot take it, such as a
    // hidden or disabled one, hence the CanFocus test.
    if (fGrid && fGrid->PaintBox && fGrid->PaintBox->CanFocus()) fGrid->PaintBox->SetFocus();
}

void TDiaryGrid::OpenCell() {
    if (fGrid) fGrid->OpenCell();
}

void TDiaryGrid::LoadWeekData() {
    if (fGrid) fGrid->LoadWeekData();
}

// With no grid the base class supplies the date, unlike WeekStart, which gives zero.
TDateTime TDiaryGrid::GetDate() {
    return fGrid ? fGrid->GetDate() : TDiaryNeighbour::GetDate();
}

// The time goes out as a plain number of minutes. Zero is also the answer without a grid, so it
// does not prove that a cell is selected.
int TDiaryGrid::GetTime() {
    return fGrid ? fGrid->GetTime().Minutes() : 0;
}

void TDiaryGrid::SetDate(TDateTime date) {
    if (fGrid) fGrid->SetDate(date);
}

void TDiaryGrid::EditBookFormat() {
    if (fGrid) fGrid->EditBookFormat();
}

// The mode has no effect here, and the grid gets null as its third argument.
void TDiaryGrid::QuickNewTestPopup(const AnsiString& pupKey, const AnsiString& pupName, int) {
    if (fGrid) fGrid->QuickNewTestPopup(pupKey, pupName, nullptr);
}

bool TDiaryGrid::CursorFirstLesson() {
    return fGrid && fGrid->CursorFirstLesson();
}

void TDiaryGrid::DayFirstLesson() {
    if (fGrid) fGrid->DayFirstLesson();
}

// Copies counters the grid already holds and does no counting itself, so the figures are as fresh
// as the grid's. Without a grid the totals are returned as first constructed.
TWeekTotals TDiaryGrid::WeekTotals() {
    TWeekTotals t;
    if (!fGrid) return t;
    t.Lessons = fGrid->LessonsCount;
    t.Minutes = fGrid->LessonsMinutes;
    t.Gross = fGrid->ChargeTotal;
    t.DblBookings = fGrid->DoubleCount;
    t.Cancelled = fGrid->CancelledCount;
    // Comes from the count of charged cancellations, not from the lessons as a whole.
    t.Chargeable = fGrid->CancelledCharged;
    return t;
}

TDateTime TDiaryGrid::RLastWeekDate() {
    return fGrid ? fGrid->RLastWeekDate() : 0;
}

void TDiaryGrid::SeriesBookingON(const AnsiString& pupKey, const AnsiString& name) {
    if (fGrid) fGrid->SeriesBookingON(pupKey, name);
}

void TDiaryGrid::DeleteLesson() {
    if (fGrid) fGrid->DeleteLesson();
}

TCell* TDiaryGrid::RSelected() {
    return fGrid ? fGrid->RSelected() : nullptr;
}

// ---------------------------------------------------------------------------------------------- cells

bool TDiaryGrid::CellHasBooking(TCell* cell) {
    // Accepts a null cell, so menu code can pass RSelected's result straight in.
    return cell && cell->LessonsCount > 0;
}

// Hands out the address of the lesson itself, not of a copy, so a change such as WLocked acts on
// the diary's own data. The const is cast away for that purpose, and the booking test comes first
// so that an empty cell gives null.
TLesson* TDiaryGrid::CellLesson(TCell* cell) {
    return CellHasBooking(cell) ? const_cast<TLesson*>(&cell->ShownLesson()) : nullptr;
}

TLesson* TDiaryGrid::IfDblBookGetDblLesson(TCell* cell) {
    return cell ? cell->IfDblBookGetDblLesson() : nullptr;
}

// Two results come back: the pupil's key, and the lesson's key, which the cell writes through its
// parameter. An empty pupil key counts as failure. With a null cell both strings stay as they
// were.
bool TDiaryGrid::ExtractPupFromGroup(TCell* cell, AnsiString& pupKey, AnsiString& lessonKey) {
    if (!cell) return false;
    pupKey = cell->ExtractPupFromGroup(lessonKey);
    return !pupKey.empty();
}

int TDiaryGrid::RPupilsCount(TCell* cell) {
    return cell ? cell->RPupilsCount() : 0;
}

int TDiaryGrid::RTimeSlot(TCell* cell) {
    return cell ? cell->RTimeSlot() : 0;
}

// ---------------------------------------------------------------------------------------------- lessons

AnsiString TDiaryGrid::LessonSID(TLesson* lesson) {
    return lesson ? lesson->LsnSID : AnsiString();
}

// A null lesson is reported as an ordinary one, and LessonStatus likewise reports it as booked.
// Callers that must tell the difference have to test the pointer themselves.
int TDiaryGrid::LessonKind(TLesson* lesson) {
    return lesson ? lesson->LsnKind : lkLesson;
}

int TDiaryGrid::LessonStatus(TLesson* lesson) {
    return lesson ? lesson->Status : lsBooked;
}

AnsiString TDiaryGrid::InfoStr(TLesson* lesson, int pupilItems) {
    return lesson ? lesson->InfoStr(pupilItems) : AnsiString();
}

bool TDiaryGrid::RLocked(TLesson* lesson) {
    return lesson && lesson->RLocked();
}

void TDiaryGrid::WLocked(TLesson* lesson, bool locked) {
    if (lesson) lesson->WLocked(locked);
}

int TDiaryGrid::GroupCount(TLesson* lesson) {
    return lesson ? lesson->Pupils.Count() : 0;
}

// The leading :: picks the free function, which works on the lesson's pupil list. The method of
// the same name would otherwise hide it.
AnsiString TDiaryGrid::GroupItemPupSID(TLesson* lesson, int index) {
    return lesson ? ::GroupItemPupSID(lesson->Pupils, index) : AnsiString();
}

AnsiString TDiaryGrid::GroupItemGrpSID(TLesson* lesson, int index) {
    return lesson ? ::GroupItemGrpSID(lesson->Pupils, index) : AnsiString();
}

// ---------------------------------------------------------------------------------------------- dialogs

bool TDiaryGrid::EditBooking() {
    // Without the :: this method would call itself without end. The same holds for the other
    // dialog methods that pass their parameters on unchanged.
    return ::EditBooking();
}

// The memo editor; "Go to date" takes the diary to the memo's day, and the header's memo marks follow
// the memos however the editor closed.
void TDiaryGrid::EditMemos(int mode, TDateTime date) {
    // A working copy, because the editor takes the date by reference and may put the chosen memo's
    // day in it.
    TDateTime day = date;
    const bool goTo = ::EditMemos(mode == 1, day);
    // Made after the editor has closed, so it covers just the grid's update and ends on each way
    // out of the method.
    TAutoBusy busy;
    if (!fGrid) return;
    if (goTo) fGrid->SetDate(day);
    fGrid->UpdateMemoMarks();
}

bool TDiaryGrid::BookLessonBlock(const AnsiString& pupKey, int start, TDateTime date) {
    return ::BookLessonBlock(pupKey, start, date);
}

bool TDiaryGrid::BookDrivingTest(const AnsiString& pupKey, int timeSlot, TDateTime date) {
    return ::BookDrivingTest(pupKey, timeSlot, date);
}

bool TDiaryGrid::EnsureAllocatedOvu(const AnsiString& pupKey) {
    return ::EnsureAllocatedOvu(pupKey);
}

// The short form skips no lesson, passes 0 for the categories and drops the returned number. Note
// the order of the parameters: here the date comes before the times, in the longer form it comes
// last.
void TDiaryGrid::FindAvailableOvu(const AnsiString& postcode, TDateTime date, int start, int end) {
    ::FindAvailableOvu(AnsiString(), postcode, 0, start, end, date);
}

int TDiaryGrid::FindAvailableOvu(const AnsiString& skipLesson, const AnsiString& postcode, int categories, int start,
                                 int end, TDateTime date) {
    return ::FindAvailableOvu(skipLesson, postcode, categories, start, end, date);
}

// Appends to the caller's list without clearing it first. The grid fills a temporary string list
// in which each text travels with its lesson as the attached object, and the cast relies on those
// objects being TLesson.
void TDiaryGrid::GetWeekLessons(TLessonList* list) {
    if (!list || !fGrid) return;
    TStringList week;
    fGrid->GetWeekLessons(&week);
    for (int i = 0; i < week.Count(); ++i) list->AddLesson(week.Strings(i), static_cast<TLesson*>(week.Objects(i)));
}

int TDiaryGrid::AskPupilDropChoice() {
    return ::AskPupilDropChoice();
}

bool TDiaryGrid::AskAcceptOverlap(const AnsiString& t1, const AnsiString& t2, const AnsiString& t3,
                                  const AnsiString& t4, const AnsiString& t5) {
    return ::AskAcceptOverlap(t1, t2, t3, t4, t5);
}

void TDiaryGrid::ShowDiaryErrors(TStrings* errors) {
    ::ShowDiaryErrors(errors);
}

void TDiaryGrid::EditPreferences(int page) {
    ::EditPreferences(fGrid, page);
}

int TDiaryGrid::EditCellFormats(TCellFormatArgs* args) {
    // Both formats are dereferenced below, so a missing one ends the call with 0, the same answer
    // as when the editor returns false.
    if (!args || !args->LsnFrm || !args->TstFrm) return 0;
    // An owner that is not a TDiaryDlg reaches the editor as null.
    return ::EditCellFormats(dynamic_cast<TDiaryDlg*>(args->Owner), *args->LsnFrm, *args->TstFrm) ? 1 : 0;
}

AnsiString TDiaryGrid::CreateSeriesBooking(TComponent* owner) {
    return ::CreateSeriesBookingForm(owner);
}

// ---------------------------------------------------------------------------------------------- install

void InstallDiary() {
    // Built on the first call and kept until the program ends, so the pointer given to the shell
    // stays valid while it runs. CreateHeader also calls InitDiaryDefinitions, which therefore
    // runs more than once.
    static TDiaryGrid grid;
    InitDiaryDefinitions();
    InstallDiaryNeighbour(&grid);
}
