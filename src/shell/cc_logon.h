#pragma once
// The log-on, the server log-on, the administration of the database users and the change of a
// password. They work on the users object DbUsers.

#include "shell/cc_users.h"
#include "shell/dlg_base.h"
#include "shell/dlg_parts.h"

class TfcButton;
class TfcCheck;
class TfcLabel;
class TfcLink;
class TfcListBox;
class TfcRadio;
class TGroupBox;
class TImage;


// The common frame of the four forms: theme colour, heading, picture, links column, OK and a second
// button.
class TFUsersForm : public TFBaseForm {
public:
    TFUsersForm(TComponent* owner, const AnsiString& caption, const AnsiString& heading, const AnsiString& help);
    TDlgBar* Head1 = nullptr;
    TImage* Image1 = nullptr;
    TfcLink* HelpTopic = nullptr;
    TfcButton* BtnOK = nullptr;
    TfcButton* BtnExit = nullptr;

protected:
    TEditBox* MakeEdit(const char* name, const char* label, int top, bool secret);
    void PlaceButtons();
};

// The log-on.
class TFSlovo : public TFUsersForm {
public:
    explicit TFSlovo(TComponent* owner);
    TEditBox* eUserName = nullptr;
    TEditBox* ePassword = nullptr;
    TfcLabel* LabFree = nullptr;
    TfcLink* LinkHowTo = nullptr;
    bool AdminOnly = false;
    void OkClick(TObject* sender);
    virtual void ExitClick(TObject* sender);

protected:
    TFSlovo(TComponent* owner, const AnsiString& heading);
};

// The log-on to a database server.
class TFSlovoServer : public TFSlovo {
public:
    explicit TFSlovoServer(TComponent* owner);
    TEditBox* eHost = nullptr;
    void ServerOkClick(TObject* sender);
    void ExitClick(TObject* sender) override;
};

// The administration of the users, on a private copy stored back on OK.
class TFEditDbUsers : public TFUsersForm {
public:
    explicit TFEditDbUsers(TComponent* owner);
    ~TFEditDbUsers() override;
    TDbUsers* Users() const { return fUsers.get(); }
    TfcListBox* LB = nullptr;
    TGroupBox* AccessLevel = nullptr;
    TfcRadio* rDenied = nullptr;
    TfcRadio* rView = nullptr;
    TfcRadio* rOperator = nullptr;
    TfcRadio* rAdmin = nullptr;
    TfcCheck* cFreeAccess = nullptr;
    TfcLink* LinkNew = nullptr;
    TfcLink* LinkDelete = nullptr;
    TfcLink* LinkRename = nullptr;
    TfcLink* LinkReset = nullptr;
    TfcLink* LinkSort = nullptr;
    // Shown instead of saving when the users file could not be read.
    TfcLabel* LabNotSaved = nullptr;

    // The selected row (the first when none is selected and the list is not empty), -1 for none.
    int Selected();
    void FillList(int select);
    void ShowLevel();
    void LevelClick(TDbUsersLevel level);
    void NewClick(TObject* sender);
    void DeleteClick(TObject* sender);
    void RenameClick(TObject* sender);
    void ResetClick(TObject* sender);
    void SortClick(TObject* sender);
    void OkClick(TObject* sender);

private:
    // Refuses (with the message) a change of the user logged on.
    bool IsLoggedOn(int index);
    std::unique_ptr<TDbUsers> fUsers;
    bool fFreeAtOpen = false;
    bool fShowing = false;
};

// The change of a password.
class TFChangeSlovo : public TFUsersForm {
public:
    explicit TFChangeSlovo(TComponent* owner);
    TEditBox* eOldSlovo = nullptr;
    TEditBox* eNewSlovo = nullptr;
    TEditBox* eConfirmSlovo = nullptr;
    AnsiString Expected;
    // Writes the new password to the current user's line (unless the diary is on a server).
    bool StoreInUsers = true;
    void OkClick(TObject* sender);
};

// The log-on: the current level becomes ulDenied, then true when the dialog closed with OK.
bool StoyKtoIdet();
// True at once under free access or a server diary; otherwise an administrator must log on (the current
// user does not change).
bool AdminAccess();
// The server log-on, filled with the three texts and writing them back however it closed; true on OK.
bool StoyKtoIdet(AnsiString& host, AnsiString& user, AnsiString& password);
bool EditDbUsers();
// Changes the current user's own password; true on OK.
bool ChangeSlovo();
// Changes a password the caller keeps (a server user's): true on OK with the new one in password.
bool ChangeSlovo(AnsiString& password);
