#pragma once
// What a database object needs of the table files and of its lock file, as small interfaces. The
// storage layer's shared open table and lock file are reached through an adapter that implements them;
// tests install their own. A process installs one store with SetDirectoryStore.

#include <memory>

#include "platform/rtl/types.h"

class TDataDirectory;
class TDataTable;
class TStrings;
struct TTableCreateParams; // defined by the store: locale, versions, password, fields, indexes ...

// One shared open table of a database: the database opens, closes, creates, renames and deletes it and
// runs it in transactions; cursors share it.
class TDirectoryTable {
public:
    virtual ~TDirectoryTable() = default;

    virtual const AnsiString& TableName() const = 0;
    // The name used in error messages.
    virtual AnsiString ProperTableName() const = 0;

    virtual Integer UseCount() const = 0;
    virtual Integer ClientUseCount() const = 0;
    virtual void IncClientUseCount() = 0;
    virtual void DecClientUseCount() = 0;
    virtual bool InTransaction() const = 0;
    virtual bool Exclusive() const = 0;
    virtual void SetExclusive(bool value) = 0;
    virtual void SetTemporary(bool value) = 0;
    // The table's number in the database's lock file; 0 when it has no entry (exclusive or read-only).
    virtual Integer TableID() const = 0;

    virtual void OpenTable(bool keepUseCount, bool checkHeaders) = 0;
    virtual void CloseTable(bool discardTemporaryBuffers, bool keepUseCount) = 0;
    virtual void CreateTable(const TTableCreateParams& params) = 0;
    virtual void DeleteTable() = 0;
    // Renames the three files into the target database's folder; the object takes the new name.
    virtual void RenameTable(TDataDirectory& target, const AnsiString& newName, bool toBackupNames) = 0;
    virtual void Reset() = 0;
    // The table files behind the object, for the cursors; none for a stand-in.
    virtual TDataTable* Storage() { return nullptr; }
    // The next opens are for a repair (headers are not checked) and, for a verification, read-only.
    virtual void SetRepairMode(bool forRepair, bool readOnly) {
        (void)forRepair;
        (void)readOnly;
    }

    // Restricted or not is asked of the owning database.
    virtual void StartTransaction() = 0;
    // Set when a write inside the table's transaction failed after it began changing the table. The
    // transaction's earlier changes share the table's buffers with the failed write's, so they cannot be
    // told apart: the table takes no further writes and the transaction no commit until it is rolled
    // back, which drops them all. Holds the failure's engine code; a rollback clears it.
    Word FailedWriteCode = 0;
    virtual void CommitTransaction(bool forceFlush, bool endTransaction) = 0;
    virtual void RollbackTransaction() = 0;
};

// The lock file of one local database. Made and opened by the store; failures raise engine errors.
class TDirectoryLockFile {
public:
    virtual ~TDirectoryLockFile() = default;
    // The lock file is read-only or could be neither created nor opened: nothing is locked and the
    // database refuses writes.
    virtual bool LockingDisabled() const = 0;
    virtual void TransLockDataDirectory() = 0;
    virtual void TransUnlockDataDirectory() = 0;
    virtual void TransWriteLockDataDirectory() = 0;
    virtual void TransWriteUnlockDataDirectory() = 0;
};

class TDirectoryStore {
public:
    virtual ~TDirectoryStore() = default;
    // A closed table object of the database; readOnly is the database's read-only flag.
    virtual std::unique_ptr<TDirectoryTable> NewTable(TDataDirectory& database, const AnsiString& name,
                                                      const AnsiString& displayName, bool exclusive,
                                                      bool temporary, bool readOnly) = 0;
    // The database's lock file, opened.
    virtual std::unique_ptr<TDirectoryLockFile> NewLockFile(TDataDirectory& database) = 0;
    // Names (without extension) of the files matching the pattern, on disk or in memory.
    virtual void GetFileNames(const AnsiString& pattern, bool inMemory, TStrings& list) = 0;
    virtual bool FileExists(const AnsiString& name, bool inMemory) = 0;
};

// The process's store; the previous one is returned so tests can put it back.
std::shared_ptr<TDirectoryStore> SetDirectoryStore(std::shared_ptr<TDirectoryStore> store);
TDirectoryStore& DirectoryStore();
