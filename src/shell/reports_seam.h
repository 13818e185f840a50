#pragma once
// What the shell asks of the finance and reports subsystem. Until it installs its own object no report
// window opens.

#include "platform/rtl/types.h"

class TReportsNeighbour {
public:
    virtual ~TReportsNeighbour() = default;
    virtual void ShowPupilProgress() {}
    virtual void ShowExpenses(const AnsiString& /*preset*/) {}
};

TReportsNeighbour& ReportsNeighbour();
void InstallReportsNeighbour(TReportsNeighbour* neighbour);
