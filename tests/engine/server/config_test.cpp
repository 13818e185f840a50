// The server's configuration store and its file, with the file checked both ways against the
// independent reader and writer of wire_codec.py.

#include "engine/remote/remote_support.h"
#include "engine/storage/engine_text.h"

namespace remote_test {
namespace {

// Runs wire_checks.py through the shell and returns what it printed, with its exit code in status.
// The arguments become part of a shell command as they are, so callers put quotes around paths and
// around passwords with a space, as in 'Secret Key'.
std::string RunPython(const std::string& arguments, int& status) {
    // The variable names the folder that holds the script. Without it the current folder is used.
    const char* source = std::getenv("TARVELIX_TEST_SOURCE");
    // The && turns a failed cd into a failed command, and 2>&1 brings Python's error text into the
    // output that the tests print on failure.
    std::string command = std::string("cd '") + (source ? source : ".") + "' && " + PythonProgram() + " wire_checks.py " + arguments + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    std::size_t n;
    // The output is read to its end before the pipe is closed, since closing early could break off
    // a script that is still writing.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    int raw = ::pclose(pipe);
    // A command ended by a signal has no exit code and is reported as -1, so a comparison with 0
    // fails for it too.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

// Each test gets its own folder, file name and log list. Stores made within one test share them,
// which is how a second store reads what the first one wrote.
class ConfigTest : public ::testing::Test {
protected:
    ConfigTest() {
        TClientEngine::Get();
        fileName = folder.Path() + "server.scf";
    }
    // Makes a store on the test's file without reading it; the tests call ReadFromFile themselves.
    // The log callback is set first, so messages from the later steps are caught too. It refers to
    // the fixture, so a store must not outlive its test.
    std::unique_ptr<TConfiguration> Store(const AnsiString& password = "secret") {
        auto store = std::make_unique<TConfiguration>(TClientEngine::Get());
        store->OnLog = [this](TLogCategory, TLogEventType, const AnsiString& text) { logged.push_back(text); };
        store->SetFileName(fileName);
        store->SetPassword(password);
        return store;
    }

    TTempFolder folder;
    AnsiString fileName;
    // The texts logged by the stores of the test, in order, without category and type. Several
    // tests check the exact number of entries.
    std::vector<AnsiString> logged;
};

// Starts with no file at all and follows the store through its first two saves, the second of
// which also produces the .scb backup.
TEST_F(ConfigTest, ANewStoreHoldsTheDefaultsAndAFreshFileAppearsWithTheFirstChange) {
    auto store = Store();
    TConfigServer settings = store->GetServer();
    EXPECT_EQ(settings.AuthorizedAddresses, std::vector<AnsiString>{"*"});
    EXPECT_TRUE(settings.BlockedAddresses.empty());
    EXPECT_EQ(settings.MaxConnections, 100);
    EXPECT_EQ(settings.ReceiveTimeout, 300);
    EXPECT_EQ(settings.DeadSessionInterval, 30);
    EXPECT_EQ(settings.DeadSessionExpires, 43200);
    EXPECT_EQ(settings.MaxDeadSessions, 64);
    // A missing file is no error: the defaults stay, nothing is logged, and reading does not
    // create the file.
    store->ReadFromFile();
    EXPECT_FALSE(std::filesystem::exists(fileName));
    AnsiString password, description;
    bool administrator = false;
    Word maximum = 0;
    // The administrator exists before anything was saved, so a new server can be logged in to. The
    // lookup uses "admin" although the name is stored as Admin.
    ASSERT_TRUE(store->GetUser("admin", password, description, administrator, maximum));
    EXPECT_EQ(password, "KQWelto");
    EXPECT_TRUE(administrator);
    EXPECT_TRUE(logged.empty());

    // This first change writes the file. There was no earlier file to keep, so no .scb appears
    // yet.
    ASSERT_TRUE(store->AddUser("Anna", "pw", "", false, 3));
    EXPECT_TRUE(std::filesystem::exists(fileName));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "server.scb"));
    // The bytes of the first save are kept for the comparison after the second one, when the
    // backup must hold exactly this content.
    std::string first = ReadFile(fileName);
    ASSERT_TRUE(store->ModifyUserPassword("ANNA", "pw2"));
    EXPECT_EQ(ReadFile(folder.Path() + "server.scb"), first);
    // Names compare without regard to case.
    EXPECT_FALSE(store->AddUser("anna", "x", "", false, 1));
    EXPECT_FALSE(store->AddUser("ADMIN", "x", "", false, 1));
}

// Covers the address, login, rights and connection limit checks against one store filled here.
TEST_F(ConfigTest, AnswersTheConnectionThreadsQuestions) {
    auto store = Store();
    store->ReadFromFile();
    bool failed = false;
    ASSERT_TRUE(store->AddDatabase("Main", "", "", failed));
    // The names and limits are chosen for the checks below: Anna may connect once, Nobody not at
    // all, and Anna matches two entries of Main, A* with rights 1 and her own with 15.
    store->AddUser("Anna", "Secret", "", false, 1);
    store->AddUser("Nobody", "x", "", false, 0);
    store->AddDatabaseUser("Main", "A*", 1);
    store->AddDatabaseUser("Main", "Anna", 15);

    struct TAddressCase {
        std::vector<AnsiString> Authorized, Blocked;
        AnsiString Address;
        bool Allowed;
    };
    const TAddressCase addresses[] = {
        {{"*"}, {}, "", true},
        {{"*"}, {"10.0.0.*"}, "10.0.0.7", false},
        {{"*"}, {"10.0.0.*"}, "10.0.1.7", true},
        {{}, {}, "127.0.0.1", false},
        {{"192.168.1.*"}, {}, "192.168.1.20", true},
        {{"*.5"}, {}, "10.0.0.5", true},
        {{"10.0.0.5"}, {}, "10.0.0.50", false},
    };
    for (const TAddressCase& c : addresses) {
        // Both lists are replaced for each row, so nothing from the row before can decide the
        // result.
        TConfigServer settings = store->GetServer();
        settings.AuthorizedAddresses = c.Authorized;
        settings.BlockedAddresses = c.Blocked;
        store->ModifyServer(settings);
        EXPECT_EQ(store->CheckIPAddress(c.Address), c.Allowed) << c.Address;
    }
    // User names compare without regard to case, passwords exactly.
    EXPECT_TRUE(store->LoginUser("ANNA", "Secret"));
    EXPECT_FALSE(store->LoginUser("Anna", "secret"));
    // Part of a name is not enough: Ann is unknown although Anna has that password.
    EXPECT_FALSE(store->LoginUser("Ann", "Secret"));
    // The first entry in sorted order that matches gives the rights: A* before Anna.
    EXPECT_EQ(store->GetDatabaseRights("Anna", "Main"), 1u);
    // The administrator has full rights without any entry, even for a database that does not
    // exist. Bob matches neither A* nor Anna and gets 0.
    EXPECT_EQ(store->GetDatabaseRights("Admin", "Nowhere"), AllDatabaseRights);
    EXPECT_EQ(store->GetDatabaseRights("Bob", "Main"), 0u);
    AnsiString directory;
    // Rights of 1 are enough for the database to be found for Anna. Bob has no rights there, so
    // the answer for him is false although Main exists.
    EXPECT_TRUE(store->CheckForDatabase("Anna", "Main", directory));
    EXPECT_FALSE(store->CheckForDatabase("Bob", "Main", directory));
    // A connection limit of 1 takes one count; 0 never any.
    EXPECT_TRUE(store->CheckUserMaxConnections("Anna"));
    // The call before took Anna's single place, so this one finds 1 of 1 in use. DisconnectUser
    // frees the place, and the next check takes it again under "anna": the count ignores letter
    // case.
    EXPECT_FALSE(store->CheckUserMaxConnections("Anna"));
    store->DisconnectUser("Anna");
    EXPECT_TRUE(store->CheckUserMaxConnections("anna"));
    EXPECT_FALSE(store->CheckUserMaxConnections("Nobody"));
}

// Checks that rights given to a deleted user do not pass to a later user of the same name.
TEST_F(ConfigTest, DeletingAUserTakesItsOwnEntriesAndLeavesThePatterns) {
    auto store = Store();
    store->ReadFromFile();
    bool failed = false;
    store->AddDatabase("Main", "", "", failed);
    store->AddProcedure("Tidy", "");
    store->AddUser("Zed", "pw", "", false, 5);
    store->AddDatabaseUser("Main", "Zed", 15);
    store->AddDatabaseUser("Main", "Z*", 1);
    store->AddProcedureUser("Tidy", "Zed", 1);
    // The user is deleted in another letter case than it was added with, and its entries must
    // still be found and removed.
    ASSERT_TRUE(store->DeleteUser("zed"));
    Cardinal rights = 0;
    // Entries that name Zed exactly are gone, for the database and for the procedure. Z* also
    // matched Zed but may serve other users, so it stays.
    EXPECT_FALSE(store->GetDatabaseUser("Main", "Zed", rights));
    EXPECT_TRUE(store->GetDatabaseUser("Main", "Z*", rights));
    EXPECT_FALSE(store->GetProcedureUser("Tidy", "Zed", rights));
    // A new user of the same name gets only what the patterns give.
    store->AddUser("Zed", "new", "", false, 5);
    // The new Zed gets 1 from Z* and not the 15 of the old entry. Tidy had no pattern entry, so
    // nothing gives access to it.
    EXPECT_EQ(store->GetDatabaseRights("Zed", "Main"), 1u);
    EXPECT_FALSE(store->CheckForProcedure("Zed", "Tidy"));
}

TEST_F(ConfigTest, DatabasesEventsAndSettingsFollowTheirRules) {
    auto store = Store();
    store->ReadFromFile();
    // It starts as true so that the first call must clear it. The flag tells two refusals apart: a
    // folder that cannot be made sets it, a duplicate name does not.
    bool failed = true;
    EXPECT_TRUE(store->AddDatabase("Empty", "", "", failed));
    EXPECT_FALSE(failed);
    // A plain file stands where a parent folder would be needed, so making the folder fails
    // whatever rights the test runs with.
    std::string blocker = folder.Path() + "file";
    std::ofstream(blocker) << "x";
    std::string before = ReadFile(fileName);
    EXPECT_FALSE(store->AddDatabase("Bad", "", blocker + "/sub", failed));
    EXPECT_TRUE(failed);
    // A refused database must not cause a save: the file is the same byte for byte.
    EXPECT_EQ(ReadFile(fileName), before);
    EXPECT_FALSE(store->AddDatabase("empty", "", "", failed));
    EXPECT_FALSE(failed);

    TConfigEvent event;
    event.Description = "nightly";
    event.Interval = 2;
    ASSERT_TRUE(store->AddEvent("Night", event));
    EXPECT_FALSE(store->AddEvent("NIGHT", event));
    // The last run has its own call. The event passed to ModifyEvent below does not carry this
    // value, yet 45000.5 must still be there afterwards.
    ASSERT_TRUE(store->ModifyEventLastRun("Night", 45000.5));
    event.Description = "changed";
    ASSERT_TRUE(store->ModifyEvent("Night", event));
    TConfigEvent read;
    ASSERT_TRUE(store->GetEvent("night", read));
    EXPECT_EQ(read.Description, "changed");
    EXPECT_EQ(read.LastRun, 45000.5);

    TConfigServer settings = store->GetServer();
    settings.AuthorizedAddresses = {"10.*", "11.*"};
    settings.BlockedAddresses = {"10.1.*"};
    store->ModifyServer(settings);
    // The second change must replace the lists and not add to them: 10.* and 11.* disappear, and
    // an empty blocked list clears the old entry.
    settings.AuthorizedAddresses = {"12.*"};
    settings.BlockedAddresses = {};
    store->ModifyServer(settings);
    EXPECT_EQ(store->GetServer().AuthorizedAddresses, std::vector<AnsiString>{"12.*"});
    EXPECT_TRUE(store->GetServer().BlockedAddresses.empty());
}

// Writes a filled configuration, has the script decode it, and then reads it with a second store,
// so both directions are checked on the same file.
TEST_F(ConfigTest, TheFileReadsBackAndMatchesTheIndependentReader) {
    {
        // The block ends the writing store before the script and the second store open the file.
        auto store = Store("Secret Key");
        store->ReadFromFile();
        bool failed = false;
        store->AddDatabase("Main", "Main data", folder.Path() + "main", failed);
        store->AddUser("Anna", "pw", "First", false, 2);
        store->AddDatabaseUser("Main", "A*", 1);
        store->AddDatabaseUser("Main", "Anna", 15);
        store->AddProcedure("Tidy", "Tidies");
        store->AddProcedureUser("Tidy", "*", 1);
        TConfigEvent event;
        event.Description = "nightly";
        event.RunType = rtDaily;
        event.Interval = 2;
        event.Days = {true, false, false, false, false, false, true};
        event.DayOfMonth = 3;
        event.DayOfWeek = 2;
        event.Months.fill(true);
        store->AddEvent("Nightly", event);
        // A password differing only in letter case leaves the key as it was.
        store->SetPassword("SECRET KEY");
        TConfigServer settings = store->GetServer();
        settings.BlockedAddresses = {"10.0.0.9"};
        settings.TempDirectory = "/tmp";
        // This is the last save and comes after the second SetPassword, so the script opening the
        // file with 'Secret Key' proves that the changed letter case made no difference to the
        // key.
        store->ModifyServer(settings);
    }
    int status = 0;
    std::string dump = RunPython("config-dump '" + fileName + "' 'Secret Key'", status);
    ASSERT_EQ(status, 0) << dump;
    // Untouched settings show their defaults, such as 100,300,30,43200,64. Entries are in sorted
    // order, A* before Anna. Of the event, the days 1000001 stand for the first and last day set,
    // followed by day of month 3, day of week 2 and twelve ones for the months.
    std::string expected =
        "version=42900\nauthorized=*\nblocked=10.0.0.9\ndeny=0\nsettings=100,300,30,43200,64\ntemp=/tmp\n"
        "user=Admin|Server Administrator|KQWelto|Default Administrator - For security reasons please remove after "
        "establishing existing users and administrators|1|100\n"
        "user=Anna||pw|First|0|2\n"
        "database=Main|Main data|" + ConvertSlashes(folder.Path() + "main") + "|A*:1,Anna:15\n"
        "procedure=Tidy|Tidies|*:1\n"
        "event=Nightly|nightly|2|0.0,0.0,0.0,0.0|02000100|1000001|3|2|111111111111|0.0\n";
    // The comparison covers the start of the dump, because the script prints more after the event,
    // such as the tail line looked for next.
    EXPECT_EQ(dump.substr(0, expected.size()), expected);
    // The compressed body keeps its last (length mod 8) bytes in clear; the reader agreed with that.
    EXPECT_NE(dump.find("tail="), std::string::npos);

    auto store = Store("Secret Key");
    store->ReadFromFile();
    // The list is shared by both stores, so being empty means that neither writing nor reading
    // logged a complaint.
    EXPECT_TRUE(logged.empty());
    // The result is 1 and not 15, so the order of the entries that decides the rights has survived
    // the file.
    EXPECT_EQ(store->GetDatabaseRights("Anna", "Main"), 1u);
    TConfigEvent event;
    ASSERT_TRUE(store->GetEvent("Nightly", event));
    EXPECT_EQ(event.Interval, 2);
    EXPECT_TRUE(event.Days[0] && !event.Days[1] && event.Days[6]);
}

// What a file of one version is expected to give once it is read.
struct TVersionCase {
    const char* Name;
    int Version;
    // The expected connection limit of Anna: 100 for the versions up to 40800 in the list below,
    // and 2, the written value, from 40900 on.
    Word AnnaLimit;
    // Whether the database description survives. Where it does not, it must read as blank.
    bool Descriptions;
    // Whether Anna may run the procedure Tidy after the file is read; false for 40400 alone.
    bool Procedures;
};

class ConfigVersions : public ConfigTest, public ::testing::WithParamInterface<TVersionCase> {};

// Files of older layouts, written by the independent writer, read with their missing parts defaulted and
// are written back in the current layout at the next change.
TEST_P(ConfigVersions, ReadWithTheirLayoutAndAreRewrittenInTheCurrentOne) {
    const TVersionCase& version = GetParam();
    int status = 0;
    // The script writes the file, so the old layout does not depend on the store's own writing
    // code.
    std::string output = RunPython("config-write '" + fileName + "' old-key " + std::to_string(version.Version), status);
    ASSERT_EQ(status, 0) << output;
    auto store = Store("old-key");
    store->ReadFromFile();
    // The message calls front() on failure alone, when there is at least one entry to show.
    ASSERT_TRUE(logged.empty()) << logged.front();
    AnsiString password, description;
    bool administrator = false;
    Word maximum = 0;
    ASSERT_TRUE(store->GetUser("Anna", password, description, administrator, maximum));
    EXPECT_EQ(password, "Secret1");
    EXPECT_EQ(maximum, version.AnnaLimit);
    AnsiString directory;
    ASSERT_TRUE(store->GetDatabase("Main", description, directory));
    EXPECT_EQ(description, version.Descriptions ? "Main data" : "");
    EXPECT_EQ(directory, "/srv/main");
    EXPECT_EQ(store->CheckForProcedure("Anna", "Tidy"), version.Procedures);
    TConfigServer settings = store->GetServer();
    EXPECT_EQ(settings.AuthorizedAddresses, (std::vector<AnsiString>{"127.0.0.1", "10.*"}));
    EXPECT_EQ(settings.ReceiveTimeout, 120);
    TConfigEvent event;
    ASSERT_TRUE(store->GetEvent("Nightly", event));
    // The last run comes through in each of the versions tested: day 45100 with .25, which is six
    // in the morning.
    EXPECT_EQ(event.LastRun, 45100.25);

    // Adding a user causes the save. The dump must then show the current version 42900, with
    // Anna's limit as it was read, be it given or defaulted.
    store->AddUser("Carl", "c", "", false, 1);
    std::string dump = RunPython("config-dump '" + fileName + "' old-key", status);
    ASSERT_EQ(status, 0) << dump;
    EXPECT_NE(dump.find("version=42900"), std::string::npos);
    EXPECT_NE(dump.find("user=Anna|Anna Example|Secret1|First user|0|" + std::to_string(version.AnnaLimit)),
              std::string::npos)
        << dump;
}

// The versions stand on both sides of each change: procedures between 40400 and 40500, limits
// between 40800 and 40900, descriptions between 40900 and 42200. The names become part of the test
// names, so they hold letters and digits.
INSTANTIATE_TEST_SUITE_P(Server, ConfigVersions,
                         ::testing::Values(TVersionCase{"V404", 40400, 100, false, false},
                                           TVersionCase{"V405", 40500, 100, false, true},
                                           TVersionCase{"V408", 40800, 100, false, true},
                                           TVersionCase{"V409", 40900, 2, false, true},
                                           TVersionCase{"V422", 42200, 2, true, true},
                                           TVersionCase{"V429", 42900, 2, true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A file that does not read (another password, a cut or scrambled body) is refused and left exactly as it
// is: nothing moved aside, and no later change of the store writes over it.
TEST_F(ConfigTest, AnUnreadableFileIsRefusedAndNeverOverwritten) {
    // One way to spoil a good file: Apply changes the bytes in place, and Password is the one the
    // reading store uses. The file itself is written with "secret".
    struct TDamage {
        const char* Name;
        std::function<void(std::string&)> Apply;
        AnsiString Password;
    };
    // The scrambled byte is the ninth from the end. At most seven bytes at the end stay in clear,
    // so the change hits the encrypted part. Five bytes cannot hold the eight-byte version number
    // the file starts with.
    const TDamage damages[] = {
        {"another password", [](std::string&) {}, "other"},
        {"cut short", [](std::string& bytes) { bytes.resize(bytes.size() / 2); }, "secret"},
        {"scrambled", [](std::string& bytes) { bytes[bytes.size() - 9] ^= 0x5A; }, "secret"},
        {"too short for a version", [](std::string& bytes) { bytes.resize(5); }, "secret"},
    };
    for (const TDamage& damage : damages) {
        SCOPED_TRACE(damage.Name);
        // Each row starts with an empty folder and an empty log, as the checks below count log
        // entries and expect no .scb file.
        std::filesystem::remove_all(folder.Path());
        std::filesystem::create_directories(folder.Path());
        logged.clear();
        {
            // A single change writes the file once, so no backup exists before the damage is done.
            auto store = Store();
            store->ReadFromFile();
            store->AddUser("Anna", "pw", "", false, 1);
        }
        std::string bytes = ReadFile(fileName);
        damage.Apply(bytes);
        // The stream is a temporary and closes at the end of this statement, so the damaged bytes
        // are on disk before the new store reads.
        std::ofstream(fileName, std::ios::binary) << bytes;
        auto store = Store(damage.Password);
        EXPECT_THROW(store->ReadFromFile(), EConfigurationUnreadable);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0], "Configuration file corrupted or invalid, server not started");
        AnsiString password, description;
        bool administrator = false;
        Word maximum = 0;
        // Nothing from the damaged file may remain in the store, not even a part that could still
        // be read.
        EXPECT_FALSE(store->GetUser("Anna", password, description, administrator, maximum));
        // The change would normally cause a save. After a refused read it must leave the file
        // alone and log a second message that says so.
        store->AddUser("Bob", "b", "", false, 1);
        EXPECT_EQ(ReadFile(fileName), bytes);
        EXPECT_FALSE(std::filesystem::exists(fileName + ".unreadable"));
        EXPECT_FALSE(std::filesystem::exists(EnsureFileExt(fileName, ".scf", ".scb")));
        ASSERT_EQ(logged.size(), 2u);
        EXPECT_NE(logged[1].find("could not be read and is kept as it is"), AnsiString::npos) << logged[1];
    }
}

// A failed save loses nothing: the old file stays readable and the change waits in the store for
// the next save.
TEST_F(ConfigTest, AFailedSaveKeepsTheChangeAndTheOldFile) {
    auto store = Store();
    store->ReadFromFile();
    store->AddUser("Anna", "pw", "", false, 1);
    std::string before = ReadFile(fileName);
    // A folder where the temporary file would go makes the save fail.
    std::filesystem::create_directory(fileName + ".tmp");
    store->AddUser("Bob", "b", "", false, 1);
    std::filesystem::remove(fileName + ".tmp");
    ASSERT_EQ(logged.size(), 1u);
    // rfind with position 0 tests whether the text starts with these words; what follows the dash
    // is left open because it depends on the cause.
    EXPECT_EQ(logged[0].rfind("Server could not save configuration file to disk - ", 0), 0u);
    EXPECT_EQ(ReadFile(fileName), before);
    // The store still counts as modified, since Bob is in memory but not in the file.
    EXPECT_TRUE(store->Modified());
    // The obstacle is gone, so this change saves the whole store, with Bob along with Carl.
    store->AddUser("Carl", "c", "", false, 1);
    // A separate store reads the file, because the first one would know Bob from memory and prove
    // nothing about the disk.
    auto again = Store();
    again->ReadFromFile();
    AnsiString password, description;
    bool administrator = false;
    Word maximum = 0;
    EXPECT_TRUE(again->GetUser("Bob", password, description, administrator, maximum));
}

// A file of the layout older than 4.00 (texts scrambled with seeds not known here) is refused for its
// version and left as it is.
TEST_F(ConfigTest, AFileOlderThanFourIsRefusedForItsVersion) {
    {
        auto store = Store();
        store->ReadFromFile();
        store->AddUser("Anna", "pw", "", false, 1);
    }
    std::string bytes = ReadFile(fileName);
    const Int64 legacy = 39900;
    // The file begins with its version as an eight-byte number. Only that is replaced, by 39900,
    // just below the 40000 of 4.00; the rest stays readable, so the refusal must come from the
    // version.
    std::memcpy(bytes.data(), &legacy, sizeof legacy);
    std::ofstream(fileName, std::ios::binary) << bytes;
    auto store = Store();
    // The exception is caught by hand because its text is checked too. Reaching ADD_FAILURE means
    // that the file was accepted.
    try {
        store->ReadFromFile();
        ADD_FAILURE() << "read";
    } catch (const EConfigurationUnreadable& e) {
        EXPECT_NE(std::string(e.what()).find("The configuration file's version is not supported"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(ReadFile(fileName), bytes);
}

} // namespace
} // namespace remote_test
