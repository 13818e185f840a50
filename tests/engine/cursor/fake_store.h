/*
 * Replaces table files and locks with flags, counters and a set of paths. The database gets its
 * tables and lock file from TFakeStore's NewTable and NewLockFile, and most of their calls go
 * through Record, which logs them and raises the planned failures. Whether a method changes its
 * state before or after that call decides what a failure leaves behind, and the tests rely on it.
 * Tables and lock files hold a reference to their store, so the store must outlive them.
 */
#pragma once
// An in-memory stand-in for the table files and lock file of a database: it records what the database
// asks of its tables and lock file, and can be told to fail chosen calls.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor/data_directory.h"
#include "engine/cursor/table_store.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_errors.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/sysutils.h"


class TFakeStore;

// Carries two counts: opening, creating and closing move fUseCount, while fClientUseCount changes
// only when the database calls the Inc and Dec methods.
class TFakeTable : public TDirectoryTable {
public:
    TFakeTable(TFakeStore& store, TDataDirectory& database, const AnsiString& name, const AnsiString& displayName,
               bool exclusive, bool temporary, bool readOnly);
    ~TFakeTable() override;

    const AnsiString& TableName() const override { return fName; }
    AnsiString ProperTableName() const override { return fDisplayName.empty() ? fName : fDisplayName; }
    Integer UseCount() const override { return fUseCount; }
    Integer ClientUseCount() const override { return fClientUseCount; }
    void IncClientUseCount() override { ++fClientUseCount; }
    void DecClientUseCount() override {
        if (fClientUseCount > 0)
            --fClientUseCount;
    }
    bool InTransaction() const override { return fInTransaction; }
    bool Exclusive() const override { return Exclusive_; }
    void SetExclusive(bool value) override { Exclusive_ = value; }
    void SetTemporary(bool value) override { Temporary = value; }
    Integer TableID() const override { return ID; }
    void OpenTable(bool keepUseCount, bool checkHeaders) override;
    void CloseTable(bool discardTemporaryBuffers, bool keepUseCount) override;
    void CreateTable(const TTableCreateParams& params) override;
    void DeleteTable() override;
    void RenameTable(TDataDirectory& target, const AnsiString& newName, bool toBackupNames) override;
    void Reset() override;
    void StartTransaction() override;
    void CommitTransaction(bool forceFlush, bool endTransaction) override;
    void RollbackTransaction() override;

    bool Open = false;
    bool Exclusive_ = false;
    bool Temporary = false;
    bool ReadOnly = false;
    Integer ID = 0;

private:
    void Fail(const std::string& call);
    TFakeStore& fStore;
    TDataDirectory& fDatabase;
    AnsiString fName;
    AnsiString fDisplayName;
    Integer fUseCount = 0;
    Integer fClientUseCount = 0;
    bool fInTransaction = false;
};

// The flags change only after Record returns, so a lock or unlock call made to fail leaves them as
// they were.
class TFakeLockFile : public TDirectoryLockFile {
public:
    explicit TFakeLockFile(TFakeStore& store) : fStore(store) {}
    bool LockingDisabled() const override;
    void TransLockDataDirectory() override;
    void TransUnlockDataDirectory() override;
    void TransWriteLockDataDirectory() override;
    void TransWriteUnlockDataDirectory() override;
    bool TransLocked = false;
    bool TransWriteLocked = false;

private:
    TFakeStore& fStore;
};

class TFakeStore : public TDirectoryStore {
public:
    std::unique_ptr<TDirectoryTable> NewTable(TDataDirectory& database, const AnsiString& name,
                                              const AnsiString& displayName, bool exclusive, bool temporary,
                                              bool readOnly) override {
        return std::make_unique<TFakeTable>(*this, database, name, displayName, exclusive, temporary, readOnly);
    }
    std::unique_ptr<TDirectoryLockFile> NewLockFile(TDataDirectory&) override {
        auto lockFile = std::make_unique<TFakeLockFile>(*this);
        // Not owned: the pointer is valid until the database frees its lock file, and the next
        // lock file made replaces it.
        LastLockFile = lockFile.get();
        return lockFile;
    }
    // Lists all of Files without folder and extension; the pattern and the memory flag only go
    // into the log.
    void GetFileNames(const AnsiString& pattern, bool inMemory, TStrings& list) override {
        Log.push_back("list " + pattern + (inMemory ? " memory" : ""));
        for (const auto& name : Files)
            list.Add(ChangeFileExt(ExtractFileName(name), ""));
    }
    // Scans instead of using the set's own lookup, which would be case-sensitive.
    bool FileExists(const AnsiString& name, bool) override {
        for (const auto& file : Files)
            if (SameText(file, name))
                return true;
        return false;
    }

    // Every call of the tables and lock file, as "<call> <table>".
    std::vector<std::string> Log;
    // Calls that raise, as "<call> <table>"; the error is 10229.
    std::set<std::string> FailingCalls;
    // Full paths, such as C:\Data\Orders.dat. Creating, renaming and deleting tables change the
    // set, but opening one needs no entry.
    std::set<AnsiString> Files;
    // Keys must be upper case, as the lookup converts the table name first.
    std::map<AnsiString, Integer> TableIDs;
    bool LockingDisabled = false;
    TFakeLockFile* LastLockFile = nullptr;
    Integer LiveTables = 0;

    // Logs before it checks for a failure, so a call that raises is in the log too. The whole text
    // must match: "commit Pupils" fails no other table's commit.
    void Record(const std::string& call) {
        Log.push_back(call);
        if (FailingCalls.count(call))
            DataEngine()->RaiseError(VANTOR_TRANSLOCK, "", "", "", call);
    }
    // The log entries that start with the prefix, in order.
    std::vector<std::string> Calls(const std::string& prefix) const {
        // A match must begin at position 0, so "translock" does not pick up "transwritelock".
        std::vector<std::string> result;
        for (const auto& entry : Log)
            if (entry.rfind(prefix, 0) == 0)
                result.push_back(entry);
        return result;
    }
};

inline TFakeTable::TFakeTable(TFakeStore& store, TDataDirectory& database, const AnsiString& name,
                              const AnsiString& displayName, bool exclusive, bool temporary, bool readOnly)
    : Exclusive_(exclusive), Temporary(temporary), ReadOnly(readOnly), fStore(store), fDatabase(database),
      fName(name), fDisplayName(displayName) {
    // An exclusive table, or one without an entry, gets ID 0.
    auto it = store.TableIDs.find(UpperCase(name));
    ID = exclusive || it == store.TableIDs.end() ? 0 : it->second;
    ++store.LiveTables;
}

inline TFakeTable::~TFakeTable() { --fStore.LiveTables; }

// Raises only for a call planned to fail. It uses the present name, so a rename is logged under
// the old one.
inline void TFakeTable::Fail(const std::string& call) { fStore.Record(call + " " + fName); }

// With keepUseCount the table opens without counting a user, so UseCount can be 0 while Open is
// true.
inline void TFakeTable::OpenTable(bool keepUseCount, bool) {
    Fail("open");
    if (!keepUseCount)
        ++fUseCount;
    Open = true;
}

// Open stays set while the table is in a transaction or has uses left. At count 0, KeepTablesOpen
// holds a shared table open too, unless keepUseCount is set.
inline void TFakeTable::CloseTable(bool, bool keepUseCount) {
    if (!Open)
        return;
    Fail("close");
    if (!keepUseCount && fUseCount > 0)
        --fUseCount;
    if (fInTransaction || fUseCount > 0 || (fDatabase.KeepTablesOpen && !keepUseCount && !Exclusive_))
        return;
    Open = false;
}

// A failure leaves no use and no file entry behind.
inline void TFakeTable::CreateTable(const TTableCreateParams&) {
    Fail("create");
    ++fUseCount;
    Open = true;
    fStore.Files.insert(fDatabase.Path() + fName + ".dat");
}

inline void TFakeTable::DeleteTable() {
    Fail("delete");
    fStore.Files.erase(fDatabase.Path() + fName + ".dat");
}

// Moves the file entry to the target's folder but leaves Open as it is; closing is up to the
// caller.
inline void TFakeTable::RenameTable(TDataDirectory& target, const AnsiString& newName, bool) {
    Fail("rename");
    fStore.Files.erase(fDatabase.Path() + fName + ".dat");
    fStore.Files.insert(target.Path() + newName + ".dat");
    fName = newName;
}

// Bypasses Record, so a reset cannot be made to fail.
inline void TFakeTable::Reset() { fStore.Log.push_back("reset " + fName); }

// The flag is set last, so a table whose start fails is not in the transaction and its rollback
// does nothing.
inline void TFakeTable::StartTransaction() {
    if (ReadOnly || fInTransaction)
        return;
    Fail("start");
    fInTransaction = true;
}

// Without endTransaction the call is logged as "checkpoint" and the table stays in the
// transaction. A failure leaves the flag set, so the table can still be rolled back.
inline void TFakeTable::CommitTransaction(bool, bool endTransaction) {
    if (!fInTransaction)
        return;
    Fail(endTransaction ? "commit" : "checkpoint");
    fInTransaction = !endTransaction;
}

// Unlike a commit, this clears the flag before it can raise, so the table is out of the
// transaction even when the rollback fails.
inline void TFakeTable::RollbackTransaction() {
    if (!fInTransaction)
        return;
    fInTransaction = false;
    Fail("rollback");
}

inline bool TFakeLockFile::LockingDisabled() const { return fStore.LockingDisabled; }
inline void TFakeLockFile::TransLockDataDirectory() {
    fStore.Record("translock");
    TransLocked = true;
}
inline void TFakeLockFile::TransUnlockDataDirectory() {
    fStore.Record("transunlock");
    TransLocked = false;
}
inline void TFakeLockFile::TransWriteLockDataDirectory() {
    fStore.Record("transwritelock");
    TransWriteLocked = true;
}
inline void TFakeLockFile::TransWriteUnlockDataDirectory() {
    fStore.Record("transwriteunlock");
    TransWriteLocked = false;
}
