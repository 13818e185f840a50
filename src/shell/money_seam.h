#pragma once
// What the shell asks of the invoices, payments and rates subsystem. Until it installs its own object
// no invoice is made and no window opens.

#include "platform/rtl/currency.h"
#include "platform/rtl/types.h"

class TComponent;
struct TBooking;

class TMoneyNeighbour {
public:
    virtual ~TMoneyNeighbour() = default;
    // The editor of default lesson durations, discounts and rates on the page.
    virtual void EditDefaultRates(int /*page*/) {}
    // Whether this computer's default rates dialog is open; it is never open until the rates subsystem
    // lands.
    virtual bool IsDefaultRatesOpen() { return false; }
    // The create-invoice dialog for the pupil: the new invoice's key, empty when none was made.
    virtual AnsiString NewInvoice(const AnsiString& /*pupKey*/) { return AnsiString(); }
    // The invoices window, on the invoice when given.
    virtual void ShowInvoice(const AnsiString& /*invKey*/) {}
    // The invoices window filtered to the pupil.
    virtual void ShowPupilInvoices(const AnsiString& /*pupKey*/, int /*mode*/) {}
    // The "Prepaid Funds" dialog for a booking whose prepaid balance is short: 1 create a holding invoice
    // for the shortfall, 2 a top-up invoice, 3 ignore (also when the dialog is closed otherwise), 4 give
    // complimentary time (the dialog then sets the booking's Charge to its Balance); the payment method
    // chosen comes back in method. The stand-in answers 3, as a closed dialog does.
    virtual int AskFundPayment(TBooking& /*booking*/, AnsiString& /*method*/) { return 3; }
    // The refund dialog on the invoice; true when a refund was made. The stand-in makes none.
    virtual bool RefundInvoice(TComponent* /*owner*/, const AnsiString& /*invKey*/) { return false; }
    // The invoices window for choosing one of the pupil's invoices to cover the requested amount: the
    // chosen invoice's key with its payment kind in kind, empty when none was chosen (the stand-in's
    // answer).
    virtual AnsiString SelectInvoice(const AnsiString& /*pupKey*/, SmallInt& /*kind*/, Currency /*requested*/) {
        return AnsiString();
    }
};

TMoneyNeighbour& MoneyNeighbour();
void InstallMoneyNeighbour(TMoneyNeighbour* neighbour);
