#pragma once
// The schedule processor: the payments a schedule run found due, previewed and turned into rows of the
// Franchise or the Expenses table, each schedule then remembering its last payment date.

#include "platform/rtl/currency.h"
#include "shell/basenoprint.h"

class CTbJob;
class TDataSource;
class TfcButton;
class TfcDbGrid;
class TProgressBar;

class TFJob : public TFBaseNoPrint {
public:
    TFJob(TComponent* owner, CTbJob* jobs);
    ~TFJob() override;

    // "Process" and "Pre-process": the jobs walked under the Schedule table's semaphore 4.
    void BtnOKClick(TObject* sender);
    void ProcessJobs(bool preview);
    // True when the job counts as done: its row was there already or has been written (or the amount
    // question was cancelled).
    bool ProcessJob(bool preview);
    bool InsertFranchiseJob(bool preview, Currency amount);
    bool InsertExpenseJob(bool preview, Currency amount);
    // Appends a line to this month's schedule log while the log is kept.
    void LogJob(const AnsiString& key, const AnsiString& format);
    void SetJobIgnore(bool ignore);

    CTbJob* Jobs = nullptr;
    TDataSource* DsJob = nullptr;
    TfcDbGrid* Grid = nullptr;
    TfcButton *bProcess = nullptr, *bPreProcess = nullptr, *BtnExit = nullptr;
    TProgressBar* Progress = nullptr;
};
