#pragma once
// The question for the amount of a scheduled payment whose amount is zero.

#include "platform/rtl/currency.h"
#include "shell/basenoprint.h"

class TfcButton;
class TfcEdit;
class TMemo;

class TFScheduleAsk : public TFBaseNoPrint {
public:
    explicit TFScheduleAsk(TComponent* owner);
    // The amount typed, 0 when it is not an amount.
    Currency Amount() const;

    TMemo* Memo1 = nullptr;
    TfcEdit* eAmount = nullptr;
    TfcButton *BtnOK = nullptr, *BtnCancel = nullptr;
};
