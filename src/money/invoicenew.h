#pragma once
// The new invoice dialog's operations. Its pay-as-you-go page gathers a pupil's uninvoiced past lessons
// into one cash invoice.

#include <functional>

#include "platform/rtl/types.h"

class TDataSet;

class TFInvoiceNew {
public:
    // One paid cash invoice for all the pupil's lessons up to the date that carry a charge and belong to
    // no invoice yet, after the user's yes; every such lesson is locked against the other computers and
    // linked to it. With includeIfUnpaidOnly a lesson already paid is linked but not charged again. The
    // invoice and its links are written together or not at all. The new invoice's key; empty when none
    // was made.
    static AnsiString CreatePayAsYouGoInvoice(const AnsiString& pupSID, bool includeIfUnpaidOnly, TDateTime date);
    // Called with the lessons view on each row just before its link is posted (tests make a link fail).
    static inline std::function<void(TDataSet* view)> BeforePayAsYouGoLink;
};
