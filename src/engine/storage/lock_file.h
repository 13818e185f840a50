#pragma once
// The database lock file and the byte-range lock protocol between processes. The lock file lists the
// tables of a database folder by name, which gives every table a number shared by all processes; the
// read, write and transaction locks of table k lie at offsets derived from k, far beyond the end of the
// lock file. Readers lock one random byte of the table's region, a writer the whole region (and the
// table's transaction byte), so readers share a table and a writer excludes everyone.

#include <functional>
#include <memory>
#include <vector>

#include "engine/storage/engine_file.h"
#include "platform/rtl/types.h"

class TDataDirectoryLocks;

// Lock state bits of a table entry.
constexpr Byte TableReadLocked = 1;
constexpr Byte TableWriteLocked = 2;
constexpr Byte TableTransLocked = 4;

class TDataTableLocks {
public:
    TDataTableLocks(TDataDirectoryLocks* owner, Integer number, const AnsiString& name)
        : fOwner(owner), fNumber(number), fName(name.substr(0, 255)) {}

    Integer Number() const { return fNumber; }
    const AnsiString& Name() const { return fName; }
    Byte LockState() const { return fState; }
    void SetStateBit(Byte bit, bool on) { fState = on ? Byte(fState | bit) : Byte(fState & ~bit); }
    // The offset of the table's 65,535-byte region and of its transaction byte.
    Int64 RegionOffset() const;
    Int64 TransOffset() const;

    // False when any lock state is held already; raises the read-lock error when the lock cannot be had.
    bool ReadLock();
    void ReadUnlock();
    // Returns whether this call took the transaction byte; false at once when already write locked.
    bool WriteLock(bool withTransactionByte);
    void WriteUnlock(bool withTransactionByte);
    bool TransLock();
    void TransUnlock();

private:
    [[noreturn]] void Raise(Word code) const;

    TDataDirectoryLocks* fOwner;
    Integer fNumber;
    AnsiString fName;
    Byte fState = 0;
    Word fReadByte = 0;
};

class TDataDirectoryLocks {
public:
    // folder is the database folder; databaseName names the database in error messages; the lock file of
    // an in-memory database is an in-memory file whose locks the engine's registry keeps.
    TDataDirectoryLocks(const AnsiString& folder, const AnsiString& databaseName, bool inMemory = false);
    ~TDataDirectoryLocks();
    TDataDirectoryLocks(const TDataDirectoryLocks&) = delete;
    TDataDirectoryLocks& operator=(const TDataDirectoryLocks&) = delete;

    // Lists the tables of the folder for a new lock file; the default lists the data files (by the
    // engine's data extension) in name order.
    std::function<std::vector<AnsiString>()> ListTables;

    // Opens (creating when missing) the lock file and reads its table list. A lock file that cannot be
    // opened or created disables locking only when the file or the folder is read-only; any other
    // failure raises the lock file read-lock error naming the database.
    void Open();
    TDataTableLocks* AddDataTable(const AnsiString& tableName);
    Integer FindDataTable(const AnsiString& tableName) const;
    void CheckTableLimit() const;
    void ReadDataTables();
    void WriteDataTables();
    void ReadLockFile();
    void ReadUnlockFile();
    void WriteLockFile();
    void WriteUnlockFile();
    void TransLockDataDirectory();
    void TransUnlockDataDirectory();
    void TransWriteLockDataDirectory();
    void TransWriteUnlockDataDirectory();

    // Primitives; true at once while locking is disabled.
    bool ReadLock(Word& randomByte, Int64 baseOffset, Integer retries, Integer wait);
    bool ReadUnlock(Word randomByte, Int64 baseOffset);
    bool WriteLock(Int64 offset, Int64 length, Integer retries, Integer wait);
    bool WriteUnlock(Int64 offset, Int64 length);

    bool LockingDisabled() const { return fLockingDisabled; }
    // The database transaction lock and write lock are held: they cover every table's transaction byte
    // and region, which the tables' own unlocks then leave alone.
    bool DatabaseTransLocked() const { return fDatabaseTransLocked; }
    bool DatabaseWriteLocked() const { return fDatabaseWriteLocked; }
    const AnsiString& FileName() const { return fFileName; }
    const AnsiString& DatabaseName() const { return fDatabaseName; }
    Integer TableCount() const { return static_cast<Integer>(fTables.size()); }
    TDataTableLocks* Table(Integer index) const { return fTables[static_cast<std::size_t>(index)].get(); }
    Integer LastChangeCounter() const { return fLastCounter; }
    void FreeDataTableLocks() { fTables.clear(); }

    [[noreturn]] void Raise(Word code) const;

private:
    enum TCreateResult { crCreated, crExists, crReadOnly, crFailed };
    TCreateResult CreateLockFile();
    // Positioned transfers inside the lock file's file section; Read answers the bytes read.
    Integer ReadAt(Int64 offset, void* buffer, Integer count);
    void WriteAt(Int64 offset, const void* buffer, Integer count);
    std::vector<AnsiString> DefaultTableList() const;

    AnsiString fFolder;
    AnsiString fDatabaseName;
    AnsiString fFileName;
    bool fInMemory;
    std::unique_ptr<TEngineFile> fFile;
    Integer fLastCounter = 0;
    Word fReadByte = 0;
    std::vector<std::unique_ptr<TDataTableLocks>> fTables;
    bool fLockingDisabled = false;
    bool fDatabaseTransLocked = false;
    bool fDatabaseWriteLocked = false;
};
