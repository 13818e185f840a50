#pragma once
// The dialog "Server Settings": this computer's seven working folders, the ports of the database server,
// the file transfer and the LAN notices, the time-outs and lock retries, and the explicit record locks of
// the diary's lock table, which an administrator can see and remove. "Deploy" copies the settings to the
// other computers.

#include <array>

#include "shell/dlg_base.h"
#include "shell/dlg_parts.h"

class TComboBox;
class TDataSource;
class TPageControl;
class TRollEdit;
class TTabSheet;
class TfcButton;
class TfcDbGrid;
class TfcEditEllipsis;
class TfcLink;

// One working folder: its edit's label, the global it edits, its local.ini [dir] key, its default and the
// name "Set All..." gives it.
struct TLanFolder {
    const char* Label;
    AnsiString* Global;
    const char* Key;
    AnsiString (*Default)();
    const char* Name;
};
extern const std::array<TLanFolder, 7> LanFolders;

class TFConnectLAN : public TFDlgBasePas1 {
public:
    explicit TFConnectLAN(TComponent* owner);
    ~TFConnectLAN() override;

    TPageControl* Pages = nullptr;
    TTabSheet* PageDirs = nullptr;
    TTabSheet* PageServer = nullptr;
    TTabSheet* PageAdvanced = nullptr;
    TTabSheet* PageLocks = nullptr;

    // The folders, in the order of LanFolders.
    std::array<TfcEditEllipsis*, 7> Folders{};
    TfcButton* BtnSetAll = nullptr;
    TfcButton* BtnReset = nullptr;
    TfcButton* BtnExplorer = nullptr;

    TRollEdit* ePortRemote = nullptr;
    TRollEdit* ePortFTP = nullptr;
    TRollEdit* ePortRefresh = nullptr;
    TComboBox* eNotification = nullptr; // "No", "Yes"
    TfcLink* LinkServerAdmin = nullptr;

    TRollEdit* eWaitTimeUser = nullptr;
    TRollEdit* eRetryCountUser = nullptr;
    TRollEdit* eWaitTimeSys = nullptr;
    TRollEdit* eRetryCountSys = nullptr;
    TRollEdit* eExplicTimeout = nullptr;
    TRollEdit* eFileTimeout = nullptr;

    TfcDbGrid* GridLocks = nullptr;
    TDataSource* DsLocks = nullptr;
    TfcLink* LinkRefresh = nullptr;
    TfcLink* LinkUnlock = nullptr;
    TfcLink* LinkClearAll = nullptr;
    TfcLink* LinkLearn = nullptr;
    TfcButton* BtnDeploy = nullptr;

    // The ellipsis button of a folder edit: the folder chooser; the common tables' folder must hold all
    // nine common tables.
    void FolderButtonClick(int index);
    void SetAllClick();
    void ResetClick();
    // Opens the folder of the folder edit that had the focus, else the Database folder.
    void ExplorerClick();
    // Re-reads the lock table under the hourglass.
    void RefreshLocks();
    // Re-read; "No explicit locks found on the system" when empty; else after the question the current
    // lock (or every lock) is deleted.
    void UnlockClick(bool all);
    // Tests and stores everything; false (the dialog staying open) when a folder cannot be used.
    bool OkClick();

private:
    // The folder edit that has (or, while Explorer is pressed, had) the focus; none when another control has it.
    TfcEditEllipsis* fFocusedFolder = nullptr;
    TRollEdit* AddNumber(TTabSheet* page, const char* name, int left, int top, int minimum, int maximum,
                         int value, const AnsiString& label);
};

// Refused (false) unless the user is an administrator; true when the dialog closed with OK.
bool EditLanSettings();

// A whole-number edit 80 pixels wide on the page at left, top, bounded and holding the value; its refusals
// name the value by the label.
TRollEdit* MakeNumberEdit(TComponent* owner, TWinControl* page, const char* name, int left, int top, Int64 minimum,
                          Int64 maximum, int value, const AnsiString& label = AnsiString());
