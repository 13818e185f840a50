/*
 * Manages the tables of one database through a sorted list, fTables, which is searched by name
 * before a table object is made by the installed store or, on a remote database, as a remote
 * table. A store has to be installed with SetDirectoryStore before a local database is
 * constructed, because the constructor asks it for the lock file. Closing a table frees its object
 * once neither users, nor a transaction, nor KeepTablesOpen holds it. A transaction is started on
 * each affected table, under the directory lock when it is unrestricted and local, and ending it
 * sweeps out the tables left without users.
 */
#include "engine/cursor/data_directory.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/directory_statement.h"
#include "engine/cursor/remote_table.h"
#include "engine/storage/open_table.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/sysutils.h"

namespace {

// Limits both the database name kept by the constructor and the table names made by TableFileRoot.
constexpr std::size_t kMaxNameLength = 60;

// The function-local static is built on first use, so a store can be installed during static
// initialization of another source file.
std::shared_ptr<TDirectoryStore>& StoreSlot() {
    static std::shared_ptr<TDirectoryStore> store;
    return store;
}

// Defines the order of fTables. FindDataTable and InsertSorted rely on this one comparison, so
// changing it in one place only would make the binary search miss tables.
int CompareNames(const AnsiString& a, const AnsiString& b) {
    return OSCompareFileNames(Trim(a).c_str(), Trim(b).c_str());
}

// The size test comes before the subtraction, which would wrap around for a text shorter than the
// tail. Case is ignored.
bool EndsWithText(const AnsiString& text, const AnsiString& tail) {
    return !tail.empty() && text.size() >= tail.size() && SameText(text.substr(text.size() - tail.size()), tail);
}

} // namespace

// Hands back the store that was installed before, so a caller can put it back later. After a null
// store is installed, DirectoryStore raises until another one is set.
std::shared_ptr<TDirectoryStore> SetDirectoryStore(std::shared_ptr<TDirectoryStore> store) {
    std::swap(StoreSlot(), store);
    return store;
}

TDirectoryStore& DirectoryStore() {
    if (!StoreSlot())
        throw EInvalidOperation("No table storage is installed");
    return *StoreSlot();
}

namespace {

// Leaves the length alone so that TableFileRootIsCut can still measure it. With the extension
// ".dat", " C:\data\People.dat " becomes "People": blanks go first, then the folder, then the
// extension.
AnsiString UncutTableFileRoot(const AnsiString& fileName, const AnsiString& extension) {
    AnsiString name = Trim(fileName);
    std::size_t slash = name.find_last_of("\\/");
    if (slash != AnsiString::npos)
        name.erase(0, slash + 1);
    if (EndsWithText(name, extension))
        name.erase(name.size() - extension.size());
    return name;
}

} // namespace

AnsiString TableFileRoot(const AnsiString& fileName, const AnsiString& extension) {
    AnsiString name = UncutTableFileRoot(fileName, extension);
    if (name.size() > kMaxNameLength)
        name.resize(kMaxNameLength);
    return name;
}

// A name of exactly 60 characters is not cut; one of 61 is. Names that differ only after the 60th
// character get the same root from TableFileRoot.
bool TableFileRootIsCut(const AnsiString& fileName, const AnsiString& extension) {
    return UncutTableFileRoot(fileName, extension).size() > kMaxNameLength;
}

// --- Lifecycle ----------------------------------------------------------------------------------------

TDataDirectory::TDataDirectory(TDataSession& session, const AnsiString& path, const AnsiString& name)
    : fSession(&session), fName(name.substr(0, kMaxNameLength)), fPath(path) {
    // On a remote database fLockFile stays null, which is why each later use of it is guarded by
    // GetIsRemote.
    if (!session.IsRemote()) {
        fLockFile = DirectoryStore().NewLockFile(*this);
        fReadOnly = fLockFile->LockingDisabled();
    }
}

TDataDirectory::~TDataDirectory() {
    // Only a local transaction is rolled back here. This runs first, while the tables and the lock
    // file it needs still exist.
    if (!GetIsRemote() && fInTransaction) {
        try {
            RollbackTransaction(true);
        } catch (...) {
            // The tables are freed below whatever the rollback met.
        }
    }
    Reset();
    // From here on the Remove methods return at once, so a cursor or statement that unregisters
    // itself while being deleted cannot change the vector being walked.
    fFreeing = true;
    for (TDirectoryStatement* statement : fStatements)
        delete statement;
    fStatements.clear();
    for (TDataCursor* cursor : fCursors)
        delete cursor;
    fCursors.clear();
    // These are plain pointers to objects owned by fTables, so they are dropped before their
    // owners.
    fTransTables.clear();
    fTables.clear();
    fLockFile.reset();
}

void TDataDirectory::Reset() {
    for (TDirectoryStatement* statement : fStatements)
        statement->Reset();
    for (TDataCursor* cursor : fCursors)
        cursor->Reset();
    for (auto& table : fTables)
        table->Reset();
}

void TDataDirectory::AddDataCursor(TDataCursor* cursor) { fCursors.push_back(cursor); }

// Only takes the cursor off the list and does not delete it. A cursor that is not registered is
// ignored.
void TDataDirectory::RemoveDataCursor(TDataCursor* cursor) {
    if (fFreeing)
        return;
    auto it = std::find(fCursors.begin(), fCursors.end(), cursor);
    if (it != fCursors.end())
        fCursors.erase(it);
}

void TDataDirectory::AddQueryStatement(TDirectoryStatement* statement) { fStatements.push_back(statement); }

void TDataDirectory::RemoveQueryStatement(TDirectoryStatement* statement) {
    if (fFreeing)
        return;
    auto it = std::find(fStatements.begin(), fStatements.end(), statement);
    if (it != fStatements.end())
        fStatements.erase(it);
}

// --- Queries ------------------------------------------------------------------------------------------

AnsiString TDataDirectory::GetProperDataDirectoryName() const {
    if (GetIsRemote() || fSession->GetIsServer())
        return fName;
    // Just one trailing separator is removed: "C:\data\" is reported as "C:\data".
    AnsiString path = fPath;
    if (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return path;
}

// The name alone decides, in any letter case; the path is not looked at.
bool TDataDirectory::GetInMemory() const { return SameText(fName, "Memory"); }

bool TDataDirectory::GetIsRemote() const { return fSession->IsRemote(); }

Word TDataDirectory::GetProgressPercent() const { return fSession->GetProgressPercent(); }

// Does not return, and callers depend on that: the code after a failed check runs as if the check
// had passed.
void TDataDirectory::RaiseTableError(Word code, const AnsiString& tableName) const {
    fSession->Engine().RaiseError(code, fSession->GetRemoteLocation(), "", GetProperDataDirectoryName(), tableName);
}

void TDataDirectory::CheckNotReadOnly(const AnsiString& tableName) const {
    if (fReadOnly)
        RaiseTableError(VANTOR_OSEACCES, tableName);
}

void TDataDirectory::CheckTransaction() {
    if (fInTransaction)
        CommitTransaction(true, true);
}

// User data is replaced only where a callback is set; the other pointer keeps its value.
void TDataDirectory::CheckCallbacks(void* userData) {
    if (OnSteppedProgress)
        SteppedProgressUserData = userData;
    if (OnLog)
        LogUserData = userData;
    for (TDataCursor* cursor : fCursors)
        cursor->CheckCallbacks(userData);
    for (TDirectoryStatement* statement : fStatements)
        statement->CheckCallbacks(userData);
}

// --- Table list ---------------------------------------------------------------------------------------

bool TDataDirectory::FindDataTable(const AnsiString& name, Integer& index) const {
    // With no tables high starts at -1, the loop is skipped and the insertion place is 0.
    Integer low = 0, high = Integer(fTables.size()) - 1;
    while (low <= high) {
        Integer middle = (low + high) / 2;
        int order = CompareNames(fTables[middle]->TableName(), name);
        if (order == 0) {
            index = middle;
            return true;
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    // low has passed every smaller name. Looking for "D" in "A", "C", "E" tests "C" and sets low
    // to 2, then tests "E" and sets high to 1, so index 2 is returned, between "C" and "E".
    index = low;
    return false;
}

// Compares addresses, not names, so it finds this very object. The result is -1 when it is not in
// the list.
Integer TDataDirectory::IndexOf(const TDirectoryTable* table) const {
    for (std::size_t i = 0; i < fTables.size(); ++i)
        if (fTables[i].get() == table)
            return Integer(i);
    return -1;
}

// Only the position from the search is used. The table must already carry its final name, since
// that name is the sort key.
void TDataDirectory::InsertSorted(std::unique_ptr<TDirectoryTable> table) {
    Integer index = 0;
    FindDataTable(table->TableName(), index);
    fTables.insert(fTables.begin() + index, std::move(table));
}

// The transaction list gives up its pointer before the owner destroys the table. Later tables move
// down by one, so indexes held by a caller become stale.
void TDataDirectory::FreeTableAt(Integer index) {
    TDirectoryTable* table = fTables[index].get();
    fTransTables.erase(std::remove(fTransTables.begin(), fTransTables.end(), table), fTransTables.end());
    fTables.erase(fTables.begin() + index);
}

// The new object belongs to the caller and is not listed until InsertSorted is called, so one used
// for a single file operation simply disappears afterwards.
std::unique_ptr<TDirectoryTable> TDataDirectory::NewTable(const AnsiString& name, const AnsiString& displayName,
                                                          bool exclusive, bool temporary) {
    if (GetIsRemote())
        return std::make_unique<TRemoteTable>(*this, name, displayName, exclusive, temporary);
    return DirectoryStore().NewTable(*this, name, displayName, exclusive, temporary, fReadOnly);
}

void TDataDirectory::ListTableNames(TStrings& list) {
    list.Clear();
    if (GetIsRemote()) {
        fSession->RunRemote([&](TRemoteLink& link) { link.ListTableNames(*this, list); });
        return;
    }
    // Leftovers of table switches are dealt with before the data files are listed, because that
    // work can change which data files exist.
    if (!GetInMemory()) {
        TStringList switched;
        DirectoryStore().GetFileNames(fPath + "*.swt", false, switched);
        DirectoryStore().GetFileNames(fPath + "*.swp", false, switched);
        for (int i = 0; i < switched.Count(); ++i)
            RecoverDataTable(switched.Strings(i));
    }
    DirectoryStore().GetFileNames(fPath + "*" + fSession->Engine().TableDataExtension, GetInMemory(), list);
}

bool TDataDirectory::DataTableExists(const AnsiString& name, bool openOnly, bool temporary) {
    TDataEngine& engine = fSession->Engine();
    const AnsiString& extension = temporary ? engine.TableDataTempExtension : engine.TableDataExtension;
    Integer index = 0;
    // A listed table answers the question without a call to the storage or the server.
    if (FindDataTable(TableFileRoot(name, extension), index))
        return true;
    if (openOnly)
        return false;
    if (GetIsRemote())
        return fSession->RunRemote([&](TRemoteLink& link) { return link.DataTableExists(*this, name); });
    AnsiString fileName = Trim(name);
    if (!EndsWithText(fileName, extension))
        fileName += extension;
    // Recovery has to precede the file test, since an unfinished switch may have left the data
    // file out of its place.
    RecoverDataTable(TableFileRoot(fileName, extension));
    return DirectoryStore().FileExists(fPath + fileName, GetInMemory());
}

AnsiString TDataDirectory::GetTempDataTableName() {
    // The prefix is at most five digits; the absolute value keeps a minus sign out of it. Thread
    // 1234567 gives "12345", so the candidates are "123450", "123451" and so on, each with the
    // extension added.
    AnsiString prefix = IntToStr(Int64(std::llabs(static_cast<long long>(OSGetThreadID())))).substr(0, 5);
    const AnsiString& extension = fSession->Engine().TableDataExtension;
    for (Integer counter = 0;; ++counter) {
        AnsiString candidate = prefix + IntToStr(counter) + extension;
        if (!DataTableExists(candidate, false, true))
            return candidate;
    }
}

TDirectoryTable* TDataDirectory::CreateDataTable(const AnsiString& name, const TTableCreateParams& params,
                                                 bool temporary) {
    CheckNotReadOnly(name);
    Integer index = 0;
    // A listed object without users and outside a transaction is reused for the new table instead
    // of adding a second entry under the same name.
    if (FindDataTable(name, index)) {
        TDirectoryTable* table = fTables[index].get();
        if (table->UseCount() > 0 || table->InTransaction())
            RaiseTableError(VANTOR_OSEACCES, table->ProperTableName());
        table->SetExclusive(true);
        table->SetTemporary(temporary);
        table->CreateTable(params);
        return table;
    }
    // The table is listed only after its creation succeeded; if CreateTable throws, the object is
    // freed and the list is unchanged.
    std::unique_ptr<TDirectoryTable> table = NewTable(name, "", true, temporary);
    table->CreateTable(params);
    TDirectoryTable* result = table.get();
    InsertSorted(std::move(table));
    return result;
}

TDirectoryTable* TDataDirectory::OpenDataTable(const AnsiString& name, const AnsiString& displayName,
                                               bool exclusive, bool temporary, bool liveResult, bool sourceCursor,
                                               bool internal, bool checkHeaders) {
    // Counted when both flags are false or both are true, not when just one is set. CloseDataTable
    // makes the same test, so a close must pass the flags used for the open or the client count
    // drifts.
    const bool clientCounted = liveResult == sourceCursor;
    // A restricted transaction covers only the tables it listed at its start, so tables opened
    // later join only an unrestricted one.
    const bool joinsTransaction = fInTransaction && !fRestricted && !liveResult;
    Integer index = 0;
    if (FindDataTable(name, index)) {
        TDirectoryTable* table = fTables[index].get();
        // An internal request for a listed table gets the object as it is: it is not opened again
        // and no count changes.
        if (internal)
            return table;
        if (table->UseCount() > 0 || table->InTransaction() || KeepTablesOpen) {
            // Exclusive access on either side is a conflict while the table has users, or when it
            // is merely kept open. A table with no users that is held by a transaction passes, so
            // it can be opened again inside that transaction.
            if ((table->Exclusive() || exclusive) && (table->UseCount() > 0 || !table->InTransaction()))
                RaiseTableError(VANTOR_OSEACCES, table->ProperTableName());
            table->OpenTable(false, checkHeaders);
        } else {
            // Nobody holds this object, so it takes on the modes of the new request before it is
            // opened.
            table->SetExclusive(exclusive);
            table->SetTemporary(temporary);
            table->OpenTable(false, checkHeaders);
            if (joinsTransaction)
                table->StartTransaction();
        }
        if (clientCounted)
            table->IncClientUseCount();
        return table;
    }
    std::unique_ptr<TDirectoryTable> table = NewTable(name, displayName, exclusive, temporary);
    // Opening and joining the transaction both happen before the table is listed, so a failure in
    // either frees the object and leaves no entry behind.
    table->OpenTable(internal, checkHeaders);
    if (!internal && clientCounted)
        table->IncClientUseCount();
    if (joinsTransaction)
        table->StartTransaction();
    TDirectoryTable* result = table.get();
    InsertSorted(std::move(table));
    return result;
}

void TDataDirectory::CloseDataTable(TDirectoryTable* table, bool discard, bool liveResult, bool sourceCursor,
                                    bool internal) {
    Integer index = IndexOf(table);
    if (index < 0)
        RaiseTableError(VANTOR_OSENOENT, table ? table->ProperTableName() : AnsiString());
    // An internal close ignores KeepTablesOpen when deciding whether to free the object; only
    // users or a transaction keep it listed.
    if (internal) {
        table->CloseTable(discard, true);
        if (table->UseCount() == 0 && !table->InTransaction())
            FreeTableAt(index);
        return;
    }
    if (table->UseCount() > 0)
        table->CloseTable(discard, false);
    // The object outlives this close while it has other users, takes part in a transaction, or is
    // a non-exclusive table that the database keeps open. Freeing it during a transaction would
    // lose the object that the commit or rollback has to reach.
    if (table->UseCount() > 0 || table->InTransaction() || (KeepTablesOpen && !table->Exclusive())) {
        if (liveResult == sourceCursor)
            table->DecClientUseCount();
        return;
    }
    FreeTableAt(index);
}

void TDataDirectory::CloseUnusedDataTables() {
    // Runs backwards because CloseDataTable may erase the entry, which moves only the tables
    // already visited. The bound is tested again in case a close shortened the list further.
    for (Integer i = TableCount() - 1; i >= 0; --i) {
        if (i < TableCount() && fTables[i]->UseCount() == 0)
            CloseDataTable(fTables[i].get(), true, false, false, false);
    }
}

// A table that is open only because the database keeps its tables open is closed for good.
void TDataDirectory::CloseKeptTable(TDirectoryTable* table) {
    if (!KeepTablesOpen)
        return;
    // The flag is lowered for this one close and raised again on both ways out, so a failed close
    // does not stop the other tables from being kept open.
    KeepTablesOpen = false;
    try {
        table->CloseTable(false, true);
    } catch (...) {
        KeepTablesOpen = true;
        throw;
    }
    KeepTablesOpen = true;
}

void TDataDirectory::RenameDataTable(const AnsiString& name, TDataDirectory& target, const AnsiString& newName,
                                     bool toBackupNames) {
    CheckNotReadOnly(name);
    // For another database the roles turn round: the target does the work with its own
    // SwitchDataTable, and this database is passed as the one holding the work table.
    if (&target != this) {
        if (toBackupNames || GetIsRemote() || target.GetIsRemote() || GetInMemory() != target.GetInMemory())
            RaiseTableError(VANTOR_OSENODEV, name);
        const AnsiString none[3];
        target.SwitchDataTable(newName, *this, name, none);
        return;
    }
    Integer index = 0;
    if (!FindDataTable(name, index)) {
        // An unlisted table needs an object only for the rename, so it is never added to the list.
        std::unique_ptr<TDirectoryTable> table = NewTable(name, "", false, false);
        table->RenameTable(target, newName, toBackupNames);
        return;
    }
    TDirectoryTable* table = fTables[index].get();
    if (table->UseCount() > 0)
        RaiseTableError(VANTOR_OSEACCES, table->ProperTableName());
    // A table with no users may still be open because of KeepTablesOpen, so it is closed before
    // its files are renamed.
    CloseKeptTable(table);
    table->RenameTable(target, newName, toBackupNames);
    // The name is the sort key, so the entry is taken out and inserted anew. If "Alpha" became
    // "Zeta" in its old place, the binary search could miss it and its neighbours.
    std::unique_ptr<TDirectoryTable> moved = std::move(fTables[index]);
    fTables.erase(fTables.begin() + index);
    InsertSorted(std::move(moved));
}

void TDataDirectory::DeleteDataTable(const AnsiString& name) {
    CheckNotReadOnly(name);
    Integer index = 0;
    if (!FindDataTable(name, index)) {
        std::unique_ptr<TDirectoryTable> table = NewTable(name, "", false, false);
        table->DeleteTable();
        return;
    }
    TDirectoryTable* table = fTables[index].get();
    if (table->UseCount() > 0)
        RaiseTableError(VANTOR_OSEACCES, table->ProperTableName());
    CloseKeptTable(table);
    table->DeleteTable();
    // Reached only after the deletion succeeded; if DeleteTable throws, the table stays listed.
    FreeTableAt(index);
}

// --- Transactions -------------------------------------------------------------------------------------

std::exception_ptr TDataDirectory::TablesRollback(const std::vector<TDirectoryTable*>& tables, bool lastFirst) {
    std::exception_ptr first;
    auto rollback = [&first](TDirectoryTable* table) {
        // Clears the mark of a failed write, which would otherwise make CommitTransaction refuse a
        // later transaction.
        table->FailedWriteCode = 0;
        try {
            table->RollbackTransaction();
        } catch (...) {
            // Every table still gets its rollback; the first failure is kept for the caller.
            if (!first)
                first = std::current_exception();
        }
    };
    if (lastFirst)
        std::for_each(tables.rbegin(), tables.rend(), rollback);
    else
        std::for_each(tables.begin(), tables.end(), rollback);
    return first;
}

// The pointers are a snapshot and own nothing; they hold only until a table is freed.
std::vector<TDirectoryTable*> TDataDirectory::AllTables() const {
    std::vector<TDirectoryTable*> all;
    for (const auto& table : fTables)
        all.push_back(table.get());
    return all;
}

void TDataDirectory::StartTransaction(bool localOnly, const std::vector<AnsiString>& names) {
    // Transactions are not nested or counted: a second start does nothing, and the first ending
    // commit or rollback ends the transaction.
    if (fReadOnly || fInTransaction)
        return;
    if (GetIsRemote() && !localOnly)
        fSession->RunRemote([&](TRemoteLink& link) { link.StartTransaction(*this, names); });
    const AnsiString& extension = fSession->Engine().TableDataExtension;
    if (!names.empty()) {
        fRestricted = true;
        // Missing tables are opened internally, so no client use is counted. fInTransaction is
        // still false here, so OpenDataTable does not start their transactions itself.
        for (const AnsiString& name : names)
            if (!DataTableExists(name, true, false))
                OpenDataTable(TableFileRoot(name, extension), "", false, false, false, false, true, true);
        fTransTables.clear();
        for (auto& table : fTables)
            for (const AnsiString& name : names)
                if (CompareNames(TableFileRoot(name, extension), table->TableName()) == 0)
                    fTransTables.push_back(table.get());
        // Tables start in order of their ID, whatever order the caller named them in: IDs 7, 3 and
        // 5 start as 3, 5, 7 and are committed or rolled back as 7, 5, 3.
        std::stable_sort(fTransTables.begin(), fTransTables.end(),
                         [](TDirectoryTable* a, TDirectoryTable* b) { return a->TableID() < b->TableID(); });
        try {
            for (TDirectoryTable* table : fTransTables)
                table->StartTransaction();
        } catch (...) {
            TablesRollback(fTransTables, true);
            fInTransaction = false;
            throw;
        }
        fInTransaction = true;
        return;
    }
    fRestricted = false;
    // The directory lock is taken before any table starts; if it cannot be had, no table has to be
    // rolled back.
    if (!GetIsRemote())
        fLockFile->TransLockDataDirectory();
    try {
        for (auto& table : fTables)
            table->StartTransaction();
    } catch (...) {
        // The table that failed and those not yet started get a rollback too. An error while
        // unlocking is dropped so that the caller receives the one that stopped the start.
        TablesRollback(AllTables(), false);
        if (!GetIsRemote()) {
            try {
                fLockFile->TransUnlockDataDirectory();
            } catch (...) {
            }
        }
        fInTransaction = false;
        throw;
    }
    fInTransaction = true;
}

void TDataDirectory::CommitTransaction(bool forceFlush, bool endTransaction, bool localOnly) {
    if (fReadOnly || !fInTransaction)
        return;
    // A table whose write failed inside the transaction holds changes that must not be written: nothing
    // is committed and the transaction stays active for the caller's rollback.
    for (TDirectoryTable* table : fRestricted ? fTransTables : AllTables())
        if (table->FailedWriteCode != 0)
            RaiseTableError(table->FailedWriteCode, table->ProperTableName());
    if (GetIsRemote() && !localOnly)
        fSession->RunRemote([&](TRemoteLink& link) { link.CommitTransaction(*this, endTransaction, forceFlush); });
    if (fRestricted) {
        // The tables' forced commits share their waits on the disk: one for all the journals, one for
        // all the files.
        std::optional<TJoinedCommit> joined;
        // A single table has no wait to share, so it commits by itself. Finish is reached only
        // when none of the commits threw.
        if (fTransTables.size() > 1) joined.emplace();
        for (auto it = fTransTables.rbegin(); it != fTransTables.rend(); ++it)
            (*it)->CommitTransaction(forceFlush, endTransaction);
        if (joined) joined->Finish();
    } else {
        // The write lock covers just the tables' commits. If one throws, it is released but the
        // transaction lock is kept, because the transaction is still active and its rollback will
        // release that lock.
        if (!GetIsRemote())
            fLockFile->TransWriteLockDataDirectory();
        try {
            for (auto it = fTables.rbegin(); it != fTables.rend(); ++it)
                (*it)->CommitTransaction(forceFlush, endTransaction);
        } catch (...) {
            if (!GetIsRemote())
                fLockFile->TransWriteUnlockDataDirectory();
            throw;
        }
        if (!GetIsRemote()) {
            fLockFile->TransWriteUnlockDataDirectory();
            // With endTransaction false the changes are committed but the transaction goes on, so
            // its lock stays.
            if (endTransaction)
                fLockFile->TransUnlockDataDirectory();
        }
    }
    if (endTransaction) {
        fInTransaction = false;
        // Tables that had lost their last user but stayed listed for the transaction can be freed
        // now.
        CloseUnusedDataTables();
    }
}

void TDataDirectory::RollbackTransaction(bool localOnly) {
    if (fReadOnly || !fInTransaction)
        return;
    if (GetIsRemote() && !localOnly)
        fSession->RunRemote([&](TRemoteLink& link) { link.RollbackTransaction(*this); });
    // A table that fails its rollback must not leave the others, the lock or the flag behind.
    std::exception_ptr failure = TablesRollback(fRestricted ? fTransTables : AllTables(), true);
    // A restricted transaction never took the directory lock, so there is none to release. An
    // unlock error is reported only if no table failed before it.
    if (!fRestricted && !GetIsRemote()) {
        try {
            fLockFile->TransUnlockDataDirectory();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    fInTransaction = false;
    CloseUnusedDataTables();
    // Raised last, so the flag is down and unused tables are closed even when the caller gets an
    // exception.
    if (failure)
        std::rethrow_exception(failure);
}
