// The scheduled events of the shipped server program: each runs the SQL script named after it on the
// database its description names (its statements split at ";" outside quoted texts, comments left out),
// the events set up with the program's own options and checked every second.

#include <sys/wait.h>

#include "engine/remote/remote_support.h"

namespace remote_test {
namespace {

int RunProgram(const std::string& folder, const std::string& arguments) {
    const std::string command = "timeout 30 " + std::string(TARVELIX_DBSERVER) + " --ServerConfigFileName=" + folder +
                                "server.scf --ServerConfigPassword=test-config " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A "once" event that adds a row runs once and is never started again; one whose script fails logs the
// statement's error, keeps no last run and is tried again at each later check, one run at a time.
TEST(ServerEvents, AOnceEventRunsOnceAndAFailingOneAgainAtItsNextCheck) {
    TTempFolder folder("tarvelix-events");
    std::filesystem::create_directories(folder.Path() + "data");
    std::filesystem::create_directories(folder.Path() + "scripts");
    MakePeople(folder.Path() + "data/", "People", 2);
    std::ofstream(folder.Path() + "scripts/addone.sql")
        << "-- One row, however often the check runs.\n"
           "INSERT INTO People (ID, Name, Amount) VALUES (100, 'From; the event', 1.5);\n";
    std::ofstream(folder.Path() + "scripts/broken.sql") << "UPDATE NoSuchTable SET Amount = 1;\n";
    WriteTestConfiguration(TClientEngine::Get(), folder.Path(), {});
    ASSERT_EQ(RunProgram(folder.Path(), "--AddEvent=addone --EventDatabase=Main --EventRunType=once"), 0);
    ASSERT_EQ(RunProgram(folder.Path(), "--AddEvent=broken --EventDatabase=Main --EventRunType=once"), 0);

    TServerOptions options;
    options.Extra = {"--EventCheckInterval=1"};
    {
        TServerProcess server(options, folder.Path());
        // Three checks at least: the broken event fails at each.
        for (int waited = 0; waited < 20000 && Count(server.Log(), "Scheduled event broken error [") < 3; waited += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string log = server.Log();
        EXPECT_GE(Count(log, "Scheduled event broken error ["), 3u) << log;
        EXPECT_EQ(Count(log, "Scheduled event broken started"), Count(log, "Scheduled event broken error [")) << log;
        EXPECT_NE(log.find("NoSuchTable"), std::string::npos) << log;
        EXPECT_EQ(Count(log, "Scheduled event addone started"), 1u) << log;
        EXPECT_EQ(Count(log, "Scheduled event addone completed"), 1u) << log;
        EXPECT_EQ(log.find("did not complete"), std::string::npos) << log;

        // The row of the event, its text with the ";" whole.
        TRemoteClient client(server);
        TDataCursor& people = client.NewCursor("People");
        people.OpenCursor();
        EXPECT_EQ(people.GetRecordCount(), 3);
        std::vector<Byte> record(std::size_t(people.RecordSize()));
        people.SetToEnd();
        ASSERT_EQ(people.GetPriorRecord(record.data()), ResultOK);
        EXPECT_EQ(IDOf(people, record.data()), 100);
        EXPECT_EQ(NameOf(people, record.data()), "From; the event");
        people.CloseCursor();
    }
    TConfiguration configuration(TClientEngine::Get());
    configuration.SetFileName(folder.Path() + "server.scf");
    configuration.SetPassword("test-config");
    configuration.ReadFromFile();
    TConfigEvent event;
    ASSERT_TRUE(configuration.GetEvent("addone", event));
    EXPECT_NE(event.LastRun, 0);
    ASSERT_TRUE(configuration.GetEvent("broken", event));
    EXPECT_EQ(event.LastRun, 0);
}

// Events on one database that fall due at the same check, on a folder whose lock file is not made yet
// (a database copied in, or one never opened): the lock file is made once and every event runs at that
// first check, none fails and waits for the next.
TEST(ServerEvents, EventsDueTogetherOnADatabaseWithoutItsLockFileAllRunAtTheFirstCheck) {
    TTempFolder folder("tarvelix-events");
    std::filesystem::create_directories(folder.Path() + "data");
    std::filesystem::create_directories(folder.Path() + "scripts");
    MakePeople(folder.Path() + "data/", "People", 2);
    std::filesystem::remove(folder.Path() + "data/vantor.lck");
    constexpr int kEvents = 8;
    WriteTestConfiguration(TClientEngine::Get(), folder.Path(), {});
    for (int i = 1; i <= kEvents; ++i) {
        const std::string name = "add" + std::to_string(i);
        std::ofstream(folder.Path() + "scripts/" + name + ".sql")
            << "INSERT INTO People (ID, Name, Amount) VALUES (" << 100 + i << ", 'event " << i << "', 1);\n";
        ASSERT_EQ(RunProgram(folder.Path(), "--AddEvent=" + name + " --EventDatabase=Main --EventRunType=once"), 0);
    }

    TServerOptions options;
    options.Extra = {"--EventCheckInterval=1"};
    TServerProcess server(options, folder.Path());
    for (int waited = 0; waited < 20000 && Count(server.Log(), " completed") < std::size_t(kEvents); waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A check or two more: an event that failed at the first would have run again by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const std::string log = server.Log();
    for (int i = 1; i <= kEvents; ++i) {
        const std::string name = "Scheduled event add" + std::to_string(i);
        EXPECT_EQ(Count(log, name + " started"), 1u) << log;
        EXPECT_EQ(Count(log, name + " completed"), 1u) << log;
    }
    EXPECT_EQ(log.find(" error ["), std::string::npos) << log;
    TRemoteClient client(server);
    TDataCursor& people = client.NewCursor("People");
    people.OpenCursor();
    EXPECT_EQ(people.GetRecordCount(), 2 + kEvents);
    people.CloseCursor();
}

} // namespace
} // namespace remote_test
