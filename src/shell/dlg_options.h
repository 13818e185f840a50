#pragma once
// The application options of this computer and the small dialogs: the week-day chooser, the question
// about a missing Internet connection, the locked audit file question and the two password dialogs of
// an instructor's online account.

#include "foundation/fn_forms.h"
#include "shell/dlg_base.h"
#include "shell/dlg_parts.h"

class TActiveLabel;
class TComboBox;
class TPanel;
class TfcButton;
class TfcCheck;
class TfcLabel;
class TfcLink;
class TMemo;
class TRollEdit;

// ---- Application options ----

// The options' check boxes and the option bits they edit, in the order shown.
struct TAploOption {
    const char* Caption;
    DWord Bit;
};
extern const TAploOption AploOptions[15];

class TFAplo : public TFDlgBasePasListHelp {
public:
    explicit TFAplo(TComponent* owner);
    // One check box per entry of AploOptions.
    TfcCheck* Checks[15] = {};
    TRollEdit* eGridWheel = nullptr;
    TComboBox* eUpgradeGap = nullptr;
    // The installation's school name (install.ini).
    TEdit* eSchoolName = nullptr;
    TfcLink* LinkSaveDiary = nullptr;
    // The diary maintenance interval's row; never shown.
    TfcLabel* LabMaintenance = nullptr;
    // The option bits as they were when the dialog opened.
    DWord OpenedAPLO() const { return fOpened; }
    TfcCheck* Check(DWord bit) const;
    // "Use Windows Message Boxes" and "Use Windows Button" take effect at once.
    void WinMessageBoxClick();
    void WinButtonClick();
    // OK stores every bit, the grid wheel step, the upgrade gap and the school name; Cancel puts the bits back.
    void OkClick();
    void CancelClick();

private:
    DWord fOpened;
};

// Refused (false) unless the user is an administrator; true on OK. After OK with "Open each list in the
// same window" set, every open window that is not modal closes but the main window.
bool EditAplo();

// ---- Week days ----

// The chosen days as bits: bit 0 Monday ... bit 6 Sunday.
class TFWeekDays : public TFBaseForm {
public:
    TFWeekDays(TComponent* owner, Byte days);
    TfcCheck* Days[7] = {};
    TfcButton* BtnOK = nullptr;
    TfcButton* BtnCancel = nullptr;
    Byte ChosenDays() const;
};

// Shows the chooser next to the control by the placement, with the days ticked; on OK the set takes
// the choice. Placed as a popup it takes the menu face's background, otherwise the form colour.
bool GetWeekDays(TControl* control, Byte& days, TFormAlign placement);

// ---- No Internet connection ----

enum TAskNoConn { ancCancel = 0, ancOk = 1, ancDoNotAsk = 2 };

class TFNoConn : public TFDlgBasePasListHelp {
public:
    explicit TFNoConn(TComponent* owner);
    TfcCheck* cbDoNotAsk = nullptr;

protected:
    void BeforeShowing() override;
};

TAskNoConn AskNoConnection();

// ---- Locked audit file ----

class TFLockedAudiFile : public TFBaseWinPas {
public:
    TFLockedAudiFile(TComponent* owner, const AnsiString& fileName, const AnsiString& error,
                     const AnsiString& noteFileName);
    TDlgBar* Head1 = nullptr;
    // The file name in a frame.
    TPanel* FileFrame = nullptr;
    TfcLabel* LabFile = nullptr;
    TMemo* Memo1 = nullptr;
    TfcLink* LinkRelease = nullptr;
    TfcButton* BtnTryAgain = nullptr;
    TfcButton* BtnSave = nullptr;
    TfcButton* BtnIgnore = nullptr;

protected:
    void BeforeShowing() override;
};

// 4 try again, 6 save, 2 ignore (also Esc).
int ShowLockedAudiFile(const AnsiString& fileName, const AnsiString& error, const AnsiString& noteFileName);

// ---- Passwords ----

class TFInputPassword : public TFDlgBasePas1 {
public:
    explicit TFInputPassword(TComponent* owner);
    TEditBox* ePassword = nullptr;
    void OkClick();
};

// On OK with a password writes it; true then.
bool InputPassword(AnsiString& password);

class TFResetPassword : public TFDlgBasePas1 {
public:
    TFResetPassword(TComponent* owner, const AnsiString& schoolAccount, const AnsiString& ovuAccount);
    TfcLabel* LabSchool = nullptr;
    TfcLabel* LabNew = nullptr;
    TEditBox* eSchool = nullptr;
    TEditBox* eNew = nullptr;
    TActiveLabel* BtnGenerate = nullptr;
    TfcCheck* cbShow = nullptr;
    void OkClick();
    void GenerateClick();
    void ShowClick();
};

// On OK writes both passwords and stores the "Show Password" choice; true then.
bool ResetPassword(AnsiString& schoolPassword, AnsiString& newPassword, const AnsiString& schoolAccount,
                   const AnsiString& ovuAccount);
