#pragma once
// The cash flow statement's table: a temporary totalling engine table in the session's private folder,
// filled from the diary's invoices, lesson rows, expenses and franchise payments by nine generation
// options, with its income and expense totals and a running balance of income less expenses down the
// rows in the table's current order. The table lives as long as the object and is deleted with it.

#include <array>
#include <memory>
#include <unordered_map>

#include "platform/dataset/db.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/types.h"

class TSumVantorTable;
class TBalanceMoneyField;
class TSumMoneyField;
class TCurrencyField;
class TDateExField;
class TEnumField;
class TIntegerField;
class TStringField;
class TAutoIncField;
class BTbInv;
class BTbGrp;
class BTbExp;
class BTbFra;
class TUniqList;

// The nine generation options in this order; the values are 0 (no), 1 (as income, or yes) and 2 (as
// expense, only for the released fees and the franchise rows).
enum TCashFlowOption {
    OvuInvoices,
    SchoolInvoices,
    RefundInvoices,
    UnpaidInvoices,
    ReleasedFees,
    LessonCharges,
    LessonPayments,
    ExpenseRows,
    FranchiseRows
};
using TCashFlowOptions = std::array<Byte, 9>;

// The defaults of the settings, which are also the "Instructor's Income" preset.
constexpr TCashFlowOptions CashFlowDefaults{1, 0, 1, 1, 1, 1, 0, 1, 2};

// The kind of a cash flow row: one bit each.
enum TCashFlowKind : int {
    cfkCash = 1,
    cfkPrepaid = 2,
    cfkHolding = 4,
    cfkTopup = 8,
    cfkRefund = 16,
    cfkFeeReleased = 32,
    cfkFeeReceived = 64,
    cfkCharged = 128,
    cfkPaid = 256,
    cfkExpenses = 512,
    cfkFranchise = 1024
};

// The label of a kind value: the label of its highest set bit; empty for 0 or a bit past the eleventh.
AnsiString CashFlowKindLabel(int value);

class QCashFlow : public TDataSource {
public:
    // Creates, fills and opens the table over the options (the caller's array, read during the fill).
    QCashFlow(TComponent* owner, const TCashFlowOptions& options);
    // Closes the table and deletes its files.
    ~QCashFlow() override;

    TSumVantorTable* Table() const { return fTable; }
    // The file of the table (folder, name and extension) as the operating system sees it.
    const AnsiString& FileName() const { return fFileName; }

    // The running balance after the last row the table shows: its income total less its expense total.
    Currency FinalBalance() const;
    // The display hooks of the fields.
    AnsiString FormatKind(TField* field) const;
    static AnsiString FormatMoney(TField* field);
    AnsiString FormatBalance() const;

    const TCashFlowOptions& FlowOptions;
    TStringList KindLabels;

    TDateExField* FlowDate = nullptr;
    TStringField* SID = nullptr;
    TAutoIncField* AutoID = nullptr;
    TIntegerField* OvuID = nullptr;
    TStringField *PupSID = nullptr, *LsnSID = nullptr, *InvNumber = nullptr, *OvuName = nullptr,
                 *PupName = nullptr, *Comment = nullptr;
    TEnumField* PayKind = nullptr;
    TStringField* Description = nullptr;
    TBalanceMoneyField* Income = nullptr;
    TSumMoneyField* Expenses = nullptr;
    TCurrencyField* Balance = nullptr;

private:
    void DefineTable();
    // Fills the table from the diary; true when it showed a progress window, left open for the caller
    // to end.
    bool Fill();
    void AddInvoiceRow(BTbInv& inv, int kind);
    // True when the Groups row belongs to a holding invoice (claimed), whether or not a row was added.
    bool AddReleasedFeeRow(BTbGrp& grp);
    void AddLessonFeeRow(BTbGrp& grp);
    void AddExpenseRow(BTbExp& exp);
    void AddFranchiseRow(BTbFra& fra);
    // Appends a row with the common fields of a lesson row set.
    void AppendLessonRow(BTbGrp& grp, TDateTime date, int kind);

    TSumVantorTable* fTable = nullptr;
    AnsiString fFileName;
    std::unique_ptr<TUniqList> fHoldingKeys;
    // The instructors' and pupils' names by key, looked up once per key while the table is filled.
    std::unordered_map<int, AnsiString> fOvuNames;
    std::unordered_map<AnsiString, AnsiString> fPupNames;
    const AnsiString& OvuName41(int ovu);
    const AnsiString& PupName41(const AnsiString& key);
};
