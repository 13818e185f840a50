#pragma once
// What the shell asks of the invoices, payments and rates subsystem. Until it installs its own object
// no invoice is made and no window opens.

#include "platform/rtl/types.h"

class TMoneyNeighbour {
public:
    virtual ~TMoneyNeighbour() = default;
    // The editor of default lesson durations, discounts and rates on the page.
    virtual void EditDefaultRates(int /*page*/) {}
    // The create-invoice dialog for the pupil: the new invoice's key, empty when none was made.
    virtual AnsiString NewInvoice(const AnsiString& /*pupKey*/) { return AnsiString(); }
    // The invoices window, on the invoice when given.
    virtual void ShowInvoice(const AnsiString& /*invKey*/) {}
    // The invoices window filtered to the pupil.
    virtual void ShowPupilInvoices(const AnsiString& /*pupKey*/, int /*mode*/) {}
};

TMoneyNeighbour& MoneyNeighbour();
void InstallMoneyNeighbour(TMoneyNeighbour* neighbour);
