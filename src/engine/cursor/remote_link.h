#pragma once
// The client/server half of the session, database and cursor operations. The remote client implements
// it and hangs one on each remote session; the objects of the cursor layer build their requests through
// it and read the replies, so they never touch a socket. Every exchange runs under the session's request
// lock (TDataSession::RunRemote) and raises the engine error that the server reports.

#include <functional>
#include <vector>

#include "engine/cursor/remote_fields.h"
#include "platform/rtl/types.h"

class TDataDirectory;
class TDataSession;
class TStrings;

struct TRemoteDatabaseInfo {
    Cardinal Handle = 0;
    bool ReadOnly = false;
};

// Whether a request may go out again on a new connection after the first one broke. A request that may
// have acted on the server never goes out twice: the session reconnects and raises 11276, and the
// caller reads the state again.
enum class TResend : Byte {
    ByCode, // decided by the request code (RequestMayResend)
    Never,
    Always, // changes nothing and moves no cursor relative to its place
};

// Requests that change nothing and move no cursor relative to where it stands; they may be sent again.
bool RequestMayResend(Word code);

class TRemoteLink : public TFieldPacking<TRemoteLink> {
public:
    virtual ~TRemoteLink() = default;

    // --- Framing of one request (Pack and the typed packers append one field each) --------------------
    // Makes sure the connection is up; with ask the application is asked before reconnecting.
    virtual void CheckForConnection(bool ask) = 0;
    virtual void BeginPack(Word requestCode) = 0;
    virtual void Pack(const void* data, Integer length) = 0;
    // Server callbacks that the session does not answer itself reach the handler with their kind and
    // their fields in Reply(); the handler answers with SendCallbackResponse where the kind asks for an
    // answer and returns true to wait on for the reply, false to take the callback as the reply.
    using TCallbackHandler = std::function<bool(Word kind)>;
    // Completes the request, sends it and receives its reply. The reply's error is not raised here.
    virtual void SendReceive(const TCallbackHandler& onCallback = {}, TResend resend = TResend::ByCode) = 0;
    // Sends the request packed so far and, right behind it without waiting for its reply, the one that
    // packNext packs (from its BeginPack on), so that both cost one round trip. The first is exchanged as
    // by SendReceive and never sent again after a reconnection. ReceiveNext then brings the second reply
    // into Reply(). A link that sends one request at a time sends only the first and never calls packNext.
    virtual void SendReceiveWithNext(const TCallbackHandler& onCallback, const std::function<void()>& packNext) {
        (void)packNext;
        SendReceive(onCallback, TResend::Never);
    }
    // The second reply of SendReceiveWithNext; false when there is none to read: it was never sent, or the
    // server served the second request while it waited on the answer to a callback of the first, so that
    // its reply was not the one asked for and was dropped. A second reply not read here is read and
    // dropped before the next request goes out.
    virtual bool ReceiveNext() { return false; }
    // Sends the request without waiting for a reply (pings, log-out).
    virtual void SendOnly() = 0;
    virtual void SendCallbackResponse(const std::vector<AnsiString>& fields) = 0;
    // The fields of the last reply, read in order.
    virtual TFieldReader& Reply() = 0;
    // A copy of the last reply's readable bytes and the read position in it, for a caller that keeps
    // reading it while other requests go out.
    virtual void CopyReply(std::vector<Byte>& bytes, Integer& position) = 0;
    virtual Word GetResultCode() const = 0;
    // Raises the error that the last reply carries when its result code is not 0.
    virtual void CheckForException() = 0;
    // Raises the error block that follows at the read position as the given code.
    [[noreturn]] virtual void UnpackException(Word code) = 0;
    // Run around each exchange under the request lock (the end also after a failure): the buffers shrink
    // back once the outermost exchange ends.
    virtual void StartRemoteRequest() {}
    virtual void EndRemoteRequest() {}
    // Packs a request, exchanges it and raises the reply's error.
    template <class F>
    void Call(Word requestCode, F&& pack, TResend resend = TResend::ByCode) {
        CheckForConnection(true);
        BeginPack(requestCode);
        pack();
        SendReceive({}, resend);
        CheckForException();
    }

    // Answers a data-loss callback: reads its cause, context and the two answers the server proposes
    // from Reply(), lets decide(cause, context, continueWork, stopAsking) change the answers, and sends
    // them back.
    template <class F>
    void AnswerDataLost(F&& decide) {
        TFieldReader& reply = Reply();
        Byte cause = reply.UnpackByte();
        AnsiString context = reply.UnpackText();
        bool continueWork = reply.UnpackBool();
        bool stopAsking = reply.UnpackBool();
        decide(cause, context, continueWork, stopAsking);
        SendCallbackResponse({AnsiString(1, char(continueWork)), AnsiString(1, char(stopAsking))});
    }

    // --- Session and database requests ------------------------------------------------------------
    // Sends the lock, flush, change-detection and progress settings again.
    virtual void SetSessionParams(TDataSession& session) = 0;
    virtual void AddPassword(TDataSession& session, const AnsiString& password) = 0;
    virtual void DeletePassword(TDataSession& session, const AnsiString& password) = 0;
    virtual void DeleteAllPasswords(TDataSession& session) = 0;
    virtual TRemoteDatabaseInfo OpenDataDirectory(TDataSession& session, const AnsiString& name,
                                                  bool keepTablesOpen) = 0;
    virtual void CloseDataDirectory(TDataSession& session, Cardinal handle) = 0;
    virtual void Disconnect(TDataSession& session) = 0;

    virtual void ListTableNames(TDataDirectory& database, TStrings& list) = 0;
    virtual bool DataTableExists(TDataDirectory& database, const AnsiString& name) = 0;
    // An empty list starts an unrestricted transaction.
    virtual void StartTransaction(TDataDirectory& database, const std::vector<AnsiString>& names) = 0;
    virtual void CommitTransaction(TDataDirectory& database, bool endTransaction, bool forceFlush) = 0;
    virtual void RollbackTransaction(TDataDirectory& database) = 0;

    // --- Backup and restore (the backup file is a name inside the database's folder on the server) -------
    // The server's stepped progress and log lines reach the database's callbacks.
    virtual bool Backup(TDataDirectory& database, const AnsiString& fileName, const AnsiString& description,
                        Byte compression, const std::vector<AnsiString>& tableNames, bool steppedProgressWanted,
                        bool logWanted);
    virtual bool BackupInfo(TDataDirectory& database, const AnsiString& fileName, AnsiString& description,
                            TDateTime& backupTime, std::vector<AnsiString>& tableNames);
    virtual bool Restore(TDataDirectory& database, const AnsiString& fileName,
                         const std::vector<AnsiString>& tableNames, bool steppedProgressWanted, bool logWanted);
};
