#pragma once
// What the shell asks of the finance and reports subsystem. Until it installs its own object no report
// window opens.

#include "foundation/glob.h"
#include "platform/rtl/types.h"

class TComponent;
class TDataSet;

class TReportsNeighbour {
public:
    virtual ~TReportsNeighbour() = default;
    // The progress report of the pupil named in the main window's progress-report request text.
    virtual void ShowPupilProgress() {}
    // The expenses list positioned on a key (empty: none); whether a record of it was posted or deleted.
    virtual bool ShowExpenses(const AnsiString& /*preset*/) { return false; }
    virtual void ShowBalanceSheet(const AnsiString& /*pupKey*/, int /*mode*/) {}
    // The franchise fees list for an instructor (0: none) and a key (empty: none); whether a record of it
    // was posted or deleted.
    virtual bool ShowFranchise(int /*ovu*/, const AnsiString& /*key*/) { return false; }
    virtual void ShowCashFlow() {}
    // The payments report for a pupil (empty: none) over a period (null: none).
    virtual void ShowPaymentsReport(const AnsiString& /*pupKey*/, const TPeriod* /*period*/) {}
    virtual void ShowPaymentsSummary() {}

    // ---- Payment lists ----
    // The repeating payment schedules window (modal).
    virtual void ShowPaymentSchedules() {}
    // The chart window with data analysis over the stored query file; an empty name asks for one.
    virtual void ShowDataAnalysis(const AnsiString& /*queryFile*/) {}
    // ---- Payment schedule runs ----
    // The schedule processor window over the jobs of a schedule run (a dataset of due jobs), shown
    // modally: it carries out the accepted jobs and records each schedule's last job date. The stand-in
    // shows no window and carries out nothing.
    virtual void ShowScheduleJobs(TComponent* /*owner*/, TDataSet* /*jobs*/) {}
    // The chart window over a dataset: its title, the field of the labels and the columns of the
    // second and the first series ("field" or "field|title"). The stand-in draws nothing.
    virtual void ShowChart(const AnsiString& /*title*/, TDataSet* /*data*/, const AnsiString& /*labels*/,
                           const AnsiString& /*series2*/, const AnsiString& /*series1*/) {}
};

TReportsNeighbour& ReportsNeighbour();
void InstallReportsNeighbour(TReportsNeighbour* neighbour);
