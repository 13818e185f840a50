#pragma once
// The engine's database: a folder of table files, the in-memory database or a database on a server. It
// shares one open table object between the cursors of a table, creates, renames and deletes tables, and
// runs restricted (listed tables) and unrestricted (whole database) transactions.

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "engine/cursor/directory_store.h"
#include "platform/rtl/types.h"

class TEngineFile;

class TDataCursor;
class TDataSession;
class TDirectoryStatement;
class TStrings;

class TDataDirectory {
public:
    TDataDirectory(TDataSession& session, const AnsiString& path, const AnsiString& name);
    ~TDataDirectory();
    TDataDirectory(const TDataDirectory&) = delete;
    TDataDirectory& operator=(const TDataDirectory&) = delete;

    TDataSession& Session() const { return *fSession; }
    const AnsiString& Name() const { return fName; }
    const AnsiString& Path() const { return fPath; }
    Cardinal ServerHandle() const { return fServerHandle; }
    void SetServerHandle(Cardinal handle) { fServerHandle = handle; }
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool value) { fReadOnly = value; }
    bool KeepTablesOpen = false;
    Cardinal Rights = 0;

    // Resets every statement, cursor and table.
    void Reset();
    Integer UseCount() const { return fUseCount; }
    void IncUseCount() { ++fUseCount; }
    void DecUseCount() {
        if (fUseCount > 0)
            --fUseCount;
    }

    // Registration of the cursors and statements made on this database; it owns them.
    void AddDataCursor(TDataCursor* cursor);
    void RemoveDataCursor(TDataCursor* cursor);
    void AddQueryStatement(TDirectoryStatement* statement);
    void RemoveQueryStatement(TDirectoryStatement* statement);
    const std::vector<TDataCursor*>& Cursors() const { return fCursors; }
    const std::vector<TDirectoryStatement*>& Statements() const { return fStatements; }

    // The name used in messages: the database name when remote or on a server, else the folder.
    AnsiString GetProperDataDirectoryName() const;
    bool GetInMemory() const;
    bool GetHasOpenTables() const { return !fTables.empty(); }
    bool GetIsRemote() const;
    Word GetProgressPercent() const;
    // Raises "access denied" for the table when the database is read-only.
    void CheckNotReadOnly(const AnsiString& tableName) const;
    // Commits an active transaction for good (before work that cannot run inside one).
    void CheckTransaction();

    // Callbacks of backup and restore; CheckCallbacks rebinds their user data and that of every cursor
    // and statement.
    std::function<void(void* userData, const AnsiString& message, Word percent)> OnSteppedProgress;
    void* SteppedProgressUserData = nullptr;
    std::function<void(void* userData, const AnsiString& message)> OnLog;
    void* LogUserData = nullptr;
    void CheckCallbacks(void* userData);
    void SetSteppedProgressCallback(std::function<void(void*, const AnsiString&, Word)> callback, void* userData);
    void SetLogCallback(std::function<void(void*, const AnsiString&)> callback, void* userData);
    // A file's progress under its table's name: "People (data)", "(indexes)" or "(BLOBs)"; files with
    // other extensions are not reported.
    void DoSteppedProgress(const AnsiString& fileName, Word percent);
    void DoLog(const AnsiString& text);

    // --- Backup and restore ----------------------------------------------------------------------
    // One backup file holds the listed tables' files as block-copy images (compression 0 to 9), written
    // while the database's transaction lock keeps writers out. Failures are logged and answered false;
    // a failed backup leaves no file. The wanted flags only ask a server to relay its callbacks.
    bool Backup(const AnsiString& fileName, const AnsiString& description, Byte compression,
                const std::vector<AnsiString>& tableNames, bool steppedProgressWanted = false,
                bool logWanted = false);
    // The head of a backup file; false (and nothing raised) when it cannot be read.
    bool BackupInfo(const AnsiString& fileName, AnsiString& description, TDateTime& backupTime,
                    std::vector<AnsiString>& tableNames);
    // Restores the listed tables found in the backup file (names it lacks are ignored). Each table is
    // switched in whole once its images were read; a failure keeps the tables restored before it.
    bool Restore(const AnsiString& fileName, const std::vector<AnsiString>& tableNames,
                 bool steppedProgressWanted = false, bool logWanted = false);

    // --- Tables ----------------------------------------------------------------------------------
    // Binary search by trimmed name, compared as file names; index is the insertion place when absent.
    bool FindDataTable(const AnsiString& name, Integer& index) const;
    TDirectoryTable* Table(Integer index) const { return fTables[index].get(); }
    Integer TableCount() const { return Integer(fTables.size()); }
    void ListTableNames(TStrings& list);
    bool DataTableExists(const AnsiString& name, bool openOnly, bool temporary);
    AnsiString GetTempDataTableName();
    TDirectoryTable* CreateDataTable(const AnsiString& name, const TTableCreateParams& params, bool temporary);
    TDirectoryTable* OpenDataTable(const AnsiString& name, const AnsiString& displayName, bool exclusive,
                                   bool temporary, bool liveResult, bool sourceCursor, bool internal,
                                   bool checkHeaders);
    void CloseDataTable(TDirectoryTable* table, bool discard, bool liveResult, bool sourceCursor, bool internal);
    void CloseUnusedDataTables();
    // Opens the table exclusively for a repair (its headers unchecked; read-only for a verification).
    TDirectoryTable* OpenDataTableForRepair(const AnsiString& name, const AnsiString& displayName, bool readOnly);
    // Renames the table's files, to the backup extensions when asked. Into another database the table
    // moves with its normal names, as a switch of that database's table of the new name
    // (SwitchDataTable); a move between a database in memory and one on disk, or from or to a remote
    // database, is refused with 11023.
    void RenameDataTable(const AnsiString& name, TDataDirectory& target, const AnsiString& newName,
                         bool toBackupNames);
    void DeleteDataTable(const AnsiString& name);
    // Puts the files of a closed work table (of this or another local database of the session) in the
    // place of the named table in one step that survives a kill (engine/storage/table_switch.h). The old
    // files take the keep extensions (data, index, BLOB), or are discarded where one is empty; the work
    // table's files are gone afterwards.
    void SwitchDataTable(const AnsiString& name, TDataDirectory& workDatabase, const AnsiString& workName,
                         const AnsiString (&keepExtensions)[3]);
    // Finishes or clears what a switch of the table's files left behind.
    void RecoverDataTable(const AnsiString& name);

    // --- Transactions ----------------------------------------------------------------------------
    // An empty list starts an unrestricted transaction over every table of the database.
    void StartTransaction(bool localOnly, const std::vector<AnsiString>& names = {});
    void CommitTransaction(bool forceFlush, bool endTransaction, bool localOnly = false);
    void RollbackTransaction(bool localOnly = false);
    bool InTransaction() const { return fInTransaction; }
    bool Restricted() const { return fRestricted; }
    const std::vector<TDirectoryTable*>& TransactionTables() const { return fTransTables; }
    TDirectoryLockFile* LockFile() const { return fLockFile.get(); }

private:
    [[noreturn]] void RaiseTableError(Word code, const AnsiString& tableName) const;
    Integer IndexOf(const TDirectoryTable* table) const;
    void InsertSorted(std::unique_ptr<TDirectoryTable> table);
    void FreeTableAt(Integer index);
    void CloseKeptTable(TDirectoryTable* table);
    void ForgetDataTable(const AnsiString& name);
    void RestoreTablePart(TEngineFile& backup, const std::vector<AnsiString>& tableNames);
    std::unique_ptr<TDirectoryTable> NewTable(const AnsiString& name, const AnsiString& displayName, bool exclusive,
                                              bool temporary);
    std::exception_ptr TablesRollback(const std::vector<TDirectoryTable*>& tables, bool lastFirst);
    std::vector<TDirectoryTable*> AllTables() const;

    TDataSession* fSession;
    Cardinal fServerHandle = 0;
    AnsiString fName;
    AnsiString fPath;
    bool fReadOnly = false;
    std::unique_ptr<TDirectoryLockFile> fLockFile;
    bool fFreeing = false;
    std::vector<std::unique_ptr<TDirectoryTable>> fTables;
    std::vector<TDirectoryTable*> fTransTables;
    std::vector<TDataCursor*> fCursors;
    std::vector<TDirectoryStatement*> fStatements;
    Integer fUseCount = 0;
    bool fInTransaction = false;
    bool fRestricted = false;
};

// The table name of a file name: without folder and without the given extension, at most 60 characters.
AnsiString TableFileRoot(const AnsiString& fileName, const AnsiString& extension);
// Whether the file name's table name is longer than a table name may be (TableFileRoot cuts it).
bool TableFileRootIsCut(const AnsiString& fileName, const AnsiString& extension);
