// The session and database components: session defaults, limits and live settings, names and automatic
// names, the databases a session makes for folder names, database names and folders, shared database
// objects, transactions over all or some tables, and the errors of misuse.

#include <functional>

#include "access_support.h"
#include "engine/access/remote_seam.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "platform/rtl/sysutils.h"

using namespace access_test;

namespace {

class SessionComponent : public TAccessTest {};

// The session is neither named nor opened, so the getters show what the constructor alone sets.
// The second half calls setters on the same inactive session, and each expected value depends on
// the calls before it.
TEST_F(SessionComponent, ANewSessionHasEveryDefaultAndLimitsItsTimings) {
    TVANTORSession s;
    // An exact match: when the engine's version string changes, this line has to change with it.
    EXPECT_EQ(s.EngineVersion(), "4.29 Build 4");
    EXPECT_FALSE(s.Active());
    EXPECT_FALSE(s.AutoSessionName());
    EXPECT_FALSE(s.ForceBufferFlush());
    EXPECT_TRUE(s.KeepConnections);
    EXPECT_EQ(s.LockRetryCount(), 15);
    EXPECT_EQ(s.LockWaitTime(), 100);
    EXPECT_EQ(s.LockProtocol(), lpPessimistic);
    EXPECT_EQ(s.PrivateDir(), "");
    EXPECT_EQ(s.ProgressSteps(), 20);
    EXPECT_EQ(s.SessionName(), "");
    EXPECT_FALSE(s.StrictChangeDetection());
    EXPECT_EQ(s.SessionType(), stLocal);
    EXPECT_FALSE(s.RemoteEncryption());
    EXPECT_EQ(s.RemoteEncryptionPassword(), "plumwickery");
    EXPECT_EQ(s.RemoteCompression(), 0);
    EXPECT_EQ(s.RemoteHost(), "");
    EXPECT_EQ(s.RemoteAddress(), "127.0.0.1");
    EXPECT_EQ(s.RemotePort(), 12005);
    EXPECT_EQ(s.RemoteService(), "");
    EXPECT_FALSE(s.RemoteTrace());
    EXPECT_EQ(s.RemoteUser(), "");
    EXPECT_EQ(s.RemotePassword(), "");
    EXPECT_EQ(s.RemoteTimeout(), 300);
    EXPECT_FALSE(s.RemotePing());
    EXPECT_EQ(s.RemotePingInterval(), 60);

    struct TCase {
        const char* name;
        std::function<void()> set;
        std::function<int()> get;
        int expected;
    };
    // The cases share one session, so their order counts: 101 steps must leave the default of 20,
    // which holds only while that case stands before the one that sets 100. Limits differ in kind:
    // a time-out of 10 is raised to 60 and a compression of 12 is lowered to 9, but 101 steps are
    // dropped, not cut to 100.
    const TCase cases[] = {
        {"time-out below 60", [&] { s.SetRemoteTimeout(10); }, [&] { return s.RemoteTimeout(); }, 60},
        {"time-out above 60", [&] { s.SetRemoteTimeout(90); }, [&] { return s.RemoteTimeout(); }, 90},
        {"ping interval below 30", [&] { s.SetRemotePingInterval(5); }, [&] { return s.RemotePingInterval(); }, 30},
        {"progress steps above 100 ignored", [&] { s.SetProgressSteps(101); }, [&] { return s.ProgressSteps(); }, 20},
        {"progress steps of 100", [&] { s.SetProgressSteps(100); }, [&] { return s.ProgressSteps(); }, 100},
        {"compression above 9 stored as 9", [&] { s.SetRemoteCompression(12); },
         [&] { return s.RemoteCompression(); }, 9},
        {"compression 5", [&] { s.SetRemoteCompression(5); }, [&] { return s.RemoteCompression(); }, 5},
    };
    for (const TCase& c : cases) {
        c.set();
        EXPECT_EQ(c.get(), c.expected) << c.name;
    }
}

// Settings are read back from the core session, not from the component, to show that a setter on
// an open session reaches the engine at once. The host and the session name are fixed while it is
// open.
TEST_F(SessionComponent, AnActiveSessionPassesLiveSettingsOnAndRefusesTheOthers) {
    TVANTORSession s;
    s.SetSessionName("Live");
    s.SetRemoteHost("server-a");
    s.Open();
    TDataSession* core = s.GetHandle();
    // No setter has run yet: 100 is the component's default, handed to the core session by Open.
    EXPECT_EQ(core->LockWait(), 100);
    s.SetLockWaitTime(250);
    s.SetLockRetryCount(3);
    s.SetLockProtocol(lpOptimistic);
    s.SetStrictChangeDetection(true);
    s.SetProgressSteps(10);
    EXPECT_EQ(core->LockWait(), 250);
    EXPECT_EQ(core->LockRetries(), 3);
    EXPECT_EQ(core->LockProtocol(), lpOptimistic);
    EXPECT_TRUE(core->StrictChangeDetection());
    EXPECT_EQ(core->GetProgressPercent(), 10);
    EXPECT_EQ(ErrorText([&] { s.SetRemoteHost("server-b"); }), "Cannot perform this operation on an active session");
    // A refused setter must leave the old value in place, not store the new one and then raise.
    EXPECT_EQ(s.RemoteHost(), "server-a");
    EXPECT_EQ(ErrorText([&] { s.SetSessionName("Other"); }), "Cannot perform this operation on an active session");
    // Two components of one name never share a core session name.
    EXPECT_NE(core->SessionName, "Live");
    // With a start position of 0, rfind can match only at the very beginning, so this tests for
    // the prefix and leaves the part after the underscore open.
    EXPECT_EQ(core->SessionName.rfind("Live_", 0), 0u);
}

TEST_F(SessionComponent, NamesAreUniqueAndRequired) {
    TVANTORSession first, second, unnamed;
    first.SetSessionName("Shared");
    // Names are compared without regard to case, so "SHARED" collides with "Shared"; the message
    // quotes the name as it was asked for.
    EXPECT_EQ(ErrorText([&] { second.SetSessionName("SHARED"); }), "Session name 'SHARED' already exists");
    EXPECT_EQ(second.SessionName(), "");
    EXPECT_EQ(ErrorText([&] { unnamed.Open(); }), "Session name is missing");
    EXPECT_FALSE(unnamed.Active());
    // Passwords need a running session, so the call raises here and does not open the session by
    // itself.
    EXPECT_EQ(ErrorText([&] { unnamed.AddPassword("x"); }), "Cannot perform this operation on an inactive session");
}

// The session and the table get the same owner, and the automatic name reaches the table through
// that tie: nothing here sets the table's session name.
TEST_F(SessionComponent, AnAutomaticNameComesFromTheComponentNameAndTheSessionNumber) {
    TComponent owner;
    auto* session = new TVANTORSession(&owner);
    session->SetName("DSession");
    auto* table = new TVANTORTable(&owner);
    session->SetAutoSessionName(true);
    // "DSession_" has nine characters, so substr(9) leaves just the number. It is read back
    // because its value is not fixed; with another component name the 9 must change too.
    const int number = std::stoi(session->SessionName().substr(9));
    EXPECT_EQ(session->SessionName(), "DSession_" + std::to_string(number));
    EXPECT_EQ(table->SessionName(), session->SessionName());
    EXPECT_EQ(ErrorText([&] { session->SetSessionName("Manual"); }),
              "Cannot perform this operation on the active auto-session");
    // One owner takes one auto-session: the constructor itself raises, so no second object comes
    // into being.
    EXPECT_EQ(ErrorText([&] { new TVANTORSession(&owner); }), "This auto-session already exists");
    // Renaming the component replaces the part before the underscore and keeps the number.
    session->SetName("Renamed");
    EXPECT_EQ(session->SessionName(), "Renamed_" + std::to_string(number));
    auto* later = new TVANTORTable(&owner);
    // The insert notice is sent by hand, so the check does not rest on the table's constructor
    // having sent it.
    session->Notification(later, opInsert);
    EXPECT_EQ(later->SessionName(), session->SessionName());
}

TEST_F(SessionComponent, ARemoteSessionWithoutADatabaseServerStaysInactive) {
    TVANTORSession s;
    s.SetSessionName("Far");
    s.SetSessionType(stRemote);
    s.SetRemoteAddress("127.0.0.1");
    // Port 1 of the local machine is expected to have no listener, so the connection fails without
    // any outside network.
    s.SetRemotePort(1);
    EXPECT_EQ(EngineCode([&] { s.Open(); }), 11280);
    EXPECT_FALSE(s.Active());
}

TEST_F(SessionComponent, AFolderNameGivesATemporaryDatabase) {
    CreateTable("people", PeopleStructure());
    TVANTORSession s;
    s.SetSessionName("Folders");
    // Switched off before the first call, so that the database made for the folder is freed once
    // the table names are read. The session is named but not opened; GetTableNames has to work all
    // the same.
    s.KeepConnections = false;
    TStringList names;
    s.GetTableNames(folder.Path(), names);
    EXPECT_EQ(names.Count(), 1);
    EXPECT_TRUE(SameText(names[0], "people"));
    EXPECT_EQ(s.GetDatabaseCount(), 0); // freed again afterwards

    s.KeepConnections = true;
    // Opens are counted: the second call for the same folder returns the same object and takes the
    // count from 1 to 2, so two closes are needed to bring it back to unused.
    TVANTORDatabase* database = s.OpenDatabase(folder.Path());
    EXPECT_TRUE(database->Temporary());
    EXPECT_TRUE(database->Connected());
    EXPECT_EQ(database->UseCount(), 1);
    EXPECT_EQ(s.OpenDatabase(folder.Path()), database);
    EXPECT_EQ(database->UseCount(), 2);
    s.CloseDatabase(database);
    s.CloseDatabase(database);
    EXPECT_EQ(s.GetDatabaseCount(), 1); // kept: the session keeps its connections
    // The list still holds "people" from the earlier call, so a count of 0 also shows that it is
    // emptied before being filled.
    s.GetDatabaseNames(names);
    EXPECT_EQ(names.Count(), 0); // temporary databases are not listed
    // Both opens have been given back by now, so the kept database is unused and can be freed.
    s.DropConnections();
    EXPECT_EQ(s.GetDatabaseCount(), 0);
}

TEST_F(SessionComponent, ATableNamedByItsPathUsesATemporaryDatabase) {
    CreateTable("people", PeopleStructure());
    TVANTORTable table;
    // The path is split at its last separator into database and table name. This relies on the
    // folder's path ending in a separator; without one, its last part and "people" would run
    // together.
    table.SetTableName(folder.Path() + "people");
    AnsiString expectedFolder = folder.Path();
    // The component keeps folder names with backslashes, whatever separator the caller used, so
    // the expected text is converted first.
    std::replace(expectedFolder.begin(), expectedFolder.end(), '/', '\\');
    EXPECT_EQ(table.DatabaseName(), expectedFolder);
    EXPECT_EQ(table.TableName(), "people");
    table.Open();
    AddPerson(table, 1, "A", 1);
    EXPECT_EQ(table.RecordCount(), 1);
    ASSERT_NE(table.Database(), nullptr);
    EXPECT_TRUE(table.Database()->Temporary());
    table.Close();
    // Closing the only table that used the temporary database also clears the table's link to it.
    EXPECT_EQ(table.Database(), nullptr);
}

class DatabaseComponent : public TAccessTest {};

TEST_F(DatabaseComponent, NamesAndFolders) {
    TVANTORDatabase d;
    // Forward slashes turn into backslashes and the separators at the end are dropped, both of
    // them here.
    d.SetDirectory("/data/school\\\\");
    EXPECT_EQ(d.Directory(), "\\data\\school");
    d.SetRemoteDatabase("\\\\Diaries\\");
    EXPECT_EQ(d.RemoteDatabase(), "Diaries");
    // A database name may not look like a folder. The message shows the name after its slashes
    // were converted.
    EXPECT_EQ(ErrorText([&] { d.SetDatabaseName("/data/school"); }), "Database name '\\data\\school' is not valid");
    EXPECT_EQ(ErrorText([&] { d.SetDatabaseName(database->DatabaseName()); }),
              "Database name '" + database->DatabaseName() + "' already exists");
    // Both names tried above were refused and not stored, so Open stops at the missing name
    // although a folder is set.
    EXPECT_EQ(ErrorText([&] { d.Open(); }), "Database name is missing");
    EXPECT_EQ(ErrorText([&] { database->SetDirectory("/elsewhere"); }),
              "Cannot perform this operation on an open database");
    EXPECT_EQ(ErrorText([&] { database->SetKeepTablesOpen(true); }),
              "Cannot perform this operation on an open database");
    TVANTORDatabase strayed;
    strayed.SetDatabaseName("Strayed");
    // An unknown session name is accepted when set; it is looked up, and refused, only when the
    // database opens.
    strayed.SetSessionName("NoSuchSession");
    EXPECT_EQ(ErrorText([&] { strayed.Open(); }), "Session name 'NoSuchSession' is not valid");
}

TEST_F(DatabaseComponent, AnUnusedTemporaryDatabaseGivesWayToANamedOne) {
    TVANTORDatabase* temporary = Session()->OpenDatabase("Memory");
    Session()->CloseDatabase(temporary);
    // Copied now, because the temporary database is freed further down and cannot be asked for its
    // name then.
    AnsiString name = temporary->DatabaseName();
    EXPECT_EQ(ErrorText([&] {
                  // This open makes the temporary database busy again, which is why the clashing
                  // name is refused instead of replacing it. The lambda ends by the error, so the
                  // open is given back by the CloseDatabase that follows the check.
                  TVANTORDatabase* busy = Session()->OpenDatabase("Memory");
                  EXPECT_EQ(busy, temporary);
                  TVANTORDatabase clash;
                  clash.SetDatabaseName("MEMORY");
              }),
              "Database name 'MEMORY' already exists");
    Session()->CloseDatabase(temporary);
    // The count includes the unused temporary database. It goes and the named one comes, so the
    // number stays the same below.
    const int before = Session()->GetDatabaseCount();
    {
        TVANTORDatabase named;
        named.SetDatabaseName(name); // the temporary one of that name is freed
        EXPECT_EQ(Session()->FindDatabase(name), &named);
        EXPECT_EQ(Session()->GetDatabaseCount(), before);
    }
}

TEST_F(DatabaseComponent, TwoComponentsOnOneFolderShareTheEngineDatabase) {
    TVANTORTable& people = OpenPeople();
    AddPerson(people, 1, "A", 1);
    TVANTORDatabase second;
    second.SetDatabaseName("SecondView");
    second.SetDirectory(folder.Path());
    second.Open();
    // Two components with different names but one folder hold the same core database.
    EXPECT_EQ(second.Handle(), database->Handle());
    second.Close();
    EXPECT_TRUE(database->Connected());
    // Adding a record after the second component has closed shows that the shared core database is
    // still usable through the first.
    AddPerson(people, 2, "B", 2);
    EXPECT_EQ(people.RecordCount(), 2);
    // Closing the database closes the datasets that use it.
    database->Close();
    EXPECT_FALSE(people.Active());
}

TEST_F(DatabaseComponent, TransactionsOverAllOrSomeTables) {
    CreateTable("a", PeopleStructure());
    CreateTable("b", PeopleStructure());
    CreateTable("c", PeopleStructure());
    TVANTORTable& a = NewTable("a");
    a.Open();
    EXPECT_EQ(ErrorText([&] { database->Commit(); }), "Database '" + database->DatabaseName() + "' has no active transaction");
    // Table "c" is left out, so the list is smaller than the database and the transaction counts
    // as restricted; the one started without a list below does not.
    database->StartTransaction({"a", "b"});
    EXPECT_TRUE(database->GetInTransaction());
    EXPECT_TRUE(database->Handle()->Restricted());
    EXPECT_EQ(database->Handle()->TransactionTables().size(), 2u);
    EXPECT_EQ(ErrorText([&] { database->StartTransaction(); }),
              "Database '" + database->DatabaseName() + "' already has an active transaction");
    // Added inside the transaction, so the rollback must take it away again; after the refresh the
    // table is empty.
    AddPerson(a, 1, "Rolled back", 1);
    database->Rollback();
    EXPECT_FALSE(database->GetInTransaction());
    a.Refresh();
    EXPECT_EQ(a.RecordCount(), 0);

    database->StartTransaction();
    EXPECT_FALSE(database->Handle()->Restricted());
    AddPerson(a, 2, "Kept", 2);
    // The table reports the transaction that was started on the database component, so both look
    // at the same state.
    EXPECT_TRUE(a.PSInTransaction());
    database->Commit(false);
    a.Refresh();
    EXPECT_EQ(IDs(a), std::vector<int>{2});

    a.PSStartTransaction();
    AddPerson(a, 3, "Provider", 3);
    // Passing false undoes the work: record 3 is gone after the refresh and only record 2,
    // committed before, remains.
    a.PSEndTransaction(false);
    a.Refresh();
    EXPECT_EQ(IDs(a), std::vector<int>{2});
    database->Close();
    EXPECT_EQ(ErrorText([&] { database->StartTransaction(); }), "Cannot perform this operation on a closed database");
    EXPECT_FALSE(database->GetInTransaction());
}

TEST_F(DatabaseComponent, ABackupIsDescribedAndRestoredWithItsEvents) {
    TVANTORTable& people = OpenPeople();
    for (int i = 1; i <= 3; ++i)
        AddPerson(people, i, "P" + std::to_string(i), i);
    people.Close();
    const AnsiString file = folder.Path() + "/people.bkp";
    std::vector<AnsiString> steps, log;
    database->OnBackupProgress = [&](TObject* sender, const AnsiString& step, Word) {
        EXPECT_EQ(sender, database.get());
        steps.push_back(step);
    };
    database->OnBackupLog = [&](TObject*, const AnsiString& line) { log.push_back(line); };
    // The description and table list given here are what BackupInfo must read back from the file.
    ASSERT_TRUE(database->Backup(file, "before the change", 6, {"people"}));
    EXPECT_FALSE(steps.empty());

    TStringList tables;
    AnsiString description;
    // Starts at 0, so a later value above 0 shows that BackupInfo filled it in.
    TDateTime when = 0;
    ASSERT_TRUE(database->BackupInfo(file, description, when, tables));
    EXPECT_EQ(description, "before the change");
    EXPECT_GT(when, 0);
    ASSERT_EQ(tables.Count(), 1);
    EXPECT_TRUE(SameText(tables.Strings(0), "people"));
    // A file that is not there gives false, not an error; a closed database, tried at the end,
    // raises instead.
    EXPECT_FALSE(database->BackupInfo(folder.Path() + "/missing.bkp", description, when, tables));

    people.Open();
    people.First();
    // Removes ID 1, so the final list of 1, 2, 3 can only come from the restore.
    people.Delete();
    people.Close();
    int restoreSteps = 0;
    database->OnRestoreProgress = [&](TObject*, const AnsiString&, Word) { ++restoreSteps; };
    ASSERT_TRUE(database->Restore(file, {"people"}));
    EXPECT_GT(restoreSteps, 0);
    people.Open();
    EXPECT_EQ(IDs(people), (std::vector<int>{1, 2, 3}));
    people.Close();

    database->Close();
    EXPECT_EQ(ErrorText([&] { database->Restore(file, {}); }), "Cannot perform this operation on a closed database");
    EXPECT_EQ(ErrorText([&] { database->Backup(file, "", 0, {}); }), "Cannot perform this operation on a closed database");
}

TEST_F(DatabaseComponent, AFreedSessionSendsItsDatabasesBackToTheDefaultSession) {
    // Held by pointer so that it can be destroyed while the database component that uses it is
    // still alive and open.
    auto session = std::make_unique<TVANTORSession>();
    session->SetSessionName("ShortLived");
    TVANTORDatabase d;
    d.SetSessionName("ShortLived");
    d.SetDatabaseName("Moving");
    d.SetDirectory(folder.Path());
    d.Open();
    EXPECT_EQ(d.Session(), session.get());
    session.reset();
    EXPECT_EQ(d.Session(), Session());
    EXPECT_FALSE(d.Connected());
    // An empty session name stands for the default session, so this agrees with the Session()
    // check above.
    EXPECT_EQ(d.SessionName(), "");
    // The database name and the folder outlive the move, so it can be opened again without being
    // set up anew.
    d.Open();
    EXPECT_TRUE(d.Connected());
}

} // namespace

namespace {

// An encrypted table opens only with its password: the session's OnPassword handler may supply it.
TEST_F(SessionComponent, OnPasswordSuppliesAMissingTablePassword) {
    TTableStructure structure = PeopleStructure();
    structure.Encrypted = true;
    structure.Password = "secret";
    CreateTable("locked", structure);
    TVANTORTable& table = NewTable("locked");
    // Starts without known passwords, so the first open must fail; no handler is set yet, and the
    // engine's error comes straight out.
    Session()->RemoveAllPasswords();
    EXPECT_EQ(EngineCode([&] { table.Open(); }), VANTOR_NOTSUFFTABLERIGHTS);
    int asked = 0;
    Session()->OnPassword = [&](TObject* sender, bool& continueAsking) {
        ++asked;
        EXPECT_EQ(sender, Session());
        Session()->AddPassword("secret");
        // True makes the open try again with the password just added. The count of 1 below shows
        // that a right password ends the asking.
        continueAsking = true;
    };
    table.Open();
    // The handler holds a reference to a local variable of this test, so it is taken off the
    // session before the test ends.
    Session()->OnPassword = nullptr;
    EXPECT_EQ(asked, 1);
    AddPerson(table, 1, "hidden", 1);
    table.Close();
    table.Open(); // the session keeps the password
    EXPECT_EQ(table.RecordCount(), 1);
    table.Close();
    Session()->RemoveAllPasswords();
}

// Values read from a component stream take effect when loading ends.
TEST_F(SessionComponent, StreamedActiveValuesApplyWhenLoaded) {
    TVANTORSession session;
    session.SetSessionName("Streamed");
    TVANTORDatabase streamedDatabase;
    TVANTORTable table;
    // The list type is spelled out because three pointers to different classes give the compiler
    // no common type to deduce.
    for (TComponent* c : std::initializer_list<TComponent*>{&session, &streamedDatabase, &table})
        c->SetLoading(true);
    // While loading, the active and connected values are only remembered; the three checks before
    // Loaded show that nothing has opened.
    session.SetActive(true);
    streamedDatabase.SetSessionName("Streamed");
    streamedDatabase.SetDatabaseName("StreamedData");
    streamedDatabase.SetDirectory(folder.Path());
    streamedDatabase.SetConnected(true);
    CreateTable("people", PeopleStructure());
    table.SetSessionName("Streamed");
    table.SetDatabaseName("StreamedData");
    table.SetTableName("people");
    table.SetActive(true);
    EXPECT_FALSE(session.Active());
    EXPECT_FALSE(streamedDatabase.Connected());
    EXPECT_FALSE(table.Active());
    // Session, database, table: each is opened after the one it names, so it finds that one
    // already running.
    session.Loaded();
    streamedDatabase.Loaded();
    table.Loaded();
    EXPECT_TRUE(session.Active());
    EXPECT_TRUE(streamedDatabase.Connected());
    EXPECT_EQ(streamedDatabase.Session(), &session);
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(table.Database(), &streamedDatabase);
}

// A session component may adopt a core session made elsewhere and lets it go again without freeing it.
TEST_F(SessionComponent, AnAdoptedCoreSessionIsOnlyLetGo) {
    TDataSession* core = nullptr;
    Engine()->SetActive(true);
    Engine()->Core().StartDataSession(core);
    ASSERT_NE(core, nullptr);
    core->SessionName = "Adopted";
    // Differs from the default of 100, so the wrapper can show 321 only by taking it from the core
    // session.
    core->SetLockWait(321);
    {
        TVANTORSession wrapper;
        // Setting the handle makes the component active without a call to Open and takes over the
        // core session's name and lock wait.
        wrapper.SetHandle(core);
        EXPECT_TRUE(wrapper.Active());
        EXPECT_EQ(wrapper.SessionName(), "Adopted");
        EXPECT_EQ(wrapper.LockWaitTime(), 321);
        wrapper.Close();
        EXPECT_FALSE(wrapper.Active());
    }
    // Still registered with the engine: freeing it is its maker's business.
    const auto& sessions = Engine()->Core().DataSessions();
    // The wrapper has been both closed and destroyed by now, so neither step may free the core
    // session. Only the pointer is compared, which is sound even if the object were gone.
    EXPECT_NE(std::find(sessions.begin(), sessions.end(), core), sessions.end());
    Engine()->Core().CloseDataSession(core);
}

} // namespace
