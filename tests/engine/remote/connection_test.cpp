/*
 * Runs the remote client against a real server process and checks what happens to the session when
 * log-ins fail, connections break, the server is silent or a client dies. Where a test must break
 * the connection or count bytes, the client connects to the port of a proxy that forwards to the
 * server. The client's callbacks run during its calls, so each test sets its handlers first and
 * then compares their counters with the expected number. Failures are checked by error code
 * through CodeOf, and the server's side of an event by waiting for a line in its log.
 */
#include <netinet/in.h>
#include <sys/socket.h>

#include "cut_proxy.h"
#include "engine/cursor/remote_requests.h"
#include "remote_support.h"

namespace remote_test {
namespace {

// Opens the table straight from the server's data folder with a new local client on each call. The
// count therefore shows what the server has stored, without relying on the remote session under
// test.
Integer CountRecords(const TServerProcess& server, const AnsiString& table) {
    TLocalClient local(server.DataFolder());
    TDataCursor& cursor = local.NewCursor(table);
    cursor.OpenCursor();
    return cursor.GetRecordCount();
}

// A server with the people table, a proxy in front of it, and a client through the proxy with a cursor
// open on the table.
struct TProxiedPeople {
    // The comma expression makes the table before the proxy starts, and the options point the
    // client at the proxy's port instead of the server's.
    explicit TProxiedPeople(Integer count)
        : Proxy((MakePeople(Server.DataFolder(), "People", count), Server.MainPort)),
          Client(Server, [this] {
              TRemoteClient::TOptions options;
              options.Port = Proxy.Port;
              return options;
          }()),
          Cursor(Client.NewCursor("People")) {
        Cursor.OpenCursor();
    }
    // The order of these members matters: they are initialised as declared, and each later one
    // uses those above it. The proxy needs the server's port, the client needs the proxy's port
    // and the cursor needs the client. Destruction runs the other way, so the client goes while
    // proxy and server still exist.
    TServerProcess Server;
    TCutProxy Proxy;
    TRemoteClient Client;
    TDataCursor& Cursor;
};

// The password in the options is the first try and each OnLogin answer is another. Three refusals
// in a row, with two questions asked, make Login fail with 11287 and close the connection.
TEST(Connection, AWrongPasswordIsAskedForTwiceMoreThenRefused) {
    TServerProcess server;
    TRemoteClient::TOptions options;
    // The test connects by itself, so that the handler is in place before the first try.
    options.Connect = false;
    options.Password = "wrong";
    TRemoteClient client(server, options);
    int asked = 0;
    client.Remote.OnLogin = [&](AnsiString& user, AnsiString& password) {
        ++asked;
        user = "full";
        password = "still wrong";
        return true;
    };
    client.Remote.Connect();
    EXPECT_EQ(CodeOf([&] { client.Remote.Login(); }), 11287);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(client.Remote.Connected());
    EXPECT_TRUE(server.WaitForLog("Reply delayed"));

    // The user name compares without regard to case, the password exactly. The next log-in has its own
    // three tries: the refusals above do not count, so after "FULL-PW" is refused the user is asked.
    asked = 0;
    client.Remote.OnLogin = [&](AnsiString& user, AnsiString& password) {
        ++asked;
        user = "FULL";
        password = "full-pw";
        return true;
    };
    client.Remote.RemoteUser = "full";
    // Right except for its case, so this try is refused. The handler's "FULL" with the exact
    // password is then accepted, which leaves asked at 1.
    client.Remote.RemotePassword = "FULL-PW";
    // The failed log-in closed the connection, so a new one is needed before Login.
    client.Remote.Connect();
    client.Remote.Login();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(client.Remote.LoggedIn());
}

TEST(Connection, TracesTellEachStepAndHowLongItTook) {
    TServerProcess server;
    TRemoteClient::TOptions options;
    options.Connect = false;
    options.Password = "wrong";
    TRemoteClient client(server, options);
    std::vector<TDataTraceRecord> traces;
    // Tracing must be on before Connect, or the connect record would be missing from the list.
    client.Remote.RemoteTrace = true;
    client.Remote.OnTrace = [&](const TDataTraceRecord& record) { traces.push_back(record); };
    // Returning false gives up after the first refusal. Only one log-in request is sent, which
    // keeps the trace at six records.
    client.Remote.OnLogin = [](AnsiString&, AnsiString&) { return false; };
    client.Remote.Connect();
    EXPECT_EQ(CodeOf([&] { client.Remote.Login(); }), 11287);

    std::vector<Byte> kinds;
    for (const TDataTraceRecord& record : traces)
        kinds.push_back(record.EventType);
    // Connect, the handshake's request and reply, the log-in's request and reply, the disconnection.
    EXPECT_EQ(kinds, (std::vector<Byte>{teConnect, teRequest, teReply, teRequest, teReply, teDisconnect}));
    // Stops the test here if the count differs, because the records at index 3 and 4 are read
    // next.
    ASSERT_EQ(traces.size(), 6u);
    const TDataTraceRecord& login = traces[3];
    EXPECT_EQ(login.RequestCode, REQUEST_LOGIN);
    EXPECT_FALSE(login.RequestName.empty());
    EXPECT_GE(login.RequestSize, 32u);
    EXPECT_EQ(login.Port, Cardinal(server.MainPort));
    const TDataTraceRecord& refusal = traces[4];
    EXPECT_EQ(refusal.ReplyCode, 11287);
    EXPECT_EQ(refusal.ReplyName, "VANTOR_REMOTEINVLOGIN");
    // The server holds back its answer to a refused log-in (50 ms at the first failure): the reply's
    // trace counts that wait.
    EXPECT_GE(refusal.Duration, 50u);
}

TEST(Connection, OnlyTheHandshakeGroupAndTheLogInAreServedBeforeALogIn) {
    TServerProcess server;
    TRemoteClient::TOptions options;
    options.Connect = false;
    TRemoteClient client(server, options);
    client.Remote.Connect();
    // Sends the request directly over the link, before any Login, so that the refusal comes from
    // the server.
    Word code = CodeOf([&] {
        client.Session->RunRemote([&](TRemoteLink& link) {
            link.Call(REQUEST_OPENDATADIR, [&] {
                link.PackText("Main");
                link.PackBool(false);
            });
        });
    });
    EXPECT_EQ(code, 11308);
    // The refusal costs only that request: the connection stays open, and Login goes on over it
    // without another Connect.
    EXPECT_TRUE(client.Remote.Connected());
    client.Remote.Login();
    EXPECT_NE(client.Session->OpenDataDirectory("Main", "", false), nullptr);
}

struct TCutCase {
    const char* Name;
    int Where; // 0 before the request leaves, 1 inside the request, 2 before the reply, 3 inside the reply
    // True where the whole request reached the server before the cut, so that the record was
    // written although the client saw an error.
    bool Stored;
};

class CutAppend : public ::testing::TestWithParam<TCutCase> {};

// An append whose connection breaks is not sent again: the client resumes its session and reports the
// lost connection, and the table holds the record at most once.
TEST_P(CutAppend, IsStoredAtMostOnceAndTheSessionGoesOn) {
    const TCutCase& cut = GetParam();
    TProxiedPeople people(3);
    TServerProcess& server = people.Server;
    TCutProxy& proxy = people.Proxy;
    TRemoteClient& client = people.Client;
    TDataCursor& cursor = people.Cursor;
    std::vector<Byte> record(std::size_t(cursor.RecordSize()));
    FillPerson(cursor, record.data(), 4, "Fourth", 4);
    switch (cut.Where) {
    case 0:
        // The pause gives the break time to reach the client before the append starts.
        proxy.CutNow();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        break;
    case 1:
        // Only 40 bytes of the request get through. The server never has it whole and so stores
        // nothing.
        proxy.CutUpstreamAfter(40);
        break;
    case 2:
        // The request passes complete, but no byte of the reply comes back: the record is stored
        // and the client cannot know it.
        proxy.CutDownstreamAfter(0);
        break;
    default:
        proxy.CutDownstreamAfter(30);
        break;
    }
    // The error is the same in all four cases, so the code alone does not tell a caller whether
    // the record was stored. The counts below make that difference.
    EXPECT_EQ(CodeOf([&] { cursor.AppendRecord(record.data()); }), 11276);
    EXPECT_EQ(CountRecords(server, "People"), cut.Stored ? 4 : 3);
    EXPECT_TRUE(client.Remote.Connected());
    EXPECT_TRUE(server.WaitForLog("Re-connection accepted"));
    // The same session goes on: the cursor is where the server left it and reads again.
    cursor.Refresh();
    EXPECT_EQ(cursor.GetRecordCount(), cut.Stored ? 4 : 3);
    // A second append on the same cursor shows that the resumed session can also write. The total
    // becomes 5 where the first record was stored and 4 where it was not.
    FillPerson(cursor, record.data(), 5, "Fifth", 5);
    cursor.AppendRecord(record.data());
    EXPECT_EQ(CountRecords(server, "People"), cut.Stored ? 5 : 4);
}

// The last argument turns Name into the suffix of the test's name, so the names must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Connection, CutAppend,
                         ::testing::Values(TCutCase{"BeforeTheRequest", 0, false},
                                           TCutCase{"InsideTheRequest", 1, false},
                                           TCutCase{"BeforeTheReply", 2, true},
                                           TCutCase{"InsideTheReply", 3, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Connection, AReadCutBetweenRequestsIsSentAgainOnTheResumedSession) {
    TServerProcess server;
    MakePeople(server.DataFolder(), "People", 12);
    TCutProxy proxy(server.MainPort);
    TRemoteClient::TOptions options;
    options.Port = proxy.Port;
    TRemoteClient client(server, options);
    int asked = 0;
    // Agrees to go on and leaves the second answer, which would stop further questions, as it
    // came.
    client.Remote.OnReconnect = [&](bool& continueWork, bool&) {
        ++asked;
        continueWork = true;
    };
    TDataCursor& cursor = client.NewCursor("People");
    cursor.OpenCursor();
    ASSERT_TRUE(cursor.SetToRecordNumber(5));
    // Drops the reply to the next request. Unlike an append, a read by absolute record number can
    // be repeated without changing the table, so the client sends it again after resuming.
    proxy.CutDownstreamAfter(0);
    Integer count = 20;
    std::vector<Byte> records(std::size_t(count * cursor.RecordSize()));
    std::vector<Byte> bookmarks(std::size_t(count * cursor.GetBookmarkSize()));
    // The block asks for 20 records from number 7 of a table of 12. Records 7 to 12 exist, so
    // count comes back as 6, with 8706 in place of 0 for the short block.
    EXPECT_EQ(cursor.ReadAbsoluteRecordBlock(7, count, records.data(), bookmarks.data()), 8706);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(IDOf(cursor, records.data()), 7);
    EXPECT_EQ(asked, 1);
    // One connection from the start and one for the resumed session.
    EXPECT_EQ(proxy.Connections(), 2);
}

TEST(Connection, AReconnectionTheApplicationDeclinesReportsTheLostConnection) {
    TServerProcess server;
    MakePeople(server.DataFolder(), "People", 3);
    TCutProxy proxy(server.MainPort);
    TRemoteClient::TOptions options;
    options.Port = proxy.Port;
    TRemoteClient client(server, options);
    // Declines the reconnection and asks not to be asked again. The first answer makes the next
    // request fail with 11276, the second governs the requests after it.
    client.Remote.OnReconnect = [&](bool& continueWork, bool& stopAsking) {
        continueWork = false;
        stopAsking = true;
    };
    TDataCursor& cursor = client.NewCursor("People");
    cursor.OpenCursor();
    proxy.CutNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(CodeOf([&] { cursor.SetToBegin(); }), 11276);
    // The stop-asking answer holds: later requests end silently, without a question or a new connection.
    EXPECT_THROW(cursor.SetToEnd(), EAbort);
    // Still the first connection: neither request opened another one.
    EXPECT_EQ(proxy.Connections(), 1);
}

TEST(Connection, AnotherProcessCannotResumeTheSession) {
    TServerProcess server;
    TRemoteClient client(server);
    // The fork comes after the log-in, so that the child starts with a copy of a live session.
    pid_t child = ::fork();
    if (child == 0) {
        // The child holds a copy of the session, but another process number in its client identity.
        int code = 0;
        // The child reports through its exit status and leaves with _exit, so the destructors of
        // the copied server and client do not run in it.
        try {
            client.Remote.Disconnect();
            client.Remote.Reconnect();
        } catch (const EVANTOREngineError& error) {
            // An exit status holds only 8 bits, so the code is reduced to its last two digits:
            // 11280 gives 80. A status of 0 means that the reconnection worked, 99 that something
            // else was thrown.
            code = error.ErrorCode() % 100;
        } catch (...) {
            code = 99;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 11280 % 100);
    EXPECT_TRUE(server.WaitForLog("Re-connection rejected, session not found"));
    TStringList names;
    // The parent's own session must have survived the child's attempt, so it makes one more
    // request.
    client.Database->ListTableNames(names);
    EXPECT_TRUE(client.Remote.Connected());
}

TEST(Connection, ALoggedOutSessionCannotBeResumed) {
    TServerProcess server;
    TRemoteClient client(server);
    client.Remote.Logout();
    EXPECT_FALSE(client.Remote.Connected());
    // Waiting for the log line makes sure that the server has handled the log-out before the
    // client tries to resume.
    EXPECT_TRUE(server.WaitForLog("Logout"));
    EXPECT_EQ(CodeOf([&] { client.Remote.Reconnect(); }), 11280);
}

TEST(Connection, TheKeepAliveSendsAShortMessageEveryIntervalAndReadsNoReply) {
    TServerProcess server;
    TCutProxy proxy(server.MainPort);
    TRemoteClient::TOptions options;
    options.Port = proxy.Port;
    TRemoteClient client(server, options);
    // Both counters are noted after the log-in, so that the differences below hold only keep-alive
    // traffic.
    long up = proxy.Upstream;
    long down = proxy.Downstream;
    client.Remote.SetPingInterval(1);
    client.Remote.SetPing(true);
    EXPECT_TRUE(client.Remote.Pinging());
    // Long enough for two intervals of one second. Two messages of 32 bytes give the least
    // expected total of 64, and a remainder of 0 shows that only whole messages were sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    client.Remote.SetPing(false);
    long sent = proxy.Upstream - up;
    EXPECT_GE(sent, 64);
    EXPECT_EQ(sent % 32, 0);
    EXPECT_EQ(proxy.Downstream, down);
    EXPECT_FALSE(client.Remote.Pinging());
}

// Progress of a large reply and a large request: each starts at (0, 0), climbs in steps of the session's
// progress step (100 / progress steps) and ends at (all bytes, 100).
TEST(Connection, LargeMessagesReportTheirProgressFromNothingToAll) {
    TServerProcess server;
    // A fixed seed gives the same megabyte on every run, and bytes this irregular would hardly
    // shrink under compression.
    const std::vector<Byte> big = [] {
        std::vector<Byte> value(1 << 20);
        std::uint32_t seed = 12345;
        for (Byte& b : value)
            b = Byte((seed = seed * 1103515245u + 12345u) >> 24);
        return value;
    }();
    MakeTable(server.DataFolder(), "Notes", NotesStructure(), 1, [&](TDataCursor& cursor, Byte* record, Integer id) {
        cursor.InitRecord(record);
        cursor.PutField(fNoteID, record, &id);
        PutNoteValues(cursor, record, big, {});
    });
    TRemoteClient client(server);
    // Twenty steps make one step 100 / 20 = 5 percent, the distance that check expects between
    // reports.
    ASSERT_EQ(client.Session->ProgressSteps(), 20);
    TDataCursor& cursor = client.NewCursor("Notes");
    cursor.OpenCursor();
    std::vector<Byte> record(std::size_t(cursor.RecordSize()));
    ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);

    struct TReport {
        Cardinal Bytes;
        Word Percent;
    };
    std::vector<TReport> received, sent;
    client.Remote.OnReceiveProgress = [&](Cardinal bytes, Word percent) { received.push_back({bytes, percent}); };
    client.Remote.OnSendProgress = [&](Cardinal bytes, Word percent) { sent.push_back({bytes, percent}); };
    // Expects the reports of exactly one message, since Bytes must start at 0 and end at the full
    // size. The last report is left out of the step test because it may follow the one before by
    // less than 5 percent.
    auto check = [](const std::vector<TReport>& reports, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_GE(reports.size(), 2u);
        EXPECT_EQ(reports.front().Bytes, 0u);
        EXPECT_EQ(reports.front().Percent, 0);
        EXPECT_GE(reports.back().Bytes, Cardinal(1 << 20));
        EXPECT_EQ(reports.back().Percent, 100);
        // Between the first and the last, no report comes less than 5 percent after the one before.
        for (std::size_t i = 1; i + 1 < reports.size(); ++i)
            EXPECT_GE(reports[i].Percent, reports[i - 1].Percent + 5) << i;
        EXPECT_GE(reports.size(), 10u);
    };

    // The handler was set just before, so received holds only the reply to this call.
    ASSERT_EQ(cursor.OpenBlob(fNoteMemo, record.data(), BlobOpenReadWrite), Integer(big.size()));
    check(received, "the reply that brings the value");

    // The same bytes reversed: the size stays the same while the content changes.
    std::vector<Byte> changed(big.rbegin(), big.rend());
    cursor.PutBlob(fNoteMemo, record.data(), 0, changed.data(), Integer(changed.size()));
    // Drops whatever was reported up to here, so that only requests made by ModifyRecord are
    // examined.
    sent.clear();
    cursor.ModifyRecord(record.data());
    // The value may go with the change or ahead of it: the largest request is the one that carries it.
    std::vector<std::vector<TReport>> requests;
    // Splits the reports into requests. A report of 0 bytes opens a new group, so the first one in
    // the list has to be such a report.
    for (const TReport& report : sent) {
        if (report.Bytes == 0) requests.emplace_back();
        requests.back().push_back(report);
    }
    ASSERT_FALSE(requests.empty());
    // The last report of a group holds the size of its request. No group is empty, because each
    // one receives a report as soon as it is opened.
    const auto largest = std::max_element(requests.begin(), requests.end(), [](const auto& a, const auto& b) {
        return a.back().Bytes < b.back().Bytes;
    });
    check(*largest, "the request that carries the value");
    cursor.FreeAllBlobs(true);
    delete &cursor;
}

TEST(Connection, AServerThatDoesNotAnswerEndsInATimeOut) {
    // A listener that accepts and never answers.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the system picks a free one at bind. getsockname then reads it back
    // into the same structure for the session to use.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The system completes connections from this queue without a call to accept. The client
    // therefore gets its connection and then waits in vain for an answer.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    TDataSession session(TClientEngine::Get());
    TRemoteSession& remote = TRemoteSession::Of(session);
    session.RemotePort = ntohs(address.sin_port);
    session.RemoteTimeout = 1;
    // With no OnTimeout handler set by the test, the first time-out ends the attempt.
    EXPECT_EQ(CodeOf([&] { remote.Connect(); }), 11276);
    int asked = 0;
    // True means wait once more: the first call returns true (1 < 2), the second false, so Connect
    // fails after two questions.
    remote.OnTimeout = [&] { return ++asked < 2; };
    EXPECT_EQ(CodeOf([&] { remote.Connect(); }), 11276);
    EXPECT_EQ(asked, 2);
    ::close(listener);
}

struct TChannelCase {
    const char* Name;
    bool Encrypted;
    Byte Compression;
};

class Channel : public ::testing::TestWithParam<TChannelCase> {};

TEST_P(Channel, CarriesTheSameRecords) {
    TServerProcess server;
    MakePeople(server.DataFolder(), "People", 300);
    TCutProxy proxy(server.MainPort);
    TRemoteClient::TOptions options;
    options.Port = proxy.Port;
    options.Encrypted = GetParam().Encrypted;
    options.Compression = GetParam().Compression;
    TRemoteClient client(server, options);
    TDataCursor& cursor = client.NewCursor("People");
    cursor.OpenCursor();
    // Goes in as the number of records wanted and comes back as the number read.
    Integer count = 300;
    std::vector<Byte> records(std::size_t(count * cursor.RecordSize()));
    std::vector<Byte> bookmarks(std::size_t(count * cursor.GetBookmarkSize()));
    ASSERT_EQ(cursor.ReadFirstRecordBlock(count, records.data(), bookmarks.data()), 0);
    ASSERT_EQ(count, 300);
    for (Integer i = 0; i < count; ++i)
        ASSERT_EQ(IDOf(cursor, records.data() + i * cursor.RecordSize()), i + 1);
    std::vector<Byte> record(std::size_t(cursor.RecordSize()));
    // The reads test the channel from server to client, this append the other direction.
    FillPerson(cursor, record.data(), 301, "Last", 1);
    cursor.AppendRecord(record.data());
    EXPECT_EQ(cursor.GetRecordCount(), 301);
    // A compressed block of similar records takes a fraction of the raw bytes.
    if (GetParam().Compression > 0) {
        // Holds with encryption on as well, which needs compression to come first, since encrypted
        // bytes hardly shrink.
        EXPECT_LT(proxy.Downstream, long(records.size() / 2));
    }
}

INSTANTIATE_TEST_SUITE_P(Connection, Channel,
                         ::testing::Values(TChannelCase{"Plain", false, 0}, TChannelCase{"Encrypted", true, 0},
                                           TChannelCase{"Compressed", false, 6},
                                           TChannelCase{"EncryptedCompressed", true, 9}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Connection, AClientKilledInATransactionHoldsItsLocksUntilTheSweep) {
    TServerOptions options;
    // Small values, so that the sweep removes the dead session well within the 8000 ms allowed
    // below.
    options.DeadSessionExpires = 2;
    options.DeadSessionInterval = 1;
    TServerProcess server(options);
    MakePeople(server.DataFolder(), "People", 5);
    // Lets the child tell the parent when it holds the lock: "x" after the locking read, "e" if
    // anything was thrown.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        try {
            TRemoteClient client(server);
            TDataCursor& cursor = client.NewCursor("People");
            cursor.OpenCursor();
            client.Database->StartTransaction(false);
            cursor.SetToRecordNumber(3);
            std::vector<Byte> record(std::size_t(cursor.RecordSize()));
            cursor.GetCurrentRecord(record.data());
            // The same record is read again with the lock flag set. The open transaction keeps the
            // lock until the child is killed, and SIGKILL leaves it no chance to roll back or log
            // out.
            cursor.GetCurrentRecord(record.data(), true);
            (void)!::write(ready[1], "x", 1);
        } catch (...) {
            (void)!::write(ready[1], "e", 1);
        }
        ::pause();
        ::_exit(0);
    }
    char mark = 0;
    ASSERT_EQ(::read(ready[0], &mark, 1), 1);
    ASSERT_EQ(mark, 'x');
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // Created after the fork, so this session belongs to the parent alone.
    TRemoteClient client(server);
    // One retry and a short wait make the lock attempt give up while the dead session is still
    // there. With more patience it could outlast the sweep and succeed.
    client.Session->SetLockRetries(1);
    client.Session->SetLockWait(1);
    TDataCursor& cursor = client.NewCursor("People");
    cursor.OpenCursor();
    cursor.SetToRecordNumber(3);
    std::vector<Byte> record(std::size_t(cursor.RecordSize()));
    cursor.GetCurrentRecord(record.data());
    EXPECT_EQ(CodeOf([&] { cursor.GetCurrentRecord(record.data(), true); }), 10258);
    ASSERT_TRUE(server.WaitForLog("Dead session removed", 8000));
    // The same locking read now succeeds, so removing the session released its lock.
    EXPECT_EQ(cursor.GetCurrentRecord(record.data(), true), 0);
}

} // namespace
} // namespace remote_test

namespace remote_test {
namespace {

// A connection cut while the server asks the client about records of a callback filter: the activation
// fails on both sides, so the resumed session finds the filter off, and a new activation works.
TEST(Connection, ACutInAFilterCallbackLeavesTheFilterOff) {
    TProxiedPeople people(60);
    TCutProxy& proxy = people.Proxy;
    TDataCursor& cursor = people.Cursor;
    int asked = 0;
    // The filter asks the client about each record and keeps those with an even ID.
    Cardinal handle = cursor.AddFilter(
        nullptr, "", nullptr, false,
        [&](void*, Integer, const Byte* record, Integer) {
            ++asked;
            return IDOf(cursor, record) % 2 == 0;
        },
        true, true, false, false);
    // Lets enough through for some questions to arrive and then cuts in the middle of the
    // activation. The check on asked proves that the callback had begun.
    proxy.CutDownstreamAfter(600);
    EXPECT_EQ(CodeOf([&] { cursor.ActivateFilter(handle); }), 11276);
    EXPECT_GT(asked, 0);
    EXPECT_FALSE(cursor.Filtered());
    cursor.Refresh();
    EXPECT_EQ(cursor.GetRecordCount(), 60);
    asked = 0;
    // The handle outlives the failed activation, so the filter is not added again. All 60 records
    // are asked about anew, 30 remain, and the first of them has ID 2.
    cursor.ActivateFilter(handle);
    EXPECT_GE(asked, 60);
    EXPECT_EQ(cursor.GetRecordCount(), 30);
    std::vector<Byte> record(std::size_t(cursor.RecordSize()));
    ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
    EXPECT_EQ(IDOf(cursor, record.data()), 2);
}

} // namespace
} // namespace remote_test
