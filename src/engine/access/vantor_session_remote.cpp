// The remote half of the session component: connecting, logging in and out a remote core session with the
// component's settings and events, and the administration methods of a remote session, each a thin call
// of the remote client (on a local session they do nothing).

#include "engine/access/access_messages.h"
#include "engine/access/remote_seam.h"
#include "engine/access/vantor_params.h"
#include "engine/access/vantor_session.h"
#include "engine/remote/remote_session.h"
#include "platform/rtl/classes.h"

#include <cstring>

// ---------------------------------------------------------------------------------------------------
// Connecting and disconnecting

void TRemoteSessionNeighbour::Connect(TVANTORSession& session, TDataSession& core) {
    // Of returns a reference to the remote half of the core session, so every setting and handler
    // below lands on the object that Disconnect later finds through the same core session. The
    // settings are copied first because Connect and Login work from them.
    TRemoteSession& remote = TRemoteSession::Of(core);
    remote.RemoteService = session.RemoteService();
    remote.RemoteTrace = session.RemoteTrace();
    // User name and password are cut to 255 characters here, and the log-in handler below applies
    // the same limit to its answers. A name of 300 characters goes on as its first 255.
    remote.RemoteUser = session.RemoteUser().substr(0, 255);
    remote.RemotePassword = session.RemotePassword().substr(0, 255);
    // The handlers are installed only after Connect returns, so a connection attempt that throws
    // leaves none of them behind.
    remote.Connect();
    // The lambdas hold this bare pointer and do not keep the component alive, which is why
    // Disconnect has to clear them. They look up the component's event at each call, so a handler
    // assigned or removed after the log-in takes effect with the next event.
    TVANTORSession* component = &session;
    remote.OnSendProgress = [component](Cardinal bytes, Word percent) {
        if (component->OnRemoteSendProgress) component->OnRemoteSendProgress(component, int(bytes), percent);
    };
    remote.OnReceiveProgress = [component](Cardinal bytes, Word percent) {
        if (component->OnRemoteReceiveProgress) component->OnRemoteReceiveProgress(component, int(bytes), percent);
    };
    remote.OnTrace = [component](const TDataTraceRecord& record) {
        if (component->OnRemoteTrace) component->OnRemoteTrace(component, record);
    };
    // The component always answers a time-out, so the client asks rather than failing at once.
    remote.OnTimeout = [component] {
        // Without an OnRemoteTimeout handler the answer stays false, meaning do not stay
        // connected. A handler has to set it to true to keep the session.
        bool stayConnected = false;
        if (component->OnRemoteTimeout) component->OnRemoteTimeout(component, stayConnected);
        return stayConnected;
    };
    remote.OnReconnect = [component](bool& continueWork, bool& stopAsking) {
        // The preset is the opposite of the time-out's: with no handler, or one that leaves the
        // flag alone, the client is told to go on. stopAsking is not preset, so it keeps the value
        // the client passed in.
        continueWork = true;
        if (component->OnRemoteReconnect) component->OnRemoteReconnect(component, continueWork, stopAsking);
    };
    remote.OnProcedureProgress = [component](const AnsiString& status, Word percent, bool& abort) {
        if (component->OnRemoteProcedureProgress) component->OnRemoteProcedureProgress(component, status, percent, abort);
    };
    // Without a handler (and without a log-in dialog in this library) a missing user or password ends
    // the log-in.
    remote.OnLogin = [component](AnsiString& user, AnsiString& password) {
        // Two defaults apply. With no handler the answer is false. With one it becomes true before
        // the call, so a handler that only fills in user and password continues the log-in, and
        // one that wants to cancel must set false.
        bool continueLogin = false;
        if (component->OnRemoteLogin) {
            continueLogin = true;
            component->OnRemoteLogin(component, user, password, continueLogin);
        }
        user = user.substr(0, 255);
        password = password.substr(0, 255);
        return continueLogin;
    };
    // OnLogin is meant for this one call and is removed on both ways out. The rethrow lets the
    // caller see why the log-in failed, and it also skips SetSessionParams, which therefore runs
    // only after a successful log-in.
    try {
        remote.Login();
    } catch (...) {
        remote.OnLogin = nullptr;
        throw;
    }
    remote.OnLogin = nullptr;
    remote.SetSessionParams(core);
}

// Ends the remote side of a core session: log out first, then detach the component. The handlers
// stay in place during Logout, so events raised by it still reach the component, and afterwards no
// lambda with the component's pointer is left on the remote half.
void TRemoteSessionNeighbour::Disconnect(TVANTORSession&, TDataSession& core) {
    // Of yields a reference and cannot express "none", so a core session without a remote half has
    // to be turned away before it is called.
    if (!core.Remote)
        return;
    TRemoteSession& remote = TRemoteSession::Of(core);
    // A failing log-out, for example over a connection that is already gone, must not stop the
    // shutdown. Letting the exception out would skip the clearing below and leave handlers
    // pointing at a component that may soon be destroyed.
    try {
        remote.Logout();
    } catch (...) {
    }
    remote.OnSendProgress = nullptr;
    remote.OnReceiveProgress = nullptr;
    remote.OnTrace = nullptr;
    remote.OnTimeout = nullptr;
    remote.OnReconnect = nullptr;
    remote.OnProcedureProgress = nullptr;
    remote.OnLogin = nullptr;
}

TRemoteSession* TVANTORSession::RemoteHalf() const {
    // This has to come first: the next line dereferences fHandle, which is null while the session
    // is inactive.
    CheckActive();
    // Both tests are needed, since a session can be of the remote kind while its Remote object is
    // absent. Callers must check for nullptr before using the result.
    return fHandle->IsRemote() && fHandle->Remote ? &TRemoteSession::Of(*fHandle) : nullptr;
}

void TVANTORSession::ApplyRemoteLiveSettings() {
    // Returns quietly where RemoteHalf would raise, so it can be called whether or not the session
    // is active. The values remain in the component's fields in that case.
    if (!fHandle || !fHandle->IsRemote() || !fHandle->Remote) return;
    TRemoteSession& remote = TRemoteSession::Of(*fHandle);
    remote.RemoteTrace = fRemoteTrace;
    // The interval goes before the switch, so that pinging is never turned on with the previous
    // interval.
    remote.SetPingInterval(fRemotePingInterval);
    remote.SetPing(fRemotePing);
}

AnsiString TVANTORSession::GetCurrentRemoteUser() const {
    // Tests the state itself and does not use RemoteHalf, because asking for the user of an
    // inactive session should give an empty string and not an exception.
    if (!Active() || !fHandle->IsRemote() || !fHandle->Remote) return "";
    // This is the remote half's own copy of the name, not the component's fRemoteUser.
    return TRemoteSession::Of(*fHandle).RemoteUser;
}

AnsiString TVANTORSession::GetCurrentServerUser() const {
    // Active comes first in the condition because it guards the use of fHandle. UserName belongs
    // to the core session and is unrelated to the RemoteUser setting used for logging in.
    return Active() && fHandle->InsideEngine() ? fHandle->UserName : AnsiString();
}

AnsiString TVANTORSession::GetCurrentServerUserAddress() const {
    return Active() && fHandle->InsideEngine() ? fHandle->ConnectAddress : AnsiString();
}

Cardinal TVANTORSession::GetCurrentRemoteID() const {
    // 0 covers an inactive session, a local one and one without a remote half, so callers can use
    // it as "no remote session".
    if (!Active() || !fHandle->IsRemote() || !fHandle->Remote) return 0;
    return TRemoteSession::Of(*fHandle).SessionID();
}

AnsiString TVANTORSession::GetRemoteEngineVersion() {
    auto* remote = RemoteHalf();
    // The getters from here on share this shape: RemoteHalf raises on an inactive session, and a
    // local one yields an empty or zero value. The caller cannot tell that value from a server
    // that really answered empty or zero, so check SessionType where the difference matters.
    return remote ? remote->GetRemoteEngineVersion() : AnsiString();
}

void TVANTORSession::RemoveAllRemoteMemoryTables() {
    if (auto* remote = RemoteHalf()) remote->RemoveAllRemoteMemoryTables();
}

// ---------------------------------------------------------------------------------------------------
// Administration

void TVANTORSession::GetRemoteUserNames(TStrings& list) {
    // Cleared before RemoteHalf is asked, so a local session returns an empty list and not the
    // caller's old entries. On an inactive session the exception arrives with the list already
    // emptied. The other name lists follow the same order.
    list.Clear();
    if (auto* remote = RemoteHalf()) remote->GetRemoteUserNames(list);
}

void TVANTORSession::GetRemoteUser(const AnsiString& name, AnsiString& password, AnsiString& description,
                                   bool& administrator, Word& maxConnections) {
    // On a local session none of the output arguments is written, so the caller should initialise
    // them beforehand.
    if (auto* remote = RemoteHalf()) remote->GetRemoteUser(name, password, description, administrator, maxConnections);
}

void TVANTORSession::AddRemoteUser(const AnsiString& name, const AnsiString& password, const AnsiString& description,
                                   bool administrator, Word maxConnections) {
    if (auto* remote = RemoteHalf()) remote->AddRemoteUser(name, password, description, administrator, maxConnections);
}

void TVANTORSession::ModifyRemoteUser(const AnsiString& name, const AnsiString& password,
                                      const AnsiString& description, bool administrator, Word maxConnections) {
    // GetRemoteUser hands back an empty password. A caller that reads a user, changes one field
    // and passes everything back therefore sends an empty password unless it fills one in.
    if (auto* remote = RemoteHalf())
        remote->ModifyRemoteUser(name, password, description, administrator, maxConnections);
}

void TVANTORSession::ModifyRemoteUserPassword(const AnsiString& name, const AnsiString& password) {
    if (auto* remote = RemoteHalf()) remote->ModifyRemoteUserPassword(name, password);
}

void TVANTORSession::DeleteRemoteUser(const AnsiString& name) {
    if (auto* remote = RemoteHalf()) remote->DeleteRemoteUser(name);
}

void TVANTORSession::GetRemoteDatabaseNames(TStrings& list) {
    list.Clear();
    if (auto* remote = RemoteHalf()) remote->GetRemoteDatabaseNames(list);
}

void TVANTORSession::GetRemoteDatabase(const AnsiString& name, AnsiString& description, AnsiString& directory) {
    if (auto* remote = RemoteHalf()) remote->GetRemoteDatabase(name, description, directory);
}

void TVANTORSession::AddRemoteDatabase(const AnsiString& name, const AnsiString& description,
                                       const AnsiString& directory) {
    if (auto* remote = RemoteHalf()) remote->AddRemoteDatabase(name, description, directory);
}

void TVANTORSession::ModifyRemoteDatabase(const AnsiString& name, const AnsiString& description,
                                          const AnsiString& directory) {
    if (auto* remote = RemoteHalf()) remote->ModifyRemoteDatabase(name, description, directory);
}

void TVANTORSession::DeleteRemoteDatabase(const AnsiString& name) {
    if (auto* remote = RemoteHalf()) remote->DeleteRemoteDatabase(name);
}

void TVANTORSession::GetRemoteDatabaseUserNames(const AnsiString& database, TStrings& list) {
    list.Clear();
    if (auto* remote = RemoteHalf()) remote->GetRemoteDatabaseUserNames(database, list);
}

Cardinal TVANTORSession::GetRemoteDatabaseUser(const AnsiString& database, const AnsiString& user) {
    auto* remote = RemoteHalf();
    // A result of 0 does not prove that the user has no rights, because a local session gives 0 as
    // well.
    return remote ? remote->GetRemoteDatabaseUser(database, user) : 0;
}

void TVANTORSession::AddRemoteDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights) {
    if (auto* remote = RemoteHalf()) remote->AddRemoteDatabaseUser(database, user, rights);
}

void TVANTORSession::ModifyRemoteDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights) {
    if (auto* remote = RemoteHalf()) remote->ModifyRemoteDatabaseUser(database, user, rights);
}

void TVANTORSession::DeleteRemoteDatabaseUser(const AnsiString& database, const AnsiString& user) {
    if (auto* remote = RemoteHalf()) remote->DeleteRemoteDatabaseUser(database, user);
}

void TVANTORSession::GetRemoteProcedureNames(TStrings& list) {
    list.Clear();
    if (auto* remote = RemoteHalf()) remote->GetRemoteProcedureNames(list);
}

void TVANTORSession::GetRemoteProcedure(const AnsiString& name, AnsiString& description) {
    if (auto* remote = RemoteHalf()) remote->GetRemoteProcedure(name, description);
}

void TVANTORSession::AddRemoteProcedure(const AnsiString& name, const AnsiString& description) {
    if (auto* remote = RemoteHalf()) remote->AddRemoteProcedure(name, description);
}

void TVANTORSession::ModifyRemoteProcedure(const AnsiString& name, const AnsiString& description) {
    if (auto* remote = RemoteHalf()) remote->ModifyRemoteProcedure(name, description);
}

void TVANTORSession::DeleteRemoteProcedure(const AnsiString& name) {
    if (auto* remote = RemoteHalf()) remote->DeleteRemoteProcedure(name);
}

void TVANTORSession::GetRemoteProcedureUserNames(const AnsiString& procedure, TStrings& list) {
    list.Clear();
    if (auto* remote = RemoteHalf()) remote->GetRemoteProcedureUserNames(procedure, list);
}

Cardinal TVANTORSession::GetRemoteProcedureUser(const AnsiString& procedure, const AnsiString& user) {
    auto* remote = RemoteHalf();
    return remote ? remote->GetRemoteProcedureUser(procedure, user) : 0;
}

void TVANTORSession::AddRemoteProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights) {
    if (auto* remote = RemoteHalf()) remote->AddRemoteProcedureUser(procedure, user, rights);
}

void TVANTORSession::ModifyRemoteProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights) {
    if (auto* remote = RemoteHalf()) remote->ModifyRemoteProcedureUser(procedure, user, rights);
}

void TVANTORSession::DeleteRemoteProcedureUser(const AnsiString& procedure, const AnsiString& user) {
    if (auto* remote = RemoteHalf()) remote->DeleteRemoteProcedureUser(procedure, user);
}

void TVANTORSession::GetRemoteEventNames(TStrings& list) {
    list.Clear();
    if (auto* remote = RemoteHalf()) remote->GetRemoteEventNames(list);
}

void TVANTORSession::GetRemoteEvent(const AnsiString& name, TConfigEvent& event) {
    // Unlike GetRemoteLogRecord, this does not reset the record first: on a local session event
    // keeps whatever the caller had in it.
    if (auto* remote = RemoteHalf()) remote->GetRemoteEvent(name, event);
}

void TVANTORSession::AddRemoteEvent(const AnsiString& name, const TConfigEvent& event) {
    if (auto* remote = RemoteHalf()) remote->AddRemoteEvent(name, event);
}

void TVANTORSession::ModifyRemoteEvent(const AnsiString& name, const TConfigEvent& event) {
    if (auto* remote = RemoteHalf()) remote->ModifyRemoteEvent(name, event);
}

void TVANTORSession::DeleteRemoteEvent(const AnsiString& name) {
    if (auto* remote = RemoteHalf()) remote->DeleteRemoteEvent(name);
}

TConfigServer TVANTORSession::GetRemoteConfig() {
    auto* remote = RemoteHalf();
    // The braces value-initialise the record, so a local session returns defined contents and not
    // leftover memory.
    return remote ? remote->GetRemoteConfig() : TConfigServer{};
}

void TVANTORSession::ModifyRemoteConfig(const TConfigServer& settings) {
    // Takes a whole record, so to change a single setting start from the result of
    // GetRemoteConfig. On a local session that pair is harmless: defaults are read and nothing is
    // sent.
    if (auto* remote = RemoteHalf()) remote->ModifyRemoteConfig(settings);
}

Integer TVANTORSession::GetRemoteLogCount() {
    auto* remote = RemoteHalf();
    return remote ? remote->GetRemoteLogCount() : 0;
}

void TVANTORSession::GetRemoteLogRecord(Integer number, TDataLogRecord& record) {
    // Zeroed before RemoteHalf, so the record is cleared even when the session is local or the
    // call raises. The byte-wise fill relies on TDataLogRecord staying a plain record; a string or
    // other class member with its own constructor would be corrupted by it.
    std::memset(&record, 0, sizeof record);
    if (auto* remote = RemoteHalf()) remote->GetRemoteLogRecord(number, record);
}

void TVANTORSession::StartRemoteServer() {
    if (auto* remote = RemoteHalf()) remote->StartRemoteServer();
}

void TVANTORSession::StopRemoteServer() {
    if (auto* remote = RemoteHalf()) remote->StopRemoteServer();
}

TDateTime TVANTORSession::GetRemoteDateTime() {
    auto* remote = RemoteHalf();
    // A local session answers 0 and not the time of this computer, so code that needs a clock in
    // both cases has to choose for itself.
    return remote ? remote->GetRemoteDateTime() : 0;
}

TDateTime TVANTORSession::GetRemoteUTCDateTime() {
    auto* remote = RemoteHalf();
    return remote ? remote->GetRemoteUTCDateTime() : 0;
}

Int64 TVANTORSession::GetRemoteUpTime() {
    auto* remote = RemoteHalf();
    return remote ? remote->GetRemoteUpTime() : 0;
}

double TVANTORSession::GetRemoteMemoryUsage() {
    auto* remote = RemoteHalf();
    return remote ? remote->GetRemoteMemoryUsage() : 0;
}

AnsiString TVANTORSession::GetRemoteServerName() {
    auto* remote = RemoteHalf();
    return remote ? remote->GetRemoteServerName() : AnsiString();
}

AnsiString TVANTORSession::GetRemoteServerDescription() {
    auto* remote = RemoteHalf();
    return remote ? remote->GetRemoteServerDescription() : AnsiString();
}

AnsiString TVANTORSession::GetRemoteMainAddress() {
    auto* remote = RemoteHalf();
    return remote ? remote->GetRemoteMainAddress() : AnsiString();
}

Integer TVANTORSession::GetRemoteMainPort() {
    auto* remote = RemoteHalf();
    return remote ? remote->GetRemoteMainPort() : 0;
}

Integer TVANTORSession::GetRemoteMainThreadCacheSize() {
    auto* remote = RemoteHalf();
    return remote ? remote->GetRemoteMainThreadCacheSize() : 0;
}

AnsiString TVANTORSession::GetRemoteAdminAddress() {
    auto* remote = RemoteHalf();
    return remote ? remote->GetRemoteAdminAddress() : AnsiString();
}

Integer TVANTORSession::GetRemoteAdminPort() {
    auto* remote = RemoteHalf();
    return remote ? remote->GetRemoteAdminPort() : 0;
}

Integer TVANTORSession::GetRemoteAdminThreadCacheSize() {
    auto* remote = RemoteHalf();
    return remote ? remote->GetRemoteAdminThreadCacheSize() : 0;
}

Integer TVANTORSession::GetRemoteSessionCount() {
    auto* remote = RemoteHalf();
    // Serves as the upper bound for GetRemoteSessionInfo, whose numbers start at 1: with a count
    // of 3 the valid numbers are 1, 2 and 3. Sessions can come and go between the calls, so the
    // result of each call still needs checking.
    return remote ? remote->GetRemoteSessionCount() : 0;
}

Integer TVANTORSession::GetRemoteConnectedSessionCount() {
    auto* remote = RemoteHalf();
    return remote ? remote->GetRemoteConnectedSessionCount() : 0;
}

bool TVANTORSession::GetRemoteSessionInfo(Integer number, TServerSessionInfo& info) {
    auto* remote = RemoteHalf();
    // The && skips the call when there is no remote half, so a local session returns false and
    // info stays untouched.
    return remote && remote->GetRemoteSessionInfo(number, info);
}

bool TVANTORSession::DisconnectRemoteSession(Cardinal sessionID) {
    auto* remote = RemoteHalf();
    // false can mean that the session is local as well as that the remote client reported no
    // success.
    return remote && remote->DisconnectRemoteSession(sessionID);
}

bool TVANTORSession::RemoveRemoteSession(Cardinal sessionID) {
    auto* remote = RemoteHalf();
    return remote && remote->RemoveRemoteSession(sessionID);
}

// ---------------------------------------------------------------------------------------------------
// Server procedures

void TVANTORSession::CallRemoteProcedure(const AnsiString& name) {
    auto* remote = RemoteHalf();
    // On a local session RemoteParams keeps its values, so they must not be read as results of the
    // procedure.
    if (!remote) return;
    // One record carries the parameters both ways: filled from RemoteParams, handed to the call,
    // then written back as the results. If the call throws, PutNativeBuffer is not reached and
    // RemoteParams still holds the input values.
    TParamRecord params;
    RemoteParams().GetNativeBuffer(params, TVANTORParams::MaxNativeParams);
    remote->CallRemoteProcedure(name, params);
    RemoteParams().PutNativeBuffer(params);
}

void TVANTORSession::SendProcedureProgress(const AnsiString& status, Word percent, bool& abort) {
    // Requires an adopted core session, as a server procedure gets through SetHandle; a session
    // this component started itself has fSharedHandle false and sends nothing. The callback is the
    // core session's own, not the one Connect installs for receiving progress on the client. When
    // nothing is sent abort is left as it was, so the caller should set it to false first.
    if (fHandle && fSharedHandle && fHandle->OnProcedureProgress) fHandle->OnProcedureProgress(status, percent, abort);
}
