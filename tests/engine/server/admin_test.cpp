// The administration port of the real server through the remote session's administration methods: every
// request, the engine errors of blank, reserved, missing and duplicate items, the refusals, and the
// independent codec's view of the port (versions, log records).

#include "engine/cursor/remote_requests.h"
#include "engine/remote/remote_support.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/dateutils.h"

namespace remote_test {
namespace {

// A remote session logged in to the administration port as the built-in administrator.
TRemoteClient::TOptions AdminOptions(const AnsiString& user = "Admin") {
    // The password and the remaining options keep the defaults of TOptions. A test that wants a
    // refusal changes the returned copy before it builds its client.
    TRemoteClient::TOptions options;
    options.User = user;
    options.OpenMain = false;
    // The administration port turns a clear connection away with VANTOR_REMOTEENCRYPTREQ, so
    // without this a client would fail at Connect, before any login.
    options.Encrypted = true;
    return options;
}

// One server and one session carry the whole test. Each section deletes what it added, because the
// name lists are compared whole: a database left behind would break the later comparison with just
// Main.
TEST(Admin, UsersDatabasesProceduresAndEventsThroughTheClientMethods) {
    TServerProcess server;
    TRemoteClient admin(server.AdminPort, AdminOptions());
    TRemoteSession& remote = admin.Remote;

    // Users: the limit travels, the password never comes back, a changed password works at once.
    remote.AddRemoteUser("clerk", "pw-1", "Front desk", false, 3);
    // The output variables start with values that differ from the expected ones (a text against
    // blank, true against false, 0 against 3), so a call that fills nothing in fails the checks.
    AnsiString password = "unchanged", description;
    bool administrator = true;
    Word limit = 0;
    // The user was added as "clerk"; asking for "CLERK" shows that the lookup ignores letter case.
    remote.GetRemoteUser("CLERK", password, description, administrator, limit);
    EXPECT_EQ(password, "");
    EXPECT_EQ(description, "Front desk");
    EXPECT_FALSE(administrator);
    EXPECT_EQ(limit, 3);
    remote.ModifyRemoteUser("clerk", "pw-2", "Back office", false, 5);
    remote.GetRemoteUser("clerk", password, description, administrator, limit);
    EXPECT_EQ(description, "Back office");
    EXPECT_EQ(limit, 5);
    EXPECT_TRUE(Contains(Names([&](TStrings& l) { remote.GetRemoteUserNames(l); }), "clerk"));
    {
        // This client logs in with the second password, which is the proof that the modification
        // changed it, since GetRemoteUser gives back a blank password. The block ends the client
        // before the user is deleted.
        TRemoteClient::TOptions options;
        options.User = "clerk";
        options.Password = "pw-2";
        options.OpenMain = false;
        TRemoteClient clerk(server, options);
        EXPECT_TRUE(clerk.Remote.LoggedIn());
    }
    remote.DeleteRemoteUser("clerk");
    EXPECT_FALSE(Contains(Names([&](TStrings& l) { remote.GetRemoteUserNames(l); }), "clerk"));

    // Databases and their users; a new database's folder is made with its parents.
    std::string folder = server.Folder + "second/inner";
    remote.AddRemoteDatabase("Second", "Second data", folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    AnsiString directory;
    // The name is asked for in another letter case than it was added with.
    remote.GetRemoteDatabase("second", description, directory);
    EXPECT_EQ(description, "Second data");
    // Folders are stored with the backslashes of stored texts.
    EXPECT_EQ(StringReplace(directory, "\\", "/", {rfReplaceAll}), folder);
    remote.ModifyRemoteDatabase("Second", "Moved", server.Folder + "third");
    remote.GetRemoteDatabase("Second", description, directory);
    EXPECT_EQ(description, "Moved");
    // The expected list is compared in order. Main is there from the server's start, so it must
    // show up beside the added database.
    EXPECT_EQ(Names([&](TStrings& l) { remote.GetRemoteDatabaseNames(l); }),
              (std::vector<AnsiString>{"Main", "Second"}));
    // The last argument is the rights value of the entry. An entry may name a user or a pattern
    // such as w*, and the pattern is stored and found again as plain text, also in another letter
    // case.
    remote.AddRemoteDatabaseUser("Second", "reader", 1);
    remote.AddRemoteDatabaseUser("Second", "w*", 7);
    EXPECT_EQ(remote.GetRemoteDatabaseUser("Second", "W*"), 7u);
    remote.ModifyRemoteDatabaseUser("Second", "reader", 3);
    EXPECT_EQ(remote.GetRemoteDatabaseUser("Second", "reader"), 3u);
    EXPECT_EQ(Names([&](TStrings& l) { remote.GetRemoteDatabaseUserNames("Second", l); }),
              (std::vector<AnsiString>{"reader", "w*"}));
    remote.DeleteRemoteDatabaseUser("Second", "w*");
    EXPECT_EQ(Names([&](TStrings& l) { remote.GetRemoteDatabaseUserNames("Second", l); }),
              (std::vector<AnsiString>{"reader"}));
    // The database goes while its user entry "reader" still exists; the entry does not have to be
    // removed first.
    remote.DeleteRemoteDatabase("Second");
    EXPECT_EQ(Names([&](TStrings& l) { remote.GetRemoteDatabaseNames(l); }), (std::vector<AnsiString>{"Main"}));

    // Procedures and their users.
    remote.AddRemoteProcedure("Tidy", "Tidies up");
    remote.ModifyRemoteProcedure("tidy", "Tidies more");
    remote.GetRemoteProcedure("Tidy", description);
    EXPECT_EQ(description, "Tidies more");
    remote.AddRemoteProcedureUser("Tidy", "full", 1);
    // Rights of 0 are a stored value and not a deletion: the entry reads back as 0 and is still
    // listed below until it is deleted by name.
    remote.ModifyRemoteProcedureUser("Tidy", "full", 0);
    EXPECT_EQ(remote.GetRemoteProcedureUser("Tidy", "full"), 0u);
    EXPECT_EQ(Names([&](TStrings& l) { remote.GetRemoteProcedureUserNames("Tidy", l); }),
              (std::vector<AnsiString>{"full"}));
    remote.DeleteRemoteProcedureUser("Tidy", "full");
    EXPECT_EQ(Names([&](TStrings& l) { remote.GetRemoteProcedureNames(l); }), (std::vector<AnsiString>{"Tidy"}));
    remote.DeleteRemoteProcedure("Tidy");
    EXPECT_TRUE(Names([&](TStrings& l) { remote.GetRemoteProcedureNames(l); }).empty());

    // Events: every field travels both ways; a modification keeps the last run.
    TConfigEvent event;
    // Start and end differ in both date and time, so a pair swapped on its way to the server or
    // back would fail the comparisons below.
    event.Description = "Nightly tidy";
    event.RunType = rtMonthly;
    event.StartDate = EncodeDate(2026, 1, 1);
    event.EndDate = EncodeDate(2027, 12, 31);
    event.StartTime = EncodeTime(2, 0, 0, 0);
    event.EndTime = EncodeTime(2, 30, 0, 0);
    event.Interval = 2;
    event.Days = {true, false, false, true, false, false, true};
    event.DayOfMonth = 36;
    event.DayOfWeek = 6;
    event.Months = {true, false, true, false, true, false, true, false, true, false, true, false};
    remote.AddRemoteEvent("Tidy", event);
    TConfigEvent read;
    // The 99 is there to be overwritten. A new event has not run yet, so the read must bring 0.0,
    // and a value left alone by the call would show.
    read.LastRun = 99;
    remote.GetRemoteEvent("tidy", read);
    EXPECT_EQ(read.Description, event.Description);
    EXPECT_EQ(read.RunType, event.RunType);
    EXPECT_EQ(read.StartDate, event.StartDate);
    EXPECT_EQ(read.EndDate, event.EndDate);
    EXPECT_EQ(read.StartTime, event.StartTime);
    EXPECT_EQ(read.EndTime, event.EndTime);
    EXPECT_EQ(read.Interval, event.Interval);
    EXPECT_EQ(read.Days, event.Days);
    EXPECT_EQ(read.DayOfMonth, 36);
    EXPECT_EQ(read.DayOfWeek, 6);
    EXPECT_EQ(read.Months, event.Months);
    EXPECT_EQ(read.LastRun, 0.0);
    // The whole event is sent again with one field changed. The variable read still holds 2 from
    // the first read, so the 4 must come from the server.
    event.Interval = 4;
    remote.ModifyRemoteEvent("Tidy", event);
    remote.GetRemoteEvent("Tidy", read);
    EXPECT_EQ(read.Interval, 4);
    EXPECT_EQ(Names([&](TStrings& l) { remote.GetRemoteEventNames(l); }), (std::vector<AnsiString>{"Tidy"}));
    remote.DeleteRemoteEvent("Tidy");
    EXPECT_TRUE(Names([&](TStrings& l) { remote.GetRemoteEventNames(l); }).empty());

    // Every change above reached the configuration file: a restarted server knows the settings.
    TConfigServer settings = remote.GetRemoteConfig();
    // The changes start from the server's current settings, so the fields not named here go back
    // with the values they had.
    settings.ReceiveTimeout = 30;
    settings.MaxDeadSessions = 9;
    settings.BlockedAddresses = {"10.9.9.9"};
    // The list keeps 127.* because the tests connect over the loopback address; a list without it
    // would shut out clients on this machine.
    settings.AuthorizedAddresses = {"127.*", "10.*"};
    remote.ModifyRemoteConfig(settings);
    TConfigServer stored = remote.GetRemoteConfig();
    // The limit sent was 30 and the server keeps 60, so the stored settings can differ from the
    // ones sent. The other three values checked come back as they went.
    EXPECT_EQ(stored.ReceiveTimeout, 60);
    EXPECT_EQ(stored.MaxDeadSessions, 9);
    EXPECT_EQ(stored.BlockedAddresses, settings.BlockedAddresses);
    EXPECT_EQ(stored.AuthorizedAddresses, settings.AuthorizedAddresses);
}

// The order of steps matters here: the session id read from the server is used to disconnect the
// session and then to remove it, and the listener is stopped after that, when no session is left.
TEST(Admin, ServerInformationListenerAndSessions) {
    TServerProcess server;
    TRemoteClient admin(server.AdminPort, AdminOptions());
    TRemoteSession& remote = admin.Remote;
    EXPECT_EQ(remote.GetRemoteServerName(), "DBSRVR");
    EXPECT_EQ(remote.GetRemoteServerDescription(), "VANTOR Database Server");
    EXPECT_EQ(remote.GetRemoteMainAddress(), "127.0.0.1");
    EXPECT_EQ(remote.GetRemoteAdminAddress(), "127.0.0.1");
    // The ports are picked when the server starts, so they are compared with what the server
    // process reported and not with fixed numbers.
    EXPECT_EQ(remote.GetRemoteMainPort(), server.MainPort);
    EXPECT_EQ(remote.GetRemoteAdminPort(), server.AdminPort);
    // This request is answered with a plain 0 and not refused, unlike the two cache sizes below,
    // which give error 11308.
    EXPECT_EQ(remote.GetRemoteMemoryUsage(), 0.0);
    // A date-time counts in days, so 60.0 / 86400 is one minute of allowed difference between the
    // two clocks.
    EXPECT_NEAR(remote.GetRemoteDateTime(), Now(), 60.0 / 86400);
    // A server that has just started may report 0. The value -1 is kept for a stopped listener, as
    // checked further down.
    EXPECT_GE(remote.GetRemoteUpTime(), 0);
    EXPECT_EQ(remote.GetRemoteEngineVersion(), "4.29 Build 4");
    EXPECT_EQ(CodeOf([&] { remote.GetRemoteMainThreadCacheSize(); }), 11308);
    EXPECT_EQ(CodeOf([&] { remote.GetRemoteAdminThreadCacheSize(); }), 11308);
    Integer logged = remote.GetRemoteLogCount();
    // The server must have logged something by now, which also makes the count usable as the index
    // of an existing record in the next call.
    EXPECT_GT(logged, 0);
    TDataLogRecord record;
    remote.GetRemoteLogRecord(logged, record);
    EXPECT_EQ(Int64(record.ServerVersion), 42900); // a copy: the record is packed as the log file lays it out
    // An index beyond the log is no error: the record comes back with a zero time. It held a real
    // record just before, so the zero shows that the call clears it. The distance of 1000 leaves
    // room for records logged in the meantime.
    remote.GetRemoteLogRecord(logged + 1000, record);
    EXPECT_EQ(double(record.DateTime), 0.0);

    // The main port's sessions, seen and ended from the administration port.
    TRemoteClient user(server);
    // The administration session is connected as well, yet the count is 1: these figures cover the
    // main port's sessions.
    EXPECT_EQ(remote.GetRemoteSessionCount(), 1);
    EXPECT_EQ(remote.GetRemoteConnectedSessionCount(), 1);
    TServerSessionInfo info;
    info.UserName = "untouched";
    // Positions run from 1 to the session count. With one session, 0 and 2 are both outside, and
    // the call then answers false and leaves the caller's record as it was.
    EXPECT_FALSE(remote.GetRemoteSessionInfo(0, info));
    EXPECT_FALSE(remote.GetRemoteSessionInfo(2, info));
    EXPECT_EQ(info.UserName, "untouched");
    // A failure here ends the test, since the steps below act on the SessionID that this call
    // fills in.
    ASSERT_TRUE(remote.GetRemoteSessionInfo(1, info));
    EXPECT_EQ(info.UserName, "full");
    EXPECT_EQ(info.SessionID, user.Remote.SessionID());
    EXPECT_EQ(info.Address, "127.0.0.1");
    // A disconnected session stays for its client, which comes back on its next request.
    EXPECT_TRUE(remote.DisconnectRemoteSession(info.SessionID));
    // The server may need a moment to notice the closed connection, so the count is polled up to
    // 100 times with 20 ms between, about two seconds. The check after the loop gives the verdict.
    for (int i = 0; i < 100 && remote.GetRemoteConnectedSessionCount() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(remote.GetRemoteConnectedSessionCount(), 0);
    EXPECT_EQ(remote.GetRemoteSessionCount(), 1);
    TStringList tables;
    // The table names are of no interest. The request makes the client connect again, and the
    // connected count going from 0 back to 1 shows that it took up its old session.
    user.Database->ListTableNames(tables);
    EXPECT_EQ(remote.GetRemoteConnectedSessionCount(), 1);
    // A removed session is gone: its client cannot come back to it.
    EXPECT_TRUE(remote.RemoveRemoteSession(info.SessionID));
    // The second removal finds no session under that id and answers false instead of raising an
    // error.
    EXPECT_FALSE(remote.RemoveRemoteSession(info.SessionID));
    EXPECT_EQ(remote.GetRemoteSessionCount(), 0);
    // CodeOf gives 0 for a call that succeeds. Here any error code will do, as long as the request
    // fails.
    EXPECT_NE(CodeOf([&] { user.Database->ListTableNames(tables); }), 0);

    // Stopping the main listener: no uptime, no connected sessions, no new connections; then started again.
    remote.StopRemoteServer();
    EXPECT_EQ(remote.GetRemoteUpTime(), -1);
    EXPECT_EQ(remote.GetRemoteConnectedSessionCount(), 0);
    TRemoteClient::TOptions late;
    // With Connect off the constructor makes no connection, so the refusal comes from the explicit
    // Connect below, where CodeOf can catch it.
    late.Connect = false;
    TRemoteClient refused(server, late);
    EXPECT_EQ(CodeOf([&] { refused.Remote.Connect(); }), VANTOR_REMOTECONNECT);
    // Stopping a listener that is already stopped must pass without an error. The administration
    // session outlives both stops, otherwise it could not start the listener again.
    remote.StopRemoteServer();
    remote.StartRemoteServer();
    EXPECT_GE(remote.GetRemoteUpTime(), 0);
    // The listener took a free port again (the server was told port 0); the main port says which.
    TRemoteClient again(Word(remote.GetRemoteMainPort()), TRemoteClient::TOptions{});
    EXPECT_TRUE(again.Remote.LoggedIn());
}

// One refusal to check: the request to make and the engine error it must end with.
struct TErrorCase {
    const char* What;
    // A std::function is needed because some of the actions capture the test's output variables by
    // reference, which a plain function pointer cannot do.
    std::function<void(TRemoteSession&)> Action;
    Word Code;
};

// The expected codes follow a pattern of three per kind of item, in the order blank, missing,
// duplicate: 11290 to 11292 for users, 11293 to 11295 for databases, and so on up to 11305 to
// 11307 for events.
TEST(Admin, BlankReservedMissingAndDuplicateItems) {
    TServerProcess server;
    TRemoteClient admin(server.AdminPort, AdminOptions());
    TRemoteSession& remote = admin.Remote;
    // These items give the table something to collide with: "tidy", "night" and procedure user
    // "FULL" are refused as duplicates although their letter case differs. The user full and the
    // database Main come with the server.
    remote.AddRemoteProcedure("Tidy", "");
    remote.AddRemoteProcedureUser("Tidy", "full", 1);
    TConfigEvent event;
    remote.AddRemoteEvent("Night", event);
    // These variables take the outputs of the get requests. Those requests are expected to fail,
    // so the contents are not looked at.
    AnsiString a, b;
    bool c = false;
    Word d = 0;
    // Code 11293 stands for more than a blank database name: the reserved names, a name of one
    // space and a folder that cannot be made share it. The /proc paths serve for the last case
    // because no folder can be created there. Code 11308 marks a request this port does not serve.
    const TErrorCase cases[] = {
        {"blank user", [](TRemoteSession& r) { r.AddRemoteUser("", "x", "", false, 1); }, 11290},
        {"duplicate user", [](TRemoteSession& r) { r.AddRemoteUser("FULL", "x", "", false, 1); }, 11292},
        {"modify missing user", [](TRemoteSession& r) { r.ModifyRemoteUser("ghost", "x", "", false, 1); }, 11291},
        {"delete missing user", [](TRemoteSession& r) { r.DeleteRemoteUser("ghost"); }, 11291},
        {"get missing user", [&](TRemoteSession& r) { r.GetRemoteUser("ghost", a, b, c, d); }, 11291},
        {"own password on the admin port", [](TRemoteSession& r) { r.ModifyRemoteUserPassword("Admin", "x"); }, 11308},
        {"database Memory", [](TRemoteSession& r) { r.AddRemoteDatabase("memory", "", ""); }, 11293},
        {"database Remote_Query", [](TRemoteSession& r) { r.AddRemoteDatabase("Remote_Query", "", ""); }, 11293},
        {"blank database", [](TRemoteSession& r) { r.AddRemoteDatabase(" ", "", ""); }, 11293},
        {"duplicate database", [](TRemoteSession& r) { r.AddRemoteDatabase("MAIN", "", ""); }, 11295},
        {"uncreatable folder", [](TRemoteSession& r) { r.AddRemoteDatabase("Proc", "", "/proc/none/x"); }, 11293},
        {"modify to an uncreatable folder", [](TRemoteSession& r) { r.ModifyRemoteDatabase("Main", "", "/proc/x/y"); },
         11293},
        {"modify missing database", [](TRemoteSession& r) { r.ModifyRemoteDatabase("ghost", "", ""); }, 11294},
        {"delete missing database", [](TRemoteSession& r) { r.DeleteRemoteDatabase("ghost"); }, 11294},
        {"get missing database", [&](TRemoteSession& r) { r.GetRemoteDatabase("ghost", a, b); }, 11294},
        {"users of a missing database",
         [](TRemoteSession& r) {
             // The list is needed to make the call. A missing database must be refused with 11294,
             // not answered with an empty list.
             TStringList l;
             r.GetRemoteDatabaseUserNames("ghost", l);
         },
         11294},
        {"user of a missing database", [](TRemoteSession& r) { r.AddRemoteDatabaseUser("ghost", "full", 1); }, 11294},
        {"blank database user", [](TRemoteSession& r) { r.AddRemoteDatabaseUser("Main", "", 1); }, 11296},
        {"duplicate database user", [](TRemoteSession& r) { r.AddRemoteDatabaseUser("Main", "Full", 1); }, 11298},
        {"modify missing database user", [](TRemoteSession& r) { r.ModifyRemoteDatabaseUser("Main", "ghost", 1); },
         11297},
        {"delete missing database user", [](TRemoteSession& r) { r.DeleteRemoteDatabaseUser("Main", "ghost"); }, 11297},
        {"get missing database user", [](TRemoteSession& r) { r.GetRemoteDatabaseUser("Main", "ghost"); }, 11297},
        {"blank procedure", [](TRemoteSession& r) { r.AddRemoteProcedure("", ""); }, 11299},
        {"duplicate procedure", [](TRemoteSession& r) { r.AddRemoteProcedure("tidy", ""); }, 11301},
        {"modify missing procedure", [](TRemoteSession& r) { r.ModifyRemoteProcedure("ghost", ""); }, 11300},
        {"get missing procedure", [&](TRemoteSession& r) { r.GetRemoteProcedure("ghost", a); }, 11300},
        {"user of a missing procedure", [](TRemoteSession& r) { r.AddRemoteProcedureUser("ghost", "full", 1); }, 11300},
        {"blank procedure user", [](TRemoteSession& r) { r.AddRemoteProcedureUser("Tidy", "", 1); }, 11302},
        {"duplicate procedure user", [](TRemoteSession& r) { r.AddRemoteProcedureUser("Tidy", "FULL", 1); }, 11304},
        {"missing procedure user", [](TRemoteSession& r) { r.DeleteRemoteProcedureUser("Tidy", "ghost"); }, 11303},
        {"blank event", [](TRemoteSession& r) { r.AddRemoteEvent("", TConfigEvent{}); }, 11305},
        {"duplicate event", [](TRemoteSession& r) { r.AddRemoteEvent("night", TConfigEvent{}); }, 11307},
        {"modify missing event", [](TRemoteSession& r) { r.ModifyRemoteEvent("ghost", TConfigEvent{}); }, 11306},
        {"delete missing event", [](TRemoteSession& r) { r.DeleteRemoteEvent("ghost"); }, 11306},
    };
    // The cases run in order over one session and one server, so a request that wrongly succeeded
    // could change what the later rows find.
    for (const TErrorCase& error : cases) {
        SCOPED_TRACE(error.What);
        // A request that succeeds yields 0 here and so fails the comparison just as a wrong code
        // does.
        EXPECT_EQ(CodeOf([&] { error.Action(remote); }), error.Code);
        // The connection stays usable after every refusal.
        EXPECT_EQ(remote.GetRemoteServerName(), "DBSRVR");
    }
    // The refused database must not leave a folder of its name under the server's own folder
    // either.
    EXPECT_FALSE(std::filesystem::exists(server.Folder + "Proc"));
}

TEST(Admin, RefusesClearConnectionsAndOtherUsers) {
    TServerProcess server;
    TRemoteClient::TOptions clear = AdminOptions();
    // Encryption is the one setting of the login that differs from a working administrator client,
    // so the refusal can be put down to it.
    clear.Encrypted = false;
    clear.Connect = false;
    TRemoteClient plain(server.AdminPort, clear);
    EXPECT_EQ(CodeOf([&] { plain.Remote.Connect(); }), VANTOR_REMOTEENCRYPTREQ);
    TRemoteClient::TOptions user = AdminOptions("full");
    user.Connect = false;
    TRemoteClient notAdmin(server.AdminPort, user);
    // Connect stands outside CodeOf because it has to succeed: an encrypted connection is accepted
    // whoever makes it, and the user is judged at Login.
    notAdmin.Remote.Connect();
    EXPECT_EQ(CodeOf([&] { notAdmin.Remote.Login(); }), VANTOR_REMOTENOTADMIN);
    // The line is waited for, since the server may write its log slightly after the client has its
    // answer.
    EXPECT_TRUE(server.WaitForLog("Invalid admin login"));
    // The data port serves no administration request.
    TRemoteClient data(server);
    TStringList names;
    // A request for a list and one for a number are both tried, and both end with the code for a
    // request the port does not serve.
    EXPECT_EQ(CodeOf([&] { data.Remote.GetRemoteUserNames(names); }), 11308);
    EXPECT_EQ(CodeOf([&] { data.Remote.GetRemoteSessionCount(); }), 11308);
}

// Three rounds against the same server show that the sweep goes on working after its first
// removal.
TEST(Admin, ADroppedAdministrationSessionGoesAtTheNextSweep) {
    TServerProcess server;
    // Counts the removal lines in the log. The log is read again on every call, because the server
    // process keeps writing to it while the test waits.
    auto removed = [&] {
        std::string log = server.Log();
        std::size_t count = 0;
        for (std::size_t at = log.find("Dead admin session removed"); at != std::string::npos;
             at = log.find("Dead admin session removed", at + 1))
            ++count;
        return count;
    };
    // The log keeps the lines of earlier rounds, so i is the total expected so far: after the
    // second round it must hold two removal lines.
    for (std::size_t i = 1; i <= 3; ++i) {
        TRemoteClient admin(server.AdminPort, AdminOptions());
        ASSERT_TRUE(admin.Remote.LoggedIn());
        // The connection ends without a log-out, as when the administrator's computer goes away.
        admin.Remote.Disconnect();
        // Waits for at most 250 sleeps of 20 ms, 5000 ms in all, and leaves as soon as the line of
        // this round is there.
        for (int waited = 0; waited < 5000 && removed() < i; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The check is for equality, so a session reported twice by then fails as well as one that
        // was not swept.
        EXPECT_EQ(removed(), i);
    }
}

// The script connects to the administration port with its own implementation of the protocol, so
// an error made alike in the client and server code here would still be noticed.
TEST(Admin, HoldsAgainstTheIndependentCodec) {
    TServerProcess server;
    TWireRun run = RunWireChecks("admin " + std::to_string(server.AdminPort));
    // The script's output goes into the failure message, as the status alone would not tell which
    // check failed.
    EXPECT_EQ(run.Status, 0) << run.Output;
}

} // namespace
} // namespace remote_test
