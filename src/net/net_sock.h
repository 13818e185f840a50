#pragma once
// The program's own TCP and HTTP clients. One exchange at a time per component: the host is looked up on
// a worker thread, the socket connects and reads without blocking, and the caller waits in a local event
// loop on the main thread (windows stay responsive) until the reply is whole, the wait time passes or the
// owner sets FCancel. Every failure is a result code and error lines to OnError.

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/dataset/component.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/types.h"

class TDescriptorWatch;
class TTimer;

// Result codes of an exchange; 5 and 9 are success.
enum : signed char {
    wsRunning = 0,
    wsFailed = 1,
    wsCancelled = 2,
    wsTimeOut = 3,
    wsHttpNot200 = 4,
    wsHttpOk = 5,
    wsSwbOther = 6,
    wsSwbErr = 8,
    wsDone = 9,
};

// The largest reply an exchange keeps; a longer one fails.
constexpr std::size_t MaxReplySize = 16u << 20;
// The receive buffer of a socket: the most one read takes.
constexpr int RecvBufferSize = 1000;

class TwSock : public TComponent {
public:
    using TBytesEvent = std::function<void(TObject* sender, int bytes)>;
    using TTextEvent = std::function<void(TObject* sender, const AnsiString& str)>;
    using TCloseEvent = std::function<void(TObject* sender, bool error)>;

    explicit TwSock(TComponent* owner);
    ~TwSock() override;

    // Starts looking the host up; the rest follows through the socket's events. False with an error when
    // the exchange cannot start.
    virtual bool Connect(const AnsiString& host, Word port);
    virtual AnsiString GetProtocolName() { return AnsiString(); }
    virtual AnsiString GetCmdParam() { return AnsiString(); }
    virtual void DoFD_WRITE() {}
    virtual void DoFD_READ() {}
    virtual void CloseSocket(bool error);

    // Sends everything, pausing PacketGap ms while the system's buffer is full; -1 when a send failed or
    // the owner cancelled during a pause.
    int SendText(const AnsiString& text);
    int SendText(const char* buffer, int length);
    // Reads up to size bytes (at most RecvBufferSize) into the receive buffer, which ends them with a
    // zero; the number read, reported to OnBytesRecv. Nothing to read (the peer closed, or nothing has
    // come yet) or a failure closes the connection as failed (NET-080) and gives 0.
    int Recv(int size);
    const char* RecvBuffer() const { return fRecvBuffer; }

    void DoStatus(const AnsiString& text, bool force);
    void DoError(const AnsiString& text);
    void DoError(const AnsiString& code, const AnsiString& message);
    void DoError(const AnsiString& code, int number);
    void DoLastError(const AnsiString& code);
    static AnsiString ErrorTitle(const AnsiString& code, int number);
    void CloseErrorSocket();

    bool Busy() const { return fBusy; }
    bool ClosedCleanly() const { return fClosedCleanly; }
    int Socket() const { return fSocket; }
    signed char Result() const { return FResult; }

    TNotifyEvent OnConnect;
    TNotifyEvent OnNoTelLine;
    TBytesEvent OnBytesTotal;
    TBytesEvent OnBytesRecv;
    TBytesEvent OnBytesSent;
    TTextEvent OnStatus;
    TTextEvent OnError;
    TCloseEvent OnClose;

    signed char FResult = wsRunning;
    volatile bool FCancel = false;

protected:
    // Checks the wait limits of the running exchange; called by the waiting loop's clock.
    void CheckLimits();
    // Whether the host text named its port (then it wins over the protocol's service entry).
    bool fExplicitPort = false;
    bool fClosedCleanly = false;
    bool fBusy = false;
    bool fDestroying = false;
    Word fPort = 0;
    int fSocket = -1;
    using TClock = std::chrono::steady_clock;
    bool fLookupRunning = false;
    bool fConnectRunning = false;
    bool fAwaitingReply = false; // connected, waiting for data; fLastData is when the wait started
    TClock::time_point fLookupStart, fConnectStart, fLastData;
    char fRecvBuffer[RecvBufferSize + 1] = {};

public:
    // One look-up under way: the host, its answer and the pipe that reports it.
    struct TLookup;

private:
    void LookupDone();
    void SocketWritable();
    void SocketReadable();
    void StopWatches();
    std::shared_ptr<TLookup> fLookup;
    std::unique_ptr<TDescriptorWatch> fLookupWatch, fReadWatch, fWriteWatch;
    bool fConnected = false;
};

class TwTCP : public TwSock {
public:
    using TRecvEvent = std::function<void(TObject* sender, const AnsiString& text)>;

    explicit TwTCP(TComponent* owner);
    ~TwTCP() override;

    // Splits "name:port" into the name (host keeps it) and the port (Port when none); resets the exchange.
    Word PrepairConnect(AnsiString& host);
    // The same split alone: the host trimmed to its name, the port it named (0 for none).
    static Word SplitHost(AnsiString& host);
    void CleanErrorConnect();
    // One plain exchange: the text is sent, the reply read until the server closes.
    signed char SendToServer(const AnsiString& host, const AnsiString& text);
    bool IsCancelled();
    // Whether an exchange runs on this client now.
    bool InRequest() const { return fInRequest; }
    // The errors of an exchange asked for while another runs on this client (NET-021, then NET-120).
    void RefuseWhileRunning();

    AnsiString GetProtocolName() override { return "tcp"; }
    void DoFD_WRITE() override;
    void DoFD_READ() override;
    virtual void MessageLoop();
    virtual void DoRecvSuccess();
    virtual signed char ProcessPage() { return wsDone; }

    Word Port = 12007;
    const AnsiString& Received() const { return fReceived; }
    int RecvLength() const { return fRecvLength; }
    TRecvEvent OnRecvSuccess;

protected:
    // One exchange: the host text prepared, the text sent once connected, the reply awaited.
    signed char Exchange(AnsiString host, const AnsiString& text);
    AnsiString fRequest;
    AnsiString fReceived;
    bool fReading = false;
    bool fInRequest = false;
    int fBytesSent = 0;
    int fRecvLength = 0;
};

class TwHTTP : public TwTCP {
public:
    using TPageEvent =
        std::function<void(TwHTTP* sender, TStrings* full, TStrings* head, TStrings* page)>;

    explicit TwHTTP(TComponent* owner);

    signed char Get(AnsiString host, const AnsiString& path, const AnsiString& query, const AnsiString& version);
    signed char Post(AnsiString host, const AnsiString& path, const AnsiString& body, const AnsiString& version);

    TStringList* rHead() { return &Head; }
    TStringList* rPage() { return &Page; }
    TStringList* rFull() { return &Full; }

    AnsiString GetProtocolName() override { return "http"; }
    void DoRecvSuccess() override;
    signed char ProcessPage() override;

    TStringList Head;
    TStringList Page;
    TStringList Full;
    TPageEvent OnPageSuccess;
};

namespace net {
// Head lines until the first empty line, body lines after it; a line "." ends a body (header lines
// again until the next empty line). Returns the number of lines of full.
int SplitHeadBody(const TStrings& full, TStrings& head, TStrings& page);
} // namespace net

// The Switchboard's reply protocol over HTTP: an optional notice line ("+NOTI|...|..."), the reply line
// ("+OK" or "-ERR" and its text), then the script's data lines, which stay in Page.
class TwPerl : public TwHTTP {
public:
    using TFullPageEvent = std::function<void(TwPerl* sender, TStrings* FullPage)>;

    explicit TwPerl(TComponent* owner);

    // Reads the notice and reply lines off Page; false (NET-301) when there is no reply line.
    bool GetReply();
    // The reply text with every "<br>" a line break.
    AnsiString rReplyStr() const;
    signed char ProcessPage() override;
    virtual void CreateConnection() {}
    // Shows a bad reply: its body saved as "error.htm" in the temporary folder and opened, or a warning
    // when the reply was empty.
    void ShowPage();

    const AnsiString& Reply() const { return fReply; }
    const AnsiString& ReplyText() const { return fReplyText; }

    TFullPageEvent OnPageBad;
    TFullPageEvent OnPageDebug;

protected:
    AnsiString fReply;
    AnsiString fReplyText;
};
