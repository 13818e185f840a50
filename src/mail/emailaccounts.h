#pragma once
// The e-mail accounts dialog: the accounts of the installation listed and edited, an SMTP account tested
// by sending a short e-mail through the program's SMTP client, and the default account chosen with which
// the program sends its own e-mail.

#include "shell/basewincpp.h"

class TButton;
class TCheckBox;
class TComboBox;
class TDBGrid;
class TEdit;
class TLabel;
class TMemo;

class TFEmailAccounts : public TFBaseWinCpp {
public:
    explicit TFEmailAccounts(TComponent* owner);
    ~TFEmailAccounts() override;

    // The editors follow the current record: its tested state, webmail link and check box captions.
    void UpdateAccountState();
    // Writes the editors into the current record and posts it; false when the table refused.
    bool SaveEditors();
    // True when the current record can send through SMTP; otherwise says why and focuses the field.
    bool ValidateAccount();
    // The account type picked in the editor (POP3 and IMAP are refused: SMTP is taken instead).
    void AccountTypeChosen(int type);
    void NewAccount(const AnsiString& name);
    void RenameAccount(const AnsiString& name);
    void CopyAccount();
    // Stores the address of the account's webmail login page.
    void SetWebmailLoginPage(const AnsiString& address);
    void DeleteAccount();
    // Sends the test e-mail; true when the server accepted it.
    bool TestAccount();
    void ShowTestLog();
    void SetDefaultAccount();
    void ClearDefaultAccount();
    // Whether the dialog may close (a tested account that is not SMTP asks first).
    bool CanClose();
    // "Last Session Log YYYY-MM-DD HH.NN.SS.txt" at the current clock.
    static AnsiString TestLogName();
    // The items of the port pick list for an account type.
    static AnsiString PortItems(int type);

    TDBGrid* Grid = nullptr;
    TButton *New1 = nullptr, *Rename1 = nullptr, *Copy1 = nullptr, *Delete1 = nullptr, *Save1 = nullptr,
            *Undo1 = nullptr,
            *EditWebmailLoginPage = nullptr;
    TLabel *LabTested = nullptr, *LabNotTested = nullptr, *GotoWebmailLoginPage = nullptr;
    TComboBox* eAccountType = nullptr;
    TEdit *eEmail = nullptr, *eHost = nullptr, *eTimeout = nullptr, *eUsername = nullptr, *ePassword = nullptr;
    TComboBox* ePort = nullptr;
    TCheckBox *eTLS = nullptr, *eSSL = nullptr;
    TMemo* eComments = nullptr;
    TButton *bTestLog = nullptr, *bTest2 = nullptr, *bSetDef = nullptr, *ClearDefaults = nullptr, *Exit1 = nullptr;
    TEdit *eTest = nullptr, *eDefEmacc = nullptr;
    TStringList TestLog;

private:
    void LoadEditors();
    // Sets Default on the remembered record only (or on none) and comes back to it.
    bool MarkDefault(bool clearAll);
    bool fLoading = false;
    // The notices of the table reach the editors only once they exist.
    bool fReady = false;
};

// Runs the dialog modally.
void EditEmailAccounts();
