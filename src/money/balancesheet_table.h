#pragma once
// The pupil's balance sheet: a temporary totalling engine table of every invoice and every booked lesson
// of one pupil, in date order, with the cash and prepaid totals worked out while it is filled. The table
// lives as long as the object and is deleted with it; nothing is written to the diary.

#include <cstdint>

#include "platform/dataset/db.h"
#include "platform/rtl/currency.h"

class TSumVantorTable;
class TSumMoneyField;
class TSumHMTimeField;
class THMTimeField;
class TDateExField;
class TEnumField;
class TIntegerField;
class TSmallintField;
class TStringField;
class TAutoIncField;

class QBalanceSheet : public TDataSource {
public:
    QBalanceSheet(TComponent* owner, const AnsiString& pupSID);
    ~QBalanceSheet() override;

    TSumVantorTable* Table() const { return fTable; }
    const AnsiString& FileName() const { return fFileName; }
    void ResetTotals();

    TDateExField* BalanceDate = nullptr;
    TStringField* SID = nullptr;
    TAutoIncField* AutoID = nullptr;
    TSmallintField* RecIsInvoice = nullptr;
    THMTimeField* LsnTime = nullptr;
    TIntegerField* LsnOvuID = nullptr;
    TStringField* LsnSID = nullptr;
    TEnumField* PayKind = nullptr;
    TSumHMTimeField *Hours = nullptr, *LsnDura = nullptr;
    TSumMoneyField *Charge = nullptr, *IFee = nullptr, *Amount = nullptr;

    // Minute totals: 32-bit, so that a pupil past 546 hours still adds up.
    std::int32_t BookedMinutes = 0, PrepaidMinutes = 0;
    Currency TotalCharge, CashPaid, InvoicedAmount, CashCharge, PrepaidCharge, CashBalance, PrepaidBalance;

private:
    void DefineTable();
    void Fill(const AnsiString& pupSID);

    TSumVantorTable* fTable = nullptr;
    AnsiString fFileName;
};
