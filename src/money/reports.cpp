#include "money/reports.h"

#include "money/cashflow.h"
#include "shell/reports_seam.h"

namespace {

class TMoneyReports : public TReportsNeighbour {
public:
    void ShowCashFlow() override { ::ShowCashFlow(); }
};

} // namespace

void InstallReports() {
    static TMoneyReports reports;
    InstallReportsNeighbour(&reports);
}
