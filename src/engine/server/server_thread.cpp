/*
 * Runs one client connection on a thread of its own: it receives whole messages, routes each by
 * its request code to a handler and sends the reply that the handler packed. ClientExecute
 * alternates Receive and ProcessReceive until the connection ends, and Reset then lets go of the
 * session. One codec holds both the message received and the reply being built, so a callback made
 * in the middle of a request has to park both and put them back. Replies to requests sent back to
 * back may gather in fHeld and leave together, oldest first. TBaseThread carries the protocol and
 * answers what it does not serve with an invalid-request reply; TServerThread adds the data port's
 * sessions, logins and callbacks.
 */
#include "engine/server/server_thread.h"

#include <chrono>
#include <cstring>

#include <sys/socket.h>

#include "engine/cursor/remote_requests.h"
#include "engine/server/data_server.h"
#include "engine/storage/engine_text.h"
#include "engine/storage/open_table.h"
#include "engine/storage/os_layer.h"
#include "platform/rtl/dateutils.h"

namespace {

using TClock = std::chrono::steady_clock;

// Makes a deep copy, so that a thread can drop its own cipher data in Reset while the server keeps
// its own. A size of zero or less leaves a null pointer and copies no bytes.
void CopyCipher(const TCipherData& from, TCipherData& to) {
    to.Size = from.Size;
    to.Data.reset(from.Size > 0 ? new Byte[std::size_t(from.Size)] : nullptr);
    if (from.Size > 0)
        std::memcpy(to.Data.get(), from.Data.get(), std::size_t(from.Size));
}

// Engine errors that are ordinary answers and not worth a log line.
bool QuietError(Word code) { return code == 8708 || code == 8709 || code == 8710 || code == 9729; }

} // namespace

// --- Connection thread --------------------------------------------------------------------------------------

TBaseThread::TBaseThread(TDataServer& server, std::unique_ptr<TTcpClient> socket)
    : fServer(&server), fSocket(std::move(socket)), fCodec(server.Engine()) {
    // The parameter has been moved from by now, so the address is read through the member; the
    // socket must not be null. At most 255 characters are kept.
    fRemoteAddress = fSocket->PeerAddress().substr(0, 255);
    fReader.SpinMicroseconds = ConnectionSpinMicroseconds;
}

// Destroying a std::thread that is still joinable ends the process, hence the wait. Join does not
// ask the thread to stop; Terminate does that and has to come first where the wait should be
// short.
TBaseThread::~TBaseThread() { Join(); }

void TBaseThread::Start() {
    fThread = std::thread([this] {
        ClientExecute();
        // Set once ClientExecute has returned, so a Join made after seeing it has next to nothing
        // left to wait for.
        fFinished = true;
    });
}

void TBaseThread::Terminate() {
    // The flag goes first: a receive that the shutdown wakes then finds the thread already
    // terminated and does not wait again.
    fTerminated = true;
    CloseConnection();
}

void TBaseThread::Join() {
    // A thread cannot join itself, so a call from the connection's own thread returns at once.
    if (fThread.joinable() && fThread.get_id() != std::this_thread::get_id())
        fThread.join();
}

void TBaseThread::CloseConnection() {
    // A shutdown ends every wait on the socket; the descriptor itself is closed with the thread.
    fClosed = true;
    if (fSocket && fSocket->IsOpen())
        ::shutdown(fSocket->Handle(), SHUT_RDWR);
}

// Tells what this side knows. A peer that vanished without closing still counts as connected until
// a receive or send fails.
bool TBaseThread::SocketConnected() const { return fSocket && fSocket->IsOpen() && !fClosed; }

void TBaseThread::Initialize() {
    fFirstMessage = true;
    fCloseAfterReply = false;
    fClientIdentity.clear();
    fClientThreadValue = 0;
    fEncrypted = false;
    fReplyLevel = 0;
    // The codec reaches this copy by pointer, so fCipher has to stay in place and filled for as
    // long as messages are packed or unpacked.
    CopyCipher(fServer->CipherData(), fCipher);
    fCodec.Cipher = &fCipher;
    fCodec.MaxMessageSize = fServer->Limits.MaxMessageSize;
}


// The long form takes request code, user and session from the caller, for events where the
// thread's own session does not have them yet, such as a rejected login or reconnection.
void TBaseThread::Log(TLogCategory category, TLogEventType event, const AnsiString& text, Word requestCode,
                      const AnsiString& userName, Cardinal sessionID) {
    fServer->LogEvent(Now(), category, event, text, RemoteEngineVersion, fClientVersion, fRemoteAddress, fEncrypted,
                      userName, requestCode, fSystemThreadID, sessionID);
}

// Fetches the session under fSessionMutex, so it must not be called with that mutex held.
void TBaseThread::Log(TLogCategory category, TLogEventType event, const AnsiString& text) {
    Log(category, event, text, fLastRequestCode, GetSessionUserName(), LogSessionID());
}

void TBaseThread::ClientExecute() {
    fSystemThreadID = OSGetThreadID();
    if (Terminated())
        return;
    try {
        Initialize();
        while (!Terminated() && SocketConnected()) {
            TReceiveResult result = rrBad;
            try {
                result = Receive();
            } catch (const std::exception& error) {
                Log(lcError, leNone, AnsiString("Internal error receiving request [") + error.what() + "]");
                CloseConnection();
                break;
            }
            if (result != rrComplete) {
                // The replies of the sound requests before it still go out.
                SendHeld();
                CloseConnection();
                break;
            }
            // ProcessReceive answers engine errors thrown by a handler itself. What escapes it is
            // logged and ends the connection without a reply.
            try {
                ProcessReceive();
            } catch (const std::exception& error) {
                LogException(error, "");
                Log(lcError, leNone, AnsiString("Internal error processing request [") + error.what() + "]");
                CloseConnection();
                break;
            }
        }
    } catch (const std::exception& error) {
        Log(lcError, leNone, AnsiString("Internal error [") + error.what() + "]");
    }
    // Has its own try so that a failing clean-up still reaches the closing of the socket below.
    try {
        Reset();
    } catch (const std::exception& error) {
        Log(lcError, leNone, AnsiString("Internal error [") + error.what() + "]");
    }
    fSocket->Close();
}

// One whole message: the first byte may take the receive time-out to come, the rest of the message must
// follow within the same time from that first byte.
TBaseThread::TReceiveResult TBaseThread::Receive() {
    // A configured time-out of 0 counts as one second; 30 gives 30000 ms.
    DWord timeout = DWord(std::max<Word>(1, fServer->Configuration().ReceiveTimeout())) * 1000;
    Byte start[MessageClearSize];
    // The 16 signature bytes come first and the 4 bytes of length only once these are accepted, so
    // a peer speaking another protocol is turned away early. The call may bring fewer: after 5
    // bytes, readRest fetches the other 11. A negative result is a time-out, 0 a closed
    // connection.
    Integer n = fReader.Receive(*fSocket, start, 16, timeout);
    if (n < 0)
        return rrTimeout;
    if (n == 0) {
        fClosed = true;
        return rrBad;
    }
    auto deadline = TClock::now() + std::chrono::milliseconds(timeout);
    // Fills into from done up to count against the one deadline, so every wait gets just the time
    // still left: with 30 s allowed and 12 used, the next piece may take 18. A peer that trickles
    // bytes cannot stretch it. A result of 0 marks the connection closed, a negative one does not.
    auto readRest = [&](Byte* into, Cardinal count, Cardinal done) {
        while (done < count) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
            if (left <= 0 || Terminated())
                return false;
            Integer piece = Integer(std::min<Cardinal>(count - done, MessageChunkSize));
            Integer got = fReader.Receive(*fSocket, into + done, piece, DWord(left));
            if (got <= 0) {
                fClosed = fClosed || got == 0;
                return false;
            }
            done += Cardinal(got);
        }
        return true;
    };
    if (!readRest(start, 16, Cardinal(n)) || !fCodec.AcceptsSignature(start))
        return rrBad;
    if (!readRest(start + 16, 4, 0))
        return rrBad;
    Cardinal total = 0;
    // The total counts the whole message including the clear part already read, which is why the
    // loop below starts at MessageClearSize. It is taken in the machine's own byte order.
    std::memcpy(&total, start + 16, 4);
    // Read afresh for each message, so a changed limit applies from the next one on.
    fCodec.MaxMessageSize = fServer->Limits.MaxMessageSize;
    if (!fCodec.AcceptsTotal(total))
        return rrBad;
    // The buffer grows as the bytes arrive, within what all connections may hold together (and what
    // those without a logged-in user may hold). A message past that is read to its end and dropped; its
    // answer is an error reply.
    auto session = BaseSession();
    // A session exists from the handshake on but has no user name before login, so the handshake
    // and the login message both count as not logged in.
    bool loggedIn = session && !session->UserName.empty();
    fCodec.Budgets[0] = {&fServer->IncomingBytes, fServer->Limits.MaxIncomingBytes};
    fCodec.Budgets[1] = loggedIn ? TBudgetUse{} : TBudgetUse{&fServer->PreLoginBytes, fServer->Limits.MaxPreLoginBytes};
    fCodec.BeginReceive(total);
    std::memcpy(fCodec.ReceiveRoom(0, MessageClearSize), start, MessageClearSize);
    std::vector<Byte> scratch;
    for (Cardinal done = MessageClearSize; done < total;) {
        Cardinal piece = std::min<Cardinal>(total - done, MessageChunkSize);
        Byte* into = fCodec.ReceiveRoom(done, piece);
        // Without room the bytes must still leave the socket, or the next message would seem to
        // start in the middle of this one. One scratch chunk is overwritten again and again for
        // this.
        if (!into) {
            scratch.resize(MessageChunkSize);
            into = scratch.data();
        }
        if (!readRest(into, piece, 0))
            return rrBad;
        done += piece;
    }
    return rrComplete;
}

bool TBaseThread::Send() {
    // A reply that may not fit the socket's buffers may wait for its client to read: the ends of the
    // request's writes, and the write regions they hold, do not wait with it.
    if (fHeld.size() + fCodec.SendLength() > std::size_t(MessageChunkSize)) TDelayedWriteEnds::FinishAll();
    // Held replies belong to earlier requests and must reach the client first, so a new reply is
    // appended to them; with none waiting it goes straight from the codec without a copy.
    if (fHeld.empty())
        return SendBytes(fCodec.SendData(), fCodec.SendLength());
    HoldReply();
    return SendHeld();
}

// An empty buffer counts as success. The release runs however the sending ends, so nothing held is
// sent twice, and a buffer that grew beyond one chunk gives its memory back.
bool TBaseThread::SendHeld() {
    struct TRelease {
        std::vector<Byte>& Held;
        ~TRelease() {
            Held.clear();
            if (Held.capacity() > std::size_t(MessageChunkSize))
                std::vector<Byte>().swap(Held);
        }
    } release{fHeld};
    return fHeld.empty() || SendBytes(fHeld.data(), Cardinal(fHeld.size()));
}

// The receive time-out also bounds sending, and covers the whole buffer and not each piece. After
// false the client may hold part of a message, so the connection cannot carry another one.
bool TBaseThread::SendBytes(const Byte* data, Cardinal total) {
    DWord timeout = DWord(std::max<Word>(1, fServer->Configuration().ReceiveTimeout())) * 1000;
    auto deadline = TClock::now() + std::chrono::milliseconds(timeout);
    Cardinal sent = 0;
    try {
        while (sent < total) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
            if (left <= 0)
                return false;
            Integer piece = Integer(std::min<Cardinal>(total - sent, MessageChunkSize));
            sent += Cardinal(fReader.Send(*fSocket, data + sent, piece, DWord(left)));
        }
    } catch (const std::exception&) {
        fClosed = true;
        return false;
    }
    return true;
}

// Copies the finished message, because the next reply is built in the same codec.
void TBaseThread::HoldReply() {
    fHeld.insert(fHeld.end(), fCodec.SendData(), fCodec.SendData() + fCodec.SendLength());
}

void TBaseThread::BeginUnpack() {
    // The first message travels in clear both ways, since it is the one that says whether the
    // client wants encryption. If it asks for it, fEncrypted is already set when its reply is
    // packed, yet fFirstMessage keeps that reply readable; encryption starts with the second
    // message.
    fCodec.InClear = fFirstMessage || !fEncrypted;
    fCodec.Cipher = &fCipher;
    fCodec.BeginUnpack();
}

void TBaseThread::ProcessReceive() {
    // The writes of the request end once its reply has left (or was held behind the next one's): the
    // client hears its answer while the files take the rest of the writes.
    TDelayedWriteEnds delayed;
    struct TShrink {
        TMessageCodec& Codec;
        ~TShrink() { Codec.ShrinkBuffers(); }
    } shrink{fCodec};
    Word code = 0;
    try {
        BeginUnpack();
        code = fCodec.ReceivedCode();
        // Noted before the handler runs, so that log lines written during the request carry its
        // code.
        fLastRequestCode = code;
        fReplyLevel = fCodec.ReceivedRequestedLevel();
        // The handler only packs its reply; sending or holding it is decided further down, after
        // errors have been turned into replies too.
        HandleReceive(code, false);
    } catch (const ERemoteFrameError&) {
        // A broken frame gives no request to answer, but the replies owed to earlier requests
        // still go out.
        SendHeld();
        CloseConnection();
        return;
    } catch (const EVANTOREngineError& error) {
        // The payload did not inflate: the frame itself was whole, so the client hears why.
        code = fCodec.ReceivedCode();
        fLastRequestCode = code;
        // An engine error from the handler ends up here as well. The error reply is begun anew, so
        // whatever the handler had packed so far is not sent.
        ProcessException(error, "");
    }
    // A handler may have ended the connection itself, as logout does; then there is nothing to
    // send.
    if (!Terminated() && SocketConnected()) {
        // With the client's next message already here in full, this reply can wait and share a
        // send with the following one. A message that has arrived in part does not count, as the
        // client would wait for its answer until the rest came. A connection about to close serves
        // no further message.
        bool more = !fCloseAfterReply && fReader.HasWholeMessage();
        // A ping has no reply of its own, so the codec must not be sent. It still releases the
        // held replies when nothing follows it.
        if (code == REQUEST_PING) {
            if (!more && !SendHeld())
                CloseConnection();
        } else if (more && fHeld.size() + fCodec.SendLength() <= std::size_t(MessageChunkSize)) {
            // Held back only while what waits stays within one chunk: a long pipeline of large replies
            // is not kept in memory.
            HoldReply();
        } else if (!Send() || fCloseAfterReply) {
            CloseConnection();
        }
    }
    // Cleared only after the reply is packed, because EndReply looks at it to decide between clear
    // and encrypted.
    fFirstMessage = false;
}

// Code 0 marks success; error replies begin with their error code in its place.
void TBaseThread::BeginReply() { fCodec.BeginPack(0); }

// Finishes the reply for this client's version at the level its request asked for. fReplyLevel
// belongs to the request being answered, which is why SaveReply parks it together with the reply.
void TBaseThread::EndReply() {
    fCodec.InClear = fFirstMessage || !fEncrypted;
    fCodec.Cipher = &fCipher;
    fCodec.PeerVersion = fClientVersion;
    fCodec.EndPack(fReplyLevel);
}

// The client reads the fields by position: user, database, table, field, index, message,
// procedure, event, and from version 40900 line and column. Each error reply that carries details
// has to keep this order.
void TBaseThread::PackException(const std::exception& error) {
    const auto* engineError = dynamic_cast<const EVANTOREngineError*>(&error);
    if (engineError) {
        const TErrorContexts& c = engineError->Contexts();
        fCodec.PackText(c.User);
        fCodec.PackText(c.Database);
        // The client gets the bare table name and not the server's file path.
        fCodec.PackText(StripFilePathAndExtension(c.Table, fServer->Engine().TableDataExtension));
        fCodec.PackText(c.Field);
        fCodec.PackText(c.Index);
        fCodec.PackText(c.Message);
        fCodec.PackText(c.Procedure);
        fCodec.PackText(c.Event);
        if (fClientVersion >= 40900) {
            fCodec.PackCardinal(Cardinal(c.Line));
            fCodec.PackCardinal(Cardinal(c.Column));
        }
        return;
    }
    // A plain exception has only a text. Five empty fields put it sixth, where the message stands
    // in the layout above, and two more fill procedure and event.
    for (int i = 0; i < 5; ++i)
        fCodec.PackText("");
    fCodec.PackText(error.what());
    fCodec.PackText("");
    fCodec.PackText("");
    if (fClientVersion >= 40900) {
        fCodec.PackCardinal(0);
        fCodec.PackCardinal(0);
    }
}

void TBaseThread::LogException(const std::exception& error, const AnsiString& additional) {
    const auto* engineError = dynamic_cast<const EVANTOREngineError*>(&error);
    // Quiet errors are left out of the log only; ProcessException still sends them to the client.
    if (engineError && QuietError(engineError->ErrorCode()))
        return;
    AnsiString text = AnsiString("Engine error [") + error.what() + "]";
    if (!additional.empty())
        text += " Additional info [" + additional + "]";
    Log(lcError, leNone, text);
}

// Logs the error and packs it as the reply but does not send it, so the caller's usual sending
// path still applies. An exception from outside the engine has no code and goes out as
// VANTOR_REMOTEUNKNOWN.
void TBaseThread::ProcessException(const std::exception& error, const AnsiString& additional) {
    LogException(error, additional);
    const auto* engineError = dynamic_cast<const EVANTOREngineError*>(&error);
    fCodec.BeginPack(engineError ? engineError->ErrorCode() : VANTOR_REMOTEUNKNOWN);
    PackException(error);
    EndReply();
}

// Packs the same fields as PackException, all empty or zero, so that a client can read it like any
// other error. The connection stays open unless the caller closes it.
void TBaseThread::DoInvalidRequest() {
    fCodec.BeginPack(VANTOR_REMOTEINVREQUEST);
    for (int i = 0; i < 8; ++i)
        fCodec.PackText("");
    if (fClientVersion >= 40900) {
        fCodec.PackCardinal(0);
        fCodec.PackCardinal(0);
    }
    EndReply();
}

// Parks the half-built reply of the current request. Parked replies form a stack, so each
// SaveReply needs one RestoreReply, and the last one saved comes back first.
void TBaseThread::SaveReply() {
    fCodec.SaveSend();
    fSavedLevels.push_back(fReplyLevel);
}

void TBaseThread::RestoreReply() {
    fCodec.RestoreSend();
    if (!fSavedLevels.empty()) {
        fReplyLevel = fSavedLevels.back();
        fSavedLevels.pop_back();
    }
}

// Waits for the client's answer to a callback and meanwhile serves other requests that arrive. On
// rrComplete the message in the codec is that answer; any other result means that none will come.
TBaseThread::TReceiveResult TBaseThread::ReceiveCallback() {
    while (!Terminated() && SocketConnected()) {
        TReceiveResult result = Receive();
        if (result != rrComplete)
            return result;
        Word code = 0;
        try {
            BeginUnpack();
            code = fCodec.ReceivedCode();
        } catch (const EVANTOREngineError& error) {
            // A whole message that could not be held or inflated: an answer counts as none; any other
            // request gets its error reply, and the wait goes on.
            code = fCodec.ReceivedCode();
            if (code == REQUEST_CALLBACKRESPONSE)
                return rrBad;
            if (code != REQUEST_PING) {
                ProcessException(error, "");
                if (!Send()) {
                    CloseConnection();
                    return rrBad;
                }
            }
            continue;
        } catch (const std::exception&) {
            CloseConnection();
            return rrBad;
        }
        if (code == REQUEST_CALLBACKRESPONSE)
            return rrComplete;
        // Overwrites the level of the request that is waiting; RestoreReply brings that one back
        // after the callback.
        fReplyLevel = fCodec.ReceivedRequestedLevel();
        // The depth counts requests nested within one another, not those served in turn: with a
        // limit of 2, a request arriving while two are under way is refused, while ten served one
        // after the other all pass.
        if (fCallbackDepth >= fServer->Limits.MaxCallbackDepth) {
            DoInvalidRequest();
        } else {
            ++fCallbackDepth;
            try {
                HandleReceive(code, true);
            } catch (...) {
                // The count must come down on this way out too, or later callbacks on this
                // connection would reach the limit too early.
                --fCallbackDepth;
                throw;
            }
            --fCallbackDepth;
        }
        if (code != REQUEST_PING && SocketConnected() && !Send()) {
            CloseConnection();
            return rrBad;
        }
        // The outer request may go on for long, so writes left to end by the nested request are
        // finished here and do not wait for it.
        TDelayedWriteEnds::FinishAll();
        if (!SocketConnected())
            return rrTimeout;
    }
    return rrBad;
}

// --- Sessions of both ports ---------------------------------------------------------------------------------

std::shared_ptr<TBaseSession> TBaseThread::BaseSession() const {
    std::lock_guard<std::mutex> guard(fSessionMutex);
    return fSession;
}

void TBaseThread::SetSession(std::shared_ptr<TBaseSession> session) {
    std::lock_guard<std::mutex> guard(fSessionMutex);
    fSession = std::move(session);
}

Cardinal TBaseThread::LogSessionID() const {
    auto session = BaseSession();
    return session ? session->ID : 0;
}

AnsiString TBaseThread::GetSessionUserName() const {
    auto session = BaseSession();
    return session ? session->UserName : AnsiString();
}

// Runs on the connection's thread as the last step before the socket closes. Replies still held
// are dropped, and without the cipher data no further message can be encrypted.
void TBaseThread::Reset() {
    fCodec.ShrinkBuffers();
    std::vector<Byte>().swap(fHeld);
    fCipher.Data.reset();
    fCipher.Size = 0;
    fFirstMessage = false;
    fCloseAfterReply = false;
    // Written before the session is let go, so that the line can still name its user and ID.
    Log(lcInformation, leDisconnect, ClosedText(), 0, GetSessionUserName(), LogSessionID());
    auto session = BaseSession();
    if (!session)
        return;
    session->Lock();
    // A client that reconnected may have moved the session to another thread. The user's count
    // then belongs to that thread and must not be given back here.
    if (session->Thread == this)
        ReleaseUserCount(*session);
    session->Unlock();
    // Called with the session's lock already released, and before the thread drops its own
    // pointer.
    ReleaseSession(*session);
    SetSession(nullptr);
}

// CountedUser names the user whose connection count this session holds. Clearing it makes a second
// call do nothing, so one count is not given back twice. Callers hold the session's lock.
void TBaseThread::ReleaseUserCount(TBaseSession& session) {
    if (!session.CountedUser.empty()) {
        fServer->Configuration().DisconnectUser(session.CountedUser);
        session.CountedUser.clear();
    }
}

void TBaseThread::ReleaseSession(TBaseSession&) {}

void TBaseThread::HandleReceive(Word code, bool) { ServeRequest(code); }

// The base class supports no handshake: it and the handlers below refuse by default, and a port
// overrides those it serves. False makes ServeRequest close the connection once the reply is out.
bool TBaseThread::DoConnectionParams() {
    DoInvalidRequest();
    return false;
}

bool TBaseThread::DoReconnect() {
    DoInvalidRequest();
    return false;
}

void TBaseThread::DoLogin(TBaseSession&) { DoInvalidRequest(); }

void TBaseThread::DoLogout() { CloseConnection(); }

void TBaseThread::Dispatch(TBaseSession&, Word) { DoInvalidRequest(); }

// Handshake, ping, reconnection and logout are handled without the session's lock. Everything else
// needs a session that is still present, and apart from login also a user.
void TBaseThread::ServeRequest(Word code) {
    switch (code) {
    case REQUEST_CONNECTPARAMS:
        // A second handshake on a connection with a session is refused but does not end it. A
        // failed first one does, after its reply has been sent.
        if (BaseSession())
            DoInvalidRequest();
        else if (!DoConnectionParams())
            fCloseAfterReply = true;
        return;
    case REQUEST_PING:
        return;
    case REQUEST_RECONNECT:
        if (BaseSession())
            DoInvalidRequest();
        else if (!DoReconnect())
            fCloseAfterReply = true;
        return;
    case REQUEST_LOGOUT:
        // The replies of the requests before it go out before the connection ends.
        SendHeld();
        DoLogout();
        return;
    default:
        break;
    }
    std::shared_ptr<TBaseSession> session = BaseSession();
    // Spares the wait for the lock when the session is already gone. The same test follows under
    // the lock, since the session may be removed while this thread waits for it.
    if (!session || session->Removed) {
        DoInvalidRequest();
        return;
    }
    // Held for the whole request, including any wait for a callback's answer. A request served
    // during that wait locks again on the same thread, so the lock has to be re-entrant.
    session->Lock();
    struct TUnlock {
        TBaseSession& Session;
        ~TUnlock() { Session.Unlock(); }
    } unlock{*session};
    if (session->Removed)
        DoInvalidRequest();
    else if (code == REQUEST_LOGIN)
        DoLogin(*session);
    else if (session->UserName.empty())
        DoInvalidRequest();
    else
        Dispatch(*session, code);
}

// Packs the bare code with no error fields, unlike DoInvalidRequest and PackException.
void TBaseThread::Refuse(Word code) {
    fCodec.BeginPack(code);
    EndReply();
}

void TBaseThread::ReplyHandshake(Cardinal sessionID) {
    BeginReply();
    fCodec.PackCardinal(sessionID);
    fCodec.PackInt64(RemoteEngineVersion);
    // For a client below 42300 the build is left out and the server tag directly follows the
    // version.
    if (fClientVersion >= 42300)
        fCodec.PackCardinal(RemoteEngineBuild);
    fCodec.PackText(RemoteServerTag);
    EndReply();
}

// Returns false with nothing packed when the code is not one of these. On true the reply is still
// open, and the caller has to finish it with EndReply.
bool TBaseThread::ReplyServerInformation(Word code) {
    switch (code) {
    case REQUEST_GETSERVERNAME:
        BeginReply();
        fCodec.PackText(fServer->ServerName);
        return true;
    case REQUEST_GETSERVERDESC:
        BeginReply();
        fCodec.PackText(fServer->ServerDescription);
        return true;
    case REQUEST_GETDATETIME:
        BeginReply();
        fCodec.PackDouble(Now());
        return true;
    case REQUEST_GETUTCDATETIME:
        BeginReply();
        fCodec.PackDouble(fServer->GetUTCDateTime());
        return true;
    default:
        return false;
    }
}

void TBaseThread::DelayAfterFailure() {
    // Takes the larger of this connection's count and that of its address, so a client that opens
    // a new connection for each attempt does not start over.
    Integer failures = std::max(++Failures, fServer->NoteFailure(fRemoteAddress));
    Cardinal delay = fServer->Limits.FailureDelay;
    // Doubles the delay for each failure after the first and stops at the maximum. With a delay of
    // 500 and a maximum of 3000, three failures give 2000 ms; the fourth gives 4000, which is cut
    // to 3000.
    for (Integer i = 1; i < failures && delay < fServer->Limits.MaxFailureDelay; ++i)
        delay *= 2;
    delay = std::min(delay, fServer->Limits.MaxFailureDelay);
    Log(lcWarning, leInvalidLogin,
        "Reply delayed " + IntToStr(Int64(delay)) + " ms after " + IntToStr(failures) + " failed attempts");
    // Sleeps on the connection's own thread. During a login the session's lock is held meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
}

// --- Data-port thread: sessions -----------------------------------------------------------------------------

void TServerThread::ReleaseSession(TBaseSession& session) {
    fServer->DisconnectServerSession(session.ID, this);
}

void TServerThread::HandleReceive(Word code, bool inCallback) {
    if (inCallback) {
        // While a request waits for the client's answer only requests that free nothing are served, so
        // that the waiting request's objects stay as it left them.
        switch (code) {
        case REQUEST_PING:
        case REQUEST_ADDPASSWORD:
        case REQUEST_DELPASSWORD:
        case REQUEST_DELALLPASSWORDS:
        case REQUEST_GETSERVERNAME:
        case REQUEST_GETSERVERDESC:
        case REQUEST_GETDATETIME:
        case REQUEST_GETUTCDATETIME:
            break;
        default:
            DoInvalidRequest();
            return;
        }
    }
    // Requests let through during a callback still meet the session and user checks there.
    ServeRequest(code);
}

// A reconnection carries its session ID right after the version, and a null pointer says that the
// message has none. The fields go straight into the members, so a message that breaks off leaves
// the earlier ones set; the error reply is then packed and false ends the connection.
bool TBaseThread::UnpackConnection(Cardinal* sessionID) {
    try {
        TFieldReader& request = Request();
        fClientVersion = request.UnpackInt64();
        if (sessionID)
            *sessionID = request.UnpackCardinal();
        fEncrypted = request.UnpackBool();
        fClientIdentity = request.UnpackText();
        fClientThreadValue = request.UnpackCardinal();
        return true;
    } catch (const std::exception& error) {
        ProcessException(error, "");
        return false;
    }
}

namespace {
// The checks of a handshake or reconnection that a port makes, in order; the first that fails is logged
// through log and its code returned, 0 when all pass.
template <class L>
Word HandshakeRefusal(TDataServer& server, const TBaseThread& thread, bool checkVersion, bool encryptionRequired,
                      bool limitConnections, const char* subject, L log) {
    auto refuse = [&](Word code, TLogEventType event, const char* reason) {
        log(event, AnsiString(subject) + " rejected, " + reason);
        return code;
    };
    // The integer division keeps the leading part of the version: 42300 gives 4 and passes, 39999
    // gives 3 and 50000 gives 5, and both are refused. A reconnection skips this check.
    if (checkVersion && thread.ClientVersion() / 10000 != 4) {
        log(leVersionMismatch, "Connection rejected, incorrect client version");
        return VANTOR_REMOTEVERSION;
    }
    if (encryptionRequired && !thread.Encrypted())
        return refuse(VANTOR_REMOTEENCRYPTREQ, leEncryptionMismatch, "encrypted connection required");
    if (limitConnections && !server.CheckMaxConnections())
        return refuse(VANTOR_REMOTEMAXCONNECT, leMaxConnect, "max connections reached");
    if (!server.Configuration().CheckIPAddress(thread.RemoteAddress()))
        return refuse(VANTOR_REMOTEADDRESSBLOCK, leAddressBlock, "address is blocked");
    return 0;
}
} // namespace

// On each way out a reply is packed, whether acceptance, refusal or error. connect runs only after
// the checks have passed, so a refused client gets no session.
bool TBaseThread::AcceptHandshake(const THandshakeRules& rules, const std::function<Cardinal()>& connect) {
    if (!UnpackConnection(nullptr))
        return false;
    Word code = HandshakeRefusal(*fServer, *this, true, rules.EncryptionRequired, rules.LimitConnections,
                                 rules.ConnectionText, [&](TLogEventType event, const AnsiString& text) {
                                     Log(lcWarning, event, text);
                                 });
    if (code != 0) {
        Refuse(code);
        return false;
    }
    Cardinal sessionID = 0;
    try {
        sessionID = connect();
    } catch (const std::exception& error) {
        ProcessException(error, "");
        return false;
    }
    Log(lcInformation, leConnect, AnsiString(rules.ConnectionText) + " accepted");
    ReplyHandshake(sessionID);
    return true;
}

bool TBaseThread::AcceptReconnection(const THandshakeRules& rules, const std::function<bool(Cardinal)>& reconnect) {
    Cardinal sessionID = 0;
    if (!UnpackConnection(&sessionID))
        return false;
    auto log = [&](TLogEventType event, const AnsiString& text) {
        // A reconnection is let in only while the thread has no session, so the log line takes the
        // ID that the client asked for.
        Log(lcWarning, event, text, REQUEST_RECONNECT, "", sessionID);
    };
    Word code = HandshakeRefusal(*fServer, *this, false, rules.EncryptionRequired, rules.LimitConnections,
                                 rules.ReconnectionText, log);
    if (code != 0) {
        Refuse(code);
        return false;
    }
    // An unknown session counts as a failed attempt like a wrong password, and the refusal is
    // delayed in the same way. On success reconnect must have given this thread its session,
    // because AcceptReconnect uses it without a test.
    if (!reconnect(sessionID)) {
        DelayAfterFailure();
        log(leNoSession, AnsiString(rules.ReconnectionText) + " rejected, session not found");
        Refuse(VANTOR_REMOTECONNECT);
        return false;
    }
    return AcceptReconnect(AnsiString(rules.ReconnectionText) + " accepted");
}

bool TServerThread::DoConnectionParams() {
    return AcceptHandshake({fServer->ServerEncryptedOnly, true, "Connection", "Re-connection"},
                           [&] { return fServer->ConnectServerSession(*this)->ID; });
}

bool TServerThread::DoReconnect() {
    return AcceptReconnection({fServer->ServerEncryptedOnly, true, "Connection", "Re-connection"},
                              [&](Cardinal sessionID) { return fServer->ReconnectServerSession(*this, sessionID); });
}

bool TBaseThread::AcceptReconnect(const AnsiString& text) {
    std::shared_ptr<TBaseSession> session = BaseSession();
    session->Lock();
    // A true result also takes one of the user's connections, which CountedUser records so that
    // ReleaseUserCount can give it back. The lost connection returned its own count when it ended,
    // so a reconnection has to take a new one.
    bool counted = fServer->Configuration().CheckUserMaxConnections(session->UserName);
    if (counted)
        session->CountedUser = session->UserName;
    session->Unlock();
    if (!counted) {
        Log(lcWarning, leMaxConnect, "Connection rejected, max user connections reached");
        Refuse(VANTOR_REMOTEMAXCONNECT);
        return false;
    }
    Failures = 0;
    fServer->ClearFailures(fRemoteAddress);
    Log(lcInformation, leReconnect, text);
    // An empty reply with code 0 tells the client that it has its session back.
    BeginReply();
    EndReply();
    return true;
}

// Logging in again as the same user, whatever the letter case, keeps the count already held.
// Otherwise a user at the limit could not repeat a login on the same session.
bool TBaseThread::TakeUserCount(TBaseSession& session, const AnsiString& user) {
    if (SameText(session.CountedUser, user))
        return true;
    TConfiguration& configuration = fServer->Configuration();
    if (!configuration.CheckUserMaxConnections(user)) {
        Log(lcWarning, leMaxConnect, "Connection rejected, max user connections reached", REQUEST_LOGIN, user, session.ID);
        Refuse(VANTOR_REMOTEMAXCONNECT);
        return false;
    }
    // The former user's count is given back only after the new one has been taken, so a refused
    // change of user leaves the session counted as it was.
    if (!session.CountedUser.empty())
        configuration.DisconnectUser(session.CountedUser);
    session.CountedUser = user;
    return true;
}

void TBaseThread::AcceptLogin(const AnsiString& text, const AnsiString& user, Cardinal sessionID) {
    Failures = 0;
    fServer->ClearFailures(fRemoteAddress);
    Log(lcInformation, leLogin, text, REQUEST_LOGIN, user, sessionID);
    BeginReply();
    EndReply();
}

bool TBaseThread::UnpackLogin(AnsiString& user, AnsiString& password) {
    try {
        TFieldReader& request = Request();
        Cardinal length = request.UnpackCardinal();
        // Two texts of at most 255 characters with their length bytes, padded to whole blocks.
        std::vector<Byte> block(520, 0);
        // The length must fit the buffer, match the bytes actually in the message and make whole
        // blocks of 8, all before the block is decrypted in place.
        if (length > block.size() || request.Unpack(block.data(), Integer(block.size())) != Integer(length) ||
            length % 8 != 0)
            RaiseBadMessage();
        // The login block is decrypted on every connection, including one whose client asked for
        // no encryption.
        fServer->Engine().Decrypt(fCipher, block.data(), Integer(length));
        Cardinal userLength = block[0];
        // A name of 4 and a password of 6 characters use 12 bytes: length 4, the name in bytes 1
        // to 4, length 6 in byte 5, the password in 6 to 11, padded to 16. This test makes sure
        // that byte 5 exists before it is read, the next that the password ends within the block.
        // A length of 0 fails here, as 2 exceeds it.
        if (1 + userLength + 1 > length)
            RaiseBadMessage();
        Cardinal passwordLength = block[1 + userLength];
        if (2 + userLength + passwordLength > length)
            RaiseBadMessage();
        user.assign(reinterpret_cast<const char*>(block.data() + 1), userLength);
        password.assign(reinterpret_cast<const char*>(block.data() + 2 + userLength), passwordLength);
        return true;
    } catch (const std::exception& error) {
        ProcessException(error, "");
        return false;
    }
}

// Runs under the session's lock, taken by ServeRequest. The order matters: denied logins are
// refused before the password is looked at, and a connection is counted only for a user whose
// password was right.
void TServerThread::DoLogin(TBaseSession& baseSession) {
    auto& session = static_cast<TServerSession&>(baseSession);
    AnsiString user;
    AnsiString password;
    if (!UnpackLogin(user, password))
        return;
    TConfiguration& configuration = fServer->Configuration();
    auto refuse = [&](Word code, TLogEventType event, const AnsiString& text) {
        // The session does not carry the new name until the login succeeds, so the line gets the
        // name that the client sent.
        Log(lcWarning, event, text, REQUEST_LOGIN, user, session.ID);
        Refuse(code);
    };
    if (configuration.GetServer().DenyLogins)
        return refuse(VANTOR_REMOTENOLOGIN, leLoginDenied, "Login denied");
    if (!configuration.LoginUser(user, password)) {
        DelayAfterFailure();
        return refuse(VANTOR_REMOTEINVLOGIN, leInvalidLogin, "Invalid login");
    }
    // The refusal has already been packed and logged.
    if (!TakeUserCount(session, user))
        return;
    fServer->LoginServerSession(session, user);
    AcceptLogin("Login", session.UserName, session.ID);
}

void TServerThread::DoLogout() {
    // This pointer keeps the session alive after the server has removed it, as its ID is still
    // needed for the log line.
    std::shared_ptr<TServerSession> session = Session();
    AnsiString user = session ? session->UserName : AnsiString();
    if (session) {
        session->Lock();
        ReleaseUserCount(*session);
        session->Unlock();
        fServer->RemoveServerSession(session->ID);
        // Leaves Reset without a session, so that it does not release the same one again when the
        // thread ends.
        SetSession(nullptr);
    }
    // Written once the session is gone, so that whoever reads the line finds the user's count given back.
    Log(lcInformation, leLogout, "Logout", REQUEST_LOGOUT, user, session ? session->ID : 0);
    CloseConnection();
}

// --- Callbacks to the client --------------------------------------------------------------------------------

TFieldReader* TServerThread::SendCallback(Word kind, const std::function<void()>& pack, bool waitForAnswer) {
    if (Terminated() || !SocketConnected())
        return nullptr;
    SaveReply();
    // Puts the parked reply back on every way out, exceptions included. It concerns the reply side
    // alone, so the answer received can still be read afterwards.
    struct TRestore {
        TServerThread& Thread;
        ~TRestore() { Thread.RestoreReply(); }
    } restore{*this};
    // The client may take its time to answer: no write waits for its end meanwhile.
    TDelayedWriteEnds::FinishAll();
    fCodec.BeginPack(VANTOR_REMOTECALLBACK);
    fCodec.PackWord(kind);
    if (pack)
        pack();
    EndReply();
    // Replies held from earlier requests leave ahead of the callback, so the client sees
    // everything in order.
    if (!Send()) {
        CloseConnection();
        return nullptr;
    }
    if (!waitForAnswer)
        return nullptr;
    return ReceiveCallback() == rrComplete ? &Request() : nullptr;
}

bool TServerThread::PasswordCallback() {
    bool retry = false;
    // The answer is read before the parked reply comes back, while the answer is the message received.
    SaveReceived([&] {
        TFieldReader* answer = SendCallback(CallbackPassword, {}, true);
        retry = answer && answer->UnpackBool();
    });
    return retry;
}

void TServerThread::ProcedureProgressCallback(const AnsiString& status, Word percent, bool& abort) {
    bool current = abort;
    // Set before asking, so that a lost client stops the procedure; only an answer can let it go
    // on. The client is sent the former value, kept in current.
    abort = true;
    SaveReceived([&] {
        TFieldReader* answer = SendCallback(
            CallbackProcedureProgress,
            [&] {
                fCodec.PackText(status);
                fCodec.PackWord(percent);
                fCodec.PackBool(current);
            },
            true);
        if (answer)
            abort = answer->UnpackBool();
    });
}

// Tells the client without asking: the work goes on at once, and a failed send merely closes the
// connection.
void TServerThread::ProgressCallback(Word percent) {
    SaveReceived([&] { SendCallback(CallbackProgress, [&] { fCodec.PackWord(percent); }, false); });
}

void TServerThread::AbortProgressCallback(Word percent, bool& abort) {
    bool current = abort;
    // As with the procedure's progress, no answer means abort.
    abort = true;
    SaveReceived([&] {
        TFieldReader* answer = SendCallback(
            CallbackAbortProgress,
            [&] {
                fCodec.PackWord(percent);
                fCodec.PackBool(current);
            },
            true);
        if (answer)
            abort = answer->UnpackBool();
    });
}

void TServerThread::SteppedProgressCallback(const AnsiString& step, Word percent) {
    SaveReceived([&] {
        SendCallback(
            CallbackSteppedProgress,
            [&] {
                fCodec.PackText(step);
                fCodec.PackWord(percent);
            },
            false);
    });
}

void TServerThread::LogCallback(const AnsiString& text) {
    SaveReceived([&] { SendCallback(CallbackLog, [&] { fCodec.PackText(text); }, false); });
}

void TServerThread::DataLostCallback(Byte cause, const AnsiString& context, bool& continueWork, bool& stopAsking) {
    bool currentContinue = continueWork;
    bool currentStop = stopAsking;
    // No answer stops the work, while stopAsking then keeps the value it came with. The answer
    // carries the two flags in this order.
    continueWork = false;
    SaveReceived([&] {
        TFieldReader* answer = SendCallback(
            CallbackDataLost,
            [&] {
                fCodec.PackByte(cause);
                fCodec.PackText(context);
                fCodec.PackBool(currentContinue);
                fCodec.PackBool(currentStop);
            },
            true);
        if (answer) {
            continueWork = answer->UnpackBool();
            stopAsking = answer->UnpackBool();
        }
    });
}

void TServerThread::CacheErrorCallback(Integer recordNumber, Word recordSize, const Byte* newValues,
                                      const Byte* oldValues, const std::exception& failure, Byte updateType,
                                      bool retry, Byte& action) {
    // The value that stands when no answer comes.
    action = 0;
    SaveReceived([&] {
        TFieldReader* answer = SendCallback(
            CallbackCacheError,
            [&] {
                fCodec.Pack(newValues, recordSize);
                fCodec.Pack(oldValues, recordSize);
                fCodec.PackCardinal(Cardinal(recordNumber));
                fCodec.PackByte(updateType);
                // A client below 41900 gets no retry flag, and the error's fields follow the
                // update type directly. PackException makes its own distinction by version for
                // line and column.
                if (fClientVersion >= 41900)
                    fCodec.PackBool(retry);
                PackException(failure);
            },
            true);
        if (answer)
            action = answer->UnpackByte();
    });
}

bool TServerThread::FilterCallback(const Byte* record, Integer recordSize, Integer recordNumber,
                                   Cardinal filterHandle) {
    bool accepted = false;
    // The copy carries the record's number in its header, where a record in use keeps it.
    std::vector<Byte> copy(record, record + std::max(recordSize, 0));
    // The number fills bytes 1 to 4 in the machine's byte order, so at least 5 bytes are needed; a
    // shorter record goes out unchanged. Working on a copy leaves the caller's record as it was.
    if (copy.size() >= 5)
        std::memcpy(copy.data() + 1, &recordNumber, 4);
    SaveReceived([&] {
        TFieldReader* answer = SendCallback(
            CallbackFilter,
            [&] {
                fCodec.Pack(copy.data(), Integer(copy.size()));
                fCodec.PackCardinal(filterHandle);
            },
            true);
        if (!answer) {
            // With the client gone the filter cannot be decided: its activation fails and leaves the
            // filter as it was, as the client will find it once it comes back.
            TErrorContexts contexts;
            contexts.Code = VANTOR_REMOTECOMMLOST;
            contexts.Message = "No answer to a filter callback";
            throw EVANTOREngineError(contexts);
        }
        accepted = answer->UnpackBool();
    });
    return accepted;
}
