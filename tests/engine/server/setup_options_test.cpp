// The server program's set-up options: users, databases with their users' rights, the administrator's
// password, the allowed and blocked addresses and scheduled events written into the configuration file,
// then served; a configuration password that does not read the file changes nothing.

#include <algorithm>

#include "engine/cursor/remote_requests.h"
#include "engine/remote/remote_support.h"
#include "platform/rtl/dateutils.h"
#include "support/net_namespace.h"

namespace remote_test {
namespace {

// Runs the server program once for each group of set-up options and judges the result from its
// exit status and output, from the configuration file it leaves, and from a server started on the
// same folder. The runs share nothing but the folder, so each step sees what the earlier ones
// wrote and the order of the steps is part of the test. Reading the file needs the configuration
// password the runs used. Log-ons over the wire then show that the stored users, rights and
// addresses take effect, and a refusal is told apart by its error code.
struct TSetupRun {
    int Status = -1;
    std::string Output;
};

// Runs the program on the folder's configuration file with the test's configuration password (a later
// --ServerConfigPassword in the arguments wins); a program that would not end is stopped after a while.
TSetupRun RunSetup(const std::string& folder, const std::string& arguments) {
    // The shell splits this line, so a caller must quote an argument that holds a space, as the
    // list of allowed addresses does. The folder has to end with a slash, since the file name is
    // joined straight on. Error output is merged into the same pipe, so messages are found
    // whichever stream they were written to.
    const std::string command = "timeout 30 " + std::string(TARVELIX_DBSERVER) + " --ServerConfigFileName=" + folder +
                                "server.scf --ServerConfigPassword=test-config " + arguments + " 2>&1";
    TSetupRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Output.append(buffer, n);
    // Closed only after the output is read to its end: a program with more to write than the pipe
    // holds would otherwise be cut off. The call waits for the command and returns its wait
    // status, not its exit code.
    const int status = ::pclose(pipe);
    // A command ended by a signal gives -1, which matches neither the 0 nor the 1 the tests
    // expect. A program stopped by the time limit gives 124, the exit code of timeout itself, and
    // so fails them too.
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(ServerSetup, AddsUsersAndDatabasesToTheConfigurationAndServesThem) {
    TTempFolder folder("tarvelix-setup");
    std::filesystem::create_directories(folder.Path() + "Diary");
    std::filesystem::create_directories(folder.Path() + "Common");
    const std::string diary = folder.Path() + "Diary";
    const std::string common = folder.Path() + "Common";
    // The steps build on one another: clerk must be there before a database can name it, and
    // "Clerk" is refused as a duplicate because user names are compared without regard to case.
    struct Step {
        std::string arguments;
        int status;
        const char* message;
    } steps[] = {
        {"--AddUser=clerk --UserPassword=clerk-pw", 0, ""},
        {"--AddUser=reader --UserPassword=reader-pw", 0, ""},
        {"--AddUser=Clerk --UserPassword=other", 1, "exists already"},
        {"--AddUser=nopass", 1, "needs --UserPassword"},
        {"--AddDatabase=Srv --DatabaseFolder=" + diary + " --DatabaseUser=clerk", 0, ""},
        {"--AddDatabase=Common --DatabaseFolder=" + common + " --DatabaseUser=clerk", 0, ""},
        {"--AddDatabase=Other --DatabaseFolder=" + common + " --DatabaseUser=reader --DatabaseRights=read", 0, ""},
        {"--AddDatabase=Bad --DatabaseFolder=" + common + " --DatabaseUser=reader --DatabaseRights=some", 1,
         "all or read"},
        {"--AddDatabase=Lost", 1, "needs --DatabaseFolder"},
        {"--DatabaseUser=clerk", 1, "needs --AddDatabase"},
    };
    for (const Step& step : steps) {
        // Names the failing step, since the expectations below are the same lines for each of
        // them.
        SCOPED_TRACE(step.arguments);
        const TSetupRun run = RunSetup(folder.Path(), step.arguments);
        EXPECT_EQ(run.Status, step.status) << run.Output;
        // An empty message is found at position 0 of any output, so the steps that succeed are
        // checked by their status alone.
        EXPECT_NE(run.Output.find(step.message), std::string::npos) << run.Output;
    }

    TConfiguration configuration(TClientEngine::Get());
    configuration.SetFileName(folder.Path() + "server.scf");
    configuration.SetPassword("test-config");
    configuration.ReadFromFile();
    AnsiString password, description;
    // Starts as true so that the check for false proves the value was read from the file.
    bool administrator = true;
    Word connections = 0;
    ASSERT_TRUE(configuration.GetUser("clerk", password, description, administrator, connections));
    EXPECT_EQ(password, "clerk-pw");
    EXPECT_FALSE(administrator);
    AnsiString directory;
    ASSERT_TRUE(configuration.GetDatabase("Srv", description, directory));
    // The stored folder may be written with backslashes, so they are turned round before
    // comparing. Searching backwards from position 0 only tests the beginning, which lets the
    // stored name go on after the folder, with a closing separator for instance.
    EXPECT_EQ(StringReplace(directory, "\\", "/", rfReplaceAll).rfind(diary, 0), 0u) << directory;
    Cardinal rights = 0;
    ASSERT_TRUE(configuration.GetDatabaseUser("Common", "clerk", rights));
    // The step for Common gave no --DatabaseRights, so leaving the option out grants all rights.
    EXPECT_EQ(rights, AllDatabaseRights);
    ASSERT_TRUE(configuration.GetDatabaseUser("Other", "reader", rights));
    // Rights are a set of bits numbered by the right, so a user who may only read has that single
    // bit and no other.
    EXPECT_EQ(rights, 1u << drRead);
    // The refused step had a good folder and an existing user; only its rights were wrong, and
    // still no part of the database was stored.
    EXPECT_FALSE(configuration.GetDatabase("Bad", description, directory));

    // The server started on that file lets the new user in to the new database.
    MakePeople(diary + "/", "People", 3);
    TServerOptions options;
    // Adds nothing to the configuration, so the user and the database served are those the runs
    // above put in the file.
    options.Populate = [](TConfiguration&, const std::string&) {};
    TServerProcess server(options, folder.Path());
    TRemoteClient::TOptions logOn;
    logOn.User = "clerk";
    logOn.Password = "clerk-pw";
    logOn.OpenMain = false;
    TRemoteClient client(server, logOn);
    TDataDirectory* database = client.Session->OpenDataDirectory("Srv", "", false);
    ASSERT_NE(database, nullptr);
    auto* cursor = new TDataCursor(*database);
    cursor->SetTableName("People");
    cursor->OpenCursor();
    // The three rows made directly in the folder are seen through the server, so Srv does lead to
    // that folder.
    EXPECT_EQ(cursor->GetRecordCount(), 3);
    cursor->CloseCursor();
}

// The configuration file read with the test's password.
std::unique_ptr<TConfiguration> ReadConfiguration(const std::string& folder) {
    // Each call reads the file anew: the object shows what the runs before the call wrote and does
    // not follow later ones.
    auto configuration = std::make_unique<TConfiguration>(TClientEngine::Get());
    configuration->SetFileName(folder + "server.scf");
    configuration->SetPassword("test-config");
    configuration->ReadFromFile();
    return configuration;
}

// The password is handed over even when the user is not found, so look at the result before using
// it.
bool HasUser(TConfiguration& configuration, const AnsiString& name, AnsiString* password = nullptr) {
    AnsiString stored, description;
    bool administrator = false;
    Word connections = 0;
    const bool found = configuration.GetUser(name, stored, description, administrator, connections);
    if (password)
        *password = stored;
    return found;
}

// The error code of a log-on to the port as the user (0 when it logs on).
Word LogonCode(Word port, const AnsiString& user, const AnsiString& password, bool admin = false,
               const AnsiString& address = "127.0.0.1") {
    TRemoteClient::TOptions options;
    options.User = user;
    options.Password = password;
    options.OpenMain = false;
    options.Encrypted = admin;
    // Keeps the constructor from connecting, so that a failure arises inside the guarded call
    // below and becomes a code.
    options.Connect = false;
    options.Address = address;
    TRemoteClient client(port, options);
    // Covers both connecting and logging on: a port that cannot be reached and a refused password
    // both come back as codes, and the code tells which it was.
    return Word(CodeOf([&] {
        client.Remote.Connect();
        client.Remote.Login();
    }));
}

// Four runs on one configuration: a user, a database, then a run with a wrong configuration password
// (refused, the file left byte for byte and nothing moved aside, the server refusing to start on it
// too), then the user the wrong run meant to add. Every user and database is still there.
TEST(ServerSetup, AWrongConfigurationPasswordLosesNothing) {
    TTempFolder folder("tarvelix-setup");
    std::filesystem::create_directories(folder.Path() + "Smith");
    const std::string file = folder.Path() + "server.scf";
    EXPECT_EQ(RunSetup(folder.Path(), "--AddUser=clerk --UserPassword=clerk-pw").Status, 0);
    EXPECT_EQ(RunSetup(folder.Path(), "--AddDatabase=Smith --DatabaseFolder=" + folder.Path() + "Smith --DatabaseUser=clerk")
                  .Status,
              0);
    // Taken after both good runs, so the comparisons below cover the file with the user and the
    // database in it, and the server.scb beside it.
    const std::string before = ReadFile(file), backupBefore = ReadFile(folder.Path() + "server.scb");
    // Two empty texts would compare equal later and prove nothing.
    ASSERT_FALSE(before.empty());

    const TSetupRun wrong = RunSetup(folder.Path(), "--ServerConfigPassword=wrong --AddUser=second --UserPassword=second-pw");
    EXPECT_EQ(wrong.Status, 1) << wrong.Output;
    EXPECT_NE(wrong.Output.find("cannot be read with the configuration password given"), std::string::npos) << wrong.Output;
    EXPECT_NE(wrong.Output.find("To start afresh on purpose, move " + file + " away"), std::string::npos) << wrong.Output;
    // With no set-up option this run would go on serving. If it started after all, the time limit
    // would end it with 124 instead of the expected 1.
    const TSetupRun serve = RunSetup(folder.Path(), "--ServerConfigPassword=wrong --ServerMainAddress=127.0.0.1 "
                                                    "--ServerMainPort=0 --ServerAdminPort=0");
    EXPECT_EQ(serve.Status, 1) << serve.Output;
    EXPECT_NE(serve.Output.find("cannot be read with the configuration password given"), std::string::npos) << serve.Output;
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(ReadFile(folder.Path() + "server.scb"), backupBefore);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order.
    std::sort(names.begin(), names.end());
    // The whole list is compared, so a renamed copy or a leftover temporary file would fail the
    // test as well.
    EXPECT_EQ(names, (std::vector<std::string>{"Smith", "server.scb", "server.scf"}));

    EXPECT_EQ(RunSetup(folder.Path(), "--AddUser=second --UserPassword=second-pw").Status, 0);
    auto configuration = ReadConfiguration(folder.Path());
    // No run here added Admin, yet it is in the file beside the two users the runs added.
    for (const char* user : {"Admin", "clerk", "second"})
        EXPECT_TRUE(HasUser(*configuration, user)) << user;
    Cardinal rights = 0;
    EXPECT_TRUE(configuration->GetDatabaseUser("Smith", "clerk", rights));
    EXPECT_EQ(rights, AllDatabaseRights);
}

// Users removed and given new passwords, databases removed, the allowed and blocked addresses and the
// administrator's password set, scheduled events added and removed: each through its option, checked
// in the file and over the wire.
TEST(ServerSetup, RemovesAndChangesWhatTheAdministrationRequestsDo) {
    TTempFolder folder("tarvelix-setup");
    const std::string diary = folder.Path() + "Diary", old = folder.Path() + "Old";
    std::filesystem::create_directories(diary);
    std::filesystem::create_directories(old);
    MakePeople(diary + "/", "People", 2);
    // The order matters here too: temp and Old are removed once and then again, so that the second
    // attempt meets a name that is gone, and the second "nightly" is refused because the first was
    // stored.
    struct Step {
        std::string arguments;
        int status;
        const char* message;
    } steps[] = {
        {"--AddUser=clerk --UserPassword=clerk-pw", 0, ""},
        {"--AddUser=temp --UserPassword=temp-pw", 0, ""},
        {"--AddDatabase=Srv --DatabaseFolder=" + diary + " --DatabaseUser=clerk", 0, ""},
        {"--AddDatabase=Old --DatabaseFolder=" + old + " --DatabaseUser=temp", 0, ""},
        {"--ModifyUser=clerk --UserPassword=clerk-new", 0, ""},
        {"--ModifyUser=nobody --UserPassword=x", 1, "does not exist"},
        {"--ModifyUser=clerk", 1, "needs --UserPassword"},
        {"--UserPassword=x", 1, "needs --AddUser or --ModifyUser"},
        {"--AddUser=x --ModifyUser=clerk --UserPassword=x", 1, "one at a time"},
        {"--RemoveUser=temp", 0, ""},
        {"--RemoveUser=temp", 1, "does not exist"},
        {"--RemoveDatabase=Old", 0, ""},
        {"--RemoveDatabase=Old", 1, "does not exist"},
        {"'--AuthorizedAddresses=127.0.0.*, 10.0.0.*' --BlockedAddresses=127.0.0.9", 0, ""},
        {"--AuthorizedAddresses=", 1, "at least one"},
        {"--AdminPassword=KQWelto", 1, "differ from the default"},
        {"--AdminPassword=admin-new", 0, ""},
        {"--AddEvent=nightly --EventDatabase=Srv --EventRunType=weekly --EventDays=Mon,fri --EventStartTime=02:00 "
         "--EventEndTime=03:00 --EventInterval=2",
         0, ""},
        {"--AddEvent=nightly --EventDatabase=Srv --EventRunType=once", 1, "exists already"},
        {"--AddEvent=other --EventDatabase=Nowhere --EventRunType=once", 1, "does not exist"},
        {"--AddEvent=other --EventDatabase=Srv --EventRunType=sometimes", 1, "once, hourly, daily, weekly or monthly"},
        {"--AddEvent=other --EventDatabase=Srv --EventRunType=daily --EventStartDate=2025-13-01", 1, "yyyy-mm-dd"},
        {"--AddEvent=other --EventDatabase=Srv --EventRunType=daily --EventDays=Funday", 1, "Sun, Mon"},
        {"--EventRunType=daily", 1, "needs --AddEvent"},
        {"--AddEvent=monthly --EventDatabase=Srv --EventRunType=monthly --EventDayOfMonth=15 --EventMonths=1,7", 0, ""},
        {"--RemoveEvent=monthly", 0, ""},
        {"--RemoveEvent=monthly", 1, "does not exist"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.arguments);
        const TSetupRun run = RunSetup(folder.Path(), step.arguments);
        EXPECT_EQ(run.Status, step.status) << run.Output;
        EXPECT_NE(run.Output.find(step.message), std::string::npos) << run.Output;
    }

    {
        auto configuration = ReadConfiguration(folder.Path());
        AnsiString password;
        ASSERT_TRUE(HasUser(*configuration, "clerk", &password));
        EXPECT_EQ(password, "clerk-new");
        ASSERT_TRUE(HasUser(*configuration, "Admin", &password));
        EXPECT_EQ(password, "admin-new");
        EXPECT_FALSE(HasUser(*configuration, "temp"));
        AnsiString description, directory;
        EXPECT_FALSE(configuration->GetDatabase("Old", description, directory));
        EXPECT_TRUE(std::filesystem::is_directory(old)) << "a removed database keeps its folder";
        const TConfigServer settings = configuration->GetServer();
        // The list was given with a space after the comma, and the second address is stored
        // without it.
        EXPECT_EQ(settings.AuthorizedAddresses, (std::vector<AnsiString>{"127.0.0.*", "10.0.0.*"}));
        EXPECT_EQ(settings.BlockedAddresses, std::vector<AnsiString>{"127.0.0.9"});
        TConfigEvent event;
        ASSERT_TRUE(configuration->GetEvent("nightly", event));
        // The event's Description holds the database named by --EventDatabase.
        EXPECT_EQ(event.Description, "Srv");
        EXPECT_EQ(event.RunType, rtWeekly);
        EXPECT_EQ(event.Interval, 2);
        // The days begin with Sunday, so "Mon,fri" sets places 1 and 5 of 0 to 6. The small letter
        // in "fri" shows that case does not matter.
        EXPECT_EQ(event.Days, (std::array<bool, 7>{false, true, false, false, false, true, false}));
        EXPECT_EQ(FormatDateTime("hh:nn", event.StartTime), "02:00");
        EXPECT_EQ(FormatDateTime("hh:nn", event.EndTime), "03:00");
        // Zero stands for an event that has not run yet.
        EXPECT_EQ(event.LastRun, 0);
        EXPECT_FALSE(configuration->GetEvent("monthly", event));
    }

    // Served: the new passwords log on and the old ones fail; the removed user and database are gone.
    TServerOptions options;
    options.Populate = [](TConfiguration&, const std::string&) {};
    {
        // The inner block ends this server before the next set-up run changes the file it was
        // started on.
        TServerProcess server(options, folder.Path());
        EXPECT_EQ(LogonCode(server.MainPort, "clerk", "clerk-new"), 0);
        EXPECT_EQ(LogonCode(server.MainPort, "clerk", "clerk-pw"), VANTOR_REMOTEINVLOGIN);
        EXPECT_EQ(LogonCode(server.MainPort, "temp", "temp-pw"), VANTOR_REMOTEINVLOGIN);
        EXPECT_EQ(LogonCode(server.AdminPort, "Admin", "admin-new", true), 0);
        // The default password stops working once another is set, even from this computer.
        EXPECT_EQ(LogonCode(server.AdminPort, "Admin", "KQWelto", true), VANTOR_REMOTEINVLOGIN);
        TRemoteClient::TOptions logOn;
        logOn.User = "clerk";
        logOn.Password = "clerk-new";
        logOn.OpenMain = false;
        TRemoteClient clerk(server, logOn);
        TStringList names;
        clerk.Remote.GetRemoteDatabaseNames(names);
        // IndexOf gives -1 for a name that is not in the list.
        EXPECT_EQ(names.IndexOf("Old"), -1);
        EXPECT_NE(names.IndexOf("Srv"), -1);
    }

    // The blocked and the allowed addresses: this computer blocked, then allowed only from elsewhere.
    for (const char* addresses : {"--BlockedAddresses=127.0.0.1", "--BlockedAddresses= --AuthorizedAddresses=10.0.0.*"}) {
        SCOPED_TRACE(addresses);
        // The second pass empties the blocked list as it narrows the allowed one, so its refusal
        // comes from the allowed list alone. An empty blocked list is accepted, whereas an empty
        // allowed list was refused among the steps above.
        ASSERT_EQ(RunSetup(folder.Path(), addresses).Status, 0);
        TServerProcess server(options, folder.Path());
        // Both lists refuse with the same code, although the user and password are right.
        EXPECT_EQ(LogonCode(server.MainPort, "clerk", "clerk-new"), VANTOR_REMOTEADDRESSBLOCK);
    }
    // The blocked list is still empty from the last pass, so opening the allowed list is enough to
    // let the same user in again. The quotes keep the asterisk from the shell.
    ASSERT_EQ(RunSetup(folder.Path(), "'--AuthorizedAddresses=*'").Status, 0);
    TServerProcess server(options, folder.Path());
    EXPECT_EQ(LogonCode(server.MainPort, "clerk", "clerk-new"), 0);
}

// The administration port listens on this computer unless told otherwise; while the administrator
// keeps the default password, administrators log on from this computer only. The server runs in a
// network namespace whose loopback also has the address 10.84.0.1, standing for the computer's address
// on the school's network: a client that connects to it is seen coming from another computer.
TEST(ServerSetup, TheAdministratorIsLocalUntilItsPasswordIsSet) {
    test_support::TNetNamespace setup;
    setup.NetworkAddresses = {"10.84.0.1"};
    RUN_IN_NET_NAMESPACE(setup);
    TTempFolder folder("tarvelix-admin");
    TServerOptions options;
    options.Populate = [](TConfiguration&, const std::string&) {};
    const char* network = "10.84.0.1";
    {
        options.AdminAddress = "-";
        TServerProcess server(options, folder.Path());
        EXPECT_EQ(LogonCode(server.AdminPort, "Admin", "KQWelto", true), 0);
        // Same port and password as the line before, only another address: the failure comes while
        // connecting, before any password is looked at.
        EXPECT_EQ(LogonCode(server.AdminPort, "Admin", "KQWelto", true, network), VANTOR_REMOTECONNECT)
            << "the administration port listens on the loopback only";
    }
    // Listens on every IPv4 address, so the connection from the network now succeeds and the
    // refusal has to come from the log-on.
    options.AdminAddress = "0.0.0.0";
    {
        TServerProcess server(options, folder.Path());
        // The password is right, so the code differs from that of a wrong one: it is the place the
        // administrator comes from that is refused.
        EXPECT_EQ(LogonCode(server.AdminPort, "Admin", "KQWelto", true, network), VANTOR_REMOTENOTADMIN);
        EXPECT_TRUE(server.WaitForLog("Admin login from another computer refused"));
        EXPECT_EQ(LogonCode(server.AdminPort, "Admin", "KQWelto", true), 0);
    }
    // Run between two servers, so the next one starts with the new password while its listening
    // address stays as it was.
    ASSERT_EQ(RunSetup(folder.Path(), "--AdminPassword=s3cret-admin").Status, 0);
    TServerProcess server(options, folder.Path());
    EXPECT_EQ(LogonCode(server.AdminPort, "Admin", "s3cret-admin", true, network), 0);
    // With a password of its own set, the administrator is no longer bound to this computer, and
    // the old password fails simply as a wrong one.
    EXPECT_EQ(LogonCode(server.AdminPort, "Admin", "KQWelto", true, network), VANTOR_REMOTEINVLOGIN);
}

} // namespace
} // namespace remote_test
