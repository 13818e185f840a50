#pragma once
// The backup window: makes and restores the three kinds of copies of a diary. A backup is a plain copy
// of the diary folder's files (with the images and the common tables when asked); a snapshot writes every
// row of the nine diary tables as text records (with the images, and the common tables as CSV files); an
// audit is the diary's trail of changes, rewritten from the current rows by "Re-audit" and replayed into a
// new diary by its restore. Every run writes its status log "BackupStatus.txt" into the copy.
//
// Copies are consistent across computers: while a backup, snapshot or re-audit reads the diary it holds
// the diary's maintenance semaphore and a table lock on each of the nine tables, so no other computer
// writes meanwhile. Restores build the new diary under a temporary name and make it the diary only when
// every table opens and reads back; a damaged or incomplete copy is refused and leaves nothing behind.
//
// A diary opened from a database server is copied through the session: a backup makes each of the
// server diary's tables (and of its common tables) in the copy's folder with the structure the server
// reports and fills it with the server's rows, and fetches the pictures its rows name over TFTP, so that
// the copy has the layout of a local diary's backup and the ordinary restore makes a local diary of it.
// A run that counted errors ends with an error box that names them; a backup that ran out of room on the
// disk removes its partial copy.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/fn_paths.h"
#include "shell/basenoprint.h"

class TCopyFolder;
class TCopyTable;
class TFolio;
class TfcButton;
class TfcCheck;
class TfcEditEllipsis;
class TfcLabel;
class TfcLink;
class TPanel;
class TWAN;
class TTableBase;
class TVANTORTable;

// Holds a diary against writers on every computer while it is copied: the maintenance semaphore of the
// diary's lock table and the table lock of each of the nine diary tables. The session must be connected
// to the diary (in a folder or on a server). Released when destroyed.
class TDiaryCopyGuard {
public:
    TDiaryCopyGuard();
    ~TDiaryCopyGuard();
    TDiaryCopyGuard(const TDiaryCopyGuard&) = delete;
    TDiaryCopyGuard& operator=(const TDiaryCopyGuard&) = delete;
    // False with the reason in Refusal when another computer holds the semaphore or writes a table.
    bool Acquire();
    void Release();
    AnsiString Refusal;

private:
    std::unique_ptr<TWAN> fWan;
    bool fSemaphore = false;
    std::array<TVANTORTable*, 9> fTables{};
};

// Checks a diary folder (reached by the connected session) table by table: each of the nine tables
// opens and every row reads back. Answers the first failure's text, empty when the diary is sound.
AnsiString CheckDiaryTables();

// Whether the connected diary (in a folder or on a server) has the table.
bool DiaryTableExists(const AnsiString& tableName);


// The reason a copy's status log refuses a restore: "Cancelled by user", or its error count when not 0;
// empty for a completed copy.
AnsiString CopyLogRefusal(const AnsiString& folder);

class TFBackup : public TFBaseNoPrint {
public:
    explicit TFBackup(TComponent* owner);
    ~TFBackup() override;

    // ---- controls (page 0 Backup, 1 Snapshot, 2 Audit) ----
    TFolio* Folio1 = nullptr;
    TfcEditEllipsis* eDataDir = nullptr;
    TfcEditEllipsis* eParentBack = nullptr;
    TfcEditEllipsis* eParentSnap = nullptr;
    TfcEditEllipsis* eParentAudi = nullptr;
    TfcEditEllipsis* eBackTo = nullptr;
    TfcEditEllipsis* eSnapTo = nullptr;
    TfcButton* bBackFiles = nullptr;
    TfcButton* bMakeSnap = nullptr;
    TfcButton* bReaudit = nullptr;
    TfcCheck* BkImgBack = nullptr;
    TfcCheck* BkImgSnap = nullptr;
    TfcCheck* BkComBack = nullptr;
    TfcCheck* BkComSnap = nullptr;
    TfcEditEllipsis* eRestFromBack = nullptr;
    TfcEditEllipsis* eRestFromSnap = nullptr;
    TfcEditEllipsis* eRestFromAudi = nullptr;
    TfcEditEllipsis* eBackNewName = nullptr;
    TfcEditEllipsis* eSnapNewName = nullptr;
    TfcEditEllipsis* eAudiNewName = nullptr;
    TfcLabel* eDbTypeBack = nullptr;
    TfcEditEllipsis* eDbTypeSnap = nullptr;
    TfcEditEllipsis* eDbTypeAudi = nullptr;
    TfcCheck* RtImgBack = nullptr;
    TfcCheck* RtImgSnap = nullptr;
    TfcCheck* RtComBack = nullptr;
    TfcCheck* RtComSnap = nullptr;
    TfcButton* bRestoreFiles = nullptr;
    TfcButton* bRestoreSnap = nullptr;
    TfcButton* bRestoreAudit = nullptr;
    TfcLink* bExplorer = nullptr;
    TfcLink* bDrive = nullptr;
    // "How Audit is saved": the help page on the trail's files.
    TfcLink* HowAudit = nullptr;
    TPanel* CounterBox = nullptr;
    TfcLabel* LabTable = nullptr;
    TfcLabel* LabCount = nullptr;
    TfcLabel* LabTotal = nullptr;
    TfcButton* BtnOK = nullptr;

    TCopyFolder* CopyFolder = nullptr;
    TCopyFolder* CopyImg = nullptr;
    TCopyTable* CopyTable = nullptr;

    // ---- the running operation ----
    // The diary copied from a database server (the server's address and the diary's name), empty for a
    // diary in a folder.
    AnsiString ServerHost;
    AnsiString ServerDiary;
    AnsiString SourcePath;
    AnsiString DestPath;
    bool WithImages = false;
    bool WithCommon = false;
    Byte SnapDbType = dtVANTOR;
    int CurrentFileLine = -1;
    int CurrentFileErrors = 0;
    // Why the last restore was refused (empty when it was not).
    AnsiString Refusal;

    int Page() const;
    void SetPage(int page);

    // ---- handlers ----
    void bBackFilesClick(TObject* sender);
    void bRestoreFilesClick(TObject* sender);
    // A parent folder typed without its full path is refused with the focus back in its field.
    bool RefuseRelativeParent(int page);
    void SelectParentDir(TObject* sender);
    void SelectRestoreFrom(TObject* sender);
    void eDbTypeKnopkaClick(TObject* sender);
    void bExplorerClick(TObject* sender);
    void bDriveClick(TObject* sender);
    // The status log, written by the events of the three copy components: the scan of a copy, each table
    // and file begun and ended, errors and warnings, and the counter box's progress.
    void STATUS_AfterScan(TObject* sender, int count, const AnsiString& dest, const AnsiString& source);
    void STATUS_Table(TObject* sender, const AnsiString& name, int index, int count);
    void STATUS_BeforeFile(TObject* sender, const AnsiString& name, int index, int count);
    void STATUS_AfterFile(TObject* sender);
    void STATUS_Error(TObject* sender, const AnsiString& text);
    void STATUS_Warning(TObject* sender, const AnsiString& text);
    void CopyImgBeforeFile(TObject* sender, const AnsiString& name, int index, int count);
    void CopyFolderFileProgressMax(TObject* sender, Int64 size);
    void CopyFolderFileProgress(TObject* sender, Int64 copied);
    void CopyTableFileProgressMax(TObject* sender, int total);
    void CopyTableFileProgress(TObject* sender, int done);
    // The copy chosen for the page's restore (what the folder browser's OK does): the parent, restore
    // from and restored name fields, and on the Backup page the copy's database type.
    void TakeRestoreFrom(int page, const AnsiString& folder);

    void CancelBusy() override;
    void EnableControls(bool enable) override;
    bool BeginBusy(const AnsiString& caption) override;
    void EndBusy() override;

    // ---- the six operations, run with the diary closed; diary is the name reopened afterwards ----
    bool DoBackup(AnsiString& diary);
    bool DoSnapshot(AnsiString& diary);
    bool DoReaudit(AnsiString& diary);
    bool DoRestoreBackup(AnsiString& diary);
    bool DoRestoreSnapshot(AnsiString& diary);
    bool DoRestoreAudit(AnsiString& diary);

private:
    // Runs the work on each of the nine diary tables of the connected diary in turn, opened and walked in
    // bulk, with its status lines; stops at Cancel or the first error. With skipMissing a table without
    // a file in the source is passed over.
    void EachDiaryTable(bool skipMissing, const std::function<void(TTableBase& table)>& work);
    bool WriteTableCopies(bool audit);
    bool ReadTableCopies(bool audit, AnsiString& diary);
    void CopyImages(const AnsiString& source, const AnsiString& dest);
    void ExchangeCommonTables(bool import, const AnsiString& folder);
    // Connects the session to the source diary (its folder, or the server diary) and holds it against
    // writers; false (an error counted, nothing copied) when either fails.
    bool HoldDiary(TDiaryCopyGuard& guard);
    // The server diary's part of a backup: every table of the diary and, when asked, of the common
    // tables, made in the copy's folders; the pictures when asked.
    void CopyServerDiary();
    // Copies the tables of a database of the session into the folder, one status line a table; stops at
    // the first failure or Cancel.
    void CopyServerTables(const AnsiString& databaseName, const AnsiString& folder);
    // Fetches the pictures the server diary's rows name into the folder's "Images".
    void FetchServerImages(const AnsiString& dest);
    // Notes an error of the copy: logged, counted and kept for the closing box.
    void CountError(const AnsiString& text);
    // Turns the restored diary under its temporary name into the destination once it checks clean;
    // otherwise removes it and puts the common tables setting back.
    bool FinishRestore(const AnsiString& temp, AnsiString& diary);
    void RefuseRestore(const AnsiString& reason);
    void StatusError(const AnsiString& text);
    void Counter(const AnsiString& unit, Int64 total);
    void ExchangeOptions(bool read);
    TfcEditEllipsis* ParentField(int page) const;
    TfcEditEllipsis* RestFromField(int page) const;
    TfcEditEllipsis* NewNameField(int page) const;
    int CountErrors() const;

    // The errors of the running operation, for the closing box.
    std::vector<AnsiString> fErrors;
    // The common tables setting before a restore that may change it.
    AnsiString fSavedCommon;
    AnsiString fNewCommon;
    bool fRestoring = false;
    // The restored name each page generated from its chosen copy: a different name in the field was typed
    // by the user and names the restored diary.
    AnsiString fGeneratedName[3];
    // The restore destination in the data folder named by the page's restored-name field when the user
    // typed one; false after saying why when the typed name cannot name a diary folder.
    bool TypedRestoreDest(int page, AnsiString& dest);
};

// Shows the backup window modally.
void ShowBackup();
