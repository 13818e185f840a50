#pragma once
// The windows that bring earlier versions' data in. TFImportPrev shows, before a diary of an older
// format is converted, the version found, the three folders the older files are read from and the import
// state of the nine common tables; its "Import" button lets the conversion go ahead. TFImportPrevEx, the
// main window's "Open from previous version", finds an older installation, lists the diaries of its data
// folder with their versions and copies the chosen one into this program's data folder.

#include "platform/rtl/classes.h"
#include "platform/rtl/types.h"
#include "shell/basenoprint.h"

class CTbCommon;
class TfcButton;
class TfcEditEllipsis;
class TfcLabel;
class TfcLink;
class TfcListBox;

class TFImportPrev : public TFBaseNoPrint {
public:
    TFImportPrev(TComponent* owner, Byte kind);

    TfcLabel* VerLab = nullptr;
    TfcEditEllipsis* eDiary = nullptr;
    TfcEditEllipsis* eData = nullptr;
    TfcEditEllipsis* eConfig = nullptr;
    TfcListBox* eCommon = nullptr;
    TfcLink* HelpLink = nullptr;
    TfcButton* OK = nullptr;
    TfcButton* Cancel = nullptr;

    Byte ImportKind = 0;

    // The import action of the "Import" button: true closes the window with OK.
    virtual bool DoImport(Byte kind);
    void OKClick(TObject* sender);
    // The Paradox reader is built in.
    static bool IsBdeInstalled() { return true; }
    void RefreshCommonStatus();
    void ShowCommonStatus(CTbCommon* table, int row);

protected:
    // The caption of VerLab from its template and a version name.
    void ShowVersion(const AnsiString& name);
    // The three folders shown in the edits.
    void ShowFolders();
    int fBottom = 0;
};

class TFImportPrevEx : public TFImportPrev {
public:
    explicit TFImportPrevEx(TComponent* owner);

    TfcLabel* Title1 = nullptr;
    TfcLink* bRefresh = nullptr;
    TfcListBox* Available = nullptr;

    AnsiString ImportedName;
    bool DirChanged = false;

    // The version of the installation in the folder, told by its program file: 4 "TarvelixV4.exe",
    // 3 "Tarvelix2010.exe", 2 "TarvelixNET.exe", 1 "Tarvelix.exe", 0 none.
    static int DetectInstallVersion(const AnsiString& folder);
    // The folders of older installations looked for, in order: "Tarvelix 2010", "Tarvelix.NET" and
    // "Tarvelix" under each root of install.ini's "OldInstallRoots" (";"-separated; by default the
    // user's Wine "drive_c", then the home folder).
    static void OldInstallFolders(TStrings& folders);
    void SetInstallFolder(const AnsiString& folder, int version);
    void bRefreshClick(TObject* sender);
    void eDiaryKnopkaClick(TObject* sender);
    void eDiaryKeyPress(TObject* sender, char& key);
    bool DoImport(Byte kind) override;

private:
    void TakeFolders();
    void ResetFolders();
};

// Whether a conversion has anything of an older version to show: a diary of an older format, or a common
// table with an older file to import. New common tables of a fresh installation have none, and convert
// without the window.
bool HasOlderData();
// The import window for a diary that needs conversion (kind 4 or 5); true when closed with "Import".
bool ShowImportPrev(int kind);
// "Open from previous version": the name (in the data folder) of the diary to open, empty when cancelled.
AnsiString ImportPrevDiary();
