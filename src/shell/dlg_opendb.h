#pragma once
// The dialogs in which the user picks an existing diary folder or file, names a new diary, chooses the
// database type, and edits the Switchboard account.

#include <functional>

#include "foundation/fn_paths.h"
#include "shell/dlg_base.h"
#include "shell/dlg_parts.h"

class TConnectionIOMA;
class TfcCheck;
class TfcLabel;
class TfcLink;
class TfcListBox;
class TfcRadio;

class TFOpenDb : public TFDlgBasePasListHelp {
public:
    TFOpenDb(TComponent* owner, const AnsiString& help, const AnsiString& caption, const AnsiString& heading);
    TfcListBox* LB = nullptr;
    TfcLink* LinkViewDir = nullptr;
    // The folder whose names are listed.
    AnsiString Folder;

protected:
    void UpdateOk();
};

class TFOpenDbNew : public TFOpenDb {
public:
    TFOpenDbNew(TComponent* owner, const AnsiString& help);
    TEditBox* eLocator = nullptr;
    // The database types; only the program's engine is there and it is chosen.
    TfcRadio* TypeVantor = nullptr;
    AnsiString NameRequired = "Please specify name";
    AnsiString AlreadyExists = "An item named '%s' already exists";
    // Checks the name as OK does; true when the dialog may close.
    bool CheckName();
};

class TFSelectDbType : public TFDlgBasePas1 {
public:
    explicit TFSelectDbType(TComponent* owner);
    TfcRadio* TypeVantor = nullptr;
};

// Tests whether the account works: answers true when it does.
using TConnectionTest = std::function<bool(TConnectionIOMA& account)>;

// The base of the account dialogs: the password, "Account Enabled" and the port, worked on a copy until
// OK.
class TFConnectionBase : public TFDlgBasePasListHelp {
public:
    TFConnectionBase(TComponent* owner, TConnectionIOMA& account, bool askEnable,
                     const AnsiString& help = "Q_8100-Email_Connection.htm",
                     const AnsiString& caption = "Mail Connection Base");
    TEditBox* ePass = nullptr;
    TfcCheck* eEnabled = nullptr;
    TfcLink* LinkPort = nullptr;

protected:
    TConnectionIOMA& fAccount;
    bool fAskEnable;
    Word fPort;
    AnsiString fHttpVer, fCgiBin;
};

class TFConnectionIOMA : public TFConnectionBase {
public:
    TFConnectionIOMA(TComponent* owner, TConnectionIOMA& account, bool askEnable, TConnectionTest test);
    TEditBox* eAccount = nullptr;
    TEditBox* eHost = nullptr;
    TfcLink* LinkHttp = nullptr;
    TfcLink* LinkCgi = nullptr;
    TfcButton* BtnTest = nullptr;

    // Validates the fields and copies them into the account; false (after a message) when a field is
    // missing.
    bool ValidateAndCopy();
    void OkClick();
    void TestClick();

private:
    TConnectionTest fTest;
};

bool OpenDbFold(AnsiString& folder, const AnsiString& caption = AnsiString(), const AnsiString& help = AnsiString());
bool OpenDbFile(AnsiString& folder, const AnsiString& mask, const AnsiString& caption = AnsiString(),
                const AnsiString& help = AnsiString());
bool OpenNewDbFold(AnsiString& folder, const AnsiString& proposed, const AnsiString& caption = AnsiString(),
                   const AnsiString& help = AnsiString());
TDatabaseType OpenNewTypeDbFold(AnsiString& folder, const AnsiString& proposed,
                                const AnsiString& caption = AnsiString(), const AnsiString& help = AnsiString());
TDatabaseType SelectDbType();
// Edits the Switchboard account (administrators only); true on OK. With no data transmission mode chosen
// yet, OK then offers to set "Mode 1 - Track diary changes".
bool EditConnection(TConnectionIOMA& account, bool askEnable, int accountNumber, TConnectionTest test = nullptr);
