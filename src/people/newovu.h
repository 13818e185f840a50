#pragma once
// The new-instructor dialog ("Add new instructor"): first and last name, the counter the new number
// comes from (the diary's own highest number or the Switchboard's global counter), and the reset of the
// global counter. InsertNewOvu runs it and opens the new instructor's profile.

#include "shell/basenoprint.h"

class TfcButton;
class TfcEdit;
class TfcLink;
class TfcParagraph;
class TfcRadio;
class TPanel;

class TFNewOvu : public TFBaseNoPrint {
public:
    explicit TFNewOvu(TComponent* owner);
    ~TFNewOvu() override;

    void BtnOKClick(TObject* sender);
    void GlobalCounterClick(TObject* sender);
    void ResetIDClick(TObject* sender);
    // True when an instructor of the same name exists and the user declined to add another.
    bool AskIfNameExists();

    TfcEdit* eName1 = nullptr;
    TfcEdit* eName2 = nullptr;
    TfcButton* BtnOK = nullptr;
    TfcButton* CancelBtn = nullptr;
    TPanel* Container1 = nullptr;
    TfcRadio* GlobalCounter = nullptr;
    TfcRadio* LocalCounter = nullptr;
    TfcParagraph* fcParagraph1 = nullptr;
    TfcLink* ResetID = nullptr;

    // The number of the instructor added; 0 until an add succeeds.
    int NewOvuID = 0;

private:
    // The counter choice as it was when the dialog opened: a dialog left without an add puts it back.
    bool fGlobalAtStart = false;
};

// Adds an instructor through the dialog and opens the profile on him; true when one was added.
bool InsertNewOvu();
