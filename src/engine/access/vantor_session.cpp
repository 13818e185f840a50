/*
 * Ties session components to the engine's core sessions: starting one creates a core session and
 * copies the component's settings into it, stopping one closes its databases and gives the core
 * back. A core handed in from outside is used but not closed here. Remote sessions also pass
 * through a replaceable neighbour object that connects and disconnects them. Databases are found
 * by name or made as temporary ones, and a use count decides when they close. Names must be unique
 * within the engine, and an automatically named session passes its name on to the datasets and
 * databases of its owner.
 */
#include "engine/access/vantor_session.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/access/access_messages.h"
#include "engine/access/remote_seam.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_params.h"
#include "engine/access/vantor_dataset.h"
#include "engine/cursor/data_directory.h"
#include "engine/storage/engine_text.h"
#include "engine/storage/os_layer.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

// ---------------------------------------------------------------------------------------------------
// The remote client's seam

namespace {
TRemoteSessionNeighbour gBuiltIn;
// Null means that the built-in neighbour answers.
TRemoteSessionNeighbour* gRemote = nullptr;
} // namespace

TRemoteSessionNeighbour& RemoteSessionNeighbour() {
    return gRemote ? *gRemote : gBuiltIn;
}

// The pointer is stored without taking ownership, so the object must outlive its use by sessions.
// Passing null brings back the built-in neighbour.
void InstallRemoteSessionNeighbour(TRemoteSessionNeighbour* neighbour) {
    gRemote = neighbour;
}

// ---------------------------------------------------------------------------------------------------
// Creation and freeing

TVANTORSession::TVANTORSession(TComponent* owner)
    : TComponent(owner), fEngine(Engine()), fRemoteParams(std::make_unique<TVANTORParams>(this)) {
    TVANTOREngine* engine = fEngine;
    // An auto-named session must be the sole session of its owner. The test runs before
    // AddSession, so a constructor that throws here leaves nothing registered with the engine. A
    // session without an owner skips it.
    if (owner) {
        for (int i = 0; i < engine->GetSessionCount(); ++i) {
            TVANTORSession* other = engine->GetSession(i);
            if (other->Owner() == owner && other->AutoSessionName()) DatabaseError(SAutoSessionExists);
        }
    }
    engine->AddSession(this);
}

void TVANTORSession::SetRemoteParams(const TVANTORParams& value) {
    fRemoteParams->Assign(value);
}

TVANTORParam* TVANTORSession::RemoteParamByName(const AnsiString& name) const {
    return fRemoteParams->ParamByName(name);
}

TVANTORSession::~TVANTORSession() {
    Destroying();
    // A destructor must not let an exception out, so errors while stopping are swallowed and the
    // clean-up below still runs.
    try {
        SetActive(false);
    } catch (...) {
    }
    // Databases of this session that live on return to the default session now, while this object is
    // still whole.
    std::vector<TVANTORDatabase*> databases = fDatabases;
    for (TVANTORDatabase* database : databases) {
        RemoveFreeNotification(database);
        database->Notification(this, opRemove);
    }
    fDatabases.clear();
    // The number goes back to the engine for reuse; -1 means that none was taken.
    if (fAutoSessionName && fSessionNumber >= 0) fEngine->PutSessionNumber(fSessionNumber);
    fEngine->RemoveSession(this);
}

// ---------------------------------------------------------------------------------------------------
// Activation

void TVANTORSession::SetActive(bool value) {
    // While the component is being loaded its other properties may not be set yet, so the wish is
    // stored and Loaded carries it out.
    if (ComponentState().Contains(csLoading)) {
        fStreamedActive = value;
        return;
    }
    if (value == Active()) return;
    if (value)
        StartSession();
    else
        StopSession();
}

// Runs in a fixed order: engine, OnStartup, name test, default session, core session, settings,
// and for a remote session the connection. Failures before the core exists need no undoing here;
// later ones go through StopSession.
void TVANTORSession::StartSession() {
    TVANTOREngine* engine = fEngine;
    if (engine->EngineType() == etServer && fSessionType == stRemote) DatabaseError(SRemoteWithServerEngine);
    engine->SetActive(true);
    // The handler runs before the name test, so it can still supply a missing session name.
    if (OnStartup) OnStartup(this);
    if (fSessionName.empty()) DatabaseError(SSessionNameMissing);
    // The default session has to run before any other one. Without the test it would call itself
    // here endlessly, as it is not active yet.
    if (this != ::Session()) ::Session()->SetActive(true);

    TDataSession* core = nullptr;
    engine->Core().StartDataSession(core);
    if (!core) DatabaseError(SSessionNotActive);
    // Stored before the try block, because StopSession finds the core to close through this field.
    // The cleared flag marks the core as this component's own.
    fHandle = core;
    fSharedHandle = false;
    try {
        // The object's address in decimal keeps core names apart within the process: a session
        // "Main" at address 4096 becomes "Main_4096".
        core->SessionName = fSessionName + "_" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
        core->SetPrivateDirectory(fPrivateDir);
        core->SetStrictChangeDetection(fStrictChangeDetection);
        core->SetForceBufferFlush(fForceBufferFlush);
        core->SetLockRetries(fLockRetryCount);
        core->SetLockWait(fLockWaitTime);
        core->SetLockProtocol(fLockProtocol);
        core->SetProgress(fProgressSteps);
        // The callback captures this component, so StopSession clears it before letting go of the
        // core.
        core->OnPasswordRequest = [this](TDataSession&) { return GetPassword(); };
        // Driven by this component, not by a server's client: in a server engine too it is no server's
        // session.
        core->SetInsideEngine(true);
        if (fSessionType == stLocal) {
            core->SetIsRemote(false);
        } else {
            // The connection settings are copied into the core before Connect is called, so that
            // the neighbour finds them there.
            core->SetIsEncrypted(fRemoteEncryption);
            core->SetEncryptPassword(fRemoteEncryptionPassword);
            core->CompressionLevel = fRemoteCompression;
            core->RemoteHost = fRemoteHost;
            core->RemoteAddress = fRemoteAddress;
            core->RemotePort = Cardinal(fRemotePort);
            core->RemoteTimeout = fRemoteTimeout;
            core->Ping = fRemotePing;
            core->PingInterval = fRemotePingInterval;
            // Set before Connect, and StopSession asks for this mark. A Connect that throws is
            // therefore followed by a Disconnect on the same core, which a neighbour has to cope
            // with.
            core->SetIsRemote(true);
            RemoteSessionNeighbour().Connect(*this, *core);
        }
    } catch (...) {
        // Closes the half-started core and also fires OnShutdown, which pairs with the OnStartup
        // already sent. The original error then goes on to the caller.
        StopSession();
        throw;
    }
}

void TVANTORSession::StopSession() {
    // Works on a copy, since deleting or closing a database can change fDatabases. Newest
    // databases go first, and the lookup in the live list skips a pointer that has left it
    // meanwhile and may already be freed.
    std::vector<TVANTORDatabase*> databases = fDatabases;
    for (auto it = databases.rbegin(); it != databases.rend(); ++it) {
        TVANTORDatabase* database = *it;
        if (std::find(fDatabases.begin(), fDatabases.end(), database) == fDatabases.end()) continue;
        if (database->Temporary())
            delete database;
        else
            database->Close();
    }
    TDataSession* core = fHandle;
    // An own core is disconnected if remote and then closed. A shared one just loses the callback
    // into this component, as its owner still uses it.
    if (core && !fSharedHandle) {
        if (core->IsRemote()) RemoteSessionNeighbour().Disconnect(*this, *core);
        core->OnPasswordRequest = nullptr;
        fEngine->Core().CloseDataSession(core);
    } else if (core) {
        core->OnPasswordRequest = nullptr;
    }
    fHandle = nullptr;
    fSharedHandle = false;
    // Fired last, when the handle is already gone.
    if (OnShutdown) OnShutdown(this);
}

// Asking for the handle starts the session if needed, so this can raise any error of StartSession.
TDataSession* TVANTORSession::GetHandle() {
    SetActive(true);
    return fHandle;
}

// Adopts a core session made elsewhere, after stopping the current one. Settings flow from the
// core to the component here, the reverse of StartSession. Null just leaves the session stopped.
void TVANTORSession::SetHandle(TDataSession* handle) {
    SetActive(false);
    fHandle = handle;
    // Keeps StopSession from closing a core that this component did not create.
    fSharedHandle = handle != nullptr;
    if (!handle) return;
    fSessionName = handle->SessionName;
    fPrivateDir = handle->StoredPrivateDirectory();
    fLockRetryCount = handle->LockRetries();
    fLockWaitTime = handle->LockWait();
    fLockProtocol = TLockProtocol(handle->LockProtocol());
    handle->OnPasswordRequest = [this](TDataSession&) { return GetPassword(); };
}

void TVANTORSession::CheckActive() const {
    if (!Active()) DatabaseError(SSessionNotActive);
}

void TVANTORSession::CheckInactive() const {
    // Loading is exempt, so stored properties can arrive in any order.
    if (Active() && !ComponentState().Contains(csLoading)) DatabaseError(SSessionActive);
}

void TVANTORSession::Loaded() {
    TComponent::Loaded();
    // The owner's components get the session name before activation, so they already refer to this
    // session when it starts.
    if (fAutoSessionName) GiveOwnerSessionName();
    if (fStreamedActive) {
        fStreamedActive = false;
        SetActive(true);
    }
}

// ---------------------------------------------------------------------------------------------------
// Live settings

void TVANTORSession::SetForceBufferFlush(bool value) {
    // The setters of this group share a pattern: an unchanged value ends the call, otherwise the
    // field keeps it for the next StartSession and a running core takes it at once.
    if (value == fForceBufferFlush) return;
    fForceBufferFlush = value;
    if (fHandle) fHandle->SetForceBufferFlush(value);
}

void TVANTORSession::SetLockRetryCount(Byte value) {
    if (value == fLockRetryCount) return;
    fLockRetryCount = value;
    if (fHandle) fHandle->SetLockRetries(value);
}

void TVANTORSession::SetLockWaitTime(Word value) {
    if (value == fLockWaitTime) return;
    fLockWaitTime = value;
    if (fHandle) fHandle->SetLockWait(value);
}

void TVANTORSession::SetLockProtocol(TLockProtocol value) {
    if (value == fLockProtocol) return;
    fLockProtocol = value;
    if (fHandle) fHandle->SetLockProtocol(value);
}

void TVANTORSession::SetPrivateDir(const AnsiString& value) {
    if (value == fPrivateDir) return;
    fPrivateDir = value;
    if (fHandle) fHandle->SetPrivateDirectory(value);
}

void TVANTORSession::SetProgressSteps(Word value) {
    // A percentage above 100 is ignored, not cut down: 150 leaves the old value in place.
    if (value > 100 || value == fProgressSteps) return;
    fProgressSteps = value;
    if (fHandle) fHandle->SetProgress(value);
}

void TVANTORSession::SetStrictChangeDetection(bool value) {
    if (value == fStrictChangeDetection) return;
    fStrictChangeDetection = value;
    if (fHandle) fHandle->SetStrictChangeDetection(value);
}

void TVANTORSession::SetRemoteCompression(Byte value) {
    // The protocol's compression code carries the levels 0 to 9 only.
    value = std::min<Byte>(value, 9);
    // Compared after the cut, so asking for 12 when the level is already 9 changes nothing.
    if (value == fRemoteCompression) return;
    fRemoteCompression = value;
    if (fHandle) fHandle->CompressionLevel = value;
}

void TVANTORSession::SetRemoteTrace(bool value) {
    // Has no test for an unchanged value, so setting the same value applies the live settings
    // again.
    fRemoteTrace = value;
    ApplyRemoteLiveSettings();
}

void TVANTORSession::SetRemoteTimeout(Word value) {
    // Lower values are raised to 60, so 10 is stored as 60.
    value = std::max<Word>(value, 60);
    if (value == fRemoteTimeout) return;
    fRemoteTimeout = value;
    if (fHandle) fHandle->RemoteTimeout = value;
}

// A logged-in remote session takes the keep-alive settings through its remote half, which starts or stops
// the keep-alive and gives it the new interval; only then is the core session's copy written (a local
// session just keeps the value).
void TVANTORSession::SetRemotePing(bool value) {
    if (value == fRemotePing) return;
    fRemotePing = value;
    ApplyRemoteLiveSettings();
    if (fHandle) fHandle->Ping = value;
}

void TVANTORSession::SetRemotePingInterval(Word value) {
    // Lower values are raised to 30, so 5 is stored as 30.
    value = std::max<Word>(value, 30);
    if (value == fRemotePingInterval) return;
    fRemotePingInterval = value;
    ApplyRemoteLiveSettings();
    if (fHandle) fHandle->PingInterval = value;
}

// ---------------------------------------------------------------------------------------------------
// Inactive-only settings

void TVANTORSession::SetSessionType(TSessionType value) {
    SetInactive(fSessionType, value);
}
void TVANTORSession::SetRemoteEncryption(bool value) {
    SetInactive(fRemoteEncryption, value);
}
void TVANTORSession::SetRemoteEncryptionPassword(const AnsiString& value) {
    SetInactive(fRemoteEncryptionPassword, value);
}
void TVANTORSession::SetRemoteHost(const AnsiString& value) {
    SetInactive(fRemoteHost, value);
}
void TVANTORSession::SetRemoteAddress(const AnsiString& value) {
    SetInactive(fRemoteAddress, value);
}
void TVANTORSession::SetRemotePort(Integer value) {
    SetInactive(fRemotePort, value);
}
// StartSession does not copy service, user or password into the core. The neighbour receives this
// component in Connect and can read them from it.
void TVANTORSession::SetRemoteService(const AnsiString& value) {
    SetInactive(fRemoteService, value);
}
void TVANTORSession::SetRemoteUser(const AnsiString& value) {
    SetInactive(fRemoteUser, value);
}
void TVANTORSession::SetRemotePassword(const AnsiString& value) {
    SetInactive(fRemotePassword, value);
}

// ---------------------------------------------------------------------------------------------------
// Session names

void TVANTORSession::SetSessionName(const AnsiString& value) {
    if (value == fSessionName) return;
    // An automatic name may be changed just by AssignAutoSessionName, which raises the flag tested
    // here.
    if (fAutoSessionName && !fAssigningAutoName) DatabaseError(SAutoSessionActive);
    CheckInactive();
    TVANTOREngine* engine = fEngine;
    for (int i = 0; i < engine->GetSessionCount(); ++i) {
        TVANTORSession* other = engine->GetSession(i);
        // Case is ignored, so "Main" and "MAIN" clash. Skipping this session lets it change the
        // case of its own name.
        if (other != this && SameText(other->SessionName(), value))
            DatabaseErrorFmt(SDuplicateSessionName, {value});
    }
    fSessionName = value;
}

void TVANTORSession::SetAutoSessionName(bool value) {
    if (value == fAutoSessionName) return;
    TVANTOREngine* engine = fEngine;
    if (value) {
        CheckInactive();
        if (Owner()) {
            for (int i = 0; i < engine->GetSessionCount(); ++i) {
                TVANTORSession* other = engine->GetSession(i);
                // The counterpart of the constructor's test: there a new session may not join an
                // auto-named one, here a session may not become auto-named beside others of its
                // owner.
                if (other != this && other->Owner() == Owner()) DatabaseError(SAutoSessionExclusive);
            }
        }
        fSessionNumber = engine->GetSessionNumber();
        fAutoSessionName = true;
        // The derived name can still be refused as a duplicate. The flag and the number are then
        // taken back, so the session is as it was before.
        try {
            AssignAutoSessionName();
        } catch (...) {
            fAutoSessionName = false;
            engine->PutSessionNumber(fSessionNumber);
            fSessionNumber = -1;
            throw;
        }
    } else {
        // The session keeps the name it has; it can now be changed by hand, and the number returns
        // to the engine.
        fAutoSessionName = false;
        engine->PutSessionNumber(fSessionNumber);
        fSessionNumber = -1;
    }
}

void TVANTORSession::AssignAutoSessionName() {
    fAssigningAutoName = true;
    try {
        // The number counts from zero and the name from one: a component "Session1" with number 0
        // becomes "Session1_1".
        SetSessionName(Format("%s_%d", {Name(), fSessionNumber + 1}));
    } catch (...) {
        // Lowered on failure too, or later manual renaming would slip past the guard in
        // SetSessionName.
        fAssigningAutoName = false;
        throw;
    }
    fAssigningAutoName = false;
    GiveOwnerSessionName();
}

// Reaches the components directly owned by this session's owner. Those that already carry the name
// are left alone, which spares them a needless change.
void TVANTORSession::GiveOwnerSessionName() {
    TComponent* owner = Owner();
    if (!owner) return;
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        TComponent* component = owner->Components(i);
        if (auto* dataSet = dynamic_cast<TVANTORDBDataSet*>(component)) {
            if (dataSet->SessionName() != fSessionName) dataSet->SetSessionName(fSessionName);
        } else if (auto* database = dynamic_cast<TVANTORDatabase*>(component)) {
            if (database->SessionName() != fSessionName) database->SetSessionName(fSessionName);
        }
    }
}

void TVANTORSession::SetName(const AnsiString& name) {
    TComponent::SetName(name);
    // The automatic name is built from the component name, so it has to be derived again.
    if (fAutoSessionName) AssignAutoSessionName();
}

void TVANTORSession::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // Covers components added to the owner later; GiveOwnerSessionName handles those already
    // there.
    if (operation == opInsert && fAutoSessionName && component != this && component->Owner() == Owner()) {
        if (auto* dataSet = dynamic_cast<TVANTORDBDataSet*>(component))
            dataSet->SetSessionName(fSessionName);
        else if (auto* database = dynamic_cast<TVANTORDatabase*>(component))
            database->SetSessionName(fSessionName);
    }
}

// ---------------------------------------------------------------------------------------------------
// Passwords

void TVANTORSession::AddPassword(const AnsiString& password) {
    // Unlike GetHandle, the password methods do not start the session; without this test fHandle
    // could be null below.
    CheckActive();
    fHandle->AddPassword(password);
}

void TVANTORSession::RemovePassword(const AnsiString& password) {
    CheckActive();
    fHandle->DeletePassword(password);
}

void TVANTORSession::RemoveAllPasswords() {
    CheckActive();
    fHandle->DeleteAllPasswords();
}

bool TVANTORSession::GetPassword() {
    if (OnPassword) {
        // The answer stays false unless the handler sets it, so a handler that does nothing ends
        // the asking.
        bool continueAsking = false;
        OnPassword(this, continueAsking);
        return continueAsking;
    }
    // Without the handler no password is given: this program has no password dialog.
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Databases

void TVANTORSession::AddDatabase(TVANTORDatabase* database) {
    // A database is listed once however often it is added, and removing an absent one does
    // nothing.
    if (std::find(fDatabases.begin(), fDatabases.end(), database) != fDatabases.end()) return;
    fDatabases.push_back(database);
}

void TVANTORSession::RemoveDatabase(TVANTORDatabase* database) {
    fDatabases.erase(std::remove(fDatabases.begin(), fDatabases.end(), database), fDatabases.end());
}

TVANTORDatabase* TVANTORSession::FindDatabase(const AnsiString& name) const {
    AnsiString wanted = ConvertSlashes(name);
    // A path is compared by the file name rules of the system, a plain or in-memory name without
    // regard to case. So "orders" finds "Orders" everywhere, while two paths differing in case
    // match as the system decides.
    const bool byFileName = ContainsDirectory(wanted) && !MemoryDirectory(wanted);
    for (TVANTORDatabase* database : fDatabases) {
        const AnsiString& have = database->DatabaseName();
        // A database that has no name yet is passed over unless it is temporary.
        if (have.empty() && !database->Temporary()) continue;
        if (byFileName ? OSCompareFileNames(have.c_str(), wanted.c_str()) == 0 : SameText(have, wanted))
            return database;
    }
    return nullptr;
}

// Each successful call adds one use and needs a matching CloseDatabase. The session is started if
// necessary.
TVANTORDatabase* TVANTORSession::OpenDatabase(const AnsiString& name) {
    SetActive(true);
    TVANTORDatabase* database = nullptr;
    const AnsiString converted = ConvertSlashes(name);
    // An exact match wins over the looser search. With "Sales" and "SALES" listed in that order,
    // asking for "SALES" gives the second, where FindDatabase alone would give the first.
    for (TVANTORDatabase* candidate : fDatabases)
        if (candidate->DatabaseName() == converted) {
            database = candidate;
            break;
        }
    if (!database) database = FindDatabase(name);
    const bool created = database == nullptr;
    if (created) {
        database = new TVANTORDatabase(this);
        try {
            database->SetTemporary(true);
            database->SetDatabaseName(name);
            // A remote session passes the name on as the remote database; a local one uses it as
            // the directory if it is a path. A plain local name sets neither.
            if (fSessionType == stRemote)
                database->SetRemoteDatabase(name);
            else if (ContainsDirectory(converted) && !MemoryDirectory(converted))
                database->SetDirectory(name);
            database->SetKeepConnection(KeepConnections);
        } catch (...) {
            delete database;
            throw;
        }
    }
    try {
        database->Open();
    } catch (...) {
        // A database that existed before the call is left in place when opening fails; just the
        // one made here is deleted.
        if (created) delete database;
        throw;
    }
    database->IncUseCount();
    return database;
}

void TVANTORSession::CloseDatabase(TVANTORDatabase* database) {
    if (!database) return;
    database->DecUseCount();
    // Closing waits for the last user, and a database that keeps its connection stays open even
    // then, until DropConnections or the end of the session.
    if (database->UseCount() == 0 && !database->KeepConnection()) {
        if (database->Temporary()) {
            // When destruction is already under way, a second delete would free the object twice.
            if (!database->ComponentState().Contains(csDestroying)) delete database;
        } else {
            database->Close();
        }
    }
}

void TVANTORSession::DropConnections() {
    // The copy keeps the loop valid while deletions change the session's list.
    std::vector<TVANTORDatabase*> databases = fDatabases;
    for (TVANTORDatabase* database : databases)
        if (database->Temporary() && database->UseCount() == 0) delete database;
}

void TVANTORSession::GetDatabaseNames(TStrings& list) const {
    // Temporary databases are left out, and the rest are sorted without regard to case before the
    // caller's list is replaced.
    std::vector<AnsiString> names;
    for (TVANTORDatabase* database : fDatabases)
        if (!database->Temporary()) names.push_back(database->DatabaseName());
    std::sort(names.begin(), names.end(), [](const AnsiString& a, const AnsiString& b) {
        return AnsiCompareText(a, b) < 0;
    });
    list.Clear();
    for (const AnsiString& n : names)
        list.Add(n);
}

void TVANTORSession::GetTableNames(const AnsiString& databaseName, TStrings& list) {
    list.Clear();
    // The database may be made just for this call. Both exits below close it again, so the use
    // count stays balanced when listing fails.
    TVANTORDatabase* database = OpenDatabase(databaseName);
    try {
        database->Handle()->ListTableNames(list);
    } catch (...) {
        CloseDatabase(database);
        throw;
    }
    CloseDatabase(database);
}
