/*
 * Builds a temporary cash flow table from four diary tables, and the data source that shows it.
 * The constructor names a file in the private folder, defines the fields and indexes, fills the
 * table inside one transaction with totals switched off, then commits and switches totals on. The
 * fill walks invoices before lesson rows, because the lesson pass needs the holding invoice keys
 * gathered by the invoice pass. A row is made by setting the shared field objects and then calling
 * KeepAppendRow. The running balance is not stored: it comes from the income field, which takes
 * the expenses field off.
 */
#include "money/cashflow_table.h"

#include <algorithm>

#include "data/dat.h"
#include "data/dat_factories.h"
#include "data/dat_sum.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "data/druid.h"
#include "foundation/fn_money.h"
#include "foundation/fn_numbers.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_strlists.h"
#include "foundation/fn_text.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/forms.h"
#include "shell/codeprint.h"
#include "shell/dlg_progress.h"

namespace {

// The position is the bit number of the kind counted from one, with the empty text at 0, so the
// order must follow TCashFlowKind. The column shows these texts through FormatKind.
const char* const KindTexts[] = {"",
                                 "Cash Invoice",
                                 "Prepaid Invoice",
                                 "Holding Invoice",
                                 "Top-up Invoice",
                                 "Refund Invoice",
                                 "Holding Fee (released)",
                                 "Holding Fee (received)",
                                 "Charged Fee",
                                 "Paid Fee",
                                 "Expenses",
                                 "Franchise"};

// Shortens text to the width of the field it goes into; shorter text comes back unchanged.
AnsiString CutTo(const AnsiString& text, int width) {
    return int(text.size()) > width ? text.substr(0, std::size_t(width)) : text;
}

AnsiString OvuLookup(int ovu) { return TbOvu ? TbOvu->LookupName(IntToStr(ovu)) : AnsiString(); }
AnsiString PupLookup(const AnsiString& key) { return TbPup ? TbPup->LookupName(key) : AnsiString(); }

// Looks a name up on the first request for its key and keeps the result, an empty name included,
// so an unknown key is not searched for again on each row. The reference stays good while other
// names are added, because unordered_map does not move its elements, but it ends when Fill clears
// the maps. The 41 matches the width of the OvuName and PupName fields.
template <class K> const AnsiString& CachedName(std::unordered_map<K, AnsiString>& cache, const K& key,
                                                 AnsiString (*lookup)(const K&)) {
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, CutTo(lookup(key), 41)).first;
    return it->second;
}
AnsiString OvuLookupByRef(const int& ovu) { return OvuLookup(ovu); }

// Every table object opened on the open diary with its totals held: the fill reads none of them, and
// the totals pass an opening runs would read the whole table. False (nothing read) when any of them fails
// to open.
template <class... T> bool OpenAll(T&... tables) {
    // The fold over && stops at the first table that fails, so later ones are not opened. For each
    // table the calculation is held between Open and Initialize, before anything moves through its
    // rows.
    return ((tables.Open(false, "") && (Dat::HoltCalculation(tables.DataSet(), true), tables.Initialize())) &&
            ...);
}

} // namespace

// A holding invoice has kind 4, whose highest bit is the third, so index 3 gives "Holding
// Invoice". The range check keeps a higher bit, such as 2048, from reading past the twelve texts.
AnsiString CashFlowKindLabel(int value) {
    int index = value <= 0 ? 0 : BitCount(DWord(value));
    if (index < 0 || index > 11) index = 0;
    return KindTexts[index];
}

// FlowOptions is a reference to the caller's array, not a copy, so that array must outlive every
// read of it through this object.
QCashFlow::QCashFlow(TComponent* owner, const TCashFlowOptions& options) : TDataSource(owner), FlowOptions(options) {
    TAutoBusy busy;
    for (const char* label : KindTexts) KindLabels.Add(label);
    fTable = Dat::SumTableCreate(this, dtVANTOR);
    AnsiString folder;
    Dat::GetPrivateDir(folder);
    folder = AddSlash(folder);
    fFileName = folder + "CashFlow.dat";
    // The name must be unique because the destructor deletes the table's files, and another
    // statement may have its own table in the same folder.
    GetUniqueFileName(fFileName, false);
    Dat::SetSessionName(fTable, "");
    Dat::SetDatabaseName(fTable, folder);
    Dat::SetTableName(fTable, ExtractFileName(fFileName));
    DefineTable();
    try {
        // When the table can't be created, the constructor leaves here and the source stays
        // without a dataset.
        if (!Dat::CreateTable(fTable, 1, 0, "")) return;
        if (Dat::Open(fTable)) {
            // Totals stay off until the rows are committed, so that they are worked out over the
            // finished table and not while rows are still being added.
            Dat::EnabledTotals(fTable, etDisabled);
            Dat::StartTransaction(fTable);
            // Nothing looks at the calculated balance of a row being made: it is not worked out again at
            // every field the fill sets.
            const bool autoCalc = fTable->AutoCalcFields();
            fTable->SetAutoCalcFields(false);
            // Fill catches its own standard exceptions, so after such a failure the lines below
            // still restore the automatic calculation, commit the rows made so far and end the
            // progress window.
            const bool progress = Fill();
            fTable->SetAutoCalcFields(autoCalc);
            auto finish = [this] {
                // The table is this object's own and is made anew for every statement: nothing reads it
                // after a crash, so its pages go to the files without waiting for the disk to hold them
                // (the waits were a good part of the fill's time).
                Dat::CommitTransaction(fTable, false);
                fTable->First();
                Dat::EnabledTotals(fTable, etAuto);
            };
            // The commit and the totals are done while the progress window runs its bar to the end.
            if (progress)
                EndProgress(150, finish);
            else
                finish();
        }
    } catch (const std::exception& e) {
        Application->ShowException(e);
    }
    SetDataSet(fTable);
}

// The dataset is detached first, so that controls bound to this source let go of it before the
// table closes. The table must be closed before its files are deleted.
QCashFlow::~QCashFlow() {
    SetDataSet(nullptr);
    if (fTable) {
        fTable->Close();
        Dat::DeleteTable(fTable);
    }
}

// Runs before CreateTable, which needs the fields and indexes in place. The string widths here are
// the limits the fill cuts its longer texts to: 41 for names, 512 for comments and 84 for
// descriptions. Change both together.
void QCashFlow::DefineTable() {
    TDataSet* ds = fTable;
    FlowDate = New_TDateField(fkData, ds, "FlowDate", "Date", "");
    SID = New_TStringField(fkData, ds, "SID", "Record ID", 29);
    AutoID = New_TAutoIncField(fkData, ds, "AutoID", "AutoID");
    OvuID = New_TIntegerField(fkData, ds, "OvuID", " Instructor No.", 0, 0);
    PupSID = New_TStringField(fkData, ds, "PupSID", " Pupil ID", 29);
    LsnSID = New_TStringField(fkData, ds, "LsnSID", " Lesson ID", 29);
    InvNumber = New_TStringField(fkData, ds, "InvNumber", "Invoice No.", 26);
    OvuName = New_TStringField(fkData, ds, "OvuName", "Instructor Name", 41);
    PupName = New_TStringField(fkData, ds, "PupName", "Pupil Name", 41);
    Comment = New_TStringField(fkData, ds, "Comment", "Comment", 512);
    PayKind = New_TEnumField(fkData, ds, "PayKind", "Payment Kind", "Cash;Prepaid;Prepaid/Holding;Top-up;Refund");
    Description = New_TStringField(fkData, ds, "Description", "Description", 84);
    Income = New_TBalanceMoneyField(fkData, ds, "Income", "Income");
    Expenses = New_TSumMoneyField(fkData, ds, "Expenses", "Expenses", 0, 0);
    Balance = New_TCurrencyField(fkCalculated, ds, "Balance", "Balance", -2000000000, 2000000000);
    Income->EnabledTotal = true;
    Expenses->EnabledTotal = true;
    // Each index ends in AutoID, which keeps rows with equal leading values apart. The primary
    // index is unique, and without AutoID two rows with the same date and record key would clash.
    Dat::AddIndexDefs(ds, "Index1", "FlowDate;SID;AutoID", TIndexOptions{ixPrimary, ixUnique, ixCaseInsensitive});
    Dat::AddIndexDefs(ds, "Index2", "OvuName;FlowDate;AutoID", TIndexOptions{ixCaseInsensitive});
    Dat::AddIndexDefs(ds, "Index3", "PupName;FlowDate;AutoID", TIndexOptions{ixCaseInsensitive});
    Dat::AddIndexDefs(ds, "Index4", "PayKind;FlowDate;AutoID", TIndexOptions{});

    // The stored kind is a bit value up to 1024, so its text is taken from CashFlowKindLabel by
    // way of this hook.
    PayKind->OnGetText = [this](TField* f, AnsiString& text, bool) { text = FormatKind(f); };
    Income->OnGetText = [](TField* f, AnsiString& text, bool) { text = FormatMoney(f); };
    Expenses->OnGetText = [](TField* f, AnsiString& text, bool) { text = FormatMoney(f); };
    // Balance holds no amount of its own to show; its text is asked from the income field for the
    // current row.
    Balance->OnGetText = [this](TField*, AnsiString& text, bool) { text = FormatBalance(); };
    // The income accumulates its own value; the row's expenses come off the running balance.
    Income->LessField = Expenses;
}

// An empty table has no current row to take a kind from, so the text is empty.
AnsiString QCashFlow::FormatKind(TField* field) const {
    if (!fTable || fTable->IsEmpty()) return AnsiString();
    return CashFlowKindLabel(field->AsInteger());
}

// Zero shows as blank, so a row displays an amount just in the column, income or expenses, that it
// fills.
AnsiString QCashFlow::FormatMoney(TField* field) {
    const Currency value = field->AsCurrency();
    return value == Currency() ? AnsiString() : ValToMoney(value);
}

AnsiString QCashFlow::FormatBalance() const { return Income->GetBalanceText(); }

// Uses the kept totals, which are on only after the constructor has finished the fill. Income of
// 500 and expenses of 120 give 380.
Currency QCashFlow::FinalBalance() const { return Income->Sum() - Expenses->Sum(); }

// Returns true once the progress window has been shown, even if an exception follows, since the
// caller must then end it.
bool QCashFlow::Fill() {
    BTbInv inv(false);
    BTbGrp grp(false);
    BTbExp exp(false);
    BTbFra fra(false);
    fHoldingKeys = std::make_unique<TUniqList>();
    bool progress = false;
    try {
        if (OpenAll(inv, grp, exp, fra)) {
            TDataSet *invs = inv.DataSet(), *grps = grp.DataSet(), *exps = exp.DataSet(), *fras = fra.DataSet();
            const int n = invs->RecordCount() + grps->RecordCount() + exps->RecordCount() + fras->RecordCount();
            // The extra third leaves room on the bar for the commit and totals: 900 records give a
            // length of 1200, and 6 records give 9 because of the minimum of 3.
            MakeProgress("Cash Flow", "Searching...", n + std::max(3, n / 3));
            progress = true;
            // The rows are kept and written to the table a batch at a time.
            fTable->BeginAppendRows();

            for (invs->First(); !invs->Eof(); invs->Next()) {
                const int kind = inv.PayKind->AsInteger();
                if (kind == 0 || kind == 1 || kind == 3) {
                    if (FlowOptions[OvuInvoices]) AddInvoiceRow(inv, kind);
                } else if (kind == 2) {
                    // The key is kept even when holding invoices are not shown or this one makes
                    // no row, because AddReleasedFeeRow recognises its lesson rows by it.
                    fHoldingKeys->Add(inv.SIDField->AsString());
                    if (FlowOptions[SchoolInvoices]) AddInvoiceRow(inv, kind);
                } else if (kind == 4) {
                    // The link and the record's own key are read first, because the search below
                    // moves the very cursor this loop walks with.
                    const AnsiString link = inv.RfndL->AsString(), own = inv.SIDField->AsString();
                    if (!link.empty() && inv.LocateSID(link)) {
                        const int refunded = inv.PayKind->AsInteger();
                        // A refund follows the group of the invoice it refunds. One that refunds a
                        // holding invoice is left out when SchoolInvoices is 0, even if
                        // RefundInvoices is 1.
                        const bool qualifies = (FlowOptions[SchoolInvoices] && refunded == 2) ||
                                               (FlowOptions[OvuInvoices] && refunded != 2);
                        // Goes back to the refund before its fields are read and before Next;
                        // otherwise the row would be made from the refunded invoice and the loop
                        // would go on from there.
                        inv.LocateSID(own);
                        if (qualifies && FlowOptions[RefundInvoices]) AddInvoiceRow(inv, kind);
                    }
                }
                StepProgress(1, false);
            }

            for (grps->First(); !grps->Eof(); grps->Next()) {
                bool claimed = false;
                if (FlowOptions[ReleasedFees] != 0) claimed = AddReleasedFeeRow(grp);
                // A lesson row claimed by a holding invoice is never tried as a plain lesson fee.
                // With ReleasedFees at 0 nothing is claimed, but AddLessonFeeRow itself turns away
                // rows that carry an invoice key.
                if (!claimed && (FlowOptions[LessonCharges] || FlowOptions[LessonPayments])) AddLessonFeeRow(grp);
                StepProgress(1, false);
            }

            if (FlowOptions[ExpenseRows])
                for (exps->First(); !exps->Eof(); exps->Next()) {
                    AddExpenseRow(exp);
                    StepProgress(1, false);
                }
            if (FlowOptions[FranchiseRows] != 0)
                for (fras->First(); !fras->Eof(); fras->Next()) {
                    AddFranchiseRow(fra);
                    StepProgress(1, false);
                }
            fTable->EndAppendRows();
        }
    } catch (const std::exception& e) {
        // The rows made before the failure stay in the table; the one being made is dropped.
        try {
            fTable->EndAppendRows();
        } catch (const std::exception& again) {
            Application->ShowException(again);
        }
        Application->ShowException(e);
    }
    // Runs after success, a failed opening or a caught exception alike. The keys and names are
    // dropped next, as they serve one fill only.
    for (TTableBase* t : std::initializer_list<TTableBase*>{&inv, &grp, &exp, &fra}) t->CloseTable();
    fHoldingKeys.reset();
    fOvuNames.clear();
    fPupNames.clear();
    return progress;
}

const AnsiString& QCashFlow::OvuName41(int ovu) { return CachedName(fOvuNames, ovu, &OvuLookupByRef); }
const AnsiString& QCashFlow::PupName41(const AnsiString& key) { return CachedName(fPupNames, key, &PupLookup); }

// Status 2 is left out whatever the options say, and status 0 needs UnpaidInvoices. The diary kind
// becomes a bit, so kind 3 is stored as 8, cfkTopup. The amount keeps the sign it has in the
// invoice, for refunds too. Only the first line of the memo is taken.
void QCashFlow::AddInvoiceRow(BTbInv& inv, int kind) {
    const int status = inv.Paid->AsInteger();
    if (status == 2 || (status == 0 && !FlowOptions[UnpaidInvoices])) return;
    const AnsiString key = inv.SIDField->AsString();
    const int ovu = inv.AllocOVU->IsNull() ? 0 : inv.AllocOVU->AsInteger();
    FlowDate->SetAsDateTime(inv.DateField->AsDateTime());
    SID->SetAsString(key);
    OvuID->SetAsInteger(ovu);
    PupSID->SetAsString(inv.PupSID->AsString());
    InvNumber->SetAsString(TDruid::SIDToDisplayNumber(key));
    OvuName->SetAsString(OvuName41(ovu));
    PupName->SetAsString(PupName41(inv.PupSID->AsString()));
    Comment->SetAsString(CutTo(GetBefore(inv.MemoField->AsString(), "\r\n"), 512));
    PayKind->SetAsInteger(1 << kind);
    Income->SetAsCurrency(inv.Amount->AsCurrency());
    fTable->KeepAppendRow();
}

// Sets the fields shared by both sorts of lesson row but does not keep the row: the caller adds
// the amount and then calls KeepAppendRow.
void QCashFlow::AppendLessonRow(BTbGrp& grp, TDateTime date, int kind) {
    const int ovu = grp.LsnOvuID->AsInteger();
    FlowDate->SetAsDateTime(date);
    SID->SetAsString(grp.SIDField->AsString());
    OvuID->SetAsInteger(ovu);
    PupSID->SetAsString(grp.PupSID->AsString());
    LsnSID->SetAsString(grp.LsnSID->AsString());
    OvuName->SetAsString(OvuName41(ovu));
    PupName->SetAsString(PupName41(grp.PupSID->AsString()));
    PayKind->SetAsInteger(kind);
}

bool QCashFlow::AddReleasedFeeRow(BTbGrp& grp) {
    const AnsiString invKey = grp.InvSID->AsString();
    int found = 0;
    if (invKey.empty() || !fHoldingKeys->Find(invKey, found)) return false;
    // A holding invoice's lesson with no released amount makes no row, yet still counts as
    // claimed, so that it isn't taken for a plain lesson fee.
    if (grp.SPaidOut->IsNull()) return true;
    // Option value 1 books the fee as income of kind 64 and value 2 as an expense of kind 32. The
    // cast below gives the two field classes a common type for the choice.
    const bool asIncome = FlowOptions[ReleasedFees] == 1;
    AppendLessonRow(grp, grp.SPaidOutDate->AsDateTime(), asIncome ? cfkFeeReceived : cfkFeeReleased);
    InvNumber->SetAsString(TDruid::SIDToDisplayNumber(invKey));
    Description->SetAsString(asIncome ? "Instructors Income" : "Driving School Expenses");
    (asIncome ? static_cast<TField*>(Income) : Expenses)->SetAsCurrency(grp.SPaidOut->AsCurrency());
    fTable->KeepAppendRow();
    return true;
}

// Handles only lessons without an invoice key. Charges win if both options are on. A charge is
// dated by the lesson, while a payment takes its own fee date if there is one and the lesson date
// otherwise.
void QCashFlow::AddLessonFeeRow(BTbGrp& grp) {
    if (!grp.InvSID->AsString().empty()) return;
    const bool charges = FlowOptions[LessonCharges] != 0;
    TDateTime date = grp.LsnDate->AsDateTime();
    if (!charges && !grp.IFeeDate->IsNull()) date = grp.IFeeDate->AsDateTime();
    AppendLessonRow(grp, date, charges ? cfkCharged : cfkPaid);
    Income->SetAsCurrency(charges ? grp.Charge->AsCurrency() : grp.IFee->AsCurrency());
    fTable->KeepAppendRow();
}

// Expense records set no instructor or pupil here, and the amount goes to the expenses column,
// which lowers the running balance.
void QCashFlow::AddExpenseRow(BTbExp& exp) {
    FlowDate->SetAsDateTime(exp.DateField->AsDateTime());
    SID->SetAsString(exp.SIDField->AsString());
    PayKind->SetAsInteger(cfkExpenses);
    Description->SetAsString(CutTo(exp.Expense->AsString(), 84));
    Expenses->SetAsCurrency(exp.Amount->AsCurrency());
    fTable->KeepAppendRow();
}

// Value 1 of the option puts the payment under income and value 2 under expenses; Fill doesn't
// call this for 0. The kind is the same either way, so only the column tells them apart.
void QCashFlow::AddFranchiseRow(BTbFra& fra) {
    const int ovu = fra.OvuID->AsInteger();
    FlowDate->SetAsDateTime(fra.DateField->AsDateTime());
    SID->SetAsString(fra.SIDField->AsString());
    OvuID->SetAsInteger(ovu);
    OvuName->SetAsString(OvuName41(ovu));
    Comment->SetAsString(CutTo(fra.Comment->AsString(), 512));
    PayKind->SetAsInteger(cfkFranchise);
    Description->SetAsString(CutTo(fra.Payment->AsString(), 84));
    (FlowOptions[FranchiseRows] == 1 ? static_cast<TField*>(Income) : Expenses)->SetAsCurrency(fra.Amount->AsCurrency());
    fTable->KeepAppendRow();
}
