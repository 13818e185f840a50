#pragma once
// The memo editor "Reminder": the diary's day memos, at most one a day, each with an optional reminder
// time. It opens on a day (its memo, or the no-memo state with that date) or in search mode with the find
// prompt up; "Go to date" answers the current memo's day.

#include "shell/dlgbasefind.h"

class TfcButton;
class TfcDbEditScroll;
class TfcDbGrid;
class TfcDbMemo;
class TfcLink;
class TGroupBox;
class TLabel;
class TPanel;

class TFMemo : public TFDlgBaseFind {
public:
    // searchMode: start on the first memo with the find prompt; else the date's memo (unset: today).
    TFMemo(TComponent* owner, bool searchMode, TDateTime date);

    void ResetReport() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;
    TDateTime RecordDate() override;
    bool CanExit() override;
    void NewRecord() override;
    void DeleteRecord() override;
    void BeforeFind() override;
    void DoAfterScroll(TDataSet* dataSet) override;

    // The no-memo state when asked for or when the table is empty: memo text hidden, Delete and the
    // reminder time off, the requested date shown.
    void RefreshView(bool noMemo);
    // Adds the memo of the date unless the date has one already; true when it was written.
    bool AddMemo(TDateTime date);
    void ClearReminderClick();
    void ClearAllClick();
    void ExitClick();

    TfcDbGrid* MemoGrid = nullptr;
    TLabel* LabMemo = nullptr;
    TfcDbMemo* MemoText = nullptr;
    TPanel* NoMemo = nullptr;
    TLabel* LabNoRecord = nullptr;
    TLabel* LabNoDate = nullptr;
    TGroupBox* ReminderBox = nullptr;
    TfcDbEditScroll* EdReminder = nullptr;
    TfcLink* lClearReminder = nullptr;
    TfcLink* lClearAll = nullptr;
    TfcButton* BtnGoTo = nullptr;
    TfcButton* BtnExit = nullptr;

private:
    bool MemoShown() const;
    TDateTime fRequested;
    bool fSearchMode;
    bool fActivated = false;
    bool fShown = false;
};

// Runs the memo editor; true when it closed with "Go to date", the memo's day in date.
bool EditMemos(bool searchMode, TDateTime& date);
