#pragma once
// The remote half of an engine session: the TCP connection to a database server, the handshake, the
// log-in, the keep-alive thread, reconnection after a lost connection (asking the application first)
// and the exchange of request and reply messages in chunks with progress, time-out and trace callbacks.
// One hangs on each remote TDataSession (TDataSession::Remote); the session's databases and cursors
// build their requests through it.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/cursor/data_session.h"
#include "engine/cursor/remote_link.h"
#include "engine/remote/message_codec.h"
#include "engine/remote/socket_reader.h"
#include "engine/storage/param_record.h"
#include "engine/storage/server_log.h"
#include "engine/storage/server_types.h"
#include "platform/rtl/sockets.h"

// One step of the remote session handed to the trace callback.
enum TTraceEventType : Byte { teConnect = 0, teReconnect = 1, teDisconnect = 2, teRequest = 3, teReply = 4 };

struct TDataTraceRecord {
    TDateTime DateTime = 0;
    TTraceEventType EventType = teConnect;
    Cardinal Duration = 0; // milliseconds of the traced step
    bool Encrypted = false;
    Byte Compression = 0;
    AnsiString Host;
    AnsiString Address;
    Cardinal Port = 0;
    AnsiString Service;
    AnsiString User;
    Word RequestCode = 0;
    AnsiString RequestName;
    Cardinal RequestSize = 0;
    Word ReplyCode = 0;
    AnsiString ReplyName;
    Cardinal ReplySize = 0;
};

// Installs the client's forwarded half of SQL statements (done by every new remote session).
void InstallWireStatements();

class TRemoteSession;

// The keep-alive of a remote session: a thread that, every ping interval, has its session send a ping.
// Ping wakes it with a new interval, which counts from then; the destructor ends it and waits for it.
class TPingThread {
public:
    TPingThread(TRemoteSession& session, Word intervalSeconds);
    ~TPingThread();
    TPingThread(const TPingThread&) = delete;
    TPingThread& operator=(const TPingThread&) = delete;

    void Ping(Word intervalSeconds);
    Word Interval();

private:
    void Execute();

    TRemoteSession& fSession;
    std::mutex fMutex;
    std::condition_variable fWake;
    Word fInterval;
    bool fStop = false;
    bool fIntervalChanged = false;
    std::thread fThread;
};

class TRemoteSession : public TRemoteLink {
public:
    explicit TRemoteSession(TDataSession& session);
    ~TRemoteSession() override;
    TRemoteSession(const TRemoteSession&) = delete;
    TRemoteSession& operator=(const TRemoteSession&) = delete;

    // The remote half of the session, made (and the session marked remote) when it has none.
    static TRemoteSession& Of(TDataSession& session);
    TDataSession& Session() const { return *fSession; }

    // --- Settings beside those the session keeps (host, address, port, time-out, compression,
    //     encryption, keep-alive) -------------------------------------------------------------------
    AnsiString RemoteService;
    AnsiString RemoteUser;
    AnsiString RemotePassword;
    bool RemoteTrace = false;
    // Messages larger than this (as sent, or once inflated) are refused as a broken connection.
    Cardinal MaxMessageSize = DefaultMaxMessageSize;

    Cardinal SessionID() const { return fSessionID; }
    bool Connected() const { return fSession->Connected; }
    bool LoggedIn() const { return fSession->LoggedIn; }
    // Refused tries of the log-in in progress or last made.
    Integer LoginFailures() const { return fLoginFailures; }

    // --- Connection and log-in --------------------------------------------------------------------------
    void Connect();
    void Reconnect();
    void Disconnect();
    void CheckForConnection(bool ask) override;
    void HandleReconnect();
    void Login();
    void Logout();
    void RemoveAllRemoteMemoryTables();

    // --- Server administration (normally over the administration port) --------------------------------
    // Each request needs a logged-in session; the server's refusal arrives as its engine error. Lists
    // are cleared first.
    void GetRemoteUserNames(TStrings& list);
    // The password field is empty: the server keeps passwords to itself.
    void GetRemoteUser(const AnsiString& name, AnsiString& password, AnsiString& description, bool& administrator,
                       Word& maxConnections);
    void AddRemoteUser(const AnsiString& name, const AnsiString& password, const AnsiString& description,
                       bool administrator, Word maxConnections);
    void ModifyRemoteUser(const AnsiString& name, const AnsiString& password, const AnsiString& description,
                          bool administrator, Word maxConnections);
    void ModifyRemoteUserPassword(const AnsiString& name, const AnsiString& password);
    void DeleteRemoteUser(const AnsiString& name);
    void GetRemoteDatabaseNames(TStrings& list);
    void GetRemoteDatabase(const AnsiString& name, AnsiString& description, AnsiString& directory);
    void AddRemoteDatabase(const AnsiString& name, const AnsiString& description, const AnsiString& directory);
    void ModifyRemoteDatabase(const AnsiString& name, const AnsiString& description, const AnsiString& directory);
    void DeleteRemoteDatabase(const AnsiString& name);
    void GetRemoteDatabaseUserNames(const AnsiString& database, TStrings& list);
    Cardinal GetRemoteDatabaseUser(const AnsiString& database, const AnsiString& user);
    void AddRemoteDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights);
    void ModifyRemoteDatabaseUser(const AnsiString& database, const AnsiString& user, Cardinal rights);
    void DeleteRemoteDatabaseUser(const AnsiString& database, const AnsiString& user);
    void GetRemoteProcedureNames(TStrings& list);
    void GetRemoteProcedure(const AnsiString& name, AnsiString& description);
    void AddRemoteProcedure(const AnsiString& name, const AnsiString& description);
    void ModifyRemoteProcedure(const AnsiString& name, const AnsiString& description);
    void DeleteRemoteProcedure(const AnsiString& name);
    void GetRemoteProcedureUserNames(const AnsiString& procedure, TStrings& list);
    Cardinal GetRemoteProcedureUser(const AnsiString& procedure, const AnsiString& user);
    void AddRemoteProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights);
    void ModifyRemoteProcedureUser(const AnsiString& procedure, const AnsiString& user, Cardinal rights);
    void DeleteRemoteProcedureUser(const AnsiString& procedure, const AnsiString& user);
    void GetRemoteEventNames(TStrings& list);
    void GetRemoteEvent(const AnsiString& name, TConfigEvent& event);
    void AddRemoteEvent(const AnsiString& name, const TConfigEvent& event);
    void ModifyRemoteEvent(const AnsiString& name, const TConfigEvent& event);
    void DeleteRemoteEvent(const AnsiString& name);
    TConfigServer GetRemoteConfig();
    void ModifyRemoteConfig(const TConfigServer& settings);
    Integer GetRemoteLogCount();
    // The caller's record is zeroed first.
    void GetRemoteLogRecord(Integer number, TDataLogRecord& record);
    void StartRemoteServer();
    void StopRemoteServer();
    TDateTime GetRemoteDateTime();
    TDateTime GetRemoteUTCDateTime();
    Int64 GetRemoteUpTime();
    double GetRemoteMemoryUsage();
    AnsiString GetRemoteServerName();
    AnsiString GetRemoteServerDescription();
    AnsiString GetRemoteMainAddress();
    Integer GetRemoteMainPort();
    Integer GetRemoteMainThreadCacheSize();
    AnsiString GetRemoteAdminAddress();
    Integer GetRemoteAdminPort();
    Integer GetRemoteAdminThreadCacheSize();
    Integer GetRemoteSessionCount();
    Integer GetRemoteConnectedSessionCount();
    // Number counts from 1; false leaves info as it was.
    bool GetRemoteSessionInfo(Integer number, TServerSessionInfo& info);
    bool DisconnectRemoteSession(Cardinal sessionID);
    bool RemoveRemoteSession(Cardinal sessionID);
    // Runs the server procedure with the parameters, which come back holding the results. Progress
    // callbacks of the procedure reach OnProcedureProgress.
    void CallRemoteProcedure(const AnsiString& name, TParamRecord& params);
    // The server's version as received at connection ("4.29 Build 4").
    AnsiString GetRemoteEngineVersion() const;

    // --- Keep-alive -----------------------------------------------------------------------------------------
    void SetPing(bool value);
    void SetPingInterval(Word seconds);
    bool Pinging() const { return fPingThread != nullptr; }
    // The running keep-alive's interval in seconds; 0 when none runs.
    Word PingingInterval() const { return fPingThread ? fPingThread->Interval() : 0; }

    // --- Callbacks --------------------------------------------------------------------------------------
    // Asked for user and password when either is empty; false declines the log-in.
    std::function<bool(AnsiString& user, AnsiString& password)> OnLogin;
    // No data within the time-out: true waits again, false gives up the connection silently.
    std::function<bool()> OnTimeout;
    std::function<void(Cardinal bytes, Word percent)> OnSendProgress;
    std::function<void(Cardinal bytes, Word percent)> OnReceiveProgress;
    std::function<void(const TDataTraceRecord& record)> OnTrace;
    // Asked before reconnecting; continueWork false (or stopAsking left set) abandons silently.
    std::function<void(bool& continueWork, bool& stopAsking)> OnReconnect;
    std::function<void(const AnsiString& status, Word percent, bool& abort)> OnProcedureProgress;

    // --- TRemoteLink ----------------------------------------------------------------------------------
    void BeginPack(Word requestCode) override;
    void Pack(const void* data, Integer length) override;
    void SendReceive(const TCallbackHandler& onCallback = {}, TResend resend = TResend::ByCode) override;
    void SendReceiveWithNext(const TCallbackHandler& onCallback, const std::function<void()>& packNext) override;
    bool ReceiveNext() override;
    void SendOnly() override;
    void SendCallbackResponse(const std::vector<AnsiString>& fields) override;
    TFieldReader& Reply() override { return fCodec.Reader(); }
    void CopyReply(std::vector<Byte>& bytes, Integer& position) override;
    Word GetResultCode() const override { return fCodec.ReceivedCode(); }
    void CheckForException() override;
    [[noreturn]] void UnpackException(Word code) override;
    void StartRemoteRequest() override { ++fDepth; }
    void EndRemoteRequest() override;

    void SetSessionParams(TDataSession& session) override;
    void AddPassword(TDataSession& session, const AnsiString& password) override;
    void DeletePassword(TDataSession& session, const AnsiString& password) override;
    void DeleteAllPasswords(TDataSession& session) override;
    TRemoteDatabaseInfo OpenDataDirectory(TDataSession& session, const AnsiString& name,
                                          bool keepTablesOpen) override;
    void CloseDataDirectory(TDataSession& session, Cardinal handle) override;
    void Disconnect(TDataSession& session) override;
    void ListTableNames(TDataDirectory& database, TStrings& list) override;
    bool DataTableExists(TDataDirectory& database, const AnsiString& name) override;
    void StartTransaction(TDataDirectory& database, const std::vector<AnsiString>& names) override;
    void CommitTransaction(TDataDirectory& database, bool endTransaction, bool forceFlush) override;
    void RollbackTransaction(TDataDirectory& database) override;

private:
    enum TReceiveResult { rrTimeout = 0, rrComplete = 1, rrFailed = 2 };

    // Opens the socket (no handshake); raises 11280 with the socket error on failure.
    void OpenSocket(TTraceEventType event);
    void SetConnectionParams();
    void SetReconnectionParams();
    AnsiString ClientIdentity() const;
    [[noreturn]] void RaiseRemote(Word code, const AnsiString& user = "");
    [[noreturn]] void ConnectionLost();

    void EndPack();
    // Bytes that left before the failure, or the whole of them; each message in them is traced.
    Cardinal InternalSend(const Byte* data, Cardinal total, const TMessageHeader* headers, std::size_t count);
    // The message packed last.
    void Send();
    void SendBytes(const std::vector<Byte>& bytes, const std::vector<TMessageHeader>& headers);
    TReceiveResult InternalReceive();
    // Waits for the reply, answering the session's own callbacks; returns the result code, with the
    // callback kind of a callback the caller must handle.
    Word Receive(Word& callbackKind);
    bool ReadFully(Byte* into, Cardinal count, bool messageStarted, Cardinal total, Cardinal& done);
    // A whole exchange: send, then wait, handing callbacks over.
    void Exchange(const TCallbackHandler& onCallback);
    // Runs exchange; when the connection breaks, resumes the session on a new one and runs it once more
    // when mayResend, or when nothing of it left and no callback came (else 11276).
    void Resumed(const std::function<void()>& exchange, bool mayResend);
    // Waits for the reply of the request sent, handing callbacks over.
    void AwaitReply(const TCallbackHandler& onCallback);
    // Reads the reply of a request sent behind the one in progress and drops it; false leaves the
    // connection given up.
    bool DropNextReply() noexcept;
    // Reads and drops the reply of a request sent behind another that nobody read; a failure gives up
    // the connection.
    void DrainNextReply() noexcept;
    void ReportProgress(bool sending, Cardinal bytes, Cardinal total, Word& lastPercent);
    void Trace(TTraceEventType event, Cardinal duration, const TMessageHeader* request = nullptr);

    // One administration request under the request lock: packed by pack, its reply read by read.
    template <class FPack, class FRead>
    void Administer(Word code, FPack&& pack, FRead&& read);
    void AdministerList(Word code, const AnsiString* name, TStrings& list);
    void UserRequest(Word code, const AnsiString& name, const AnsiString& password, const AnsiString& description,
                     bool administrator, Word maxConnections);
    // A request on a database's or procedure's user entry, with the rights when given; the rights read
    // back by a get.
    Cardinal EntryRequest(Word code, const AnsiString& item, const AnsiString& user, const Cardinal* rights);
    void EventRequest(Word code, const AnsiString& name, const TConfigEvent& event);

    void StartPinging();
    void StopPinging();
    // Sends one ping (the keep-alive thread's timer), reconnecting once when the send fails; no failure
    // passes out of it.
    void PingTimerTimer();
    friend class TPingThread;

    TDataSession* fSession;
    std::unique_ptr<TTcpClient> fSocket;
    TSocketReader fReader;
    TMessageCodec fCodec;
    TCipherData fCipher;
    bool fHasCipher = false;
    bool fHandshake = false;
    bool fStopAsking = false;
    Cardinal fSessionID = 0;
    // The thread value of the first handshake; a reconnection presents it again.
    Cardinal fThreadValue = 0;
    Integer fLoginFailures = 0;
    // Bytes of the request that left before the last send ended.
    Cardinal fLastSent = 0;
    Integer fDepth = 0;
    // A callback went out during the current request: the request cannot be sent again.
    bool fCallbackSeen = false;
    // The reply of a request sent right behind the one in progress: none, not read yet, or read and
    // dropped (the server served that request while it waited on the answer to a callback).
    enum class TNextReply : Byte { None, Pending, Dropped };
    TNextReply fNext = TNextReply::None;

    std::unique_ptr<TPingThread> fPingThread;
    std::atomic<bool> fPingBusy{false};
};
