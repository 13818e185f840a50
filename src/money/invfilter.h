#pragma once
// Condition lists of the invoices and cash flow windows. Each filter object turns its conditions into one
// dataset filter expression, keeps the condition texts one per line (the windows show them as the
// filter's description), and saves and loads named sets of conditions as ini files (section "F") in a
// folder of its own below the configuration folder.
//
// Text values are quoted with inner single quotes doubled, so "Owner's card" stays one value; money is
// always written with a "." decimal point, whatever the decimal separator of the settings.

#include <array>
#include <variant>

#include "foundation/glob.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/currency.h"

class TFilterBase : public TStringList {
public:
    AnsiString Name;     // the filter last loaded or saved, without folder and extension
    AnsiString FileName; // the full path of its ini file

    // The kind's caption, also the name of its folder.
    virtual AnsiString GetCaption() const { return AnsiString(); }
    // The conditions as lines of this list, joined with " AND "; empty when there are none.
    virtual AnsiString GetWhere();
    // Every field from the file of the name (defaults for what it lacks); the empty name clears all.
    virtual void Load(const AnsiString& name) = 0;
    virtual void Save(const AnsiString& name) = 0;

    // The configuration folder's folder of the kind (made when missing), without a trailing backslash.
    AnsiString GetFolder() const;
    // Adds the names (without ".ini") of the saved filters, sorted.
    void ListSaved(TStrings& list) const;

protected:
    // Name and FileName for the name: only its file name counts; the empty name is the working file "_".
    void SetFileName(const AnsiString& name);
};

// Quoted for a filter expression: between single quotes, inner single quotes doubled.
AnsiString FilterQuote(const AnsiString& text);
// Money for a filter expression: two decimals and a "." decimal point.
AnsiString FilterMoney(Currency value);

class TInvFilter : public TFilterBase {
public:
    TInvFilter();

    bool Include = true;
    bool Cash = false, Prepaid = false, Holding = false, Topup = false, Refund = false;
    SmallInt HoursEq = 0, HoursGt = 0, HoursLt = 0; // minutes
    Currency RateEq, RateGt, RateLt;
    Currency AmountDueEq, AmountDueGt, AmountDueLt;
    bool AmountLeftNegative = false, AmountLeftZero = false;
    Currency AmountLeftEq, AmountLeftGt, AmountLeftLt;
    bool UnpaidLessons = false, PendingPayments = false;
    AnsiString PupilSID;
    int OvuNo = 0;
    TPeriod InvPeriod, PaidPeriod; // null periods: no condition
    Byte PaidState = 3; // 0 unpaid, 1 paid, 2 void, 3 any
    AnsiString PayMethod; // "[Null Value]" stands for no payment method

    // The twelve numeric conditions by index: 0-2 hours (=, >, <), 3-5 rate, 6-8 amount due, 9-11 amount
    // left.
    std::array<std::variant<SmallInt*, Currency*>, 12> ValueRefs;

    AnsiString GetCaption() const override { return "Invoice Filters"; }
    AnsiString GetWhere() override;
    void Load(const AnsiString& name) override;
    void Save(const AnsiString& name) override;

    // Each setter stores its value, then clears the conditions it excludes.
    void SetInclude(bool v);
    void SetCash(bool v);
    void SetPrepaid(bool v);
    void SetHolding(bool v);
    void SetTopup(bool v);
    void SetRefund(bool v);
    void SetHoursEq(SmallInt v);
    void SetHoursGt(SmallInt v);
    void SetHoursLt(SmallInt v);
    void SetRateEq(Currency v);
    void SetRateGt(Currency v);
    void SetRateLt(Currency v);
    void SetAmountDueEq(Currency v);
    void SetAmountDueGt(Currency v);
    void SetAmountDueLt(Currency v);
    void SetAmountLeftNegative(bool v);
    void SetAmountLeftZero(bool v);
    void SetAmountLeftEq(Currency v);
    void SetAmountLeftGt(Currency v);
    void SetAmountLeftLt(Currency v);
    void SetUnpaidLessons(bool v);
    void SetPendingPayments(bool v);
    // Sets the numeric condition of ValueRefs[index] through its setter.
    void SetValue(int index, Currency value);

    bool HasKinds() const { return Cash || Prepaid || Holding || Topup || Refund; }
    bool HasHours() const { return HoursEq > 0 || HoursGt > 0 || HoursLt > 0; }
    bool HasRate() const;
    bool HasAmountDue() const;
    bool HasAmountLeft() const;

private:
    void ClearPresets() { UnpaidLessons = PendingPayments = false; }
    void ClearAmountLeft();
};

class TCashFlowFilter : public TFilterBase {
public:
    TCashFlowFilter();

    AnsiString InvNumber; // invoice number prefix
    bool Include = true;
    Cardinal Kinds = 0;   // bit i selects the kind 1 << i, bits 0 to 10
    TPeriod Period;
    int OvuNo = 0;
    AnsiString PupilSID;
    AnsiString Description;

    AnsiString GetCaption() const override { return "Cash Flow Filters"; }
    AnsiString GetWhere() override;
    void Load(const AnsiString& name) override;
    void Save(const AnsiString& name) override;
};
