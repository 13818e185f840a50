#pragma once
// The database server: the data and administration listeners with a thread per connection, the
// configuration store, the server sessions with their connect, reconnect, log-in, disconnect and removal,
// the dead-session sweep and the server log, which it hands to the host through the engine's server
// callbacks. A server engine makes one in Initialize (InstallDataServer installs the factory).

#include <atomic>
#include <condition_variable>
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

class TBaseThread;
class TServerThread;

// Limits that keep a hostile or broken peer from taking the server down, beside the configuration.
struct TServerLimits {
    // Messages larger than this, as sent or once inflated, end their connection.
    Cardinal MaxMessageSize = DefaultMaxMessageSize;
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

struct TServerSessionInfo {
    Cardinal SessionID = 0;
    TDateTime Created = 0;
    TDateTime LastActivity = 0;
    AnsiString UserName;
    AnsiString Address;
    bool Encrypted = false;
    AnsiString LastAddress;
};

class TDataServer {
public:
    TDataServer(TDataEngine& engine, const TServerStartParams& params);
    ~TDataServer();
    TDataServer(const TDataServer&) = delete;
    TDataServer& operator=(const TDataServer&) = delete;

    TDataEngine& Engine() const { return *fEngine; }
    TConfiguration& Configuration() { return *fConfiguration; }
    TServerLimits Limits;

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
    void StartAdminServer();
    void StopAdminServer();
    void StartMainServer();
    void StopMainServer();
    bool Stopped() const { return fStopped.load(); }
    // The ports the listeners are bound to (the configured ones, or those the system chose for 0).
    Word BoundMainPort() const;
    Word BoundAdminPort() const;

    // --- Log -----------------------------------------------------------------------------------
    void LogEvent(TDateTime dateTime, TLogCategory category, TLogEventType eventType, const AnsiString& text,
                  Int64 serverVersion, Int64 clientVersion, const AnsiString& userAddress, bool encrypted,
                  const AnsiString& userName, Word requestCode, Cardinal threadID, Cardinal sessionID);
    void Log(TLogCategory category, TLogEventType eventType, const AnsiString& text);
    Integer GetLogCount();
    void GetLogRecord(Integer number, TDataLogRecord& record);

    // --- Information ---------------------------------------------------------------------------
    TDateTime GetUTCDateTime() const;
    // Whole seconds since the main server started; -1 while it is stopped.
    Int64 GetUpTime() const;
    double GetMemoryUsage() const { return 0; }

    // --- Server sessions -----------------------------------------------------------------------
    Integer GetServerSessionCount();
    Integer GetServerConnectedSessionCount();
    bool CheckMaxConnections();
    std::shared_ptr<TServerSession> ConnectServerSession(TServerThread& thread);
    void LoginServerSession(TServerSession& session, const AnsiString& userName);
    bool ReconnectServerSession(TServerThread& thread, Cardinal sessionID);
    // With byThread, only when that thread still serves the session (a reconnection may have taken it).
    bool DisconnectServerSession(Cardinal sessionID, const TBaseThread* byThread = nullptr);
    bool RemoveServerSession(Cardinal sessionID);
    void FreeAllServerSessions();
    bool GetServerSessionInfo(Integer number, TServerSessionInfo& info);
    std::shared_ptr<TServerSession> FindServerSession(Cardinal sessionID);
    void CheckForDeadServerSessions();
    // Sets the sweep's interval from the configuration (after a change of the server settings).
    void ModifyServerConfig(const TConfigServer& settings);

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
};

// Lets a server engine's Initialize make a TDataServer.
void InstallDataServer();
