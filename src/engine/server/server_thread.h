#pragma once
// The thread that serves one TCP connection of the database server. It reads one request message at a
// time, checks and unpacks it, hands its code to the derived class's HandleReceive and sends back the
// reply that the handler packed. While a request runs it can send callback messages to the client and
// wait for the answers, serving the client's other requests meanwhile. Every wait is bounded: a message
// must arrive whole within the receive time-out from its first byte, and a reply must leave within it.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/remote/message_codec.h"
#include "engine/remote/socket_reader.h"
#include "engine/server/server_config.h"
#include "engine/server/server_session.h"
#include "engine/storage/server_log.h"
#include "platform/rtl/sockets.h"

class TDataServer;
class TDataCursor;
class TQueryStatement;
struct TTableStructure;

// A request that names no live object of its session, or whose fields do not fit: 11308.
[[noreturn]] void RaiseInvalidRequest();
// A client address of this computer's own loopback (127.0.0.0/8, ::1, or 127.x as an IPv6-mapped address).
bool IsLoopbackAddress(const AnsiString& address);
class TDataDirectory;

class TBaseThread {
public:
    TBaseThread(TDataServer& server, std::unique_ptr<TTcpClient> socket);
    virtual ~TBaseThread();
    TBaseThread(const TBaseThread&) = delete;
    TBaseThread& operator=(const TBaseThread&) = delete;

    void Start();
    // Asks the thread to end: its connection is shut down, so every wait returns.
    void Terminate();
    bool Terminated() const { return fTerminated.load(); }
    bool Finished() const { return fFinished.load(); }
    void Join();
    // Shuts the connection down (any thread may call it); the thread's loop then ends.
    void CloseConnection();
    bool SocketConnected() const;

    TDataServer& Server() const { return *fServer; }
    const AnsiString& RemoteAddress() const { return fRemoteAddress; }
    const AnsiString& ClientIdentity() const { return fClientIdentity; }
    Cardinal ClientThreadValue() const { return fClientThreadValue; }
    bool Encrypted() const { return fEncrypted; }
    Int64 ClientVersion() const { return fClientVersion; }
    Cardinal SystemThreadID() const { return fSystemThreadID; }

    // The session this connection serves; none before the handshake and after a log-out.
    std::shared_ptr<TBaseSession> BaseSession() const;
    void SetSession(std::shared_ptr<TBaseSession> session);

protected:
    enum TReceiveResult { rrTimeout = 0, rrComplete = 1, rrBad = 2 };

    virtual void Initialize();
    // The connection ended: the session gives back its user's count and is detached (kept for a
    // reconnection when a user logged in).
    virtual void Reset();
    virtual void HandleReceive(Word code, bool inCallback);
    Cardinal LogSessionID() const;
    AnsiString GetSessionUserName() const;

    // The requests of each port: the handshake group, the log-in and the rest, which need a user.
    // The base serves none of them.
    virtual bool DoConnectionParams();
    virtual bool DoReconnect();
    virtual void DoLogin(TBaseSession& session);
    virtual void DoLogout();
    virtual void Dispatch(TBaseSession& session, Word code);
    // Lets the server detach or drop the session of the connection that ended.
    virtual void ReleaseSession(TBaseSession& session);
    virtual const char* ClosedText() const { return "Connection closed"; }
    // Serves one request of the port: the handshake group without a session, the others under the
    // session's lock (held already when served inside a callback wait).
    void ServeRequest(Word code);
    // Gives back the user's connection count that the session holds, once.
    void ReleaseUserCount(TBaseSession& session);

    void ClientExecute();
    TReceiveResult Receive();
    // Sends the message built, after any replies held back; false when the connection failed.
    bool Send();
    // A reply whose request has another whole request behind it in the receive buffer waits to leave
    // together with that one's: a client that sent both at once reads both in one go.
    void HoldReply();
    // Sends the replies held back; true when there were none.
    bool SendHeld();
    bool SendBytes(const Byte* data, Cardinal total);
    // Deciphers, takes the header and inflates; a frame that is not sound raises ERemoteFrameError.
    void BeginUnpack();
    void ProcessReceive();
    TFieldReader& Request() { return fCodec.Reader(); }
    // Starts a reply with result code 0; Serve completes it.
    void BeginReply();
    // Runs a handler: its exception becomes the error reply; a reply it built is completed.
    template <class F>
    void Serve(F&& body, const AnsiString& additional = "") {
        try {
            body();
            EndReply();
        } catch (const std::exception& error) {
            ProcessException(error, additional);
        }
    }
    void EndReply();
    void PackException(const std::exception& error);
    void LogException(const std::exception& error, const AnsiString& additional);
    void ProcessException(const std::exception& error, const AnsiString& additional);
    void DoInvalidRequest();
    // Waits for the client's answer to a callback, serving its other requests meanwhile.
    TReceiveResult ReceiveCallback();
    void SaveReply();
    void RestoreReply();
    void Log(TLogCategory category, TLogEventType event, const AnsiString& text, Word requestCode,
             const AnsiString& userName, Cardinal sessionID);
    void Log(TLogCategory category, TLogEventType event, const AnsiString& text);
    // The fields of a handshake or a reconnection (which names the session after the version); a
    // request that does not hold them is answered with its error.
    bool UnpackConnection(Cardinal* sessionID);
    // The user name and password of a log-in request, deciphered; false after answering a request that
    // does not hold them.
    bool UnpackLogin(AnsiString& user, AnsiString& password);
    // What a port asks of a connection before it makes or takes back a session, and how its log lines
    // name the connection.
    struct THandshakeRules {
        bool EncryptionRequired;
        // The connection counts against the server's maximum.
        bool LimitConnections;
        const char* ConnectionText;
        const char* ReconnectionText;
    };
    // A handshake: the fields, the port's checks, then connect (which makes the session and gives its
    // ID; what it raises becomes the error reply) and the handshake reply.
    bool AcceptHandshake(const THandshakeRules& rules, const std::function<Cardinal()>& connect);
    // A reconnection: the fields, the port's checks, then reconnect (false when the session it names is
    // not found) and the reply of AcceptReconnect.
    bool AcceptReconnection(const THandshakeRules& rules, const std::function<bool(Cardinal)>& reconnect);
    // A reply that carries only its result code.
    void Refuse(Word code);
    // The reply of an accepted handshake: the session, the server's version, build and tag.
    void ReplyHandshake(Cardinal sessionID);
    // The replies both ports give to 1090, 1100, 1240 and 1250; false for any other code.
    bool ReplyServerInformation(Word code);
    // Holds the reply back after a failed log-in or a refused reconnection, longer with every failure
    // of the connection or its address.
    void DelayAfterFailure();
    // After a reconnection: the session takes its user's connection count again and the empty reply
    // goes out; false after refusing a user at the limit.
    bool AcceptReconnect(const AnsiString& text);
    // Gives the session user's connection count (a re-login under the same user keeps the one it holds,
    // another user's is released once the new one is granted); false after refusing a user at the limit.
    bool TakeUserCount(TBaseSession& session, const AnsiString& user);
    // A granted log-in: failures forgotten, the line logged, the empty reply.
    void AcceptLogin(const AnsiString& text, const AnsiString& user, Cardinal sessionID);
    // Failed log-ins and refused reconnections on this connection.
    Integer Failures = 0;

    TDataServer* fServer;
    std::unique_ptr<TTcpClient> fSocket;
    TMessageCodec fCodec;
    TCipherData fCipher;
    bool fFirstMessage = true;
    bool fCloseAfterReply = false;
    Int64 fClientVersion = 0;
    bool fEncrypted = false;
    Byte fReplyLevel = 0;
    AnsiString fRemoteAddress;
    AnsiString fClientIdentity;
    Cardinal fClientThreadValue = 0;
    Word fLastRequestCode = 0;
    Cardinal fSystemThreadID = 0;
    Integer fCallbackDepth = 0;
    std::vector<Byte> fSavedLevels;
    TSocketReader fReader;
    // Replies held back (HoldReply), in order.
    std::vector<Byte> fHeld;
    // The connection was shut down or the peer was seen to close it.
    std::atomic<bool> fClosed{false};
    std::thread fThread;
    std::atomic<bool> fTerminated{false};
    std::atomic<bool> fFinished{false};
    mutable std::mutex fSessionMutex;
    std::shared_ptr<TBaseSession> fSession;
};

// The data-port thread: sessions, log-in, databases, cursors and records.
class TServerThread : public TBaseThread {
public:
    using TBaseThread::TBaseThread;

    std::shared_ptr<TServerSession> Session() const { return std::static_pointer_cast<TServerSession>(BaseSession()); }
    // Callbacks to the client, sent while a request runs (password, filters).
    bool PasswordCallback();
    // A server procedure's progress; abort comes back as the client answered (set when no answer comes).
    void ProcedureProgressCallback(const AnsiString& status, Word percent, bool& abort);
    // A record with its number for the callback filter that has the server's handle filterHandle.
    bool FilterCallback(const Byte* record, Integer recordSize, Integer recordNumber, Cardinal filterHandle);
    // Progress, questions and log lines of a running statement or table operation. Questions without an
    // answer abort, or do not continue.
    void ProgressCallback(Word percent);
    void AbortProgressCallback(Word percent, bool& abort);
    void SteppedProgressCallback(const AnsiString& step, Word percent);
    void LogCallback(const AnsiString& text);
    void DataLostCallback(Byte cause, const AnsiString& context, bool& continueWork, bool& stopAsking);
    // A record of a change set that failed to apply: the client chooses the action (0 without an answer).
    void CacheErrorCallback(Integer recordNumber, Word recordSize, const Byte* newValues, const Byte* oldValues,
                            const std::exception& failure, Byte updateType, bool retry, Byte& action);

protected:
    void HandleReceive(Word code, bool inCallback) override;
    bool DoConnectionParams() override;
    bool DoReconnect() override;
    void DoLogin(TBaseSession& session) override;
    void DoLogout() override;
    void Dispatch(TBaseSession& session, Word code) override;
    void ReleaseSession(TBaseSession& session) override;

private:
    // Sends a callback message; with an answer expected, waits for it and returns its reader (none when
    // no answer came).
    TFieldReader* SendCallback(Word kind, const std::function<void()>& pack, bool waitForAnswer);
    // Runs a callback exchange with the request being served parked, so that it reads on afterwards.
    template <class F>
    void SaveReceived(F&& exchange) {
        fCodec.SaveReceive();
        Word code = fLastRequestCode;
        try {
            exchange();
        } catch (...) {
            fCodec.RestoreReceive();
            fLastRequestCode = code;
            throw;
        }
        fCodec.RestoreReceive();
        fLastRequestCode = code;
    }
    // Session and database requests.
    void DoSessionParams(TServerSession& session);
    void DoRemoveAllMemoryTables(TServerSession& session);
    void DoServerProcedure(TServerSession& session);
    void DoCreateStatement(TServerSession& session);
    void DoPrepareStatement(TServerSession& session);
    void DoExecuteStatement(TServerSession& session);
    void DoFreeStatement(TServerSession& session);
    void DoSaveResult(TServerSession& session);
    TQueryStatement& UnpackStatement(TServerSession& session);
    // A SELECT's result after a prepare: its database's rights, then the result's description.
    void PackStatementResult(TServerSession& session, TQueryStatement& statement);
    void GrantResultRights(TServerSession& session, TDataCursor& result);
    // The client's handle of the statement's result cursor goes (before a new prepare, and with the statement).
    void DropStatementResult(TServerSession& session, TQueryStatement& statement);
    // Sets the callbacks that the statement's kind reports through (saving a result: progress only) and
    // clears the others.
    void SetStatementCallbacks(TQueryStatement& statement, bool progress, bool dataLost, bool log,
                               bool saving = false);
    void DoGetTableNames(TServerSession& session);
    void DoOpenDataDirectory(TServerSession& session);
    void DoCloseDataDirectory(TServerSession& session);
    void DoPassword(TServerSession& session, Word code);
    void DoTransaction(TServerSession& session, Word code);
    void DoTableExists(TServerSession& session);
    void DoServerInformation(TServerSession& session, Word code);
    // Cursors, records, ranges and lookups.
    void DoCursorRequest(TServerSession& session, Word code);
    void DoCreateCursor(TServerSession& session);
    void DoOpenCursor(TServerSession& session, TDataCursor& cursor);
    // The block reads: next (the one that carries most of the traffic), prior, first, last, absolute,
    // from a bookmark, and the refresh of a block.
    void DoReadNextRecordBlock(TServerSession& session, TDataCursor& cursor, Word code);
    void DoRecordBlockChange(TServerSession& session, TDataCursor& cursor, Word code);
    void DoAddFilter(TDataCursor& cursor, Word code);
    // Table maintenance, index and stream requests (470 to 630).
    void DoTableRequest(TServerSession& session, TDataCursor& cursor, Word code);
    void DoCreateTable(TServerSession& session, TDataCursor& cursor);
    void DoAlterTable(TServerSession& session, TDataCursor& cursor);
    void DoLoadFromStream(TServerSession& session, TDataCursor& cursor);
    void DoBackupRequest(TServerSession& session, Word code);
    void UnpackStructure(TDataCursor& cursor, TTableStructure& structure);
    void SetCursorCallbacks(TDataCursor& cursor, bool progress, bool stepped, bool log, bool dataLost);
    void TakeTableName(TDataCursor& cursor, const AnsiString& name);
    AnsiString DatabaseFileName(TDataDirectory& database, const AnsiString& name);

    // Handles from the request, tested against the session's table.
    TDataDirectory& UnpackDatabase(TServerSession& session);
    TDataCursor& UnpackCursor(TServerSession& session);
    void UnpackClientPosition(TDataCursor& cursor);
    void UnpackBlobBuffers(TServerSession& session, TDataCursor& cursor, Byte* record);
    void PackBlobBuffers(TDataCursor& cursor, Byte* record);
    void PackBlobValue(TDataCursor& cursor, Integer field, const Byte* record, bool physical);
    void CheckBlobGrowth(TDataCursor& cursor, UInt64 size);
    void DoBlobRequest(TDataCursor& cursor, Word code);
    void PackCursorInfo(TDataCursor& cursor);
    void PackLookup(TDataCursor& cursor, bool found, const Byte* record);
    // With markHidden the cursor's hidden columns carry their mark (a result's working columns).
    void PackTableInfo(TServerSession& session, TDataCursor& cursor, bool markHidden = false);
    void CheckRight(TServerSession& session, TDataDirectory& database, Integer right);
    // The refusal of a table name with a folder part or "..".
    void CheckTableName(TDataDirectory& database, const AnsiString& name);
};

// The administration port's thread: the handshake (encrypted connections only), the log-in of
// administrators, and the administration requests on the configuration, the log, the main listener and
// the main port's sessions.
class TAdminThread : public TBaseThread {
public:
    using TBaseThread::TBaseThread;

protected:
    bool DoConnectionParams() override;
    bool DoReconnect() override;
    void DoLogin(TBaseSession& session) override;
    void DoLogout() override;
    void Dispatch(TBaseSession& session, Word code) override;
    void ReleaseSession(TBaseSession& session) override;
    const char* ClosedText() const override { return "Admin connection closed"; }

private:
    void DoUsers(Word code);
    void DoDatabases(Word code);
    void DoProcedures(Word code);
    // The user entries of databases and procedures (960 to 991), the same on both.
    void DoEntries(Word code, const AnsiString& item, bool database);
    void DoEvents(Word code);
    void DoServer(Word code);
    void DoSessions(Word code);
    void PackNames(TStrings& names);
    TConfigEvent UnpackEvent();
};
