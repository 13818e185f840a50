// The server program's set-up options: a user and a database with that user's rights written into the
// configuration file, then served.

#include "engine/remote/remote_support.h"

namespace remote_test {
namespace {

struct TSetupRun {
    int Status = -1;
    std::string Output;
};

TSetupRun RunSetup(const std::string& folder, const std::string& arguments) {
    const std::string command = std::string(TARVELIX_DBSERVER) + " --ServerConfigFileName=" + folder +
                                "server.scf --ServerConfigPassword=test-config " + arguments + " 2>&1";
    TSetupRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(ServerSetup, AddsUsersAndDatabasesToTheConfigurationAndServesThem) {
    TTempFolder folder("tarvelix-setup");
    std::filesystem::create_directories(folder.Path() + "Diary");
    std::filesystem::create_directories(folder.Path() + "Common");
    const std::string diary = folder.Path() + "Diary";
    const std::string common = folder.Path() + "Common";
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
        SCOPED_TRACE(step.arguments);
        const TSetupRun run = RunSetup(folder.Path(), step.arguments);
        EXPECT_EQ(run.Status, step.status) << run.Output;
        EXPECT_NE(run.Output.find(step.message), std::string::npos) << run.Output;
    }

    TConfiguration configuration(TClientEngine::Get());
    configuration.SetFileName(folder.Path() + "server.scf");
    configuration.SetPassword("test-config");
    configuration.ReadFromFile();
    AnsiString password, description;
    bool administrator = true;
    Word connections = 0;
    ASSERT_TRUE(configuration.GetUser("clerk", password, description, administrator, connections));
    EXPECT_EQ(password, "clerk-pw");
    EXPECT_FALSE(administrator);
    AnsiString directory;
    ASSERT_TRUE(configuration.GetDatabase("Srv", description, directory));
    EXPECT_EQ(StringReplace(directory, "\\", "/", rfReplaceAll).rfind(diary, 0), 0u) << directory;
    Cardinal rights = 0;
    ASSERT_TRUE(configuration.GetDatabaseUser("Common", "clerk", rights));
    EXPECT_EQ(rights, AllDatabaseRights);
    ASSERT_TRUE(configuration.GetDatabaseUser("Other", "reader", rights));
    EXPECT_EQ(rights, 1u << drRead);
    EXPECT_FALSE(configuration.GetDatabase("Bad", description, directory));

    // The server started on that file lets the new user in to the new database.
    MakePeople(diary + "/", "People", 3);
    TServerOptions options;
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
    EXPECT_EQ(cursor->GetRecordCount(), 3);
    cursor->CloseCursor();
}

} // namespace
} // namespace remote_test
