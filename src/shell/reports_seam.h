#pragma once
// What the shell asks of the finance and reports subsystem. Until it installs its own object no report
// window opens.

#include "platform/rtl/types.h"

class TReportsNeighbour {
public:
    virtual ~TReportsNeighbour() = default;
    virtual void ShowPupilProgress() {}
    virtual void ShowExpenses(const AnsiString& /*preset*/) {}

    // ---- Payment lists ----
    // The repeating payment schedules window (modal).
    virtual void ShowPaymentSchedules() {}
    // The chart window with data analysis over the stored query file.
    virtual void ShowDataAnalysis(const AnsiString& /*queryFile*/) {}
};

TReportsNeighbour& ReportsNeighbour();
void InstallReportsNeighbour(TReportsNeighbour* neighbour);
