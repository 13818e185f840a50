#pragma once
// The question for the amount of a scheduled payment whose amount is zero.

#include "platform/rtl/currency.h"
#include "shell/basenoprint.h"

class TfcButton;
class TfcDbEditScroll;
class TMemo;

class TFScheduleAsk : public TFBaseNoPrint {
public:
    explicit TFScheduleAsk(TComponent* owner);
    // The amount confirmed by OK.
    Currency Amount() const { return fAmount; }
    // OK: the amount typed must be money above nothing (and within the schedules' limit); the dialog stays
    // open on anything else.
    void BtnOKClick(TObject* sender);

    TMemo* Memo1 = nullptr;
    TfcDbEditScroll* eAmount = nullptr;
    TfcButton *BtnOK = nullptr, *BtnCancel = nullptr;

private:
    Currency fAmount;
};
