// The engine components against database servers: a remote session component administering the real
// server over its administration port and running on its data port, and the engine component of a server
// engine in a child process, whose Server methods and server events see the same server.

#include "engine/access/vantor_engine.h"
#include "engine/access/vantor_params.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_session.h"
#include "engine/access/vantor_table.h"
#include "engine/cursor/remote_requests.h"
#include "engine/remote/remote_support.h"
#include "engine/server/data_server.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/dateutils.h"

namespace remote_test {
namespace {

std::string ErrorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// A remote session component on the port as the user.
void Configure(TVANTORSession& session, const AnsiString& name, Word port, const AnsiString& user, bool encrypted) {
    session.SetSessionName(name);
    session.SetSessionType(stRemote);
    session.SetRemoteAddress("127.0.0.1");
    session.SetRemotePort(port);
    session.SetRemoteEncryption(encrypted);
    session.SetRemoteUser(user);
    session.SetRemotePassword(TRemoteClient::PasswordOf(user));
}

TEST(SessionComponent, AdministersTheServerOverItsAdministrationPort) {
    TServerProcess server;
    TVANTORSession admin;
    Configure(admin, "Administration", server.AdminPort, "Admin", true);
    TStringList names;
    EXPECT_EQ(ErrorText([&] { admin.GetRemoteUserNames(names); }), "Cannot perform this operation on an inactive session");
    admin.Open();
    ASSERT_TRUE(admin.Active());
    EXPECT_EQ(admin.GetCurrentRemoteUser(), "Admin");
    EXPECT_NE(admin.GetCurrentRemoteID(), 0u);
    EXPECT_EQ(admin.GetRemoteEngineVersion(), "4.29 Build 4");
    EXPECT_EQ(admin.GetRemoteAdminPort(), server.AdminPort);
    EXPECT_EQ(admin.GetRemoteMainPort(), server.MainPort);

    admin.AddRemoteUser("clerk", "pw-1", "Front desk", false, 3);
    AnsiString password = "kept?", description;
    bool administrator = true;
    Word limit = 0;
    admin.GetRemoteUser("clerk", password, description, administrator, limit);
    EXPECT_EQ(password, "");
    EXPECT_EQ(description, "Front desk");
    EXPECT_FALSE(administrator);
    EXPECT_EQ(limit, 3);
    admin.AddRemoteDatabaseUser("Main", "clerk", 1u | 2u);
    EXPECT_EQ(admin.GetRemoteDatabaseUser("Main", "clerk"), 3u);
    EXPECT_EQ(CodeOf([&] { admin.AddRemoteUser("clerk", "x", "", false, 1); }), 11292);

    // The new user runs on the data port; the administrator sees the session.
    {
        TVANTORSession clerk;
        clerk.SetSessionName("Clerk");
        clerk.SetSessionType(stRemote);
        clerk.SetRemoteAddress("127.0.0.1");
        clerk.SetRemotePort(server.MainPort);
        clerk.SetRemoteUser("clerk");
        clerk.SetRemotePassword("pw-1");
        clerk.Open();
        EXPECT_TRUE(Contains(Names([&](TStrings& l) { clerk.GetRemoteDatabaseNames(l); }), "Main"));
        bool found = false;
        for (Integer n = 1; n <= admin.GetRemoteSessionCount(); ++n) {
            TServerSessionInfo info;
            ASSERT_TRUE(admin.GetRemoteSessionInfo(n, info));
            found |= info.SessionID == clerk.GetCurrentRemoteID() && info.UserName == "clerk";
        }
        EXPECT_TRUE(found);
        TServerSessionInfo untouched;
        untouched.UserName = "untouched";
        EXPECT_FALSE(admin.GetRemoteSessionInfo(0, untouched));
        EXPECT_EQ(untouched.UserName, "untouched");
    }
    admin.DeleteRemoteUser("clerk");
    EXPECT_FALSE(Contains(Names([&](TStrings& l) { admin.GetRemoteUserNames(l); }), "clerk"));
    admin.Close();
    EXPECT_EQ(ErrorText([&] { admin.GetRemoteLogCount(); }), "Cannot perform this operation on an inactive session");

    // Not an administrator: the administration port refuses the log-in, and the session stays inactive.
    TVANTORSession other;
    Configure(other, "NotAdmin", server.AdminPort, "full", true);
    EXPECT_EQ(CodeOf([&] { other.Open(); }), 11289);
    EXPECT_FALSE(other.Active());
}

TEST(SessionComponent, AskForTheLogInAndResendTheSessionSettingsWhenTheyChange) {
    TServerProcess server;
    TVANTORSession session;
    Configure(session, "Asked", server.MainPort, "full", false);
    session.SetRemotePassword("");
    // Declined: no log-in and no session.
    int asked = 0;
    session.OnRemoteLogin = [&](TObject*, AnsiString&, AnsiString&, bool& continueLogin) {
        ++asked;
        continueLogin = false;
    };
    EXPECT_EQ(CodeOf([&] { session.Open(); }), VANTOR_REMOTEINVLOGIN);
    EXPECT_FALSE(session.Active());
    EXPECT_EQ(asked, 1);
    // Answered: the handler's user and password log in.
    session.OnRemoteLogin = [&](TObject*, AnsiString& user, AnsiString& password, bool&) {
        ++asked;
        user = "full";
        password = TRemoteClient::PasswordOf("full");
    };
    session.Open();
    ASSERT_TRUE(session.Active());
    EXPECT_EQ(asked, 2);

    std::vector<Word> requests;
    session.OnRemoteTrace = [&](TObject*, const TTraceRecord& record) {
        if (record.EventType == teRequest)
            requests.push_back(record.RequestCode);
    };
    session.SetRemoteTrace(true);
    session.SetLockWaitTime(250);
    session.SetLockWaitTime(250);
    session.SetProgressSteps(10);
    // The same value again changes nothing; each change sends the session parameters once.
    EXPECT_EQ(requests, (std::vector<Word>{REQUEST_SESSIONPARAMS, REQUEST_SESSIONPARAMS}));
    session.SetRemoteTimeout(10);
    EXPECT_EQ(session.RemoteTimeout(), 60);
    EXPECT_EQ(session.GetHandle()->RemoteTimeout, 60);
    session.Close();
    EXPECT_FALSE(session.Active());
}

// Keep-alive switched on and off, and its interval changed, on an open session reach its remote half at
// once; set before opening, the keep-alive starts with the log-in. A session the component started is
// driven by it, and knows no server user of its own.
TEST(SessionComponent, TheKeepAliveFollowsItsSettingsOnAnOpenSession) {
    TServerProcess server;
    TVANTORSession session;
    Configure(session, "Pinging", server.MainPort, "full", false);
    session.Open();
    TRemoteSession& remote = TRemoteSession::Of(*session.GetHandle());
    EXPECT_TRUE(session.GetHandle()->InsideEngine());
    EXPECT_EQ(session.GetCurrentServerUser(), "");
    EXPECT_EQ(session.GetCurrentServerUserAddress(), "");
    EXPECT_FALSE(remote.Pinging());
    session.SetRemotePing(true);
    EXPECT_TRUE(remote.Pinging());
    EXPECT_EQ(remote.PingingInterval(), 60);
    session.SetRemotePingInterval(45);
    EXPECT_EQ(remote.PingingInterval(), 45);
    EXPECT_EQ(session.GetHandle()->PingInterval, 45);
    session.SetRemotePing(false);
    EXPECT_FALSE(remote.Pinging());
    EXPECT_FALSE(session.GetHandle()->Ping);
    session.SetRemotePingInterval(90);
    session.Close();

    session.SetRemotePing(true);
    session.Open();
    TRemoteSession& again = TRemoteSession::Of(*session.GetHandle());
    EXPECT_TRUE(again.Pinging());
    EXPECT_EQ(again.PingingInterval(), 90);
    EXPECT_EQ(session.GetCurrentRemoteUser(), "full");
    session.Close();
}

TEST(SessionComponent, ARemoteTableFetchesItsReadSizePerRequest) {
    TServerProcess server;
    MakePeople(server.DataFolder(), "People", 120);
    TVANTORSession session;
    Configure(session, "Reader", server.MainPort, "full", false);
    session.Open();
    TVANTORDatabase database;
    database.SetSessionName("Reader");
    database.SetDatabaseName("OnServer");
    database.SetRemoteDatabase("Main");
    int requests = 0;
    session.OnRemoteTrace = [&](TObject*, const TTraceRecord& record) {
        if (record.EventType == teRequest)
            ++requests;
    };
    // The requests a walk through the whole table takes, with the read size set before or after opening.
    auto walk = [&](Integer readSize, bool whileOpen) {
        TVANTORTable table;
        table.SetSessionName("Reader");
        table.SetDatabaseName("OnServer");
        table.SetTableName("People");
        if (!whileOpen)
            table.SetRemoteReadSize(readSize);
        table.Open();
        if (whileOpen)
            table.SetRemoteReadSize(readSize);
        requests = 0;
        session.SetRemoteTrace(true);
        int rows = 0;
        for (table.First(); !table.Eof(); table.Next())
            ++rows;
        session.SetRemoteTrace(false);
        EXPECT_EQ(rows, 120);
        return requests;
    };
    int single = walk(1, false);
    int blocks = walk(40, false);
    int changed = walk(40, true);
    EXPECT_GE(single, 100);
    EXPECT_LE(blocks, 10);
    EXPECT_LE(changed, 10);
}

TEST(SessionComponent, ALocalSessionHasNoServerToAdminister) {
    TVANTORSession local;
    local.SetSessionName("Here");
    local.Open();
    EXPECT_TRUE(Names([&](TStrings& l) { local.GetRemoteUserNames(l); }).empty());
    EXPECT_EQ(local.GetRemoteServerName(), "");
    EXPECT_EQ(local.GetRemoteSessionCount(), 0);
    local.AddRemoteDatabase("memory", "", "");
    EXPECT_EQ(local.GetCurrentRemoteID(), 0u);
    // A client engine has no server object: its Server methods do nothing either.
    TVANTOREngine& engine = *Engine();
    EXPECT_TRUE(Names([&](TStrings& l) { engine.GetServerUserNames(l); }).empty());
    engine.AddServerDatabase("memory", "", "");
    EXPECT_EQ(engine.GetServerLogCount(), 0);
    TServerSessionInfo info;
    EXPECT_FALSE(engine.GetServerSessionInfo(1, info));
}

// A server engine component in a child process. Commands over a pipe: 'u' lists the users through the
// Server methods, 'e' the server events seen, 's' runs a due event, 'd' tells whether the last server
// procedure's session is still marked as driven by a component, 'm' tries to add the database "memory",
// 'q' ends.
class TComponentServerChild {
public:
    TComponentServerChild() {
        int command[2], reply[2];
        if (::pipe(command) != 0 || ::pipe(reply) != 0)
            std::abort();
        fPid = ::fork();
        if (fPid == 0) {
            ::close(command[1]);
            ::close(reply[0]);
            ::alarm(60);
            Run(command[0], reply[1]);
            ::_exit(0);
        }
        ::close(command[0]);
        ::close(reply[1]);
        fCommand = command[1];
        fReply = ::fdopen(reply[0], "r");
        char line[64] = {};
        unsigned main = 0, admin = 0;
        if (!std::fgets(line, sizeof line, fReply) || std::sscanf(line, "%u %u", &main, &admin) != 2)
            throw std::runtime_error("the server child did not start");
        MainPort = Word(main);
        AdminPort = Word(admin);
    }
    ~TComponentServerChild() {
        (void)!::write(fCommand, "q", 1);
        ::waitpid(fPid, nullptr, 0);
        ::close(fCommand);
        std::fclose(fReply);
    }

    std::string Ask(char what) {
        (void)!::write(fCommand, &what, 1);
        std::string text;
        char line[512];
        while (std::fgets(line, sizeof line, fReply) && std::string(line) != ".\n")
            text += line;
        return text;
    }

    Word MainPort = 0;
    Word AdminPort = 0;

private:
    static void Run(int command, int reply) {
        TTempFolder folder("tarvelix-component-child");
        std::filesystem::create_directories(folder.Path() + "data");
        std::filesystem::create_directories(folder.Path() + "temp");
        InstallDataServer();
        WriteTestConfiguration(TClientEngine::Get(), folder.Path(), TServerOptions{});
        // The engine component as the parent left it becomes a server engine of its own.
        TVANTOREngine& engine = *Engine();
        engine.SetActive(false);
        engine.SetEngineType(etServer);
        engine.SetServerName("COMPONENT");
        engine.SetServerMainAddress("127.0.0.1");
        engine.SetServerMainPort(0);
        engine.SetServerAdminAddress("127.0.0.1");
        engine.SetServerAdminPort(0);
        engine.SetServerConfigFileName(folder.Path() + "server.scf");
        engine.SetServerConfigPassword("test-config");
        std::mutex lock;
        std::string events;
        auto note = [&](const std::string& text) {
            std::lock_guard<std::mutex> guard(lock);
            events += text + "\n";
        };
        // Each connection gets a numbered display object that the later events hand back.
        std::vector<std::unique_ptr<int>> displays;
        engine.OnServerConnect = [&](TObject*, bool encrypted, const AnsiString&, void*& userData) {
            std::lock_guard<std::mutex> guard(lock);
            displays.push_back(std::make_unique<int>(int(displays.size()) + 1));
            userData = displays.back().get();
            events += "connect " + std::to_string(*displays.back()) + (encrypted ? " encrypted" : "") + "\n";
        };
        engine.OnServerLogin = [&](TObject*, const AnsiString& user, void* userData) {
            note("login " + user + " " + std::to_string(userData ? *static_cast<int*>(userData) : 0));
        };
        engine.OnServerLogout = [&](TObject*, void* userData) {
            note("logout " + std::to_string(userData ? *static_cast<int*>(userData) : 0));
        };
        engine.OnServerStart = [&](TObject*) { note("start"); };
        engine.OnServerScheduledEvent = [&](TObject*, const AnsiString& name, bool& completed) {
            note("event " + name);
            completed = true;
        };
        // Echo: the text in capitals, the BLOB's length and its bytes reversed, after asking the client
        // once at half-way whether to go on; who called it from where, and whether its session counted as
        // a server's while it ran.
        TDataSession* procedureSession = nullptr;
        engine.OnServerProcedure = [&](TObject*, TVANTORSession* session, const AnsiString& name) {
            procedureSession = session->GetHandle();
            TVANTORParams& params = session->RemoteParams();
            AnsiString text = params.ParamByName("Text")->GetAsString();
            AnsiString data = params.ParamByName("Data")->GetAsString();
            bool abort = false;
            session->SendProcedureProgress("halfway through " + name, 50, abort);
            params.Clear();
            params.CreateParam(ftString, "Upper")->SetAsString(UpperCase(text));
            params.CreateParam(ftInteger, "Length")->SetAsInteger(Integer(data.size()));
            params.CreateParam(ftBlob, "Data")->SetAsBlob(AnsiString(data.rbegin(), data.rend()));
            params.CreateParam(ftBoolean, "Aborted")->SetAsBoolean(abort);
            params.CreateParam(ftString, "User")->SetAsString(session->GetCurrentServerUser());
            params.CreateParam(ftString, "Address")->SetAsString(session->GetCurrentServerUserAddress());
            params.CreateParam(ftBoolean, "Server")->SetAsBoolean(procedureSession->GetIsServer());
        };
        engine.SetActive(true);
        engine.AddServerProcedure("Echo", "Echoes its parameters");
        TDataServer& server = *engine.Core().Server();
        server.StartAdminServer();
        server.StartMainServer();
        std::string ports = std::to_string(server.BoundMainPort()) + " " + std::to_string(server.BoundAdminPort()) + "\n";
        (void)!::write(reply, ports.data(), ports.size());
        char c = 0;
        while (::read(command, &c, 1) == 1 && c != 'q') {
            std::string text;
            if (c == 'u') {
                TStringList users;
                engine.GetServerUserNames(users);
                for (Integer i = 0; i < users.Count(); ++i)
                    text += users[i] + "\n";
            } else if (c == 'e') {
                std::lock_guard<std::mutex> guard(lock);
                text = events;
            } else if (c == 's') {
                // A once-only event due at the test's clock runs once through the engine component.
                TConfigEvent event;
                event.StartDate = EncodeDate(2026, 1, 1);
                event.EndDate = EncodeDate(2026, 12, 31);
                event.EndTime = EncodeTime(23, 59, 59, 0);
                engine.AddServerEvent("Tidy", event);
                server.SetClock([] { return EncodeDateTime(2026, 6, 1, 12, 0, 0, 0); });
                for (int i = 0; i < 2; ++i) {
                    server.CheckForScheduledEvents();
                    server.WaitForScheduledEvents();
                }
                engine.GetServerEvent("Tidy", event);
                text = event.LastRun == EncodeDateTime(2026, 6, 1, 0, 0, 0, 0) ? "stored\n" : "not stored\n";
            } else if (c == 'd') {
                // Whether the last procedure's session is still marked as driven by a component.
                text = procedureSession && procedureSession->InsideEngine() ? "driven\n" : "not driven\n";
            } else if (c == 'm') {
                text = std::to_string(CodeOf([&] { engine.AddServerDatabase("memory", "", ""); })) + "\n";
            }
            text += ".\n";
            (void)!::write(reply, text.data(), text.size());
        }
        engine.SetActive(false);
    }

    pid_t fPid = 0;
    int fCommand = -1;
    std::FILE* fReply = nullptr;
};

TEST(EngineComponent, AServerEngineAdministersItsServerAndReportsItsSessions) {
    TComponentServerChild child;
    {
        TVANTORSession admin;
        Configure(admin, "ChildAdmin", child.AdminPort, "Admin", true);
        admin.Open();
        EXPECT_EQ(admin.GetRemoteServerName(), "COMPONENT");
        admin.AddRemoteUser("through-port", "pw", "", false, 2);
        // The Server methods in the server's process see what the administration port changed.
        std::string users = child.Ask('u');
        EXPECT_NE(users.find("through-port\n"), std::string::npos) << users;
        std::vector<AnsiString> remote = Names([&](TStrings& l) { admin.GetRemoteUserNames(l); });
        std::string listed;
        for (const AnsiString& name : remote)
            listed += name + "\n";
        EXPECT_EQ(listed, users);

        TVANTORSession user;
        Configure(user, "ChildUser", child.MainPort, "full", false);
        user.Open();
        user.Close();
    }
    EXPECT_EQ(child.Ask('s'), "stored\n");
    // A reserved name is refused by the server engine, where a client engine does nothing.
    EXPECT_EQ(child.Ask('m'), "11293\n");
    // The data-port session's display object comes back with its log-in and log-out; the server started.
    std::string events = child.Ask('e');
    EXPECT_EQ(events.rfind("start\n", 0), 0u) << events;
    std::size_t connect = events.find("connect 1\n");
    ASSERT_NE(connect, std::string::npos) << events;
    std::size_t login = events.find("login full 1\n", connect);
    ASSERT_NE(login, std::string::npos) << events;
    EXPECT_NE(events.find("logout 1\n", login), std::string::npos) << events;
    // The due event ran once, though the scheduler checked twice.
    std::size_t run = events.find("event Tidy\n");
    ASSERT_NE(run, std::string::npos) << events;
    EXPECT_EQ(events.find("event Tidy\n", run + 1), std::string::npos) << events;
}

TEST(EngineComponent, ARemoteSessionCallsAServerProcedureWithBlobParametersAndProgress) {
    TComponentServerChild child;
    TVANTORSession caller;
    Configure(caller, "Caller", child.MainPort, "Admin", false);
    caller.Open();
    std::string data;
    for (int i = 0; i < 70000; ++i)
        data.push_back(char(i * 7 % 256));
    caller.RemoteParams().CreateParam(ftString, "Text")->SetAsString("booking");
    caller.RemoteParams().CreateParam(ftBlob, "Data")->SetAsBlob(data);
    std::vector<std::string> progress;
    caller.OnRemoteProcedureProgress = [&](TObject*, const AnsiString& status, Word percent, bool& abort) {
        progress.push_back(status + " " + std::to_string(percent) + (abort ? " abort" : ""));
        abort = true;
    };
    caller.CallRemoteProcedure("ECHO");
    EXPECT_EQ(progress, std::vector<std::string>{"halfway through ECHO 50"});
    TVANTORParams& results = caller.RemoteParams();
    ASSERT_EQ(results.Count(), 7);
    EXPECT_EQ(results.ParamByName("Upper")->GetAsString(), "BOOKING");
    EXPECT_EQ(results.ParamByName("Length")->GetAsInteger(), 70000);
    EXPECT_EQ(results.ParamByName("Data")->GetAsString(), std::string(data.rbegin(), data.rend()));
    // The client's answer reached the procedure.
    EXPECT_TRUE(results.ParamByName("Aborted")->GetAsBoolean());
    // The procedure knew its caller and the caller's address; its session was driven by the component
    // while it ran (no server's confinement), and is a server's session again afterwards.
    EXPECT_EQ(results.ParamByName("User")->GetAsString(), "Admin");
    EXPECT_EQ(results.ParamByName("Address")->GetAsString(), "127.0.0.1");
    EXPECT_FALSE(results.ParamByName("Server")->GetAsBoolean());
    EXPECT_EQ(child.Ask('d'), "not driven\n");

    // A user without the execute right gets what a missing procedure gets.
    TVANTORSession other;
    Configure(other, "Other", child.MainPort, "full", false);
    other.Open();
    EXPECT_EQ(CodeOf([&] { other.CallRemoteProcedure("Echo"); }), 11300);
    EXPECT_EQ(CodeOf([&] { other.CallRemoteProcedure("Nothing"); }), 11300);
    EXPECT_EQ(CodeOf([&] { caller.CallRemoteProcedure("Nothing"); }), 11300);
    // A list that claims more parameters than a call may carry is refused by the server, which goes on.
    TRemoteSession& remote = TRemoteSession::Of(*caller.GetHandle());
    Word code = caller.GetHandle()->RunRemote([&](TRemoteLink& link) {
        link.CheckForConnection(true);
        link.BeginPack(REQUEST_PROCEDURE);
        link.PackText("Echo");
        link.PackWord(1024);
        link.SendReceive({}, TResend::Never);
        return link.GetResultCode();
    });
    EXPECT_EQ(code, 15002);
    EXPECT_TRUE(remote.LoggedIn());
    // The session goes on after the refusals.
    EXPECT_EQ(caller.GetRemoteServerName(), "COMPONENT");
}

} // namespace
} // namespace remote_test
