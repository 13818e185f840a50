#pragma once
// The root of the program's windows (all but the small dialogs): how a window is placed and remembered
// by its window mode, the count of open dialogs, transparency, the busy state of a long operation that
// drives the status window, Esc, Exit and closing, help and the maker's web links, and the diary
// notices every window answers.
//
// Window modes: 0 placed by the system (or as 1 while "Open each list in the same window" is set);
// 1 one window of its class, at its saved position; 2 a centred dialog; 3 a sizeable dialog at its
// saved position. Modes 2 and 3 count as open dialogs.

#include "shell/dlg_base.h"

class TFBaseWinCpp : public TForm {
public:
    TFBaseWinCpp(TComponent* owner, int mode);
    ~TFBaseWinCpp() override;

    Byte WindowMode() const { return fWindowMode; }
    bool AllowBlend() const { return fAllowBlend; }
    bool Busy() const { return fBusy; }
    // Set by record dialogs when a record was posted or deleted; callers refresh after the modal run.
    bool Modified = false;

    virtual void AlignToScreen();
    virtual bool BeforeDiaryReopen();
    virtual void AfterDiaryReopen();
    virtual void DataChanged();
    virtual void DiaryOpened();
    virtual void DiaryClosing();
    virtual void DiaryClosed();
    // The user asks to cancel the running operation.
    virtual void CancelBusy();
    virtual void EnableControls(bool enable);
    // Enters the busy state and starts the status window with the caption (its first "&" removed); false
    // when an operation runs already (the status window then says so).
    virtual bool BeginBusy(const AnsiString& caption);
    virtual void EndBusy();

    // The window's help page, also on its component named "HelpTopic".
    void SetHelpTopic(const AnsiString& page);
    bool IsModal() const { return (FormState() & fsModal) != 0; }
    // Busy; while busy first shows "Operation in progress, please wait" as an error hint by the mouse.
    bool IsBusyHint();
    // Frames the client area with a one-pixel line of the colour.
    void AddColourFrame(TColor color);
    void ApplyAlphaBlend();

    void FormCloseQuery(TObject* sender, bool& canClose);
    void FormClose(TObject* sender, TCloseAction& action);
    // Esc closes the window, the help key enters help mode and Ctrl+Enter presses the default button.
    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    void ExitClick(TObject* sender);
    void Tabs1Change(TObject* sender, bool& allowChange);
    void Folio1BeforePageChange(TObject* sender, bool& allowChange);
    void LearnModeClick(TObject* sender);
    void web_HelpTopicClick(TObject* sender);
    void web_HomePageClick(TObject* sender);
    void web_LoginClick(TObject* sender);
    void web_UpgradesClick(TObject* sender);
    void web_DownloadsClick(TObject* sender);
    void web_HelpClick(TObject* sender);
    void web_NewsClick(TObject* sender);
    void web_SearchClick(TObject* sender);
    void web_SupportClick(TObject* sender);

    void Dispatch(TMessage& m) override;
    // Esc closes the window even where it does not preview the keys (a dialog without report output),
    // once no control or button took it.
    bool EscapeUnclaimed() override;

protected:
    void BeforeShowing() override;
    bool RemembersPlace() const;
    // Ctrl+Enter was pressed where no control took it: presses the default button; false when there is none.
    bool CtrlEnterExit();

private:
    Byte fWindowMode;
    bool fAllowBlend;
    bool fBusy = false;
    bool fPlaced = false;
    AnsiString fKey;
    TDialogCount fCount;
};
