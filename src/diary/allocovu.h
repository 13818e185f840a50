#pragma once
// "Allocate Instructor": for a pupil on the waiting list (no allocated instructor), whether the current
// instructor shall be allocated. The instructor may be changed with the picker or the instructor search
// first.

#include "shell/basenoprint.h"

class TfcButton;
class TfcDbEdit;
class TfcLink;
class TLabel;

class TFAllocOvu : public TFBaseNoPrint {
public:
    explicit TFAllocOvu(TComponent* owner);
    // The instructor picker on the current instructor; a choice becomes current.
    void OvuKnopkaClick();
    // The instructor search for today, 09:00 to 10:00; an instructor confirmed there becomes current.
    void FindOvuClick();
    // The current pupil's row takes the current instructor; the dialog closes with OK when it was written.
    void YesClick();

    TLabel* LabPupil = nullptr;  // "Pupil %s is not allocated to any instructor."
    TfcDbEdit* EdOvu = nullptr;  // the current instructor
    TfcLink* lFindOvu = nullptr; // "Find available instructor"
    TfcButton* BtnYes = nullptr;
    TfcButton* BtnNo = nullptr;
};

// True at once when the pupil has an allocated instructor; otherwise the dialog runs and the answer is
// whether the pupil was allocated (Yes).
bool EnsureAllocatedOvu(const AnsiString& pupKey);
