/*
 * Rebuilds an invoice that lessons still point to, from the Groups rows carrying its key.
 * CheckMissingInvoice is the entry: it returns at once when the key is empty or the invoice is
 * found, and otherwise shows the dialog. The dialog reads the lesson rows once, in its
 * constructor, and the grid, the proposed amount and the restore all work from that one list. On
 * OK, RestoreMissingInvoice puts the questions for the account type, takes the semaphore, looks
 * again for the key and then writes the record. The outcome travels back as the modal result,
 * where anything but mrOk tells the caller to stop.
 */
#include "money/invoicemissing.h"
#include "money/money_parts.h"
#include "data/dm_tables_util.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "data/dat.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_money.h"
#include "foundation/fn_system.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/stdctrls.h"
#include "foundation/cc.h"
#include "shell/codeprint.h"
#include "shell/dlg_base.h"
#include "shell/dlg_parts.h"
#include "shell/people_seam.h"
#include "face/fcctrl_grbuttons.h"

using dm_tables_detail::MessageOf;
using money_detail::FillPayMethods;
using money_detail::KnobButton;
using money_detail::RefillPayMethodsOnDrop;
using money_detail::Place;

// The scan walks a dataset of its own, owned by the unique_ptr, so it is not the cursor of TbGrp's
// dataset that moves. An empty key gives an empty list; without that test it would match lessons
// that have no invoice at all.
std::vector<TMissingRow> MissingInvoiceRows(const AnsiString& invSID) {
    std::vector<TMissingRow> rows;
    std::unique_ptr<TDataSet> groups(Dat::CloneTable(TbGrp->DataSet()));
    if (!groups || invSID.empty()) return rows;
    groups->Open();
    for (groups->First(); !groups->Eof(); groups->Next()) {
        if (groups->FieldByName("InvSID")->AsString() != invSID) continue;
        TMissingRow r;
        r.PupSID = groups->FieldByName("PupSID")->AsString();
        r.LsnSID = groups->FieldByName("LsnSID")->AsString();
        r.OvuID = groups->FieldByName("LsnOvuID")->AsInteger();
        r.PayKind = groups->FieldByName("PayKind")->AsInteger();
        r.LsnDate = groups->FieldByName("LsnDate")->AsDateTime();
        r.LsnTime = groups->FieldByName("LsnTime")->AsInteger();
        r.Dura = groups->FieldByName("LsnDura")->AsInteger();
        r.Charge = groups->FieldByName("Charge")->AsCurrency();
        // What counts is whether SPaidOut holds a value, not which value: a stored zero is a
        // released payment too.
        r.Released = !groups->FieldByName("SPaidOut")->IsNull();
        rows.push_back(r);
    }
    // The order matters beyond the display, because the restore takes pupil, instructor, dates and
    // rate from the first row. Lessons with the same date and time keep the order in which the
    // table gave them.
    std::stable_sort(rows.begin(), rows.end(), [](const TMissingRow& a, const TMissingRow& b) {
        return a.LsnDate != b.LsnDate ? a.LsnDate < b.LsnDate : a.LsnTime < b.LsnTime;
    });
    return rows;
}

// One holding or released row decides for the whole invoice: kinds 1, 1, 2 give 2, and so do 1, 1
// when the second is released. With neither present the earliest lesson's kind is used, and an
// empty list gives 0.
int MissingInvoiceKind(const std::vector<TMissingRow>& rows) {
    for (const TMissingRow& r : rows)
        if (r.PayKind == 2 || r.Released) return 2;
    return rows.empty() ? 0 : rows.front().PayKind;
}

bool RestoreMissingInvoice(const AnsiString& invSID, const std::vector<TMissingRow>& rows, const AnsiString& method,
                           Currency amount, int accountKind) {
    // Guards rows.front() further down, which needs at least one row.
    if (rows.empty()) return false;
    // An account kind other than 1, 2 or 3 leaves the pointer null and goes on without a question.
    const char* question = nullptr;
    if (accountKind == 1)
        question = "If you are using Mirror-Diaries then please restore this invoice from one of your other computers "
                   "using synchronise button on the Invoice Page. Otherwise, click OK to re-create the Invoice.";
    else if (accountKind == 2)
        question = "Before attempting to restore the invoice, please contact Instructor to resynchronise. Otherwise, "
                   "click OK to re-create the Invoice.";
    else if (accountKind == 3)
        question = "Before attempting to restore the invoice, please contact Driving School to resynchronise. "
                   "Otherwise, click OK to re-create the Invoice.";
    if (question && !Ask(question)) return false;
    const int kind = MissingInvoiceKind(rows);
    // Kind 2 accounts confirm a second time when the invoice is not a holding one. Kind 3 accounts
    // are turned away below when it is one, even after answering OK to the first question.
    if (accountKind == 2 && kind != 2 &&
        !WarningYN("~This is a non Holding Invoice. Please contact Instructor to resynchronise. Otherwise, click OK "
                   "to re-create the Invoice."))
        return false;
    if (accountKind == 3 && kind == 2) {
        Exclaim("Cannot recreate a Holding Invoice. Please contact Driving School to resynchronise.");
        return false;
    }
    TAutoBusy busy;
    TDataSet* invoices = TbInv->DataSet();
    // Taken after the questions, so that no other computer waits on the semaphore while a user is
    // making up their mind.
    if (!Dat::TrySemaphore(invoices, 5)) return false;
    bool ok = false;
    // A filter or range left on the table could hide the invoice from the search below and lead to
    // a second record under the same key. The refresh is there to bring in what other computers
    // have written.
    TbInv->ClearFilterAndRange();
    TbInv->Refresh();
    if (TbInv->LocateSID(invSID)) {
        // Another computer re-created it while this one asked.
        Inform("Similar operation was already performed on another computer!");
        // Counts as success although nothing was written here: the caller needs the invoice to
        // exist, not to have made it.
        ok = true;
    } else {
        AnsiString fresh;
        // Just the counter is used from this call. The new key it puts in fresh is dropped, since
        // the record has to carry the old one. A counter of 0 means failure, with the reason in
        // LastJixError.
        const Integer counter = TbInv->MakeRecordID(fresh);
        if (counter == 0) {
            ErrorMsg(LastJixError);
        } else if (TbInv->AppendNew(false)) {
            const TMissingRow& first = rows.front();
            int minutes = 0;
            // Hours are stored in minutes: lessons of 60 and 90 give 150.
            for (const TMissingRow& r : rows) minutes += r.Dura;
            try {
                // Writing the old key is what mends the links: the lessons already hold it in
                // InvSID, so no Groups row has to change.
                TbInv->SIDField->SetAsString(invSID);
                TbInv->CounterField->SetAsInteger(counter);
                TbInv->PupSID->SetAsString(first.PupSID);
                TbInv->DateField->SetAsDateTime(first.LsnDate);
                TbInv->AllocOVU->SetAsInteger(first.OvuID);
                TbInv->PayKind->SetAsInteger(kind);
                TbInv->PayMethod->SetAsString(method);
                TbInv->Hours->SetAsInteger(minutes);
                // The rate comes from the first lesson alone, while the amount is what the user
                // accepted in the dialog. Rate times hours therefore need not equal the amount,
                // for example when lessons were charged at different rates.
                TbInv->Rate->SetAsCurrency(HourRate(first.Charge, first.Dura));
                TbInv->Amount->SetAsCurrency(amount);
                TbInv->Paid->SetAsInteger(1);
                TbInv->PaidDate->SetAsDateTime(first.LsnDate);
                TbInv->MemoField->SetAsString("Recreated Invoices");
                ok = TbInv->Post(false);
                // A refused post and an exception both cancel the pending record, so that the
                // shared Invoices dataset is not left in the middle of an insert.
                if (!ok) Dat::Cancel(invoices);
            } catch (const std::exception& e) {
                Dat::Cancel(invoices);
                ErrorMsg(MessageOf(e));
            }
        }
    }
    // None of the branches above returns by itself, so that they all pass through this release.
    Dat::UnlockSemaphore(invoices, 5);
    // The caller goes on with the restored invoice as the current one.
    if (ok) TbInv->LocateSID(invSID);
    return ok;
}

TFInvoiceMissing::TFInvoiceMissing(TComponent* owner, const AnsiString& invSID)
    : TFBaseNoPrint(owner, BsWin_MODAL), InvSID(invSID) {
    TAutoBusy busy;
    SetName("FInvoiceMissing");
    SetCaption("Missing Invoice");
    Head1->SetCaption("Missing Invoice");
    SetHelpTopic("Q_4012-Invoice_Missing.htm");
    HelpTopic->SetCaption("Help on Missing Invoice");
    SetClientWidth(760);
    SetClientHeight(420);
    // Read once and kept: the restore writes from this same list, so what the user saw in the grid
    // is what the invoice is built from.
    Rows = MissingInvoiceRows(invSID);
    auto* note = Place<TfcParagraph>(this, this, "Label1", 16, 40, 580, 52);
    note->Lines()->Add("The invoice for lessons below is missing.");
    note->Lines()->Add("Click OK to re-create.");
    // Both lines fit above the grid.
    note->SetSpacing(2);
    GridLessons = Place<TStringGrid>(this, this, "GridLessons", 16, 96, 580, 194);
    GridLessons->SetColCount(5);
    GridLessons->SetFixedCols(0);
    GridLessons->SetFixedRows(1);
    // Two rows more than there are lessons, one for the titles and one for the total. Three
    // lessons make 5 rows, with the total in row 4.
    GridLessons->SetRowCount(int(Rows.size()) + 2);
    const char* titles[] = {"Instructor", "Date of lesson", "Time", "Duration", "Charge"};
    const int widths[] = {180, 110, 70, 80, 100};
    for (int c = 0; c < 5; ++c) {
        GridLessons->SetColWidths(c, widths[c]);
        GridLessons->SetCells(c, 0, titles[c]);
    }
    int minutes = 0;
    Currency total;
    for (size_t i = 0; i < Rows.size(); ++i) {
        const TMissingRow& r = Rows[i];
        const int row = int(i) + 1;
        GridLessons->SetCells(0, row, TbOvu ? TbOvu->LookupName(IntToStr(r.OvuID)) : AnsiString());
        GridLessons->SetCells(1, row, DateToStr(r.LsnDate));
        GridLessons->SetCells(2, row, MinutesToHours(r.LsnTime));
        GridLessons->SetCells(3, row, MinutesToHours(r.Dura));
        GridLessons->SetCells(4, row, ValToMoney(r.Charge));
        minutes += r.Dura;
        total += r.Charge;
    }
    const int last = int(Rows.size()) + 1;
    GridLessons->SetCells(0, last, "Total");
    GridLessons->SetCells(3, last, MinutesToHours(minutes));
    GridLessons->SetCells(4, last, ValToMoney(total));
    GridLessons->SetLeftCol(0);

    MakeCaptioned<TfcLabel>(this, "LabPup", "Pupil:", 16, 304);
    ePup = MakeCaptioned<TfcLabel>(this, "ePup",
                                   Rows.empty() || !TbPup ? AnsiString() : TbPup->GetPupilName(Rows.front().PupSID), 130,
                                   304);
    MakeCaptioned<TfcLabel>(this, "LabMethod", "Payment Method:", 16, 332);
    ePayMethod = Place<TComboBox>(this, this, "ePayMethod", 130, 328, 160, 22);
    FillPayMethods(ePayMethod);
    RefillPayMethodsOnDrop(ePayMethod);
    ePayMethod->SetText("Cash");
    EditPayMethod = KnobButton(this, "EditPayMethod", 294, 327, "Edit payment method", money_detail::kpEllipsis);
    EditPayMethod->OnClick = [this](TObject* s) { EditPayMethodClick(s); };
    // The pupil's profile and the booking page of the selected lesson.
    ViewPupil = MakeCaptioned<TfcLink>(this, "ViewPupil", "View Pupil", 420, 304);
    ViewPupil->OnClick = [this](TObject* s) { ViewPupilClick(s); };
    ViewLesson = MakeCaptioned<TfcLink>(this, "ViewLesson", "View Lesson", 420, 326);
    ViewLesson->OnClick = [this](TObject* s) { ViewLessonClick(s); };
    ViewPupil->SetEnabled(!Rows.empty());
    // A booking page already open keeps the lesson from being opened over it.
    TCustomForm* main = Application->MainForm();
    const TComponent* pages = main ? static_cast<TComponent*>(main) : Application;
    ViewLesson->SetEnabled(!Rows.empty() && !pages->FindComponent("FCellEdit"));
    OnShow = [this](TObject* s) { FormShow(s); };
    MakeCaptioned<TfcLabel>(this, "LabAmount", "Total Amount:", 16, 360);
    // The amount the invoice is re-created for: money of no less than nothing.
    eAmount = Place<TfcDbEditScroll>(this, this, "eAmount", 130, 356, 120, 22);
    eAmount->WFakeMin(0);
    eAmount->WFakeMax(2000000000);
    eAmount->SetFakeDisplayLabel("Total Amount");
    eAmount->SetKnopkaKind(knopRolMoney);
    // Starts at the sum of the lesson charges; the user may change it, and BtnOKClick reads it
    // back from here.
    eAmount->WFakeValue(CurrToStr(total));
    BtnOK = Place<TfcButton>(this, this, "BtnOK", 380, 370, 97, 33);
    BtnOK->SetCaption("&OK");
    BtnOK->SetDefault(true);
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
    CancelBtn = Place<TfcButton>(this, this, "CancelBtn", 490, 370, 97, 33);
    CancelBtn->SetCaption("&Cancel");
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(mrCancel);
}

void TFInvoiceMissing::FormShow(TObject*) { PlayResWav(wavWARNING); }

// Grid row 0 holds the titles, hence the minus one. The title and total rows fall outside the list
// and give 0: with three lessons the total is grid row 4, index 3, which is out of range. An empty
// list gives 0 as well, so callers must test Rows before indexing with it.
int TFInvoiceMissing::CurrentRow() const {
    const int row = GridLessons->Row() - 1;
    return row >= 0 && row < int(Rows.size()) ? row : 0;
}

void TFInvoiceMissing::ViewPupilClick(TObject*) {
    if (!Rows.empty()) PeopleNeighbour().ShowPupilProfile(Rows.front().PupSID, 0);
}

void TFInvoiceMissing::ViewLessonClick(TObject*) {
    if (Rows.empty() || !TbLsn) return;
    const TMissingRow& row = Rows[size_t(CurrentRow())];
    TbLsn->GotoLessonAndEdit(row.OvuID, row.LsnSID);
}

void TFInvoiceMissing::EditPayMethodClick(TObject*) { money_detail::EditPayMethods(ePayMethod); }

void TFInvoiceMissing::BtnOKClick(TObject*) {
    if (Rows.empty()) {
        Exclaim("No lessons found");
        return;
    }
    // An amount that is not money, or below nothing, is refused and the dialog stays open on it.
    Currency amount;
    if (!eAmount->TryGetAsMoney(amount)) return;
    const bool ok = RestoreMissingInvoice(InvSID, Rows, ePayMethod->Text(), amount,
                                          Cc::GetImailType(Installation.UserAccount));
    // A restore that was declined or failed also closes the dialog, as a cancel. An unreadable
    // amount, by contrast, returned earlier and left it open.
    SetModalResult(ok ? mrOk : mrCancel);
}

// The result answers "must the caller stop?", so success is false. With no Invoices table there is
// nothing to check and the caller goes on.
bool CheckMissingInvoice(const AnsiString& invSID) {
    if (invSID.empty() || !TbInv) return false;
    if (TbInv->LocateSID(invSID)) return false;
    TFInvoiceMissing dialog(Application->MainForm(), invSID);
    return dialog.ShowModal() != mrOk;
}
