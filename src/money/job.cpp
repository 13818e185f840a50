/*
 * Walks the dataset of due payments and either marks the ones already in the accounts or writes
 * the ones that are not. BtnOKClick takes the semaphore and runs ProcessJobs, which hands the
 * current job to ProcessJob; that method picks the Franchise or Expenses branch by the Account
 * field. Both branches first look for a row with the job's date and schedule name, so a repeated
 * run does not insert a payment twice. They answer through their return value and the job's Ignore
 * field. The methods share the cursor of Jobs, which has to stay on the job in hand until
 * ProcessJobs moves it.
 */
#include "money/job.h"

#include <memory>

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_diary.h"
#include "data/dm_seam.h"
#include "data/dm_tabfun.h"
#include "face/face_theme.h"
#include "face/fcctrl_buttons.h"
#include "face/fcgrid.h"
#include "foundation/fn_files.h"
#include "foundation/fn_forms.h"
#include "foundation/fn_paths.h"
#include "money/report_parts.h"
#include "money/scheduleask.h"
#include "platform/dataset/db.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/codeprint.h"
#include "shell/dlg_parts.h"
#include "shell/prnexpo.h"

using namespace money_parts;

namespace {
constexpr TColor DoneBack = TColor(12639424);   // red 192, green 220, blue 192
constexpr TColor DoneText = TColor(128);        // dark red
constexpr TColor IgnoreColumn = TColor(12180735); // red 255, green 220, blue 185

// While it lives the diary grid does not reload its week.
class TDiaryLoadLock {
public:
    // Without DM or its diary the lock does nothing. The former LoadingLocked value is kept and
    // put back at the end, so a lock taken inside another one does not release the outer one.
    TDiaryLoadLock() : fDiary(DM ? DM->Diary : nullptr) {
        if (fDiary) fWas = fDiary->LoadingLocked, fDiary->LoadingLocked = true;
    }
    ~TDiaryLoadLock() {
        if (fDiary) fDiary->LoadingLocked = fWas;
    }

private:
    TMiniDiary* fDiary;
    bool fWas = false;
};
} // namespace

// The form refers to the jobs dataset but does not own it: the destructor leaves it alone, so it
// must outlive the form.
TFJob::TFJob(TComponent* owner, CTbJob* jobs) : TFBaseNoPrint(owner, BsWin_MODAL), Jobs(jobs) {
    SetName("FJob");
    SetCaption("Schedule List");
    SetHelpTopic("Q_4300-Payments_Schedule.htm");
    HelpTopic->SetCaption("Help on Payments Schedule");
    SetClientWidth(1100);
    SetClientHeight(480);
    Head1->SetCaption("Schedule payments to be inserted into your accounts");

    DsJob = new TDataSource(this);
    DsJob->SetName("DsJob");
    DsJob->SetDataSet(jobs);
    Grid = new TfcDbGrid(this);
    Grid->SetName("Grid");
    Grid->SetParent(this);
    // The grid, then the command buttons, then the links column along the right edge.
    Grid->SetBounds(0, 40, ClientWidth() - 300, ClientHeight() - 120);
    Grid->SetAnchors(akLeft | akTop | akRight | akBottom);
    Grid->SetDataSource(DsJob);
    Grid->BeginLayout();
    Grid->Columns()->Clear();
    // The last value tells whether the column can be typed in: Amount and Paid/Ignore can, the
    // rest get coNoEdit.
    const std::tuple<const char*, const char*, int, bool> cols[] = {
        {"JobDate", "Payment Date", 100, false}, {"JobName", "Schedule Name", 170, false},
        {"Account", "Account", 80, false},       {"PayerName", "Payer Name", 140, false},
        {"Amount", "Amount", 90, true},          {"PayMethod", "Payment Method", 100, false},
        {"Ignore", "Paid/Ignore", 80, true}};
    for (const auto& [field, title, width, editable] : cols) {
        TGdbColumn* c = AddColumn(Grid, field, title, width);
        if (!editable) c->SetOptions(coNoEdit);
        // The field is a plain char pointer, so it is made a string to compare the text and not
        // the address. The colour set here also keeps this column out of the row colouring in
        // OnCellColors, which skips columns with a colour of their own.
        if (std::string(field) == "Ignore") c->ColorBk = IgnoreColumn;
    }
    Grid->EndLayout();
    // Colours the rows whose Ignore is Yes. A null Ignore reads as No. Highlighted and title cells
    // leave handled as it was and keep their usual look.
    Grid->OnCellColors = [this](TGdbColumn* column, TCanvas* canvas, bool highlighted, bool titleCell, bool& handled) {
        if (highlighted || titleCell || !column || column->ColorBk != clNone || !Jobs->Ignore->AsBoolean()) return;
        canvas->Brush()->SetColor(DoneBack);
        canvas->Font()->SetColor(DoneText);
        handled = true;
    };

    // With the client width of 1100 this is 810, ten pixels to the right of the grid, which is 800
    // wide.
    const int right = ClientWidth() - 290;
    bPreProcess = Button(this, this, "bPreProcess", "Pre-process", right, 50, 130);
    bProcess = Button(this, this, "bProcess", "Process", right, 84, 130);
    BtnExit = Button(this, this, "BtnExit", "Exit", right, 118, 130);
    for (TfcButton* b : {bPreProcess, bProcess, BtnExit}) b->SetAnchors(akTop | akRight);
    bPreProcess->SetDefault(true);
    bPreProcess->OnClick = [this](TObject* s) { BtnOKClick(s); };
    bProcess->OnClick = [this](TObject* s) { BtnOKClick(s); };
    // Exit also answers Escape, so either way of leaving gives mrOk; the result says nothing about
    // whether payments were written.
    BtnExit->SetModalResult(mrOk);
    BtnExit->SetCancel(true);

    auto* note = new TLabel(this);
    note->SetName("Note");
    note->SetParent(this);
    note->SetBounds(12, ClientHeight() - 74, ClientWidth() - 320, 48);
    note->SetAnchors(akLeft | akBottom);
    note->SetCaption("If a schedule is already inserted or instructor is not active then the payment will be ignored\n"
                     "To exclude a payment set 'Yes' in Paid/Ignore Column\n"
                     "If schedule payment is zero then you will be prompted to enter the amount");
    Progress = new TProgressBar(this);
    Progress->SetName("Progress");
    Progress->SetParent(this);
    Progress->SetBounds(12, ClientHeight() - 22, ClientWidth() - 320, 14);
    Progress->SetAnchors(akLeft | akRight | akBottom);
    Progress->SetVisible(false);
    SetActiveControl(bPreProcess);
}

TFJob::~TFJob() = default;

// Any sender other than bPreProcess means real processing, so a call from code with another sender
// writes rows.
void TFJob::BtnOKClick(TObject* sender) {
    const bool preview = sender == bPreProcess;
    TAutoBusy busy(crAppStart);
    Progress->SetPosition(0);
    // One step for each job and one for the end: 5 jobs give a maximum of 6, five steps made in
    // ProcessJobs and the last one below.
    Progress->SetMax(Jobs->RecordCount() + 1);
    Progress->SetVisible(true);
    TDataSet* schedules = TbSch ? TbSch->DataSet() : nullptr;
    // When the Schedule table is absent or its semaphore is not obtained, the walk is skipped and
    // the bar just finishes.
    if (schedules && Dat::TrySemaphore(schedules, 4)) {
        {
            // The inner block ends the lock before the semaphore is given back, so the diary's
            // loading state is restored while the semaphore is still held.
            TDiaryLoadLock lock;
            ProcessJobs(preview);
        }
        Dat::UnlockSemaphore(schedules, 4);
    }
    Delay(200);
    Progress->StepIt();
    Progress->SetVisible(false);
}

// The loop moves on by the Next in its body. The first exception stops the walk, so later jobs
// stay untouched and the report holds one line at most.
void TFJob::ProcessJobs(bool preview) {
    TAutoBusy busy(crHourGlass);
    TStringList errors;
    for (Jobs->First(); !Jobs->Eof();) {
        try {
            const bool done = ProcessJob(preview);
            // The schedule's last date moves only for a job that counts as done in real
            // processing; a preview leaves the Schedule table alone.
            if (done && !preview && TbSch->LocateSID(Jobs->ScheduleSID->AsString())) {
                // Stopping here leaves the payment row already written. That does no harm to a
                // later run: it finds the row, counts the job as done and comes back to this date.
                if (!TbSch->Edit(false)) break;
                // The stored date is not compared first, so among several jobs of one schedule the
                // one walked last decides it.
                TbSch->LastJobDate->SetAsDateTime(Jobs->JobDate->AsDateTime());
                TbSch->Post(false);
            }
            Jobs->Next();
            Application->ProcessMessages();
        } catch (const std::exception& e) {
            errors.Add(e.what());
            break;
        }
        Progress->StepIt();
    }
    if (errors.Count() > 0 && OnMemoReport) OnMemoReport("Schedule Errors", errors);
}

bool TFJob::ProcessJob(bool preview) {
    // A payment marked Yes in "Paid/Ignore" is excluded: processing writes nothing for it and counts it as
    // done, so that the schedule moves past its date.
    if (!preview && Jobs->Ignore->AsBoolean()) return true;
    Currency amount = Jobs->Amount->AsCurrency();
    // A preview does not ask for a missing amount, since it inserts nothing.
    if (amount == Currency() && !preview) {
        TFScheduleAsk ask(Application->MainForm());
        TStringList lines;
        Jobs->GetJobText(lines);
        ask.Memo1->Lines()->Assign(lines);
        // Cancelling returns true without a row, so ProcessJobs still moves the schedule past this
        // payment.
        if (ask.ShowModal() != mrOk) return true;
        amount = ask.Amount();
    }
    // Account 0 is a franchise payment and 1 an expense. Another value writes nothing and leaves
    // the schedule's date where it was.
    switch (Jobs->Account->AsInteger()) {
    case 0: return InsertFranchiseJob(preview, amount);
    case 1: return InsertExpenseJob(preview, amount);
    default: return false;
    }
}

bool TFJob::InsertFranchiseJob(bool preview, Currency amount) {
    const int payer = Jobs->PayerID->AsInteger();
    if (payer == 0) return false;
    // Noted before LocateOvuID moves the instructor table. The end of the method selects this
    // instructor again, or just locates the row when the selection did not change.
    const int current = TbOvu->CurrentOvuID();
    bool result = false;
    // Only an instructor marked inactive is refused; a row that never had the flag set counts as active.
    const bool found = TbOvu->LocateOvuID(payer);
    if (found && (TbOvu->OvuActive->IsNull() || TbOvu->OvuActive->AsBoolean())) {
        // The Franchise table follows the current instructor: the payer's rows are the ones to search.
        TbOvu->SelectInstructor(payer);
        TDataSet* fra = TbFra->DataSet();
        // The amount is not part of the search: a payment inserted earlier with another amount
        // still counts as paid.
        const bool paid = fra->Locate("OvuID;FraDate;ScheduleName",
                                       VarArrayOf({Variant(payer), Variant(Jobs->JobDate->AsDateTime()),
                                                   Variant(Jobs->JobName->AsString())}),
                                       TLocateOptions{});
        if (paid) {
            SetJobIgnore(true);
            result = true;
        } else {
            // Runs in a preview too, so Pre-process clears a Yes set by hand on a payment not yet
            // in the table. Exclusions therefore have to be set after it.
            SetJobIgnore(false);
            AnsiString key;
            // A return of 0 means no row was started; the job then stays No and the result false.
            if (!preview && TbFra->AppendWithID(key, false) != 0) {
                TbFra->OvuID->SetAsInteger(payer);
                TbFra->DateField->SetAsDateTime(Jobs->JobDate->AsDateTime());
                TbFra->ScheduleName->SetAsString(Jobs->JobName->AsString());
                TbFra->Payment->SetAsString("Schedule: " + Jobs->JobName->AsString());
                TbFra->PayMethod->SetAsString(Jobs->PayMethod->AsString());
                TbFra->Amount->SetAsCurrency(amount);
                // The log line and the Yes wait for a successful Post, so a refused row leaves the
                // job open for another run.
                if (TbFra->Post(false)) {
                    LogJob(key, "%s - Franchise No. %s has been inserted");
                    SetJobIgnore(true);
                    result = true;
                }
            }
        }
    }
    // The instructor current before the job is current again.
    if (TbOvu->CurrentOvuID() != current)
        TbOvu->SelectInstructor(current);
    else
        TbOvu->LocateOvuID(current);
    return result;
}

// Works like InsertFranchiseJob but without a payer: date and schedule name alone identify the
// expense, and no instructor has to be selected or restored.
bool TFJob::InsertExpenseJob(bool preview, Currency amount) {
    TDataSet* exp = TbExp->DataSet();
    const bool found = exp->Locate("ExpDate;ScheduleName",
                                   VarArrayOf({Variant(Jobs->JobDate->AsDateTime()), Variant(Jobs->JobName->AsString())}),
                                   TLocateOptions{});
    if (found) {
        SetJobIgnore(true);
        return true;
    }
    SetJobIgnore(false);
    if (preview) return false;
    AnsiString key;
    if (TbExp->AppendWithID(key, false) == 0) return false;
    TbExp->DateField->SetAsDateTime(Jobs->JobDate->AsDateTime());
    TbExp->ScheduleName->SetAsString(Jobs->JobName->AsString());
    TbExp->Expense->SetAsString("Schedule: " + Jobs->JobName->AsString());
    TbExp->Amount->SetAsCurrency(amount);
    if (!TbExp->Post(false)) return false;
    LogJob(key, "%s - Expense No. %s has been inserted");
    SetJobIgnore(true);
    return true;
}

// The format needs two %s, the time first and the new row's key second. The file name changes with
// the month, so a new log begins by itself.
void TFJob::LogJob(const AnsiString& key, const AnsiString& format) {
    if (!DM || !DM->ScheduleLog) return;
    const AnsiString file = LogSchedulePath() + FormatDateTime("yyyy-mm", Now()) + ".txt";
    AppendLineToFileEx(file, Format(format, {Prnexpo::InternetDateNow(), key}));
}

// Changes the job the cursor stands on, so callers must not have moved Jobs.
void TFJob::SetJobIgnore(bool ignore) {
    Jobs->Edit();
    Jobs->Ignore->SetAsBoolean(ignore);
    Jobs->Post();
}
