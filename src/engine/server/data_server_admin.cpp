// The server's administration: the sessions of the administration port, and the operations on the
// configuration that both the administration port and the engine component's Server methods use. Names
// are checked here, so that both give the same engine errors for a blank, reserved, missing or
// duplicate item.

#include <algorithm>
#include <random>

#include "engine/cursor/remote_requests.h"
#include "engine/server/data_server.h"
#include "engine/server/server_thread.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

namespace {

// The engine's codes of procedures and events, which have no constant names of their own.
constexpr Word kInvalidProcedure = 11299;
// The codes run in threes: invalid, missing, duplicate. The invalid code answers a blank name on
// an add, the missing code a name the configuration does not find, and the duplicate code an add
// it turns down.
constexpr Word kMissingProcedure = 11300;
constexpr Word kDuplicateProcedure = 11301;
constexpr Word kInvalidProcedureUser = 11302;
constexpr Word kMissingProcedureUser = 11303;
constexpr Word kDuplicateProcedureUser = 11304;
constexpr Word kInvalidEvent = 11305;
constexpr Word kMissingEvent = 11306;
constexpr Word kDuplicateEvent = 11307;

} // namespace

// --- Administration sessions -----------------------------------------------------------------------------

std::shared_ptr<TAdminSession> TDataServer::FindAdminSession(Cardinal sessionID) {
    // The mutex is recursive because ConnectAdminSession and ReconnectAdminSession call this
    // method while they already hold it.
    std::lock_guard<std::recursive_mutex> guard(fAdminLock);
    // The result is a shared pointer, so the session object outlives the lock even if another
    // thread takes it off the list meanwhile. A caller that acts on it later has to check its
    // state again under the lock.
    for (const auto& session : fAdminSessions)
        if (session->ID == sessionID)
            return session;
    return nullptr;
}

// Creates a session under a fresh random ID, lists it and ties it to the thread. The session has
// no user name until LoginAdminSession gives it one, and until then it cannot be reconnected.
std::shared_ptr<TAdminSession> TDataServer::ConnectAdminSession(TAdminThread& thread) {
    // One generator serves every connection. It is not synchronised itself, so numbers are drawn
    // only after fAdminLock is taken below.
    static std::mt19937 generator{std::random_device{}()};
    std::lock_guard<std::recursive_mutex> guard(fAdminLock);
    // Zero is never given out as an ID: it starts the loop, and a drawn zero is drawn again, as is
    // an ID already in the list. The lock is held from this search to the push_back, so two
    // connections cannot settle on the same number.
    Cardinal id = 0;
    while (id == 0 || FindAdminSession(id))
        id = Cardinal(generator());
    auto session = std::make_shared<TAdminSession>(id);
    fAdminSessions.push_back(session);
    // The link is made in both directions: the session knows its thread, and the thread holds a
    // shared pointer to the session.
    session->Connect(thread);
    thread.SetSession(session);
    return session;
}

// The user name marks a session as logged in. DisconnectAdminSession keeps a named session listed
// and drops an unnamed one, and ReconnectAdminSession refuses one without a name.
void TDataServer::LoginAdminSession(TAdminSession& session, const AnsiString& userName) {
    std::lock_guard<std::recursive_mutex> guard(fAdminLock);
    session.UserName = userName;
}

// Moves a logged-in session to a new connection of the same client. If another thread still holds
// the session, its connection is closed and the method polls until the session is free or the
// limit is passed, so the calling thread may be blocked for the whole receive timeout.
bool TDataServer::ReconnectAdminSession(TAdminThread& thread, Cardinal sessionID) {
    // One unit of the timeout is worth five passes of 200 ms, which is one second. A timeout of 30
    // gives a limit of 150, so 151 passes and about 30 seconds. A timeout of 0 counts as 1 and
    // gives six passes.
    Integer waitLimit = std::max<Integer>(1, Integer(fConfiguration->ReceiveTimeout())) * 5;
    for (Integer waited = 0; waited <= waitLimit; ++waited) {
        {
            // The lock is taken anew in each pass and dropped before the sleep. Were it held
            // throughout, the old thread could not get through DisconnectAdminSession, and the
            // wait would never succeed.
            std::lock_guard<std::recursive_mutex> guard(fAdminLock);
            // The lookup and the checks are repeated in each pass, because the session may be
            // removed while this thread sleeps.
            std::shared_ptr<TAdminSession> session = FindAdminSession(sessionID);
            // An ID alone is not enough: the client identity and the client's thread value must
            // also match those of the session. A mismatch ends the attempt at once, without
            // waiting.
            if (!session || session->Removed || session->UserName.empty() ||
                !SameText(session->ClientIdentity, thread.ClientIdentity()) ||
                session->ClientThreadValue != thread.ClientThreadValue())
                return false;
            // A session held by another thread is not taken over in this pass. Only its connection
            // is closed, and a later pass looks whether the thread has let go.
            if (session->Thread && session->Thread != &thread) {
                // TryLock is used below because fAdminLock is already held here, while
                // DisconnectAdminSession and RemoveAdminSession lock the session first and
                // fAdminLock second. Waiting for the session at this point could deadlock with
                // them.
                session->Thread->CloseConnection();
            } else if (session->TryLock()) {
                session->Connect(thread);
                thread.SetSession(session);
                session->Unlock();
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // The limit was passed with the session still held by another thread or locked; nothing has
    // been attached to the new thread.
    return false;
}

// Detaches a session from its thread. When byThread is given, this happens only if the session
// still belongs to that thread, so an old thread that ends late cannot cut off the connection
// which has since taken the session over. A null byThread disconnects whoever holds it.
bool TDataServer::DisconnectAdminSession(Cardinal sessionID, const TBaseThread* byThread) {
    std::shared_ptr<TAdminSession> session = FindAdminSession(sessionID);
    if (!session)
        return false;
    // The session's lock comes before fAdminLock, the same order as in RemoveAdminSession. The
    // wait for a busy session therefore happens without blocking the whole list.
    session->Lock();
    {
        std::lock_guard<std::recursive_mutex> guard(fAdminLock);
        // The owner is compared only now, under both locks, because a reconnection may have
        // changed it since the lookup above.
        if (byThread && session->Thread != byThread) {
            session->Unlock();
            return false;
        }
        session->Disconnect();
        // A session that never logged in cannot be reconnected, so it leaves the list at once. One
        // with a user name stays listed for ReconnectAdminSession until the sweep in
        // CheckForDeadAdminSessions.
        if (session->UserName.empty()) {
            fAdminSessions.erase(std::remove(fAdminSessions.begin(), fAdminSessions.end(), session),
                                 fAdminSessions.end());
            // Erasing the list entry does not end the object while others hold a pointer to it;
            // the flag tells them that it is no longer listed.
            session->Removed = true;
        }
    }
    session->Unlock();
    return true;
}

// Ends a session for good, whatever thread holds it, and returns false if the ID is not listed. In
// contrast to DisconnectAdminSession, a logged-in session is dropped too.
bool TDataServer::RemoveAdminSession(Cardinal sessionID) {
    std::shared_ptr<TAdminSession> session = FindAdminSession(sessionID);
    if (!session)
        return false;
    session->Lock();
    {
        std::lock_guard<std::recursive_mutex> guard(fAdminLock);
        session->UserName.clear();
        session->Disconnect();
        fAdminSessions.erase(std::remove(fAdminSessions.begin(), fAdminSessions.end(), session),
                             fAdminSessions.end());
        session->Removed = true;
    }
    // The user's connection count is given back after fAdminLock is released but still under the
    // session's lock. Emptying CountedUser keeps a second removal from giving it back twice.
    if (!session->CountedUser.empty()) {
        fConfiguration->DisconnectUser(session->CountedUser);
        session->CountedUser.clear();
    }
    session->Unlock();
    return true;
}

// Marks and unlists all sessions without waiting for their locks. An object still held by a thread
// lives on until that thread lets go of it.
void TDataServer::FreeAllAdminSessions() {
    std::lock_guard<std::recursive_mutex> guard(fAdminLock);
    for (auto& session : fAdminSessions)
        session->Removed = true;
    fAdminSessions.clear();
}

// Counts the listed sessions, including logged-in ones whose connection has ended and which are
// neither reconnected nor swept yet.
Integer TDataServer::GetAdminSessionCount() {
    std::lock_guard<std::recursive_mutex> guard(fAdminLock);
    return Integer(fAdminSessions.size());
}

// An administration session whose connection ended is kept only until the next sweep, so that dropped
// administration connections do not pile up.
void TDataServer::CheckForDeadAdminSessions() {
    // Collects the removed sessions so that they can be logged after fAdminLock is released; the
    // shared pointers keep them alive until then.
    std::vector<std::shared_ptr<TAdminSession>> dead;
    {
        std::lock_guard<std::recursive_mutex> guard(fAdminLock);
        for (auto it = fAdminSessions.begin(); it != fAdminSessions.end();) {
            // A session without a thread may still be locked by somebody working on it, so it is
            // left for the next sweep. Waiting for it here would also reverse the lock order of
            // DisconnectAdminSession.
            if (!(*it)->Thread && (*it)->TryLock()) {
                (*it)->Removed = true;
                (*it)->Unlock();
                // The pointer has to be copied before the erase, which invalidates the iterator
                // and returns the next one.
                dead.push_back(*it);
                it = fAdminSessions.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& session : dead)
        LogEvent(Now(), lcWarning, leDeadSession, "Dead admin session removed", RemoteEngineVersion, 0,
                 session->LastConnectAddress, false, session->UserName, 0, 0, session->ID);
}

// --- Administration: users --------------------------------------------------------------------------------

void TDataServer::GetUserNames(TStrings& list) { fConfiguration->GetUserList(list); }

// The configuration fills the output parameters. RaiseError does not return, so a caller that gets
// control back has a user that was found.
void TDataServer::GetUser(const AnsiString& name, AnsiString& password, AnsiString& description, bool& administrator,
                          Word& maxConnections) {
    if (!fConfiguration->GetUser(name, password, description, administrator, maxConnections))
        fEngine->RaiseError(VANTOR_REMOTENOUSER, ServerName, name);
}

// Trim serves only the test for a blank name: "  " is refused, while the name handed to the
// configuration keeps its spaces as given.
void TDataServer::AddUser(const AnsiString& name, const AnsiString& password, const AnsiString& description,
                          bool administrator, Word maxConnections) {
    if (Trim(name).empty())
        fEngine->RaiseError(VANTOR_REMOTEINVUSER, ServerName, name);
    if (!fConfiguration->AddUser(name, password, description, administrator, maxConnections))
        fEngine->RaiseError(VANTOR_REMOTEDUPUSER, ServerName, name);
}

// There is no separate test for a blank name. Whatever the configuration refuses is reported as a
// missing user.
void TDataServer::ModifyUser(const AnsiString& name, const AnsiString& password, const AnsiString& description,
                             bool administrator, Word maxConnections) {
    if (!fConfiguration->ModifyUser(name, password, description, administrator, maxConnections))
        fEngine->RaiseError(VANTOR_REMOTENOUSER, ServerName, name);
}

void TDataServer::ModifyUserPassword(const AnsiString& name, const AnsiString& password) {
    if (!fConfiguration->ModifyUserPassword(name, password))
        fEngine->RaiseError(VANTOR_REMOTENOUSER, ServerName, name);
}

void TDataServer::DeleteUser(const AnsiString& name) {
    if (!fConfiguration->DeleteUser(name))
        fEngine->RaiseError(VANTOR_REMOTENOUSER, ServerName, name);
}

// --- Administration: databases ----------------------------------------------------------------------------

void TDataServer::GetDatabaseNames(TStrings& list) { fConfiguration->GetAllDatabaseList(list); }

// The fourth argument of RaiseError carries the database, and the third, the user, stays empty.
void TDataServer::GetDatabase(const AnsiString& name, AnsiString& description, AnsiString& directory) {
    if (!fConfiguration->GetDatabase(name, description, directory))
        fEngine->RaiseError(VANTOR_REMOTENODB, ServerName, "", name);
}

// Needs no server object, so the administration thread can also call it before it has read the
// rest of a request.
void TDataServer::CheckDatabaseName(TDataEngine& engine, const AnsiString& name) {
    AnsiString trimmed = Trim(name);
    // The comparison ignores case and surrounding spaces: " memory " is refused, "Memory2" is
    // accepted.
    if (trimmed.empty() || SameText(trimmed, "Memory") || SameText(trimmed, "Remote_Query"))
        engine.RaiseError(VANTOR_REMOTEINVDB, "", "", name);
}

void TDataServer::AddDatabase(const AnsiString& name, const AnsiString& description, const AnsiString& directory) {
    CheckDatabaseName(*fEngine, name);
    // AddDatabase can fail for two reasons. The flag starts as false, so a failure counts as a
    // duplicate name unless the configuration reports the directory as the cause.
    bool directoryFailed = false;
    if (!fConfiguration->AddDatabase(name, description, directory, directoryFailed))
        fEngine->RaiseError(directoryFailed ? VANTOR_REMOTEINVDB : VANTOR_REMOTEDUPDB, ServerName, "", name);
}

void TDataServer::ModifyDatabase(const AnsiString& name, const AnsiString& description, const AnsiString& directory) {
    // The flag works as in AddDatabase, but a failure without it means that the name is missing.
    // The reserved names are not tested here.
    bool directoryFailed = false;
    if (!fConfiguration->ModifyDatabase(name, description, directory, directoryFailed))
        fEngine->RaiseError(directoryFailed ? VANTOR_REMOTEINVDB : VANTOR_REMOTENODB, ServerName, "", name);
}

void TDataServer::DeleteDatabase(const AnsiString& name) {
    if (!fConfiguration->DeleteDatabase(name))
        fEngine->RaiseError(VANTOR_REMOTENODB, ServerName, "", name);
}

void TDataServer::GetDatabaseUserNames(const AnsiString& database, TStrings& list) {
    if (!fConfiguration->GetDatabaseUserList(database, list))
        fEngine->RaiseError(VANTOR_REMOTENODB, ServerName, "", database);
}

namespace {

// A database's or procedure's user entries are named: a blank name is refused, then the item must exist.
template <class FExists>
void CheckEntry(TDataEngine& engine, const AnsiString& server, const AnsiString& user, bool adding, Word blank,
                FExists exists, Word missing, const AnsiString& item, bool procedure) {
    // Only an add can be refused for a blank user. The other callers pass adding as false and 0
    // for the code, which is then never used.
    if (adding && Trim(user).empty())
        engine.RaiseError(blank, server, user);
    // The lookup is passed as a function so that it runs after the blank test: a blank user for a
    // missing database gives the error of the blank user.
    if (!exists()) {
        // A procedure's name belongs in the ninth argument of RaiseError and a database's in the
        // fourth, hence the two calls.
        if (procedure)
            engine.RaiseError(missing, server, "", "", "", "", "", "", item);
        engine.RaiseError(missing, server, "", item);
    }
}

} // namespace

// Tells two failures apart: CheckEntry raises the error for a missing database, and only then is
// the user's entry looked up. The description and directory are fetched merely because the lookup
// fills them in.
Cardinal TDataServer::GetDatabaseUser(const AnsiString& database, const AnsiString& user) {
    AnsiString description;
    AnsiString directory;
    CheckEntry(*fEngine, ServerName, user, false, 0,
               [&] { return fConfiguration->GetDatabase(database, description, directory); }, VANTOR_REMOTENODB,
               database, false);
    Cardinal rights = 0;
    if (!fConfiguration->GetDatabaseUser(database, user, rights))
        fEngine->RaiseError(VANTOR_REMOTENODBUSER, ServerName, user, database);
    return rights;
}

void TDataServer::AddDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights) {
    AnsiString description;
    AnsiString directory;
    CheckEntry(*fEngine, ServerName, user, true, VANTOR_REMOTEINVDBUSER,
               [&] { return fConfiguration->GetDatabase(database, description, directory); }, VANTOR_REMOTENODB,
               database, false);
    // The database was found just above, so a refusal here is reported as a user who already has
    // an entry.
    if (!fConfiguration->AddDatabaseUser(database, user, rights))
        fEngine->RaiseError(VANTOR_REMOTEDUPDBUSER, ServerName, user, database);
}

void TDataServer::ModifyDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights) {
    AnsiString description;
    AnsiString directory;
    CheckEntry(*fEngine, ServerName, user, false, 0,
               [&] { return fConfiguration->GetDatabase(database, description, directory); }, VANTOR_REMOTENODB,
               database, false);
    // With the database known to exist, a refusal is put down to the user's entry, and the error
    // names both.
    if (!fConfiguration->ModifyDatabaseUser(database, user, rights))
        fEngine->RaiseError(VANTOR_REMOTENODBUSER, ServerName, user, database);
}

void TDataServer::DeleteDatabaseUser(const AnsiString& database, const AnsiString& user) {
    AnsiString description;
    AnsiString directory;
    CheckEntry(*fEngine, ServerName, user, false, 0,
               [&] { return fConfiguration->GetDatabase(database, description, directory); }, VANTOR_REMOTENODB,
               database, false);
    if (!fConfiguration->DeleteDatabaseUser(database, user))
        fEngine->RaiseError(VANTOR_REMOTENODBUSER, ServerName, user, database);
}

// --- Administration: procedures ---------------------------------------------------------------------------

void TDataServer::GetProcedureNames(TStrings& list) { fConfiguration->GetAllProcedureList(list); }

void TDataServer::GetProcedure(const AnsiString& name, AnsiString& description) {
    if (!fConfiguration->GetProcedure(name, description))
        fEngine->RaiseError(kMissingProcedure, ServerName, "", "", "", "", "", "", name);
}

// Works like AddUser: first the blank test, then the add, whose refusal is reported as a
// duplicate.
void TDataServer::AddProcedure(const AnsiString& name, const AnsiString& description) {
    if (Trim(name).empty())
        fEngine->RaiseError(kInvalidProcedure, ServerName, "", "", "", "", "", "", name);
    if (!fConfiguration->AddProcedure(name, description))
        fEngine->RaiseError(kDuplicateProcedure, ServerName, "", "", "", "", "", "", name);
}

void TDataServer::ModifyProcedure(const AnsiString& name, const AnsiString& description) {
    if (!fConfiguration->ModifyProcedure(name, description))
        fEngine->RaiseError(kMissingProcedure, ServerName, "", "", "", "", "", "", name);
}

void TDataServer::DeleteProcedure(const AnsiString& name) {
    if (!fConfiguration->DeleteProcedure(name))
        fEngine->RaiseError(kMissingProcedure, ServerName, "", "", "", "", "", "", name);
}

void TDataServer::GetProcedureUserNames(const AnsiString& procedure, TStrings& list) {
    if (!fConfiguration->GetProcedureUserList(procedure, list))
        fEngine->RaiseError(kMissingProcedure, ServerName, "", "", "", "", "", "", procedure);
}

// The counterpart of GetDatabaseUser: a missing procedure and a missing user entry raise different
// codes.
Cardinal TDataServer::GetProcedureUser(const AnsiString& procedure, const AnsiString& user) {
    AnsiString description;
    CheckEntry(*fEngine, ServerName, user, false, 0, [&] { return fConfiguration->GetProcedure(procedure, description); },
               kMissingProcedure, procedure, true);
    Cardinal rights = 0;
    if (!fConfiguration->GetProcedureUser(procedure, user, rights))
        fEngine->RaiseError(kMissingProcedureUser, ServerName, user, "", "", "", "", "", procedure);
    return rights;
}

void TDataServer::AddProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights) {
    AnsiString description;
    CheckEntry(*fEngine, ServerName, user, true, kInvalidProcedureUser,
               [&] { return fConfiguration->GetProcedure(procedure, description); }, kMissingProcedure, procedure,
               true);
    // This error carries the user in the third argument and the procedure in the ninth.
    if (!fConfiguration->AddProcedureUser(procedure, user, rights))
        fEngine->RaiseError(kDuplicateProcedureUser, ServerName, user, "", "", "", "", "", procedure);
}

void TDataServer::ModifyProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights) {
    AnsiString description;
    CheckEntry(*fEngine, ServerName, user, false, 0, [&] { return fConfiguration->GetProcedure(procedure, description); },
               kMissingProcedure, procedure, true);
    if (!fConfiguration->ModifyProcedureUser(procedure, user, rights))
        fEngine->RaiseError(kMissingProcedureUser, ServerName, user, "", "", "", "", "", procedure);
}

void TDataServer::DeleteProcedureUser(const AnsiString& procedure, const AnsiString& user) {
    AnsiString description;
    CheckEntry(*fEngine, ServerName, user, false, 0, [&] { return fConfiguration->GetProcedure(procedure, description); },
               kMissingProcedure, procedure, true);
    if (!fConfiguration->DeleteProcedureUser(procedure, user))
        fEngine->RaiseError(kMissingProcedureUser, ServerName, user, "", "", "", "", "", procedure);
}

// --- Administration: events -------------------------------------------------------------------------------

namespace {

// Puts the event's name in the tenth argument of RaiseError, where the event calls below need it,
// so that the run of empty arguments is written once.
[[noreturn]] void RaiseEventError(TDataEngine& engine, Word code, const AnsiString& server, const AnsiString& name) {
    engine.RaiseError(code, server, "", "", "", "", "", "", "", name);
}

} // namespace

void TDataServer::GetEventNames(TStrings& list) { fConfiguration->GetEventList(list); }

void TDataServer::GetEvent(const AnsiString& name, TConfigEvent& event) {
    if (!fConfiguration->GetEvent(name, event))
        RaiseEventError(*fEngine, kMissingEvent, ServerName, name);
}

// The blank test comes before the configuration is asked, so a blank name is reported as invalid
// and not as a duplicate.
void TDataServer::AddEvent(const AnsiString& name, const TConfigEvent& event) {
    if (Trim(name).empty())
        RaiseEventError(*fEngine, kInvalidEvent, ServerName, name);
    if (!fConfiguration->AddEvent(name, event))
        RaiseEventError(*fEngine, kDuplicateEvent, ServerName, name);
}

void TDataServer::ModifyEvent(const AnsiString& name, const TConfigEvent& event) {
    if (!fConfiguration->ModifyEvent(name, event))
        RaiseEventError(*fEngine, kMissingEvent, ServerName, name);
}

void TDataServer::DeleteEvent(const AnsiString& name) {
    if (!fConfiguration->DeleteEvent(name))
        RaiseEventError(*fEngine, kMissingEvent, ServerName, name);
}
