// The booking page: the window, its opening and closing, the lesson's fields and the checks made before
// the Lessons row is written.

#include "diary/celledit.h"

#include <cmath>

#include "data/dat.h"
#include "data/dat_fields.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "diary/blockbook.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_calendar.h"
#include "face/fcctrl_containers.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcedit_combo.h"
#include "face/fcedit_db.h"
#include "face/fcgrid.h"
#include "face/fcmemo.h"
#include "face/datctrl.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_files.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "foundation/glob.h"
#include "foundation/ini.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/diary_seam.h"
#include "shell/dlg_lists.h"
#include "shell/dlg_parts.h"
#include "shell/people_seam.h"
#include "shell/sesn_seam.h"

namespace {

constexpr const char* kHelpPage = "Q_2100-Bookings_Page.htm";
constexpr const char* kToDoList = "DnbToDo";
constexpr const char* kToDoDefaults = "Birthday;Party";
// The user option "Allow new entries in Pickup lists".
constexpr DWord kAploNewPickEntries = 256;
// The links panel's pages.
enum { lpHelp, lpCalendar, lpOvuLessons, lpPupLessons, lpPupil, lpInvoice, lpGroup, lpLesson };

TMiniDiary* Grid() {
    return DM ? DM->Diary : nullptr;
}

// A caption of the page.
TLabel* NewLabel(TWinControl* parent, TComponent* owner, const char* caption, int left, int top, int width = 80) {
    auto* l = new TLabel(owner);
    l->SetParent(parent);
    l->SetCaption(caption);
    l->SetBounds(left, top + 3, width, 18);
    return l;
}

template <class T> T* NewControl(TWinControl* parent, TComponent* owner, const char* name, int left, int top,
                                 int width, int height = 22) {
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}

TfcLink* NewLink(TWinControl* parent, TComponent* owner, const char* name, const char* caption, int left, int top) {
    auto* l = new TfcLink(owner);
    l->SetName(name);
    l->SetParent(parent);
    l->SetAutoSize(true);
    l->SetCaption(caption);
    l->SetLeft(left);
    l->SetTop(top);
    return l;
}

} // namespace

AnsiString MaskDateFormat() {
    const AnsiString little = FetchDateFormat(dfLittle);
    AnsiString format;
    for (size_t i = 0; i < little.size(); ++i) {
        const char c = little[i];
        format += c;
        const bool single = (c == 'd' || c == 'm') && (i == 0 || little[i - 1] != c) &&
                            (i + 1 == little.size() || little[i + 1] != c);
        if (single) format += c;
    }
    return format;
}

// ============================================================================================ the window

TFCellEdit::TFCellEdit(TComponent* owner)
    : TFDlgBaseFind(owner, 2, DM ? DM->DsLsn : nullptr, DM ? DM->DsGrp : nullptr) {
    TAutoBusy busy(crHourGlass);
    SetName("FCellEdit");
    SetCaption("Bookings");
    Head1->SetCaption("Bookings");
    SetHelpTopic(kHelpPage);
    HelpTopic->SetCaption("Help on Bookings");
    // The side menu is wide enough for a month of the calendar page.
    InternalLinks->SetWidth(200);
    SetClientWidth(790);
    SetClientHeight(596);
    BuildLessonPart();
    BuildPupilPart();
    BuildLinks();
    if (TMiniDiary* grid = Grid()) {
        CbCourse->PkStrsItems()->Assign(*grid->RCourseList());
    }
    Binding(true);
    if (TbGrp && TbGrp->DataSet()) fSavedTotals = Dat::EnabledTotals(TbGrp->DataSet(), etAuto);
    const int leaf = Lif ? Lif->ReadInteger(Name(), "Leaf", lpLesson) : lpLesson;
    InternalLinks->SetPageNumber(leaf);
    PrepareLinkPage(leaf);
    OnShow = [this](TObject* s) { FormShow(s); };
    // Ctrl+Enter is Exit's key, also in the memos, which keep Enter for their own lines.
    OnKeyDown = [this, keys = OnKeyDown](TObject* sender, Word& key, TShiftState shift) {
        if (key == VK_RETURN && (shift & (ssCtrl | ssShift | ssAlt)) == ssCtrl &&
            dynamic_cast<TCustomMemoCo*>(ActiveControl())) {
            key = 0;
            BtnOK->Click();
            return;
        }
        if (keys) keys(sender, key, shift);
    };
}

TFCellEdit::~TFCellEdit() {
    // The private lists go before the grids that show them.
    for (TDataSource* ds : {fDsOvuLessons, fDsPupLessons})
        if (ds) ds->SetDataSet(nullptr);
    if (TbGrp && TbGrp->DataSet()) Dat::EnabledTotals(TbGrp->DataSet(), TEnabledTotals(fSavedTotals));
    if (Lif) Lif->WriteInteger(Name(), "Leaf", InternalLinks->PageNumber());
    Binding(false);
    ScrollEventsBack();
}

void TFCellEdit::BuildLessonPart() {
    const int top = 46;
    lOvu = NewLink(this, this, "lOvu", "Select\rInstructor", 16, top - 6);
    lOvu->aCaption()->SetMultiLine(true);
    lOvu->SetAutoSize(false);
    lOvu->SetBounds(16, top - 6, 90, 34);
    lOvu->OnClick = [this](TObject*) { InstructorClick(); };
    EdOvu = NewControl<TfcDbEdit>(this, this, "EdOvu", 110, top, 220);
    EdOvu->SetDataField("Name1;Name2");
    EdOvu->SetReadOnly(true);
    EdOvu->SetKnopkaKind(knopEllipsis);
    EdOvu->OnKnopkaClick = [this](TObject*) { InstructorClick(); };
    EdOvu->OnDblClick = [this](TObject*) { InstructorClick(); };

    TLabel* labDate = NewLabel(this, this, "&Date:", 16, top + 30);
    EdDate = NewControl<TfcDbEditScroll>(this, this, "EdDate", 110, top + 30, 96);
    labDate->SetFocusControl(EdDate);
    EdDate->SetDataField("LsnDate");
    // The rolling date edit: typed whole, rolled with the modified arrow keys and the knob, or taken from
    // the calendar; a text that is no date is refused, never taken as the old one.
    EdDate->SetKnopkaKind(knopRolDate);
    // The masked edit shows the date in the digits its mask holds; the long date beside it follows the
    // same value whenever the edit shows another one (a lesson deleted, moved to, or read again).
    EdDate->OnDisplayText = [this](TObject*, AnsiString& text) {
        text = TbLsn && !TbLsn->LsnDate->IsNull() ? FormatDateTime(MaskDateFormat(), TbLsn->LsnDate->AsDateTime())
                                                   : AnsiString();
        ShowLongDate();
    };
    EdDate->OnGetText = [this](TObject*, AnsiString& text) {
        text = TbLsn ? TbLsn->LsnDate->Text() : AnsiString();
        ShowLongDate();
    };
    // Beside the masked edit the date reads as weekday and long date.
    LabLongDate = NewLabel(this, this, "", 212, top + 30, 158);
    LabLongDate->SetName("LabLongDate");
    // A long weekday and month take a second line rather than run under "Booking Status:".
    LabLongDate->SetAutoSize(false);
    LabLongDate->SetWordWrap(true);
    LabLongDate->SetBounds(212, top + 31, 156, 32);
    NewLabel(this, this, "Booking ID:", 372, top);
    EdSID = NewControl<TfcDbEdit>(this, this, "EdSID", 470, top, 110);
    EdSID->SetDataField("SID");
    EdSID->SetReadOnly(true);
    TLabel* labStatus = NewLabel(this, this, "&Booking Status:", 372, top + 30, 96);
    CancelFrame = NewControl<TShape>(this, this, "CancelFrame", 468, top + 28, 114, 26);
    CancelFrame->Brush()->SetStyle(bsClear);
    CancelFrame->Pen()->SetColor(clRed);
    CancelFrame->Pen()->SetWidth(2);
    CbStatus = NewControl<TfcDbStringCombo>(this, this, "CbStatus", 470, top + 30, 110);
    CbStatus->SetDataField("Status");
    labStatus->SetFocusControl(CbStatus);
    CbStatus->PkStrsItems()->SetText("Booked\r\nCancelled");
    CbStatus->SetKnopkaKind(knopPickString);
    CbStatus->OnComboValueSet = [this](JDbCombo*, const AnsiString&, TObject*, int index) { StatusChosen(index); };

    // What every booking page shows: kind, start, duration and the subject combo.
    const int y = top + 66;
    NewLabel(this, this, "Booking Type:", 16, y);
    CbKind = NewControl<TfcDbStringCombo>(this, this, "CbKind", 110, y, 120);
    CbKind->SetDataField("LsnKind");
    CbKind->PkStrsItems()->SetText("Lesson\r\nTest\r\nDNB");
    CbKind->SetKnopkaKind(knopPickString);
    CbKind->OnComboValueSet = [this](JDbCombo*, const AnsiString&, TObject*, int index) { KindChosen(index); };
    LabTime = NewLabel(this, this, "&Time:", 16, y + 30);
    EdTime = NewControl<TfcDbEditScroll>(this, this, "EdTime", 110, y + 30, 70);
    LabTime->SetFocusControl(EdTime);
    EdTime->SetDataField("LsnTime");
    EdTime->SetKnopkaKind(knopRolHMTime);
    NewLabel(this, this, "Duration:", 190, y + 30, 60);
    EdDura = NewControl<TfcDbEditScroll>(this, this, "EdDura", 250, y + 30, 70);
    EdDura->SetDataField("Dura");
    EdDura->SetKnopkaKind(knopRolDuration);
    LabSubject = NewLabel(this, this, "&Subject:", 16, y + 90);
    CbSubject = NewControl<TfcDbStringCombo>(this, this, "CbSubject", 110, y + 90, 220);
    LabSubject->SetFocusControl(CbSubject);
    CbSubject->SetDataField("Subject");
    CbSubject->SetKnopkaKind(knopPickString);
    CbSubject->PkStrsBeforeDrop = [this](JDbStringCombo*, TStrings* items) { SubjectBeforeDrop(items); };
    lDouble = NewLink(this, this, "lDouble", "Double booking", 350, y);
    lDouble->OnClick = [this](TObject*) { DoubleBookingClick(); };

    // The pages of the kinds: their own controls.
    BookPages = NewControl<TLeafs>(this, this, "BookPages", 340, y + 24, 240, 96);
    BookPages->SetAllowPagesPopup(false);
    TStringList pages;
    pages.Add("Lesson");
    pages.Add("Test");
    pages.Add("DNB");
    BookPages->SetPageNames(pages);
    // Lesson: the course.
    LabCourse = NewLabel(this, this, "&Course:", 16, y + 60);
    CbCourse = NewControl<TfcDbStringCombo>(this, this, "CbCourse", 110, y + 60, 220);
    LabCourse->SetFocusControl(CbCourse);
    CbCourse->SetDataField("Course");
    CbCourse->SetKnopkaKind(knopPickString);
    lEditCourses = NewLink(BookPages, this, "lEditCourses", "Edit Courses", 10, 10);
    lEditCourses->SetTag(0);
    lEditCourses->OnClick = [this](TObject*) { EditCoursesClick(); };
    lSubjectSelector = NewLink(BookPages, this, "lSubjectSelector", "Subject Selector", 10, 34);
    lSubjectSelector->SetTag(0);
    lSubjectSelector->OnClick = [this](TObject*) { SubjectSelectorClick(); };
    // Test: the test's own time and the centre's time list.
    auto* testStart = NewLabel(BookPages, this, "Test start:", 10, 8, 70);
    testStart->SetTag(1);
    EdTestTime = NewControl<TfcDbEditScroll>(BookPages, this, "EdTestTime", 84, 8, 70);
    EdTestTime->SetDataField("TestTime");
    EdTestTime->SetKnopkaKind(knopRolHMTime);
    EdTestTime->SetTag(1);
    LabTest = NewLabel(BookPages, this, "TEST", 170, 8, 50);
    LabTest->SetTag(1);
    LabTest->Font()->SetStyle(fsBold);
    LabTest->Font()->SetColor(clRed);
    lEditCentres = NewLink(BookPages, this, "lEditCentres", "Edit Test Centres", 10, 40);
    lEditCentres->SetTag(1);
    lEditCentres->OnClick = [this](TObject*) { EditTestCentresClick(); };
    lTimeList = NewLink(BookPages, this, "lTimeList", "Time &List", 10, 64);
    lTimeList->SetTag(1);
    lTimeList->OnClick = [this](TObject*) { TimeListClick(); };
    // DNB: the to-do list.
    lEditToDo = NewLink(BookPages, this, "lEditToDo", "Edit To Do List", 10, 10);
    lEditToDo->SetTag(2);
    lEditToDo->OnClick = [this](TObject*) { EditToDoListClick(); };
}

void TFCellEdit::BuildPupilPart() {
    const int top = 270;
    // The lesson's sums of the charges and of the payments show in the grid's totals bar; the grid starts
    // higher than the parts below it so that three pupils show above the bar.
    PupGrid = NewControl<TfcSumDbGrid>(this, this, "PupGrid", 16, top - 30, 502, 140);
    PupGrid->WSumBarHeight(39);
    PupButtons = NewControl<TPanel>(this, this, "PupButtons", 521, top - 30, 59, 107);
    PupButtons->SetBevelOuter(bvNone);
    PupButtons->SetColor(clWhite);
    BuildPupilColumns();
    LabProgress = NewLabel(this, this, "Progress Report", 16, top + 118, 200);
    MemoProgress = NewControl<TfcDbMemo>(this, this, "MemoProgress", 16, top + 138, 564, 60);
    MemoProgress->SetDataField("PupProg");
    MemoProgress->SetHint("Comments on pupil's progress/Linked directly to Pupil Progress Report");
    MemoProgress->SetEmptyTextLabel("Comments on pupil's progress|Linked directly to Pupil Progress Report");
    DnbPanel = NewControl<TPanel>(this, this, "DnbPanel", 16, top + 118, 564, 80);
    DnbPanel->SetCaption("DNB");
    DnbPanel->Font()->SetName("Arial");
    DnbPanel->Font()->SetHeight(-27);
    DnbPanel->Font()->SetStyle(fsBold);
    DnbPanel->Font()->SetColor(clNavy);
    DnbPanel->SetVisible(false);
    BuildReminderMenu();
    // A link that drops its menu: the themed buttons are too narrow for the caption.
    BtnReminder = NewLink(this, this, "BtnReminder", "Lessons Reminder", 470, top + 116);
    BtnReminder->OnClick = [this](TObject*) {
        const TPoint at = BtnReminder->ClientToScreen(TPoint{0, BtnReminder->Height()});
        ReminderMenu->Popup(at.X, at.Y);
    };
    LabMemo = NewLabel(this, this, "Instructor memo", 16, top + 202, 200);
    MemoOvu = NewControl<TfcDbMemo>(this, this, "MemoOvu", 16, top + 222, 564, 56);
    MemoOvu->SetDataField("Memo");
    MemoOvu->SetHint("Instructor memo/Will not appear in Pupil Progress Report");
    MemoOvu->SetEmptyTextLabel("Instructor memo|Will not appear in Pupil Progress Report");

    // Below the instructor memo: the themed button is 33 pixels high.
    BtnOK = NewControl<TfcButton>(this, this, "BtnOK", 483, top + 284, 97, 33);
    BtnOK->SetCaption("Exit");
    BtnOK->SetHint("Exit - Ctrl+Enter");
    BtnOK->SetShowHint(true);
    BtnOK->SetDefault(true);
    BtnOK->SetExitButton(exCtrlExit);
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
}

void TFCellEdit::BuildLinks() {
    TStringList pages;
    for (const char* page :
         {"Help", "Calendar", "Instructor's Lessons", "Pupils's Lessons", "Pupil", "Invoice", "Group", "Lesson"})
        pages.Add(page);
    InternalLinks->SetPageNames(pages);
    // The help page: the booking's help under its two rows, then the maker's web links.
    HelpTopic->SetTag(lpHelp);
    ShowWebLinks(2);
    // The base's record commands live on the "Lesson" page.
    NewRec->SetCaption("New Lesson");
    DelRec->SetCaption("Delete Lesson");
    int row = 0;
    for (TControl* c : std::initializer_list<TControl*>{NewRec, DelRec, SaveBtn, UndoBtn, FindBtn, FindNextBtn}) {
        if (!c) continue;
        c->SetTag(lpLesson);
        c->SetTop((lpLesson + 1) * InternalLinks->TitleHeight() + 10 + (row + (row >= 1 ? 1 : 0)) * 20);
        ++row;
    }
    auto* newTest = AddMenuLink<TImgLink>("NewTest", "New Test", lpLesson, 1);
    newTest->OnClick = [this](TObject* s) { NewRecClick(s); };
    // The pupils' commands again on the "Group" page; the row's pupil handed to the other windows on the
    // "Pupil" page, and its invoice, refund and payments on the "Invoice" page.
    struct TPupilLink {
        const char* name;
        const char* caption;
        int page;
        std::function<void()> action;
    };
    const TPupilLink links[] = {
        {"lPupAdd", "Add pupil to group", lpGroup, [this] { AddPupilClick(); }},
        {"lPupRemove", "Remove from group", lpGroup, [this] { RemovePupilClick(); }},
        {"lPupUp", "Move Up", lpGroup, [this] { MovePupilClick(1); }},
        {"lPupDown", "Move Down", lpGroup, [this] { MovePupilClick(2); }},
        {"lPupSort", "Sort", lpGroup, [this] { SortPupilsClick(); }},
        {"lPupChange", "Change pupil", lpGroup, [this] { ChangePupilClick(); }},
        {"lProgressReport", "Progress Report", lpPupil, [this] { ProgressReportClick(); }},
        {"lNewPupil", "New Pupil", lpPupil, [this] { NewPupilClick(); }},
        {"lProfile", "Profile", lpPupil, [this] { ProfileClick(); }},
        {"lPupilDetails", "Pupil Details", lpPupil, [this] { PupilDetailsClick(); }},
        {"lAddSubject", "Add Subject", lpPupil, [this] { AddSubjectClick(); }},
        {"lChargeback", "Chargeback", lpPupil, [this] { ChargebackClick(); }},
        {"lViewChargeback", "View Chargeback", lpPupil, [this] { ViewChargebackClick(); }},
        {"lViewInvoice", "View\\Assign Invoice", lpInvoice, [this] { ViewAssignInvoiceClick(); }},
        {"lNewCashInvoice", "New Cash Invoice", lpInvoice, [this] { NewCashInvoiceClick(); }},
        {"lNewRefund", "New Refund", lpInvoice, [this] { NewRefundClick(); }},
        {"lBalanceSheet", "Balance Sheet", lpInvoice, [this] { BalanceSheetClick(); }},
    };
    int rows[lpLesson + 1] = {};
    for (const TPupilLink& g : links) {
        auto* l = AddMenuLink<TfcLink>(g.name, g.caption, g.page, rows[g.page]++);
        l->OnClick = [action = g.action](TObject*) { action(); };
        if (g.page == lpPupil && AnsiString(g.name) == "lViewChargeback") lViewChargeback = l;
    }
    // The three-line link, then the payments report below it.
    auto* removePayment = AddMenuLink<TfcLink>(
        "lRemovePayment", StringReplace(kRemovePaymentLink, "|", "\r", {rfReplaceAll}), lpInvoice, rows[lpInvoice]);
    removePayment->OnClick = [this](TObject*) { RemovePaymentClick(); };
    removePayment->aCaption()->SetMultiLine(true);
    removePayment->SetAutoSize(false);
    removePayment->SetBounds(removePayment->Left(), removePayment->Top(), 150, 48);
    auto* payments = AddMenuLink<TfcLink>("lPaymentsCalculator", "Payments Calculator", lpInvoice, rows[lpInvoice] + 3);
    payments->OnClick = [this](TObject*) { PaymentsCalculatorClick(); };
    BuildLinkPages();
    InternalLinks->DoControlOnPage();
    BookPages->DoControlOnPage();
}

// ============================================================================================ binding

void TFCellEdit::Binding(bool on) {
    if (!DM) return;
    // The tables keep one saved pair of scroll events: they are suspended once and given back once.
    if (!fSuspended) {
        if (TbLsn) TbLsn->SuspendScrollEvents(false);
        if (TbGrp) TbGrp->SuspendScrollEvents(false);
        fSuspended = true;
    }
    if (!on) {
        RemoveDataSourceFromOwner(this, nullptr);
        return;
    }
    // The controls of the other sources first: every control still without one then takes the Lessons.
    EdOvu->SetDataSource(DM->DsOvu);
    PupGrid->SetDataSource(DM->DsGrp);
    MemoProgress->SetDataSource(DM->DsGrp);
    // The lessons lists keep their own sources, empty until their page first opens.
    if (fDsOvuLessons) OvuLsnGrid->SetDataSource(fDsOvuLessons);
    if (fDsPupLessons) PupLsnGrid->SetDataSource(fDsPupLessons);
    SetDataSourceToOwner(this, DM->DsLsn);
    ScrollEventsBack();
}

void TFCellEdit::ScrollEventsBack() {
    if (!fSuspended) return;
    if (TbLsn) TbLsn->SuspendScrollEvents(true);
    if (TbGrp) TbGrp->SuspendScrollEvents(true);
    fSuspended = false;
}

// ============================================================================================ hooks

bool TFCellEdit::SaveChanges(bool closing) {
    if (!TFDlgBaseFind::SaveChanges(closing)) return false;
    PupGrid->SetEditorMode(false);
    return true;
}

bool TFCellEdit::CanExit() {
    if (!TbLsn || !TbGrp || !TbLsn->DataSet()) return true;
    TDataSet* lessons = TbLsn->DataSet();
    if (!lessons->IsEmpty() && !TbLsn->IsDNB() && TbGrp->DataSet()->IsEmpty())
        Exclaim("A pupil is not assigned to the lesson");
    return true;
}

void TFCellEdit::NewRecord() {
    if (!TbLsn || !TbGrp) return;
    const AnsiString pupil = TbGrp->DataSet()->IsEmpty() ? AnsiString() : TbGrp->PupSID->AsString();
    const int start = TbLsn->LsnTime->AsInteger();
    const TDateTime date = TbLsn->LsnDate->AsDateTime();
    // The block booking writes its lessons through the tables this page shows. Meanwhile the page lets
    // go of them: its controls are unbound and its record hooks do nothing, so a row being appended is
    // neither followed on the diary (its empty date would take the week to 1899 and cancel the append)
    // nor checked for overlaps as if it were this page's lesson.
    Binding(false);
    fHandedOver = true;
    bool booked = false;
    try {
        booked = DiaryNeighbour().BookLessonBlock(pupil, start, date);
    } catch (...) {
        fHandedOver = false;
        Binding(true);
        throw;
    }
    fHandedOver = false;
    Binding(true);
    UpdateActionStates();
    if (booked) SetModalResult(mrOk);
}

void TFCellEdit::DeleteRecord() {
    if (!TbLsn) return;
    const AnsiString text = Format("Are you sure you want to delete selected lesson?\rDate: %s\rTime: %s\rPlease Confirm!",
                                   {TbLsn->LsnDate->DisplayText(), TbLsn->LsnTime->DisplayText()});
    if (!AskYN(text)) return;
    Binding(false);
    TbLsn->DeleteLesson(TbLsn->SIDField->AsString(), true);
    Binding(true);
    Modified = true;
    if (TbLsn->DataSet()->IsEmpty()) {
        SetModalResult(mrCancel);
        return;
    }
    // The page is on another lesson now, reached while its scroll events were held: its kind's page, the
    // cancelled frame and the links follow that lesson.
    UpdateActionStates();
}

void TFCellEdit::UpdateActionStates() {
    if (!TbLsn || !TbLsn->DataSet()) return;
    const int kind = TbLsn->DataSet()->IsEmpty() ? 0 : TbLsn->LsnKind->AsInteger();
    const bool dnb = kind == 2;
    PupGrid->SetNoRecordsStr(dnb ? "DNB" : "");
    if (PupLsnGrid) PupLsnGrid->SetNoRecordsStr(dnb ? "DNB" : "");
    if (lViewChargeback) lViewChargeback->SetEnabled(TbGrp && TbGrp->DataSet() && !TbGrp->DataSet()->IsEmpty() &&
                                                     !TbGrp->CbSID->IsNull());
    for (TControl* c : std::initializer_list<TControl*>{PupButtons, MemoProgress, LabProgress}) c->SetVisible(!dnb);
    DnbPanel->SetVisible(dnb);
    const int page = dnb ? 2 : kind == 1 ? 1 : 0;
    if (BookPages->PageNumber() != page) BookPages->SetPageNumber(page);
    LabTime->SetCaption(page == 1 ? "&Pickup:" : "&Time:");
    LabSubject->SetCaption(page == 1 ? "Centre:" : page == 2 ? "To do:" : "&Subject:");
    CbCourse->SetVisible(page == 0);
    LabCourse->SetVisible(page == 0);
    CancelFrame->SetVisible(TbLsn->Status->AsInteger() == 1);
    ShowLongDate();
    TMiniDiary* grid = Grid();
    lDouble->SetEnabled(grid && grid->IsDoubleBooked(TbLsn->SIDField->AsString()));
}

void TFCellEdit::ShowLongDate() {
    if (!LabLongDate || !TbLsn || !TbLsn->DataSet()) return;
    const bool none = TbLsn->DataSet()->IsEmpty() || TbLsn->LsnDate->IsNull();
    LabLongDate->SetCaption(none ? AnsiString() : FormatDateTime(FetchDateFormat(dfFull), TbLsn->LsnDate->AsDateTime()));
}

void TFCellEdit::DoBeforePost(TDataSet* dataSet) {
    if (fHandedOver) return;
    // A lesson that would run past midnight is cut at the end of its day when the table writes it: the
    // user hears it first and may go back to the times.
    if (TbLsn && dataSet == TbLsn->DataSet()) {
        const int start = TbLsn->LsnTime->AsInteger();
        if (const AnsiString cut = CutAtMidnightText(start, TbLsn->Dura->AsInteger()); !cut.empty() && !Warning(cut))
            DoAbort();
    }
    TFDlgBaseFind::DoBeforePost(dataSet);
    if (!TbLsn) return;
    const AnsiString key = TbLsn->SIDField->AsString();
    const TDateTime date = TbLsn->LsnDate->AsDateTime();
    const int start = TbLsn->LsnTime->AsInteger();
    const int duration = TbLsn->Dura->AsInteger();
    const int ovuID = TbLsn->OvuID->AsInteger();
    TMiniDiary* grid = Grid();
    // The grid knows only the shown week of the current instructor, as last loaded: a clash it shows is
    // asked there; otherwise the database answers the same question, so a lesson taken to another week (or
    // of another instructor), or one another computer booked since the week was loaded, is still found.
    const bool onGrid = grid && grid->IsDateDisplayed(date) && TbOvu && TbOvu->CurrentOvuID() == ovuID;
    const bool gridClash = onGrid && grid->IsLessonOverlap(key, date, THMTime(start), THMTime(duration), false);
    const bool clash = gridClash ? grid->IsLessonOverlap(key, date, THMTime(start), THMTime(duration), true)
                                 : FindOverlappingLessons(ovuID, key, date, start, duration, true);
    if (clash) DoAbort();
}

void TFCellEdit::DoAfterPost(TDataSet* dataSet) {
    if (fHandedOver) return;
    TFDlgBaseFind::DoAfterPost(dataSet);
    if (!TbLsn || !TbLsn->IsDNB() || !GetAPLO(kAploNewPickEntries)) return;
    const AnsiString subject = TbLsn->Subject->AsString();
    TStrings* list = ToDoList();
    if (subject.empty() || list->IndexOf(subject) >= 0) return;
    // A new text goes to the end of the list as it stands (a sorted list keeps its order).
    list->Add(subject);
    SaveToDoList();
}

void TFCellEdit::DoAfterScroll(TDataSet* dataSet) {
    if (Searching || fHandedOver) return;
    TMiniDiary* grid = Grid();
    if (grid && TbLsn && !TbLsn->DataSet()->IsEmpty() && !grid->IsLessonDisplayed(TbLsn->SIDField->AsString())) {
        Binding(false);
        TDataSet* ds = TbLsn->DataSet();
        const TBookmark mark = ds->GetBookmark();
        grid->ResetDate(TbLsn->LsnDate->AsDateTime());
        if (!mark.empty() && ds->BookmarkValid(mark)) ds->GotoBookmark(mark);
        Binding(true);
    }
    TFDlgBaseFind::DoAfterScroll(dataSet);
}

// ============================================================================================ commands

void TFCellEdit::KindChosen(int index) {
    if (!TbLsn || index < 0 || !TbLsn->Edit(false)) return;
    // The combo has only marked its text; the kind is written here, so the page shown follows at once.
    TbLsn->LsnKind->SetAsInteger(index);
    if (index != 0) TbLsn->Subject->Clear();
    TbLsn->Post(false);
    UpdateActionStates();
}

void TFCellEdit::StatusChosen(int index) {
    if (index < 0 || !TbLsn) return;
    // The combo has only marked its text: the status goes into the row being edited now (it is written
    // with the row), so the red frame of a cancelled booking shows as soon as it is chosen.
    if (TbLsn->Edit(false)) TbLsn->Status->SetAsInteger(index);
    if (TMiniDiary* grid = Grid()) grid->SetLessonStatus(TbLsn->SIDField->AsString(), Word(index));
    UpdateActionStates();
}

void TFCellEdit::DoubleBookingClick() {
    TMiniDiary* grid = Grid();
    if (!grid || !TbLsn) return;
    const AnsiString key = grid->IfDblBookDropPopupAndGetLsnSID(TbLsn->SIDField->AsString(), lDouble);
    if (!key.empty()) TbLsn->LocateSID(key);
}

void TFCellEdit::TimeListClick() {
    TMiniDiary* grid = Grid();
    if (!grid || !TbLsn || !TbGrp) return;
    const int t = grid->DropTestCentreTime(lTimeList, CbSubject->Text());
    if (t == 0) return;
    int start = t, duration = 0;
    SesnNeighbour().GetTestBookingStart(t, start, duration);
    if (!TbLsn->Edit(false)) return;
    TbLsn->LsnTime->SetAsInteger(start);
    TbLsn->TestTime->SetAsInteger(t);
    TbLsn->Dura->SetAsInteger(duration);
    if (!TbLsn->Post(false)) return;
    if (TbGrp->DataSet()->IsEmpty() || !TbGrp->Edit(false)) return;
    TbGrp->Charge->SetAsCurrency(TbPup->GetLessonFee(TbGrp->PupSID->AsString(), TbLsn->LsnDate->AsDateTime()));
    TbGrp->Post(false);
}

void TFCellEdit::SubjectSelectorClick() {
    if (!TbLsn) return;
    AnsiString course = TbLsn->Course->AsString(), subject = TbLsn->Subject->AsString();
    if (!PeopleNeighbour().SelectSubject(course, subject)) return;
    if (!TbLsn->Edit(false)) return;
    TbLsn->Course->SetAsString(course);
    TbLsn->Subject->SetAsString(subject);
    TbLsn->Post(false);
}

void TFCellEdit::EditCoursesClick() {
    if (!TbLsn) return;
    Binding(false);
    TDataSet* ds = TbLsn->DataSet();
    const TBookmark mark = ds->GetBookmark();
    PeopleNeighbour().EditCourseSubjects();
    if (!mark.empty() && ds->BookmarkValid(mark)) ds->GotoBookmark(mark);
    Binding(true);
}

void TFCellEdit::EditTestCentresClick() {
    PeopleNeighbour().EditTestCentreList();
}

TStrings* TFCellEdit::ToDoList() {
    return GetPickItems(kToDoList, kToDoDefaults);
}

void TFCellEdit::SaveToDoList() {
    ForceDirectories(PathPickLists());
    SaveToFileEx(PathPickLists() + AnsiString(kToDoList) + ".lst", *ToDoList());
}

void TFCellEdit::EditToDoListClick() {
    auto* list = static_cast<TStringList*>(ToDoList());
    TStringList lines;
    lines.Assign(*list);
    bool sorted = IsPickSorted(kToDoList);
    if (!EditStrings(lines, 120, sorted)) return;
    list->SetSorted(false);
    list->Assign(lines);
    list->SetSorted(sorted);
    SaveToDoList();
    SetPickSorted(kToDoList, sorted);
}

void TFCellEdit::SubjectBeforeDrop(TStrings* items) {
    TMiniDiary* grid = Grid();
    TStringList found;
    switch (BookPages->PageNumber()) {
    case 0:
        if (grid)
            if (TStrings* s = grid->GetSubjects(CbCourse->Text())) found.Assign(*s);
        break;
    case 1:
        if (grid)
            if (auto* centres = reinterpret_cast<TStrings*>(grid->RTestCntrList())) found.Assign(*centres);
        break;
    default: found.Assign(*ToDoList()); break;
    }
    if (found.Count() > 0) items->Assign(found);
}

void TFCellEdit::InstructorClick() {
    if (!TbOvu) return;
    int ovu = TbOvu->CurrentOvuID();
    if (!PeopleNeighbour().PickOvuID(ovu) || ovu == TbOvu->CurrentOvuID()) return;
    Binding(false);
    TbOvu->SelectInstructor(ovu);
    if (Calendar1->OnGetDayState) Calendar1->UpdateBoldDays();
    Binding(true);
    UpdateActionStates();
    // The calendar in view shows the new instructor's booked days.
    if (InternalLinks->PageNumber() == lpCalendar && Calendar1->OnGetDayState) Calendar1->UpdateBoldDays();
}

// ============================================================================================ opening

bool EditBooking() {
    TCustomForm* main = Application->MainForm();
    TComponent* owner = main ? static_cast<TComponent*>(main) : Application;
    if (owner->FindComponent("FCellEdit")) return false;
    if (!TbLsn || !TbLsn->DataSet()) return false;
    if (TbLsn->CheckRemoteLock() > 0) {
        if (Warning(LastJixError) && main) PostMessage(main->Handle(), UM_SHOWWINDOW, 2, 0);
        return false;
    }
    bool changed = false;
    {
        std::unique_ptr<TFCellEdit> page(new TFCellEdit(owner));
        page->ShowModal();
        changed = page->Modified;
    }
    if (TbGrp && TbGrp->DataSet() && !TbGrp->DataSet()->IsEmpty()) TbPup->SelectPupil(TbGrp->PupSID->AsString());
    TMiniDiary* grid = Grid();
    if (!grid) return changed;
    if (TbLsn->DataSet()->IsEmpty()) {
        grid->ResetDate(Date());
        return changed;
    }
    // The week load walks the Lessons table: the lesson is noted before the grid reloads.
    const TDateTime date = TbLsn->LsnDate->AsDateTime();
    const int ovuID = TbLsn->OvuID->AsInteger();
    const AnsiString key = TbLsn->SIDField->AsString();
    if (!grid->IsDateDisplayed(date) || changed) grid->ResetDate(date);
    TbLsn->GotoLesson(ovuID, key);
    return changed;
}
