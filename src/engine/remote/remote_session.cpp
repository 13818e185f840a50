/*
 * Carries the requests of a remote session to the database server and brings the replies back over
 * one TCP connection. Connect opens the socket and shakes hands, Login then sends the credentials
 * and starts the keep-alive thread, and after that a request goes through BeginPack, Pack and
 * SendReceive, with its answer read through Reply. While a request waits, AwaitReply answers the
 * questions the server puts to the client until the real reply comes. When the connection breaks,
 * Resumed opens a new one under the old session id and uses fLastSent and fCallbackSeen to decide
 * whether the request may go out again. fNext tracks the reply of a second request sent right
 * behind the first, which has to be read or dropped before another request is packed.
 */
#include "engine/remote/remote_session.h"

#include <chrono>
#include <cstring>

#include "engine/cursor/data_directory.h"
#include "engine/cursor/remote_requests.h"
#include "engine/storage/crypto.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

namespace {

using TClock = std::chrono::steady_clock;

// Whole milliseconds, rounded down, taken from a steady clock so that a change of the system time
// during a step cannot distort its duration.
Cardinal MillisecondsSince(TClock::time_point start) {
    return Cardinal(std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count());
}

// Kinds whose question the server waits on, and the answer it would take for no answer at all.
bool KnownCallbackKind(Word kind) { return kind <= CallbackCacheError; }

// One string per field of the answer. An empty list means that the kind expects no answer, and
// AwaitReply then simply goes on waiting; a lost-data question takes two fields, the others one.
std::vector<AnsiString> DefaultCallbackAnswer(Word kind) {
    switch (kind) {
    case CallbackPassword:
    case CallbackFilter:
    case CallbackCacheError:
        return {AnsiString(1, '\0')};
    case CallbackAbortProgress:
    case CallbackProcedureProgress:
        return {AnsiString(1, '\1')};
    case CallbackDataLost:
        return {AnsiString(1, '\0'), AnsiString(1, '\0')};
    default:
        return {};
    }
}

} // namespace

TRemoteSession::TRemoteSession(TDataSession& session) : fSession(&session), fCodec(session.Engine()) {
    // Statements of remote databases go through this client from now on.
    InstallWireStatements();
    fReader.SpinMicroseconds = ConnectionSpinMicroseconds;
}

TRemoteSession::~TRemoteSession() {
    // The ping thread calls into this object, so it is joined before the socket and the cipher it
    // uses are given up.
    StopPinging();
    try {
        Disconnect();
    } catch (...) {
    }
    // The cipher exists only after a Connect got as far as keying it, so a session that never
    // connected has nothing to reset.
    if (fHasCipher)
        fSession->Engine().CryptoReset(fCipher);
}

TRemoteSession& TRemoteSession::Of(TDataSession& session) {
    if (!session.Remote) {
        // The session is marked remote before its remote half is constructed. Later calls find
        // Remote set and return the same object.
        session.SetIsRemote(true);
        session.Remote = std::make_unique<TRemoteSession>(session);
    }
    // The session holds its link by the base type, so another kind of link may already sit there;
    // that is reported rather than replaced.
    auto* remote = dynamic_cast<TRemoteSession*>(session.Remote.get());
    if (!remote)
        throw EInvalidOperation("The session's remote half is not a remote client");
    return *remote;
}

// --- Errors -------------------------------------------------------------------------------------------

void TRemoteSession::RaiseRemote(Word code, const AnsiString& user) {
    fSession->Engine().RaiseError(code, fSession->GetRemoteLocation(), user);
}

void TRemoteSession::ConnectionLost() {
    // Disconnecting comes before raising because Resumed looks at Connected to tell a broken
    // connection from an error that leaves the connection usable.
    Disconnect();
    RaiseRemote(VANTOR_REMOTECOMMLOST);
}

// Turns a non-zero result code of the last reply into an exception. Unpacking the error takes its
// fields from the reply, so nothing may have been read from it before.
void TRemoteSession::CheckForException() {
    Word code = GetResultCode();
    if (code != 0)
        UnpackException(code);
}

void TRemoteSession::UnpackException(Word code) {
    TErrorContexts contexts;
    try {
        TFieldReader& reply = Reply();
        AnsiString* texts[] = {&contexts.User,    &contexts.Database, &contexts.Table,     &contexts.Field,
                               &contexts.Index,   &contexts.Message,  &contexts.Procedure, &contexts.Event};
        // The array order is the order of the fields in the reply; moving an entry would put each
        // following text into the wrong context.
        for (AnsiString* text : texts)
            *text = reply.UnpackText();
        // Servers below 40900 send no line and column, and reading on would run past the end of
        // their error block.
        if (fSession->RemoteEngineVersion >= 40900) {
            contexts.Line = Integer(reply.UnpackCardinal());
            contexts.Column = Integer(reply.UnpackCardinal());
        }
    } catch (const EVANTOREngineError&) {
        // An error block that does not read still reports its code.
        contexts = TErrorContexts{};
    }
    contexts.Code = code;
    contexts.Server = fSession->GetRemoteLocation();
    throw EVANTOREngineError(contexts);
}

// --- Connection -------------------------------------------------------------------------------------------

AnsiString TRemoteSession::ClientIdentity() const {
    // Computer name followed directly by the process id: a name of PC1 and a process 4711 give
    // PC14711, cut at 255 characters. The handshake and a reconnection both present it.
    return (OSGetComputerName() + IntToStr(Int64(OSGetProcessID()))).substr(0, 255);
}

void TRemoteSession::Trace(TTraceEventType event, Cardinal duration, const TMessageHeader* request) {
    if (!RemoteTrace || !OnTrace)
        return;
    TDataTraceRecord record;
    record.DateTime = Now();
    record.EventType = event;
    record.Duration = duration;
    record.Encrypted = fSession->IsEncrypted();
    record.Compression = fSession->CompressionLevel;
    record.Host = fSession->RemoteHost;
    record.Address = fSession->RemoteAddress;
    record.Port = fSession->RemotePort;
    record.Service = RemoteService;
    record.User = RemoteUser;
    if (event == teRequest) {
        // A sender of two joined messages passes the header of the one meant, since the codec
        // remembers just the one packed last.
        const TMessageHeader& header = request ? *request : fCodec.LastHeader();
        record.RequestCode = header.Code;
        record.RequestName = TranslateRequestConstant(record.RequestCode);
        record.RequestSize = header.TotalLength;
    } else if (event == teReply) {
        record.ReplyCode = fCodec.ReceivedCode();
        record.ReplyName = TranslateErrorConstant(record.ReplyCode);
        record.ReplySize = fCodec.ReceivedHeader().TotalLength;
    }
    OnTrace(record);
}

// Opens the connection without any handshake, for Connect and Reconnect alike; the event tells the
// two apart in the trace. Input left from an earlier connection is cleared first, so that it is
// not read as the start of a new reply.
void TRemoteSession::OpenSocket(TTraceEventType event) {
    auto start = TClock::now();
    try {
        fReader.Clear();
        fSocket = std::make_unique<TTcpClient>();
        // The session keeps its time-out in seconds and the socket takes milliseconds: 30 becomes
        // 30000, while 0 means waiting without limit.
        DWord timeout = fSession->RemoteTimeout == 0 ? INFINITE : DWord(fSession->RemoteTimeout) * 1000;
        // The host name wins when both are set; the address serves only when the name is empty.
        const AnsiString& host = fSession->RemoteHost.empty() ? fSession->RemoteAddress : fSession->RemoteHost;
        fSocket->Connect(host, Word(fSession->RemotePort), timeout);
        // Set before the handshake, so that the connection check made there finds the connection
        // up and does not try to open another.
        fSession->Connected = true;
    } catch (const std::exception&) {
        // The socket error is fetched before Disconnect, because closing the socket may overwrite
        // it.
        Integer socketError = GetLastSocketError();
        Disconnect();
        fSession->Engine().SetPendingSocketError(socketError);
        RaiseRemote(VANTOR_REMOTECONNECT);
    }
    Trace(event, MillisecondsSince(start));
}

// Starts a new server session, whereas Reconnect resumes the old one. An earlier refusal to be
// asked about reconnecting is forgotten, the session id is cleared and the cipher is keyed afresh.
void TRemoteSession::Connect() {
    if (Connected())
        return;
    fStopAsking = false;
    fSessionID = 0;
    OpenSocket(teConnect);
    if (fHasCipher)
        fSession->Engine().CryptoReset(fCipher);
    // The cipher key is the 16-byte MD5 digest of the encryption password, so its length does not
    // depend on the password's.
    TMD5Digest key = MD5String(fSession->EncryptPassword());
    fSession->Engine().CryptoInit(key.data(), Integer(key.size()), fCipher);
    fHasCipher = true;
    fSession->RunRemote([&](TRemoteLink&) {
        // While this is set, EndPack and InternalReceive treat messages as clear, since the
        // handshake itself tells the server whether the session is encrypted. It must be taken
        // back on failure too, or later messages would also go in clear.
        fHandshake = true;
        try {
            SetConnectionParams();
        } catch (...) {
            fHandshake = false;
            throw;
        }
        fHandshake = false;
    });
}

void TRemoteSession::SetConnectionParams() {
    CheckForConnection(true);
    BeginPack(REQUEST_CONNECTPARAMS);
    PackInt64(RemoteEngineVersion);
    PackBool(fSession->IsEncrypted());
    PackText(ClientIdentity());
    PackCardinal(OSGetThreadID());
    SendReceive({}, TResend::Never);
    Word code = GetResultCode();
    if (code != 0) {
        // A refused handshake closes the socket first, so that the session does not count as
        // connected without a server session behind it.
        Disconnect();
        RaiseRemote(code);
    }
    TFieldReader& reply = Reply();
    fSessionID = reply.UnpackCardinal();
    // From here on the field holds the server's version. It decides which optional fields later
    // requests carry and which ones are read from replies, and EndPack hands it to the codec.
    fSession->RemoteEngineVersion = reply.UnpackInt64();
    fSession->RemoteEngineBuildNumber =
        fSession->RemoteEngineVersion >= 42300 ? Integer(reply.UnpackCardinal()) : 0;
    reply.UnpackText(); // the server's tag, not used
    // Still the thread that packed its id above, so this is the value the server was given;
    // SetReconnectionParams presents it again.
    fThreadValue = OSGetThreadID();
}

// Resumes the server session on a new socket. The session id and the cipher key stay as Connect
// left them, as the request names the old session by its id.
void TRemoteSession::Reconnect() {
    if (Connected())
        return;
    OpenSocket(teReconnect);
    fSession->RunRemote([&](TRemoteLink&) {
        fHandshake = true;
        try {
            SetReconnectionParams();
        } catch (...) {
            fHandshake = false;
            throw;
        }
        fHandshake = false;
    });
}

void TRemoteSession::SetReconnectionParams() {
    CheckForConnection(true);
    // The request in progress is kept whole, so that it can go out again unchanged.
    fCodec.SaveSend();
    try {
        BeginPack(REQUEST_RECONNECT);
        PackInt64(RemoteEngineVersion);
        PackCardinal(fSessionID);
        PackBool(fSession->IsEncrypted());
        PackText(ClientIdentity());
        // The server matches the value of the first handshake, whichever thread reconnects.
        PackCardinal(fThreadValue);
        EndPack();
        // Exchange is used directly because SendReceive goes through Resumed, which would answer a
        // failure here by starting another reconnection inside this one.
        Exchange({});
    } catch (...) {
        fCodec.RestoreSend();
        throw;
    }
    Word code = GetResultCode();
    // The saved request is put back on success, on refusal and on failure alike, so the caller's
    // message is again the one that Send takes.
    fCodec.RestoreSend();
    if (code != 0) {
        Disconnect();
        RaiseRemote(code);
    }
}

// Leaves the ping thread alone, because that thread itself comes through here when its send fails
// and could not wait for its own end. Calling it without a socket just resets the state.
void TRemoteSession::Disconnect() {
    // A reply still due on this connection can no longer arrive, so nobody may wait for it on the
    // next one.
    fNext = TNextReply::None;
    if (fSocket) {
        auto start = TClock::now();
        fSocket->Close();
        // A failed connection attempt also ends up here, but with Connected still false, so it is
        // not traced as a disconnection.
        if (fSession->Connected)
            Trace(teDisconnect, MillisecondsSince(start));
        fSocket.reset();
    }
    fSession->Connected = false;
}

void TRemoteSession::Disconnect(TDataSession&) {
    StopPinging();
    Disconnect();
}

// With ask the application may decline; without it the connection is reopened unasked, as the ping
// thread needs.
void TRemoteSession::CheckForConnection(bool ask) {
    if (Connected())
        return;
    if (ask)
        HandleReconnect();
    else
        Reconnect();
}

// Abort leaves with EAbort, which Resumed turns into a lost-connection error. Once the application
// has declined and asked not to be asked again, later calls abort at once until Connect clears the
// flag. Without an OnReconnect handler the connection is reopened straight away.
void TRemoteSession::HandleReconnect() {
    if (fStopAsking)
        Abort();
    if (OnReconnect) {
        bool continueWork = true;
        bool stopAsking = fStopAsking;
        OnReconnect(continueWork, stopAsking);
        if (!continueWork) {
            fStopAsking = stopAsking;
            Abort();
        }
        // A go-ahead clears the flag whatever the handler put into stopAsking; its answer is kept
        // only together with a refusal.
        fStopAsking = false;
    }
    Reconnect();
}

// --- Log-in and session ------------------------------------------------------------------------------------

void TRemoteSession::Login() {
    auto askForLogin = [&] {
        if (!RemoteUser.empty() && !RemotePassword.empty())
            return true;
        return OnLogin ? OnLogin(RemoteUser, RemotePassword) : false;
    };
    auto refuse = [&](Word code) {
        Disconnect();
        RaiseRemote(code, RemoteUser);
    };
    // Each log-in has its own three tries: refusals of an earlier one do not shorten it.
    fLoginFailures = 0;
    if ((RemoteUser.empty() || RemotePassword.empty()) && !askForLogin())
        refuse(VANTOR_REMOTEINVLOGIN);
    for (;;) {
        // The length of each text goes into a single byte, so both are cut to 255 characters
        // before they are packed.
        AnsiString user = RemoteUser.substr(0, 255);
        AnsiString password = RemotePassword.substr(0, 255);
        std::vector<Byte> block;
        block.push_back(Byte(user.size()));
        block.insert(block.end(), user.begin(), user.end());
        block.push_back(Byte(password.size()));
        block.insert(block.end(), password.begin(), password.end());
        // Pads with zeros to a multiple of 8 bytes for the cipher: a user of 5 and a password of 6
        // characters make 1 + 5 + 1 + 6 = 13 bytes, padded to 16.
        block.resize((block.size() + 7) / 8 * 8, 0);
        // The block is encrypted here on its own, whether or not the session encrypts its
        // messages.
        fSession->Engine().Encrypt(fCipher, block.data(), Integer(block.size()));
        Word code = fSession->RunRemote([&](TRemoteLink&) {
            CheckForConnection(true);
            BeginPack(REQUEST_LOGIN);
            PackCardinal(Cardinal(block.size()));
            Pack(block.data(), Integer(block.size()));
            SendReceive({}, TResend::Never);
            return GetResultCode();
        });
        if (code == 0) {
            fSession->LoggedIn = true;
            fLoginFailures = 0;
            StartPinging();
            return;
        }
        if (code != VANTOR_REMOTEINVLOGIN)
            refuse(code);
        // Emptied so that askForLogin goes to OnLogin; with both still filled it would return true
        // and the refused pair would be sent again.
        RemoteUser.clear();
        RemotePassword.clear();
        // The count is tested before asking, so the third refusal ends the log-in without another
        // prompt. Refusals one and two go on only when OnLogin supplies a new pair.
        if (++fLoginFailures >= 3 || !askForLogin())
            refuse(VANTOR_REMOTEINVLOGIN);
    }
}

void TRemoteSession::Logout() {
    if (!LoggedIn())
        return;
    // The thread is joined before RunRemote is entered, because its pings go through RunRemote as
    // well.
    StopPinging();
    try {
        fSession->RunRemote([&](TRemoteLink&) {
            CheckForConnection(true);
            BeginPack(REQUEST_LOGOUT);
            EndPack();
            fSession->LoggedIn = false;
            // No reply is awaited. A failed send is repeated once after reconnecting, and the
            // packed message is still there because SetReconnectionParams saves and restores it.
            try {
                Send();
            } catch (...) {
                HandleReconnect();
                Send();
            }
        });
    } catch (...) {
        // A log-out over a dead connection ends here: the server sweeps the session.
    }
    fSession->LoggedIn = false;
    Disconnect();
}

void TRemoteSession::SetSessionParams(TDataSession& session) {
    Call(REQUEST_SESSIONPARAMS, [&] {
        PackBool(session.ForceBufferFlush());
        PackBool(session.StrictChangeDetection());
        PackByte(session.LockRetries());
        PackWord(session.LockWait());
        PackByte(session.LockProtocol());
        PackWord(session.ProgressSteps());
    });
}

void TRemoteSession::RemoveAllRemoteMemoryTables() {
    // Older servers are not sent this request; the call then returns without doing anything.
    if (fSession->RemoteEngineVersion < 42000)
        return;
    fSession->RunRemote([&](TRemoteLink&) { Call(REQUEST_DELALLMEMTABLES, [&] { PackText(OSGetComputerName()); }); });
}

void TRemoteSession::AddPassword(TDataSession&, const AnsiString& password) {
    Call(REQUEST_ADDPASSWORD, [&] { PackText(password); });
}

void TRemoteSession::DeletePassword(TDataSession&, const AnsiString& password) {
    Call(REQUEST_DELPASSWORD, [&] { PackText(password); });
}

void TRemoteSession::DeleteAllPasswords(TDataSession&) {
    Call(REQUEST_DELALLPASSWORDS, [] {});
}

TRemoteDatabaseInfo TRemoteSession::OpenDataDirectory(TDataSession&, const AnsiString& name, bool keepTablesOpen) {
    Call(REQUEST_OPENDATADIR, [&] {
        PackText(name);
        // The flag is left out for servers below 41700, so with those keepTablesOpen has no
        // effect.
        if (fSession->RemoteEngineVersion >= 41700)
            PackBool(keepTablesOpen);
    });
    TRemoteDatabaseInfo info;
    // The reply is read in sequence, the handle before the flag, so these two lines may not change
    // places.
    info.Handle = Reply().UnpackCardinal();
    info.ReadOnly = Reply().UnpackBool();
    return info;
}

void TRemoteSession::CloseDataDirectory(TDataSession&, Cardinal handle) {
    Call(REQUEST_CLOSEDATADIR, [&] { PackCardinal(handle); });
}

void TRemoteSession::ListTableNames(TDataDirectory& database, TStrings& list) {
    Call(REQUEST_GETTABLENAMES, [&] { PackCardinal(database.ServerHandle()); });
    // Names are added to what the list already holds; a caller who wants just this database's
    // tables clears it first.
    for (const AnsiString& name : Reply().UnpackTextList())
        list.Add(name);
}

bool TRemoteSession::DataTableExists(TDataDirectory& database, const AnsiString& name) {
    Call(REQUEST_TABLEEXISTS, [&] {
        PackCardinal(database.ServerHandle());
        PackText(name);
    });
    return Reply().UnpackBool();
}

void TRemoteSession::StartTransaction(TDataDirectory& database, const std::vector<AnsiString>& names) {
    Call(REQUEST_STARTTRANS, [&] {
        PackCardinal(database.ServerHandle());
        // A server below 40600 gets the database handle alone, and the table names passed in do
        // not reach it.
        if (fSession->RemoteEngineVersion >= 40600)
            PackTextList(names);
    });
}

void TRemoteSession::CommitTransaction(TDataDirectory& database, bool endTransaction, bool forceFlush) {
    Call(REQUEST_COMMITTRANS, [&] {
        PackCardinal(database.ServerHandle());
        PackBool(endTransaction);
        PackBool(forceFlush);
    });
}

void TRemoteSession::RollbackTransaction(TDataDirectory& database) {
    Call(REQUEST_ROLLBACKTRANS, [&] { PackCardinal(database.ServerHandle()); });
}

// --- Messages -------------------------------------------------------------------------------------------

void TRemoteSession::BeginPack(Word requestCode) {
    // A reply still due to a request sent behind another goes first: the new request's own follows it.
    DrainNextReply();
    fCodec.BeginPack(requestCode);
}

// A frame error of the codec is turned into an engine error, so callers that pack need to handle
// one family of exceptions.
void TRemoteSession::Pack(const void* data, Integer length) {
    try {
        fCodec.Pack(data, length);
    } catch (const ERemoteFrameError&) {
        RaiseRemote(VANTOR_COMPRESS);
    }
}

void TRemoteSession::EndPack() {
    // The codec settings are written again for each message, because the handshake, the session's
    // options and the server's version can change between two of them.
    fCodec.InClear = fHandshake || !fSession->IsEncrypted();
    fCodec.Cipher = fHasCipher ? &fCipher : nullptr;
    fCodec.PeerVersion = fSession->RemoteEngineVersion;
    fCodec.MaxMessageSize = MaxMessageSize;
    fCodec.EndPack(fSession->CompressionLevel);
}

// Pings stay silent, as they run on their own thread beside the application's work. The percentage
// is computed in 64 bits, since bytes times 100 passes 32 bits from about 43 million bytes on.
void TRemoteSession::ReportProgress(bool sending, Cardinal bytes, Cardinal total, Word& lastPercent) {
    if (fPingBusy)
        return;
    auto& callback = sending ? OnSendProgress : OnReceiveProgress;
    if (!callback)
        return;
    // Nothing moved yet is 0 percent, also before the reply's length is known.
    Word percent = bytes == 0 ? 0 : total == 0 ? 100 : Word(UInt64(bytes) * 100 / total);
    // With a step of 10 and 30 percent reported last, the next call comes at 40 or above. The
    // start and anything from 100 percent on are reported regardless of the step.
    Word step = fSession->GetProgressPercent();
    if (bytes == 0 || percent >= 100 || percent >= lastPercent + step) {
        callback(bytes, percent);
        lastPercent = percent;
    }
}

// Does not pass a socket failure on but returns the bytes that had left by then. Callers compare
// that with the total, and Resumed uses it to see whether the server can have received part of the
// request.
Cardinal TRemoteSession::InternalSend(const Byte* data, Cardinal total, const TMessageHeader* headers, std::size_t count) {
    const auto start = TClock::now();
    Cardinal sent = 0;
    Word lastPercent = 0;
    ReportProgress(true, 0, total, lastPercent);
    DWord timeout = fSession->RemoteTimeout == 0 ? INFINITE : DWord(fSession->RemoteTimeout) * 1000;
    try {
        while (fSocket && sent < total) {
            Integer piece = Integer(std::min<Cardinal>(total - sent, MessageChunkSize));
            sent += Cardinal(fReader.Send(*fSocket, data + sent, piece, timeout));
            if (sent < total)
                ReportProgress(true, sent, total, lastPercent);
        }
    } catch (const std::exception&) {
        return sent;
    }
    ReportProgress(true, total, total, lastPercent);
    const Cardinal took = MillisecondsSince(start);
    // Messages that left joined in one piece share one duration but get a trace record each.
    for (std::size_t i = 0; i < count; ++i)
        Trace(teRequest, took, &headers[i]);
    return sent;
}

void TRemoteSession::Send() {
    // Kept in the field rather than in a local, because Resumed needs the count after
    // ConnectionLost has thrown.
    fLastSent = InternalSend(fCodec.SendData(), fCodec.SendLength(), &fCodec.LastHeader(), 1);
    if (fLastSent < fCodec.SendLength())
        ConnectionLost();
}

void TRemoteSession::SendBytes(const std::vector<Byte>& bytes, const std::vector<TMessageHeader>& headers) {
    fLastSent = InternalSend(bytes.data(), Cardinal(bytes.size()), headers.data(), headers.size());
    if (fLastSent < bytes.size())
        ConnectionLost();
}

// Sends without waiting for a reply and without the reconnect and retry that SendReceive offers; a
// failure reaches the caller.
void TRemoteSession::SendOnly() {
    EndPack();
    Send();
}

// Reads count bytes; a wait that passes the time-out before the message began is a time-out, one inside
// the message a failure, as is a closed connection.
bool TRemoteSession::ReadFully(Byte* into, Cardinal count, bool messageStarted, Cardinal total, Cardinal& done) {
    DWord timeout = fSession->RemoteTimeout == 0 ? INFINITE : DWord(fSession->RemoteTimeout) * 1000;
    Cardinal read = 0;
    Word lastPercent = 0;
    while (read < count) {
        Integer piece = Integer(std::min<Cardinal>(count - read, MessageChunkSize));
        Integer n = fReader.Receive(*fSocket, into + read, piece, timeout);
        if (n < 0) {
            // Only before the first byte can the caller wait again, because the next
            // InternalReceive starts from a message's beginning and bytes already taken would be
            // missing.
            if (!messageStarted && read == 0)
                throw TReceiveResult(rrTimeout);
            throw TReceiveResult(rrFailed);
        }
        if (n == 0)
            throw TReceiveResult(rrFailed);
        read += Cardinal(n);
        done += Cardinal(n);
        messageStarted = true;
        // The total is 0 while the length is still being read, so progress starts with the body.
        // done runs on over several calls and therefore counts the opening bytes too.
        if (total > 0)
            ReportProgress(false, done, total, lastPercent);
    }
    return true;
}

// Reads one message in three steps: 16 bytes of signature, 4 bytes of total length, then the rest.
// Failures of the connection or the frame come back as a result; an engine error from unpacking
// passes through to the caller.
TRemoteSession::TReceiveResult TRemoteSession::InternalReceive() {
    if (!fSocket)
        return rrFailed;
    // A reply's trace tells how long it took from the start of the wait for it.
    const auto began = TClock::now();
    try {
        Byte start[MessageClearSize];
        Cardinal done = 0;
        Word lastPercent = 0;
        ReadFully(start, 16, false, 0, done);
        ReportProgress(false, 0, 0, lastPercent);
        // Checked before the length is read, so a stream that does not start with a known
        // signature is given up after 16 bytes.
        if (!fCodec.AcceptsSignature(start))
            return rrFailed;
        ReadFully(start + 16, 4, true, 0, done);
        Cardinal total = 0;
        std::memcpy(&total, start + 16, 4);
        fCodec.MaxMessageSize = MaxMessageSize;
        // The length is checked before PrepareReceive gets it, so an unacceptable one does not
        // decide the size of the buffer.
        if (!fCodec.AcceptsTotal(total))
            return rrFailed;
        Byte* buffer = fCodec.PrepareReceive(total);
        // The opening bytes were read into a local array and are put in front, so that the buffer
        // holds the message from its first byte.
        std::memcpy(buffer, start, MessageClearSize);
        ReadFully(buffer + MessageClearSize, total - MessageClearSize, true, total, done);
        fCodec.InClear = fHandshake || !fSession->IsEncrypted();
        fCodec.Cipher = fHasCipher ? &fCipher : nullptr;
        fCodec.BeginUnpack();
        Trace(teReply, MillisecondsSince(began));
        return rrComplete;
    } catch (TReceiveResult result) {
        // ReadFully throws its result to leave from any depth of reading; here it becomes an
        // ordinary return value.
        return result;
    } catch (const ERemoteFrameError&) {
        return rrFailed;
    } catch (const EVANTOREngineError&) {
        // A payload that does not inflate: the message itself was whole.
        throw;
    } catch (const std::exception&) {
        return rrFailed;
    }
}

Word TRemoteSession::Receive(Word& callbackKind) {
    callbackKind = 0;
    for (;;) {
        TReceiveResult result = InternalReceive();
        if (result == rrTimeout) {
            // Without a handler a time-out counts as a lost connection. With one, true repeats the
            // wait on the same connection, which is possible as nothing of the message has been
            // read.
            if (!OnTimeout)
                ConnectionLost();
            if (OnTimeout())
                continue;
            Disconnect();
            // EAbort passes through Resumed as a lost-connection error without an attempt to
            // reconnect.
            Abort();
        }
        if (result == rrFailed)
            ConnectionLost();
        Word code = GetResultCode();
        if (code != VANTOR_REMOTECALLBACK)
            return code;
        callbackKind = Reply().UnpackWord();
        if (callbackKind == CallbackPassword) {
            bool supplied = fSession->AskForPassword();
            SendCallbackResponse({AnsiString(1, char(supplied ? 1 : 0))});
            continue;
        }
        if (callbackKind == CallbackProcedureProgress) {
            // The fields are read in the order sent. The abort flag from the server is the
            // starting value, so it goes back unchanged when no handler is set.
            AnsiString status = Reply().UnpackText();
            Word percent = Reply().UnpackWord();
            bool abort = Reply().UnpackBool();
            if (OnProcedureProgress)
                OnProcedureProgress(status, percent, abort);
            SendCallbackResponse({AnsiString(1, char(abort ? 1 : 0))});
            continue;
        }
        // Other kinds belong to the request in progress; AwaitReply offers them to its handler.
        return code;
    }
}

void TRemoteSession::SendCallbackResponse(const std::vector<AnsiString>& fields) {
    fCallbackSeen = true;
    // The codec is called directly, since this class's own BeginPack would first wait for a
    // pending reply, while the server is still waiting for this answer.
    fCodec.BeginPack(REQUEST_CALLBACKRESPONSE);
    for (const AnsiString& field : fields)
        Pack(field.data(), Integer(field.size()));
    EndPack();
    Send();
    // A request sent behind the one that called back reached the server before this answer: the server
    // served it while it waited, and that reply comes before anything else.
    if (fNext == TNextReply::Pending && !DropNextReply())
        RaiseRemote(VANTOR_REMOTECOMMLOST);
}

bool TRemoteSession::DropNextReply() noexcept {
    // Marked before reading, so that ReceiveNext later reports that there is no second reply to
    // read, and a further answer to a callback does not wait for it again.
    fNext = TNextReply::Dropped;
    try {
        for (;;) {
            if (InternalReceive() != rrComplete)
                break;
            if (GetResultCode() != VANTOR_REMOTECALLBACK)
                return true;
            // Reports of the request served in between are passed over; a question of it could not be
            // told from the answers already on their way.
            Word kind = Reply().UnpackWord();
            // These three kinds are skipped without an answer. Any other kind ends the loop and
            // costs the connection.
            if (kind != CallbackProgress && kind != CallbackSteppedProgress && kind != CallbackLog)
                break;
        }
    } catch (...) {
    }
    Disconnect();
    return false;
}

void TRemoteSession::DrainNextReply() noexcept {
    if (fNext != TNextReply::Pending) {
        fNext = TNextReply::None;
        return;
    }
    // Cleared before the wait, because answering a callback during it would otherwise look for yet
    // another reply behind this one.
    fNext = TNextReply::None;
    try {
        AwaitReply({});
    } catch (...) {
        Disconnect();
    }
}

void TRemoteSession::Exchange(const TCallbackHandler& onCallback) {
    // Reset for each exchange, so that a callback of an earlier request does not keep this one
    // from being sent again.
    fCallbackSeen = false;
    Send();
    AwaitReply(onCallback);
}

void TRemoteSession::AwaitReply(const TCallbackHandler& onCallback) {
    for (;;) {
        Word kind = 0;
        Word code = Receive(kind);
        // A callback kind beyond the known ones ends the wait too; the result code then still says
        // callback, and the caller sees it as the outcome.
        if (code != VANTOR_REMOTECALLBACK || !KnownCallbackKind(kind))
            return;
        bool handled = false;
        if (onCallback) {
            try {
                // A handler that returns true must have sent the answer itself, as nothing is sent
                // for it here.
                handled = onCallback(kind);
            } catch (...) {
                // The server waits on its question; the connection is given up so that it stops waiting.
                Disconnect();
                throw;
            }
        }
        if (!handled) {
            std::vector<AnsiString> answer = DefaultCallbackAnswer(kind);
            if (!answer.empty())
                SendCallbackResponse(answer);
        }
    }
}

void TRemoteSession::SendReceive(const TCallbackHandler& onCallback, TResend resend) {
    EndPack();
    // ByCode leaves the choice to the request code. Even a request marked Never is repeated by
    // Resumed when no byte of it had left.
    bool mayResend = resend == TResend::Always || (resend == TResend::ByCode && RequestMayResend(fCodec.PackCode()));
    fLastSent = 0;
    Resumed([&] { Exchange(onCallback); }, mayResend);
}

void TRemoteSession::SendReceiveWithNext(const TCallbackHandler& onCallback, const std::function<void()>& packNext) {
    EndPack();
    // The first message is copied out because packNext builds the second in the same codec.
    std::vector<Byte> both(fCodec.SendData(), fCodec.SendData() + fCodec.SendLength());
    std::vector<TMessageHeader> headers{fCodec.LastHeader()};
    packNext();
    EndPack();
    both.insert(both.end(), fCodec.SendData(), fCodec.SendData() + fCodec.SendLength());
    headers.push_back(fCodec.LastHeader());
    // Both requests leave in one piece; the server reads them one after the other.
    fLastSent = 0;
    Resumed(
        [&] {
            fCallbackSeen = false;
            SendBytes(both, headers);
            // Set inside the exchange, after the send, because Disconnect clears it: a repeat on a
            // new connection has to set it again. It must stand before the wait, where an answer
            // to a callback checks it.
            fNext = TNextReply::Pending;
            AwaitReply(onCallback);
        },
        false);
}

// Runs the exchange at most twice. For a request of 500 bytes, a break with 0 sent and no callback
// allows the repeat in any case; with 200 sent, the repeat depends on mayResend.
void TRemoteSession::Resumed(const std::function<void()>& exchange, bool mayResend) {
    try {
        exchange();
        return;
    } catch (const EAbort&) {
        RaiseRemote(VANTOR_REMOTECOMMLOST);
    } catch (...) {
        // An exception with the connection still up is no break, so it goes to the caller as it
        // is.
        if (Connected())
            throw;
    }
    // The connection broke: the session is resumed on a new one; the request goes out again only when
    // it cannot have acted yet.
    bool nothingLeft = fLastSent == 0 && !fCallbackSeen;
    // Both facts are taken before HandleReconnect, since its own exchange overwrites fLastSent and
    // fCallbackSeen.
    bool callbackSeen = fCallbackSeen;
    try {
        HandleReconnect();
    } catch (const EAbort&) {
        RaiseRemote(VANTOR_REMOTECOMMLOST);
    }
    // The error is raised after the session has been resumed, so the request fails but the next
    // one finds a working connection.
    if (callbackSeen || !(mayResend || nothingLeft))
        RaiseRemote(VANTOR_REMOTECOMMLOST);
    try {
        exchange();
    } catch (const EAbort&) {
        RaiseRemote(VANTOR_REMOTECOMMLOST);
    }
}

bool TRemoteSession::ReceiveNext() {
    // The state is cleared before waiting. False tells the caller that no second reply can be
    // read, whether none was due, it was dropped, or reading it failed.
    TNextReply next = fNext;
    fNext = TNextReply::None;
    if (next != TNextReply::Pending)
        return false;
    try {
        AwaitReply({});
    } catch (...) {
        // The first reply was whole; the second is given up with the connection, which the next request
        // brings back.
        Disconnect();
        return false;
    }
    return true;
}

void TRemoteSession::CopyReply(std::vector<Byte>& bytes, Integer& position) {
    // Copies the whole message together with the reader's position, so the caller can go on
    // reading it after another reply has arrived in the codec.
    bytes.assign(fCodec.ReceivedData(), fCodec.ReceivedData() + fCodec.ReceivedEnd());
    position = Reply().Position();
}

void TRemoteSession::EndRemoteRequest() {
    // Requests can nest: each StartRemoteRequest adds one, and only the end of the outermost goes
    // on to drain a leftover reply and shrink the buffers.
    if (--fDepth > 0)
        return;
    fDepth = 0;
    DrainNextReply();
    fCodec.ShrinkBuffers();
}

// --- Keep-alive -------------------------------------------------------------------------------------------

void TRemoteSession::SetPing(bool value) {
    if (value == fSession->Ping)
        return;
    fSession->Ping = value;
    if (value)
        StartPinging();
    else
        StopPinging();
}

void TRemoteSession::SetPingInterval(Word seconds) {
    if (seconds == fSession->PingInterval)
        return;
    fSession->PingInterval = seconds;
    // A running thread is told at once; otherwise the stored value is picked up by the next
    // StartPinging.
    if (fPingThread)
        fPingThread->Ping(seconds);
}

void TRemoteSession::StartPinging() {
    // Ping may be switched on before the log-in: nothing starts then, and Login calls here again
    // once the server has accepted.
    if (!LoggedIn() || !fSession->Ping || fPingThread)
        return;
    fPingThread = std::make_unique<TPingThread>(*this, fSession->PingInterval);
}

void TRemoteSession::StopPinging() {
    // Runs the thread object's destructor, which waits for the thread to end, so this may not be
    // called from the ping thread itself.
    fPingThread.reset();
}

void TRemoteSession::PingTimerTimer() {
    try {
        fSession->RunRemote([&](TRemoteLink&) {
            // Silences the progress callbacks for the time of the ping.
            fPingBusy = true;
            try {
                CheckForConnection(false);
                BeginPack(REQUEST_PING);
                EndPack();
                try {
                    Send();
                } catch (...) {
                    // The failed Send has already disconnected, so Reconnect does open a new
                    // socket, and it restores the packed ping for the second try.
                    Reconnect();
                    Send();
                }
            } catch (...) {
            }
            // Reached after a failure too, because the inner handler swallows it; progress reports
            // would otherwise stay off.
            fPingBusy = false;
        });
    } catch (...) {
    }
}

// fThread is declared last in the class, so the mutex, the condition and the flags exist before
// the new thread starts to use them.
TPingThread::TPingThread(TRemoteSession& session, Word intervalSeconds)
    : fSession(session), fInterval(intervalSeconds), fThread([this] { Execute(); }) {}

TPingThread::~TPingThread() {
    {
        std::lock_guard<std::mutex> guard(fMutex);
        fStop = true;
    }
    fWake.notify_all();
    // Waits out a ping in progress, so the end can take as long as that ping's network calls.
    fThread.join();
}

// The value and its flag change together under the mutex, so the waiting thread cannot see one
// without the other. A change made during a ping is picked up when the thread waits again.
void TPingThread::Ping(Word intervalSeconds) {
    {
        std::lock_guard<std::mutex> guard(fMutex);
        fInterval = intervalSeconds;
        fIntervalChanged = true;
    }
    fWake.notify_all();
}

Word TPingThread::Interval() {
    std::lock_guard<std::mutex> guard(fMutex);
    return fInterval;
}

void TPingThread::Execute() {
    std::unique_lock<std::mutex> lock(fMutex);
    // At least one second: an interval of 0 would put the deadline at the present and send pings
    // without a pause.
    auto interval = [&] { return std::chrono::seconds(std::max<Word>(fInterval, 1)); };
    auto deadline = TClock::now() + interval();
    while (!fStop) {
        // True means a stop or a new interval, false that the deadline passed and a ping is due. A
        // wake-up without either flag keeps waiting for the same deadline.
        if (fWake.wait_until(lock, deadline, [&] { return fStop || fIntervalChanged; })) {
            if (fStop)
                break;
            fIntervalChanged = false;
            deadline = TClock::now() + interval();
            continue;
        }
        // The mutex is released for the ping, so that Ping, Interval and the destructor's stop
        // flag do not wait on the network.
        lock.unlock();
        fSession.PingTimerTimer();
        lock.lock();
        // Counted from the end of the ping: with an interval of 60 seconds and a ping that took 5,
        // the starts lie 65 seconds apart.
        deadline = TClock::now() + interval();
    }
}
