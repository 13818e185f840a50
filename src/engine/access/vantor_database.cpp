/*
 * Ties a named database component to a session and to the engine's directory object, which exists
 * only while connected. The setters store values unchecked during loading, and Loaded then settles
 * the session and validates the name; afterwards a change of name, folder or session requires a
 * closed database. Connecting resolves and activates the session first, then opens the directory
 * through it. Disconnecting closes the datasets before the handle is given up. Transactions and
 * backups are passed on to that handle.
 */
#include "engine/access/vantor_database.h"

#include "engine/access/access_messages.h"
#include "engine/access/vantor_dataset.h"
#include "engine/access/vantor_session.h"
#include "engine/cursor/data_session.h"
#include "engine/storage/engine_text.h"
#include "engine/storage/os_layer.h"
#include "platform/rtl/sysutils.h"

// An owner that is a session becomes the database's session; with another owner or none, the
// global one is used. Registering for free notification lets Notification react when that session
// is destroyed.
TVANTORDatabase::TVANTORDatabase(TComponent* owner) : TCustomConnection(owner) {
    auto* session = dynamic_cast<TVANTORSession*>(owner);
    fSession = session ? session : ::Session();
    fSessionName = fSession->SessionName();
    fSession->AddDatabase(this);
    FreeNotification(fSession);
    fKeepConnection = true;
}

TVANTORDatabase::~TVANTORDatabase() {
    Destroying();
    try {
        // Closing needs the session to release the handle, so it comes before the deregistration;
        // a failure is swallowed because a destructor must not throw.
        Close();
    } catch (...) {
    }
    if (fSession) {
        fSession->RemoveDatabase(this);
        RemoveFreeNotification(fSession);
        fSession = nullptr;
    }
}

AnsiString TVANTORDatabase::MessageName() const {
    return fDatabaseName;
}

// ---------------------------------------------------------------------------------------------------
// Names

void TVANTORDatabase::SetDatabaseName(const AnsiString& name) {
    AnsiString converted = ConvertSlashes(name);
    if (ComponentState().Contains(csLoading)) {
        fDatabaseName = converted;
        return;
    }
    if (converted == fDatabaseName) return;
    CheckInactive();
    // Only a temporary database may carry a folder path as its name.
    if (!fTemporary && ContainsDirectory(converted)) DatabaseErrorFmt(SInvalidDatabaseName, {converted}, this);
    ValidateName(converted);
    fDatabaseName = converted;
}

// Keeps names unique within the session. A temporary namesake that nobody uses is deleted to free
// the name, and its destructor takes it off the session's list; other namesakes raise an error. An
// empty name is not checked.
void TVANTORDatabase::ValidateName(const AnsiString& name) {
    if (name.empty() || !fSession) return;
    TVANTORDatabase* other = fSession->FindDatabase(name);
    if (!other || other == this) return;
    if (other->Temporary() && other->UseCount() == 0)
        delete other;
    else
        DatabaseErrorFmt(SDuplicateDatabaseName, {name}, this);
}

void TVANTORDatabase::SetDirectory(const AnsiString& path) {
    AnsiString converted = ConvertSlashes(path);
    if (ComponentState().Contains(csLoading)) {
        fDirectory = converted;
        return;
    }
    if (converted == fDirectory) return;
    CheckInactive();
    fDirectory = RemoveAllTrailingBS(converted);
}

void TVANTORDatabase::SetRemoteDatabase(const AnsiString& name) {
    AnsiString converted = RemoveAllBS(ConvertSlashes(name));
    if (ComponentState().Contains(csLoading)) {
        fRemoteDatabase = converted;
        return;
    }
    if (converted == fRemoteDatabase) return;
    CheckInactive();
    fRemoteDatabase = converted;
}

void TVANTORDatabase::SetSessionName(const AnsiString& name) {
    if (ComponentState().Contains(csLoading)) {
        fSessionName = name;
        return;
    }
    if (name == fSessionName) return;
    CheckInactive();
    fSessionName = name;
    CheckSessionName(false);
}

void TVANTORDatabase::CheckSessionName(bool required) {
    TVANTOREngine* engine = Engine();
    // When the session is not required and the lookup finds none, the database stays with its
    // present session.
    TVANTORSession* session =
        required ? engine->GetSessionByName(fSessionName) : engine->FindSession(fSessionName);
    if (session && session != fSession) {
        if (fSession) {
            fSession->RemoveDatabase(this);
            RemoveFreeNotification(fSession);
        }
        FreeNotification(session);
        session->AddDatabase(this);
        fSession = session;
    }
    // The name was unique in the old session but may be taken in the new one. On a clash it is
    // cleared before the error goes on, so no duplicate remains registered.
    try {
        ValidateName(fDatabaseName);
    } catch (...) {
        fDatabaseName.clear();
        throw;
    }
    if (required) fSession->SetActive(true);
}

void TVANTORDatabase::Loaded() {
    CheckSessionName(false);
    TCustomConnection::Loaded();
}

// Handles the removal of the session this database belongs to: it closes, leaves that session and
// moves to the default one under an empty session name.
void TVANTORDatabase::Notification(TComponent* component, TOperation operation) {
    TCustomConnection::Notification(component, operation);
    if (operation != opRemove || component != fSession) return;
    try {
        Close();
    } catch (...) {
    }
    fSession->RemoveDatabase(this);
    if (Engine()->FindSession("") == fSession) {
        // The default session itself goes (the program ends): the database belongs to none.
        fSession = nullptr;
        return;
    }
    TVANTORSession* defaultSession = ::Session();
    fSession = defaultSession;
    fSessionName.clear();
    FreeNotification(defaultSession);
    defaultSession->AddDatabase(this);
}

void TVANTORDatabase::SetKeepConnection(bool value) {
    fKeepConnection = value;
    // With no users left, nothing would justify the open connection, so it ends at once instead of
    // waiting for a later release.
    if (!value && fUseCount == 0) Close();
}

void TVANTORDatabase::SetKeepTablesOpen(bool value) {
    if (value == fKeepTablesOpen) return;
    // The setting is handed to the engine when the directory is opened, so a change while
    // connected would have no effect on the open handle.
    CheckInactive();
    fKeepTablesOpen = value;
}

// ---------------------------------------------------------------------------------------------------
// Connecting

void TVANTORDatabase::CheckActive() const {
    if (!fHandle) DatabaseError(SDatabaseClosed, this);
}

void TVANTORDatabase::CheckInactive() const {
    if (fHandle && !ComponentState().Contains(csLoading)) DatabaseError(SDatabaseOpen, this);
}

void TVANTORDatabase::CheckDatabaseName() const {
    if (fDatabaseName.empty() && !fTemporary) DatabaseError(SDatabaseNameMissing, this);
}

void TVANTORDatabase::DoConnect() {
    if (fHandle) return;
    CheckDatabaseName();
    // May replace fSession and activates it, so it has to run before the session's handle is
    // fetched.
    CheckSessionName(true);
    TDataSession* core = fSession->GetHandle();
    if (core->IsRemote()) {
        fHandle = core->OpenDataDirectory(fRemoteDatabase, "", fKeepTablesOpen, false, false);
    } else {
        AnsiString name = RemoveAllBS(fDatabaseName);
        // The in-memory database has no folder, so a stored directory is ignored for it.
        AnsiString path = MemoryDirectory(name) ? AnsiString() : fDirectory;
        fHandle = core->OpenDataDirectory(name, path, fKeepTablesOpen, false, false);
    }
    fSharedHandle = false;
}

// Datasets go first, while the handle they work on still exists. The directory is closed only if
// this component opened it and the session is still active; an adopted handle is merely forgotten.
void TVANTORDatabase::DoDisconnect() {
    if (!fHandle) return;
    CloseDataSets();
    if (!fSharedHandle && fSession && fSession->Active()) fSession->GetHandle()->CloseDataDirectory(fHandle);
    fSharedHandle = false;
    fHandle = nullptr;
    fUseCount = 0;
}

void TVANTORDatabase::CloseDataSets() {
    for (int i = DataSetCount() - 1; i >= 0; --i) {
        // Closing one dataset may unregister others. If three are listed and closing index 2
        // leaves only one, index 1 is skipped and index 0 is still closed.
        if (i >= DataSetCount()) continue;
        TDataSet* dataSet = DataSets(i);
        if (auto* bound = dynamic_cast<TVANTORDBDataSet*>(dataSet))
            bound->Disconnect();
        else
            dataSet->Close();
    }
}

void TVANTORDatabase::SetHandle(TDataDirectory* handle) {
    Close();
    fHandle = handle;
    fSharedHandle = handle != nullptr;
    if (handle) {
        // The fields are assigned directly because the setters call CheckInactive, which would
        // raise now that the handle is set.
        fDatabaseName = handle->Name();
        fDirectory = RemoveAllTrailingBS(handle->Path());
    }
}

// ---------------------------------------------------------------------------------------------------
// Transactions

void TVANTORDatabase::StartTransaction(const std::vector<AnsiString>& tables) {
    CheckActive();
    if (fHandle->InTransaction()) DatabaseErrorFmt(STransactionActive, {MessageName()}, this);
    fHandle->StartTransaction(false, tables);
}

void TVANTORDatabase::Commit(bool forceFlush) {
    CheckActive();
    if (!fHandle->InTransaction()) DatabaseErrorFmt(SNoTransaction, {MessageName()}, this);
    fHandle->CommitTransaction(forceFlush, true, false);
}

void TVANTORDatabase::Rollback() {
    CheckActive();
    if (!fHandle->InTransaction()) DatabaseErrorFmt(SNoTransaction, {MessageName()}, this);
    fHandle->RollbackTransaction(false);
}

// Answers false on a closed database, whereas the transaction methods above raise an error.
bool TVANTORDatabase::GetInTransaction() const {
    return fHandle && fHandle->InTransaction();
}

// ---------------------------------------------------------------------------------------------------
// Backup files
//
// The database object writes and reads the backup files; the component points its progress and log at
// the events for the length of one call.

namespace {

// Runs one operation with the assigned events connected to the directory's callbacks and hands its
// result back. The callbacks hold references to the caller's events, so they must not outlast the
// call.
template <class F> decltype(auto) WithDirectoryRelays(TDataDirectory& directory, TVANTORDatabase* sender,
                                                      const TSteppedProgressEvent& progress, const TLogEvent& log,
                                                      F&& operation) {
    if (progress)
        directory.SetSteppedProgressCallback(
            [sender, &progress](void*, const AnsiString& step, Word percent) { progress(sender, step, percent); },
            nullptr);
    if (log)
        directory.SetLogCallback([sender, &log](void*, const AnsiString& line) { log(sender, line); }, nullptr);
    // Clears both callbacks when the scope ends, also when the operation throws, so the directory,
    // which other components may share, keeps no reference to this sender.
    struct TDetach {
        TDataDirectory& Directory;
        ~TDetach() {
            Directory.SetSteppedProgressCallback(nullptr, nullptr);
            Directory.SetLogCallback(nullptr, nullptr);
        }
    } detach{directory};
    return operation();
}

} // namespace

bool TVANTORDatabase::Backup(const AnsiString& fileName, const AnsiString& description, Byte compression,
                             const std::vector<AnsiString>& tables) {
    CheckActive();
    return WithDirectoryRelays(*fHandle, this, OnBackupProgress, OnBackupLog, [&] {
        // The two flags tell the engine whether a progress and a log handler are assigned.
        return fHandle->Backup(fileName, description, compression, tables, bool(OnBackupProgress),
                               bool(OnBackupLog));
    });
}

bool TVANTORDatabase::BackupInfo(const AnsiString& fileName, AnsiString& description, TDateTime& backedUp,
                                 TStrings& tables) {
    CheckActive();
    std::vector<AnsiString> names;
    const bool read = fHandle->BackupInfo(fileName, description, backedUp, names);
    // The caller's list is replaced even when the read reports failure; it then holds whatever
    // names were returned.
    tables.Clear();
    for (const AnsiString& name : names) tables.Add(name);
    return read;
}

bool TVANTORDatabase::Restore(const AnsiString& fileName, const std::vector<AnsiString>& tables) {
    CheckActive();
    return WithDirectoryRelays(*fHandle, this, OnRestoreProgress, OnRestoreLog, [&] {
        return fHandle->Restore(fileName, tables, bool(OnRestoreProgress), bool(OnRestoreLog));
    });
}
