// The engine component's side of a database server: the Server methods administer the server object of
// a server engine (a client engine has none, and they do nothing there), and the server events receive
// the core's server notifications.

#include "engine/access/access_messages.h"
#include "engine/access/vantor_engine.h"
#include "engine/access/vantor_params.h"
#include "engine/access/vantor_session.h"
#include "engine/cursor/data_session.h"
#include "engine/storage/server_types.h"
#include "platform/rtl/classes.h"

#include <cstring>

// Every administration method starts here and meets one of three outcomes. An inactive engine
// raises SEngineNotActive, an active engine with a server object gets its pointer, and an active
// client engine gets null. Callers therefore test the pointer but need no check of their own for
// the inactive case.
TServerAdministration* TVANTOREngine::Administration() const {
    if (!fActive) DatabaseError(SEngineNotActive);
    return fCore->Administration();
}

// Each callback tests its event when the core calls it and not at installation, so a handler
// assigned or cleared later takes effect without installing again. The closures hold a bare
// pointer to this component, so the core must not call them after the component is destroyed.
void TVANTOREngine::InstallServerCallbacks() {
    TDataEngine& core = *fCore;
    core.SetServerStartCallback([this] { if (OnServerStart) OnServerStart(this); });
    core.SetServerStopCallback([this] { if (OnServerStop) OnServerStop(this); });
    core.SetServerLogEventCallback([this](const TDataLogRecord& record) {
        if (OnServerLogEvent) OnServerLogEvent(this, record);
    });
    core.SetServerLogCountCallback([this] {
        // The count starts at 0 because the event only fills a reference; without a handler, or
        // with one that leaves it alone, the core is told there are no log records.
        Integer count = 0;
        if (OnServerLogCount) OnServerLogCount(this, count);
        return count;
    });
    core.SetServerLogRecordCallback([this](Integer number, TDataLogRecord& record) {
        // Without a handler the record goes back exactly as the core passed it in; nothing is
        // cleared here.
        if (OnServerLogRecord) OnServerLogRecord(this, number, record);
    });
    core.SetServerConnectCallback([this](bool encrypted, const AnsiString& address) {
        // The connect handler may store a pointer of its own here, and it is returned to the core.
        // The later reconnect, login, logout and disconnect notifications each carry such a
        // pointer. None of these callbacks frees it or looks into it, so its lifetime is the
        // handlers' business; without a connect handler it is null.
        void* userData = nullptr;
        if (OnServerConnect) OnServerConnect(this, encrypted, address, userData);
        return userData;
    });
    core.SetServerReconnectCallback([this](bool encrypted, const AnsiString& address, void* userData) {
        if (OnServerReconnect) OnServerReconnect(this, encrypted, address, userData);
    });
    core.SetServerLoginCallback([this](const AnsiString& user, void* userData) {
        if (OnServerLogin) OnServerLogin(this, user, userData);
    });
    core.SetServerLogoutCallback([this](void* userData) {
        if (OnServerLogout) OnServerLogout(this, userData);
    });
    core.SetServerDisconnectCallback([this](void* userData, const AnsiString& lastAddress) {
        if (OnServerDisconnect) OnServerDisconnect(this, userData, lastAddress);
    });
    core.SetServerProcedureCallback([this](TDataSession& session, const AnsiString& name, TParamRecord& params) {
        // With no handler the call ends before the session is touched, and the parameters go back
        // unchanged.
        if (!OnServerProcedure) return;
        // The wrapper takes the session over for the call only; the server's own password callback comes
        // back afterwards.
        auto passwordRequest = session.OnPasswordRequest;
        TVANTORSession wrapper;
        // From here until the release below, the wrapper works on a session it does not own, so
        // the handle must be taken away again before the wrapper is destroyed.
        wrapper.SetHandle(&session);
        // A destructor does the clean-up so that it also happens when the handler or a parameter
        // conversion throws. The object is declared after the wrapper and is therefore destroyed
        // first, which means the wrapper's own destructor no longer sees the session.
        struct TRelease {
            TVANTORSession& Wrapper;
            TDataSession& Session;
            // This refers to the local copy of the callback, which is declared earlier and so
            // outlives this object.
            decltype(session.OnPasswordRequest)& Saved;
            ~TRelease() {
                // Detaching comes first and restoring second, so whatever detaching does to the
                // password callback, the saved one has the last word.
                Wrapper.SetHandle(nullptr);
                Session.OnPasswordRequest = Saved;
            }
        } release{wrapper, session, passwordRequest};
        // The parameters travel in both directions: the caller's values are loaded before the
        // handler runs, and whatever the handler left is written back into the same record after
        // it. If the handler throws, the write-back is skipped and the exception goes on to the
        // core.
        wrapper.RemoteParams().PutNativeBuffer(params);
        OnServerProcedure(this, &wrapper, name);
        wrapper.RemoteParams().GetNativeBuffer(params, TVANTORParams::MaxNativeParams);
    });
    // The completed flag is the core's own variable, passed by reference; without a handler it
    // keeps the value the core gave it.
    core.SetServerScheduledEventCallback([this](const AnsiString& name, bool& completed) {
        if (OnServerScheduledEvent) OnServerScheduledEvent(this, name, completed);
    });
}

// --- Users ------------------------------------------------------------------------------------------------

void TVANTOREngine::GetServerUserNames(TStrings& list) {
    // The list is emptied before the engine is asked, so the caller never keeps old names: it is
    // empty for a client engine and also when Administration raises because the engine is
    // inactive. The other name lists below keep the same order.
    list.Clear();
    if (auto* server = Administration()) server->GetUserNames(list);
}

// The results come back through references that are written only by the server object. For a
// client engine they keep the values the caller put in, so initialise them before the call.
void TVANTOREngine::GetServerUser(const AnsiString& name, AnsiString& password, AnsiString& description,
                                  bool& administrator, Word& maxConnections) {
    if (auto* server = Administration()) server->GetUser(name, password, description, administrator, maxConnections);
}

void TVANTOREngine::AddServerUser(const AnsiString& name, const AnsiString& password, const AnsiString& description,
                                  bool administrator, Word maxConnections) {
    if (auto* server = Administration()) server->AddUser(name, password, description, administrator, maxConnections);
}

// The single name selects the user, and the call carries no second one, so a user cannot be
// renamed through it. All other settings are passed together; a caller that wants to change just
// one has to supply the current values of the rest.
void TVANTOREngine::ModifyServerUser(const AnsiString& name, const AnsiString& password,
                                     const AnsiString& description, bool administrator, Word maxConnections) {
    if (auto* server = Administration())
        server->ModifyUser(name, password, description, administrator, maxConnections);
}

// Takes only the password, so the caller need not read and resend the description, administrator
// flag and connection limit as ModifyServerUser requires.
void TVANTOREngine::ModifyServerUserPassword(const AnsiString& name, const AnsiString& password) {
    if (auto* server = Administration()) server->ModifyUserPassword(name, password);
}

void TVANTOREngine::DeleteServerUser(const AnsiString& name) {
    if (auto* server = Administration()) server->DeleteUser(name);
}

// --- Databases --------------------------------------------------------------------------------------------

void TVANTOREngine::GetServerDatabaseNames(TStrings& list) {
    list.Clear();
    if (auto* server = Administration()) server->GetDatabaseNames(list);
}

// As with GetServerUser, description and directory stay as they were when there is no server
// object.
void TVANTOREngine::GetServerDatabase(const AnsiString& name, AnsiString& description, AnsiString& directory) {
    if (auto* server = Administration()) server->GetDatabase(name, description, directory);
}

void TVANTOREngine::AddServerDatabase(const AnsiString& name, const AnsiString& description,
                                      const AnsiString& directory) {
    if (auto* server = Administration()) server->AddDatabase(name, description, directory);
}

void TVANTOREngine::ModifyServerDatabase(const AnsiString& name, const AnsiString& description,
                                         const AnsiString& directory) {
    if (auto* server = Administration()) server->ModifyDatabase(name, description, directory);
}

void TVANTOREngine::DeleteServerDatabase(const AnsiString& name) {
    if (auto* server = Administration()) server->DeleteDatabase(name);
}

// The database name is handed on unchecked; the list is already empty by the time the server
// object looks it up.
void TVANTOREngine::GetServerDatabaseUserNames(const AnsiString& database, TStrings& list) {
    list.Clear();
    if (auto* server = Administration()) server->GetDatabaseUserNames(database, list);
}

// The rights are passed through as a plain number and not interpreted here. A client engine
// answers 0, so the result alone does not show that no server was asked.
Cardinal TVANTOREngine::GetServerDatabaseUser(const AnsiString& database, const AnsiString& user) {
    auto* server = Administration();
    return server ? server->GetDatabaseUser(database, user) : 0;
}

void TVANTOREngine::AddServerDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights) {
    if (auto* server = Administration()) server->AddDatabaseUser(database, user, rights);
}

// The given rights are handed over as one complete value; nothing here merges them with those the
// user already has.
void TVANTOREngine::ModifyServerDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights) {
    if (auto* server = Administration()) server->ModifyDatabaseUser(database, user, rights);
}

void TVANTOREngine::DeleteServerDatabaseUser(const AnsiString& database, const AnsiString& user) {
    if (auto* server = Administration()) server->DeleteDatabaseUser(database, user);
}

// --- Procedures -------------------------------------------------------------------------------------------

void TVANTOREngine::GetServerProcedureNames(TStrings& list) {
    list.Clear();
    if (auto* server = Administration()) server->GetProcedureNames(list);
}

// The description is left untouched for a client engine.
void TVANTOREngine::GetServerProcedure(const AnsiString& name, AnsiString& description) {
    if (auto* server = Administration()) server->GetProcedure(name, description);
}

void TVANTOREngine::AddServerProcedure(const AnsiString& name, const AnsiString& description) {
    if (auto* server = Administration()) server->AddProcedure(name, description);
}

void TVANTOREngine::ModifyServerProcedure(const AnsiString& name, const AnsiString& description) {
    if (auto* server = Administration()) server->ModifyProcedure(name, description);
}

void TVANTOREngine::DeleteServerProcedure(const AnsiString& name) {
    if (auto* server = Administration()) server->DeleteProcedure(name);
}

void TVANTOREngine::GetServerProcedureUserNames(const AnsiString& procedure, TStrings& list) {
    list.Clear();
    if (auto* server = Administration()) server->GetProcedureUserNames(procedure, list);
}

// Procedure rights follow the same pattern as database rights, with 0 as the answer when there is
// no server object.
Cardinal TVANTOREngine::GetServerProcedureUser(const AnsiString& procedure, const AnsiString& user) {
    auto* server = Administration();
    return server ? server->GetProcedureUser(procedure, user) : 0;
}

void TVANTOREngine::AddServerProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights) {
    if (auto* server = Administration()) server->AddProcedureUser(procedure, user, rights);
}

void TVANTOREngine::ModifyServerProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights) {
    if (auto* server = Administration()) server->ModifyProcedureUser(procedure, user, rights);
}

void TVANTOREngine::DeleteServerProcedureUser(const AnsiString& procedure, const AnsiString& user) {
    if (auto* server = Administration()) server->DeleteProcedureUser(procedure, user);
}

// --- Events -----------------------------------------------------------------------------------------------

void TVANTOREngine::GetServerEventNames(TStrings& list) {
    list.Clear();
    if (auto* server = Administration()) server->GetEventNames(list);
}

// The event structure is not cleared first, unlike the log record in GetServerLogRecord, so for a
// client engine it still holds the caller's contents.
void TVANTOREngine::GetServerEvent(const AnsiString& name, TConfigEvent& event) {
    if (auto* server = Administration()) server->GetEvent(name, event);
}

void TVANTOREngine::AddServerEvent(const AnsiString& name, const TConfigEvent& event) {
    if (auto* server = Administration()) server->AddEvent(name, event);
}

// The whole event definition is passed, so fill the structure with GetServerEvent first when only
// part of it is to change.
void TVANTOREngine::ModifyServerEvent(const AnsiString& name, const TConfigEvent& event) {
    if (auto* server = Administration()) server->ModifyEvent(name, event);
}

void TVANTOREngine::DeleteServerEvent(const AnsiString& name) {
    if (auto* server = Administration()) server->DeleteEvent(name);
}

// --- Settings, log, listeners and sessions ------------------------------------------------------------------

TConfigServer TVANTOREngine::GetServerConfig() {
    auto* server = Administration();
    // A client engine yields a value-initialised structure, which is not the configuration of any
    // server.
    return server ? server->GetServerConfig() : TConfigServer{};
}

// Takes a complete set of settings; to change one of them, start from the result of
// GetServerConfig.
void TVANTOREngine::ModifyServerConfig(const TConfigServer& settings) {
    if (auto* server = Administration()) server->ModifyServerConfig(settings);
}

// With a count of 0 for a client engine, a loop over the log records simply does not run.
Integer TVANTOREngine::GetServerLogCount() {
    auto* server = Administration();
    return server ? server->GetLogCount() : 0;
}

void TVANTOREngine::GetServerLogRecord(Integer number, TDataLogRecord& record) {
    // Clearing comes before the engine check, so the record is all zero for a client engine and
    // also when Administration raises. The byte-wise fill requires TDataLogRecord to stay a plain
    // structure; a member with a constructor, such as a string, would be corrupted by it.
    std::memset(&record, 0, sizeof record);
    if (auto* server = Administration()) server->GetLogRecord(number, record);
}

// The engine has to be active already: starting the main server does not activate it. The main and
// the admin server have separate calls, and neither call here touches the other server.
void TVANTOREngine::StartMainServer() {
    if (auto* server = Administration()) server->StartMainServer();
}

// Stops the server without deactivating the engine component, so the administration methods remain
// usable afterwards.
void TVANTOREngine::StopMainServer() {
    if (auto* server = Administration()) server->StopMainServer();
}

void TVANTOREngine::StartAdminServer() {
    if (auto* server = Administration()) server->StartAdminServer();
}

void TVANTOREngine::StopAdminServer() {
    if (auto* server = Administration()) server->StopAdminServer();
}

TDateTime TVANTOREngine::GetServerUTCDateTime() {
    auto* server = Administration();
    // The 0 for a client engine is itself a valid TDateTime, midnight on 30 December 1899, so test
    // for it before showing or comparing the time.
    return server ? server->GetUTCDateTime() : 0;
}

Int64 TVANTOREngine::GetServerUpTime() {
    auto* server = Administration();
    return server ? server->GetUpTime() : 0;
}

double TVANTOREngine::GetServerMemoryUsage() {
    auto* server = Administration();
    return server ? server->GetMemoryUsage() : 0;
}

Integer TVANTOREngine::GetServerSessionCount() {
    auto* server = Administration();
    return server ? server->GetServerSessionCount() : 0;
}

Integer TVANTOREngine::GetServerConnectedSessionCount() {
    auto* server = Administration();
    return server ? server->GetServerConnectedSessionCount() : 0;
}

// Because of the short-circuit, info is not written when there is no server object; read it only
// after a true result.
bool TVANTOREngine::GetServerSessionInfo(Integer number, TServerSessionInfo& info) {
    auto* server = Administration();
    return server && server->GetServerSessionInfo(number, info);
}

// False also covers the client engine, where nothing was attempted.
bool TVANTOREngine::DisconnectServerSession(Cardinal sessionID) {
    auto* server = Administration();
    return server && server->DisconnectSession(sessionID);
}

// Takes a session ID as DisconnectServerSession does, not the running number that
// GetServerSessionInfo expects.
bool TVANTOREngine::RemoveServerSession(Cardinal sessionID) {
    auto* server = Administration();
    return server && server->RemoveServerSession(sessionID);
}
