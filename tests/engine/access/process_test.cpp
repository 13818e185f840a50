// Two processes on one table through the components: a pessimistic edit lock refuses the other editor
// through OnEditError until it is released (then a retry succeeds), an edit of a record changed by the
// other process fails with 8708, appends show after Refresh, semaphores, table locks and a restricted
// transaction. The second process is this test program started again with a scenario name, so that it
// begins with an engine of its own and shares no file or lock with the first.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "access_support.h"
#include "engine/access/vantor_query.h"

using namespace access_test;

namespace {

// One byte each way between the two processes.
struct TPipeEnds {
    int Read = -1;
    int Write = -1;
    void Send(char c) const { (void)!::write(Write, &c, 1); }
    char Receive() const {
        char c = 0;
        return ::read(Read, &c, 1) == 1 ? c : 0;
    }
};

// The child's side of a scenario: the folder's people table open, the pipe to the parent.
using TScenario = std::function<int(TVANTORTable& people, const TPipeEnds& parent)>;

int Code(const std::function<void()>& action) {
    return EngineCode(action);
}

void Add(TVANTORTable& table, int id) {
    table.Append();
    table.FieldByName("ID")->SetAsInteger(id);
    table.FieldByName("Name")->SetAsString("person" + std::to_string(id));
    table.Post();
}

const std::map<std::string, TScenario>& Scenarios() {
    static const std::map<std::string, TScenario> scenarios = {
        // Edits record 3, which the parent holds; the error event hears of the lock, tells the parent and
        // retries once the parent released it.
        {"edit-retry",
         [](TVANTORTable& people, const TPipeEnds& parent) {
             people.Locate("ID", Variant(3), {});
             Word seen = 0;
             int calls = 0;
             people.OnEditError = [&](TDataSet*, EDatabaseError& e, TDataAction& action) {
                 ++calls;
                 if (auto* engineError = dynamic_cast<EVANTOREngineError*>(&e)) seen = engineError->ErrorCode();
                 parent.Send('L');
                 parent.Receive(); // released
                 action = daRetry;
             };
             parent.Send('r');
             parent.Receive(); // the parent holds the record
             people.Edit();
             people.FieldByName("Name")->SetAsString("child");
             people.Post();
             return calls == 1 && seen != 0 ? 1 : 2;
         }},
        // Reads record 3, lets the parent change it, then edits it.
        {"changed-elsewhere",
         [](TVANTORTable& people, const TPipeEnds& parent) {
             people.Locate("ID", Variant(3), {});
             parent.Send('r');
             parent.Receive(); // changed
             int code = Code([&] { people.Edit(); });
             bool browsing = people.State() == dsBrowse;
             people.Refresh();
             people.Edit(); // the record as it is now
             people.Post();
             return code == VANTOR_KEYORRECDELETED && browsing ? 1 : 2;
         }},
        // Renames record 3 (adds "!" to its name) when the parent asks.
        {"rename-3",
         [](TVANTORTable& people, const TPipeEnds& parent) {
             parent.Send('r');
             parent.Receive();
             people.Locate("ID", Variant(3), {});
             people.Edit();
             people.FieldByName("Name")->SetAsString(people.FieldByName("Name")->AsString() + "!");
             people.Post();
             parent.Send('d');
             return 1;
         }},
        {"refresh",
         [](TVANTORTable& people, const TPipeEnds& parent) {
             int before = people.RecordCount();
             parent.Send('r');
             parent.Receive(); // appended
             people.Refresh();
             people.Last();
             return (before == 10 ? 1 : 0) + (people.RecordCount() == 11 ? 2 : 0) +
                    (people.FieldByName("ID")->AsInteger() == 11 ? 4 : 0);
         }},
        // Appends record 11, renames record 3 and deletes record 5 between the parent's lookups.
        {"point-writer",
         [](TVANTORTable& people, const TPipeEnds& parent) {
             parent.Send('r');
             parent.Receive(); // the parent's first lookups are done
             Add(people, 11);
             people.Locate("ID", Variant(3), {});
             people.Edit();
             people.FieldByName("Name")->SetAsString("renamed");
             people.Post();
             people.Locate("ID", Variant(5), {});
             people.Delete();
             parent.Send('w');
             return 1;
         }},
        {"semaphore",
         [](TVANTORTable& people, const TPipeEnds& parent) {
             parent.Send('r');
             parent.Receive(); // the parent holds semaphore 5
             bool whileHeld = people.LockSemaphore(5);
             bool other = people.LockSemaphore(6);
             parent.Send('t');
             parent.Receive(); // released
             bool afterwards = people.LockSemaphore(5);
             return (whileHeld ? 0 : 1) + (other ? 2 : 0) + (afterwards ? 4 : 0);
         }},
        {"table-lock",
         [](TVANTORTable& people, const TPipeEnds& parent) {
             parent.Send('r');
             parent.Receive(); // the parent locks the table
             bool seenLocked = people.TableIsLocked() == false; // this component holds no lock
             int refused = Code([&] { people.LockTable(); });
             parent.Send('t');
             parent.Receive(); // unlocked
             people.LockTable();
             bool mine = people.TableIsLocked();
             people.UnlockTable();
             return (refused != 0 ? 1 : 0) + (seenLocked ? 2 : 0) + (mine ? 4 : 0);
         }},
        // The parent's transaction covers the people table only: this process appends to the other table
        // at once and sees the parent's people only after the commit.
        {"restricted",
         [](TVANTORTable& people, const TPipeEnds& parent) {
             TVANTORTable others;
             others.SetDatabaseName(people.DatabaseName());
             others.SetTableName("others");
             others.Open();
             parent.Send('r');
             parent.Receive(); // the parent's transaction has appended person 11
             Add(others, 1);
             people.Refresh();
             int during = people.RecordCount();
             parent.Send('t');
             parent.Receive(); // committed
             people.Refresh();
             return (during == 10 ? 1 : 0) + (people.RecordCount() == 11 ? 2 : 0) + (others.RecordCount() == 1 ? 4 : 0);
         }},
    };
    return scenarios;
}

// When this program is started as the second process, the scenario runs here, before the tests.
int RunChildScenario() {
    const char* scenario = std::getenv("TARVELIX_ACCESS_CHILD");
    if (!scenario) return 0;
    int code = 90;
    try {
        ConfigureEngine();
        TPipeEnds parent{std::atoi(std::getenv("TARVELIX_ACCESS_READ")), std::atoi(std::getenv("TARVELIX_ACCESS_WRITE"))};
        TVANTORDatabase database;
        database.SetDatabaseName("Child");
        database.SetDirectory(std::getenv("TARVELIX_ACCESS_FOLDER"));
        database.Open();
        TVANTORTable people;
        people.SetDatabaseName("Child");
        people.SetTableName("people");
        people.Open();
        code = Scenarios().at(scenario)(people, parent);
    } catch (const EVANTOREngineError& e) {
        code = 100 + e.ErrorCode() % 100;
    } catch (...) {
        code = 98;
    }
    std::_Exit(code);
}
const int kChildRun = RunChildScenario();

class TChildProcess {
public:
    TChildProcess(const std::string& scenario, const std::string& folder) {
        int toChild[2], toParent[2];
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) std::abort();
        fPid = ::fork();
        if (fPid == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            ::setenv("TARVELIX_ACCESS_CHILD", scenario.c_str(), 1);
            ::setenv("TARVELIX_ACCESS_FOLDER", folder.c_str(), 1);
            ::setenv("TARVELIX_ACCESS_READ", std::to_string(toChild[0]).c_str(), 1);
            ::setenv("TARVELIX_ACCESS_WRITE", std::to_string(toParent[1]).c_str(), 1);
            ::execl("/proc/self/exe", "/proc/self/exe", static_cast<char*>(nullptr));
            ::_exit(97);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        fChannel = {toParent[0], toChild[1]};
    }
    ~TChildProcess() {
        ::close(fChannel.Read);
        ::close(fChannel.Write);
        if (fPid > 0 && !fWaited) Wait();
    }
    void Send(char c) const { fChannel.Send(c); }
    char Receive() const { return fChannel.Receive(); }
    int Wait() {
        int status = 0;
        ::waitpid(fPid, &status, 0);
        fWaited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t fPid = -1;
    TPipeEnds fChannel;
    bool fWaited = false;
};

class TwoProcesses : public TAccessTest {
protected:
    void SetUp() override {
        TAccessTest::SetUp();
        people = &OpenPeople();
        for (int i = 1; i <= 10; ++i)
            Add(*people, i);
    }
    TVANTORTable* people = nullptr;
};

TEST_F(TwoProcesses, ALockedRecordReachesOnEditErrorAndARetrySucceeds) {
    TChildProcess child("edit-retry", folder.Path());
    ASSERT_EQ(child.Receive(), 'r');
    people->Locate("ID", Variant(3), {});
    people->Edit();
    child.Send('g');
    ASSERT_EQ(child.Receive(), 'L'); // the child's edit was refused
    people->Cancel();                // releases the record
    child.Send('g');
    EXPECT_EQ(child.Wait(), 1);
    people->Refresh();
    people->Locate("ID", Variant(3), {});
    EXPECT_EQ(people->FieldByName("Name")->AsString(), "child");
}

TEST_F(TwoProcesses, AnEditOfARecordChangedElsewhereFails) {
    TChildProcess child("changed-elsewhere", folder.Path());
    ASSERT_EQ(child.Receive(), 'r');
    people->Locate("ID", Variant(3), {});
    people->Edit();
    people->FieldByName("Name")->SetAsString("parent");
    people->Post();
    child.Send('g');
    EXPECT_EQ(child.Wait(), 1);
}

TEST_F(TwoProcesses, ACachedChangeOfARecordChangedElsewhereReachesOnCachedUpdateError) {
    // Without a handler the engine's 8708 propagates; a handler hears of it and skips the change.
    for (bool handled : {false, true}) {
        SCOPED_TRACE(handled);
        people->BeginCachedUpdates();
        people->Locate("ID", Variant(3), {});
        people->Edit();
        people->FieldByName("Name")->SetAsString("cached");
        people->Post();
        TChildProcess child("rename-3", folder.Path());
        ASSERT_EQ(child.Receive(), 'r');
        child.Send('g');
        ASSERT_EQ(child.Receive(), 'd');
        EXPECT_EQ(child.Wait(), 1);
        Word seen = 0;
        TUpdateType seenType = utInsert;
        if (handled)
            people->OnCachedUpdateError = [&](TObject*, TVANTORRecord& record, const std::exception& error,
                                              TUpdateType type, TUpdateAction& action) {
                if (auto* engineError = dynamic_cast<const EVANTOREngineError*>(&error))
                    seen = engineError->ErrorCode();
                seenType = type;
                EXPECT_EQ(record.GetFieldValue("Name").AsString(), "cached");
                action = uaSkip;
            };
        const Word raised = Code([&] { people->ApplyCachedUpdates(); });
        EXPECT_EQ(raised, handled ? 0 : VANTOR_KEYORRECDELETED);
        if (handled) {
            EXPECT_EQ(seen, VANTOR_KEYORRECDELETED);
            EXPECT_EQ(seenType, utUpdate);
        }
        EXPECT_FALSE(people->CachingUpdates());
        people->Refresh();
        people->Locate("ID", Variant(3), {});
        EXPECT_EQ(people->FieldByName("Name")->AsString(), handled ? "person3!!" : "person3!")
            << "the other process's change stands";
        people->OnCachedUpdateError = nullptr;
    }
}

TEST_F(TwoProcesses, AppendsShowAfterRefresh) {
    TChildProcess child("refresh", folder.Path());
    ASSERT_EQ(child.Receive(), 'r');
    Add(*people, 11);
    child.Send('g');
    EXPECT_EQ(child.Wait(), 1 + 2 + 4);
}

// A prepared point query run again sees what another program wrote to the table since its last run.
TEST_F(TwoProcesses, APreparedPointQuerySeesAnotherProgramsChanges) {
    TVANTORQuery query;
    query.SetDatabaseName(database->DatabaseName());
    query.SetSQLText("SELECT Name FROM people WHERE ID = :id");
    query.Prepare();
    auto lookup = [&](int id) {
        query.ParamByName("id")->SetAsInteger(id);
        query.Open();
        AnsiString shown = query.Eof() ? "-" : query.Fields(0)->AsString();
        query.Close();
        return shown;
    };
    TChildProcess child("point-writer", folder.Path());
    ASSERT_EQ(child.Receive(), 'r');
    EXPECT_EQ(lookup(3), "person3");
    EXPECT_EQ(lookup(5), "person5");
    EXPECT_EQ(lookup(11), "-");
    child.Send('g');
    ASSERT_EQ(child.Receive(), 'w');
    EXPECT_EQ(lookup(3), "renamed");
    EXPECT_EQ(lookup(5), "-");
    EXPECT_EQ(lookup(11), "person11");
    EXPECT_EQ(lookup(4), "person4");
    EXPECT_EQ(child.Wait(), 1);
}

TEST_F(TwoProcesses, SemaphoresAndTableLocks) {
    {
        TChildProcess child("semaphore", folder.Path());
        ASSERT_EQ(child.Receive(), 'r');
        ASSERT_TRUE(people->LockSemaphore(5));
        child.Send('g');
        ASSERT_EQ(child.Receive(), 't');
        ASSERT_TRUE(people->UnlockSemaphore(5));
        child.Send('g');
        EXPECT_EQ(child.Wait(), 1 + 2 + 4);
    }
    {
        TChildProcess child("table-lock", folder.Path());
        ASSERT_EQ(child.Receive(), 'r');
        people->LockTable();
        child.Send('g');
        ASSERT_EQ(child.Receive(), 't');
        people->UnlockTable();
        child.Send('g');
        EXPECT_EQ(child.Wait(), 1 + 2 + 4);
    }
}

TEST_F(TwoProcesses, ARestrictedTransactionHidesItsTableOnly) {
    CreateTable("others", PeopleStructure());
    TChildProcess child("restricted", folder.Path());
    ASSERT_EQ(child.Receive(), 'r');
    database->StartTransaction({"people"});
    Add(*people, 11);
    child.Send('g');
    ASSERT_EQ(child.Receive(), 't');
    database->Commit();
    child.Send('g');
    EXPECT_EQ(child.Wait(), 1 + 2 + 4);
}

} // namespace
