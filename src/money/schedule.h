#pragma once
// The payment schedules editor: repeating franchise fees and expenses, each with its account, payer,
// amount, payment method, start and end dates and interval; leaving it with Exit runs the due schedules.

#include "shell/dlgbasedbprint.h"

class TCheckBox;
class TfcButton;
class TfcDbCheck;
class TfcDbEdit;
class TfcDbGrid;
class TfcDbStringCombo;
class TGroupBox;
class TImgLink;
class TLabel;
class TRadioButton;

class TFSchedule : public TFDlgBaseDbPrint {
public:
    explicit TFSchedule(TComponent* owner);
    ~TFSchedule() override;

    void ResetReport() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;
    void NewRecord() override;
    void DeleteRecord() override;
    void UpdateActionStates() override;

    void UpdateEmptyState();
    void EditPayMethodClick(TObject* sender);
    void RenameClick(TObject* sender);
    void ePayerNameKnopkaClick(TObject* sender);
    void rEndDateClick(TObject* sender);
    void bExpensesClick(TObject* sender);
    void intervalDailyClick(TObject* sender);
    void rDisableAllClick(TObject* sender);
    void rKeepLogClick(TObject* sender);
    void ThisMachineScheduleOFFClick(TObject* sender);
    void ViewLogFileClick(TObject* sender);
    void ResetLastClick(TObject* sender);
    // Posts, refuses to close while an enabled franchise schedule has no payer, else closes with OK.
    void ExitClick(TObject* sender);

    TfcDbGrid* Grid = nullptr;
    TGroupBox *AccountBox = nullptr, *WeekBox = nullptr, *OptionsBox = nullptr;
    TRadioButton *bFranchise = nullptr, *bExpenses = nullptr;
    TRadioButton *intervalDaily = nullptr, *intervalWeekly = nullptr, *intervalMonthly = nullptr;
    TCheckBox* WeekDay[7] = {};
    TfcDbEdit *ePayerName = nullptr, *eStaDate = nullptr, *eDateTill = nullptr, *eAmount = nullptr, *eLastJob = nullptr;
    TfcDbStringCombo* ePayMethod = nullptr;
    TfcDbCheck *rEndDate = nullptr, *ScheduleDisab = nullptr;
    TCheckBox *rDisableAll = nullptr, *rKeepLog = nullptr, *ThisMachineScheduleOFF = nullptr;
    TImgLink *Rename = nullptr, *ResetLast = nullptr, *EditPayMethod = nullptr, *ViewLogFile = nullptr,
             *PayerLink = nullptr;
    TLabel* EmptyHint = nullptr;
    TfcButton* BtnOK = nullptr;

private:
    // Shows the current schedule's account, interval and week days in the unbound controls.
    void ShowUnbound();
    // Writes a value of the current schedule from an unbound control.
    void EditField(const std::function<void()>& write);
    std::vector<TControl*> fRecordControls;
    bool fShowing = false;
};

// The editor over the diary's schedules; the due schedules run when it was left with Exit.
void ShowPaymentSchedules();
