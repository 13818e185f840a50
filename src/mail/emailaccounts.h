#pragma once
// The e-mail accounts dialog: the accounts of the installation listed and edited, an SMTP account tested
// by sending a short e-mail through the program's SMTP client, and the default account chosen with which
// the program sends its own e-mail.

#include "shell/basewincpp.h"

class TButton;
class TDBGrid;
class TEdit;
class TImage;
class TLabel;
class TfcDbCheck;
class TfcDbEdit;
class TfcDbEditScroll;
class TfcDbMemo;
class TfcDbStringCombo;
class TfcLink;

class TFEmailAccounts : public TFBaseWinCpp {
public:
    explicit TFEmailAccounts(TComponent* owner);
    ~TFEmailAccounts() override;

    // The state line, webmail link and check box captions follow the current record.
    void UpdateAccountState();
    // Posts what the editors hold into the current record; false when the table refused it (nothing to
    // post is no refusal).
    bool SaveEditors();
    // Drops what the editors changed since the last post.
    void UndoEditors();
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
    // Whether the dialog may close: the editors' changes are posted first (a refused post keeps it
    // open), and a tested account that is not SMTP asks.
    bool CanClose();
    // "Last Session Log YYYY-MM-DD HH.NN.SS.txt" at the current clock.
    static AnsiString TestLogName();
    // The items of the port pick list for an account type.
    static AnsiString PortItems(int type);

    TDBGrid* Grid = nullptr;
    TButton *New1 = nullptr, *Rename1 = nullptr, *Copy1 = nullptr, *Delete1 = nullptr, *Save1 = nullptr,
            *Undo1 = nullptr,
            *EditWebmailLoginPage = nullptr;
    // The state line: a green tick with "Tested", or a red cross with "Account is not tested".
    TLabel *LabTested = nullptr, *LabNotTested = nullptr, *GotoWebmailLoginPage = nullptr;
    TImage *ImgTested = nullptr, *ImgNotTested = nullptr;
    // The editors, bound to the current record: typing edits it, moving to another account or Exit
    // posts it.
    TfcDbStringCombo* eAccountType = nullptr;
    TfcDbEdit *eEmail = nullptr, *eHost = nullptr, *eUsername = nullptr, *ePassword = nullptr;
    TfcDbStringCombo* ePort = nullptr;
    TfcDbEditScroll* eTimeout = nullptr;
    TfcDbCheck *eTLS = nullptr, *eSSL = nullptr;
    TfcDbMemo* eComments = nullptr;
    TButton *bTestLog = nullptr, *bTest2 = nullptr, *bSetDef = nullptr, *ClearDefaults = nullptr, *Exit1 = nullptr;
    TEdit *eTest = nullptr, *eDefEmacc = nullptr;
    TfcLink* HelpTopic = nullptr;
    TStringList TestLog;

private:
    // Sets Default on the remembered record only (or on none) and comes back to it.
    bool MarkDefault(bool clearAll);
    // The notices of the table reach the editors only once they exist.
    bool fReady = false;
};

// Runs the dialog modally.
void EditEmailAccounts();
