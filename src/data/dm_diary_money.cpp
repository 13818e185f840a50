// The Invoices table and the groups-by-invoice view, the Memo table with its due reminders, and the
// Franchise, Expenses and Schedule tables of the diary's money side.

#include <algorithm>
#include <cmath>
#include <exception>

#include "data/dat.h"
#include "data/dat_factories.h"
#include "data/dm_seam.h"
#include "data/dm_tabfun.h"
#include "data/druid.h"
#include "engine/access/vantor_table.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_settings.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "shell/codeprint.h"
#include "shell/dlg_status.h"

namespace {

// One list feeds the PayMethod pick field of Invoices, Franchise and Schedule, so an entry changed
// here changes in all three. ETbSch::OnNewRecord also writes "Cash" as literal text, which has to
// stay equal to the entry here.
const char* const kPayMethods = "Cash;Cheque;Credit Card;Debit Card;PayPal;Voucher;Other";

// Floor drops the time of day, so two moments of one day give the same number: 45000.25 and
// 45000.75 both become 45000. The reminder code compares days in this form.
Integer WholeDay(TDateTime date) {
    return Integer(std::floor(date));
}

// A row that names no instructor falls back to the base table's owner. The call is qualified with
// TNetTable on purpose: the GetNetOwner overrides of BTbInv and BTbFra come here, and a virtual
// call would lead back into them without end.
void OwnerByNumber(TNetTable& table, TField* number, AnsiString& account, AnsiString& ovuID) {
    if (number->IsNull()) {
        table.TNetTable::GetNetOwner(account, ovuID);
        return;
    }
    account = DataDmNeighbour().GetInstructorAccount(number->AsInteger());
    ovuID = IntToStr(number->AsInteger());
}

// Franchise and Expenses rows stay on this computer when the network option says so.
constexpr DWord kNoMoneyTransfer = 8192;

} // namespace

// ---------------------------------------------------------------------------------------------- BTbInv

BTbInv::BTbInv(bool events) : TPeriodTable("Invoices", "Invoice") {
    SetOptions(1, events, 4, '$', 'I');
}

void BTbInv::DefineFields() {
    TDataSet* ds = DataSet();
    PupSID = New_TStringField(fkData, ds, "PupSID", "Pupil ID", 29);
    DateField = New_TDateField(fkData, ds, "InvDate", "Date", "");
    SIDField = New_TStringField(fkData, ds, "SID", "Invoice ID", 29);
    CounterField = New_TIntegerField(fkData, ds, "Counter", " Counter", 0, 0);
    VERField = New_TIntegerField(fkData, ds, "VER", "Record Version", 0, 0);
    AllocOVU = New_TIntegerField(fkData, ds, "AllocOVU", "Payment to instructor", 0, 0);
    AllocOVU->SetAlignment(taLeftJustify);
    // The order of the names matters, because the value is the position in the list: Cash is 0 and
    // Refund is 4. The refund text in ETbInv::HookEvents tests for that 4, so a new kind belongs
    // at the end.
    PayKind = New_TEnumField(fkData, ds, "PayKind", "Invoice Type", "Cash;Prepaid;Prepaid/Holding;Top-up;Refund");
    PayMethod = New_TPickField(fkData, ds, "PayMethod", "Payment Method", 20, kPayMethods, "PayMethod", true);
    Hours = New_THMTimeField(fkData, ds, "Hours", "Hours", 0, 32760);
    Rate = New_TCurrencyField(fkData, ds, "Rate", "Rate", 0, 9999);
    // The range goes below zero here, unlike the Amount of Franchise and Expenses, which starts at
    // 0.
    Amount = New_TSumMoneyField(fkData, ds, "Amount", "Amount Due", -2000000000, 2000000000);
    Paid = New_TEnumField(fkData, ds, "Paid", "Status", "Unpaid;Paid;Void");
    PaidDate = New_TDateField(fkData, ds, "PaidDate", "Paid Date", "");
    TransNum = New_TStringField(fkData, ds, "TransNum", "Transaction No.", 40);
    RfndA = New_TCurrencyField(fkData, ds, "RfndA", "Refund Amount", -2000000000, 2000000000);
    RfndL = New_TStringField(fkData, ds, "RfndL", "Refund Link", 29);
    MemoField = New_TMemoField(fkData, ds, "Memo", "Comments", 240);
    Amount->EnabledTotal = true;
    DefineIndexes();
}

void BTbInv::DefineIndexes() {
    TDataSet* ds = DataSet();
    // SID closes the key so that several invoices of one pupil on one day can stand side by side
    // in a unique index.
    Dat::AddIndexDefs(ds, "Index1", "PupSID;InvDate;SID", TIndexOptions{ixPrimary, ixUnique});
    Dat::AddIndexDefs(ds, "AllIndex", "InvDate", TIndexOptions{ixCaseInsensitive});
    // The primary key starts with the pupil, so finding an invoice by its SID alone needs an index
    // of its own.
    Dat::AddIndexDefs(ds, "IndexSID", "SID", TIndexOptions{});
}

void BTbInv::GetNetOwner(AnsiString& account, AnsiString& ovuID) {
    OwnerByNumber(*this, AllocOVU, account, ovuID);
}

// ---------------------------------------------------------------------------------------------- ETbInv

void ETbInv::DefineCalcFields() {
    TDataSet* ds = DataSet();
    PupName = New_TStringField(fkCalculated, ds, "PupName", "Pupil Name", 41);
    InvNumber = New_TStringField(fkCalculated, ds, "InvNumber", "Invoice No.", 26);
    RefundNum = New_TStringField(fkCalculated, ds, "RefundNum", "Refund No.", 26);
}

void ETbInv::HookEvents() {
    BTbInv::HookEvents();
    // Without events the calculated fields still exist, but nothing fills them or supplies their
    // text.
    if (!EventsFlag()) return;
    DataSet()->OnCalcFields = [this](TDataSet*) {
        // A row without a pupil, or a diary without the pupil table, shows an empty name instead
        // of attempting the lookup.
        const AnsiString key = PupSID->AsString();
        PupName->SetAsString(TbPup && !key.empty() ? TbPup->LookupName(key) : AnsiString());
    };
    // InvNumber gets no value from the calculation above; only its display text is made, from the
    // SID. Code that needs the identity of an invoice should read SIDField.
    InvNumber->OnGetText = [this](TField*, AnsiString& text, bool) {
        text = TDruid::SIDToDisplayNumber(SIDField->AsString());
    };
    RefundNum->OnGetText = [this](TField*, AnsiString& text, bool) {
        // 4 is Refund in the PayKind list. Only a refund without a link shows the prompt; another
        // kind with an empty link goes through the ordinary conversion.
        if (PayKind->AsInteger() == 4 && RfndL->AsString().empty())
            text = "No link, click to assign";
        else
            text = TDruid::SIDToDisplayNumber(RfndL->AsString());
    };
    // Calculated fields are then worked out again while a row is being edited, so the name follows
    // a changed PupSID before the post.
    DataSet()->SetAutoCalcFields(true);
}

void ETbInv::BroadcastChange() {
    DataNetNeighbour().NotifyTableChanged('I', SIDField->AsString());
}

// ---------------------------------------------------------------------------------------------- TDuGIN

void TDuGIN::DefineCalcFields() {
    OvuName = New_TStringField(fkCalculated, DataSet(), "OvuName", "Instructor Name", 41);
}

void TDuGIN::HookEvents() {
    BTbGrp::HookEvents();
    // Text entered in either payment field goes through PaymentEntry along with the date field
    // that belongs to it, so that amount and date are handled together.
    IFee->OnSetText = [this](TField*, const AnsiString& text) { PaymentEntry(IFee, IFeeDate, text); };
    SPaidOut->OnSetText = [this](TField*, const AnsiString& text) { PaymentEntry(SPaidOut, SPaidOutDate, text); };
}

// The dependent views are refreshed before the inherited handler runs, so whatever that handler
// sets off finds them already renewed.
void TDuGIN::AfterPost(TDataSet* dataSet) {
    AfterRefresh();
    BTbGrp::AfterPost(dataSet);
}

void TDuGIN::AfterRefresh() {
    TAutoBusy busy(crHourGlass);
    if (TbGrp && TbGrp->DataSet()) TbGrp->Refresh();
    // LkPUL may exist and still be closed, and refreshing a closed dataset raises an error, hence
    // the extra test for Active.
    if (LkPUL && LkPUL->DataSet() && LkPUL->DataSet()->Active()) LkPUL->DataSet()->Refresh();
    DataDmNeighbour().RefreshList('G');
}

void TDuGIN::LinkToMaster(bool link) {
    Dat::SetIndexName(DataSet(), "InvIndex");
    // The lessons of an invoice: a row of no invoice is never one of them. While no invoice is current the
    // link asks for the rows with an empty invoice key, which are the lessons not invoiced at all.
    DataSet()->SetFilter("InvSID <> ''");
    DataSet()->SetFiltered(true);
    // The filter set above stays on in both cases. Unlinked, the view therefore lists the lessons
    // of all invoices, not all lessons.
    if (link)
        Dat::ConnectToMaster(DataSet(), "InvSID", DataDmNeighbour().DsInv(), "SID");
    else
        Dat::ConnectToMaster(DataSet(), "InvSID", nullptr, "");
}

void TDuGIN::BroadcastChange() {
    // The lesson's date goes out as the key here, where the invoice, memo, franchise, expense and
    // schedule tables send their SID.
    DataNetNeighbour().NotifyTableChanged('G', DateToStr(LsnDate->AsDateTime()));
}

// The view does not send its own row: it finds the same lesson in TbLsn by SID and lets that table
// send it. The lesson's instructor is selected before the search. Afterwards that instructor
// remains selected and TbLsn stands on the lesson; a missing table or lesson gives false.
bool TDuGIN::SendNetRecord(bool byHand) {
    DataDmNeighbour().SelectInstructor(LsnOvuID->AsInteger());
    if (!TbLsn || !TbLsn->DataSet() || !TbLsn->LocateSID(LsnSID->AsString())) return false;
    return TbLsn->SendNetRecord(byHand);
}

// Switches the view between its working state in a window, with instructor names, totals and
// events, and its resting state. The on branch may run again without an off between; the off
// branch clears the handlers, which hold a pointer to this object.
void TDuGIN::EnableTotals(bool on) {
    TDataSet* ds = DataSet();
    if (on) {
        ds->OnCalcFields = [this](TDataSet*) {
            OvuName->SetAsString(TbOvu && !LsnOvuID->IsNull() ? TbOvu->LookupName(LsnOvuID->AsString())
                                                               : AnsiString());
        };
        Charge->EnabledTotal = IFee->EnabledTotal = SPaidOut->EnabledTotal = LsnDura->EnabledTotal = true;
        // The view may be in etAuto already (as the diary opened it): the fields just switched on are
        // listed either way.
        Dat::EnabledTotals(ds, etAuto);
        Dat::RenewTotals(ds);
        fEvents = true;
        CreateHelpers();
        // The former handler is saved on the first switch only. A second save would store our own
        // lambda as the former one, and it would then call itself without end on the next post.
        if (!fTotalsOn) {
            fFormerAfterPost = ds->AfterPost;
            ds->AfterPost = [this](TDataSet* d) {
                AfterPost(d);
                if (fFormerAfterPost) fFormerAfterPost(d);
            };
        }
        fTotalsOn = true;
    } else {
        // The handler found when the totals came on belonged to a window that is gone by now: nothing is
        // kept, so that no chain of spent handlers grows from one opening to the next.
        ds->AfterPost = nullptr;
        fFormerAfterPost = nullptr;
        fTotalsOn = false;
        Dat::EnabledTotals(ds, etManual);
        ds->OnCalcFields = nullptr;
        Charge->EnabledTotal = false;
        IFee->EnabledTotal = true;
        SPaidOut->EnabledTotal = false;
        LsnDura->EnabledTotal = false;
        Dat::RenewTotals(ds);
        fAudit.reset();
        fEvents = false;
    }
}

// ---------------------------------------------------------------------------------------------- memo

BTbMem::BTbMem(bool events) : TAuditTable("Memo", "Memo") {
    SetOptions(0, events, 5, '$', 'M');
}

void BTbMem::DefineFields() {
    TDataSet* ds = DataSet();
    MemDate = New_TDateField(fkData, ds, "MemDate", "Date", "");
    SIDField = New_TStringField(fkData, ds, "SID", " Memo ID", 29);
    CounterField = New_TIntegerField(fkData, ds, "Counter", " Counter", 0, 0);
    VERField = New_TIntegerField(fkData, ds, "VER", "Record Version", 0, 0);
    // The value counts minutes from midnight, so 09:30 is 570. Zero means no reminder, which
    // leaves midnight itself unavailable as a reminder time.
    Reminder = New_THMTimeField(fkData, ds, "Reminder", "Reminder", 0, 0);
    MemoField = New_TMemoField(fkData, ds, "Memo", "Memo", 240);
    DefineIndexes();
}

void BTbMem::DefineIndexes() {
    // The date leads the key, which lets FindDate search with a day alone; SID keeps several memos
    // of one day apart.
    Dat::AddIndexDefs(DataSet(), "Index1", "MemDate;SID", TIndexOptions{ixPrimary, ixUnique});
}

void ETbMem::HookEvents() {
    BTbMem::HookEvents();
    if (!EventsFlag()) return;
    // Shows just the first line of a memo: "Call\r\nBring book" appears as "Call". The stored text
    // is untouched, and FireDueReminders passes it on whole through AsString.
    MemoField->OnGetText = [this](TField*, AnsiString& text, bool) {
        text = MemoField->AsString();
        const std::size_t end = text.find("\r\n");
        if (end != AnsiString::npos) text.resize(end);
    };
}

void ETbMem::BeforePost(TDataSet* dataSet) {
    BTbMem::BeforePost(dataSet);
    // The date is the first part of the primary key, so a memo left without one is filed under
    // today.
    if (MemDate->IsNull()) MemDate->SetAsDateTime(Date());
}

void ETbMem::AfterPost(TDataSet* dataSet) {
    BTbMem::AfterPost(dataSet);
    // Each rebuild reads the whole table, which would be repeated for every row of a bulk update.
    // The list is then as old as its last load until LoadReminders runs again.
    if (!InBulkUpdate()) LoadReminders();
}

bool ETbMem::Open(bool initialize, const AnsiString& databaseName) {
    if (!BTbMem::Open(initialize, databaseName)) return false;
    if (initialize) LoadReminders();
    return true;
}

void ETbMem::BroadcastChange() {
    DataNetNeighbour().NotifyTableChanged('M', SIDField->AsString());
}

bool ETbMem::FindDate(TDateTime date) {
    // Memo dates are looked up as whole days, so a time of day in the argument must be cut off or
    // the key would not match.
    return Dat::FindKey(DataSet(), {Variant::FromDateTime(std::floor(date))});
}

// Rebuilds the list from the table instead of patching it, so changed, moved and cleared reminders
// are all covered. With events off or the table closed it returns early and leaves the old list as
// it is.
void ETbMem::LoadReminders() {
    if (!EventsFlag() || !DataSet() || !DataSet()->Active()) return;
    const Integer today = WholeDay(Date());
    BeginUpdate(true);
    fReminders.clear();
    try {
        TDataSet* ds = DataSet();
        for (ds->First(); !ds->Eof(); ds->Next()) {
            // Only the day is compared. A reminder set for 09:30 today is still taken up when the
            // list is loaded at 11:00, and is due at the next check.
            if (MemDate->IsNull() || WholeDay(MemDate->AsDateTime()) < today) continue;
            if (Reminder->AsInteger() == 0) continue;
            fReminders.push_back({WholeDay(MemDate->AsDateTime()), Reminder->AsInteger(), SIDField->AsString()});
        }
    } catch (...) {
        // BeginUpdate has to be matched on the error path too, or the table would stay in its
        // update state.
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
    // In the order they come due: by day, then by minutes.
    std::stable_sort(fReminders.begin(), fReminders.end(), [](const TDueReminder& a, const TDueReminder& b) {
        // FireDueReminders stops at the first entry that is not yet due, so it depends on this
        // order: day 45000 at minute 600 comes before day 45001 at minute 30.
        return a.Day != b.Day ? a.Day < b.Day : a.Minutes < b.Minutes;
    });
}

// Meant to be called repeatedly: each call offers the reminders that have come due and keeps those
// not acknowledged for the next call. It moves the memo table to each memo it offers.
void ETbMem::FireDueReminders() {
    if (fReminders.empty()) return;
    // The clock is read once, so day and minutes belong to the same moment even around midnight.
    const TDateTime now = Now();
    Word hour = 0, minute = 0, second = 0, milli = 0;
    DecodeTime(now, hour, minute, second, milli);
    // Seconds are dropped: from 09:30:00 to 09:30:59 the result is 570, and a reminder for 09:30
    // is due from the start of that minute.
    const int minutes = hour * 60 + minute;
    const Integer today = WholeDay(now);
    // A day that has ended keeps nothing due.
    fReminders.erase(std::remove_if(fReminders.begin(), fReminders.end(),
                                    [today](const TDueReminder& r) { return r.Day < today; }),
                     fReminders.end());
    try {
        std::size_t at = 0;
        // At most ten entries are handled in one call, deleted memos included; the rest wait for
        // the next call.
        for (int step = 0; step < 10 && at < fReminders.size(); ++step) {
            // A copy, not a reference: the erases below, and the reload that follows a post,
            // change the vector while the entry is still in use.
            const TDueReminder entry = fReminders[at];
            // Past days are already gone, so another day can only be a later one. At 570 minutes
            // an entry for 570 goes on and one for 571 ends the loop.
            if (entry.Day != today || minutes < entry.Minutes) break; // the rest come due later
            if (!LocateSID(entry.SID)) {
                // The memo was deleted (on another computer): its reminder goes with it.
                fReminders.erase(fReminders.begin() + std::ptrdiff_t(at));
                continue;
            }
            // Without a diary, or when ShowReminder returns false, the entry stays in the list and
            // the index moves past it, so one open reminder does not hold up the others.
            TMiniDiary* diary = DataDmNeighbour().Diary();
            if (diary && diary->ShowReminder(entry.Day, entry.Minutes, MemoField->AsString())) {
                fReminders.erase(fReminders.begin() + std::ptrdiff_t(at));
                // Zero is written to the memo because the list is only a copy: otherwise the next
                // LoadReminders would bring the reminder back. Post reaches AfterPost, which
                // reloads the list outside a bulk update. If Edit refuses, the entry is gone only
                // until the next load.
                if (Edit(false)) {
                    Reminder->SetAsInteger(0);
                    Post(false);
                }
                // A post rebuilt the list without the acknowledged entry; those before it wait on.
                at = std::min(at, fReminders.size());
            } else {
                ++at;
            }
        }
    } catch (const std::exception& e) {
        // The library's own Exception carries its text in Message(); other standard exceptions
        // give what(). The error is reported and not passed on, and entries not yet handled stay
        // listed.
        const auto* x = dynamic_cast<const Exception*>(&e);
        WnStat_Error(FmtECode("T-106400", x ? x->Message() : AnsiString(e.what())));
    }
}

// ---------------------------------------------------------------------------------------------- franchise

BTbFra::BTbFra(bool events) : TPeriodTable("Franchise", "Franchise") {
    SetOptions(1, events, 6, '$', 'F');
}

void BTbFra::DefineFields() {
    TDataSet* ds = DataSet();
    OvuID = New_TIntegerField(fkData, ds, "OvuID", "Instructor No.", 0, 0);
    DateField = New_TDateField(fkData, ds, "FraDate", "Date", "");
    ScheduleName = New_TStringField(fkData, ds, "ScheduleName", "Schedule Name", 50);
    SIDField = New_TStringField(fkData, ds, "SID", "Franchise ID", 29);
    CounterField = New_TIntegerField(fkData, ds, "Counter", " Counter", 0, 0);
    VERField = New_TIntegerField(fkData, ds, "VER", "Record Version", 0, 0);
    Payment = New_TPickField(fkData, ds, "Payment", "Payment", 50, "Franchise", "Payment", true);
    PayMethod = New_TPickField(fkData, ds, "PayMethod", "Payment Method", 20, kPayMethods, "PayMethod", true);
    Amount = New_TSumMoneyField(fkData, ds, "Amount", "Amount", 0, 2000000000);
    Comment = New_TStringField(fkData, ds, "Comment", "Comment", 30);
    Amount->EnabledTotal = true;
    DefineIndexes();
}

void BTbFra::DefineIndexes() {
    // The instructor leads the key, in line with the master link on OvuID, and SID separates rows
    // that share date and schedule name.
    Dat::AddIndexDefs(DataSet(), "Index1", "OvuID;FraDate;ScheduleName;SID", TIndexOptions{ixPrimary, ixUnique});
    Dat::AddIndexDefs(DataSet(), "IndexSID", "SID", TIndexOptions{});
}

void BTbFra::GetNetOwner(AnsiString& account, AnsiString& ovuID) {
    OwnerByNumber(*this, OvuID, account, ovuID);
}

// Linked, the table follows the current instructor; unlinked, it shows the rows of all
// instructors.
void ETbFra::LinkToMaster(bool link) {
    if (link)
        Dat::ConnectToMaster(DataSet(), "OvuID", DataDmNeighbour().DsOvu(), "OvuID");
    else
        Dat::ConnectToMaster(DataSet(), "OvuID", nullptr, "");
}

void ETbFra::OnNewRecord(TDataSet*) {
    DateField->SetAsDateTime(Date());
}

void ETbFra::BroadcastChange() {
    DataNetNeighbour().NotifyTableChanged('F', SIDField->AsString());
}

bool ETbFra::SendNetRecord(bool byHand) {
    // A row held back by the option counts as dealt with: the result is true, so the caller does
    // not take it for a failed transfer.
    if (GetINOP(kNoMoneyTransfer)) return true;
    return BTbFra::SendNetRecord(byHand);
}

// ---------------------------------------------------------------------------------------------- expenses

BTbExp::BTbExp(bool events) : TPeriodTable("Expenses", "Expenses") {
    SetOptions(1, events, 7, '$', 'E');
}

void BTbExp::DefineFields() {
    TDataSet* ds = DataSet();
    DateField = New_TDateField(fkData, ds, "ExpDate", "Date", "");
    ScheduleName = New_TStringField(fkData, ds, "ScheduleName", "Schedule Name", 50);
    SIDField = New_TStringField(fkData, ds, "SID", "Expense ID", 29);
    CounterField = New_TIntegerField(fkData, ds, "Counter", " Counter", 0, 0);
    VERField = New_TIntegerField(fkData, ds, "VER", "Record Version", 0, 0);
    Expense = New_TPickField(fkData, ds, "Expense", "Expense", 84, "Petrol;Franchise;Insurance;Road Tax;MOT",
                             "Expense", true);
    Amount = New_TSumMoneyField(fkData, ds, "Amount", "Amount", 0, 2000000000);
    CbSID = New_TStringField(fkData, ds, "CbSID", " Chargeback ID", 29);
    Amount->EnabledTotal = true;
    DefineIndexes();
}

void BTbExp::DefineIndexes() {
    Dat::AddIndexDefs(DataSet(), "Index1", "ExpDate;ScheduleName;SID", TIndexOptions{ixPrimary, ixUnique});
    Dat::AddIndexDefs(DataSet(), "IndexSID", "SID", TIndexOptions{});
}

// An expense row has no instructor field, so its owner is the diary's own instructor, whatever the
// row contains.
void BTbExp::GetNetOwner(AnsiString& account, AnsiString& ovuID) {
    const int own = DataDmNeighbour().InstructorNumber();
    account = DataDmNeighbour().GetInstructorAccount(own);
    ovuID = IntToStr(own);
}

void ETbExp::OnNewRecord(TDataSet*) {
    DateField->SetAsDateTime(Date());
}

void ETbExp::BroadcastChange() {
    DataNetNeighbour().NotifyTableChanged('E', SIDField->AsString());
}

bool ETbExp::SendNetRecord(bool byHand) {
    // Same rule as for Franchise: with the option set nothing is sent, yet the result is true.
    if (GetINOP(kNoMoneyTransfer)) return true;
    return BTbExp::SendNetRecord(byHand);
}

// ---------------------------------------------------------------------------------------------- schedule

BTbSch::BTbSch(bool events) : TAuditTable("Schedule", "Schedule") {
    SetOptions(0, events, 8, '$', 'S');
}

void BTbSch::DefineFields() {
    TDataSet* ds = DataSet();
    StaDate = New_TDateField(fkData, ds, "StaDate", "Start Date", "");
    SIDField = New_TStringField(fkData, ds, "SID", "Schedule ID", 29);
    CounterField = New_TIntegerField(fkData, ds, "Counter", " Counter", 0, 0);
    VERField = New_TIntegerField(fkData, ds, "VER", "Record Version", 0, 0);
    DateTill = New_TDateField(fkData, ds, "DateTill", "Run until", "");
    DateTillEnab = New_TBooleanField(fkData, ds, "DateTillEnab", "Run until enabled", "Yes;No");
    ScheduleName = New_TStringField(fkData, ds, "ScheduleName", "Schedule Name", 50);
    ScheduleDisab = New_TBooleanField(fkData, ds, "ScheduleDisab", "Schedule Disabled", "Yes;No");
    Interval = New_TEnumField(fkData, ds, "Interval", "Interval", "Daily;Weekly;Monthly");
    WeekDays = New_TSmallintField(fkData, ds, "WeekDays", "Week Days", 0, 0);
    Amount = New_TCurrencyField(fkData, ds, "Amount", "Amount", 0, 2000000000);
    PayMethod = New_TPickField(fkData, ds, "PayMethod", "Payment Method", 20, kPayMethods, "PayMethod", true);
    // Stored by position: 0 is Franchise, 1 is Expenses. OnNewRecord relies on this order when it
    // presets 1.
    Account = New_TEnumField(fkData, ds, "Account", "Account", "Franchise;Expenses");
    PayerID = New_TIntegerField(fkData, ds, "PayerID", "Payer ID", 0, 0);
    PayerName = New_TStringField(fkData, ds, "PayerName", "Payer Name", 41);
    LastJobDate = New_TDateField(fkData, ds, "LastJobDate", "Last Job Date", "");
    DefineIndexes();
}

void BTbSch::DefineIndexes() {
    Dat::AddIndexDefs(DataSet(), "Index1", "StaDate;SID", TIndexOptions{ixPrimary, ixUnique});
}

void BTbSch::PrintRecord(TPrintStrings* report, char flag) {
    PrintRecordFirst(*this, report, flag, "ScheduleName");
}

void ETbSch::BeforePost(TDataSet* dataSet) {
    BTbSch::BeforePost(dataSet);
    // An unnamed schedule is named after its SID. The prefix has 13 characters and the SID at most
    // 29, so the 42 together fit the 50 of the field.
    Dat::DefValueIfEmpty(ScheduleName, "Schedule ID: " + SIDField->AsString());
}

void ETbSch::OnNewRecord(TDataSet*) {
    // 1 selects Expenses in the Account list, so a new schedule books there unless the user
    // changes it.
    Account->SetAsInteger(1);
    StaDate->SetAsDateTime(Date());
    WeekDays->SetAsInteger(1);
    PayMethod->SetAsString("Cash");
}

void ETbSch::BroadcastChange() {
    DataNetNeighbour().NotifyTableChanged('S', SIDField->AsString());
}
