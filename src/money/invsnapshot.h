#pragma once
// What the invoices window's record filters know of each invoice's lessons: one walk over the lesson
// rows gathers, per invoice key, the charges (each rounded to pennies, halves to even, before adding) and
// whether a lesson is unpaid to the instructor or not yet released by the school. The snapshot is taken
// once and not refreshed, so later edits of lessons are not in it.

#include <functional>
#include <unordered_map>

#include "platform/rtl/currency.h"
#include "platform/rtl/types.h"

class TDataSet;
class TInvFilter;

class TGroupSnapshot {
public:
    struct TSums {
        Currency Charges;
        bool Unpaid = false;  // a lesson without a payment to the instructor
        bool Pending = false; // a lesson not yet released by the school
    };
    // Walks the rows of the open Groups dataset ("InvSID", "Charge", "IFee", "SPaidOut") that belong to an
    // invoice (the dataset's filter is set for that), calling step after each row.
    void Build(TDataSet* groups, const std::function<void()>& step = nullptr);
    bool Made() const { return fMade; }
    const TSums* Find(const AnsiString& invSID) const;
    // The invoice's amount less its rounded charges; the whole amount for an invoice without lessons.
    Currency AmountLeft(const AnsiString& invSID, Currency amount) const;
    // Whether the invoice passes the filter's record condition: the amount-left conditions first, then
    // "Unpaid Lessons", then "Pending Payments"; true when the filter has none of them.
    bool Accept(const TInvFilter& filter, const AnsiString& invSID, Currency amount, int kind) const;
    static bool HasRecordCondition(const TInvFilter& filter);
    // Whether the engine's cursor under the invoices dataset keeps the record filter's result between
    // walks (the totals, the list): the snapshot does not change while a record filter is installed, so
    // the answers change only with the invoices, which the cursor follows. Set before the handler is.
    static void KeepRecordFilterResult(TDataSet* invoices, bool keep);

private:
    bool fMade = false;
    std::unordered_map<AnsiString, TSums> fSums;
};
