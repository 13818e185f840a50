#pragma once
// "Book Driving Test": a practical driving test for the current pupil with the current instructor. The
// booking starts before the test so that the pupil can drive to it.

#include "diary/bookbase.h"

class TfcDbEditScroll;
class TfcDbStringCombo;

class TFBookTest : public TFBookBase {
public:
    TFBookTest(TComponent* owner, const AnsiString& pupKey, int testTime, TDateTime date);
    // The booking's start and length around the test time and duration given; false, after the refusal
    // shown at the edit, when either holds no value in its range.
    bool GetStart(int& start, int& duration);
    // Refused without a test centre or when an overlap is declined; otherwise books the test, shows it in
    // the diary and closes with OK.
    void OkClick();
    void TimeListClick();
    void FindOvuClick();

    TfcDbStringCombo* eCentre = nullptr;
    TfcDbEditScroll* eDate = nullptr;
    TfcDbEditScroll* eTestTime = nullptr;
    TfcDbEditScroll* eDuration = nullptr;
};

// The test booking dialog for the pupil, test time and date, run modally; true when a test was booked.
bool BookDrivingTest(const AnsiString& pupKey, int testTime, TDateTime date);
