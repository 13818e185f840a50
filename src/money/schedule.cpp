/*
 * Runs the modal editor over the payment schedules in TbSch. Text fields are bound to the record
 * through DM->DsSch; the account, interval and week day controls are not, so ShowUnbound loads
 * them and their click handlers write back through EditField. UpdateEmptyState hides the record's
 * controls while there is no schedule. Exit posts the record and checks the payers, and only its
 * OK result makes ShowPaymentSchedules run the due schedules. The options at the bottom belong to
 * DM rather than to a schedule and take effect at each click.
 */
#include "money/schedule.h"

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "face/datctrl.h"
#include "face/face_theme.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_combo.h"
#include "face/fcedit_db.h"
#include "face/fcgrid.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/ini.h"
#include "money/report_parts.h"
#include "platform/dataset/db.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/codeprint.h"
#include "shell/dat_seam.h"
#include "shell/dlg_input.h"
#include "shell/dlg_parts.h"
#include "shell/export_seam.h"
#include "shell/people_seam.h"
#include "shell/prnstr.h"

using namespace money_parts;

namespace {
// The order fixes the stored data: the index is the day's bit in WeekDays, Monday bit 0 and Sunday
// bit 6. The names also serve as component names, so they must stay valid identifiers.
const char* const DayNames[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Makes a control that owner frees and parent shows. An empty name or caption is skipped, but T
// must still have SetCaption, as the call is compiled either way.
template <class T> T* Put(TWinControl* parent, TComponent* owner, const char* name, int left, int top, int width,
                          int height, const AnsiString& caption = AnsiString()) {
    auto* c = new T(owner);
    if (*name) c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    if (!caption.empty()) c->SetCaption(caption);
    return c;
}

// The captions of the schedule's boxes, shown and hidden with them.
std::vector<TControl*>* Captions = nullptr;

// The label is remembered only while Captions points to a list, which is during the constructor. A
// caption made later would stay visible when the boxes are hidden.
TLabel* FieldCaption(TWinControl* parent, TComponent* owner, const AnsiString& text, int left, int top) {
    auto* l = Put<TLabel>(parent, owner, "", left, top, 120, 16, text);
    if (Captions) Captions->push_back(l);
    return l;
}
} // namespace

TFSchedule::TFSchedule(TComponent* owner) : TFDlgBaseDbPrint(owner, BsWin_MODAL, DM->DsSch, nullptr) {
    SetName("FSchedule");
    SetCaption("Payments Schedule");
    SetHelpTopic("Q_4300-Payments_Schedule.htm");
    if (HelpTopic) HelpTopic->SetCaption("Help on Payments Schedule");
    SetClientWidth(1000);
    SetClientHeight(540);
    Head1->SetCaption("Payments Schedule");
    TDataSource* src = DM->DsSch;
    std::vector<TControl*> captions;
    // Points to a local list, so it has to be null again before the constructor ends.
    Captions = &captions;

    // The schedules by name on the left, the current schedule's controls beside them.
    Grid = Put<TfcDbGrid>(this, this, "Grid", 8, 40, 250, 440);
    Grid->SetDataSource(src);
    // A schedule's name is typed in its cell once there are schedules (the grid is read only while there are
    // none); schedules come and go through New and Delete only, which ask for the name and keep the last one.
    Grid->SetOptions(Grid->Options() & ~(goAllowNewRecords | goAllowDelRecords));
    Grid->BeginLayout();
    Grid->Columns()->Clear();
    AddColumn(Grid, "ScheduleName", "Schedule Name", 220);
    Grid->EndLayout();
    EmptyHint = Put<TLabel>(this, this, "EmptyHint", 280, 60, 400, 20, "Click New to insert Payment Schedule");

    const int x = 270;
    AccountBox = Put<TGroupBox>(this, this, "AccountBox", x, 40, 420, 84, "Account");
    bFranchise = Put<TRadioButton>(AccountBox, this, "bFranchise", 12, 20, 100, 20, "Franchise");
    bExpenses = Put<TRadioButton>(AccountBox, this, "bExpenses", 120, 20, 100, 20, "Expenses");
    bFranchise->OnClick = [this](TObject* s) { bExpensesClick(s); };
    bExpenses->OnClick = [this](TObject* s) { bExpensesClick(s); };
    PayerLink = Put<TImgLink>(AccountBox, this, "PayerLink", 12, 50, 80, 18, "Payer Name");
    PayerLink->OnClick = [this](TObject* s) { ePayerNameKnopkaClick(s); };
    ePayerName = Put<TfcDbEdit>(AccountBox, this, "ePayerName", 100, 48, 300, 22);
    ePayerName->SetDataSource(src);
    ePayerName->SetDataField("PayerName");
    // The payer is picked (knob, double click or the link), never typed.
    ePayerName->SetReadOnly(true);
    ePayerName->SetCaret(cNoCaret);
    ePayerName->SetKnopkaKind(knopEllipsis);
    ePayerName->SetEmptyTextLabel("not selected");
    ePayerName->OnKnopkaClick = [this](TObject* s) { ePayerNameKnopkaClick(s); };
    ePayerName->OnDblClick = [this](TObject* s) { ePayerNameKnopkaClick(s); };

    int y = 136;
    // Adds one row, caption at x and box 130 to its right, and moves y down by 30, so the order of
    // the calls is the order on screen. Start Date lands at 136, the end date at 166, Amount at
    // 196, the payment method at 226 and the last payment at 256.
    auto edit = [this, src, &y, x](const char* name, const char* caption, const char* field, int width) {
        FieldCaption(this, this, caption, x, y + 3);
        auto* e = Put<TfcDbEdit>(this, this, name, x + 130, y, width, 22);
        e->SetDataSource(src);
        e->SetDataField(field);
        y += 30;
        return e;
    };
    eStaDate = edit("eStaDate", "Start Date:", "StaDate", 120);
    rEndDate = Put<TfcDbCheck>(this, this, "rEndDate", x, y, 120, 20, "Run Until:");
    rEndDate->SetDataSource(src);
    rEndDate->SetDataField("DateTillEnab");
    rEndDate->OnClick = [this](TObject* s) { rEndDateClick(s); };
    eDateTill = Put<TfcDbEdit>(this, this, "eDateTill", x + 130, y, 120, 22);
    eDateTill->SetDataSource(src);
    eDateTill->SetDataField("DateTill");
    y += 30;
    eAmount = edit("eAmount", "Amount:", "Amount", 120);
    FieldCaption(this, this, "Payment method:", x, y + 3);
    ePayMethod = Put<TfcDbStringCombo>(this, this, "ePayMethod", x + 130, y, 160, 22);
    ePayMethod->SetDataSource(src);
    ePayMethod->SetDataField("PayMethod");
    // The payment method is picked from the shared list (its knob, Alt+Down or F4), as on the invoice.
    ePayMethod->SetKnopkaKind(knopPickString);
    EditPayMethod = Put<TImgLink>(this, this, "EditPayMethod", x + 300, y + 3, 130, 18, "Edit payment method");
    EditPayMethod->OnClick = [this](TObject* s) { EditPayMethodClick(s); };
    y += 30;
    eLastJob = edit("eLastJob", "Last payment on:", "LastJobDate", 120);
    eLastJob->SetReadOnly(true);
    // y already stands on the next row, 286, so y - 27 gives 259, level with the text of the last
    // payment's row at 256.
    ResetLast = Put<TImgLink>(this, this, "ResetLast", x + 260, y - 27, 170, 18, "Reset Last Payment Date");
    ResetLast->OnClick = [this](TObject* s) { ResetLastClick(s); };

    WeekBox = Put<TGroupBox>(this, this, "WeekBox", x, y, 420, 110, "Weekly Schedule");
    intervalDaily = Put<TRadioButton>(WeekBox, this, "intervalDaily", 12, 20, 80, 20, "Daily");
    intervalWeekly = Put<TRadioButton>(WeekBox, this, "intervalWeekly", 100, 20, 80, 20, "Weekly");
    intervalMonthly = Put<TRadioButton>(WeekBox, this, "intervalMonthly", 190, 20, 80, 20, "Monthly");
    // One handler serves the three buttons and tells them apart by the sender.
    for (TRadioButton* r : {intervalDaily, intervalWeekly, intervalMonthly})
        r->OnClick = [this](TObject* s) { intervalDailyClick(s); };
    for (int i = 0; i < 7; ++i) {
        // Four days on the first line and three on the second: Friday, i = 4, goes to left 12, top
        // 76.
        WeekDay[i] = Put<TCheckBox>(WeekBox, this, DayNames[i], 12 + (i % 4) * 100, 50 + (i / 4) * 26, 96, 20, DayNames[i]);
        // Each click builds the whole mask anew from the seven boxes: Monday and Wednesday give 1
        // + 4 = 5. It is worked out before EditField puts the record into edit, so a refresh of
        // the boxes on the way cannot change what is written.
        WeekDay[i]->OnClick = [this](TObject*) {
            int bits = 0;
            for (int d = 0; d < 7; ++d)
                if (WeekDay[d]->Checked()) bits |= 1 << d;
            EditField([bits] { TbSch->WeekDays->SetAsInteger(bits); });
        };
    }
    y += 120;
    ScheduleDisab = Put<TfcDbCheck>(this, this, "ScheduleDisab", x, y, 200, 20, "Disable this Schedule");
    ScheduleDisab->SetDataSource(src);
    ScheduleDisab->SetDataField("ScheduleDisab");
    Rename = Put<TImgLink>(this, this, "Rename", x + 260, y + 2, 80, 18, "Rename");
    Rename->OnClick = [this](TObject* s) { RenameClick(s); };

    OptionsBox = Put<TGroupBox>(this, this, "OptionsBox", x, 470, 550, 60, "Options");
    ThisMachineScheduleOFF = Put<TCheckBox>(OptionsBox, this, "ThisMachineScheduleOFF", 12, 18, 270, 20, "Schedule is disabled on this computer");
    rDisableAll = Put<TCheckBox>(OptionsBox, this, "rDisableAll", 290, 18, 160, 20, "Disable all Schedules");
    rKeepLog = Put<TCheckBox>(OptionsBox, this, "rKeepLog", 12, 38, 140, 20, "Keep log file");
    ViewLogFile = Put<TImgLink>(OptionsBox, this, "ViewLogFile", 160, 40, 100, 18, "View log file");
    ViewLogFile->OnClick = [this](TObject* s) { ViewLogFileClick(s); };
    // The three boxes get their states before their handlers are attached, so that opening the
    // window cannot run the handlers and save the options again.
    ThisMachineScheduleOFF->SetChecked(DM->ScheduleOffHere);
    // The box says the opposite of the flag: ticked means SchedulesON is false.
    rDisableAll->SetChecked(!DM->SchedulesON);
    rKeepLog->SetChecked(DM->ScheduleLog);
    ThisMachineScheduleOFF->OnClick = [this](TObject* s) { ThisMachineScheduleOFFClick(s); };
    rDisableAll->OnClick = [this](TObject* s) { rDisableAllClick(s); };
    rKeepLog->OnClick = [this](TObject* s) { rKeepLogClick(s); };
    auto* note = Put<TLabel>(this, this, "SpeedNote", 8, 490, 250, 40);
    note->SetWordWrap(true);
    note->SetCaption("To speed up the schedule process, make sure that only one computer on the network is enabled "
                     "for scheduling.");

    BtnOK = Button(this, this, "BtnOK", "E&xit", x + 450, 40, 96);
    BtnOK->SetDefault(true);
    BtnOK->OnClick = [this](TObject* s) { ExitClick(s); };

    // What UpdateEmptyState shows and hides. The group boxes take the controls inside them along,
    // so those need no entry. ScheduleDisab is not listed: it stays visible and is only disabled.
    fRecordControls = {eStaDate, eDateTill, rEndDate, eAmount, ePayMethod, eLastJob, WeekBox, AccountBox, ResetLast,
                       EditPayMethod};
    // Without a schedule the boxes go with their captions: only the hint is left.
    Captions = nullptr;
    fRecordControls.insert(fRecordControls.end(), captions.begin(), captions.end());
    UpdateEmptyState();
    UpdateActionStates();
}

TFSchedule::~TFSchedule() = default;

// A missing or closed dataset counts as empty too. Nothing calls this on a mere change of record,
// so code that adds or removes schedules has to call it afterwards, as NewRecord and DeleteRecord
// do.
void TFSchedule::UpdateEmptyState() {
    TDataSet* ds = TbSch->DataSet();
    const bool empty = !ds || !ds->Active() || (ds->Bof() && ds->Eof()) || ds->IsEmpty();
    Grid->SetReadOnly(empty);
    ScheduleDisab->SetEnabled(!empty);
    for (TControl* c : fRecordControls) c->SetVisible(!empty);
    EmptyHint->SetVisible(empty);
}

// Copies the record into the unbound controls. fShowing is up meanwhile, so that click handlers
// set off by SetChecked do not write the values back and put the record into edit. Account is 0
// for Franchise and 1 for Expenses; Interval is 0 daily, 1 weekly, 2 monthly. With no schedule the
// controls show Expenses, Daily and no days.
void TFSchedule::ShowUnbound() {
    fShowing = true;
    const bool has = TbSch->DataSet() && !TbSch->DataSet()->IsEmpty();
    const int account = has ? TbSch->Account->AsInteger() : 1;
    bFranchise->SetChecked(account == 0);
    bExpenses->SetChecked(account == 1);
    const int interval = has ? TbSch->Interval->AsInteger() : 0;
    intervalDaily->SetChecked(interval == 0);
    intervalWeekly->SetChecked(interval == 1);
    intervalMonthly->SetChecked(interval == 2);
    const int bits = has ? TbSch->WeekDays->AsInteger() : 0;
    // Reads the mask the way the click handler builds it: 5 ticks Monday and Wednesday.
    for (int d = 0; d < 7; ++d) WeekDay[d]->SetChecked((bits >> d) & 1);
    fShowing = false;
}

void TFSchedule::UpdateActionStates() {
    TFDlgBaseDbPrint::UpdateActionStates();
    if (!BtnOK) return; // still being built
    ShowUnbound();
    // Tested before the fields below, so that none is read without a record. The end date can be
    // edited only with its flag set, the week days only for a weekly schedule.
    const bool has = TbSch->DataSet() && !TbSch->DataSet()->IsEmpty();
    eDateTill->SetEnabled(has && TbSch->DateTillEnab->AsBoolean());
    const bool weekly = has && TbSch->Interval->AsInteger() == 1;
    for (TCheckBox* c : WeekDay) c->SetEnabled(weekly);
}

// The one way from an unbound control to the record. Nothing is written while ShowUnbound is
// loading, without a schedule, or when the table refuses to go into edit. The value is not posted
// here: it waits in the edited record for a later Post, such as the one in ExitClick.
void TFSchedule::EditField(const std::function<void()>& write) {
    if (fShowing) return;
    TDataSet* ds = TbSch->DataSet();
    if (!ds || ds->IsEmpty()) return;
    // A record already being edited or inserted is used as it is; Edit is called only from another
    // state.
    if (ds->State() != dsEdit && ds->State() != dsInsert && !TbSch->Edit(false)) return;
    write();
}

// The name is asked for before the record is appended, so cancelling the question leaves no
// half-made schedule. The record is posted at once with its name, and the refresh then brings up
// the controls that were hidden if this is the first schedule.
void TFSchedule::NewRecord() {
    AnsiString name;
    if (!InputString(name, "New Schedule", "Q_4300-Payments_Schedule.htm", TbSch->ScheduleName->Size())) return;
    if (!TbSch->AppendNew(false)) return;
    TbSch->ScheduleName->SetAsString(name);
    TbSch->Post(false);
    UpdateEmptyState();
    UpdateActionStates();
}

void TFSchedule::DeleteRecord() {
    TDataSet* ds = TbSch->DataSet();
    if (!ds || ds->IsEmpty()) return;
    // The last schedule is kept, so once there is one, deleting here cannot bring back the empty
    // state.
    if (ds->RecordCount() == 1) {
        Warning("Please do not delete last item in the list.");
        return;
    }
    if (Ask("Delete selected record?")) DatNeighbour().DeleteRecord(ds);
    UpdateEmptyState();
    UpdateActionStates();
}

// Works on the current record: it gets the new name and loses its last payment date in one Post.
// Answering No, or cancelling the name, leaves it untouched.
void TFSchedule::RenameClick(TObject*) {
    if (!WarningYN("Renaming a Schedule will create a new schedule and delete the old one. The new schedule will "
                   "process all records from the beginning.\n\nAre you sure you want to proceed?"))
        return;
    AnsiString name;
    if (!InputString(name, "Rename Schedule", "Q_4300-Payments_Schedule.htm", TbSch->ScheduleName->Size())) return;
    if (!TbSch->Edit(false)) return;
    TbSch->ScheduleName->SetAsString(name);
    TbSch->LastJobDate->Clear();
    TbSch->Post(false);
}

void TFSchedule::ResetLastClick(TObject*) {
    // The question comes only when there is a date to lose; with none the code goes straight on.
    if (!TbSch->LastJobDate->IsNull() &&
        !WarningYN("Resetting Last Payment Date will cause the schedule process all records from the beginning. "
                   "However, if a schedule is already inserted then the payment will be ignored.\n\nAre you sure "
                   "you want to proceed?"))
        return;
    if (!TbSch->Edit(false)) return;
    TbSch->LastJobDate->Clear();
    TbSch->Post(false);
}

// A payer belongs to franchise schedules only, so any account other than 0 gets the explanation
// instead of the list. The current payer goes in as the starting choice. PayerID and PayerName are
// written together, because the box shows the name while ExitClick checks the ID.
void TFSchedule::ePayerNameKnopkaClick(TObject*) {
    if (TbSch->Account->AsInteger() != 0) {
        Inform("If Account set to Expenses then leave the Payer Name blank.\rThe Payer Name is ignored.");
        return;
    }
    int ovu = TbSch->PayerID->AsInteger();
    AnsiString name;
    if (!PeopleNeighbour().PickOvuWithName(ovu, name)) return;
    if (!TbSch->Edit(false)) return;
    TbSch->PayerID->SetAsInteger(ovu);
    TbSch->PayerName->SetAsString(name);
    TbSch->Post(false);
}

void TFSchedule::rEndDateClick(TObject*) {
    const bool on = TbSch->DateTillEnab->AsBoolean();
    // Turning the end date off also clears it, so no old date stays behind in the disabled box.
    if (!on) EditField([] { TbSch->DateTill->Clear(); });
    eDateTill->SetEnabled(on);
}

// Choosing Expenses drops the payer, which that account does not use. Going back to Franchise does
// not restore it: a payer has to be picked again before ExitClick lets the window close with OK.
void TFSchedule::bExpensesClick(TObject* sender) {
    const bool expenses = sender == bExpenses;
    EditField([expenses] {
        TbSch->Account->SetAsInteger(expenses ? 1 : 0);
        if (expenses) {
            TbSch->PayerID->Clear();
            TbSch->PayerName->Clear();
        }
    });
}

void TFSchedule::intervalDailyClick(TObject* sender) {
    const int interval = sender == intervalWeekly ? 1 : sender == intervalMonthly ? 2 : 0;
    EditField([interval] { TbSch->Interval->SetAsInteger(interval); });
    // Set here directly, so the day boxes follow the click without waiting for UpdateActionStates.
    // The days already ticked are kept when the interval changes.
    for (TCheckBox* c : WeekDay) c->SetEnabled(interval == 1);
}

// Like the two handlers below, this changes DM straight away. Leaving the window without Exit does
// not take it back.
void TFSchedule::rDisableAllClick(TObject*) {
    DM->SchedulesON = !rDisableAll->Checked();
    DM->ExchangeOptions(false);
}

void TFSchedule::rKeepLogClick(TObject*) {
    DM->ScheduleLog = rKeepLog->Checked();
    DM->ExchangeOptions(false);
}

void TFSchedule::ThisMachineScheduleOFFClick(TObject*) {
    DM->ScheduleOffHere = ThisMachineScheduleOFF->Checked();
    DM->ExchangeOptions(false);
}

void TFSchedule::EditPayMethodClick(TObject*) { DatNeighbour().EditItems(TbSch->PayMethod); }

void TFSchedule::ViewLogFileClick(TObject*) {
    // The window owns the dialog as well, but the unique_ptr frees it at the end of the call, so
    // dialogs do not pile up while the editor stays open.
    std::unique_ptr<TOpenDialog> d(new TOpenDialog(this));
    d->SetFilter("Text (*.txt)|*.txt");
    d->SetInitialDir(LogSchedulePath());
    if (!d->Execute()) return;
    TStringList lines;
    lines.LoadFromFile(d->FileName());
    // The text is shown by whoever has set OnMemoReport; with no handler the chosen file is read
    // and nothing appears.
    if (OnMemoReport) OnMemoReport("Schedule Log File", lines);
}

// The open edit is posted first, because the check walks the whole table and has to see the last
// changes. If the post fails the window stays open on that record.
void TFSchedule::ExitClick(TObject*) {
    TDataSet* ds = TbSch->DataSet();
    if (ds && (ds->State() == dsEdit || ds->State() == dsInsert) && !TbSch->Post(false)) return;
    bool missing = false;
    {
        // The block ends the busy state before the warning below is shown.
        TAutoBusy busy;
        TbSch->BeginUpdate(true);
        for (ds->First(); !ds->Eof(); ds->Next())
            if (!TbSch->ScheduleDisab->AsBoolean() && TbSch->Account->AsInteger() == 0 && TbSch->PayerID->AsInteger() == 0) {
                missing = true;
                break;
            }
        TbSch->EndUpdate(!missing);
    }
    if (missing) {
        Warning("Please select an instructor");
        // CanFocus is asked first, since focusing a hidden or disabled control raises an error in
        // VCL.
        if (ePayerName->CanFocus()) ePayerName->SetFocus();
        UpdateActionStates();
        return;
    }
    SetModalResult(mrOk);
}

void TFSchedule::ResetReport() {
    TFDlgBaseDbPrint::ResetReport();
    // Set after the base's reset, which could otherwise overwrite it.
    Report.HeaderFilter = 0;
}

// Prints the current schedule only, not the list, and leaves the head lines as they are.
bool TFSchedule::FillReport(TStrings&, TPrintStrings& text, char separator) {
    TbSch->PrintRecord(&text, separator);
    return true;
}

void TFSchedule::FillHtmlTemplate(AnsiString& page, AnsiString& link) {
    ExportNeighbour().RecordToHTML(TbSch->DataSet(), page);
    link = TbSch->ScheduleName->AsString();
}

void ShowPaymentSchedules() {
    int result = mrNone;
    {
        TFSchedule window(Application->MainForm());
        result = window.ShowModal();
    }
    if (result == mrOk) TbSch->RunDueSchedules();
}
