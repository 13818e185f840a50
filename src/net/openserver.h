#pragma once
// "Logon to Server": the dialog through which the user opens a diary kept on a database server. It finds
// the server among the computers of the network, logs the session on to it by name or address, lists
// the server's diaries and opens the one chosen. LogonToServer runs it from the main window's menu.

#include <functional>

#include "platform/rtl/classes.h"
#include "shell/basenoprint.h"
#include "shell/dlg_parts.h"

class TfcButton;
class TfcLabel;
class TfcLink;
class TfcListBox;
class TLeafs;
class TNetComputers;
class TPanel;
struct TRememberDiary;

class TFOpenServer : public TFBaseNoPrint {
public:
    TFOpenServer(TComponent* owner, TRememberDiary* remembered);

    TfcListBox* DBs = nullptr;
    TfcLabel* LabDiaries = nullptr;
    TPanel* Panel1 = nullptr;
    TfcButton* bOpen = nullptr;
    TfcButton* bCancel = nullptr;
    TLeafs* Leafs1 = nullptr;
    TEditBox* eHost = nullptr;
    TEditBox* eIP = nullptr;
    TEditBox* eUser = nullptr;
    TEditBox* ePass = nullptr;
    TfcButton* bFindSrv1 = nullptr;
    TfcButton* bConnect = nullptr;
    TfcListBox* SVRs = nullptr;
    TfcButton* bSelect = nullptr;
    TfcButton* bFindSrv2 = nullptr;

    // The computer list of the local network (this computer, the computers answering the LAN notices'
    // on-line query, the hosts of mounted shares).
    TNetComputers* NetComputers1 = nullptr;
    // The names of the network's computers ("\\name") for Find Server, its errors to onError: the
    // computer list's scan (tests give their own).
    using TComputerScan =
        std::function<void(TStrings& computers, const std::function<void(const AnsiString& error)>& onError)>;
    TComputerScan ScanComputers;

    // The heading, the "Disconnected" panel and Open by the session's state.
    void ShowState();
    void FindServerClick(TObject* sender);
    void SelectClick(TObject* sender);
    void ConnectClick(TObject* sender);
    void OpenClick(TObject* sender);

protected:
    void DoShow() override;
    void DoClose(TCloseAction& action) override;

private:
    void ListDiaries();
    TRememberDiary* fRemembered;
};

// Runs the dialog, the open diary remembered; anything but OK opens the remembered diary again. True when
// a diary of the server was opened.
bool LogonToServer();

// The dialog in the shell's networking seam, over the networking object's own base.
template <class Base>
class TLogonAnswers : public Base {
public:
    bool LogonToServer() override { return ::LogonToServer(); }
};
