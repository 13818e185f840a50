// The invoice operations: the invoice windows' views and a pupil's totals, the prepaid money that pays a
// new booking, top-up and holding invoices, refunds linked to the invoice they refund, cash invoices, and
// the lesson menu's invoice and refund commands.

#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "data/dat.h"
#include "data/dm_data.h"
#include "data/dm_session.h"
#include "data/dm_tabfun.h"
#include "data/druid.h"
#include "engine/access/vantor_params.h"
#include "engine/access/vantor_query.h"
#include "face/pops.h"
#include "foundation/fn_install.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_money.h"
#include "foundation/fn_settings.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/controls.h"
#include "shell/codeprint.h"
#include "shell/diary_seam.h"
#include "shell/money_seam.h"

std::function<void(TDataSet* invoice)> BeforeRefundLink;

namespace {

AnsiString MessageOf(const std::exception& e) {
    if (auto* x = dynamic_cast<const Exception*>(&e)) return x->Message();
    return e.what();
}

void RepaintDiary() {
    if (auto* control = dynamic_cast<TControl*>(DM ? DM->Diary : nullptr)) control->Invalidate();
}

void ReloadWeek() {
    if (DM && DM->Diary) DM->Diary->LoadWeekData();
}

// The money used from invoices: the sum of the charges of the Groups rows each one pays, by one query
// prepared once and run again per invoice.
class TUsedMoney {
public:
    Currency Of(const AnsiString& invSID) {
        if (!fQuery) {
            TStringList sql;
            sql.Add("select sum(Charge) as Used from Groups where InvSID=:InvSID");
            fQuery.reset(Dat::QueryCreate(nullptr, TDM_Base::GetDatabaseType(), sql));
            if (!fQuery) return Currency();
            Dat::SetSessionName(fQuery.get(), SESN->GetSessionName());
            Dat::SetDatabaseName(fQuery.get(), SESN->GetDatabaseName());
            fQuery->Prepare();
        }
        fQuery->Close();
        fQuery->Params().Items(0)->SetAsString(invSID);
        fQuery->Open();
        TField* used = fQuery->FieldByName("Used");
        return used->IsNull() ? Currency() : used->AsCurrency();
    }

private:
    std::unique_ptr<TVANTORQuery> fQuery;
};

// One invoice of a pupil as the prepaid search reads it. A refund linked to one of the pupil's prepaid
// invoices is money gone from that invoice, whatever the refund's date: it counts as used from it.
struct TPrepaidInvoice {
    AnsiString SID, Link;
    int Kind = 0;
    TDateTime Date = 0;
    bool Dated = false;  // dated for the booking (on or before it, or any date with the backdate option)
    bool Linked = false; // a refund counted against the prepaid invoice it refunds
    Currency Amount, Rate, Used, Refunded;
    Currency Left() const { return Amount - Used - Refunded; }
};

} // namespace

// ---------------------------------------------------------------------------------------------- views

void OTbInv::ClearFilterAndRange() {
    TDataSet* ds = DataSet();
    ds->SetFiltered(false);
    ds->SetFilter(AnsiString());
    Dat::CancelRange(ds);
}

void OTbInv::ResetView() {
    ClearFilterAndRange();
    Dat::SetIndexName(DataSet(), AnsiString());
}

void OTbInv::SetPupilRange(const AnsiString& pupSID) {
    ClearFilterAndRange();
    TDataSet* ds = DataSet();
    Dat::SetIndexName(ds, AnsiString());
    Dat::SetRange(ds, {Variant(pupSID)}, {Variant(pupSID)});
    CalculateTotals();
}

void OTbInv::ShowAllInvoices() {
    ClearFilterAndRange();
    Dat::SetIndexName(DataSet(), "AllIndex");
    CalculateTotals();
}

int OTbInv::CountPupilInvoices(const AnsiString& pupSID) {
    SetPupilRange(pupSID);
    const int count = DataSet()->IsEmpty() ? 0 : DataSet()->RecordCount();
    ResetView();
    if (TbPup) TbPup->LocateSID(pupSID);
    return count;
}

Currency OTbInv::MoneyUsed(const AnsiString& invSID) {
    return TUsedMoney().Of(invSID);
}

int OTbInv::GetPupilInvoiceTotals(const AnsiString& pupSID, AnsiString& total, AnsiString& remaining) {
    SetPupilRange(pupSID);
    TDataSet* ds = DataSet();
    const int count = ds->IsEmpty() ? 0 : ds->RecordCount();
    total = Amount->GetSumStr();
    if (count > 0) {
        TUsedMoney used;
        Currency spent;
        for (ds->First(); !ds->Eof(); ds->Next()) spent += used.Of(SIDField->AsString());
        remaining = ValToMoney(Amount->Sum() - spent);
        if (TbPup) TbPup->LocateSID(pupSID);
    } else {
        remaining = ValToMoney(Currency());
    }
    ResetView();
    return count;
}

// ---------------------------------------------------------------------------------------------- prepaid money

bool OTbInv::ApplyPrepaidInvoice(TBooking& booking, bool interactive, TPrepaidPlan* plan) {
    TDataSet* ds = DataSet();
    const bool held = Dat::HoltCalculation(ds, true);
    booking.PayKind = 0;
    booking.InvSID.clear();
    if (plan) plan->TopUpChoice = 0;
    bool answer = false;
    std::vector<TPrepaidInvoice> invoices;
    try {
        ClearFilterAndRange();
        Dat::SetIndexName(ds, AnsiString());
        Dat::SetRange(ds, {Variant(booking.PupSID)}, {Variant(booking.PupSID)});
        // The pupil's invoices in date order: those of a prepaid kind dated on or before the booking
        // (any date with the backdate option) hold the credit.
        const bool anyDate = GetAPLO(BackdateInvoice1);
        TUsedMoney used;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            const int kind = PayKind->AsInteger();
            if (kind < 1 || kind > 4) continue;
            TPrepaidInvoice invoice;
            invoice.SID = SIDField->AsString();
            invoice.Link = RfndL->AsString();
            invoice.Kind = kind;
            invoice.Date = DateField->AsDateTime();
            invoice.Dated = anyDate || std::floor(invoice.Date) <= std::floor(booking.LsnDate);
            invoice.Amount = Amount->AsCurrency();
            invoice.Rate = Rate->AsCurrency();
            // Money is never counted as used from a refund.
            if (kind != 4 && invoice.Dated) invoice.Used = used.Of(invoice.SID);
            if (plan && invoice.Dated) {
                const auto planned = plan->Used.find(invoice.SID);
                if (planned != plan->Used.end()) invoice.Used += planned->second;
            }
            invoices.push_back(invoice);
        }
        // A refund of one of these prepaid invoices takes its money from that invoice: the invoice pays no
        // lesson with what was paid back, and the refund is not taken a second time from the others.
        for (TPrepaidInvoice& refund : invoices) {
            if (refund.Kind != 4 || refund.Link.empty()) continue;
            for (TPrepaidInvoice& refunded : invoices)
                if (refunded.Kind != 4 && refunded.SID == refund.Link) {
                    refunded.Refunded += refund.Amount.Abs();
                    refund.Linked = true;
                    break;
                }
        }
        Currency amounts, spent;
        for (const TPrepaidInvoice& invoice : invoices) {
            if (!invoice.Dated || invoice.Linked) continue;
            amounts += invoice.Amount;
            if (invoice.Kind != 4) spent += invoice.Used + invoice.Refunded;
        }
        const Currency balance = amounts.RoundHalfEven(2) - spent.RoundHalfEven(2);
        const TPrepaidInvoice* payer = nullptr;
        if (balance > Currency())
            for (const TPrepaidInvoice& invoice : invoices)
                if (invoice.Dated && invoice.Kind <= 3 && invoice.Left() > Currency()) {
                    payer = &invoice;
                    break;
                }
        if (payer) {
            Currency charge;
            if (booking.TestCentre.empty()) {
                booking.HourRate = payer->Rate;
                charge = TheFee(booking.HourRate, booking.Dura);
            } else {
                charge = TbPup->GetLessonFee(booking.PupSID, booking.LsnDate);
                booking.HourRate = ::HourRate(charge, booking.Dura).Truncate(3);
            }
            booking.InvSID = payer->SID;
            booking.Balance = balance.Truncate(3);
            booking.InvDate = payer->Date;
            booking.PayKind = Word(payer->Kind);
            booking.Charge = charge.Truncate(3);
            if (booking.Balance >= booking.Charge) {
                answer = true;
            } else if (interactive) {
                AnsiString method;
                const int choice = MoneyNeighbour().AskFundPayment(booking, method);
                if (choice == 1 || choice == 2) {
                    const Currency amount = booking.Charge - booking.Balance;
                    if (plan) {
                        // A plan makes no invoice: the invoice comes when the planned booking is written.
                        plan->TopUpChoice = choice;
                        plan->TopUpAmount = amount;
                        plan->TopUpMethod = method;
                        booking.Balance += amount;
                    } else if (!CreateTopUpInvoice(booking.InvSID, booking.PupSID, Date(), amount, method, choice)
                                    .empty()) {
                        booking.Balance += amount;
                    }
                }
                answer = true;
            }
        }
    } catch (...) {
        ClearFilterAndRange();
        Dat::HoltCalculation(ds, held);
        throw;
    }
    ClearFilterAndRange();
    Dat::HoltCalculation(ds, held);
    return answer;
}

AnsiString OTbInv::CreateTopUpInvoice(const AnsiString& toppedSID, const AnsiString& pupSID, TDateTime date,
                                      Currency amount, const AnsiString& method, int choice) {
    Currency rate;
    if (TbPup && TbPup->LocateSID(pupSID)) rate = TbPup->GetLessonRate(date);
    AnsiString key;
    try {
        if (AppendWithID(key, false) == 0) return AnsiString();
        PupSID->SetAsString(pupSID);
        DateField->SetAsDateTime(date);
        AllocOVU->SetAsInteger(TbOvu ? TbOvu->OvuID->AsInteger() : 0);
        PayKind->SetAsInteger(choice == 2 ? 3 : 2);
        PayMethod->SetAsString(method);
        Hours->SetAsInteger(DurationFromFee(rate, amount));
        Rate->SetAsCurrency(rate);
        Amount->SetAsCurrency(amount);
        if (!toppedSID.empty()) MemoField->SetAsString("Top-up for Invoice No. " + TDruid::SIDToDisplayNumber(toppedSID));
        if (Post(false)) return key;
        Dat::Cancel(DataSet());
        return AnsiString();
    } catch (const std::exception& e) {
        Dat::Cancel(DataSet());
        Dat::Cancel(DataSet());
        ErrorMsg(MessageOf(e));
        return AnsiString();
    }
}

// ---------------------------------------------------------------------------------------------- refunds

namespace {

// A table's filter switched off for the object's life and back on afterwards: rows a window's filter hides
// can be found and written meanwhile.
class TFilterAside {
public:
    explicit TFilterAside(TDataSet* ds) : fDataSet(ds), fFiltered(ds && ds->Filtered()) {
        if (fFiltered) fDataSet->SetFiltered(false);
    }
    ~TFilterAside() {
        if (!fFiltered) return;
        try {
            fDataSet->SetFiltered(true);
        } catch (const std::exception&) {
        }
    }
    TFilterAside(const TFilterAside&) = delete;
    TFilterAside& operator=(const TFilterAside&) = delete;

private:
    TDataSet* fDataSet;
    bool fFiltered;
};

// The table's bulk flag set for the object's life: its posts keep their change records for the caller.
class TBulkFlag {
public:
    explicit TBulkFlag(TTableBase* table) : fTable(table), fWas(table->InBulkUpdate()) { table->SetBulkUpdateFlag(true); }
    ~TBulkFlag() { fTable->SetBulkUpdateFlag(fWas); }
    TBulkFlag(const TBulkFlag&) = delete;
    TBulkFlag& operator=(const TBulkFlag&) = delete;

private:
    TTableBase* fTable;
    bool fWas;
};

} // namespace

void OTbInv::HoldChange(THeldChanges& held) {
    held.push_back({SIDField->AsString(), LastChangeRecord(), VERField ? IntToStr(VERField->AsInteger()) : AnsiString("0")});
}

bool OTbInv::PostRefundLink(const AnsiString& invSID, const AnsiString& linkSID, Currency amount, THeldChanges& held,
                            const std::function<void(TDataSet*)>& beforePost) {
    TDataSet* ds = DataSet();
    TFilterAside aside(ds);
    TBulkFlag bulk(this);
    if (!LocateSID(invSID)) {
        LastJixError = "Invoice not found";
        return false;
    }
    if (!Edit(true)) return false;
    const AnsiString recordBefore = LastChangeRecord();
    try {
        if (linkSID.empty()) {
            RfndL->Clear();
            RfndA->Clear();
        } else {
            RfndA->SetAsCurrency(amount);
            RfndL->SetAsString(linkSID);
        }
        if (beforePost) beforePost(ds);
    } catch (...) {
        Dat::Cancel(ds);
        throw;
    }
    if (!Post(true)) {
        Dat::Cancel(ds);
        return false;
    }
    // A post that changed nothing wrote no audit record, and so has no change record to send.
    if (LastChangeRecord() != recordBefore) HoldChange(held);
    return true;
}

bool OTbInv::DeleteInvoiceRow(const AnsiString& sid) {
    TFilterAside aside(DataSet());
    if (!LocateSID(sid)) {
        LastJixError = "Invoice not found";
        return false;
    }
    return Delete(true);
}

void OTbInv::SendHeldChanges(const THeldChanges& held) {
    if (held.empty()) return;
    {
        TFilterAside aside(DataSet());
        for (const THeldChange& change : held)
            if (LocateSID(change.SID)) SaveNetRecord(change.SID, change.Record, change.Version);
    }
    BroadcastChange();
}

AnsiString OTbInv::CreateRefund(const AnsiString& invSID, const AnsiString& method, TDateTime date, Currency amount) {
    // A refund pays money back: an amount of nothing or less would be stored as a charge.
    if (amount <= Currency()) {
        LastJixError = Format("Cannot refund %s: the refund amount must be above zero", {ValToMoney(amount)});
        return AnsiString();
    }
    if (!LocateSID(invSID)) return AnsiString();
    if (!RfndL->AsString().empty() &&
        !AskYN("This invoice already has been refunded. Are you sure you want to refund it again?"))
        return AnsiString();
    const AnsiString pupSID = PupSID->AsString();
    const int allocOVU = AllocOVU->AsInteger();
    const Currency refunded = Amount->AsCurrency();
    // Keeps the edit watch from saving the held invoice meanwhile.
    struct TSyncRunning {
        TSyncRunning() {
            if (DM) DM->SyncRunning = true;
        }
        ~TSyncRunning() {
            if (DM) DM->SyncRunning = false;
        }
    } syncRunning;
    TRecordLock lock(SIDField);
    if (!lock.rIsLocked()) return AnsiString();
    // The refund and its link to the invoice are written together or not at all: a refund row that
    // posted without its link would pay money back without the invoice knowing. Both go through this
    // table object, each with its audit record; their change records are sent once both are stored.
    TDiaryTransaction transaction({this});
    if (!transaction.Started()) {
        lock.Unlock();
        ErrorMsg(LastJixError);
        return AnsiString();
    }
    AnsiString key;
    bool posted = false;
    THeldChanges held;
    try {
        TBulkFlag bulk(this);
        if (AppendWithID(key, false) != 0) {
            PupSID->SetAsString(pupSID);
            AllocOVU->SetAsInteger(allocOVU);
            DateField->SetAsDateTime(date);
            PayKind->SetAsInteger(4);
            PayMethod->SetAsString(method);
            Amount->SetAsCurrency(-amount);
            RfndA->SetAsCurrency(refunded);
            RfndL->SetAsString(invSID);
            posted = Post(false);
            if (posted)
                HoldChange(held);
            else
                Dat::Cancel(DataSet());
        }
    } catch (const std::exception& e) {
        lock.Unlock();
        Dat::Cancel(DataSet());
        Dat::Cancel(DataSet());
        transaction.Rollback();
        ErrorMsg(MessageOf(e));
        return AnsiString();
    }
    bool linked = false;
    if (posted) {
        // The invoice's record lock gives way to the table object's own edit; the transaction keeps other
        // computers from writing the table until the pair is stored.
        lock.Unlock();
        LastJixError.clear();
        try {
            linked = PostRefundLink(invSID, key, amount, held, BeforeRefundLink);
        } catch (const std::exception& e) {
            LastJixError = MessageOf(e);
        }
        if (linked)
            linked = transaction.Commit();
        else
            transaction.Rollback();
        if (!linked)
            ErrorMsg(FmtECode("DMT-2410", "The refund could not be linked to its invoice and has not been made.\r" +
                                              LastJixError));
    } else {
        lock.Unlock();
        transaction.Rollback();
    }
    if (!linked) return AnsiString();
    Refresh();
    SendHeldChanges(held);
    LocateSID(key);
    return key;
}

// ---------------------------------------------------------------------------------------------- cash invoices

AnsiString OTbInv::CreateCashInvoice(const AnsiString& pupSID, int minutes, TDateTime date, Currency rate,
                                     Currency amount, bool showMessage) {
    if (amount <= Currency()) {
        LastJixError = Format("Cannot create an invoice for %s amount", {ValToMoney(amount)});
        if (showMessage) Exclaim(LastJixError);
        return AnsiString();
    }
    if (TbPup) TbPup->LocateSID(pupSID);
    AnsiString key;
    if (AppendWithID(key, true) == 0) return AnsiString();
    PupSID->SetAsString(pupSID);
    DateField->SetAsDateTime(date);
    AllocOVU->SetAsInteger(TbOvu ? TbOvu->OvuID->AsInteger() : 0);
    PayKind->SetAsInteger(0);
    PayMethod->SetAsString("Cash");
    Hours->SetAsInteger(minutes);
    Rate->SetAsCurrency(rate);
    Amount->SetAsCurrency(amount);
    Paid->SetAsInteger(1);
    PaidDate->SetAsDateTime(Date());
    if (Post(true)) return key;
    Dat::Cancel(DataSet());
    return AnsiString();
}

bool OTbInv::CheckLessonInvoiceable(const AnsiString& lessonSID, const AnsiString& groupSID) {
    if (!TbGrp->Post(false)) return false;
    if (!TbLsn->LocateSID(lessonSID)) return false;
    if (TbLsn->IsDNB()) {
        Exclaim("Cannot create Invoice for DNB (Do Not Book)");
        return false;
    }
    if (TbGrp->DataSet()->IsEmpty()) {
        Exclaim("The lesson contains empty pupils list");
        return false;
    }
    return TbGrp->LocateSID(groupSID);
}

AnsiString OTbInv::MakeLessonInvoice() {
    if (!TbGrp->IFee->IsNull() && TbGrp->IFee->AsCurrency() != Currency()) {
        Exclaim("This booking has already been paid. To create an invoice, please set paid amount to zero.");
        TbLsn->GotoLessonAndEdit(TbGrp->LsnOvuID->AsInteger(), TbGrp->LsnSID->AsString());
        return AnsiString();
    }
    AnsiString key;
    {
        TAutoBusy busy(crHourGlass);
        if (!TbGrp->Edit(false)) return AnsiString();
        const Currency charge = TbGrp->Charge->AsCurrency();
        const int minutes = TbGrp->LsnDura->AsInteger();
        key = CreateCashInvoice(TbGrp->PupSID->AsString(), minutes, TbGrp->LsnDate->AsDateTime(),
                                ::HourRate(charge, minutes), charge, true);
        if (key.empty()) {
            Dat::Cancel(TbGrp->DataSet());
        } else {
            TbGrp->InvSID->SetAsString(key);
            if (TbGrp->Post(false)) {
                RepaintDiary();
                if (HW)
                    HW->ShowHint(Format("Cash Invoice No. %s has been created", {TDruid::SIDToDisplayNumber(key)}),
                                 hsInfo, 0, false, false);
            } else {
                Dat::Cancel(TbGrp->DataSet());
                key.clear();
            }
        }
    }
    ReloadWeek();
    return key;
}

void OTbInv::InvoiceLesson(const AnsiString& lessonSID, const AnsiString& groupSID) {
    if (!CheckLessonInvoiceable(lessonSID, groupSID)) return;
    const AnsiString invSID = TbGrp->InvSID->AsString();
    if (!invSID.empty()) {
        if (AskYN("An invoice for this lesson already exists. Do you want to view the invoice?"))
            MoneyNeighbour().ShowInvoice(invSID);
        return;
    }
    if (TbGrp->Charge->AsCurrency() <= Currency()) {
        Exclaim("Cannot assign an invoice to the lesson with zero charge");
        return;
    }
    if (Installation.Role == irSchool)
        Exclaim("Driving Schools are recommended to use Holding Invoices.\rPrepaid, Cash and Top-up Invoices are "
                "reserved for instructors.");
    else if (Ask("Create a Cash Invoice for the selected lesson?"))
        MakeLessonInvoice();
}

void OTbInv::RefundLessonInvoice(const AnsiString& lessonSID, const AnsiString& groupSID) {
    if (!CheckLessonInvoiceable(lessonSID, groupSID)) return;
    const AnsiString invSID = TbGrp->InvSID->AsString();
    if (!invSID.empty()) {
        if (LocateSID(invSID) && !RfndA->IsNull() && RfndA->AsCurrency() != Currency()) {
            Inform(Format("This invoice already has a refund of %s", {RfndA->DisplayText()}));
            return;
        }
        if (MoneyNeighbour().RefundInvoice(DM, invSID)) ReloadWeek();
        return;
    }
    if (Installation.Role == irSchool) {
        Exclaim("Driving Schools can refund Holding Invoices only");
        return;
    }
    if (!Ask("There is no invoice for this lesson. Click OK to create a Cash Invoice and then Refund")) return;
    const AnsiString key = MakeLessonInvoice();
    if (!key.empty() && MoneyNeighbour().RefundInvoice(DM, key)) ReloadWeek();
}
