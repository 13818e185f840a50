#pragma once
// "Special Offer": buy a number of lessons and get some free, with how the hourly discount list applies
// (0 none, 1 before the calculation, 2 after it). The new invoice dialog reads the three values after the
// dialog ran; they are remembered for the next opening whether OK or Cancel ended it.

#include "shell/basenoprint.h"

class TfcButton;
class TfcEdit;
class TfcGroupBox;
class TfcRadio;

class TFInvoiceOffer : public TFBaseNoPrint {
public:
    explicit TFInvoiceOffer(TComponent* owner);
    ~TFInvoiceOffer() override;

    TfcEdit* eBuy = nullptr;
    TfcEdit* eFree = nullptr;
    TfcGroupBox* ApplyBox = nullptr;
    TfcRadio *ApplyNone = nullptr, *ApplyBefore = nullptr, *ApplyAfter = nullptr;
    TfcButton* BtnOK = nullptr;
    TfcButton* Cancel = nullptr;

    // The two numbers (0 for no number, at most 99) and the chosen discount mode.
    int Buy() const;
    int Free() const;
    int RadioIndex() const;
    void SetRadioIndex(int index);
    // Ends the dialog with OK only for a valid offer: lessons to buy, and fewer free than bought.
    void BtnOKClick(TObject* sender);
};
