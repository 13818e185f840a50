// The block booking preview: planning the rows of a request, booking them, and the drag of a row onto
// the diary.

#include "diary/blockbookpreview.h"

#include <cmath>
#include <vector>

#include "data/dat_factories.h"
#include "data/dat_sum.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "data/druid.h"
#include "diary/blockbook.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcgrid.h"
#include "foundation/fn_cursors.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_help.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_money.h"
#include "foundation/fn_text.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/messages.h"
#include "platform/vcl/stdctrls.h"
#include "shell/cc_users.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "shell/codeprint.h"
#include "shell/export_seam.h"
#include "shell/prnexpo.h"
#include "shell/prnstr.h"
#include "shell/dlg_parts.h"

namespace {

constexpr const char* kHeading = "Preview lessons|before booking";
constexpr const char* kPreviewHelp = "Q_2011-Lessons_Preview.htm";
constexpr const char* kCreditBefore = "Remaining credit of all prepaid invoices before booking:";
constexpr const char* kCreditAfter = "Estimated credit remaining after booking:";
constexpr const char* kCutRows =
    "The lessons at %s for %s would run past midnight: each ends at 23:59, lasts %s and is charged for that time.";

TMiniDiary* Diary() {
    return DM ? DM->Diary : nullptr;
}

// The request's weekdays (Monday 1 .. Sunday 64) as the calendar's weekday bits (Sunday 1 .. Saturday 64).
Byte SundayFirst(int mondayFirst) {
    const int days = mondayFirst & 0x7F;
    return Byte(((days << 1) | (days >> 6)) & 0x7F);
}

// The prepaid credit the pupil's invoices hold for a lesson on the day, less what the plan has given out.
Currency PrepaidCredit(TBooking b, TDateTime day, TPrepaidPlan* plan) {
    b.LsnDate = day;
    b.Balance = Currency();
    if (TbInv) TbInv->ApplyPrepaidInvoice(b, false, plan);
    return b.Balance;
}

// A row's payment on its own date: a prepaid invoice of that date pays it while the money the rows before
// it were planned to use leaves enough; otherwise it is cash at the pupil's rate of the date.
void PriceRow(TBooking& w, TPrepaidPlan& plan) {
    w.Balance = Currency();
    w.InvDate = NullDate;
    if (TbInv && TbInv->ApplyPrepaidInvoice(w, false, &plan)) {
        plan.Used[w.InvSID] += w.Charge;
        return;
    }
    w.InvSID.clear();
    w.InvDate = NullDate;
    w.PayKind = 0;
    w.Balance = Currency();
    w.HourRate = TbPup ? TbPup->GetHourRate(w.PupSID, w.LsnDate) : Currency();
    w.Charge = TheFee(w.HourRate, w.Dura);
}

TLabel* NewText(TWinControl* parent, TComponent* owner, const AnsiString& caption, int left, int top, int width) {
    auto* l = new TLabel(owner);
    l->SetParent(parent);
    l->SetCaption(caption);
    l->SetBounds(left, top, width, 18);
    return l;
}

TfcButton* NewButton(TWinControl* parent, TComponent* owner, const char* name, const char* caption, int left, int top) {
    auto* b = new TfcButton(owner);
    b->SetName(name);
    b->SetParent(parent);
    b->SetCaption(caption);
    b->SetBounds(left, top, 96, 28);
    return b;
}

} // namespace

TFBlockBookPreview::TFBlockBookPreview(TComponent* owner, const TBooking& request)
    : TFBasePrint(owner, 0), fRequest(request) {
    TAutoBusy busy(crHourGlass);
    SetName("FBlockBookPreview");
    BuildWindow();
    Plan();
}

TFBlockBookPreview::~TFBlockBookPreview() = default;

void TFBlockBookPreview::BuildWindow() {
    SetCaption("Lessons List");
    SetClientWidth(820);
    SetClientHeight(520);
    SetHelpTopic(kPreviewHelp);
    // The heading's "|" breaks its line.
    auto* head = MakeHeadBar(this, StringReplace(kHeading, "|", "\r", {rfReplaceAll}), 12);
    head->aCaption()->SetMultiLine(true);
    head->SetAlign(alTop);
    RaiseToolButtons();

    LoT = new TSumClientDataSet(this);
    LoT->SetName("LoT");
    ItemID = New_TIntegerField(fkData, LoT, "ItemID", "Item ID", 0, 0);
    WkDay = New_TDateField(fkData, LoT, "WkDay", "Week Day", "ddd");
    LsnDate = New_TDateField(fkData, LoT, "LsnDate", "Date", "");
    LsnTime = New_THMTimeField(fkData, LoT, "LsnTime", "Time", 0, 1439);
    Duration = New_TSumHMTimeField(fkData, LoT, "Duration", "Duration");
    InvNumber = New_TStringField(fkData, LoT, "InvNumber", "Invoice No.", 21);
    PPInvSID = New_TStringField(fkData, LoT, "PPInvSID", "Prepaid Invoice ID", 29);
    InvDate = New_TDateField(fkData, LoT, "InvDate", "Invoice Date", "");
    PayKind = New_TEnumField(fkData, LoT, "PayKind", "Payment Kind", "Cash;Prepaid;Prepaid/Holding;Top-up;Refund");
    Rate = New_TCurrencyField(fkData, LoT, "Rate", "Rate", 0, 0);
    Charge = New_TSumMoneyField(fkData, LoT, "Charge", "Charge", 0, 0);
    Overlap = New_TBooleanField(fkData, LoT, "Overlap", "Overlap", "Yes;No");
    BookedLsnSID = New_TStringField(fkData, LoT, "BookedLsnSID", "Booked Lesson ID", 29);
    LoT->CreateDataSet();
    // The grid's totals bar adds up the durations and the charges of the rows.
    Dat::EnabledTotals(LoT, etAuto);
    DS = new TDataSource(this);
    DS->SetDataSet(LoT);

    const int top = 44;
    NewText(this, this, "Instructor:", 12, top, 80);
    LabOvu = NewText(this, this, "", 92, top, 260);
    LabOvu->Font()->SetStyle(fsBold);
    NewText(this, this, "Pupil:", 12, top + 20, 80);
    LabPup = NewText(this, this, "", 92, top + 20, 260);
    LabPup->Font()->SetStyle(fsBold);
    NewText(this, this, kCreditBefore, 370, top, 340);
    LabCreditBefore = NewText(this, this, "\xA3" "0.00", 712, top, 100);
    NewText(this, this, kCreditAfter, 370, top + 20, 340);
    LabCreditAfter = NewText(this, this, "\xA3" "0.00", 712, top + 20, 100);
    // Shown when the lessons are cut at midnight, in the room between the names and the grid.
    LabCutAtMidnight = NewText(this, this, "", 12, top + 42, 796);
    LabCutAtMidnight->SetName("LabCutAtMidnight");
    LabCutAtMidnight->Font()->SetColor(clRed);
    LabCutAtMidnight->SetVisible(false);

    Grid = new TfcSumDbGrid(this);
    Grid->SetName("Grid");
    Grid->SetParent(this);
    Grid->SetBounds(12, top + 64, 796, 284);
    Grid->SetOptions((DefaultFcGridOptions | goRowSelect) & ~(goEditing | goAllowNewRecords | goAllowDelRecords));
    Grid->SetReadOnly(true);
    Grid->SetDataSource(DS);
    struct TCol {
        const char* field;
        const char* title;
        int width;
    };
    const TCol columns[] = {{"WkDay", "Day", 50},          {"LsnDate", "Date", 100},
                            {"LsnTime", "Time", 60},       {"Duration", "Duration", 70},
                            {"Charge", "Charge", 80},      {"PayKind", "Payment Kind", 110},
                            {"InvDate", "Invoice Date", 100}, {"InvNumber", "Invoice No.", 100},
                            {"Overlap", "Overlap", 60}};
    for (const TCol& c : columns) {
        TGdbColumn* column = Grid->Columns()->Add();
        column->SetFieldName(c.field);
        column->Title()->SetCaption(c.title);
    }
    for (int i = 0; i < Grid->Columns()->Count(); ++i) (*Grid->Columns())[i]->SetWidth(columns[i].width);
    // Booked rows are green, unbooked rows that overlap red.
    Grid->OnCellColors = [this](TGdbColumn*, TCanvas* canvas, bool highlighted, bool titleCell, bool& handled) {
        if (highlighted || titleCell || LoT->IsEmpty()) return;
        if (!BookedLsnSID->AsString().empty()) {
            canvas->Brush()->SetColor(clGreen);
        } else if (Overlap->AsBoolean()) {
            canvas->Brush()->SetColor(clRed);
        } else {
            return;
        }
        canvas->Font()->SetColor(clWhite);
        handled = true;
    };
    Grid->OnDblClick = [this](TObject*) { GoToClick(); };
    // A drag starts from the grid unless the diary is taking a drop or booking a series. A booked row
    // stays where its lesson is: dropped again it would book the lesson a second time.
    Grid->OnMouseMove = [this](TObject*, TShiftState shift, int, int) {
        if (!(shift & ssLeft) || LoT->IsEmpty() || Grid->Dragging() || RowBooked()) return;
        TMiniDiary* diary = Diary();
        if (diary && (diary->RSeriesBookingMode() || diary->Dropping)) return;
        Grid->BeginDrag(false, 3);
    };
    // Over the grid itself a dragged row shows the program's drag cursor; the diary's cells answer for
    // themselves (UM_DIARYDRAG).
    Grid->SetDragCursor(TCursor(crDragHint));
    Grid->OnDragOver = [this](TObject*, TObject* source, int, int, TDragState, bool& accept) {
        accept = source == Grid;
        if (accept) Grid->SetDragCursor(TCursor(crDragHint));
    };
    DS->OnDataChange = [this](TObject*, TField* field) {
        if (!field) UpdateLinks();
    };

    const int below = top + 356;
    lBookAll = new TfcLink(this);
    lBookAll->SetName("lBookAll");
    lBookAll->SetParent(this);
    lBookAll->SetAutoSize(true);
    lBookAll->SetCaption("Book all");
    lBookAll->SetLeft(12);
    lBookAll->SetTop(below);
    lBookAll->OnClick = [this](TObject*) { BookAllClick(); };
    lBookSelected = new TfcLink(this);
    lBookSelected->SetName("lBookSelected");
    lBookSelected->SetParent(this);
    lBookSelected->SetAutoSize(true);
    lBookSelected->SetCaption("Book selected");
    lBookSelected->SetLeft(100);
    lBookSelected->SetTop(below);
    lBookSelected->OnClick = [this](TObject*) { BookSelectedClick(); };
    RbIgnore = new TfcRadio(this);
    RbIgnore->SetName("RbIgnore");
    RbIgnore->SetParent(this);
    RbIgnore->SetCaption("Ignore if not enough funds");
    RbIgnore->SetRadioGroup(1);
    RbIgnore->SetBounds(370, below - 2, 200, 22);
    RbIgnore->SetSelected(true);
    RbTopUp = new TfcRadio(this);
    RbTopUp->SetName("RbTopUp");
    RbTopUp->SetParent(this);
    RbTopUp->SetCaption("Create a Top-up invoice");
    RbTopUp->SetRadioGroup(1);
    RbTopUp->SetBounds(580, below - 2, 200, 22);

    BtnGoTo = NewButton(this, this, "BtnGoTo", "Go to", 12, below + 36);
    BtnGoTo->SetHint("Go to - Ctrl+G");
    BtnGoTo->OnClick = [this](TObject*) { GoToClick(); };
    BtnEdit = NewButton(this, this, "BtnEdit", "Edit", 116, below + 36);
    BtnEdit->SetHint("Edit - Ctrl+D");
    BtnEdit->OnClick = [this](TObject*) { EditClick(); };
    BtnRefresh = NewButton(this, this, "BtnRefresh", "Refresh", 220, below + 36);
    BtnRefresh->SetHint("Refresh - Ctrl+F5");
    BtnRefresh->OnClick = [this](TObject*) { RefreshClick(); };
    BtnCancel = NewButton(this, this, "BtnCancel", "Cancel", 324, below + 36);
    BtnCancel->OnClick = [this](TObject*) { Close(); };
    BtnHelp = NewButton(this, this, "BtnHelp", "Help", 428, below + 36);
    BtnHelp->OnClick = [](TObject*) { GotoTopicHelp(kPreviewHelp); };
    // F5, Ctrl+D and Ctrl+G are the buttons' keys; the other keys keep the base window's handling (Esc
    // closes the preview).
    OnKeyDown = [this](TObject* sender, Word& key, TShiftState shift) {
        if (key == VK_F5) {
            RefreshClick();
            key = 0;
        } else if ((shift & ssCtrl) && key == 'D') {
            EditClick();
            key = 0;
        } else if ((shift & ssCtrl) && key == 'G') {
            GoToClick();
            key = 0;
        } else {
            FormKeyDown(sender, key, shift);
        }
    };
    SetKeyPreview(true);
    StatusBar = NewText(this, this,
                        " Overlapping lessons are in red. If a lesson overlaps then drag && drop it to any other location.",
                        12, ClientHeight() - 22, 796);
    OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
}

bool TFBlockBookPreview::RowBooked() const {
    return !BookedLsnSID->AsString().empty();
}

bool TFBlockBookPreview::IgnoreFunds() const {
    return RbIgnore->Selected();
}

void TFBlockBookPreview::SelectRequestPeople() {
    if (TbOvu) TbOvu->SelectInstructor(fRequest.OvuID);
    if (TbPup) TbPup->SelectPupil(fRequest.PupSID);
}

void TFBlockBookPreview::ShowPeople() {
    if (TbOvu && TbOvu->DataSet() && TbOvu->OvuID->AsInteger() == fRequest.OvuID) LabOvu->SetCaption(TbOvu->GetFullName());
    if (TbPup) LabPup->SetCaption(TbPup->GetPupilName(fRequest.PupSID));
}

bool TFBlockBookPreview::RowOverlaps() {
    if (!TbLsn) return false;
    return TbLsn->ListOverlaps(AnsiString(), LsnDate->AsDateTime(), THMTime(LsnTime->AsInteger()),
                               THMTime(Duration->AsInteger()), false);
}

void TFBlockBookPreview::Plan() {
    // Overlaps are tested against the request's instructor.
    SelectRequestPeople();
    TBooking w = fRequest;
    // Every row starts at the same time: one that would reach midnight keeps what is left of its day, as
    // the booking will, and is priced on that; the window says so.
    if (const AnsiString cut = CutAtMidnightText(w.LsnTime, w.Dura, kCutRows); !cut.empty()) {
        LabCutAtMidnight->SetCaption(cut);
        LabCutAtMidnight->SetVisible(true);
    }
    w.Dura = Word(DurationWithinDay(w.LsnTime, w.Dura));
    const Byte days = SundayFirst(fRequest.WeekDays);
    std::vector<TDateTime> dates;
    for (TDateTime day = w.LsnDate; int(dates.size()) < fRequest.Count; day = GetNextDay(day + 1, days))
        dates.push_back(day);
    // The credit is what the pupil's prepaid invoices hold for the block's last day: an invoice dated
    // within the block pays the rows from its own date on.
    const TDateTime lastDay = dates.empty() ? w.LsnDate : dates.back();
    fRequest.Balance = PrepaidCredit(w, lastDay, nullptr);
    LabCreditBefore->SetCaption(ValToMoney(fRequest.Balance));
    TPrepaidPlan plan;
    LoT->DisableControls();
    for (TDateTime day : dates) {
        w.LsnDate = day;
        PriceRow(w, plan);
        AddRow(w);
    }
    LoT->EnableControls();
    LabCreditAfter->SetCaption(ValToMoney(PrepaidCredit(w, lastDay, &plan)));
    LoT->First();
    ShowPeople();
    UpdateLinks();
}

void TFBlockBookPreview::AddRow(TBooking& w) {
    LoT->Append();
    ItemID->SetAsInteger(fNextItem++);
    WkDay->SetAsDateTime(w.LsnDate);
    LsnDate->SetAsDateTime(w.LsnDate);
    LsnTime->SetAsInteger(w.LsnTime);
    Duration->SetAsInteger(w.Dura);
    Overlap->SetAsBoolean(RowOverlaps());
    if (w.Balance >= w.Charge) {
        // The prepaid credit still covers a lesson.
        if (!w.InvSID.empty()) {
            InvNumber->SetAsString(TDruid::SIDToDisplayNumber(w.InvSID));
            PPInvSID->SetAsString(w.InvSID);
        }
        if (w.InvDate != NullDate) InvDate->SetAsDateTime(w.InvDate);
        PayKind->SetAsInteger(w.PayKind);
        Rate->SetAsCurrency(w.HourRate);
        Charge->SetAsCurrency(w.Charge);
        w.Balance -= w.Charge;
    } else {
        // Cash at the pupil's rate on the row's own date: the charge follows the rate the row shows.
        const Currency rate = TbPup ? TbPup->GetHourRate(fRequest.PupSID, w.LsnDate) : w.HourRate;
        PayKind->SetAsInteger(0);
        Rate->SetAsCurrency(rate);
        Charge->SetAsCurrency(TheFee(rate, w.Dura));
    }
    LoT->Post();
}

void TFBlockBookPreview::RowPayment(TBooking& b) {
    b.InvSID = PPInvSID->AsString();
    b.InvDate = InvDate->IsNull() ? NullDate : InvDate->AsDateTime();
    b.Balance = fRequest.Balance;
    b.PayKind = Word(PayKind->AsInteger());
    b.HourRate = Rate->AsCurrency();
    b.Charge = Charge->AsCurrency();
}

bool TFBlockBookPreview::BookPreviewRow() {
    if (LoT->IsEmpty() || !BookedLsnSID->AsString().empty()) return false;
    SelectRequestPeople();
    TBooking b;
    b.Clear();
    b.OvuID = fRequest.OvuID;
    b.PupSID = fRequest.PupSID;
    b.LsnDate = LsnDate->AsDateTime();
    b.LsnTime = Word(LsnTime->AsInteger());
    b.Dura = Word(Duration->AsInteger());
    b.Course = fRequest.Course;
    b.Count = 1;
    b.BlockRow = ItemID->AsInteger();
    if (IgnoreFunds()) RowPayment(b);
    // The window is not modal: the diary may have changed since the row was planned, so the row is
    // tested again against the request's instructor, now current.
    const bool overlaps = RowOverlaps();
    if (overlaps != Overlap->AsBoolean()) {
        LoT->Edit();
        Overlap->SetAsBoolean(overlaps);
        LoT->Post();
    }
    if (overlaps) return false;
    if (!TbLsn || !TbLsn->BookLesson(b)) return false;
    MarkRowBooked(b.BlockRow, b.LsnSID, b.Balance);
    ++fBooked;
    return true;
}

void TFBlockBookPreview::MarkRowBooked(int itemID, const AnsiString& lessonSID, Currency balance) {
    const TBookmark here = LoT->GetBookmark();
    if (LoT->Locate("ItemID", Variant(itemID), {}) && TbLsn && TbLsn->LocateSID(lessonSID)) {
        LoT->Edit();
        BookedLsnSID->SetAsString(lessonSID);
        // The row now shows where its lesson was written, a free place: the clash it was planned with is
        // no longer its own.
        Overlap->SetAsBoolean(false);
        LsnDate->SetAsDateTime(TbLsn->LsnDate->AsDateTime());
        WkDay->SetAsDateTime(TbLsn->LsnDate->AsDateTime());
        LsnTime->SetAsInteger(TbLsn->LsnTime->AsInteger());
        Duration->SetAsInteger(TbLsn->Dura->AsInteger());
        LoT->Post();
    }
    if (LoT->BookmarkValid(here)) LoT->GotoBookmark(here);
    fRequest.Balance = balance;
    LabCreditBefore->SetCaption(ValToMoney(fRequest.Balance));
    UpdateLinks();
}

void TFBlockBookPreview::UpdateLinks() {
    if (!LoT || !lBookAll) return;
    lBookSelected->SetEnabled(!LoT->IsEmpty() && BookedLsnSID->AsString().empty());
    lBookAll->SetEnabled(fBooked < LoT->RecordCount());
}

bool TFBlockBookPreview::BookPreviewRows() {
    if (DbUsers && DbUsers->rAccessDenied()) return false;
    TAutoBusy busy(crHourGlass);
    for (LoT->First(); !LoT->Eof(); LoT->Next()) BookPreviewRow();
    if (TMiniDiary* diary = Diary()) diary->LoadWeekData();
    return LoT->RecordCount() == fBooked;
}

void TFBlockBookPreview::BookAllClick() {
    BookPreviewRows();
    Grid->Invalidate();
    TellOverlapsLeft();
}

void TFBlockBookPreview::TellOverlapsLeft() {
    // An overlapping row is never booked where it is planned: without a word "Book all" would seem to do
    // nothing.
    int left = 0;
    const TBookmark here = LoT->GetBookmark();
    for (LoT->First(); !LoT->Eof(); LoT->Next())
        if (BookedLsnSID->AsString().empty() && Overlap->AsBoolean()) ++left;
    if (LoT->BookmarkValid(here)) LoT->GotoBookmark(here);
    if (left == 0) return;
    Exclaim(Format(kOverlapsLeft, {IntToStr(left)}));
}

void TFBlockBookPreview::BookSelectedClick() {
    if (!BookPreviewRow()) return;
    if (TMiniDiary* diary = Diary()) diary->LoadWeekData();
    Grid->Invalidate();
}

void TFBlockBookPreview::RefreshClick() {
    TAutoBusy busy(crHourGlass);
    SelectRequestPeople();
    Grid->BeginUpdate();
    for (LoT->First(); !LoT->Eof(); LoT->Next()) {
        const AnsiString booked = BookedLsnSID->AsString();
        if (booked.empty()) {
            LoT->Edit();
            Overlap->SetAsBoolean(RowOverlaps());
            LoT->Post();
        } else {
            MarkRowBooked(ItemID->AsInteger(), booked, fRequest.Balance);
        }
    }
    Grid->EndUpdate();
    LoT->First();
    Grid->Invalidate();
}

void TFBlockBookPreview::GoToClick() {
    if (LoT->IsEmpty()) return;
    const AnsiString booked = BookedLsnSID->AsString();
    if (booked.empty()) {
        if (TMiniDiary* diary = Diary()) diary->ScrollInView(LsnDate->AsDateTime(), THMTime(LsnTime->AsInteger()));
    } else if (TbLsn) {
        TbLsn->GotoLesson(fRequest.OvuID, booked);
    }
}

void TFBlockBookPreview::EditClick() {
    auto* dialog = new TFBlockBook(Application->MainForm(), fRequest);
    if (TCustomForm* main = Application->MainForm())
        SendMessage(main->Handle(), UM_SHOWWINDOW, 0, LPARAM(static_cast<TCustomForm*>(dialog)));
    Close();
}

void TFBlockBookPreview::Dispatch(TMessage& m) {
    if (m.Msg != UM_DIARYDRAG) {
        TFBasePrint::Dispatch(m);
        return;
    }
    m.Result = 0;
    switch (m.WParam) {
    case 1: // over a diary cell: only a free one takes the row, and only a row not yet booked
        m.Result = m.LParam == 0 && !LoT->IsEmpty() && !RowBooked() ? 1 : 0;
        Grid->SetDragCursor(m.Result ? TCursor(crDragHint) : crNoDrop);
        break;
    case 2: // dropped: the row's booking, which the diary writes at the drop cell
        if (auto* b = reinterpret_cast<TBooking*>(m.LParam); b && !LoT->IsEmpty()) {
            *b = fRequest;
            b->BlockRow = ItemID->AsInteger();
            b->Count = 1;
            b->WeekDays = 0;
            b->LsnDate = LsnDate->AsDateTime();
            b->LsnTime = Word(LsnTime->AsInteger());
            b->Dura = Word(Duration->AsInteger());
            b->InvSID.clear();
            b->InvDate = NullDate;
            b->PayKind = 0;
            b->HourRate = Currency(-1);
            b->Charge = Currency();
            if (IgnoreFunds()) RowPayment(*b);
        }
        break;
    case 3: // booked there
        if (auto* b = reinterpret_cast<TBooking*>(m.LParam)) {
            const TBookmark here = LoT->GetBookmark();
            // The booked count counts rows: a row already booked is not counted again.
            const bool counted = LoT->Locate("ItemID", Variant(b->BlockRow), {}) && RowBooked();
            MarkRowBooked(b->BlockRow, b->LsnSID, b->Balance);
            if (!counted) ++fBooked;
            if (LoT->BookmarkValid(here)) LoT->GotoBookmark(here);
            Grid->Invalidate();
        }
        break;
    default: break;
    }
}

TFBlockBookPreview* ShowBlockBookPreview(const TBooking& request, bool bookAll) {
    auto* preview = new TFBlockBookPreview(Application->MainForm(), request);
    if (bookAll && preview->BookPreviewRows()) {
        delete preview;
        return nullptr;
    }
    preview->Show();
    if (bookAll) preview->TellOverlapsLeft();
    return preview;
}

// ============================================================================================ output

void TFBlockBookPreview::ResetReport() {
    TFBasePrint::ResetReport();
    Report.Title = StringReplace(kHeading, "|", " ", {rfReplaceAll});
    Report.RecordCount = LoT->RecordCount();
    Report.RecordsOffered = oaList;
    Report.RecordFilter = ftNoFilt;
}

bool TFBlockBookPreview::FillReport(TStrings&, TPrintStrings& text, char separator) {
    text.LabelWidth = 14;
    auto unlabelled = [](const char* caption) { return StringReplace(caption, ":", "", {rfReplaceAll}); };
    text.AddTabStr("Instructor", LabOvu->Caption(), separator, 0, expoiParaHead);
    text.AddTabStr("Pupil", LabPup->Caption(), separator, 0, expoiParaHead);
    text.AddTabStr(unlabelled(kCreditBefore), " " + LabCreditBefore->Caption(), separator, 0, expoiParaHead);
    text.AddTabStr(unlabelled(kCreditAfter), " " + LabCreditAfter->Caption(), separator, 0, expoiParaHead);
    text.Add("");
    // The grid's columns in their order, some at print widths of their own (0: the column's width).
    constexpr int widths[] = {0, 0, 10, 10, 0, 0, 12, 0, 7};
    const int n = std::min<int>(Grid->Columns()->Count(), int(std::size(widths)));
    auto col = [this](int i) { return (*Grid->Columns())[i]; };
    auto row = [&](std::vector<AnsiString> c, const char* format) {
        c.resize(std::size(widths));
        return Format(RowFormat(separator, format), {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]});
    };
    std::vector<AnsiString> titles;
    for (int i = 0; i < n; ++i) titles.push_back(col(i)->Title()->PrintCaption1(col(i)->GetPrintSize(widths[i]), ' '));
    text.InitGrid(LoT);
    text.AddTitle1(row(titles, "%s | %s | %s | %s | %s | %s | %s | %s | %s"));
    text.StartGrid();
    for (LoT->First(); !LoT->Eof(); LoT->Next()) {
        if (FilterRecord() != 1) continue;
        std::vector<AnsiString> cells;
        for (int i = 0; i < n; ++i) cells.push_back(col(i)->PrintText(col(i)->GetPrintSize(widths[i]), ' '));
        text.AddRow(row(cells, "%s | %s | %s | %s | %s | %s | %s | %s | %s"));
    }
    text.FinishGrid();
    // The totals row: the columns' totals where a column has one.
    std::vector<AnsiString> totals;
    for (int i = 0; i < n; ++i) {
        const int size = col(i)->GetPrintSize(widths[i]);
        auto* sum = dynamic_cast<TSumTotalField*>(col(i)->GetField());
        const AnsiString total = sum ? sum->GetSumStr() : AnsiString();
        totals.push_back(size > 0 ? AlignString(total, size, col(i)->GetField() == Charge ? jaRight : jaLeft, ' ') : total);
    }
    text.AddTotal(row(totals, "%s   %s   %s | %s | %s | %s | %s | %s | %s"));
    return true;
}

void TFBlockBookPreview::FillHtmlTemplate(AnsiString& page, AnsiString&) {
    TExportNeighbour& html = ExportNeighbour();
    html.TableToHTML(LoT, page);
    const std::pair<const char*, AnsiString> values[] = {
        {"[/InstructorName]", LabOvu->Caption()},
        {"[/PupilName]", LabPup->Caption()},
        {"[/CreditBef]", html.FormatHtmlMoney(LabCreditBefore->Caption())},
        {"[/CreditAft]", html.FormatHtmlMoney(LabCreditAfter->Caption())}};
    for (const auto& [tag, value] : values) page = StringReplace(page, tag, value, {rfReplaceAll});
}
