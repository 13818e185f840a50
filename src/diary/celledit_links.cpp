// The booking page's links pages of lessons (the calendar, the instructor's lessons, the pupil's lessons)
// and the "Synchronise" tool button.

#include <cmath>
#include <memory>

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "diary/celledit.h"
#include "face/fcctrl_calendar.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_grbuttons.h"
#include "face/face_theme.h"
#include "face/fcgrid.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_settings.h"
#include "foundation/glob.h"
#include "platform/dataset/db.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/stdctrls.h"
#include "shell/baseprint.h"
#include "shell/dm_seam.h"

namespace {

// The links panel's pages of lessons.
enum { lpCalendar = 1, lpOvuLessons = 2, lpPupLessons = 3 };

// Answers null while the data module does not exist, so the caller tests the result before using
// it.
TMiniDiary* Diary() {
    return DM ? DM->Diary : nullptr;
}

} // namespace

// Answers for the record the data set stands on, not for the whole list. A missing grid, source or
// field, a closed or empty list and a null date all give false. The time of day is cut off before
// comparing, so a lesson later today is not a future one, while one tomorrow at 00:00 is.
bool IsFutureLesson(TfcDbGrid* grid) {
    TDataSet* ds = grid && grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    TField* date = ds && ds->Active() && !ds->IsEmpty() ? ds->FindField("LsnDate") : nullptr;
    return date && !date->IsNull() && std::floor(date->AsDateTime()) > Date();
}

// Creates the controls of the three pages and wires their events, but opens no lesson list. Both
// grids stay without a data source until PrepareLinkPage or RefreshPupilLessons has opened the
// table behind them.
void TFCellEdit::BuildLinkPages() {
    const int width = InternalLinks->Width() - 16;
    // The content of a page starts below its own title and the titles of the pages before it, page
    // 0 included. With titles 20 pixels high, page 1 starts at (1 + 1) * 20 + 8 = 48 and page 3 at
    // 88.
    auto top = [this](int page) { return (page + 1) * InternalLinks->TitleHeight() + 8; };
    // The tag carries the number of the page the control belongs to, so a control added to a page
    // must go through here with the right constant.
    auto onPage = [this](TControl* c, int page, int left, int y, int w, int h) {
        c->SetParent(InternalLinks);
        c->SetTag(page);
        c->SetBounds(left, y, w, h);
    };

    Calendar1 = new TCalendar(this);
    Calendar1->SetName("Calendar1");
    // The theme's colours in a small font, so that a month fits the panel.
    Calendar1->UpdateFace();
    // The font is set after UpdateFace, so that the small font has the last word over what the
    // theme brought.
    Calendar1->SetLocalFace(true);
    Calendar1->Font()->SetName("MS Sans Serif");
    Calendar1->Font()->SetHeight(-10);
    onPage(Calendar1, lpCalendar, 2, top(lpCalendar), InternalLinks->Width() - 4, 153);
    Calendar1->SetFirstDayOfWeek(TCalDayOfWeek(Global.FirstDayOfWeek));
    try {
        if (TMiniDiary* diary = Diary()) Calendar1->SetDate(diary->GetDate());
    } catch (const std::exception&) {
        // A calendar on today is as good.
    }
    // Enter does the same as the double click, here and in both grids below, so the pages can be
    // used without the mouse.
    Calendar1->OnDblClick = [this](TObject*) { CalendarChosen(); };
    Calendar1->OnKeyDown = [this](TObject*, Word& key, TShiftState) {
        if (key == VK_RETURN) CalendarChosen();
    };
    auto* note = new TLabel(this);
    note->SetCaption("Double click on a date in bold");
    note->SetWordWrap(true);
    onPage(note, lpCalendar, 8, top(lpCalendar) + 158, width, 34);

    OvuLsnGrid = new TfcDbGrid(this);
    OvuLsnGrid->SetName("OvuLsnGrid");
    onPage(OvuLsnGrid, lpOvuLessons, 4, top(lpOvuLessons), InternalLinks->Width() - 8, 220);
    OvuLsnGrid->Columns()->Add()->SetFieldName("LsnDate");
    OvuLsnGrid->SetReadOnly(true);
    OvuLsnGrid->OnDblClick = [this](TObject*) { OvuLessonChosen(); };
    OvuLsnGrid->OnKeyDown = [this](TObject*, Word& key, TShiftState) {
        if (key == VK_RETURN) OvuLessonChosen();
    };

    LabPupLessons = new TLabel(this);
    LabPupLessons->SetName("LabPupLessons");
    LabPupLessons->SetCaption("Lessons for ");
    onPage(LabPupLessons, lpPupLessons, 8, top(lpPupLessons), width, 18);
    PupLsnGrid = new TfcDbGrid(this);
    PupLsnGrid->SetName("PupLsnGrid");
    onPage(PupLsnGrid, lpPupLessons, 4, top(lpPupLessons) + 20, InternalLinks->Width() - 8, 196);
    // The order of the fields matters: the lines below address the columns by index, 0 for the
    // date and 1 for the hours.
    for (const char* field : {"LsnDate", "LsnDura"}) PupLsnGrid->Columns()->Add()->SetFieldName(field);
    (*PupLsnGrid->Columns())[0]->Title()->SetCaption("Date");
    (*PupLsnGrid->Columns())[1]->Title()->SetCaption("Hours");
    // The group title of the hours stands over the dates too (the narrow column alone cannot hold it), in a
    // title row of its own.
    PupLsnGrid->WTitleHeight(40);
    (*PupLsnGrid->Columns())[1]->Title()->SetGroupTitle("Lessons of...", 0);
    // Both captions sit at the bottom of the 40-pixel title, which leaves its upper part to the
    // group title.
    for (int i = 0; i < 2; ++i) (*PupLsnGrid->Columns())[i]->Title()->aCaption()->SetAlignVert(aBottom);
    // Wide enough for a date with the month first ("May 22, 2027").
    (*PupLsnGrid->Columns())[0]->SetWidth(90);
    PupLsnGrid->SetReadOnly(true);
    PupLsnGrid->OnDblClick = [this](TObject*) { PupilLessonChosen(); };
    PupLsnGrid->OnKeyDown = [this](TObject*, Word& key, TShiftState) {
        if (key == VK_RETURN) PupilLessonChosen();
    };
    LabPupHours = new TLabel(this);
    LabPupHours->SetName("LabPupHours");
    LabPupHours->SetCaption("Total Hours:");
    onPage(LabPupHours, lpPupLessons, 8, top(lpPupLessons) + 220, width, 18);

    // Lessons after today stand out in the theme's colour for future rows, paler while the list has no
    // focus, on the column's own background.
    for (TfcDbGrid* grid : {OvuLsnGrid, PupLsnGrid})
        grid->OnCellColors = [grid](TGdbColumn* column, TCanvas* canvas, bool highlighted, bool title, bool& handled) {
            // Titles and highlighted cells keep the grid's own colours, and without a theme
            // nothing is recoloured. The date is looked up last, after the cheaper tests. Leaving
            // handled untouched on this path lets the grid paint as usual.
            if (title || highlighted || !THEME || !THEME->GridColumn || !IsFutureLesson(grid)) return;
            canvas->Font()->SetColor(grid->Focused() ? THEME->GridColumn->RedTx : THEME->GridColumn->NotFocusedRedTx);
            canvas->Brush()->SetColor(column->CanvasColor());
            handled = true;
        };

    // The sources start without a data set and get one when their list is first opened.
    fDsOvuLessons = new TDataSource(this);
    fDsPupLessons = new TDataSource(this);

    // "Synchronise" beside the navigation buttons, on while diary changes are tracked.
    bSynchronise = MakeDlgToolBtn(this, this, "bSynchronise", dtgSync, "Synchronise", NavFirst->Left() - 34, 3);
    // The state is taken once, while the page is being built.
    bSynchronise->SetEnabled(Switchboard.Mode != sm_None);
    bSynchronise->OnClick = [this](TObject*) { SynchroniseClick(); };
}

// Called on each change of page. The calendar asks for its bold days again every time, the
// instructor's list is opened once and then kept, and the pupil's list decides for itself whether
// it has anything to do.
void TFCellEdit::PrepareLinkPage(int page) {
    if (page == lpCalendar) {
        // The handler is attached on the first visit only, so no day states are asked through it
        // before the calendar page is opened.
        if (!Calendar1->OnGetDayState)
            Calendar1->OnGetDayState = [](TObject* sender, const TPeriod& period, DWord& mask) {
                DmNeighbour().GetDayState(sender, period, mask);
            };
        Calendar1->UpdateBoldDays();
    } else if (page == lpOvuLessons && !fOvuLessons) {
        // The table stays in a local pointer until it has opened. If Open fails it is destroyed on
        // return and fOvuLessons stays null, so the next visit to the page tries again.
        auto lessons = std::make_unique<DTbLsn>(false);
        if (!lessons->Open(true, "")) return;
        Dat::RefreshFieldsDateFormat(lessons->DataSet(), dfSmall);
        fOvuLessons = std::move(lessons);
        // The member takes ownership before the source and the grid are connected, so what they
        // show lives as long as the page keeps the list.
        fDsOvuLessons->SetDataSet(fOvuLessons->DataSet());
        OvuLsnGrid->SetDataSource(fDsOvuLessons);
    } else if (page == lpPupLessons) {
        RefreshPupilLessons();
    }
}

// Prepares the page first and then moves the focus to its grid. The calendar page has no grid
// here, so the focus stays where it was.
void TFCellEdit::PageChanged(int page) {
    PrepareLinkPage(page);
    TfcDbGrid* grid = page == lpOvuLessons ? OvuLsnGrid : page == lpPupLessons ? PupLsnGrid : nullptr;
    // Focusing a control that is hidden or disabled raises an exception in the VCL, hence both
    // tests before SetFocus.
    if (grid && grid->Showing() && grid->CanFocus()) {
        grid->WNoRecords(false);
        grid->SetFocus();
    }
}

// Runs as the records scroll, so what it calls must be cheap when nothing has changed:
// RefreshPupilLessons leaves early if the pupil is still the same. After the hand-over neither the
// base class nor the list is touched.
void TFCellEdit::DoAfterScroll2(TDataSet* dataSet) {
    if (fHandedOver) return;
    TFDlgBaseFind::DoAfterScroll2(dataSet);
    RefreshPupilLessons();
}

// Reached from two sides, the opening of the page and the scrolling of records. The first call
// that finds the page open creates the view. Later calls range it again only when the current
// pupil's key differs from fListedPupil, even if another page is then in front.
void TFCellEdit::RefreshPupilLessons() {
    if (!TbGrp || !TbGrp->DataSet() || !TbPup) return;
    if (!fPupLessons) {
        // Made when first needed: the list costs a table of its own.
        if (InternalLinks->PageNumber() != lpPupLessons) return;
        auto view = std::make_unique<RLkPUL>();
        if (!view->Open(true, "")) return;
        Dat::RefreshFieldsDateFormat(view->DataSet(), dfSmall);
        fPupLessons = std::move(view);
        fDsPupLessons->SetDataSet(fPupLessons->DataSet());
        PupLsnGrid->SetDataSource(fDsPupLessons);
        fListedPupil = "\x01"; // no pupil's key: the first refresh ranges the view
    }
    // A lesson without pupils gives an empty key. That still differs from the key listed before,
    // so the view is ranged to the empty key and the label loses its name.
    const AnsiString pupil = TbGrp->DataSet()->IsEmpty() ? AnsiString() : TbGrp->PupSID->AsString();
    if (pupil == fListedPupil) return;
    fPupLessons->SetPupil(pupil);
    fListedPupil = pupil;
    LabPupLessons->SetCaption("Lessons for " + (pupil.empty() ? AnsiString() : TbPup->GetPupilName(pupil)));
    // The durations are added up in minutes and turned into hours once at the end, so rows of 60
    // and 90 pass 150 to MinutesToHours.
    int minutes = 0;
    TDataSet* ds = fPupLessons->DataSet();
    // With the controls disabled, the grid does not follow the walk over all rows. The second
    // First leaves the list at its top.
    ds->DisableControls();
    for (ds->First(); !ds->Eof(); ds->Next()) minutes += fPupLessons->LsnDura->AsInteger();
    ds->First();
    ds->EnableControls();
    LabPupHours->SetCaption("Total Hours: " + MinutesToHours(minutes));
}

// Moves the diary to the calendar's date. As in the two methods below, the move stands between
// Binding(false) and Binding(true), and the action states are renewed afterwards because another
// lesson may now be current.
void TFCellEdit::CalendarChosen() {
    if (!TbLsn) return;
    Binding(false);
    TbLsn->GotoDate(Calendar1->Date());
    Binding(true);
    UpdateActionStates();
}

// Goes to the lesson chosen in the instructor's list. The instructor is switched first, and only
// if he differs from the current one; the lesson is then located by its key.
void TFCellEdit::OvuLessonChosen() {
    if (!fOvuLessons || fOvuLessons->DataSet()->IsEmpty() || !TbOvu || !TbLsn) return;
    const int ovu = fOvuLessons->OvuID->AsInteger();
    const AnsiString key = fOvuLessons->SIDField->AsString();
    Binding(false);
    if (ovu != TbOvu->CurrentOvuID()) TbOvu->SelectInstructor(ovu);
    TbLsn->LocateSID(key);
    Binding(true);
    UpdateActionStates();
}

// Goes to the instructor, then the lesson, then the pupil within the lesson's group. That order is
// needed because the group rows depend on the lesson.
void TFCellEdit::PupilLessonChosen() {
    if (!fPupLessons || fPupLessons->DataSet()->IsEmpty() || !TbOvu || !TbLsn || !TbGrp) return;
    // All three keys are copied before anything moves. The moves below can scroll the group rows,
    // and through DoAfterScroll2 that may range this very list to another pupil, after which its
    // current row is no longer the chosen one.
    const int ovu = fPupLessons->LsnOvuID->AsInteger();
    const AnsiString key = fPupLessons->LsnSID->AsString();
    const AnsiString pupil = fPupLessons->PupSID->AsString();
    Binding(false);
    if (ovu != TbOvu->CurrentOvuID()) TbOvu->SelectInstructor(ovu);
    TbLsn->LocateSID(key);
    TbGrp->LocatePupil(pupil);
    Binding(true);
    UpdateActionStates();
}

void TFCellEdit::SynchroniseClick() {
    if (TbLsn) TbLsn->ReplicateUI();
}
