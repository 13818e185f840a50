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
    void RenameDataTable(const AnsiString& name, TDataDirectory& target, const AnsiString& newName,
                         bool toBackupNames);
    void DeleteDataTable(const AnsiString& name);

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
