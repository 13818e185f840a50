/*
 * Turns an invoice into a refund: it works out what the pupil has used, lets the user choose an
 * amount and what happens to each lesson, and stores the result. RunRefund puts TbInv on the
 * invoice before the dialog is built, because the facts are read from that current row. The dialog
 * keeps those facts in memory, and its radios, grid and title menu change only them until OK hands
 * them to MakeRefund. MakeRefund creates the refund invoice and changes the lessons inside one
 * transaction, under a semaphore and record locks, and sends the kept lessons only after the
 * commit. LinkRefund separately joins an existing refund to the invoice it pays back, again as one
 * transaction.
 */
#include "money/invoicerefund.h"
#include "money/money_parts.h"
#include "data/dm_tables_util.h"
#include "money/invoicemissing.h"
#include "money/invoice.h"
#include "money/report_parts.h"
#include "face/fcgrid.h"
#include "face/face_faces.h"
#include "face/face_theme.h"
#include "data/dat_factories.h"
#include "data/dat_sum.h"
#include "platform/vcl/menus.h"
#include "platform/dataset/db.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <memory>
#include <set>

#include "data/dat.h"
#include "data/dm_data.h"
#include "shell/dlg_progress.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "data/druid.h"
#include "data/net_seam.h"
#include "data/dm_session.h"
#include "engine/access/vantor_query.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_money.h"
#include "foundation/fn_popup.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/stdctrls.h"
#include "shell/codeprint.h"
#include "shell/diary_seam.h"
#include "shell/dlg_base.h"
#include "shell/dlg_parts.h"

using dm_tables_detail::MessageOf;
using money_detail::FillPayMethods;
using money_detail::Place;

namespace {

// The whole part of a TDateTime is the day and the fraction the time, so flooring both compares
// days only. A lesson at 45000.75 against a today of 45000.0 counts as up to today, even if its
// hour is still to come.
bool UpToToday(TDateTime date, TDateTime today) { return std::floor(double(date)) <= std::floor(double(today)); }

// The index is the operation itself: the title menu passes it straight to SetOperation, and the
// Operat enum field lists the same three in the same order. All three places must change together.
const char* const OperationNames[] = {"Ignore", "Cancel Lesson", "Delete Lesson"};

constexpr const char* kGroupsMasterNull = "Error! Cannot delete lessons, Groups Master is null";

// Keeps the main data module's flag set while it lives.
struct TFlag {
    // A reference to the owner's flag, which must outlive the guard. The destructor writes false
    // rather than the earlier value, so guards over the same flag are not to be nested.
    bool& flag;
    explicit TFlag(bool& f) : flag(f) { flag = true; }
    ~TFlag() { flag = false; }
};

} // namespace

// ---------------------------------------------------------------------------------------------- the facts

TRefundFacts LoadRefundFacts(TDateTime today) {
    // TbInv must already stand on the invoice, and DuGIN supplies its lessons. Durations are in
    // minutes. For an invoice of 600 minutes and 300.00 with two past lessons of 60 minutes at
    // 30.00, the result is HoursGiven 120, Charged 60.00, HoursLeft 480 and AmountLeft 240.00.
    TRefundFacts f;
    f.InvSID = TbInv->SIDField->AsString();
    f.PupSID = TbInv->PupSID->AsString();
    f.Method = TbInv->PayMethod->AsString();
    f.Hours = TbInv->Hours->AsInteger();
    f.Total = TbInv->Amount->AsCurrency();
    TDataSet* ds = DuGIN->DataSet();
    DuGIN->Refresh();
    for (ds->First(); !ds->Eof(); ds->Next()) {
        TRefundRow r;
        r.OvuID = DuGIN->LsnOvuID->AsInteger();
        r.LsnSID = DuGIN->LsnSID->AsString();
        r.GrpSID = DuGIN->SIDField->AsString();
        r.LsnDate = DuGIN->LsnDate->AsDateTime();
        r.LsnTime = DuGIN->LsnTime->AsInteger();
        r.Dura = DuGIN->LsnDura->AsInteger();
        r.Charge = DuGIN->Charge->AsCurrency();
        // Lessons up to today count as used and are left alone by default. Later ones add nothing
        // to the used figures and start as deletions.
        if (UpToToday(r.LsnDate, today)) {
            f.HoursGiven += r.Dura;
            f.Charged += r.Charge;
            r.Operat = roIgnore;
        } else {
            r.Operat = roDelete;
        }
        f.Rows.push_back(r);
    }
    ds->First();
    // Both remainders go below zero when the lessons took more than the invoice holds; they are
    // not clamped here, and OK refuses an amount that is not above zero.
    f.HoursLeft = f.Hours - f.HoursGiven;
    f.AmountLeft = f.Total - f.Charged;
    return f;
}

int InitialRefundKind(const TRefundFacts& f) {
    if (f.AmountLeft == Currency()) return rkCustom;
    return f.AmountLeft == f.Total ? rkTotal : rkPartial;
}

// Rewrites the operations in the facts and returns the amount that goes with the kind. Total
// cancels every lesson, past ones included; partial cancels only those after today, replacing the
// deletions set at loading. Custom leaves the rows as they are and hands back the amount it was
// given.
Currency ApplyRefundKind(TRefundFacts& f, int kind, TDateTime today, Currency amount) {
    if (kind == rkTotal) {
        for (TRefundRow& r : f.Rows) r.Operat = roCancel;
        return f.Total;
    }
    if (kind == rkPartial) {
        for (TRefundRow& r : f.Rows) r.Operat = UpToToday(r.LsnDate, today) ? roIgnore : roCancel;
        return f.AmountLeft;
    }
    return amount;
}

// ---------------------------------------------------------------------------------------------- the refund

namespace {

// Cancels the pupil's current Groups row: charge and payments cleared and the memo put before its progress
// notes; then the lesson is marked Cancelled. The Groups post moves the lesson's version itself, so the
// lesson is edited (under its record lock) only after it.
bool CancelPupilRow(const AnsiString& memo) {
    // TbGrp must stand on the pupil's row and TbLsn on its lesson. The first step that fails
    // returns false with the earlier ones already posted; MakeRefund's rollback is what undoes
    // them.
    if (!TbGrp->Edit(true)) return false;
    for (TField* f : {static_cast<TField*>(TbGrp->Charge), static_cast<TField*>(TbGrp->IFee),
                      static_cast<TField*>(TbGrp->IFeeDate), static_cast<TField*>(TbGrp->SPaidOut),
                      static_cast<TField*>(TbGrp->SPaidOutDate)})
        f->Clear();
    TbGrp->MemoField->SetAsString(memo);
    if (!TbGrp->Post(true) || !TbLsn->Edit(true)) return false;
    TbLsn->Status->SetAsInteger(1);
    return TbLsn->Post(true);
}

// One lesson's operation; false stops the refund.
bool RefundLesson(const TRefundRow& row, const AnsiString& number, std::vector<AnsiString>& kept,
                  std::vector<TDateTime>& emptied) {
    // An ignored lesson is neither changed nor added to the kept list, so it is not sent
    // afterwards.
    if (row.Operat == roIgnore) {
        DmPause(150);
        return true;
    }
    // An optional hook, called only for lessons about to be worked and before the tables move to
    // them.
    if (BeforeRefundLesson) BeforeRefundLesson(row);
    // Rows of one invoice can belong to different instructors, so the row's own instructor is
    // selected before its lesson is looked up. MakeRefund puts the earlier selection back.
    TbOvu->SelectInstructor(row.OvuID);
    // A lesson that can no longer be found counts as done, so it does not stop the rest of the
    // refund. The same holds for a missing Groups row below.
    if (!TbLsn->LocateSID(row.LsnSID)) return true;
    TDataSet* groups = TbGrp->DataSet();
    if (!groups->Locate("SID", Variant(row.GrpSID), {})) return true;
    // The notes are read now because cancelling overwrites this same field. The refund line goes
    // first and the old notes follow on a new line; with no notes there is no trailing line break.
    const AnsiString progress = TbGrp->MemoField->AsString();
    AnsiString memo = Format("Refund Invoice No. %s, Date: %s", {number, FormatDateTime(FetchDateFormat(dfSmall), Date())});
    if (!progress.empty()) memo += "\n" + progress;
    bool done = false;
    // A deletion that does not succeed falls back to cancelling the row, so the refund fails only
    // when the cancelling fails as well.
    if (row.Operat == roDelete) done = TbGrp->Delete(true);
    if (!done) done = CancelPupilRow(memo);
    if (!done) return false;
    // The lesson itself goes only when its last Groups row has gone. With two pupils in the
    // lesson, one row remains after the deletion, so the lesson stays and is listed as kept. After
    // the fallback to cancelling, the row is still there and the lesson stays too.
    if (row.Operat == roDelete && groups->IsEmpty()) {
        // The date is noted before the lesson is deleted, for the calendar cache that MakeRefund
        // clears once the refund is stored.
        emptied.push_back(row.LsnDate);
        return TbLsn->Delete(true);
    }
    kept.push_back(row.LsnSID);
    return true;
}

} // namespace

// Returns the new refund invoice's key, or an empty string when nothing was stored. The order is
// semaphore, record locks, transaction, unlocking, and only then messages and sending, so no
// message box of this function's own is shown while the locks are held.
AnsiString MakeRefund(const TRefundFacts& facts, const AnsiString& method, TDateTime date, Currency amount) {
    TAutoBusy busy;
    TDataSet* groupsTable = TbGrp->DataSet();
    if (!Dat::TrySemaphore(groupsTable, 10)) return AnsiString();
    // The progress: a step per lesson collected, a step per lesson worked, and the last as it ends.
    MakeProgress("Processing...", "", 2 * int(facts.Rows.size()) + 1);
    struct TProgressEnd {
        ~TProgressEnd() { EndProgress(); }
    } progressEnd; // also when something throws
    AnsiString failure;
    TStringList lessons, groups;
    {
        // Each key is locked once, however many rows name it: rows with lessons A, A, B give a
        // lock list of A, B. The progress still steps once per row, to match the step count given
        // above.
        std::set<AnsiString> seenL, seenG;
        for (const TRefundRow& r : facts.Rows) {
            if (seenL.insert(r.LsnSID).second) lessons.Add(r.LsnSID);
            if (seenG.insert(r.GrpSID).second) groups.Add(r.GrpSID);
            StepProgress(1, false);
            DmPause(150);
        }
    }
    bool lockedL = false, lockedG = false;
    AnsiString key;
    std::vector<AnsiString> kept;
    std::vector<TDateTime> emptied;
    // An empty list counts as locked, so an invoice without lessons can still be refunded. The
    // Groups rows are tried only once the lessons are held.
    lockedL = lessons.Count() == 0 || DataNetNeighbour().LockRecordGroup(lessons, TbLsn);
    if (lockedL) lockedG = groups.Count() == 0 || DataNetNeighbour().LockRecordGroup(groups, TbGrp);
    if (lockedL && lockedG) {
        // Another computer may have refunded the invoice since its lessons were loaded: read the table
        // again under the semaphore, so that CreateRefund sees the new refund link and asks first.
        TbInv->Refresh();
        // Cleared so that the text read after a failure belongs to this refund and not to an
        // earlier operation.
        LastJixError.clear();
        TDiaryTransaction transaction({TbInv, TbLsn, TbGrp});
        bool ok = transaction.Started();
        if (ok) {
            // The refund invoice comes first because its number goes into the memo of each changed
            // lesson. An empty key ends the work before any lesson is touched.
            key = TbInv->CreateRefund(facts.InvSID, method, date, amount);
            ok = !key.empty();
        }
        if (ok) {
            // The lessons change without change records: they are sent once the whole refund is stored.
            const int savedOvu = TbOvu->OvuID->AsInteger();
            // Both flags drop at the end of this block, ahead of the commit, and also when the
            // loop is left early.
            TFlag quiet(DM->NoChangeRecords);
            TFlag watch(DM->SyncRunning);
            const AnsiString number = TDruid::SIDToDisplayNumber(key);
            try {
                // The lessons' pupils are found through the Groups table following the lessons: without
                // that link a lesson's rows cannot be told from another's, so nothing is touched.
                if (!Dat::GetMasterSource(TbGrp->DataSet())) {
                    LastJixError = kGroupsMasterNull;
                    ok = false;
                }
                for (const TRefundRow& row : facts.Rows) {
                    if (!ok) break;
                    // The first lesson that fails ends the loop, and the rollback then takes back
                    // the refund invoice and the lessons already worked.
                    if (!(ok = RefundLesson(row, number, kept, emptied))) break;
                    StepProgress(1, false);
                }
            } catch (const std::exception& e) {
                // An exception from a lesson becomes an ordinary failure, so the rollback, the
                // unlocking and the error message below still run.
                LastJixError = MessageOf(e);
                ok = false;
            }
            // The instructor selection is put back after success and failure alike; zero means
            // none was selected before.
            if (savedOvu) TbOvu->SelectInstructor(savedOvu);
        }
        // A commit that fails is handled like a failed lesson: the key is cleared below and the
        // caller gets an empty string.
        if (ok) ok = transaction.Commit();
        else transaction.Rollback();
        if (!ok) {
            // The key was already filled when the refund invoice was created, so it has to be
            // cleared here. Otherwise the code below would take a rolled-back refund for a stored
            // one.
            key.clear();
            kept.clear();
            emptied.clear();
            failure = LastJixError;
        }
    }
    // Released in the reverse order of locking, and only what was really locked: the Count tests
    // mirror the empty lists that passed without a lock.
    if (lockedG && groups.Count()) DataNetNeighbour().UnlockRecordList(groups);
    if (lockedL && lessons.Count()) DataNetNeighbour().UnlockRecordList(lessons);
    Dat::UnlockSemaphore(groupsTable, 10);
    DmPause(200);
    StepProgress(1, false);
    // Ended here so that the progress is gone before an error message appears; the guard above
    // acts only as the function returns.
    EndProgress();
    if (!failure.empty()) ErrorMsg(failure);
    if (key.empty()) {
        // The tables are read again so that they show what is stored rather than the changes
        // rolled back. A refusal of the locks also ends here, without an error text.
        TbInv->Refresh();
        TbLsn->Refresh();
        return AnsiString();
    }
    // Days that lost a lesson may no longer be marked in the calendar, so their months are dropped
    // from the cache. The cast lets a data module without that cache pass.
    for (TDateTime day : emptied)
        if (auto* cache = dynamic_cast<TDM_BoldMonthsCache*>(DM)) cache->ForgetMonth(day);
    // The change records were held back during the transaction, so each surviving lesson is sent
    // now that the refund is stored. Deleted lessons are not in this list.
    for (const AnsiString& lesson : kept)
        if (TbLsn->LocateSID(lesson)) {
            AnsiString message;
            TbLsn->ReplicateRecord(message);
        }
    // Leaves TbInv on the invoice that was refunded, not on the new refund.
    TbInv->LocateSID(facts.InvSID);
    return key;
}

// For callers that need not tell a refusal from a failed write.
bool LinkRefund(const AnsiString& refundSID, const AnsiString& selectedSID, int accountKind) {
    bool written = false;
    return LinkRefund(refundSID, selectedSID, accountKind, written);
}

// Joins the refund and the selected invoice so that each points at the other. The flag written
// stays false for any refusal before the write and turns true just before the transaction, so
// false with written set means that the write itself failed.
bool LinkRefund(const AnsiString& refundSID, const AnsiString& selectedSID, int accountKind, bool& written) {
    written = false;
    // The checks search a clone, so a refused link leaves TbInv where the caller had it.
    std::unique_ptr<TDataSet> invoices(Dat::CloneTable(TbInv->DataSet()));
    if (!invoices) return false;
    invoices->Open();
    if (!invoices->Locate("SID", Variant(refundSID), {})) return false;
    const AnsiString refundPupil = invoices->FieldByName("PupSID")->AsString();
    const Currency refundAmount = invoices->FieldByName("Amount")->AsCurrency();
    if (!invoices->Locate("SID", Variant(selectedSID), {})) return false;
    const int kind = invoices->FieldByName("PayKind")->AsInteger();
    const AnsiString pupil = invoices->FieldByName("PupSID")->AsString();
    const Currency amount = invoices->FieldByName("Amount")->AsCurrency();
    // Here 2 is a Holding Invoice and 4 a refund. For a Holding Invoice, account kind 1 is asked,
    // 2 passes and 3 is refused. For other invoices that are not refunds, 1 and 3 pass and 2 is
    // refused.
    if (kind == 2 && accountKind == 3) {
        Inform("This is a Holding Invoice. Please contact driving school for refund.");
        return false;
    }
    if (kind == 2 && accountKind == 1 &&
        !AskYN("Instructors are recommended to use Prepaid Invoices.\rHolding Invoices are reserved for Driving "
               "Schools.\nWould you like to proceed?"))
        return false;
    if (kind == 4) {
        Exclaim("Cannot refund a refund invoice");
        return false;
    }
    if (kind != 2 && accountKind == 2) {
        Inform("This is not a Holding Invoice. Please contact instructor for refund.");
        return false;
    }
    // A refund may be linked only to an invoice of the same pupil; the message shows both names
    // and keys because names alone can be equal.
    if (pupil != refundPupil) {
        Exclaim(Format("The original refund has been paid to %s\nID: %s\n\nYou selected the invoice which was made "
                       "to %s\nID: %s",
                       {TbPup->GetPupilName(refundPupil), refundPupil, TbPup->GetPupilName(pupil), pupil}));
        return false;
    }
    // The refund's amount is compared by size, without its sign. A refund of -120.00 against an
    // invoice of 100.00 asks first; against 120.00 it does not.
    if (amount < refundAmount.Abs() &&
        !AskYN("Refund is greater than amount originally paid. Are you sure you want to proceed?"))
        return false;
    TAutoBusy busy;
    TDataNetNeighbour& net = DataNetNeighbour();
    // Both records must be locked before writing. If the second is refused the first is released,
    // so neither stays locked.
    if (!net.LockRecord(selectedSID, TbInv, true)) return false;
    if (!net.LockRecord(refundSID, TbInv, true)) {
        net.UnlockRecord(selectedSID);
        return false;
    }
    // Both halves of the pair are written together, through the invoices table object so that each makes
    // its audit record and its change record for the other diaries: half a pair would leave one invoice
    // pointing at the other alone.
    written = true;
    LastJixError.clear();
    bool ok = false;
    OTbInv::THeldChanges held;
    {
        TDiaryTransaction transaction({TbInv});
        ok = transaction.Started();
        try {
            // Each invoice receives the other's key and amount. The second post is skipped if the
            // first fails, and the hook is passed only to the second, between the two halves of
            // the pair.
            ok = ok && TbInv->PostRefundLink(selectedSID, refundSID, refundAmount, held) &&
                 TbInv->PostRefundLink(refundSID, selectedSID, amount, held, BeforeRefundPairPost);
        } catch (const std::exception& e) {
            LastJixError = MessageOf(e);
            ok = false;
        }
        if (ok) ok = transaction.Commit();
        else transaction.Rollback();
    }
    // The changes collected in held go out only after the commit, so other diaries do not receive
    // a link that was rolled back.
    if (ok) TbInv->SendHeldChanges(held);
    invoices.reset();
    net.UnlockRecord(refundSID);
    net.UnlockRecord(selectedSID);
    // Runs after success and failure alike, so the view matches what is stored and ends on the
    // refund.
    TbInv->RefreshNotify();
    TbInv->LocateSID(refundSID);
    if (!ok) {
        if (!LastJixError.empty()) ErrorMsg(LastJixError);
        return false;
    }
    // The caller says "Operation successful" once its window has ended the selection.
    return true;
}

// Judges the row TbInv stands on and shows its own messages, so the caller only has to stop on
// false. A refund is refused before the other questions are put.
bool CanRefundInvoice() {
    const int kind = TbInv->PayKind->AsInteger();
    if (kind == 4) {
        Exclaim("Cannot refund a refund invoice");
        return false;
    }
    // A link to an earlier refund does not forbid another one; it only asks.
    if (!TbInv->RfndL->AsString().empty() &&
        !AskYN("This invoice already has been refunded. Are you sure you want to refund it again?"))
        return false;
    // The two roles split the invoices between them: an instructor refunds anything but kind 2,
    // every other role kind 2 alone.
    if (Installation.Role == irInstructor && kind == 2) {
        Exclaim("Instructor can refund Cash, Top-up and Prepaid Invoices only");
        return false;
    }
    if (Installation.Role != irInstructor && kind != 2) {
        Exclaim("Driving Schools can refund Holding Invoices only");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------- the dialog

namespace {

AnsiString Money(Currency v) { return ValToMoney(v); }

// A read-only query on the diary's session and database, its SQL lines formatted with the pupil's key; the
// first field of its answer.
TField* PupilQuery(std::unique_ptr<TVANTORQuery>& q, std::initializer_list<const char*> lines, const AnsiString& pupSID) {
    TStringList sql;
    // Quotes in the key are doubled so that it stays inside its SQL literal: a'b becomes a''b.
    // Every line passes through Format, so a literal percent sign in one would have to be doubled.
    for (const char* line : lines) sql.Add(Format(line, {StringReplace(pupSID, "'", "''", rfReplaceAll)}));
    q.reset(Dat::QueryCreate(nullptr, TDM_Base::GetDatabaseType(), sql));
    Dat::SetSessionName(q.get(), SESN->GetSessionName());
    Dat::SetDatabaseName(q.get(), SESN->GetDatabaseName());
    q->Open();
    // The field belongs to the query in q, so it must be read before that query is closed or
    // replaced.
    return q->Fields(0);
}

// The pupil's invoices other than refunds: their number and total.
void PupilInvoiceSums(const AnsiString& pupSID, int& count, Currency& sum) {
    std::unique_ptr<TVANTORQuery> QCount, QSum;
    count = PupilQuery(QCount, {"select count(PupSID) as InvCount", "from Invoices", "where (PupSID='%s') and (PayKind<>4)"},
                       pupSID)
                ->AsInteger();
    QCount->Close();
    sum = PupilQuery(QSum, {"select SUM(Amount) as InvSum", "from Invoices", "where (PupSID = '%s') and (PayKind<>4)"},
                     pupSID)
              ->AsCurrency();
    QSum->Close();
}

} // namespace

// Expects TbInv on the invoice to refund. The facts are loaded once, for today, and the labels,
// the grid and the starting radio all come from them.
TFInvoiceRefund::TFInvoiceRefund(TComponent* owner) : TFBaseNoPrint(owner, BsWin_MODAL) {
    TAutoBusy busy;
    SetName("FInvoiceRefund");
    SetCaption("Refund");
    SetHelpTopic("Q_4120-Refund.htm");
    HelpTopic->SetCaption("Help on Refund Invoice");
    // The lessons' grid between the figures and the links along the right edge.
    SetClientWidth(940);
    SetClientHeight(580);
    Facts = LoadRefundFacts(Date());
    AnsiString number = TbInv->InvNumber->AsString();
    // An invoice without a number of its own is shown by the display form of its key.
    if (number.empty()) number = TDruid::SIDToDisplayNumber(Facts.InvSID);
    Head1->SetCaption(Format("Refund for Invoice No. %s", {number}));

    const int x = 16;
    int y = 48;
    // Each call moves y down by 20, so the order of the calls is the order on screen, and the
    // link, radios and editors that use y later land below the labels.
    auto line = [&](const char* name, const AnsiString& text) {
        auto* l = MakeCaptioned<TfcLabel>(this, name, text, x, y);
        y += 20;
        return l;
    };
    lInvoice = line("lInvoice", "Bookings for Invoice No. " + number);
    line("lInvoiceID", "Invoice ID: " + Facts.InvSID);
    lPupil = line("lPupil", "Pupil: " + TbInv->PupName->AsString());
    AnsiString instructor;
    if (TbOvu) instructor = TbOvu->LookupName(IntToStr(TbInv->AllocOVU->AsInteger()));
    lInstructor = line("lInstructor", "Instructor: " + instructor);
    lHoursRate = line("lHoursRate", Format("%s hours at %s", {MinutesToHours(Facts.Hours), Money(TbInv->Rate->AsCurrency())}));
    lTotal = line("lTotal", "Total: " + Money(Facts.Total));
    lGiven = line("lGiven", "Hours given: " + MinutesToHours(Facts.HoursGiven));
    lCharged = line("lCharged", "Charged: " + Money(Facts.Charged));
    lHoursLeft = line("lHoursLeft", "Hours remaining: " + MinutesToHours(Facts.HoursLeft));
    lAmountLeft = line("lAmountLeft", "Amount left: " + Money(Facts.AmountLeft));
    int count = 0;
    Currency sum;
    PupilInvoiceSums(Facts.PupSID, count, sum);
    lCount = line("lCount", "Number of invoices: " + IntToStr(count) + "  (Excluding Refunds)");
    lSum = line("lSum", "Total amount paid: " + Money(sum));
    ViewInv = MakeCaptioned<TfcLink>(this, "ViewInv", "View All Invoices", x, y);
    ViewInv->OnClick = [this](TObject* s) { ViewInvClick(s); };
    y += 20;

    // One row a lesson of the invoice, with the duration and charge totals under the grid.
    MemTB = new TSumClientDataSet(this);
    // A copy of the lessons in memory: editing the grid changes no stored lesson before OK.
    MemTB->SetName("MemTB");
    New_TIntegerField(fkData, MemTB, "OvuID", "OvuID", 0, 0);
    New_TStringField(fkData, MemTB, "LsnSID", "LsnSID", 29);
    New_TStringField(fkData, MemTB, "GrpSID", "GrpSID", 29);
    New_TDateField(fkData, MemTB, "LsnDate", "Date", "");
    New_THMTimeField(fkData, MemTB, "LsnTime", "Time", 0, 1440);
    New_TSumHMTimeField(fkData, MemTB, "Dura", "Duration");
    New_TSumMoneyField(fkData, MemTB, "Charge", "Charge", -2000000000, 2000000000);
    // The order of these names gives the stored values 0, 1 and 2, which go unchanged into the
    // row's Operat.
    New_TEnumField(fkData, MemTB, "Operat", "Operation", "Ignore;Cancel Lesson;Delete Lesson");
    MemTB->CreateDataSet();
    for (const char* f : {"OvuID", "LsnSID", "GrpSID"}) MemTB->FieldByName(f)->SetVisible(false);
    // An operation picked in its cell is the row's operation.
    MemTB->AfterPost = [this](TDataSet*) {
        // FillGrid posts every row it writes; without this test each of those posts would be
        // copied back into the facts being shown.
        if (fFilling) return;
        // The fact is found by its Groups key, not by position, which is why that hidden column is
        // filled along with the visible ones.
        const AnsiString grp = MemTB->FieldByName("GrpSID")->AsString();
        for (TRefundRow& r : Facts.Rows)
            if (r.GrpSID == grp) r.Operat = std::clamp(MemTB->FieldByName("Operat")->AsInteger(), 0, 2);
    };
    DsMemTB = new TDataSource(this);
    DsMemTB->SetName("DsMemTB");
    DsMemTB->SetDataSet(MemTB);
    Grid = Place<TfcSumDbGrid>(this, this, "Grid", 330, 48, 430, 330);
    Grid->SetNoRecordsStr("No bookings found");
    Grid->WSumBarStatus("Totals:");
    // The rows are the invoice's lessons, no more and no fewer: only their operation is chosen here.
    Grid->SetOptions(Grid->Options() & ~(goAllowNewRecords | goAllowDelRecords));
    Grid->SetDataSource(DsMemTB);
    Grid->BeginLayout();
    Grid->Columns()->Clear();
    // The position matters: Operat is at index 4, where the title menu is attached further down.
    const std::pair<const char*, int> columns[] = {{"LsnDate", 90}, {"LsnTime", 56}, {"Dura", 70}, {"Charge", 80},
                                                   {"Operat", 104}};
    for (const auto& [field, width] : columns) {
        TGdbColumn* c = money_parts::AddColumn(Grid, field, MemTB->FieldByName(field)->DisplayLabel(), width);
        if (std::string(field) != "Operat") c->SetOptions(coNoEdit);
    }
    Grid->EndLayout();
    // Lessons after today in the theme's red.
    Grid->OnCellColors = [this](TGdbColumn* column, TCanvas* canvas, bool highlighted, bool titleCell, bool& handled) {
        GridCellColors(column, canvas, highlighted, titleCell, handled);
    };
    // The Operation title: a menu of the three operations for the current row.
    GridTitlePopup = new TPopupMenu(this);
    GridTitlePopup->SetName("GridTitlePopup");
    for (int i = 0; i < 3; ++i) {
        auto* item = new TMenuItem(GridTitlePopup);
        item->SetCaption(OperationNames[i]);
        item->OnClick = [this, i](TObject*) { GridTitleMenuClick(i); };
        GridTitlePopup->Items()->Add(item);
    }
    // The grid drops the Operation title's menu under the title when it is clicked.
    (*Grid->Columns())[4]->SetPopupMenu(GridTitlePopup);
    y += 10;
    TotalRefund = Place<TfcRadio>(this, this, "TotalRefund", x, y, 200, 20);
    TotalRefund->SetCaption("Total Refund");
    PartialRefund = Place<TfcRadio>(this, this, "PartialRefund", x, y + 22, 200, 20);
    PartialRefund->SetCaption("Partial Refund");
    CustomRefund = Place<TfcRadio>(this, this, "CustomRefund", x, y + 44, 200, 20);
    CustomRefund->SetCaption("Custom Refund");
    int index = 0;
    for (TfcRadio* r : {TotalRefund, PartialRefund, CustomRefund}) {
        r->SetRadioGroup(1);
        r->WRadioIndex(index++);
        r->OnClick = [this](TObject* s) { PartialRefundClick(s); };
    }
    y += 74;
    MakeCaptioned<TfcLabel>(this, "LabDate", "Refund date:", x, y + 3);
    eDate = Place<TfcDbEditScroll>(this, this, "eDate", x + 120, y, 110, 22);
    eDate->SetFakeDisplayLabel("Refund date");
    eDate->SetKnopkaKind(knopRolDate);
    money_detail::ShowTypedDate(eDate);
    eDate->Field()->SetAsDateTime(Date());
    MakeCaptioned<TfcLabel>(this, "LabMethod", "Payment method:", x, y + 31);
    ePayMethod = Place<TComboBox>(this, this, "ePayMethod", x + 120, y + 28, 150, 22);
    FillPayMethods(ePayMethod);
    money_detail::RefillPayMethodsOnDrop(ePayMethod);
    ePayMethod->SetText(Facts.Method);
    MakeCaptioned<TfcLabel>(this, "LabRefund", "Refund amount:", x, y + 59);
    // Any amount the money field holds is read; OK then refuses what is no refund.
    eRefund = Place<TfcDbEditScroll>(this, this, "eRefund", x + 120, y + 56, 110, 22);
    eRefund->WFakeMin(-2000000000);
    eRefund->WFakeMax(2000000000);
    eRefund->SetFakeDisplayLabel("Refund amount");
    eRefund->SetKnopkaKind(knopRolMoney);
    // This fits every starting kind without a case of its own: the amount left equals the total
    // when nothing was charged, and is zero when the dialog opens as custom.
    SetAmount(Facts.AmountLeft);

    BtnOK = Place<TfcButton>(this, this, "BtnOK", 330, 500, 97, 33);
    BtnOK->SetCaption("&OK");
    BtnOK->SetDefault(true);
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
    CancelBtn = Place<TfcButton>(this, this, "CancelBtn", 440, 500, 97, 33);
    CancelBtn->SetCaption("&Cancel");
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(mrCancel);

    const int kind = InitialRefundKind(Facts);
    (kind == rkTotal ? TotalRefund : kind == rkPartial ? PartialRefund : CustomRefund)->SetSelected(true);
    // The box can be typed in only for a custom refund; for the other kinds the amount follows
    // from the invoice.
    SetAmountTyped(kind == rkCustom);
    FillGrid();
}

// Custom is also the answer while none of the radios is selected.
int TFInvoiceRefund::Kind() const {
    if (TotalRefund->Selected()) return rkTotal;
    return PartialRefund->Selected() ? rkPartial : rkCustom;
}

bool TFInvoiceRefund::ReadAmount(Currency& amount) { return eRefund->TryGetAsMoney(amount); }

void TFInvoiceRefund::SetAmount(Currency v) { eRefund->WFakeValue(CurrToStr(v)); }

// The caret and the editor's button follow the read-only state, so a fixed amount cannot be
// altered through the button either. An editor without a button is allowed for.
void TFInvoiceRefund::SetAmountTyped(bool typed) {
    eRefund->SetReadOnly(!typed);
    eRefund->SetCaret(typed ? cCaret : cStatic);
    if (TKnopka* knob = eRefund->Knopka()) knob->SetEnabled(typed);
}

void TFInvoiceRefund::FillGrid() {
    // The rows follow the refund's facts; the current row stays.
    const int current = MemTB->IsEmpty() ? 1 : MemTB->RecNo();
    fFilling = true;
    MemTB->DisableControls();
    // The totals are made again over the new rows.
    Dat::EnabledTotals(MemTB, etDisabled);
    MemTB->EmptyDataSet();
    // Rows are added in the order of the facts; the title menu relies on it when it turns a record
    // number into a row index.
    for (const TRefundRow& r : Facts.Rows) {
        MemTB->Append();
        MemTB->FieldByName("OvuID")->SetAsInteger(r.OvuID);
        MemTB->FieldByName("LsnSID")->SetAsString(r.LsnSID);
        MemTB->FieldByName("GrpSID")->SetAsString(r.GrpSID);
        MemTB->FieldByName("LsnDate")->SetAsDateTime(r.LsnDate);
        MemTB->FieldByName("LsnTime")->SetAsInteger(r.LsnTime);
        MemTB->FieldByName("Dura")->SetAsInteger(r.Dura);
        MemTB->FieldByName("Charge")->SetAsCurrency(r.Charge);
        MemTB->FieldByName("Operat")->SetAsInteger(r.Operat);
        MemTB->Post();
    }
    if (!MemTB->IsEmpty()) MemTB->SetRecNo(std::clamp(current, 1, MemTB->RecordCount()));
    Dat::EnabledTotals(MemTB, etAuto);
    MemTB->EnableControls();
    fFilling = false;
    // An invoice without lessons shows the grid's empty text over the rows instead of a blank row.
    Grid->WNoRecords(Facts.Rows.empty());
    Grid->Invalidate();
}

// The row counts from 0. A row or operation out of range is ignored, and a valid change rebuilds
// the grid from the facts.
void TFInvoiceRefund::SetOperation(int row, int operation) {
    if (row < 0 || row >= int(Facts.Rows.size()) || operation < 0 || operation > 2) return;
    Facts.Rows[row].Operat = operation;
    FillGrid();
}

void TFInvoiceRefund::GridTitleMenuClick(int operation) {
    if (MemTB->IsEmpty()) return;
    // A cell still being edited is posted first, so its operation reaches the facts; the rebuild
    // would otherwise drop it. Then record 1 becomes row 0.
    MemTB->CheckBrowseMode();
    SetOperation(MemTB->RecNo() - 1, operation);
}

void TFInvoiceRefund::GridCellColors(TGdbColumn* column, TCanvas* canvas, bool highlighted, bool titleCell,
                                     bool& handled) {
    if (highlighted || titleCell || !column || MemTB->IsEmpty()) return;
    // A lesson dated today keeps the normal colours, matching the rule that today's lessons count
    // as used.
    if (MemTB->FieldByName("LsnDate")->AsDateTime() <= Date()) return;
    canvas->Brush()->SetColor(column->CanvasColor());
    canvas->Font()->SetColor(THEME ? THEME->GridColumn->RedTx : clRed);
    // Set only when the colours were changed here; the early returns above leave the grid's own
    // colouring in force.
    handled = true;
}

// Shared by the three radios, so the kind is read from their state and not from the sender.
// Choosing total or partial overwrites operations picked by hand; choosing custom keeps them.
void TFInvoiceRefund::PartialRefundClick(TObject*) {
    const int kind = Kind();
    // Custom keeps the amount as typed; the others set it.
    const Currency amount = ApplyRefundKind(Facts, kind, Date(), Currency());
    if (kind != rkCustom) SetAmount(amount);
    SetAmountTyped(kind == rkCustom);
    FillGrid();
}

void TFInvoiceRefund::BtnOKClick(TObject*) {
    // What is typed is checked before anything is written: the dialog stays open on a refusal.
    TDateTime date;
    Currency amount;
    if (!eDate->TryGetAsDate(date) || !ReadAmount(amount)) return;
    // A refund pays money back: nothing, or less (the amount left of an invoice whose lessons used more
    // than it holds), would be stored as a charge.
    if (amount <= Currency()) {
        Exclaim(Format("Cannot refund %s: the refund amount must be above zero", {Money(amount)}));
        if (eRefund->CanFocus()) eRefund->SetFocus();
        return;
    }
    // More than the total is allowed after a question: with a total of 300.00, 350.00 asks and
    // 300.00 goes straight on.
    if (amount > Facts.Total &&
        !AskYN(Format("The refund of %s is more than the invoice's total of %s.\rAre you sure you want to refund it?",
                      {Money(amount), Money(Facts.Total)}))) {
        if (eRefund->CanFocus()) eRefund->SetFocus();
        return;
    }
    RefundKey = MakeRefund(Facts, ePayMethod->Text(), date, amount);
    // An empty key means nothing was stored, so the dialog stays open with the user's entries
    // intact.
    if (RefundKey.empty()) return;
    // The diary's week is loaded again because the refund may have cancelled or deleted lessons it
    // shows.
    DiaryNeighbour().LoadWeekData();
    Inform("Refund has been successfully created");
    SetModalResult(mrOk);
}

namespace {

// The invoice is checked and located before the dialog is built, since the constructor reads the
// current row. The result is true only when OK stored a refund.
bool RunRefund(TComponent* owner, const AnsiString& invKey, bool checkRules) {
    if (!TbInv || CheckMissingInvoice(invKey) || !TbInv->LocateSID(invKey)) return false;
    if (checkRules && !CanRefundInvoice()) return false;
    TFInvoiceRefund dialog(owner ? owner : Application->MainForm());
    return dialog.ShowModal() == mrOk;
}

} // namespace

bool RefundInvoice(TComponent* owner, const AnsiString& invKey) { return RunRefund(owner, invKey, true); }

// Leaves out CanRefundInvoice, so its refusals and its question about an earlier refund are up to
// the caller.
bool RefundInvoiceFromList(TComponent* owner, const AnsiString& invKey) { return RunRefund(owner, invKey, false); }

// ---- The invoice list --------------------------------------------------------------------------------------

namespace {

struct TColumnPlan {
    const char* Field;
    const char* Title;
    int Width;
};
// Read by index twice: the constructor adds the columns in this order, and SetDataSource gives the
// widths again by the same positions.
const TColumnPlan kInvoiceListColumns[] = {{"InvDate", "Date", 90},         {"PupName", "Pupil Name", 130},
                                           {"InvNumber", "Invoce No.", 90}, {"TransNum", "Transaction No.", 110},
                                           {"PayKind", "Invoice Type", 90}, {"Amount", "Amount", 90}};

} // namespace

TFInvoiceList::TFInvoiceList(TComponent* owner) : TFBaseWinCpp(owner, 2) {
    SetName("FInvoiceList");
    SetCaption("Invoice List");
    SetClientWidth(640);
    SetClientHeight(380);
    Grid = Place<TfcDbGrid>(this, this, "Grid", 8, 8, 624, 324);
    for (const TColumnPlan& p : kInvoiceListColumns) {
        TGdbColumn* c = money_parts::AddColumn(Grid, p.Field, p.Title, p.Width);
        c->SetOptions(coNoEdit);
    }
    Grid->SetReadOnly(true);
    Exit = Place<TfcButton>(this, this, "Exit", 532, 342, 100, 27);
    Exit->SetCaption("Exit");
    Exit->SetModalResult(mrCancel);
}

// Null detaches the grid, which the caller does before the list is destroyed.
void TFInvoiceList::SetDataSource(TDataSource* source) {
    Grid->SetDataSource(source);
    // A width set while the columns had no field, and equal to the grid's default then, reads as "the
    // field's own width" once the fields are known: the widths are given again over the fields.
    if (!source) return;
    for (int i = 0; i < Grid->Columns()->Count() && i < int(std::size(kInvoiceListColumns)); ++i)
        (*Grid->Columns())[i]->SetWidth(kInvoiceListColumns[i].Width);
}

void TFInvoiceRefund::ViewInvClick(TObject*) {
    // When an invoice window owns the dialog, the list takes its colours. Otherwise a window is
    // made just for this, filtered to the pupil, and is never shown.
    auto* window = dynamic_cast<TFInvoice*>(Owner());
    std::unique_ptr<TFInvoice> own;
    if (!window) {
        own = std::make_unique<TFInvoice>(Application->MainForm(), Currency(), AnsiString());
        own->FilterToPupil(Facts.PupSID);
        window = own.get();
    }
    {
        TFInvoiceList list(this);
        list.SetDataSource(DM->DsInv);
        // The colour handler comes from the window, so that window must outlive the list; the
        // inner block ends the list before a window made here is released.
        list.Grid->OnCellColors = window->GridInv->OnCellColors;
        list.ShowModal();
        list.SetDataSource(nullptr);
    }
    if (own) {
        own.reset();
        // The filter set through the temporary window acted on the shared invoice view, so it is
        // lifted once that window is gone.
        TbInv->ResetView();
    }
    // The dialog goes on with the invoice it refunds.
    TbInv->LocateSID(Facts.InvSID);
}
