#pragma once
// The instructor picker ("Instructors List"): the pupil picker in instructor mode, with the vehicle
// categories of the current instructor shown in colour (qualified) or grey. While it is open the
// instructor card is closed; it comes back afterwards when it was open.

#include "people/pickpup.h"

class TFPickOVU : public TFPickPUP {
public:
    TFPickOVU(TComponent* owner, int ovuID);
    ~TFPickOVU() override;

    AnsiString ReportFileName() override;
    void GridDataSetScrolled(TObject* sender) override;
    // Shows the categories of the current row: coloured where its bit is set, grey where it is clear.
    void ShowCategories();

    // Seven places, each with the coloured picture and the grey one on top of each other.
    TImage* ColourImages[7] = {};
    TImage* GreyImages[7] = {};
    bool CardWasOpen() const { return fCardWasOpen; }

private:
    bool fCardWasOpen = false;
};

// Sends a request to the main window (the message 0x7408); 0 without a main window.
intptr_t MainRequest(int code, intptr_t value);
