/*
 * Keeps one engine session's settings, its open databases and its table passwords, working either
 * locally or through a server. fIsRemote picks the path: database and password calls then go
 * through RunRemote, which holds the request lock for one exchange. Opening a database hands out a
 * shared object and raises its use count, so opens and closes must pair up; the last close deletes
 * it. Passwords move between an active list, which is searched, and a parked list, which keeps
 * their key data alive for tables still using it. Teardown therefore closes databases before it
 * frees passwords.
 */
#include "engine/cursor/data_session.h"

#include <algorithm>
#include <cstring>

#include "engine/cursor/data_directory.h"
#include "engine/cursor/directory_statement.h"
#include "platform/rtl/files.h"
#include "platform/rtl/sysutils.h"

// A forward slash at the end also counts as closed, so "data/" stays as it is while "data" becomes
// "data\". Trimming comes first, or a blank after the last slash would hide it.
AnsiString WithTrailingBackslash(const AnsiString& path) {
    AnsiString result = Trim(path);
    // The empty check must come first, since back() on an empty string is undefined.
    if (!result.empty() && result.back() != '\\' && result.back() != '/')
        result += '\\';
    return result;
}

// --- Passwords ----------------------------------------------------------------------------------------

void TDataPassword::Initialize(const AnsiString& password) {
    // The MD5 digest of the text is both the cipher key and the value that CompareDigest later
    // expects to find. fKeyData points into fOwnedKey, so a second call replaces the key state and
    // invalidates pointers taken from KeyData() before.
    fPassword = password;
    fDigest = MD5String(password);
    fOwnedKey = std::make_unique<TCipherData>();
    fSession->Engine().CryptoInit(fDigest.data(), Integer(fDigest.size()), *fOwnedKey);
    fKeyData = fOwnedKey.get();
}

bool TDataPassword::CompareDigest(const Byte* encipheredDigest) const {
    if (!fKeyData)
        return false;
    TMD5Digest plain;
    // Decrypt works in place, so it gets a copy and the caller's bytes stay enciphered for the
    // next password to be tried.
    std::memcpy(plain.data(), encipheredDigest, plain.size());
    fSession->Engine().Decrypt(*fKeyData, plain.data(), Integer(plain.size()));
    return plain == fDigest;
}

// The copy points at the source's key data, so the source must outlive it and must not be
// initialized again meanwhile. Any key this object owned is freed first.
void TDataPassword::Copy(const TDataPassword& source) {
    fPassword = source.fPassword;
    fDigest = source.fDigest;
    fOwnedKey.reset();
    fKeyData = source.fKeyData;
}

// --- Session ----------------------------------------------------------------------------------------

TDataSession::TDataSession(TDataEngine& engine) : fEngine(&engine), fPrivateDirectory(GetTempPath()) {}

TDataSession::~TDataSession() {
    // Exceptions are swallowed because one leaving a destructor would end the program.
    if (fIsRemote && Remote) {
        try {
            Remote->Disconnect(*this);
        } catch (...) {
        }
    }
    FreeDataDirectories();
    // The tables closed above used the passwords' key data, so the passwords go last.
    if (!fIsRemote)
        DeleteAllPasswords();
    // This empties the parked list only, which is why a local session parks its active passwords
    // just before. A remote session skips that step, as it would send a request to the server.
    FreeAllPasswords();
}

// Gives the remote half or raises the lost-connection error; the dereference relies on RaiseError
// not returning.
TRemoteLink& TDataSession::RemoteLink() const {
    if (!Remote)
        fEngine->RaiseError(VANTOR_REMOTECOMMLOST, GetRemoteLocation());
    return *Remote;
}

// Before login a changed setting is only stored locally. The link receives the session itself, so
// setters must assign their field before calling this.
void TDataSession::SettingsChanged() {
    if (fIsRemote && LoggedIn)
        RemoteLink().SetSessionParams(const_cast<TDataSession&>(*this));
}

// This and the setters below return early on an unchanged value, which spares a server round trip.
// If sending fails, the new local value stays in place.
void TDataSession::SetForceBufferFlush(bool value) {
    if (value == fForceBufferFlush)
        return;
    fForceBufferFlush = value;
    SettingsChanged();
}

void TDataSession::SetStrictChangeDetection(bool value) {
    if (value == fStrictChangeDetection)
        return;
    fStrictChangeDetection = value;
    SettingsChanged();
}

void TDataSession::SetLockRetries(Byte value) {
    if (value == fLockRetries)
        return;
    fLockRetries = value;
    SettingsChanged();
}

void TDataSession::SetLockWait(Word value) {
    if (value == fLockWait)
        return;
    fLockWait = value;
    SettingsChanged();
}

void TDataSession::SetLockProtocol(Byte value) {
    if (value == fLockProtocol)
        return;
    fLockProtocol = value;
    SettingsChanged();
}

void TDataSession::SetProgress(Word value) {
    if (value == fProgressSteps)
        return;
    fProgressSteps = value;
    SettingsChanged();
}

// Integer division rounds down: the default 20 steps give 5, 30 steps give 3, and more than 100
// steps give 0.
Word TDataSession::GetProgressPercent() const { return fProgressSteps == 0 ? 100 : Word(100 / fProgressSteps); }

// After the stored folder was cleared, the current directory is looked up on each call, so the
// answer follows a later change of directory.
AnsiString TDataSession::GetPrivateDirectory() const {
    if (!fPrivateDirectory.empty())
        return fPrivateDirectory;
    return WithTrailingBackslash(GetCurrentDir());
}

void TDataSession::SetPrivateDirectory(const AnsiString& value) {
    if (value.empty()) {
        fPrivateDirectory.clear();
        return;
    }
    AnsiString folder = WithTrailingBackslash(value);
    if (folder != fPrivateDirectory)
        fPrivateDirectory = folder;
}

// The flag selects the local or remote branch of the open, close and password calls, so a switch
// during a connection would split one session's state between both.
void TDataSession::SetIsRemote(bool value) {
    if (!Connected)
        fIsRemote = value;
}

void TDataSession::SetIsEncrypted(bool value) {
    if (!Connected)
        fIsEncrypted = value;
}

void TDataSession::SetEncryptPassword(const AnsiString& value) {
    if (!Connected)
        fEncryptPassword = value;
}

// The host name wins over the address when both are set; a local session has no location.
AnsiString TDataSession::GetRemoteLocation() const {
    if (!fIsRemote)
        return "";
    return RemoteHost.empty() ? RemoteAddress : RemoteHost;
}

// Callers put the returned mark back afterwards, so that a hook run inside another hook does not
// clear the outer one's mark.
bool TDataSession::SetInsideEngine(bool value) {
    bool previous = fInsideEngine;
    fInsideEngine = value;
    return previous;
}

bool TDataSession::GetIsServer() const { return fEngine->ServerEngine() && !fInsideEngine; }

// Without a handler the answer is false, which tells the caller not to search again.
bool TDataSession::AskForPassword() { return OnPasswordRequest ? OnPasswordRequest(*this) : false; }

// --- Databases ----------------------------------------------------------------------------------------

TDataDirectory* TDataSession::FindByName(const AnsiString& name) const {
    AnsiString wanted = Trim(name);
    for (TDataDirectory* database : fDirectories)
        if (SameText(Trim(database->Name()), wanted))
            return database;
    return nullptr;
}

TDataDirectory* TDataSession::AppendDirectory(const AnsiString& path, const AnsiString& name,
                                              bool keepTablesOpen) {
    // The unique_ptr still owns the object while the list grows, so a failed push_back leaks
    // nothing. The list itself holds plain pointers, freed by CloseDataDirectory or
    // FreeDataDirectories.
    auto database = std::make_unique<TDataDirectory>(*this, path, name);
    fDirectories.push_back(database.get());
    TDataDirectory* result = database.release();
    result->IncUseCount();
    result->KeepTablesOpen = keepTablesOpen;
    return result;
}

// Locally a database is identified by its folder, and by its name too only if matchName is set.
// Remotely the name alone decides. A database found in the list is shared: its count rises and its
// KeepTablesOpen stays as first set.
TDataDirectory* TDataSession::OpenDataDirectory(const AnsiString& name, const AnsiString& directory,
                                                bool keepTablesOpen, bool noServerOpen, bool matchName) {
    if (!fIsRemote) {
        AnsiString path;
        // An in-memory database may keep an empty path; for other names an empty directory means
        // the current one.
        if (SameText(name, "Memory"))
            path = WithTrailingBackslash(directory);
        else
            path = WithTrailingBackslash(Trim(directory).empty() ? GetCurrentDir() : directory);
        for (TDataDirectory* database : fDirectories) {
            if (OSCompareFileNames(Trim(database->Path()).c_str(), path.c_str()) != 0)
                continue;
            if (matchName && !SameText(Trim(database->Name()), Trim(name)))
                continue;
            database->IncUseCount();
            return database;
        }
        return AppendDirectory(path, name, keepTablesOpen);
    }
    // Works on the local list only: a new entry gets no server handle here.
    if (noServerOpen) {
        if (TDataDirectory* database = FindByName(name)) {
            database->IncUseCount();
            return database;
        }
        return AppendDirectory("", name, keepTablesOpen);
    }
    return RunRemote([&](TRemoteLink& link) {
        // The server is asked first, so if it refuses, the exception leaves the list and the use
        // counts untouched.
        TRemoteDatabaseInfo info = link.OpenDataDirectory(*this, name, keepTablesOpen);
        TDataDirectory* database = FindByName(name);
        if (database) {
            database->IncUseCount();
        } else {
            database = AppendDirectory("", name, keepTablesOpen);
            database->SetServerHandle(info.Handle);
            database->SetReadOnly(info.ReadOnly);
        }
        return database;
    });
}

void TDataSession::CloseDataDirectory(TDataDirectory* database, bool noServerClose) {
    auto it = std::find(fDirectories.begin(), fDirectories.end(), database);
    // The list is checked before the pointer is used, so a database that was already closed and
    // deleted is ignored rather than read.
    if (it == fDirectories.end() || database->UseCount() == 0)
        return;
    // Opened twice, a database goes from 2 to 1 here and stays open; the next close brings 0 and
    // removes it.
    database->DecUseCount();
    if (database->UseCount() > 0)
        return;
    fDirectories.erase(it);
    if (fIsRemote && !noServerClose) {
        try {
            RunRemote([&](TRemoteLink& link) { link.CloseDataDirectory(*this, database->ServerHandle()); });
        } catch (...) {
            // The local object goes in any case; a lost server cannot refuse the close.
        }
    }
    // Ownership is taken before Reset, so the object is deleted even if Reset throws.
    std::unique_ptr<TDataDirectory> owned(database);
    owned->Reset();
}

void TDataSession::FreeDataDirectories() {
    std::vector<TDataDirectory*> databases;
    // The list is emptied before anything is destroyed, so a CloseDataDirectory call arriving
    // meanwhile finds no entry and cannot delete a database twice.
    databases.swap(fDirectories);
    // A statement's tables may lie in other databases of the session: every statement lets go of them
    // while all databases still stand.
    for (TDataDirectory* database : databases)
        for (TDirectoryStatement* statement : database->Statements())
            statement->Reset();
    for (TDataDirectory* database : databases)
        delete database;
}

// --- Passwords ----------------------------------------------------------------------------------------

void TDataSession::AddPassword(const AnsiString& password) {
    if (fIsRemote) {
        RunRemote([&](TRemoteLink& link) { link.AddPassword(*this, password); });
        return;
    }
    // Empty and already active passwords are ignored. A parked one is taken back with its existing
    // key state instead of being built anew.
    if (password.empty() || CheckForPassword(password))
        return;
    std::unique_ptr<TDataPassword> entry = GetStackPassword(password);
    if (!entry) {
        entry = std::make_unique<TDataPassword>(*this);
        entry->Initialize(password);
    }
    fActive.push_back(std::move(entry));
}

void TDataSession::DeletePassword(const AnsiString& password) {
    if (fIsRemote) {
        RunRemote([&](TRemoteLink& link) { link.DeletePassword(*this, password); });
        return;
    }
    for (auto it = fActive.begin(); it != fActive.end(); ++it) {
        if ((*it)->ComparePassword(password)) {
            // Parked instead of freed, because open tables may still point at its key data; moving
            // the unique_ptr leaves the object's address unchanged.
            fParked.push_back(std::move(*it));
            fActive.erase(it);
            // The erase invalidated the iterator, so the loop must end here; AddPassword keeps out
            // duplicates, so one match is enough.
            return;
        }
    }
}

void TDataSession::DeleteAllPasswords() {
    if (fIsRemote) {
        RunRemote([&](TRemoteLink& link) { link.DeleteAllPasswords(*this); });
        return;
    }
    while (!fActive.empty()) {
        fParked.push_back(std::move(fActive.back()));
        fActive.pop_back();
    }
}

bool TDataSession::CheckForPassword(const AnsiString& password) const { return GetDataPassword(password) != nullptr; }

TDataPassword* TDataSession::GetDataPassword(const AnsiString& password) const {
    for (const auto& entry : fActive)
        if (entry->ComparePassword(password))
            return entry.get();
    return nullptr;
}

// Tries each active password's key in turn. Parked ones are not tried, so a deleted password opens
// no further tables. The session keeps ownership of the result.
TDataPassword* TDataSession::CheckForDigest(const Byte* encipheredDigest) const {
    for (const auto& entry : fActive)
        if (entry->CompareDigest(encipheredDigest))
            return entry.get();
    return nullptr;
}

std::unique_ptr<TDataPassword> TDataSession::GetStackPassword(const AnsiString& password) {
    for (auto it = fParked.begin(); it != fParked.end(); ++it) {
        if ((*it)->ComparePassword(password)) {
            std::unique_ptr<TDataPassword> entry = std::move(*it);
            fParked.erase(it);
            return entry;
        }
    }
    return nullptr;
}

// Key data pointers into parked passwords dangle after this, so tables using them must be closed
// first.
void TDataSession::FreeAllPasswords() {
    while (!fParked.empty())
        fParked.pop_back();
}

// --- Engine hook-up -----------------------------------------------------------------------------------

void InstallDataSessions() {
    // Creation and deletion are installed as a pair, so sessions made with new here are also
    // deleted here.
    TDataEngine::SetSessionFactory([](TDataEngine& engine) { return new TDataSession(engine); },
                                   [](TDataSession* session) { delete session; });
    TDataEngine::SetInsideEngineMarker(
        [](TDataSession* session, bool inside) { return session ? session->SetInsideEngine(inside) : false; });
}
