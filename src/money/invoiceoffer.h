#pragma once
// "Special Offer": buy a number of lessons and get some free, with how the hourly discount list applies
// (0 none, 1 before the calculation, 2 after it). The new invoice dialog reads the three values after the
// dialog ran; they are remembered for the next opening whether OK or Cancel ended it.

#include "shell/basenoprint.h"

class TfcButton;
class TfcDbEditScroll;
class TfcGroupBox;
class TfcRadio;

class TFInvoiceOffer : public TFBaseNoPrint {
public:
    explicit TFInvoiceOffer(TComponent* owner);
    ~TFInvoiceOffer() override;

    // Whole numbers of lessons, 0 to 99; an empty box counts as 0.
    TfcDbEditScroll* eBuy = nullptr;
    TfcDbEditScroll* eFree = nullptr;
    TfcGroupBox* ApplyBox = nullptr;
    TfcRadio *ApplyNone = nullptr, *ApplyBefore = nullptr, *ApplyAfter = nullptr;
    TfcButton* BtnOK = nullptr;
    TfcButton* Cancel = nullptr;

    // The two numbers as the boxes hold them (0 while a box holds no number) and the chosen discount mode.
    int Buy();
    int Free();
    int RadioIndex() const;
    void SetRadioIndex(int index);
    // Ends the dialog with OK only for a valid offer: two numbers, lessons to buy, and fewer free than
    // bought. A box that holds no number of lessons is refused by its editor.
    void BtnOKClick(TObject* sender);
};
