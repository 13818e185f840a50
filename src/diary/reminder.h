#pragma once
// The reminder pop-up: a day memo whose reminder time has come, shown until the user marks it done.

#include "shell/basenoprint.h"

class TfcButton;
class TfcMemo;
class TLabel;
class TTimer;

class TFReminder : public TFBaseNoPrint {
public:
    TFReminder(TComponent* owner, int day, int minutes, const AnsiString& text);
    TLabel* LabWhen = nullptr; // the date and time of the reminder
    TfcMemo* Memo = nullptr;
    TfcButton* BtnDone = nullptr;
    TfcButton* BtnCancel = nullptr;
    TTimer* Flash = nullptr;   // flashes the caption while the pop-up waits
};

// Shows the memo's reminder modally; true when closed with "Done" (the caller then clears the reminder),
// false with "Cancel" (it stays due and comes back at a later check).
bool ShowReminder(int day, int minutes, const AnsiString& text);
