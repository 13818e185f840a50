/*
 * Gathers one pupil's invoices and lessons into a temporary table on disk and sums them. The
 * constructor names the file, defines the fields, creates and opens the table and then fills it;
 * the destructor closes and deletes it. Filling reads the invoices first, because a lesson row
 * takes its payment kind from the invoice it belongs to. Both sorts of row share the same fields
 * and are told apart by RecIsInvoice, 0 for an invoice and 1 for a lesson, which also decides how
 * the kind and the payment are worded.
 */
#include "money/balancesheet_table.h"

#include <algorithm>
#include <map>

#include "data/dat.h"
#include "data/dat_factories.h"
#include "data/dat_sum.h"
#include "data/dm_diary.h"
#include "foundation/fn_money.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "shell/codeprint.h"
#include "shell/dlg_progress.h"

namespace {
// A lesson row without a known invoice.
constexpr int NoInvoice = 5;
// Indexed by the PayKind value of a lesson row, so the blanks at 3 and 4 must stay to keep
// NoInvoice on the last entry.
const char* const LessonKinds[] = {"Cash Invoice", "Prepaid", "Holding", "", "", "Cash"};
const char* const InvoiceKinds[] = {"Cash", "Prepaid", "Prepaid/Holding", "Top-up", "Refund"};

// Money from a field as the fill adds it: rounded to four decimals.
Currency MoneyOf(TField* f) { return f->IsNull() ? Currency() : f->AsCurrency(); }
} // namespace

// If the table cannot be created or opened, the object still exists with an inactive data set,
// which is why its users test Active() first.
QBalanceSheet::QBalanceSheet(TComponent* owner, const AnsiString& pupSID) : TDataSource(owner) {
    TAutoBusy busy;
    fTable = Dat::SumTableCreate(this, dtVANTOR);
    AnsiString folder;
    Dat::GetPrivateDir(folder);
    folder = AddSlash(folder);
    fFileName = folder + "BalanceSheet.dat";
    // Several sheets can be open at once, each with its own table, so the name must not be taken
    // already. The table name below is cut from fFileName after this call.
    GetUniqueFileName(fFileName, false);
    Dat::SetSessionName(fTable, "");
    Dat::SetDatabaseName(fTable, folder);
    Dat::SetTableName(fTable, ExtractFileName(fFileName));
    SetDataSet(fTable);
    DefineTable();
    try {
        if (Dat::CreateTable(fTable, 1, 0, "") && Dat::Open(fTable)) {
            // Totals are off and the rows go into one transaction while the table is filled, so
            // nothing is added up again after each Post; etAuto comes back once the cursor is on
            // the first row.
            Dat::EnabledTotals(fTable, etDisabled);
            Dat::StartTransaction(fTable);
            Fill(pupSID);
            Dat::CommitTransaction(fTable);
            fTable->First();
            Dat::EnabledTotals(fTable, etAuto);
        }
    } catch (const std::exception& e) {
        Application->ShowException(e);
    }
}

// The data set is detached first, so nothing attached to this source still reads the table, which
// has to be closed before its file can be deleted.
QBalanceSheet::~QBalanceSheet() {
    SetDataSet(nullptr);
    if (fTable) {
        fTable->Close();
        Dat::DeleteTable(fTable);
    }
}

// Runs before CreateTable, which needs the fields and the index. The OnGetText handlers change the
// wording alone; the stored numbers remain as Fill wrote them.
void QBalanceSheet::DefineTable() {
    TDataSet* ds = fTable;
    BalanceDate = New_TDateField(fkData, ds, "BalanceDate", "Date", "");
    SID = New_TStringField(fkData, ds, "SID", "Invoice ID", 29);
    AutoID = New_TAutoIncField(fkData, ds, "AutoID", "AutoID");
    RecIsInvoice = New_TSmallintField(fkData, ds, "RecIsInvoice", "Type", 0, 0);
    RecIsInvoice->SetAlignment(taLeftJustify);
    // Shown as "Invoice" or "Lesson": a number's width would leave the last column too narrow for its title.
    RecIsInvoice->SetDisplayWidth(7);
    LsnTime = New_THMTimeField(fkData, ds, "LsnTime", "Time", 0, 0);
    LsnOvuID = New_TIntegerField(fkData, ds, "LsnOvuID", "Instructor No.", 0, 0);
    LsnSID = New_TStringField(fkData, ds, "LsnSID", "Lesson ID", 29);
    PayKind = New_TEnumField(fkData, ds, "PayKind", "Transaction", "Cash;Prepaid;Prepaid/Holding;Top-up;Refund");
    Hours = New_TSumHMTimeField(fkData, ds, "Hours", "Hours");
    LsnDura = New_TSumHMTimeField(fkData, ds, "LsnDura", "Duration");
    Charge = New_TSumMoneyField(fkData, ds, "Charge", "Charge", 0, 0);
    IFee = New_TSumMoneyField(fkData, ds, "IFee", "Received Payment", 0, 0);
    Amount = New_TSumMoneyField(fkData, ds, "Amount", "Amount", 0, 0);
    Hours->SetAlignment(taCenter);
    LsnDura->SetAlignment(taCenter);
    Hours->EnabledTotal = true;
    LsnDura->EnabledTotal = true;
    for (TSumMoneyField* f : {Charge, IFee, Amount}) f->EnabledTotal = true;
    // Rows are ordered by date. AutoID makes the key unique, as several lessons on one day can
    // share an invoice or have none.
    Dat::AddIndexDefs(ds, "Index1", "BalanceDate;SID;AutoID", TIndexOptions{ixPrimary, ixUnique});

    RecIsInvoice->OnGetText = [](TField* f, AnsiString& text, bool) { text = f->AsInteger() == 0 ? "Invoice" : "Lesson"; };
    // Reads RecIsInvoice of the same row to choose the list: kind 1 is "Prepaid" in both, but kind
    // 2 is "Holding" for a lesson and "Prepaid/Holding" for an invoice. A value outside the list
    // shows as blank.
    PayKind->OnGetText = [this](TField* f, AnsiString& text, bool) {
        const int kind = f->AsInteger();
        text.clear();
        if (RecIsInvoice->AsInteger() != 0) {
            if (kind >= 0 && kind <= NoInvoice) text = LessonKinds[kind];
        } else if (kind >= 0 && kind < 5) {
            text = InvoiceKinds[kind];
        }
    };
    auto money = [](TField* f, AnsiString& text, bool) {
        const Currency v = f->AsCurrency();
        text = v == Currency() ? AnsiString() : ValToMoney(v);
    };
    Charge->OnGetText = money;
    Amount->OnGetText = money;
    // A lesson with kind NoInvoice shows its fee, or "Unpaid" at 0. One with a known invoice shows
    // a fee of 25 in brackets, as Fill leaves it out of CashPaid, and nothing at 0.
    IFee->OnGetText = [this](TField* f, AnsiString& text, bool) {
        const Currency v = f->AsCurrency();
        if (RecIsInvoice->AsInteger() == 0)
            text = v == Currency() ? AnsiString() : ValToMoney(v);
        else if (PayKind->AsInteger() == NoInvoice)
            text = v > Currency() ? ValToMoney(v) : AnsiString("Unpaid");
        else
            text = v > Currency() ? "(" + ValToMoney(v) + ")" : AnsiString();
    };
}

void QBalanceSheet::ResetTotals() {
    BookedMinutes = PrepaidMinutes = 0;
    TotalCharge = CashPaid = InvoicedAmount = CashCharge = PrepaidCharge = CashBalance = PrepaidBalance = Currency();
}

// Goes through both whole tables and keeps the pupil's records, adding to the sums as each row is
// posted. The balances are worked out once, at the end.
void QBalanceSheet::Fill(const AnsiString& pupSID) {
    BTbInv inv(false);
    BTbGrp grp(false);
    std::map<AnsiString, int> kinds; // the pupil's invoice keys with their kinds
    ResetTotals();
    bool progress = false;
    try {
        if (inv.Open(true, "") && grp.Open(true, "")) {
            TDataSet *invs = inv.DataSet(), *grps = grp.DataSet();
            const int n = invs->RecordCount() + grps->RecordCount();
            // The range is larger than the number of records, by a third and at least 3: 90
            // records give 120, 6 give 9. The loops therefore never fill it.
            MakeProgress("Balance Sheet", "Searching...", n + std::max(3, n / 3));
            progress = true;
            for (invs->First(); !invs->Eof(); invs->Next()) {
                if (inv.PupSID->AsString() == pupSID) {
                    kinds[inv.SIDField->AsString()] = inv.PayKind->AsInteger();
                    fTable->Append();
                    BalanceDate->SetAsDateTime(inv.DateField->AsDateTime());
                    SID->SetAsString(inv.SIDField->AsString());
                    RecIsInvoice->SetAsInteger(0);
                    if (!inv.AllocOVU->IsNull()) LsnOvuID->SetAsInteger(inv.AllocOVU->AsInteger());
                    PayKind->SetAsInteger(inv.PayKind->AsInteger());
                    Hours->SetAsInteger(inv.Hours->AsInteger());
                    Amount->SetAsCurrency(MoneyOf(inv.Amount));
                    fTable->Post();
                    PrepaidMinutes += inv.Hours->AsInteger();
                    InvoicedAmount += MoneyOf(inv.Amount);
                }
                StepProgress(1, false);
            }
            for (grps->First(); !grps->Eof(); grps->Next()) {
                if (grp.PupSID->AsString() == pupSID) {
                    const AnsiString key = grp.InvSID->AsString();
                    const auto known = kinds.find(key);
                    const Currency charge = MoneyOf(grp.Charge), fee = MoneyOf(grp.IFee);
                    fTable->Append();
                    BalanceDate->SetAsDateTime(grp.LsnDate->AsDateTime());
                    if (!key.empty()) SID->SetAsString(key);
                    RecIsInvoice->SetAsInteger(1);
                    LsnTime->SetAsInteger(grp.LsnTime->AsInteger());
                    LsnOvuID->SetAsInteger(grp.LsnOvuID->AsInteger());
                    LsnSID->SetAsString(grp.LsnSID->AsString());
                    // A key that is not among the pupil's invoices counts as no invoice for the
                    // kind shown, though the key itself is still stored in SID.
                    PayKind->SetAsInteger(key.empty() || known == kinds.end() ? NoInvoice : known->second);
                    LsnDura->SetAsInteger(grp.LsnDura->AsInteger());
                    Charge->SetAsCurrency(charge);
                    IFee->SetAsCurrency(fee);
                    fTable->Post();
                    BookedMinutes += grp.LsnDura->AsInteger();
                    TotalCharge += charge;
                    // The split goes by the key and not by the kind: a lesson with any invoice key
                    // is charged to the prepaid side, and its fee is added to no sum.
                    if (key.empty()) {
                        CashPaid += fee;
                        CashCharge += charge;
                    } else {
                        PrepaidCharge += charge;
                    }
                }
                StepProgress(1, false);
            }
        }
    } catch (const std::exception& e) {
        // An error between Append and Post leaves a half-filled row, which is dropped here; the
        // rows already posted stay, and the constructor goes on to commit them.
        if (fTable->State() == dsInsert) fTable->Cancel();
        Application->ShowException(e);
    }
    // Above 0 the pupil owes, below 0 has credit: lessons for 300 against invoices of 500 give
    // -200. After an error these cover what was added up before it.
    PrepaidBalance = PrepaidCharge - InvoicedAmount;
    CashBalance = CashCharge - CashPaid;
    inv.CloseTable();
    grp.CloseTable();
    // The progress window is ended just when it was begun, which does not happen if either table
    // failed to open.
    if (progress) EndProgress(150);
}
