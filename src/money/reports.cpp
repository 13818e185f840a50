/*
 * Gives the shell one object through which it opens the finance windows and reports. The overrides
 * pass their arguments on to free functions of the same name, except ShowScheduleJobs, which
 * builds its window itself. InstallReports puts the object in the shell's seam.
 */
#include "money/reports.h"

#include "money/balancesheet.h"
#include "money/cashflow.h"
#include "money/chartdata.h"
#include "money/chartform.h"
#include "money/expenses.h"
#include "money/feessummary.h"
#include "money/franchise.h"
#include "money/job.h"
#include "money/pupprogress.h"
#include "money/schedule.h"
#include "money/summary.h"
#include "shell/reports_seam.h"
#include "data/dm_tabfun.h"

namespace {

class TMoneyReports : public TReportsNeighbour {
public:
    // The leading :: is needed here and below: without it the name would find the override itself,
    // which would then call itself without end.
    void ShowCashFlow() override { ::ShowCashFlow(); }
    void ShowPaymentsReport(const AnsiString& pupKey, const TPeriod* period) override {
        ::ShowPaymentsReport(pupKey, period);
    }
    void ShowChart(const AnsiString& title, TDataSet* data, const AnsiString& labels, const AnsiString& series2,
                   const AnsiString& series1) override {
        ::ShowChart(title, data, labels, series2, series1);
    }
    void ShowPaymentsSummary() override { ::ShowPaymentsSummary(); }
    void ShowPupilProgress() override { ::ShowPupilProgress(); }
    void ShowDataAnalysis(const AnsiString& queryFile) override { ::ShowDataAnalysis(queryFile); }
    void ShowPaymentSchedules() override { ::ShowPaymentSchedules(); }
    void ShowScheduleJobs(TComponent* owner, TDataSet* jobs) override {
        // A null dataset, or one that is not a CTbJob, gives null here, and no window opens.
        auto* list = dynamic_cast<CTbJob*>(jobs);
        if (!list) return;
        TFJob window(owner, list);
        window.ShowModal();
    }
    bool ShowExpenses(const AnsiString& key) override { return ::ShowExpenses(key); }
    bool ShowFranchise(int ovu, const AnsiString& key) override { return ::ShowFranchise(ovu, key); }
    void ShowBalanceSheet(const AnsiString& pupKey, int mode) override { ::ShowBalanceSheet(pupKey, mode); }
};

} // namespace

void InstallReports() {
    // Static, because the seam is handed its address and the object has to outlive this call.
    static TMoneyReports reports;
    InstallReportsNeighbour(&reports);
}
