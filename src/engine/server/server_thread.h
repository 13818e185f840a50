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
#include "engine/server/server_session.h"
#include "engine/storage/server_log.h"
#include "platform/rtl/sockets.h"

class TDataServer;
class TDataCursor;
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

protected:
    enum TReceiveResult { rrTimeout = 0, rrComplete = 1, rrBad = 2 };

    virtual void Initialize();
    virtual void Reset();
    // The base answers every code with the invalid-request reply.
    virtual void HandleReceive(Word code, bool inCallback);
    virtual Cardinal LogSessionID() const { return 0; }
    virtual AnsiString GetSessionUserName() const { return ""; }

    void ClientExecute();
    TReceiveResult Receive();
    bool Send();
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
    // The connection was shut down or the peer was seen to close it.
    std::atomic<bool> fClosed{false};
    std::thread fThread;
    std::atomic<bool> fTerminated{false};
    std::atomic<bool> fFinished{false};
};

// The data-port thread: sessions, log-in, databases, cursors and records.
class TServerThread : public TBaseThread {
public:
    using TBaseThread::TBaseThread;

    // The session this connection serves; none before the handshake and after a log-out.
    std::shared_ptr<TServerSession> Session() const;
    void SetSession(std::shared_ptr<TServerSession> session);
    // Failed log-ins and refused reconnections on this connection.
    Integer Failures = 0;

    // Callbacks to the client, sent while a request runs (password, filters).
    bool PasswordCallback();
    // A record with its number for the callback filter that has the server's handle filterHandle.
    bool FilterCallback(const Byte* record, Integer recordSize, Integer recordNumber, Cardinal filterHandle);

protected:
    void Reset() override;
    void HandleReceive(Word code, bool inCallback) override;
    Cardinal LogSessionID() const override;
    AnsiString GetSessionUserName() const override;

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
    void Refuse(Word code);
    void DelayAfterFailure();

    // Handshake, log-in, reconnect and log-out.
    bool UnpackConnection(Cardinal* sessionID);
    bool DoConnectionParams();
    bool DoReconnect();
    void DoLogin(TServerSession& session);
    void DoLogout();
    // Session and database requests.
    void Dispatch(TServerSession& session, Word code);
    void DoSessionParams(TServerSession& session);
    void DoRemoveAllMemoryTables(TServerSession& session);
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
    void DoRecordBlock(TServerSession& session, TDataCursor& cursor, Word code);
    void DoRecordBlockChange(TServerSession& session, TDataCursor& cursor, Word code);
    void DoAddFilter(TDataCursor& cursor, Word code);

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
    void PackTableInfo(TServerSession& session, TDataCursor& cursor);
    void CheckRight(TServerSession& session, TDataDirectory& database, Integer right);
    // The refusal of a table name with a folder part or "..".
    void CheckTableName(TDataDirectory& database, const AnsiString& name);

    mutable std::mutex fSessionMutex;
    std::shared_ptr<TServerSession> fSession;
};

// The administration port's thread. It serves no administration requests yet: every request gets the
// invalid-request reply.
class TAdminThread : public TBaseThread {
public:
    using TBaseThread::TBaseThread;
};
