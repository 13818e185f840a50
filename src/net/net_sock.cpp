/*
 * Carries one request and its reply over a TCP connection while the program's message loop keeps
 * running. Exchange prepares the state, Connect hands the host look-up to a worker thread, and
 * descriptor watches then drive the steps on the main loop: LookupDone, SocketWritable,
 * SocketReadable. MessageLoop waits meanwhile, and its timer calls CheckLimits to end a step that
 * takes too long. The steps share fBusy, which says that the exchange still runs, and FResult,
 * which holds its outcome. The closing routines clear fBusy and so let MessageLoop return.
 */
#include "net/net_sock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "foundation/fn_forms.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_text.h"
#include "net/ned.h"
#include "net/net.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sockets.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/fdwatch.h"
#include "platform/vcl/forms.h"

namespace {

constexpr int kRecvPiece = RecvBufferSize;

// The wait in milliseconds, kept between one second and ten minutes: a setting of 0 gives 1000,
// one of 900000 gives 600000. Each step of an exchange is measured against it separately.
int InetWait() {
    int wait = Inet.InetWaitTime;
    if (wait < 1000) wait = 1000;
    if (wait > 600000) wait = 600000;
    return wait;
}

int LastError() {
    // Must be read straight after the failed call, because a later system call may change errno.
    return SocketErrorFromErrno(errno);
}

int LookupErrorNumber(int gaiError) {
    // Turns the resolver's codes into Winsock numbers, which Ned::WsaErrorText can explain. A
    // look-up that returns 0 but no address falls under the default, 11003.
    switch (gaiError) {
    case EAI_NONAME: return 11001; // host not found
    case EAI_AGAIN: return 11002;  // try again
    case EAI_NODATA: return 11004; // valid name, no address
    default: return 11003;         // unrecoverable
    }
}

} // namespace

// A host look-up on a worker thread; it reports through a pipe that the main loop watches.
struct TwSock::TLookup {
    AnsiString host;
    // Both ends close when the last owner lets go. The socket and the worker share this object, so
    // a look-up given up by the socket still has a valid pipe to write to when it finishes.
    int pipeRead = -1;
    int pipeWrite = -1;
    int error = 0;
    sockaddr_in address{};
    ~TLookup() {
        if (pipeRead >= 0) close(pipeRead);
        if (pipeWrite >= 0) close(pipeWrite);
    }
    // Looks the host up and reports on the pipe.
    void Run() {
        addrinfo hints{};
        // Only IPv4 is asked for, which is why the result can be copied into a sockaddr_in below.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
        if (rc != 0 || !found) {
            error = LookupErrorNumber(rc);
        } else {
            std::memcpy(&address, found->ai_addr, sizeof(sockaddr_in));
        }
        if (found) freeaddrinfo(found);
        const char done = 1;
        // Written last, after error and address are set: the byte is the signal for the main loop
        // to read them. The byte itself is not looked at.
        [[maybe_unused]] ssize_t n = write(pipeWrite, &done, 1);
    }
};

namespace {

// The look-up workers. Starting a thread per exchange costs more than the exchange itself on a busy
// machine, so workers stay for a while after a look-up and take the next one. A look-up that hangs holds
// only its own worker: another one starts when none is idle.
class TLookupWorkers {
public:
    // Never destroyed: a worker may still be waiting when the program ends. A forked child has none of
    // its parent's workers (and perhaps a mutex one of them held): it starts afresh.
    static TLookupWorkers& Instance() {
        static TLookupWorkers* workers = nullptr;
        static pid_t owner = 0;
        std::lock_guard<std::mutex> hold(InstanceMutex());
        // A process id other than the stored one means that this is a forked child, which gets a
        // new set of workers. The old object is left alone, since its mutex may be locked for
        // good.
        if (!workers || owner != getpid()) {
            workers = new TLookupWorkers;
            owner = getpid();
        }
        return *workers;
    }
    void Start(std::shared_ptr<TwSock::TLookup> lookup) {
        std::unique_lock<std::mutex> hold(fMutex);
        // Queued before a worker is woken or started, so that either finds the look-up there.
        fQueue.push_back(std::move(lookup));
        if (fIdle > 0) {
            fWake.notify_one();
            return;
        }
        // The thread is detached and uses this object for as long as it lives, which works because
        // the object is not destroyed.
        std::thread([this] { Work(); }).detach();
    }

private:
    static std::mutex& InstanceMutex() {
        static std::mutex mutex;
        return mutex;
    }
    void Work() {
        std::unique_lock<std::mutex> hold(fMutex);
        for (;;) {
            if (fQueue.empty()) {
                ++fIdle;
                // The predicate guards against wake-ups without cause. False means that 30 seconds
                // passed with an empty queue, and the worker ends; fIdle is already lowered by
                // then, so Start does not count on it.
                const bool woken = fWake.wait_for(hold, std::chrono::seconds(30), [this] { return !fQueue.empty(); });
                --fIdle;
                if (!woken) return;
            }
            std::shared_ptr<TwSock::TLookup> lookup = std::move(fQueue.front());
            fQueue.pop_front();
            // The mutex is released during the look-up, which may take long; otherwise Start would
            // block the main loop for that time.
            hold.unlock();
            lookup->Run();
            // Dropped before the mutex is taken again, so that closing the pipe of an abandoned
            // look-up happens outside the lock.
            lookup.reset();
            hold.lock();
        }
    }
    std::mutex fMutex;
    std::condition_variable fWake;
    std::deque<std::shared_ptr<TwSock::TLookup>> fQueue;
    int fIdle = 0;
};

} // namespace

TwSock::TwSock(TComponent* owner) : TComponent(owner) {}

TwSock::~TwSock() {
    // Keeps CloseSocket from reporting "Disconnected" and from calling OnClose on an object that
    // is going away.
    fDestroying = true;
    CloseSocket(false);
}

// Only starts the connection: true means that the look-up is under way, and a later failure shows
// in FResult. False means that nothing was started.
bool TwSock::Connect(const AnsiString& hostText, Word port) {
    const AnsiString host = Trim(DelSlash(hostText));
    fPort = port;
    if (host.empty()) {
        DoError("NET-020", "Host name is empty");
        return false;
    }
    // A pending look-up counts as open too, since fSocket is still -1 at that stage.
    if (fSocket >= 0 || fLookup) {
        DoError("NET-021", "Socket is already open.");
        return false;
    }
    if (!net::WarnInternetConn()) {
        if (OnNoTelLine) OnNoTelLine(this);
        return false;
    }
    DoStatus("Connecting to: " + host, false);
    auto lookup = std::make_shared<TLookup>();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        DoLastError("NET-022");
        return false;
    }
    lookup->pipeRead = fds[0];
    lookup->pipeWrite = fds[1];
    fLookup = lookup;
    fLookupStart = TClock::now();
    fLookupRunning = true;
    fLookupWatch = std::make_unique<TDescriptorWatch>(lookup->pipeRead, [this] { LookupDone(); });
    // The host must be set before Start, because the worker reads it from another thread without a
    // lock.
    lookup->host = host;
    TLookupWorkers::Instance().Start(lookup);
    fBusy = true;
    return true;
}

void TwSock::LookupDone() {
    fLookupWatch.reset();
    fLookupRunning = false;
    // Moved out of the member, so that the look-up no longer counts as pending whichever way this
    // step ends.
    auto lookup = std::move(fLookup);
    if (!lookup) return;
    if (lookup->error != 0) {
        DoError("NET-040", lookup->error);
        CloseErrorSocket();
        return;
    }
    fSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fSocket < 0) {
        DoLastError("NET-041");
        CloseErrorSocket();
        return;
    }
    fConnectStart = TClock::now();
    fConnectRunning = true;
    // The host text's own port wins; otherwise the protocol's service entry, then the given port.
    Word port = fPort;
    const AnsiString protocol = GetProtocolName();
    // For the empty protocol name or an explicit port the service table is not asked, and fPort is
    // used. The entry's port is in network byte order, hence the ntohs.
    servent* service = protocol.empty() || fExplicitPort ? nullptr : getservbyname(protocol.c_str(), "tcp");
    if (service) {
        port = ntohs(static_cast<uint16_t>(service->s_port));
        DoStatus("Host Resolved", false);
    } else {
        DoStatus(Format("Using default port: %d", {int(port)}), false);
    }
    sockaddr_in address = lookup->address;
    address.sin_port = htons(port);
    // On a non-blocking socket EINPROGRESS is the normal answer. The outcome is read in
    // SocketWritable, as the socket becomes writable when the attempt ends, in success or failure.
    if (connect(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        DoError("NET-043", LastError());
        CloseErrorSocket();
        return;
    }
    fWriteWatch = std::make_unique<TDescriptorWatch>(fSocket, [this] { SocketWritable(); }, true);
}

void TwSock::SocketWritable() {
    if (fSocket < 0) return;
    // An open socket is writable nearly all the time, so a watch left on would fire again and
    // again. One event is enough, because SendText loops until the whole request is out.
    fWriteWatch->SetEnabled(false);
    try {
        if (!fConnected) {
            int error = 0;
            socklen_t length = sizeof error;
            // SO_ERROR holds the result of the connection attempt; being writable alone does not
            // prove success.
            getsockopt(fSocket, SOL_SOCKET, SO_ERROR, &error, &length);
            fConnectRunning = false;
            if (error != 0) {
                // A refused or failed connection is a failed exchange.
                FResult = wsFailed;
                DoError("NET-050", SocketErrorFromErrno(error));
                CloseSocket(true);
                return;
            }
            fConnected = true;
            DoStatus("Connected", false);
            if (OnConnect) OnConnect(this);
            // The OnConnect handler may have closed the socket; watching and sending would then
            // work on a descriptor of -1.
            if (fSocket < 0) return;
            fReadWatch = std::make_unique<TDescriptorWatch>(fSocket, [this] { SocketReadable(); });
            fAwaitingReply = true;
            // The reply clock starts now, so a server that accepts the connection but sends
            // nothing runs into the limit as well.
            fLastData = TClock::now();
        }
        DoFD_WRITE();
    } catch (const std::exception& e) {
        FResult = wsFailed;
        DoError("NET-030", AnsiString(e.what()));
        CloseSocket(true);
    }
}

void TwSock::SocketReadable() {
    if (fSocket < 0) return;
    try {
        DoFD_READ();
    } catch (const std::exception& e) {
        FResult = wsFailed;
        DoError("NET-030", AnsiString(e.what()));
        CloseSocket(true);
    }
}

void TwSock::CheckLimits() {
    if (!fBusy) return;
    const auto now = TClock::now();
    const auto limit = std::chrono::milliseconds(InetWait());
    const bool lookupLate = fLookupRunning && now - fLookupStart > limit;
    const bool connectLate = fConnectRunning && now - fConnectStart > limit;
    // Waiting for the reply, or for more of it, is bounded the same way.
    const bool replyLate = fAwaitingReply && now - fLastData > limit;
    if (FCancel || lookupLate || connectLate || replyLate) {
        // A cancel is not marked as a time-out: MessageLoop sees FCancel next and sets
        // wsCancelled.
        if (replyLate && !FCancel) FResult = wsTimeOut;
        DoStatus("No Reply, Time Out", true);
        CloseSocket(true);
    }
}

int TwSock::SendText(const AnsiString& text) {
    return SendText(text.data(), static_cast<int>(text.size()));
}

// Sends the whole buffer, however many calls to send that takes, and returns its length, or -1
// when it gave up. A length of 0 returns 0 at once.
int TwSock::SendText(const char* buffer, int length) {
    int sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL turns a connection closed by the other side into an ordinary error; without
        // it SIGPIPE could end the program.
        const ssize_t n = send(fSocket, buffer + sent, std::size_t(length - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<int>(n);
            if (OnBytesSent) OnBytesSent(this, static_cast<int>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The send buffer is full: wait for PacketGap and try the same place again. A true
            // result from Delay abandons the send, and DoFD_WRITE then looks at FCancel to find
            // the reason.
            if (Delay(Inet.PacketGap, FCancel)) return -1;
            continue;
        }
        return -1;
    }
    return sent;
}

int TwSock::Recv(int size) {
    // The limit keeps the read inside fRecvBuffer, which needs one more character for the closing
    // zero set below.
    if (size > RecvBufferSize) size = RecvBufferSize;
    ssize_t n = -1;
    errno = 0;
    if (fSocket >= 0 && size > 0) {
        do
            n = recv(fSocket, fRecvBuffer, std::size_t(size), 0);
        while (n < 0 && errno == EINTR);
    }
    if (n > 0) {
        fRecvBuffer[n] = 0;
        if (OnBytesRecv) OnBytesRecv(this, static_cast<int>(n));
        return static_cast<int>(n);
    }
    fRecvBuffer[0] = 0;
    // Reached for anything but received data. The error is reported before the socket is closed,
    // since closing could change errno; a caller that gets 0 finds the socket already closed.
    DoLastError("NET-080");
    CloseSocket(true);
    return 0;
}

void TwSock::StopWatches() {
    fReadWatch.reset();
    fWriteWatch.reset();
    fLookupWatch.reset();
}

// Ends the exchange from any stage. When no socket is open it only clears the state and sends no
// events, so a second call does nothing more.
void TwSock::CloseSocket(bool error) {
    fLookupRunning = fConnectRunning = fAwaitingReply = false;
    fLookup.reset();
    StopWatches();
    if (fSocket < 0) {
        fBusy = false;
        return;
    }
    // Sending is ended first, then what still waits is read out and shown as status text. The
    // socket is non-blocking, so that loop stops as soon as nothing more is there.
    shutdown(fSocket, SHUT_WR);
    char rest[512];
    for (;;) {
        const ssize_t n = recv(fSocket, rest, sizeof rest, 0);
        if (n <= 0) break;
        DoStatus(AnsiString(rest, std::size_t(n)), false);
    }
    shutdown(fSocket, SHUT_RD);
    close(fSocket);
    fSocket = -1;
    fConnected = false;
    fBusy = false;
    if (!fDestroying) {
        DoStatus("Disconnected", false);
        if (OnClose) OnClose(this, error);
    }
    // Set after OnClose, so its handler still sees the earlier value and must go by the error
    // argument.
    fClosedCleanly = !error;
}

// For failures before the connection stands: it closes without reading out the rest and without
// "Disconnected" or OnClose. The callers report the error before calling it.
void TwSock::CloseErrorSocket() {
    StopWatches();
    fLookup.reset();
    fLookupRunning = fConnectRunning = fAwaitingReply = false;
    if (fSocket >= 0) close(fSocket);
    fSocket = -1;
    fConnected = false;
    FResult = wsFailed;
    fBusy = false;
}

void TwSock::DoStatus(const AnsiString& text, bool force) {
    // Text that is not forced appears only with the VerboseStatus option on.
    if (!OnStatus || !(force || GetAPLO(VerboseStatus))) return;
    const AnsiString lines = StringReplace(text, "<br>", "\n", rfReplaceAll);
    std::size_t start = 0;
    // Each line becomes its own event: "a<br>b" gives "a" and then "b", and an empty text still
    // gives one empty event.
    for (;;) {
        const std::size_t end = lines.find('\n', start);
        OnStatus(this, lines.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start));
        if (end == AnsiString::npos) break;
        start = end + 1;
    }
}

AnsiString TwSock::ErrorTitle(const AnsiString& code, int number) {
    return Format("Socket Error: %d [Error: %s]", {number, code});
}

void TwSock::DoError(const AnsiString& text) {
    if (OnError) OnError(this, text);
}

void TwSock::DoError(const AnsiString& code, const AnsiString& message) {
    DoError(ErrorTitle(code, 0));
    DoError(message);
}

void TwSock::DoError(const AnsiString& code, int number) {
    DoError(ErrorTitle(code, number));
    const AnsiString text = Ned::WsaErrorText(number);
    // A number without a known text leaves just the title; otherwise the lines of the text follow,
    // and an empty line closes the block.
    if (text.empty()) return;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        DoError(text.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start));
        if (end == AnsiString::npos) break;
        start = end + 1;
    }
    DoError(AnsiString());
}

void TwSock::DoLastError(const AnsiString& code) {
    DoError(code, LastError());
}

// ---- TwTCP ----

TwTCP::TwTCP(TComponent* owner) : TwSock(owner) {}

TwTCP::~TwTCP() = default;

// Cuts the port off the host and returns it: "h:8080" becomes "h" with 8080. Without a colon, or
// with something after it that is not a number, the result is 0, which PrepairConnect treats as no
// port given.
Word TwTCP::SplitHost(AnsiString& host) {
    host = Trim(host);
    const std::size_t colon = host.find(':');
    Word port = 0;
    if (colon != AnsiString::npos) {
        port = static_cast<Word>(StrToIntDef(host.substr(colon + 1), 0));
        host = host.substr(0, colon);
    }
    return port;
}

Word TwTCP::PrepairConnect(AnsiString& host) {
    Word port = SplitHost(host);
    // Remembered for LookupDone, where a port given in the host text must not be replaced by the
    // service entry.
    fExplicitPort = port != 0;
    if (port == 0) port = Port;
    fReading = false;
    fReceived.clear();
    fRecvLength = 0;
    // A cancel left from before is dropped here, so code that runs several exchanges has to save
    // the flag if it must survive them, as recv_imail does.
    FCancel = false;
    FResult = wsRunning;
    return port;
}

void TwTCP::CleanErrorConnect() {
    // Closing comes first and the result last, so FResult ends as wsFailed whatever the event
    // handlers do to it in between.
    CloseSocket(true);
    DoError("NET-120", "Connection Failed");
    FResult = wsFailed;
}

signed char TwTCP::SendToServer(const AnsiString& host, const AnsiString& text) {
    return Exchange(host, text);
}

void TwTCP::RefuseWhileRunning() {
    DoError("NET-021", "Socket is already open.");
    DoError("NET-120", "Connection Failed");
}

// Returns only when the exchange is over, though the program keeps handling messages meanwhile.
// The host is taken by value because PrepairConnect cuts the port off it.
signed char TwTCP::Exchange(AnsiString host, const AnsiString& text) {
    // An exchange asked for from inside the waiting loop of a running one fails alone: the running one
    // keeps its socket, its reply so far and its result.
    if (fInRequest) {
        RefuseWhileRunning();
        return wsFailed;
    }
    fInRequest = true;
    // Stays false unless CloseSocket is later called without an error.
    fClosedCleanly = false;
    const Word port = PrepairConnect(host);
    fRequest = text;
    if (Connect(host, port))
        MessageLoop();
    else
        CleanErrorConnect();
    fInRequest = false;
    return FResult;
}

bool TwTCP::IsCancelled() {
    if (!FCancel) return false;
    FResult = wsCancelled;
    // The socket is closed when this returns true, so the caller must leave its read loop at once.
    CloseSocket(true);
    return true;
}

void TwTCP::DoFD_WRITE() {
    if (!fRequest.empty()) {
        fBytesSent = SendText(fRequest);
        if (fBytesSent == -1) {
            if (FCancel) {
                FResult = wsCancelled;
                CloseSocket(true);
            } else {
                // Reported before CloseSocket, whose own system calls would overwrite errno.
                DoLastError("NET-101");
                CloseSocket(true);
            }
        }
    }
    // An empty request makes a further writable event send nothing, so the request can't go out
    // twice.
    fRequest.clear();
}

void TwTCP::DoFD_READ() {
    // Reads what waits; the end of the reply is the server closing the connection. The waiting loop's
    // clock ends a reply that stops coming.
    if (fReading) return;
    // Handlers called below may run the message loop and bring another read event; the flag turns
    // that one away. TReset clears it on every way out, exceptions included.
    fReading = true;
    struct TReset {
        bool& flag;
        ~TReset() { flag = false; }
    } reset{fReading};
    char piece[kRecvPiece + 1];
    for (;;) {
        if (IsCancelled()) return;
        const ssize_t n = recv(fSocket, piece, kRecvPiece, 0);
        if (n > 0) {
            fLastData = TClock::now();
            piece[n] = 0;
            // For the bytes "ab", zero, "cd" only "ab" is kept, while OnBytesRecv still reports
            // all five.
            fReceived.append(piece, std::strlen(piece)); // a piece ends at its first zero byte
            if (OnBytesRecv) OnBytesRecv(this, static_cast<int>(n));
            // Checked after appending, so the text may pass MaxReplySize by up to one piece before
            // the exchange is stopped.
            if (fReceived.size() > MaxReplySize) {
                FResult = wsFailed;
                DoError("NET-111", "Reply is too large");
                CloseSocket(true);
                return;
            }
            continue;
        }
        if (n == 0) {
            // The reply is complete, so the limit on silence must not strike while the page is
            // processed.
            fAwaitingReply = false;
            fRecvLength = static_cast<int>(fReceived.size());
            FResult = ProcessPage();
            const bool ok = FResult == wsHttpOk || FResult == wsDone;
            // Closed before DoRecvSuccess, so that its handler finds the finished reply and no
            // open connection.
            CloseSocket(!ok);
            if (ok) DoRecvSuccess();
            return;
        }
        // Everything that has arrived is read; the watch calls again when more comes.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        if (errno == EINTR) continue;
        FResult = wsFailed;
        DoLastError("NET-110");
        CloseSocket(true);
        return;
    }
}

void TwTCP::MessageLoop() {
    const bool cursorChanged = Screen && Screen->Cursor() == crDefault;
    // Only a default cursor is changed and later put back, so a cursor set by someone else stays
    // as it is.
    if (cursorChanged) Screen->SetCursor(crHourGlass);
    TTimer clock(nullptr);
    clock.SetInterval(50);
    // Every 50 milliseconds the limits are checked, even when the network is silent and no watch
    // fires.
    clock.SetOnTimer([this](TObject*) { CheckLimits(); });
    // A result above 0 is final and ends the wait. The loop also ends when the socket has closed,
    // when this object is being destroyed or when the program terminates.
    while (fBusy && FResult <= 0 && !fDestroying && !Application->Terminated()) {
        // Handles the messages of the whole program, so a user can cancel here, and also ask for
        // another exchange, which fInRequest then refuses.
        Application->HandleMessage();
        if (FCancel) {
            FResult = wsCancelled;
            CloseSocket(true);
            break;
        }
    }
    clock.SetEnabled(false);
    if (cursorChanged) Screen->SetCursor(crDefault);
}

void TwTCP::DoRecvSuccess() {
    if (OnRecvSuccess) OnRecvSuccess(this, fReceived);
}
