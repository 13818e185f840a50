#pragma once
// "Chargeback": the name, amount and date of an extra charge on a lesson. The booking page opens it and
// writes the rows itself; the dialog writes nothing.

#include <functional>

#include "platform/rtl/currency.h"
#include "shell/basenoprint.h"

class TDataSet;
class TfcButton;
class TfcDbEditScroll;
class TfcEdit;

class TFChargeback : public TFBaseNoPrint {
public:
    explicit TFChargeback(TComponent* owner);
    // An empty name or a zero amount is refused with a warning, a text that is no amount or no date at
    // its edit; otherwise Amount and Date take the values and the dialog closes with OK.
    void OkClick();

    // The values read by OK.
    Currency Amount;
    TDateTime Date = 0;

    TfcEdit* eChargeback = nullptr;
    TfcDbEditScroll* eAmount = nullptr;
    TfcDbEditScroll* eDate = nullptr;
    TfcButton* BtnOK = nullptr;
    TfcButton* BtnCancel = nullptr;
};

// Called with the new Expenses row of a chargeback just before it is posted; a raise here fails the post
// (tests use it to stand for a failing disk).
extern std::function<void(TDataSet* expense)> BeforeChargebackExpense;
