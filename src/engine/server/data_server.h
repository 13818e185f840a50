#pragma once
// The database server: the data and administration listeners with a thread per connection, the
// configuration store, the server sessions with their connect, reconnect, log-in, disconnect and removal,
// the dead-session sweep and the server log, which it hands to the host through the engine's server
// callbacks. A server engine makes one in Initialize (InstallDataServer installs the factory).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/remote/message_codec.h"
#include "engine/server/server_config.h"
#include "engine/server/server_session.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/server_log.h"
#include "platform/rtl/sockets.h"

class TAdminThread;
class TBaseThread;
class TServerThread;
class TStrings;

// Limits that keep a hostile or broken peer from taking the server down, beside the configuration.
struct TServerLimits {
    // Messages larger than this, as sent or once inflated, end their connection.
    Cardinal MaxMessageSize = DefaultMaxMessageSize;
    // The bytes that the incoming messages of all connections hold together, raw and inflated, and the
    // part of them that connections without a logged-in user may hold. A message that would pass either
    // is refused with an error reply (11016) and its connection goes on.
    std::size_t MaxIncomingBytes = 512u * 1024 * 1024;
    std::size_t MaxPreLoginBytes = 16u * 1024 * 1024;
    // Open connections per listening port, and per client address on one port.
    Integer MaxConnectionsPerPort = 1024;
    Integer MaxConnectionsPerAddress = 256;
    // Live handles (databases, cursors, BLOB buffers, filters) of one session.
    Integer MaxHandlesPerSession = 4096;
    // The delay before answering a failed log-in or a refused reconnection: this many milliseconds after
    // the first failure, doubling with each further one of the connection or the address, up to the most.
    Cardinal FailureDelay = 500;
    Cardinal MaxFailureDelay = 8000;
    // Requests served inside one callback wait, nested.
    Integer MaxCallbackDepth = 4;
};


// Whether the event is due at the local time now: inside its date and time windows, and by its run type
// since its last run (a monthly event once on each matching day).
bool ScheduledEventDue(const TConfigEvent& event, TDateTime now);

class TDataServer;

// The thread that runs one scheduled event: it asks the host to run the event, logs how the run went and
// stores the event's last run when the host reports it completed. The server joins it once finished.
class TScheduledEventThread {
public:
    TScheduledEventThread(TDataServer& server, const AnsiString& name);
    ~TScheduledEventThread();
    TScheduledEventThread(const TScheduledEventThread&) = delete;
    TScheduledEventThread& operator=(const TScheduledEventThread&) = delete;

    // Read under the server's event lock.
    bool Finished() const { return fFinished; }

private:
    void Execute();

    TDataServer& fServer;
    const AnsiString fName;
    bool fFinished = false;
    std::thread fThread;
};

class TDataServer : public TServerAdministration {
public:
    TDataServer(TDataEngine& engine, const TServerStartParams& params);
    ~TDataServer();
    TDataServer(const TDataServer&) = delete;
    TDataServer& operator=(const TDataServer&) = delete;

    TDataEngine& Engine() const { return *fEngine; }
    TConfiguration& Configuration() { return *fConfiguration; }
    TServerLimits Limits;
    // What the connections' incoming messages hold now, all together and before log-in.
    TByteBudget IncomingBytes;
    TByteBudget PreLoginBytes;

    const AnsiString ServerName;
    const AnsiString ServerDescription;
    AnsiString ServerConfigFileName;
    AnsiString ServerConfigPassword;
    const AnsiString ServerMainAddress;
    const Word ServerMainPort;
    const Integer ServerMainThreadCacheSize;
    const AnsiString ServerAdminAddress;
    const Word ServerAdminPort;
    const Integer ServerAdminThreadCacheSize;
    const bool ServerEncryptedOnly;
    // The key data of the connection cipher; every connection works on a copy.
    const TCipherData& CipherData() const { return fCipher; }

    // --- Listeners -----------------------------------------------------------------------------
    void StartAdminServer() override;
    void StopAdminServer() override;
    void StartMainServer() override;
    void StopMainServer() override;
    bool Stopped() const { return fStopped.load(); }
    // The ports the listeners are bound to (the configured ones, or those the system chose for 0).
    Word BoundMainPort() const;
    Word BoundAdminPort() const;

    // --- Log -----------------------------------------------------------------------------------
    void LogEvent(TDateTime dateTime, TLogCategory category, TLogEventType eventType, const AnsiString& text,
                  Int64 serverVersion, Int64 clientVersion, const AnsiString& userAddress, bool encrypted,
                  const AnsiString& userName, Word requestCode, Cardinal threadID, Cardinal sessionID);
    void Log(TLogCategory category, TLogEventType eventType, const AnsiString& text);
    Integer GetLogCount() override;
    void GetLogRecord(Integer number, TDataLogRecord& record) override;

    // --- Information ---------------------------------------------------------------------------
    TDateTime GetUTCDateTime() const override;
    // Whole seconds since the main server started; -1 while it is stopped.
    Int64 GetUpTime() const override;
    double GetMemoryUsage() const override { return 0; }

    // --- Server sessions -----------------------------------------------------------------------
    Integer GetServerSessionCount() override;
    Integer GetServerConnectedSessionCount() override;
    bool CheckMaxConnections();
    std::shared_ptr<TServerSession> ConnectServerSession(TServerThread& thread);
    void LoginServerSession(TServerSession& session, const AnsiString& userName);
    bool ReconnectServerSession(TServerThread& thread, Cardinal sessionID);
    // With byThread, only when that thread still serves the session (a reconnection may have taken it).
    bool DisconnectServerSession(Cardinal sessionID, const TBaseThread* byThread = nullptr);
    bool RemoveServerSession(Cardinal sessionID) override;
    bool DisconnectSession(Cardinal sessionID) override { return DisconnectServerSession(sessionID); }
    void FreeAllServerSessions();
    bool GetServerSessionInfo(Integer number, TServerSessionInfo& info) override;
    std::shared_ptr<TServerSession> FindServerSession(Cardinal sessionID);
    void CheckForDeadServerSessions();
    // Sets the sweep's interval from the configuration (after a change of the server settings).
    void ModifyServerConfig(const TConfigServer& settings) override;

    // --- Administration sessions ------------------------------------------------------------------
    std::shared_ptr<TAdminSession> ConnectAdminSession(TAdminThread& thread);
    void LoginAdminSession(TAdminSession& session, const AnsiString& userName);
    bool ReconnectAdminSession(TAdminThread& thread, Cardinal sessionID);
    // A session that never logged in goes at once; a logged-in one waits for a reconnection until the
    // next sweep.
    bool DisconnectAdminSession(Cardinal sessionID, const TBaseThread* byThread = nullptr);
    bool RemoveAdminSession(Cardinal sessionID);
    void FreeAllAdminSessions();
    Integer GetAdminSessionCount();
    void CheckForDeadAdminSessions();

    // --- Administration ----------------------------------------------------------------------------
    // The operations of the administration port and of the engine component's Server methods. Each
    // raises the engine error of a refused or missing item, naming the server.
    void GetUserNames(TStrings& list) override;
    void GetUser(const AnsiString& name, AnsiString& password, AnsiString& description, bool& administrator,
                 Word& maxConnections) override;
    void AddUser(const AnsiString& name, const AnsiString& password, const AnsiString& description,
                 bool administrator, Word maxConnections) override;
    void ModifyUser(const AnsiString& name, const AnsiString& password, const AnsiString& description,
                    bool administrator, Word maxConnections) override;
    void ModifyUserPassword(const AnsiString& name, const AnsiString& password) override;
    void DeleteUser(const AnsiString& name) override;
    void GetDatabaseNames(TStrings& list) override;
    void GetDatabase(const AnsiString& name, AnsiString& description, AnsiString& directory) override;
    // Refuses an empty name and the reserved names "Memory" and "Remote_Query" first.
    static void CheckDatabaseName(TDataEngine& engine, const AnsiString& name);
    void AddDatabase(const AnsiString& name, const AnsiString& description, const AnsiString& directory) override;
    void ModifyDatabase(const AnsiString& name, const AnsiString& description, const AnsiString& directory) override;
    void DeleteDatabase(const AnsiString& name) override;
    void GetDatabaseUserNames(const AnsiString& database, TStrings& list) override;
    Cardinal GetDatabaseUser(const AnsiString& database, const AnsiString& user) override;
    void AddDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights) override;
    void ModifyDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights) override;
    void DeleteDatabaseUser(const AnsiString& database, const AnsiString& user) override;
    void GetProcedureNames(TStrings& list) override;
    void GetProcedure(const AnsiString& name, AnsiString& description) override;
    void AddProcedure(const AnsiString& name, const AnsiString& description) override;
    void ModifyProcedure(const AnsiString& name, const AnsiString& description) override;
    void DeleteProcedure(const AnsiString& name) override;
    void GetProcedureUserNames(const AnsiString& procedure, TStrings& list) override;
    Cardinal GetProcedureUser(const AnsiString& procedure, const AnsiString& user) override;
    void AddProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights) override;
    void ModifyProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights) override;
    void DeleteProcedureUser(const AnsiString& procedure, const AnsiString& user) override;
    void GetEventNames(TStrings& list) override;
    void GetEvent(const AnsiString& name, TConfigEvent& event) override;
    void AddEvent(const AnsiString& name, const TConfigEvent& event) override;
    void ModifyEvent(const AnsiString& name, const TConfigEvent& event) override;
    void DeleteEvent(const AnsiString& name) override;
    TConfigServer GetServerConfig() override { return fConfiguration->GetServer(); }

    // --- Scheduled events ----------------------------------------------------------------------------
    // The local time the scheduler goes by; tests set their own.
    void SetClock(std::function<TDateTime()> clock);
    TDateTime ClockNow() const;
    // Launches every event that is due now; the scheduler's timer calls it once a minute (or every
    // SetEventCheckInterval seconds).
    void CheckForScheduledEvents();
    void SetEventCheckInterval(Cardinal seconds);
    void LaunchScheduledEvent(const AnsiString& name);
    // Waits until no event runs (tests; the destructor does it too).
    void WaitForScheduledEvents();
    Integer RunningScheduledEvents();

    // --- Failed log-ins and reconnections per address --------------------------------------------
    Integer NoteFailure(const AnsiString& address);
    void ClearFailures(const AnsiString& address);

    // The session-list lock; the session operations take a session's own lock before it.
    std::recursive_mutex& SessionListLock() { return fSessionLock; }

private:
    struct TListener;
    void StartListener(TListener& listener, const AnsiString& address, Word port, bool main);
    void StopListener(TListener& listener);
    void AcceptLoop(TListener& listener);
    Cardinal NewSessionID();
    void DetachSession(TServerSession& session);
    void DestroySession(const std::shared_ptr<TServerSession>& session, TLogEventType eventType,
                        const AnsiString& text);
    void SweepLoop();
    void SchedulerLoop();
    void ReapEventThreads();
    std::shared_ptr<TAdminSession> FindAdminSession(Cardinal sessionID);

    TDataEngine* fEngine;
    TCipherData fCipher;
    std::unique_ptr<TConfiguration> fConfiguration;
    std::unique_ptr<TListener> fMain;
    std::unique_ptr<TListener> fAdmin;
    std::atomic<bool> fStopped{true};
    std::atomic<TDateTime> fStartTime{0};
    std::recursive_mutex fSessionLock;
    std::vector<std::shared_ptr<TServerSession>> fSessions;
    Integer fConnectedCount = 0;
    std::mutex fLogLock;
    std::mutex fFailureLock;
    std::map<AnsiString, Integer> fFailures;
    // The dead-session sweep runs on a thread of its own every DeadSessionInterval seconds.
    std::thread fSweepThread;
    std::mutex fSweepMutex;
    std::condition_variable fSweepWake;
    bool fSweepStop = false;
    bool fSweepIntervalChanged = false;
    // Administration sessions.
    std::recursive_mutex fAdminLock;
    std::vector<std::shared_ptr<TAdminSession>> fAdminSessions;
    // The scheduler: its clock, its once-a-minute thread and the threads of running events.
    mutable std::mutex fClockLock;
    std::function<TDateTime()> fClock;
    std::thread fSchedulerThread;
    Cardinal fEventCheckSeconds = 60;
    bool fEventCheckChanged = false;
    std::mutex fEventLock;
    std::condition_variable fEventsDone;
    std::list<std::unique_ptr<TScheduledEventThread>> fEventRuns;
    friend class TScheduledEventThread;
};

// Lets a server engine's Initialize make a TDataServer.
void InstallDataServer();
