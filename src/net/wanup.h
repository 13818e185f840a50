#pragma once
// The synchronisation window "Diary Data Updates": the six update folders of the open diary as six pages
// (Inbox, its Processed and Pending boxes, Outbox, its Processed and Pending boxes), the update files of
// the current page, one update field by field, and the synchronisation module's four actions (receive,
// update the diary, receive and update, send all). Files move between the boxes, are deleted and opened
// in the file manager; the window prints and exports its list. It exists at most once ("FWanup").

#include <array>

#include "shell/baseprint.h"

class TButton;
class TDataSource;
class TDlgBar;
class TFolio;
class TLabel;
class TListBox;
class TMemo;
class TPanel;
class TPopupMenu;
class TSplitter;
class TStatusBar;
class TfcButton;
class TfcCheck;
class TfcDbGrid;
class TfcLink;

class TFWanup : public TFBasePrint {
public:
    // The window on the start page with the action to run once it shows: 0 none; 1 receive; 2 receive
    // and update (page 0) or send all (page 3); 3 as 2, then close; 4 as 3, then the confirmation.
    TFWanup(TComponent* owner, int page, int action);
    ~TFWanup() override;

    TDlgBar* Head1 = nullptr;
    TFolio* Folio1 = nullptr;
    TfcCheck* CloseWhenFinish = nullptr;
    // The count labels of pages 0, 1 and 2.
    TLabel* CountLab0 = nullptr;
    TLabel* CountLab1 = nullptr;
    TLabel* CountLab2 = nullptr;
    TPanel* ListPanel = nullptr;
    TListBox* LB = nullptr;
    TSplitter* Splitter1 = nullptr;
    TMemo* MO = nullptr;
    TfcDbGrid* GridLocks = nullptr;
    TDataSource* DsLocks = nullptr;
    TStatusBar* SBar = nullptr;
    TfcButton* BtnExit = nullptr;
    TfcLink* LinkSettings = nullptr;
    TfcLink* LinkEdit = nullptr;
    TPopupMenu* SettingsMenu = nullptr;
    TPopupMenu* EditMenu = nullptr;
    // The page buttons, by name ("BtnReceive", "BtnMoveToPending0" ...), and the info buttons.
    TfcButton* BtnReceive = nullptr;
    TfcButton* BtnUpdateDiary = nullptr;
    TfcButton* BtnReceiveAndUpdate = nullptr;
    TfcButton* BtnSendAll = nullptr;
    std::array<TfcButton*, 6> BtnMove{};
    std::array<TButton*, 6> BtnInfo{};

    // The page shown, and its name as the status bar gives it.
    int CurrentPage() const;
    static AnsiString PageName(int page);
    // The folder of the page.
    AnsiString PageFolder(int page) const;
    int AppliedCount() const { return fApplied; }
    int PendingAction() const { return fAction; }

    // Selects the page (clamped to the six) when the window is not busy.
    void ShowPage(int page);
    void ReceiveClick();
    void UpdateDiaryClick();
    void ReceiveAndUpdateClick();
    void SendAllClick();
    // Moves the selected files of the current page into the target page's folder.
    void MoveClick(int targetPage);
    void DeleteClick();
    void SelectAllClick();
    void RefreshClick();
    void ViewClick();
    void ExplorerClick();
    // The focused file, field by field, in the memo.
    void ShowInMemo();
    void VerboseStatusClick();
    void SwitchboardAccountClick();
    // The info text of the page in the hint window.
    void InfoClick(int page);
    // Runs the pending action once (cleared before it runs).
    void RunPendingAction();
    // Page keys 1 to 9, Ctrl+Del, Ctrl+A and F5.
    void WanupKeyDown(Word& key, TShiftState shift);
    // A right click on the list at the point.
    void ListRightClick(int x, int y);

    void CancelBusy() override;
    bool BeginBusy(const AnsiString& caption) override;
    void EndBusy() override;
    AnsiString ReportFileName() override;
    void ResetReport() override;
    bool FillReport(TStrings& head, TPrintStrings& text, char separator) override;
    void FillHtmlTemplate(AnsiString& page, AnsiString& link) override;
    void Dispatch(TMessage& m) override;

protected:
    void Activate() override;
    void DoShow() override;
    void Resize() override;

private:
    void PageChanged(int newPage);
    void UpdateStatusPanel();
    void ClearCounts(const AnsiString& text);
    void ClearSelection();
    int ListedCount() const;
    // Selects only the focused file; false when the list is empty.
    bool FocusOnly();
    // The whole text of the focused file; false after the last error text was shown or put in the memo.
    bool ReadFocused(AnsiString& text, bool showError);
    // Closes with OK under the "Close when finish" rule.
    void CloseWhenDone(int listedBefore);
    void AskCloseQuery(TObject* sender, bool& canClose);

    int fStartPage;
    int fAction;
    int fApplied = 0;
    bool fActionPosted = false;
};

// Does nothing when the window exists already; otherwise shows it modally on the page with the action.
void ShowWanup(int page, int action);
TFWanup* FindWanup();
