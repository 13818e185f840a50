/*
 * Gives databases their lock files and shared tables, on disk or in memory. The lock file has to
 * exist first, because a new table takes a pointer to the lock object inside it, and it must
 * outlive that table. Each table wraps one storage object, and calls such as open, create and
 * commit first copy the current session settings into it. Changing a flag or the name replaces the
 * storage object, which is accepted only while it is closed and unused.
 */
#include "engine/cursor/table_store.h"

#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/storage/lock_file.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"

namespace {

// One shared open table with the settings of its session and database handed down before each use.
class TSharedTable : public TDirectoryTable {
public:
    TSharedTable(TDataDirectory& database, TDataDirectoryLocks* locks, const AnsiString& name,
                 const AnsiString& displayName, bool exclusive, bool temporary, bool readOnly)
        : fDatabase(database), fLocks(locks), fName(name), fDisplayName(displayName), fExclusive(exclusive),
          fTemporary(temporary), fReadOnly(readOnly) {
        Remake();
    }

    const AnsiString& TableName() const override { return fName; }
    AnsiString ProperTableName() const override { return fTable->GetProperTableName(); }
    Integer UseCount() const override { return fTable->UseCount(); }
    Integer ClientUseCount() const override { return fClientUseCount; }
    void IncClientUseCount() override { ++fClientUseCount; }
    void DecClientUseCount() override {
        if (fClientUseCount > 0)
            --fClientUseCount;
    }
    bool InTransaction() const override { return fTable->InTransaction(); }
    bool Exclusive() const override { return fTable->Exclusive(); }
    // The flags are given to the table object when it is made; an idle table is made anew to change them.
    void SetExclusive(bool value) override {
        // Setting the value already held must do nothing, because Remake raises an error on a
        // table in use.
        if (value != fExclusive) {
            fExclusive = value;
            Remake();
        }
    }
    void SetTemporary(bool value) override {
        if (value != fTemporary) {
            fTemporary = value;
            Remake();
        }
    }
    // Without a lock entry the number is 0.
    Integer TableID() const override { return fTable->LockEntry() ? fTable->LockEntry()->Number() : 0; }

    void OpenTable(bool keepUseCount, bool checkHeaders) override {
        TakeSettings();
        // Repair mode switches the header checks off, even when the caller asks for them.
        fTable->OpenTable(keepUseCount, checkHeaders && !fForRepair, fForRepair);
    }
    // Must be called while the table is closed if either flag changes, since the storage object is
    // then replaced.
    void SetRepairMode(bool forRepair, bool readOnly) override {
        if (forRepair != fForRepair || readOnly != fRepairReadOnly) {
            fForRepair = forRepair;
            fRepairReadOnly = readOnly;
            Remake();
        }
    }
    void CloseTable(bool discard, bool keepUseCount) override {
        TakeSettings();
        fTable->CloseTable(discard, keepUseCount);
    }
    void CreateTable(const TTableCreateParams& params) override {
        TakeSettings();
        fTable->CreateTable(params.Structure);
        // The password joins the session only after the create call has returned, so a create that
        // throws adds none.
        if (params.Structure.Encrypted)
            fDatabase.Session().AddPassword(params.Structure.Password);
    }
    void DeleteTable() override {
        TakeSettings();
        fTable->DeleteTable();
    }
    // The database renames within itself only (a move into another one is a switch there).
    void RenameTable(TDataDirectory&, const AnsiString& newName, bool toBackupNames) override {
        TakeSettings();
        // The order matters: the old storage object does the rename, then fName takes the new root
        // name, and only then does Remake build an object from fName.
        fTable->RenameTable(newName, toBackupNames);
        fName = TableFileRoot(newName, DataEngine()->TableDataExtension);
        Remake();
    }
    void Reset() override {}
    void StartTransaction() override {
        TakeSettings();
        fTable->StartTransaction(fDatabase.Restricted());
    }
    void CommitTransaction(bool forceFlush, bool endTransaction) override {
        TakeSettings();
        fTable->CommitTransaction(forceFlush, endTransaction);
    }
    // Unlike commit, a rollback runs with the settings handed down by an earlier call.
    void RollbackTransaction() override { fTable->RollbackTransaction(); }
    // The pointer stays owned by this table and is no longer valid after a flag change or a
    // rename, because Remake destroys the object behind it.
    TDataTable* Storage() override { return fTable.get(); }

private:
    void Remake() {
        // The constructor arrives here with no object yet, so the test for use is skipped the
        // first time.
        if (fTable && (fTable->Opened() || fTable->UseCount() > 0))
            fTable->RaiseError(VANTOR_OSEACCES);
        // Repair can add read-only access to a table but cannot lift it from one that was made
        // read-only.
        fTable =
            std::make_unique<TDataTable>(fLocks, fDatabase.Path(), fDatabase.GetProperDataDirectoryName(), fName,
                                         fExclusive, fReadOnly || fRepairReadOnly, fTemporary, fDatabase.GetInMemory());
        fTable->SetProperTableName(fDisplayName);
        TakeSettings();
    }

    // Copies the settings afresh each time, so a change made in the session or database since the
    // last call takes effect on the next one.
    void TakeSettings() {
        TDataSession& session = fDatabase.Session();
        TTableSettings& settings = fTable->Settings;
        settings.LockRetryCount = session.LockRetries();
        settings.LockWaitTime = session.LockWait();
        settings.ForceBufferFlush = session.ForceBufferFlush();
        settings.StrictChangeDetection = session.StrictChangeDetection();
        settings.KeepTablesOpen = fDatabase.KeepTablesOpen;
        // Emptied first so that repeated calls do not pile up duplicates and passwords the session
        // no longer holds disappear.
        settings.Passwords.clear();
        for (const auto& password : session.ActivePasswords())
            settings.Passwords.push_back(password->Password());
        // Success is judged by the session's list growing: with two passwords known before asking,
        // a third must be there afterwards, and that last one is handed back. Otherwise the
        // caller's string stays unchanged. The session is captured by reference and must outlive
        // the use of this callback.
        settings.AskForPassword = [&session](AnsiString& password) {
            std::size_t known = session.ActivePasswords().size();
            if (!session.AskForPassword() || session.ActivePasswords().size() == known)
                return false;
            password = session.ActivePasswords().back()->Password();
            return true;
        };
    }

    TDataDirectory& fDatabase;
    TDataDirectoryLocks* fLocks;
    AnsiString fName;
    AnsiString fDisplayName;
    bool fExclusive;
    bool fTemporary;
    bool fReadOnly;
    bool fForRepair = false;
    bool fRepairReadOnly = false;
    std::unique_ptr<TDataTable> fTable;
    Integer fClientUseCount = 0;
};

class TLockFile : public TDirectoryLockFile {
public:
    // A read-only lock file or folder opens the database read-only (the lock file reports locking
    // disabled); any other failure to open or make the lock file is an error naming the database, so a
    // transient fault never turns into unlocked reads. The in-memory database's lock file is an
    // in-memory file of the engine.
    explicit TLockFile(TDataDirectory& database)
        : fLocks(database.Path(), database.GetProperDataDirectoryName(), database.GetInMemory()) {
        // Opening in the constructor means that an exception here leaves no lock file object
        // behind.
        fLocks.Open();
    }
    bool LockingDisabled() const override { return fLocks.LockingDisabled(); }
    void TransLockDataDirectory() override { fLocks.TransLockDataDirectory(); }
    void TransUnlockDataDirectory() override { fLocks.TransUnlockDataDirectory(); }
    void TransWriteLockDataDirectory() override { fLocks.TransWriteLockDataDirectory(); }
    void TransWriteUnlockDataDirectory() override { fLocks.TransWriteUnlockDataDirectory(); }
    // Points into this object, so it must not be kept longer than the lock file itself.
    TDataDirectoryLocks* Locks() { return &fLocks; }

private:
    TDataDirectoryLocks fLocks;
};

} // namespace

std::unique_ptr<TDirectoryTable> TTableStore::NewTable(TDataDirectory& database, const AnsiString& name,
                                                       const AnsiString& displayName, bool exclusive,
                                                       bool temporary, bool readOnly) {
    // The cast is unchecked: the database's lock file must be one made by NewLockFile of this
    // store. A null one stays null, and the table then gets no lock object, just as when locking
    // is disabled.
    auto* lockFile = static_cast<TLockFile*>(database.LockFile());
    TDataDirectoryLocks* locks = lockFile && !lockFile->LockingDisabled() ? lockFile->Locks() : nullptr;
    return std::make_unique<TSharedTable>(database, locks, name, displayName,
                                          exclusive, temporary, readOnly);
}

std::unique_ptr<TDirectoryLockFile> TTableStore::NewLockFile(TDataDirectory& database) {
    return std::make_unique<TLockFile>(database);
}

// Names are added to whatever the list already holds.
void TTableStore::GetFileNames(const AnsiString& pattern, bool inMemory, TStrings& list) {
    if (inMemory) {
        TStringList names;
        DataEngine()->GetFileNames(true, pattern, false, names);
        for (int i = 0; i < names.Count(); ++i)
            list.Add(names.Strings(i));
        return;
    }
    // Both slash styles are accepted: "data\*.dat" becomes the folder "data/" and the mask
    // "*.dat", and a match "orders.dat" is listed as "orders". Subfolders are skipped.
    AnsiString folder = ExtractFilePath(StringReplace(pattern, "\\", "/", rfReplaceAll));
    AnsiString mask = ExtractFileName(StringReplace(pattern, "\\", "/", rfReplaceAll));
    TSearchRec entry;
    // When nothing matches, the list stays as it was, and no search is open that would need
    // closing.
    if (FindFirst(folder + mask, faAnyFile, entry) == 0) {
        do {
            if (!(entry.Attr & faDirectory))
                list.Add(ChangeFileExt(entry.Name, ""));
        } while (FindNext(entry) == 0);
        FindClose(entry);
    }
}

bool TTableStore::FileExists(const AnsiString& name, bool inMemory) {
    // The leading colons reach the global function; without them the name would mean this method.
    return inMemory ? DataEngine()->FileExists(name, true) : ::FileExists(name);
}

void InstallTableStore() {
    static bool installed = false;
    // Later calls keep the first store. The flag is set last, so a call that throws can be
    // repeated.
    if (!installed) {
        SetDirectoryStore(std::make_shared<TTableStore>());
        installed = true;
    }
}
