// The TCP and HTTP clients against the stand-in Switchboard (swb_fake.py) on 127.0.0.1.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "foundation/fn_settings.h"
#include "net/swb_fake.h"
#include "net/net_sock.h"
#include "platform/vcl/extctrls.h"

namespace {

class NetClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(fake.port, 0);
        savedInet = Inet;
        savedAplo = APLO;
        Inet.InetWaitTime = 60000; // generous: the machine may be loaded
        http.OnError = [this](TObject*, const AnsiString& s) { errors.push_back(s); };
        http.OnStatus = [this](TObject*, const AnsiString& s) { status.push_back(s); };
    }
    void TearDown() override {
        Inet = savedInet;
        APLO = savedAplo;
    }
    bool HasError(const std::string& part) const {
        for (const auto& e : errors)
            if (e.find(part) != std::string::npos) return true;
        return false;
    }

    // Declared before http so that it is built first and destroyed last: the server outlives the
    // client that talks to it.
    FakeSwitchboard fake;
    TwHTTP http{nullptr};
    std::vector<AnsiString> errors;
    std::vector<AnsiString> status;
    TInet savedInet;
    DWord savedAplo = 0;
};

TEST_F(NetClient, PostSendsExactRequestAndSplitsTheReply) {
    const AnsiString body = "a%20b&c";
    // The host text's own port wins over the "http" service entry (80).
    EXPECT_EQ(http.Post(fake.Host(), "/Jix2/Dummy.pl/", body, "1.0"), wsHttpOk);
    const std::string log = fake.Log();
    // The closing slash of the path is gone and the Host line carries no port. Content-Length
    // counts the seven bytes of a%20b&c as given, so the body is sent without being encoded again.
    EXPECT_NE(log.find("\"request\": [\"POST /Jix2/Dummy.pl HTTP/1.0\", \"Host: 127.0.0.1\", "
                       "\"Content-Type: application/x-www-form-urlencoded\", \"Content-Length: 7\"]"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\"body\": \"a%20b&c\""), std::string::npos) << log;
    ASSERT_EQ(http.Page.Count(), 1);
    EXPECT_EQ(http.Page[0], "+OK 1"); // the first number the counter hands out
    EXPECT_EQ(http.Head[0], "HTTP/1.0 200 OK");
    // The status line counts as part of the head: three means that line and two header lines.
    EXPECT_EQ(http.Head.Count(), 3);
    EXPECT_TRUE(http.ClosedCleanly());
    EXPECT_TRUE(errors.empty());
}

// The path may come with or without its outer slashes, and is sent with exactly one in front. An
// empty query adds nothing; any other follows a question mark.
TEST_F(NetClient, GetTrimsSlashesAndAppendsTheQuery) {
    EXPECT_EQ(http.Get(fake.Host(), "/download/info.txt/", "", "1.0"), wsHttpOk);
    EXPECT_EQ(http.Get(fake.Host(), "download/info.txt", "v=4&x=1", "1.1"), wsHttpOk);
    const std::string log = fake.Log();
    EXPECT_NE(log.find("\"request\": [\"GET /download/info.txt HTTP/1.0\", \"Host: 127.0.0.1\"]"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\"GET /download/info.txt?v=4&x=1 HTTP/1.1\""), std::string::npos) << log;
}

TEST_F(NetClient, FaultsGiveTheirResults) {
    const struct {
        const char* fault;
        signed char result;
        const char* error; // part of an expected error line, or empty
    } cases[] = {
        {"404", wsHttpNot200, ""},
        {"trickle", wsHttpOk, ""},
        {"cut", wsFailed, "NET-130"},     // a body short of its Content-Length is not whole
        {"huge", wsFailed, "NET-111"},    // replies are capped
        {"actcut", wsHttpNot200, ""},     // the server closed without a status line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // One client serves all the rows, so an error code left from an earlier row could satisfy
        // HasError in a later one.
        errors.clear();
        fake.SetFault(c.fault);
        EXPECT_EQ(http.Post(fake.Host(), "Jix2/Test.pl", "x", "1.0"), c.result);
        if (*c.error) {
            EXPECT_TRUE(HasError(c.error));
        }
        EXPECT_FALSE(http.Busy());
        // Whether the row succeeded or failed, the client ends idle with its socket at -1, and the
        // next row connects with it again.
        EXPECT_EQ(http.Socket(), -1);
        if (c.result == wsHttpNot200) {
            EXPECT_EQ(http.Page.Count(), 0);
        }
    }
}

TEST_F(NetClient, SilenceEndsWithTimeOutAfterTheWaitTime) {
    Inet.InetWaitTime = 1000;
    fake.SetFault("silence");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(http.Post(fake.Host(), "Jix2/Test.pl", "x", "1.0"), wsTimeOut);
    // Just a lower bound: 900 ms leaves some slack under the 1000 ms wait, and a loaded machine
    // can only make it longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "No Reply, Time Out"); // forced: shown without "Verbose Status"
}

TEST_F(NetClient, CancelEndsTheWait) {
    fake.SetFault("silence");
    TTimer cancel(nullptr);
    // Post is still waiting when the timer fires after 200 ms, so the flag has to be noticed
    // inside the wait. The fixture's wait time of 60000 ms keeps a time-out from coming first.
    cancel.SetInterval(200);
    cancel.SetOnTimer([this](TObject*) { http.FCancel = true; });
    EXPECT_EQ(http.Post(fake.Host(), "Jix2/Test.pl", "x", "1.0"), wsCancelled);
    cancel.SetEnabled(false);
    EXPECT_FALSE(http.Busy());
}

// The stand-in serves each connection on a worker that stays for the next one: connections that stall
// hold only their own workers, and the requests after them are answered, again and again.
TEST_F(NetClient, StalledConnectionsDoNotHoldUpTheSwitchboard) {
    std::vector<int> stalled;
    for (int i = 0; i < 3; ++i) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(fake.port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        const char part[] = "POST /Jix2/Dummy.pl HTTP/1.0\r\n"; // the head never ends
        ASSERT_GT(send(s, part, sizeof part - 1, 0), 0);
        stalled.push_back(s);
    }
    Inet.InetWaitTime = 10000;
    for (int i = 0; i < 12; ++i) {
        // Requests 0 to 5 run with the three connections still open, 6 to 11 after they were
        // dropped in the middle of a head, so both states are tried.
        if (i == 6)
            for (int s : stalled) close(s);
        ASSERT_EQ(http.Post(fake.Host(), "Jix2/LicID.pl", "pc", "1.0"), wsHttpOk) << "request " << i;
        ASSERT_GT(http.Page.Count(), 0);
        // The replies run from "+OK 42" to "+OK 53" without a gap, so no request was silently sent
        // twice.
        EXPECT_EQ(http.Page[0], "+OK " + std::to_string(42 + i)); // the counter starts at 41
    }
    EXPECT_EQ(fake.LogLines().size(), 12u);
}

TEST_F(NetClient, RefusedAndEmptyHostFail) {
    // A port nothing listens on: take one from the system, then close it.
    int closedPort = 0;
    {
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 in the zeroed address makes the system choose a free port, which getsockname then
        // reads back. The socket never listens, so a connection to that port is refused.
        bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
        closedPort = ntohs(a.sin_port);
        close(probe);
    }
    EXPECT_EQ(http.Post("127.0.0.1:" + std::to_string(closedPort), "Jix2/Test.pl", "x", "1.0"), wsFailed);
    // The refusal reads in the system's words, each line of it an error line of its own.
    EXPECT_NE(std::find(errors.begin(), errors.end(), AnsiString("ECONNREFUSED")), errors.end())
        << (errors.empty() ? "" : errors[0]);
    EXPECT_NE(std::find(errors.begin(), errors.end(), AnsiString("Connection refused.")), errors.end());
    EXPECT_FALSE(HasError("WSA"));

    errors.clear();
    // Blanks alone count as no host. The specific NET-020 line comes before the general
    // "Connection Failed".
    EXPECT_EQ(http.Post("  ", "Jix2/Test.pl", "x", "1.0"), wsFailed);
    EXPECT_TRUE(HasError("NET-020"));
    EXPECT_EQ(errors.back(), "Connection Failed");
}

TEST_F(NetClient, PlainTcpExchangeAndStatusLines) {
    TwTCP tcp(nullptr);
    std::vector<AnsiString> lines;
    tcp.OnStatus = [&](TObject*, const AnsiString& s) { lines.push_back(s); };
    AnsiString got;
    tcp.OnRecvSuccess = [&](TObject*, const AnsiString& text) { got = text; };
    APLO |= VerboseStatus;
    EXPECT_EQ(tcp.SendToServer(fake.Host(), "GET /x HTTP/1.0\r\n\r\n"), wsDone);
    EXPECT_EQ(got.substr(0, 15), "HTTP/1.0 200 OK");
    EXPECT_EQ(tcp.RecvLength(), int(got.size()));
    EXPECT_FALSE(lines.empty()); // the verbose trace

    lines.clear();
    APLO &= ~VerboseStatus;
    // The second argument forces the text out. With the verbose bit off, false shows nothing and
    // true shows two lines, as <br> splits the text.
    tcp.DoStatus("one<br>two", false);
    EXPECT_TRUE(lines.empty());
    tcp.DoStatus("one<br>two", true);
    EXPECT_EQ(lines, (std::vector<AnsiString>{"one", "two"}));

    // PrepairConnect changes its argument: " example:8080 " is cut down to "example" and 8080 is
    // returned. A host text without a port gives this client's default, here 12007.
    AnsiString host = " example:8080 ";
    EXPECT_EQ(tcp.PrepairConnect(host), 8080);
    EXPECT_EQ(host, "example");
    host = "example";
    EXPECT_EQ(tcp.PrepairConnect(host), 12007);
}

// A client that reads its reply through Recv, one piece of the size given at each read event.
class TPieceReader : public TwTCP {
public:
    using TwTCP::TwTCP;
    void DoFD_READ() override {
        // The piece is copied at once, because the next Recv fills the same buffer again. A result
        // of zero or less leaves nothing to keep.
        if (Recv(Size) > 0) Pieces.push_back(RecvBuffer());
    }
    int Size = RecvBufferSize;
    std::vector<std::string> Pieces;
};

// The override replaces the reading with which a plain TwTCP ends the same request as wsDone. Each
// piece may hold at most the 8 or 5000 bytes asked for, or the buffer size if that is smaller, and
// the pieces together must match the byte count reported through OnBytesRecv.
TEST_F(NetClient, RecvReadsPiecesIntoTheBufferAndAClosedPeerEndsTheConnectionAsFailed) {
    for (const int size : {8, 5000}) {
        SCOPED_TRACE(size);
        TPieceReader reader(nullptr);
        reader.Size = size;
        std::vector<AnsiString> errs;
        int counted = 0, closes = 0;
        bool closedInError = false;
        reader.OnError = [&](TObject*, const AnsiString& s) { errs.push_back(s); };
        reader.OnBytesRecv = [&](TObject*, int bytes) { counted += bytes; };
        reader.OnClose = [&](TObject*, bool error) {
            ++closes;
            closedInError = error;
        };
        reader.SendToServer(fake.Host(), "GET /x HTTP/1.0\r\n\r\n");
        std::string reply;
        for (const std::string& piece : reader.Pieces) {
            EXPECT_LE(piece.size(), std::size_t(std::min(size, RecvBufferSize)));
            reply += piece;
        }
        EXPECT_EQ(reply.substr(0, 15), "HTTP/1.0 200 OK");
        EXPECT_EQ(counted, int(reply.size())) << "each piece reported";
        // The peer's close is a read of nothing: the connection ends as failed.
        ASSERT_FALSE(errs.empty());
        EXPECT_EQ(errs[0], "Socket Error: 0 [Error: NET-080]");
        EXPECT_EQ(closes, 1);
        EXPECT_TRUE(closedInError);
        EXPECT_FALSE(reader.ClosedCleanly());
        EXPECT_EQ(reader.Socket(), -1);
        EXPECT_FALSE(reader.Busy());
        EXPECT_STREQ(reader.RecvBuffer(), "");
    }
}

// Reply takes the first word of the reply line and ReplyText the rest, so "+OK 1" gives "+OK" and
// "1". The unknown word "Carp" fills both and raises OnPageDebug. OnPageBad follows a refusal or a
// page that is not 200, while a notice without a reply line raises neither.
TEST_F(NetClient, SwitchboardReplyWordsGiveTheirResults) {
    TwPerl perl(nullptr);
    std::vector<AnsiString> lines, errs;
    int bad = 0, debug = 0;
    perl.OnStatus = [&](TObject*, const AnsiString& s) { lines.push_back(s); };
    perl.OnError = [&](TObject*, const AnsiString& s) { errs.push_back(s); };
    perl.OnPageBad = [&](TwPerl*, TStrings*) { ++bad; };
    perl.OnPageDebug = [&](TwPerl*, TStrings*) { ++debug; };
    const struct {
        const char* fault;
        signed char result;
        const char* reply;
        const char* text;
        int bad, debug;
    } cases[] = {
        {"", wsDone, "+OK", "1", 0, 0},
        {"err", wsSwbErr, "-ERR", "Refused by the test", 1, 0},
        {"word", wsSwbOther, "Carp", "Carp", 0, 1},
        {"404", wsHttpNot200, "", "", 1, 0},
        {"noti", wsFailed, "", "", 0, 0}, // a notice alone has no reply line
        {"noti12", wsDone, "+OK", "12", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        bad = debug = 0;
        lines.clear();
        errs.clear();
        fake.SetFault(c.fault);
        EXPECT_EQ(perl.Post(fake.Host(), "Jix2/Dummy.pl", "x", "1.0"), c.result);
        EXPECT_EQ(perl.Reply(), c.reply);
        EXPECT_EQ(perl.ReplyText(), c.text);
        EXPECT_EQ(bad, c.bad);
        EXPECT_EQ(debug, c.debug);
        if (std::string(c.fault).rfind("noti", 0) == 0) {
            // The notice parts between two empty lines, shown without "Verbose Status".
            EXPECT_EQ(lines, (std::vector<AnsiString>{"", "notice one", "notice two", ""}));
        }
    }
    // After the reply line, Page holds the script's data.
    ASSERT_EQ(perl.Page.Count(), 1);
    // Page still holds the reply of the last row, "noti12", so a row added after that one would
    // change what is read here.
    EXPECT_EQ(perl.Page[0], "line 1");
    fake.SetFault("noti");
    perl.Post(fake.Host(), "Jix2/Dummy.pl", "x", "1.0");
    EXPECT_NE(std::find(errs.begin(), errs.end(), AnsiString("Server did not reply")), errs.end());
}

// The first empty line ends the head; without one every line is head, hence 3 and 0 in the second
// row. In the third row "." returns to header lines: the head gets "H" and "after", the page
// "body" and "more". The dot and the empty lines that end a head are not counted.
TEST(NetHttp, SplitHeadBody) {
    const struct {
        const char* text;
        int head;
        int page;
    } cases[] = {
        {"HTTP/1.0 200 OK\nA: 1\nB: 2\n\nl1\nl2\nl3\n", 3, 3},
        {"HTTP/1.0 200 OK\nA: 1\nl1\n", 3, 0},
        {"H\n\nbody\n.\nafter\n\nmore\n", 2, 2}, // "." ends a body; header lines again
        {"H\n\nb1\n\nb2\n", 1, 3},               // empty lines inside a body stay
    };
    for (const auto& c : cases) {
        // New lists for each row keep lines of the row before out of the counts.
        TStringList full, head, page;
        full.SetText(c.text);
        net::SplitHeadBody(full, head, page);
        EXPECT_EQ(head.Count(), c.head) << c.text;
        EXPECT_EQ(page.Count(), c.page) << c.text;
    }
}

} // namespace
