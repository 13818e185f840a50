#pragma once
// "Prepaid Funds": asked when a booking's charge is above the money left on the pupil's prepaid invoice.
// The user chooses a holding (1) or top-up (2) invoice for the shortfall, to ignore it (3), or to give the
// missing time free (4, the booking's charge then becomes its balance); 0 when the dialog was closed.

#include "platform/rtl/currency.h"
#include "shell/basenoprint.h"

class TComboBox;
class TfcButton;
class TfcLabel;
class TfcLink;
class TfcParagraph;
class TfcRadio;
struct TBooking;

class TFInvoiceFund : public TFBaseNoPrint {
public:
    TFInvoiceFund(TComponent* owner, TBooking& booking);
    ~TFInvoiceFund() override;

    // The value of the chosen radio after OK; 0 until then.
    int Choice = 0;
    Currency Shortfall() const;

    void BtnOKClick(TObject* sender);
    void SeePupClick(TObject* sender);
    // The details report of the booking's invoice printed, without the invoices window.
    void SeeInvClick(TObject* sender);
    // The payment methods' list editor; the drop-down then lists the methods as edited.
    void bAddPayMethodClick(TObject* sender);

    TfcLabel* eTopUpLab = nullptr;
    TfcLabel* eTopUp = nullptr;
    TfcRadio *rHolding = nullptr, *rTopUp = nullptr, *rIgnore = nullptr, *rGive = nullptr;
    TComboBox* ePayMethod = nullptr;
    TfcLink *SeePup = nullptr, *SeeInv = nullptr, *bAddPayMethod = nullptr;
    TfcParagraph* fcParagraph1 = nullptr;
    TfcButton *BtnOK = nullptr, *CancelBtn = nullptr;

private:
    TBooking& fBooking;
};

// The question for the booking: the choice (0 when closed without OK) and the payment method typed.
int AskFundPayment(TBooking& booking, AnsiString& method);
