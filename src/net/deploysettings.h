#pragma once
// The dialog "Deploy Settings": copies this computer's settings files into the program folders of the
// other computers of the local network, so that every computer of a shared installation works with this
// computer's data, common-tables, configuration and audit folders. A computer's program folder is its
// program share mounted here; this computer's folders are written into the copied local.ini as paths
// under this computer's network name.

#include "shell/dlg_base.h"

class TBooleanField;
class TClientDataSet;
class TDBGridEx;
class TDataSource;
class TProgressBar;
class TStringField;
class TfcButton;
class TfcLabel;
class TfcLink;

class TFDeploySettings : public TFBaseWinPas {
public:
    explicit TFDeploySettings(TComponent* owner);
    ~TFDeploySettings() override;

    // One row per computer found.
    TClientDataSet* TB = nullptr;
    TDataSource* DsTB = nullptr;
    TStringField* TBMachine = nullptr;
    TStringField* TBIP = nullptr;
    TStringField* TBOvuPath = nullptr;
    TBooleanField* TBRunning = nullptr;
    TBooleanField* TBScheduleON = nullptr;
    TBooleanField* TBCanDeploy = nullptr;
    TBooleanField* TBInclude = nullptr;
    TBooleanField* TBCopied = nullptr;

    TDlgBar* Head1 = nullptr;
    TDBGridEx* Grid = nullptr;
    TfcLabel* LabScanning = nullptr;
    TProgressBar* Progress = nullptr;
    TfcButton* BtnScan = nullptr;
    TfcButton* BtnTest = nullptr;
    TfcButton* BtnCopy = nullptr;
    TfcButton* BtnExit = nullptr;
    TfcLink* LinkNotify = nullptr;
    TfcLink* LinkHowTo = nullptr;

    // How long the running-diary query waits for answers, in milliseconds.
    DWord QueryWait = 400;

    void ScanNetwork();
    // Marks the rows of the computers that answer the LAN query as running.
    void QueryRunning();
    // An answer "name=user": the row of that computer runs a diary (not this computer's).
    void OnlineAnswer(const AnsiString& text);
    void TestClick();
    void CopySettingsClick();
    void NotifyClick();
    // The ellipsis of the program folder column: a folder chosen for the current row.
    void SelectFolder();

private:
    void SetButtons(bool running);
    bool LocateMachine(const AnsiString& machine);
    // Writes local_deploy.ini beside the program from local.ini; false when it cannot be made.
    bool MakeDeployIni();
};

void ShowDeploySettings();
// The LAN module's hand-over of an online answer; nothing while the dialog is not open.
void DeployOnlineAnswer(const AnsiString& text);
