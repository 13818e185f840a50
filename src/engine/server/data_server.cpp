/*
 * Accepts connections on two listeners, gives each its own thread, and keeps the sessions those
 * threads serve. A session outlives its connection: once logged in it stays in fSessions after a
 * disconnect, so that a new thread can take it over, until it is removed on request or by the
 * sweep. fSessionLock guards the list and the count of connected sessions. A thread that needs
 * both locks takes the session's own lock first; code already holding fSessionLock only tries the
 * lock of a session that others can reach. Closing what a removed session holds happens after the
 * list lock is released.
 */
#include "engine/server/data_server.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "engine/cursor/data_directory.h"
#include "engine/cursor/database_files.h"
#include "engine/cursor/remote_requests.h"
#include "engine/server/server_thread.h"
#include "engine/storage/engine_text.h"
#include "engine/storage/os_layer.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

// One listening port with its accept thread and the threads of its connections. Lock guards
// Threads; Stop is atomic because the accept thread polls it while another thread sets it. The
// accept thread keeps a reference to this object, so it must be joined before the object goes.
struct TDataServer::TListener {
    TTcpServer Socket;
    std::thread AcceptThread;
    std::atomic<bool> Stop{false};
    bool Main = false;
    bool Active = false;
    Word Port = 0;
    std::mutex Lock;
    std::list<std::shared_ptr<TBaseThread>> Threads;
};

namespace {

// An empty address reads as all addresses: "Starting", "server", "" and 8080 give "Starting server
// on all addresses and port 8080".
AnsiString ListenerText(const char* verb, const char* what, const AnsiString& address, Word port) {
    AnsiString text = AnsiString(verb) + " " + what;
    if (address.empty())
        return text + " on all addresses and port " + IntToStr(Integer(port));
    return text + " on address " + address + " and port " + IntToStr(Integer(port));
}

// A TDateTime counts days, so the difference times 86400 gives seconds, and the cast drops the
// fraction: 0.25 of a day is 21600. The result is negative when later precedes earlier.
Int64 SecondsBetween(TDateTime later, TDateTime earlier) { return Int64((later - earlier) * 86400.0); }

} // namespace

TDataServer::TDataServer(TDataEngine& engine, const TServerStartParams& params)
    : ServerName(params.ServerName.substr(0, 255)), ServerDescription(params.ServerDescription.substr(0, 255)),
      ServerMainAddress(params.MainAddress.substr(0, 255)), ServerMainPort(params.MainPort),
      ServerMainThreadCacheSize(params.MainThreadCacheSize), ServerAdminAddress(params.AdminAddress.substr(0, 255)),
      ServerAdminPort(params.AdminPort), ServerAdminThreadCacheSize(params.AdminThreadCacheSize),
      ServerEncryptedOnly(params.EncryptedOnly), fEngine(&engine), fMain(std::make_unique<TListener>()),
      fAdmin(std::make_unique<TListener>()) {
    TMD5Digest key = MD5String(params.EncryptionPassword);
    fEngine->CryptoInit(key.data(), Integer(key.size()), fCipher);
    fConfiguration = std::make_unique<TConfiguration>(engine);
    // Set before the configuration is read, so that what the store reports while loading already
    // reaches the server log.
    fConfiguration->OnLog = [this](TLogCategory category, TLogEventType eventType, const AnsiString& text) {
        Log(category, eventType, text);
    };
    ServerConfigFileName = params.ConfigFileName.empty() ? AnsiString("dbsrvr.scf")
                                                         : EnsureFileExt(params.ConfigFileName, ".scf", ".scf");
    ServerConfigPassword = params.ConfigPassword.empty() ? AnsiString("plumwickery") : params.ConfigPassword;
    fConfiguration->SetFileName(ServerConfigFileName);
    fConfiguration->SetPassword(ServerConfigPassword);
    // A configuration file that cannot be read stops the server: serving with the defaults would hand
    // the published administrator password to everyone and lose the school's users and databases.
    try {
        fConfiguration->ReadFromFile();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the cipher set up
        // above is released here. No thread has been started yet, so nothing else needs undoing.
        fEngine->CryptoReset(fCipher);
        throw;
    }
    fConfiguration->CheckTemporaryDirectory();
    // No file that a client names (an export, a backup) may replace the configuration.
    for (const AnsiString& name : fConfiguration->OwnFileNames())
        RegisterOwnFile(name);
    // The threads start last, in the body, when every member exists: fSweepThread is declared
    // before the mutex and the condition it waits on, so starting it in the initializer list would
    // let it use them too early.
    fSweepThread = std::thread([this] { SweepLoop(); });
    fSchedulerThread = std::thread([this] { SchedulerLoop(); });
}

TDataServer::~TDataServer() {
    {
        // The flag is set under the mutex that SweepLoop holds while it tests its condition.
        // Without it the notification could fall between the test and the sleep, and the join
        // below would last a whole sweep interval.
        std::lock_guard<std::mutex> guard(fSweepMutex);
        fSweepStop = true;
    }
    fSweepWake.notify_all();
    if (fSweepThread.joinable())
        fSweepThread.join();
    if (fSchedulerThread.joinable())
        fSchedulerThread.join();
    // Comes after the scheduler thread is joined, so that the timer cannot launch another event
    // behind this wait.
    WaitForScheduledEvents();
    // Each stop has its own try block: an exception must not leave a destructor, and a failure in
    // one listener must not keep the other from being stopped.
    try {
        StopMainServer();
    } catch (...) {
    }
    try {
        StopAdminServer();
    } catch (...) {
    }
    // Written once the listeners are stopped, so that changes made by the last connections are in
    // the file.
    fConfiguration->WriteToFile();
    FreeAllServerSessions();
    FreeAllAdminSessions();
    for (const AnsiString& name : fConfiguration->OwnFileNames())
        UnregisterOwnFile(name);
    fEngine->CryptoReset(fCipher);
}

// --- Listeners -------------------------------------------------------------------------------------------

void TDataServer::StartListener(TListener& listener, const AnsiString& address, Word port, bool main) {
    // Listen comes first: if it throws, Active stays false and no thread exists, so a later
    // StopListener has nothing to do. The port is then read back from the socket because a
    // configured 0 lets the system choose one.
    listener.Socket.Listen(address, port, 128);
    listener.Port = listener.Socket.Port();
    listener.Main = main;
    // Cleared before the thread starts. A listener that was stopped earlier still has it set, and
    // AcceptLoop would return at once.
    listener.Stop = false;
    listener.Active = true;
    listener.AcceptThread = std::thread([this, &listener] { AcceptLoop(listener); });
}

void TDataServer::StopListener(TListener& listener) {
    if (!listener.Active)
        return;
    listener.Stop = true;
    // The accept thread is joined before the list is taken, so no connection can be added after
    // the swap. It may be inside Accept, so the join can last until that wait runs out.
    if (listener.AcceptThread.joinable())
        listener.AcceptThread.join();
    listener.Socket.Close();
    // The list is moved out under the lock, and the joins run without it.
    std::list<std::shared_ptr<TBaseThread>> threads;
    {
        std::lock_guard<std::mutex> guard(listener.Lock);
        threads.swap(listener.Threads);
    }
    // All threads are told to stop before the first is joined, so they wind down side by side and
    // the wait is about that of the slowest, not the sum of them all.
    for (auto& thread : threads)
        thread->Terminate();
    for (auto& thread : threads)
        thread->Join();
    listener.Active = false;
}

void TDataServer::AcceptLoop(TListener& listener) {
    while (!listener.Stop) {
        std::unique_ptr<TTcpClient> client;
        try {
            client = listener.Socket.Accept(200);
        } catch (const std::exception&) {
            // Out of descriptors and the like: the listener keeps going after a pause.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Finished threads are reaped in every round, also when Accept came back without a client,
        // so they are released on an idle port too. It happens before the limits are checked, so
        // that ended connections do not count against them.
        std::lock_guard<std::mutex> guard(listener.Lock);
        for (auto it = listener.Threads.begin(); it != listener.Threads.end();) {
            if ((*it)->Finished()) {
                (*it)->Join();
                // erase returns the element after the removed one, which is why the loop header
                // has no increment of its own.
                it = listener.Threads.erase(it);
            } else {
                ++it;
            }
        }
        if (!client)
            continue;
        AnsiString address = client->PeerAddress();
        Integer sameAddress = Integer(std::count_if(listener.Threads.begin(), listener.Threads.end(),
                                                    [&](const auto& t) { return t->RemoteAddress() == address; }));
        // The new connection is not in the list yet, hence the comparison with >=: with a limit of
        // 256 for an address, 255 open connections let one more in and 256 refuse it. The accept
        // loop goes on after a refusal.
        if (Integer(listener.Threads.size()) >= Limits.MaxConnectionsPerPort ||
            sameAddress >= Limits.MaxConnectionsPerAddress) {
            client->Close();
            LogEvent(Now(), lcWarning, leMaxConnect, "Connection refused, too many open connections", RemoteEngineVersion,
                     0, address, false, "", 0, 0, 0);
            continue;
        }
        std::shared_ptr<TBaseThread> thread;
        if (listener.Main)
            thread = std::make_shared<TServerThread>(*this, std::move(client));
        else
            thread = std::make_shared<TAdminThread>(*this, std::move(client));
        thread->Start();
        listener.Threads.push_back(thread);
    }
}

void TDataServer::StartAdminServer() {
    Log(lcInformation, leServerStart, ListenerText("Starting", "admin server", ServerAdminAddress, ServerAdminPort));
    try {
        // Starting a running administration server restarts it, which ends its open connections;
        // StartMainServer instead leaves a running server alone.
        StopListener(*fAdmin);
        StartListener(*fAdmin, ServerAdminAddress, ServerAdminPort, false);
    } catch (const std::exception& error) {
        Log(lcError, leServerStart, AnsiString("Internal error starting admin server [") + error.what() + "]");
        throw;
    }
}

void TDataServer::StopAdminServer() {
    Log(lcInformation, leServerStop, ListenerText("Stopping", "admin server", ServerAdminAddress, ServerAdminPort));
    try {
        StopListener(*fAdmin);
    } catch (const std::exception& error) {
        Log(lcError, leServerStop, AnsiString("Internal error stopping admin server [") + error.what() + "]");
        throw;
    }
}

void TDataServer::StartMainServer() {
    if (!fStopped)
        return;
    Log(lcInformation, leServerStart, ListenerText("Starting", "server", ServerMainAddress, ServerMainPort));
    try {
        StartListener(*fMain, ServerMainAddress, ServerMainPort, true);
    } catch (const std::exception& error) {
        Log(lcError, leServerStart, AnsiString("Internal error starting server [") + error.what() + "]");
        throw;
    }
    // The start time is stored before the flag is cleared, so that GetUpTime, which tests the flag
    // first, does not measure from the previous start.
    fStartTime = Now();
    fStopped = false;
    fEngine->ServerStart();
}

void TDataServer::StopMainServer() {
    if (fStopped)
        return;
    Log(lcInformation, leServerStop, ListenerText("Stopping", "server", ServerMainAddress, ServerMainPort));
    // Set before the connections are wound down, so Stopped() and GetUpTime() already report a
    // stopped server while StopListener is still joining threads.
    fStopped = true;
    try {
        StopListener(*fMain);
    } catch (const std::exception& error) {
        Log(lcError, leServerStop, AnsiString("Internal error stopping server [") + error.what() + "]");
        throw;
    }
    fEngine->ServerStop();
}

// Port keeps its last value after a stop, so Active decides whether it still means anything; 0
// stands for not listening.
Word TDataServer::BoundMainPort() const { return fMain->Active ? fMain->Port : 0; }

Word TDataServer::BoundAdminPort() const { return fAdmin->Active ? fAdmin->Port : 0; }

// --- Log ----------------------------------------------------------------------------------------------------

void TDataServer::LogEvent(TDateTime dateTime, TLogCategory category, TLogEventType eventType, const AnsiString& text,
                           Int64 serverVersion, Int64 clientVersion, const AnsiString& userAddress, bool encrypted,
                           const AnsiString& userName, Word requestCode, Cardinal threadID, Cardinal sessionID) {
    // Held until the engine has taken the record, so events from different threads are handed over
    // one at a time. Code that runs inside LogServerEvent must not log through this server again
    // on the same thread, since this mutex is not recursive.
    std::lock_guard<std::mutex> guard(fLogLock);
    TDataLogRecord record{};
    record.DateTime = dateTime;
    record.Category = category;
    record.EventType = eventType;
    TDataLogRecord::SetText(record.Text, text);
    record.ServerVersion = serverVersion;
    record.ClientVersion = clientVersion;
    TDataLogRecord::SetText(record.UserAddress, userAddress);
    record.Encrypted = encrypted ? 1 : 0;
    TDataLogRecord::SetText(record.UserName, userName);
    record.RequestCode = requestCode;
    // A request code of 0 marks an event that belongs to no request; its name stays empty.
    TDataLogRecord::SetText(record.RequestName, requestCode != 0 ? TranslateRequestConstant(requestCode) : "");
    record.ThreadID = threadID;
    record.SessionID = sessionID;
    fEngine->LogServerEvent(record);
}

void TDataServer::Log(TLogCategory category, TLogEventType eventType, const AnsiString& text) {
    LogEvent(Now(), category, eventType, text, RemoteEngineVersion, 0, "", false, "", 0, 0, 0);
}

Integer TDataServer::GetLogCount() {
    std::lock_guard<std::mutex> guard(fLogLock);
    return fEngine->GetServerLogCount();
}

void TDataServer::GetLogRecord(Integer number, TDataLogRecord& record) {
    std::lock_guard<std::mutex> guard(fLogLock);
    fEngine->GetServerLogRecord(number, record);
}

// --- Information --------------------------------------------------------------------------------------------

TDateTime TDataServer::GetUTCDateTime() const { return OSUTCDateTime(); }

Int64 TDataServer::GetUpTime() const {
    if (fStopped)
        return -1;
    return SecondsBetween(Now(), fStartTime.load());
}

// --- Sessions -----------------------------------------------------------------------------------------------

Integer TDataServer::GetServerSessionCount() {
    std::lock_guard<std::recursive_mutex> guard(fSessionLock);
    return Integer(fSessions.size());
}

Integer TDataServer::GetServerConnectedSessionCount() {
    std::lock_guard<std::recursive_mutex> guard(fSessionLock);
    return fMain->Active ? fConnectedCount : 0;
}

bool TDataServer::CheckMaxConnections() {
    std::lock_guard<std::recursive_mutex> guard(fSessionLock);
    return fConnectedCount < Integer(fConfiguration->GetServer().MaxConnections);
}

// Zero is never given out, and an identifier in use is drawn again. ConnectServerSession calls
// this with fSessionLock held, which also guards the shared generator; the lock is recursive, so
// the lookup may take it again.
Cardinal TDataServer::NewSessionID() {
    // Session identifiers are drawn at random so that one client cannot guess another's session.
    static std::mt19937 generator{std::random_device{}()};
    for (;;) {
        Cardinal id = Cardinal(generator());
        if (id != 0 && !FindServerSession(id))
            return id;
    }
}

// The shared pointer keeps the session alive after the lock is released, but not in the list:
// another thread may remove it before the caller locks it.
std::shared_ptr<TServerSession> TDataServer::FindServerSession(Cardinal sessionID) {
    std::lock_guard<std::recursive_mutex> guard(fSessionLock);
    for (const auto& session : fSessions)
        if (session->ID == sessionID)
            return session;
    return nullptr;
}

std::shared_ptr<TServerSession> TDataServer::ConnectServerSession(TServerThread& thread) {
    std::lock_guard<std::recursive_mutex> guard(fSessionLock);
    auto session = std::make_shared<TServerSession>(*this, NewSessionID());
    // The callbacks are stored in the session's own engine session. Holding a shared pointer there
    // would make the session keep itself alive, so each callback takes a weak one and looks up the
    // serving thread when it is called, which may have changed after a reconnection.
    std::weak_ptr<TServerSession> weak = session;
    session->EngineSession().OnPasswordRequest = [weak](TDataSession&) {
        auto owner = weak.lock();
        TServerThread* serving = owner ? owner->ServingThread() : nullptr;
        return serving ? serving->PasswordCallback() : false;
    };
    // With no thread serving the session there is nobody to report to, so the procedure is told to
    // abort.
    session->EngineSession().OnProcedureProgress = [weak](const AnsiString& status, Word percent, bool& abort) {
        auto owner = weak.lock();
        TServerThread* serving = owner ? owner->ServingThread() : nullptr;
        if (serving)
            serving->ProcedureProgressCallback(status, percent, abort);
        else
            abort = true;
    };
    // The engine's own questions about databases (SQL naming other databases, copies, saved results):
    // only the databases configured for the user, with the user's rights on them.
    TDataServer* server = this;
    session->EngineSession().OnGetPath = [weak, server](const AnsiString& database, AnsiString& folder) {
        auto owner = weak.lock();
        if (!owner)
            return;
        // The name "Memory", in any letter case, skips the configuration: the client's identity
        // serves as its folder, and OnGetRights below grants full rights on it.
        if (SameText(Trim(database), "Memory")) {
            folder = owner->ClientIdentity;
            return;
        }
        AnsiString directory;
        if (!server->Configuration().CheckForDatabase(owner->UserName, Trim(database), directory))
            server->Engine().RaiseError(VANTOR_REMOTENODB, server->ServerName, owner->UserName, database);
        folder = directory;
    };
    session->EngineSession().OnGetRights = [weak, server](const AnsiString& database, Cardinal& rights) {
        auto owner = weak.lock();
        if (!owner)
            return;
        rights = SameText(Trim(database), "Memory") ? TConfiguration::GetAdminRights()
                                                    : server->Configuration().GetDatabaseRights(owner->UserName,
                                                                                                Trim(database));
    };
    session->EngineSession().OnCheckRights = [weak, server](TDataDirectory& database, Integer right) {
        auto owner = weak.lock();
        if (owner && !IsRightSet(database.Rights, right))
            server->Engine().RaiseError(VANTOR_REMOTENOTAUTH, server->ServerName, owner->UserName, database.Name());
    };
    fSessions.push_back(session);
    // The list lock is already held here, against the usual order. This cannot deadlock, because
    // no other thread can find the new session before fSessionLock is released.
    session->Lock();
    // An empty user name marks a session that has not logged in; DisconnectServerSession removes
    // such a session instead of keeping it for a reconnection.
    session->UserName.clear();
    session->Connect(thread);
    thread.SetSession(session);
    ++fConnectedCount;
    if (fEngine->ServerCallbacks().Connect)
        session->UserData = fEngine->ServerCallbacks().Connect(session->IsEncrypted, session->ConnectAddress);
    session->Unlock();
    return session;
}

void TDataServer::LoginServerSession(TServerSession& session, const AnsiString& userName) {
    std::lock_guard<std::recursive_mutex> guard(fSessionLock);
    session.UserName = userName;
    // The identifier keeps the names of one user's sessions apart: user anna with session 42 gets
    // "anna_42".
    session.EngineSession().SessionName = userName + "_" + IntToStr(Int64(session.ID));
    session.EngineSession().UserName = userName;
    if (fEngine->ServerCallbacks().Login)
        fEngine->ServerCallbacks().Login(userName, session.UserData);
}

bool TDataServer::ReconnectServerSession(TServerThread& thread, Cardinal sessionID) {
    // Counts pauses of 200 ms, five to a second, so the wait lasts about ReceiveTimeout seconds:
    // 60 gives 300 pauses. A setting of 0 counts as one second.
    Integer waitLimit = std::max<Integer>(1, Integer(fConfiguration->GetServer().ReceiveTimeout)) * 5;
    for (Integer waited = 0; waited <= waitLimit; ++waited) {
        {
            std::lock_guard<std::recursive_mutex> guard(fSessionLock);
            // The session is looked up afresh in each round, since it may be removed during the
            // pause. A missing session, another client identity or another client thread value
            // ends the attempt at once.
            std::shared_ptr<TServerSession> session;
            for (const auto& candidate : fSessions)
                if (candidate->ID == sessionID)
                    session = candidate;
            if (!session || !SameText(session->ClientIdentity, thread.ClientIdentity()) ||
                session->ClientThreadValue != thread.ClientThreadValue())
                return false;
            if (session->Thread && session->Thread != &thread) {
                // The old connection still stands: it is closed, and its thread lets the session go.
                session->Thread->CloseConnection();
            } else if (session->TryLock()) {
                session->Connect(thread);
                thread.SetSession(session);
                ++fConnectedCount;
                if (fEngine->ServerCallbacks().Reconnect)
                    fEngine->ServerCallbacks().Reconnect(session->IsEncrypted, session->ConnectAddress,
                                                         session->UserData);
                session->Unlock();
                return true;
            }
        }
        // Sleeps outside the list lock, which the old connection's thread needs in order to detach
        // the session.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

void TDataServer::DetachSession(TServerSession& session) {
    // Called with fSessionLock held. Only a session that still has a thread is in the count, so
    // detaching one that is already disconnected leaves the count alone; the test must come before
    // Disconnect.
    if (session.Thread)
        --fConnectedCount;
    session.Disconnect();
}

bool TDataServer::DisconnectServerSession(Cardinal sessionID, const TBaseThread* byThread) {
    std::shared_ptr<TServerSession> session = FindServerSession(sessionID);
    if (!session)
        return false;
    session->Lock();
    bool removed = false;
    {
        std::lock_guard<std::recursive_mutex> guard(fSessionLock);
        // Tested under both locks, so a reconnection cannot slip in between: when another thread
        // has taken the session over, the old thread must leave it as it is.
        if (byThread && session->Thread != byThread) {
            session->Unlock();
            return false;
        }
        bool connected = session->Thread != nullptr;
        // A session without a user goes for good. A logged-in one is only detached and stays in
        // the list for a reconnection or the sweep; if it was already detached, nothing happens
        // and the result is still true.
        if (session->UserName.empty()) {
            if (fEngine->ServerCallbacks().Logout)
                fEngine->ServerCallbacks().Logout(session->UserData);
            DetachSession(*session);
            fSessions.erase(std::remove(fSessions.begin(), fSessions.end(), session), fSessions.end());
            session->Removed = true;
            removed = true;
        } else if (connected) {
            if (fEngine->ServerCallbacks().Disconnect)
                fEngine->ServerCallbacks().Disconnect(session->UserData, session->LastConnectAddress);
            DetachSession(*session);
        }
    }
    session->Unlock();
    // Done after both locks are released: DestroySession takes the session's lock itself, and
    // closing files should not hold up the session list.
    if (removed)
        DestroySession(session, leDisconnect, "Internal error removing session [");
    return true;
}

bool TDataServer::RemoveServerSession(Cardinal sessionID) {
    std::shared_ptr<TServerSession> session = FindServerSession(sessionID);
    if (!session)
        return false;
    session->Lock();
    {
        std::lock_guard<std::recursive_mutex> guard(fSessionLock);
        // Clearing the name does not lose the user's connection count, since DestroySession
        // releases that through CountedUser.
        session->UserName.clear();
        if (fEngine->ServerCallbacks().Logout)
            fEngine->ServerCallbacks().Logout(session->UserData);
        DetachSession(*session);
        fSessions.erase(std::remove(fSessions.begin(), fSessions.end(), session), fSessions.end());
        session->Removed = true;
    }
    session->Unlock();
    DestroySession(session, leDisconnect, "Internal error removing session [");
    return true;
}

// Closes what the session left open when this was the last reference (in-flight requests hold others).
void TDataServer::DestroySession(const std::shared_ptr<TServerSession>& session, TLogEventType eventType,
                                 const AnsiString& text) {
    // CountedUser is cleared after the release, so a second call cannot give the same connection
    // back twice.
    if (!session->CountedUser.empty()) {
        fConfiguration->DisconnectUser(session->CountedUser);
        session->CountedUser.clear();
    }
    try {
        session->Lock();
        session->EngineSession().FreeDataDirectories();
        session->Handles = THandleTable();
        session->Unlock();
    } catch (const std::exception& error) {
        // Balances the Lock above when closing fails. The error is logged and not passed on, and
        // the bracket that the caller's text opened is closed here.
        session->Unlock();
        LogEvent(Now(), lcError, eventType, text + error.what() + "]", RemoteEngineVersion, 0,
                 session->LastConnectAddress, false, session->UserName, 0, 0, session->ID);
    }
}

void TDataServer::FreeAllServerSessions() {
    std::vector<std::shared_ptr<TServerSession>> sessions;
    {
        std::lock_guard<std::recursive_mutex> guard(fSessionLock);
        // Empties the list in one step under the lock; the sessions are then closed without it.
        sessions.swap(fSessions);
        fConnectedCount = 0;
    }
    for (auto& session : sessions) {
        session->Removed = true;
        DestroySession(session, leDisconnect, "Internal error removing session [");
    }
}

bool TDataServer::GetServerSessionInfo(Integer number, TServerSessionInfo& info) {
    std::lock_guard<std::recursive_mutex> guard(fSessionLock);
    // Numbers start at 1, so number 1 is fSessions[0]. They are positions, not identifiers, and
    // shift when an earlier session is removed; a number out of range leaves info untouched.
    if (number <= 0 || number > Integer(fSessions.size()))
        return false;
    const TServerSession& session = *fSessions[std::size_t(number - 1)];
    info.SessionID = session.ID;
    info.Created = session.Created;
    info.LastActivity = session.LastActivity;
    info.UserName = session.UserName;
    info.Address = session.ConnectAddress;
    info.Encrypted = session.IsEncrypted;
    info.LastAddress = session.LastConnectAddress;
    return true;
}

void TDataServer::CheckForDeadServerSessions() {
    TConfigServer settings = fConfiguration->GetServer();
    // Each pass removes at most one session and then scans afresh, because the list lock is
    // released for logging and closing and the list may change meanwhile. The loop ends when a
    // pass finds nothing to remove.
    for (;;) {
        std::shared_ptr<TServerSession> dead;
        {
            std::lock_guard<std::recursive_mutex> guard(fSessionLock);
            Integer disconnected = 0;
            TDateTime now = Now();
            for (const auto& session : fSessions) {
                if (session->Thread)
                    continue;
                ++disconnected;
                // Counts in list order: with a limit of 2 and three disconnected sessions, the
                // third is removed, and the next pass finds only two. A DeadSessionExpires of 0
                // turns expiry by age off.
                bool tooMany = disconnected > Integer(settings.MaxDeadSessions);
                bool expired = settings.DeadSessionExpires > 0 &&
                               SecondsBetween(now, session->LastActivity) > Int64(settings.DeadSessionExpires);
                // A session whose lock is taken is passed over for now. Waiting for it with the
                // list lock held could deadlock with DisconnectServerSession.
                if ((tooMany || expired) && session->TryLock()) {
                    dead = session;
                    break;
                }
            }
            if (!dead)
                return;
            fSessions.erase(std::remove(fSessions.begin(), fSessions.end(), dead), fSessions.end());
            dead->Removed = true;
            if (fEngine->ServerCallbacks().Logout)
                fEngine->ServerCallbacks().Logout(dead->UserData);
            dead->Unlock();
        }
        LogEvent(Now(), lcWarning, leDeadSession, "Dead session removed", RemoteEngineVersion, 0,
                 dead->LastConnectAddress, false, dead->UserName, 0, 0, dead->ID);
        DestroySession(dead, leDeadSession, "Internal error removing dead session [");
    }
}

void TDataServer::ModifyServerConfig(const TConfigServer& settings) {
    TConfigServer changed = settings;
    // Raises a shorter time-out to 60 in the copy, so 30 is stored as 60 and the caller's settings
    // stay as they were.
    if (changed.ReceiveTimeout < 60)
        changed.ReceiveTimeout = 60;
    fConfiguration->ModifyServer(changed);
    {
        std::lock_guard<std::mutex> guard(fSweepMutex);
        // Set after the new settings are stored, so that the woken sweep thread reads the new
        // interval.
        fSweepIntervalChanged = true;
    }
    fSweepWake.notify_all();
}

void TDataServer::SweepLoop() {
    std::unique_lock<std::mutex> lock(fSweepMutex);
    while (!fSweepStop) {
        auto interval = std::chrono::seconds(std::max<Word>(1, fConfiguration->GetServer().DeadSessionInterval));
        // True means a stop or a changed interval, and the loop starts over without sweeping; a
        // changed interval thus begins its wait anew. False means the interval has passed and a
        // sweep is due.
        if (fSweepWake.wait_for(lock, interval, [&] { return fSweepStop || fSweepIntervalChanged; })) {
            fSweepIntervalChanged = false;
            continue;
        }
        // Released during the sweep so that ModifyServerConfig and the destructor need not wait
        // for it. A flag set meanwhile is seen by the next wait before it sleeps.
        lock.unlock();
        try {
            CheckForDeadServerSessions();
            // Whatever either check throws is swallowed below, since an exception leaving the
            // thread's function would end the process; the next interval tries again.
            CheckForDeadAdminSessions();
        } catch (...) {
        }
        lock.lock();
    }
}

// --- Failures per address -------------------------------------------------------------------------------

Integer TDataServer::NoteFailure(const AnsiString& address) {
    std::lock_guard<std::mutex> guard(fFailureLock);
    // A new address starts at 0 in the map, so its first failure returns 1, the next 2, until
    // ClearFailures drops the entry.
    return ++fFailures[address];
}

void TDataServer::ClearFailures(const AnsiString& address) {
    std::lock_guard<std::mutex> guard(fFailureLock);
    fFailures.erase(address);
}

void InstallDataServer() {
    TDataEngine::SetServerFactory(
        [](TDataEngine& engine, const TServerStartParams& params) {
            auto* server = new TDataServer(engine, params);
            // Registered only after the constructor has succeeded. The second function withdraws
            // the pointer before deleting the server, so the engine does not reach a server that
            // is being destroyed.
            engine.SetAdministration(server);
            return server;
        },
        [](TDataServer* server) {
            server->Engine().SetAdministration(nullptr);
            delete server;
        });
}
