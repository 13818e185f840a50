/*
 * Exercises a database object against a fake store, so that table sharing, listing, exclusive use,
 * renaming, deleting and transactions can be tested without files on disk. A test opens tables
 * through the database, the database calls the fake tables and lock file, and those calls land in
 * store->Log, where Calls picks them out by prefix. Failures are planned by putting a call such as
 * "open Orders" in FailingCalls before the step that makes it. The fixture installs the store
 * before it opens the database and restores the previous one after the databases are freed.
 */
#include <gtest/gtest.h>

#include "cursor_support.h"

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/directory_statement.h"
#include "fake_store.h"

using cursor_test::CodeOf;

namespace {

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = SetDirectoryStore(store);
        db = session.OpenDataDirectory("Main", "C:\\Data", false);
    }
    void TearDown() override {
        // Goes first, so that a table object still alive afterwards shows up in LiveTables.
        session.FreeDataDirectories();
        EXPECT_EQ(store->LiveTables, 0);
        SetDirectoryStore(previous);
    }
    // The cast holds because TFakeStore::NewTable makes nothing but TFakeTable objects. The
    // database owns the result, so the pointer dangles once the last close has freed the table.
    TFakeTable* Open(const AnsiString& name, bool exclusive = false, bool liveResult = false) {
        return static_cast<TFakeTable*>(db->OpenDataTable(name, "", exclusive, false, liveResult, false, false, true));
    }

    // Declared before the session, which is built from it, and so destroyed after it.
    TDataEngine engine;
    std::shared_ptr<TFakeStore> store = std::make_shared<TFakeStore>();
    std::shared_ptr<TDirectoryStore> previous;
    TDataSession session{engine};
    TDataDirectory* db = nullptr;
};

// Names are matched trimmed and without regard to case, so " orders " adds a use to the open
// Orders table instead of making a second object. The first close leaves one use; the second takes
// the table off the list and frees it.
TEST_F(DatabaseTest, CursorsShareOneTableUntilTheLastCloses) {
    TFakeTable* first = Open("Orders");
    TFakeTable* second = Open(" orders ");
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->UseCount(), 2);
    EXPECT_EQ(first->ClientUseCount(), 2);
    db->CloseDataTable(first, false, false, false, false);
    EXPECT_EQ(db->TableCount(), 1);
    db->CloseDataTable(first, false, false, false, false);
    EXPECT_EQ(db->TableCount(), 0);
    EXPECT_EQ(store->LiveTables, 0);
}

TEST_F(DatabaseTest, TableListStaysSortedByFileName) {
    for (const char* name : {"pupils", "Accounts", "LESSONS", "diary", "books"})
        Open(name);
    std::vector<AnsiString> names;
    for (Integer i = 0; i < db->TableCount(); ++i)
        names.push_back(db->Table(i)->TableName());
    EXPECT_EQ(names, (std::vector<AnsiString>{"Accounts", "books", "diary", "LESSONS", "pupils"}));
    Integer index = -1;
    EXPECT_TRUE(db->FindDataTable("lessons", index));
    EXPECT_EQ(index, 3);
    EXPECT_FALSE(db->FindDataTable("cars", index));
    // A failed search still sets index to the place where the name would go: after Accounts (0)
    // and books (1), before diary.
    EXPECT_EQ(index, 2);
}

// A refused open must leave the use count alone, or the single close that follows would not free
// the table for the next open.
TEST_F(DatabaseTest, ExclusiveOpensConflictWithOtherUsers) {
    TFakeTable* shared = Open("Orders");
    EXPECT_EQ(CodeOf([&] { Open("Orders", true); }), VANTOR_OSEACCES);
    db->CloseDataTable(shared, false, false, false, false);
    TFakeTable* exclusive = Open("Orders", true);
    EXPECT_TRUE(exclusive->Exclusive());
    EXPECT_EQ(CodeOf([&] { Open("Orders"); }), VANTOR_OSEACCES);
    db->CloseDataTable(exclusive, false, false, false, false);
    EXPECT_EQ(db->TableCount(), 0);
}

// The fake raises before it counts a use, and the database has to free the new table object again,
// which LiveTables shows.
TEST_F(DatabaseTest, FailedOpenListsNothing) {
    store->FailingCalls.insert("open Orders");
    EXPECT_NE(CodeOf([&] { Open("Orders"); }), 0);
    EXPECT_EQ(db->TableCount(), 0);
    EXPECT_EQ(store->LiveTables, 0);
}

TEST_F(DatabaseTest, ClosingAForeignTableRaisesDoesNotExist) {
    TFakeStore other;
    // Has a store of its own, so it does not disturb the count that TearDown checks. It is
    // declared after that store because its destructor still writes to it.
    TFakeTable stranger(other, *db, "Ghost", "", false, false, false);
    EXPECT_EQ(CodeOf([&] { db->CloseDataTable(&stranger, false, false, false, false); }), VANTOR_OSENOENT);
}

TEST_F(DatabaseTest, KeepTablesOpenHoldsSharedTablesAndStillRenamesAndDeletes) {
    db->KeepTablesOpen = true;
    TFakeTable* table = Open("Orders");
    // The use count falls to 0, but the fake leaves Open set because KeepTablesOpen is on and the
    // table is not exclusive.
    db->CloseDataTable(table, false, false, false, false);
    ASSERT_EQ(db->TableCount(), 1);
    EXPECT_TRUE(table->Open);
    EXPECT_EQ(table->ClientUseCount(), 0);

    store->Files.insert("C:\\Data\\Orders.dat");
    // The fake clears Open only if the close keeps the use count or KeepTablesOpen is off at that
    // moment. Whichever way the rename takes, the setting must be on afterwards.
    db->RenameDataTable("Orders", *db, "Archive", false);
    EXPECT_TRUE(db->KeepTablesOpen);
    EXPECT_FALSE(table->Open);
    Integer index = 0;
    EXPECT_TRUE(db->FindDataTable("Archive", index));
    EXPECT_TRUE(store->Files.count("C:\\Data\\Archive.dat"));
    db->DeleteDataTable("Archive");
    EXPECT_EQ(db->TableCount(), 0);
    EXPECT_TRUE(store->Files.empty());

    // An exclusive table is freed at its last close even when tables are kept open.
    TFakeTable* exclusive = Open("Work", true);
    db->CloseDataTable(exclusive, false, false, false, false);
    EXPECT_EQ(db->TableCount(), 0);
}

TEST_F(DatabaseTest, TablesInUseCannotBeRenamedDeletedOrCreatedOver) {
    Open("Orders");
    EXPECT_EQ(CodeOf([&] { db->RenameDataTable("Orders", *db, "Old", false); }), VANTOR_OSEACCES);
    EXPECT_EQ(CodeOf([&] { db->DeleteDataTable("orders"); }), VANTOR_OSEACCES);
    TTableCreateParams params;
    EXPECT_EQ(CodeOf([&] { db->CreateDataTable("ORDERS", params, false); }), VANTOR_OSEACCES);
    // Tables that are not open are renamed and deleted through a passing table object.
    store->Files.insert("C:\\Data\\Closed.dat");
    db->RenameDataTable("Closed", *db, "Shut", false);
    EXPECT_TRUE(store->Files.count("C:\\Data\\Shut.dat"));
    db->DeleteDataTable("Shut");
    EXPECT_FALSE(store->Files.count("C:\\Data\\Shut.dat"));
    // Only Orders is left: the table objects used for Closed and Shut do not stay in the list.
    EXPECT_EQ(db->TableCount(), 1);
}

TEST_F(DatabaseTest, CreatedTablesAreExclusiveAndListed) {
    TTableCreateParams params;
    TFakeTable* table = static_cast<TFakeTable*>(db->CreateDataTable("New", params, true));
    EXPECT_TRUE(table->Exclusive());
    EXPECT_TRUE(table->Temporary);
    // Matches a full path with extension, in another case. With true as the second argument a file
    // alone is not enough: the next test has Pupils.dat on disk but not open, and gets false.
    EXPECT_TRUE(db->DataTableExists("C:\\Data\\new.dat", true, false));
    store->FailingCalls.insert("create Broken");
    EXPECT_NE(CodeOf([&] { db->CreateDataTable("Broken", params, false); }), 0);
    EXPECT_FALSE(db->DataTableExists("Broken", true, false));
}

TEST_F(DatabaseTest, ExistenceAndTemporaryNames) {
    store->Files = {"C:\\Data\\Pupils.dat"};
    EXPECT_TRUE(db->DataTableExists("pupils", false, false));
    EXPECT_TRUE(db->DataTableExists("pupils.DAT", false, false));
    EXPECT_FALSE(db->DataTableExists("pupils", true, false));
    EXPECT_FALSE(db->DataTableExists("cars", false, false));

    AnsiString name = db->GetTempDataTableName();
    EXPECT_EQ(db->GetTempDataTableName(), name);
    EXPECT_EQ(name.substr(name.size() - 4), ".dat");
    // The name is the first five digits of the thread ID, a number and the extension. Thread
    // 1234567 gets 123450.dat, then 123451.dat once a file of the first name exists. Asking
    // reserves nothing, so two calls in a row agree.
    AnsiString prefix = IntToStr(Int64(OSGetThreadID())).substr(0, 5);
    EXPECT_EQ(name, prefix + "0.dat");
    store->Files.insert("C:\\Data\\" + name);
    EXPECT_EQ(db->GetTempDataTableName(), prefix + "1.dat");

    TStringList names;
    db->ListTableNames(names);
    EXPECT_EQ(store->Log.back(), "list C:\\Data\\*.dat");
    // The fake does not filter by the pattern, so both entries of Files come back, the temporary
    // one included.
    EXPECT_EQ(names.Count(), 2);
}

// Without a table list the transaction takes the database's transaction lock. Tables opened later
// join it, except one opened as a live result.
TEST_F(DatabaseTest, UnrestrictedTransactionCoversOpenAndLaterTables) {
    TFakeTable* orders = Open("Orders");
    db->StartTransaction(false);
    db->StartTransaction(false); // already active: nothing
    EXPECT_TRUE(db->InTransaction());
    EXPECT_FALSE(db->Restricted());
    EXPECT_TRUE(store->LastLockFile->TransLocked);
    EXPECT_TRUE(orders->InTransaction());
    TFakeTable* later = Open("Pupils");
    EXPECT_TRUE(later->InTransaction());
    TFakeTable* live = Open("Result", false, true);
    EXPECT_FALSE(live->InTransaction());
    EXPECT_EQ(store->Calls("translock").size(), 1u);

    // Closing a table inside the transaction keeps it listed until the transaction ends.
    db->CloseDataTable(later, false, false, false, false);
    // Orders, Pupils and Result: the fake keeps Pupils open at use count 0 while it is in the
    // transaction.
    EXPECT_EQ(db->TableCount(), 3);
    // With false as the second argument the transaction goes on and keeps its lock. The log is
    // cleared afterwards so that the comparison sees the final commit alone.
    db->CommitTransaction(false, false);
    EXPECT_TRUE(db->InTransaction());
    EXPECT_TRUE(store->LastLockFile->TransLocked);
    store->Log.clear();
    db->CommitTransaction(true, true);
    EXPECT_FALSE(db->InTransaction());
    EXPECT_FALSE(store->LastLockFile->TransLocked);
    // Tables commit last to first under the write lock; the unused one is closed afterwards.
    EXPECT_EQ(store->Log, (std::vector<std::string>{"transwritelock", "commit Pupils", "commit Orders",
                                                    "transwriteunlock", "transunlock"}));
    EXPECT_EQ(db->TableCount(), 2);
}

// Tables start in ascending TableID, whatever order the caller names them in: Pupils (2) before
// Orders (5). One common order keeps two users of the same tables from waiting on each other. Cars
// is open but not named, so it stays out.
TEST_F(DatabaseTest, RestrictedTransactionLocksListedTablesInTableIDOrder) {
    // Filled before the opens, because a TFakeTable looks up its ID once, in its constructor.
    store->TableIDs = {{"ORDERS", 5}, {"PUPILS", 2}, {"CARS", 9}};
    Open("Orders");
    Open("Cars");
    db->StartTransaction(false, {"C:\\Data\\Pupils.dat", "orders", "Orders"});
    EXPECT_TRUE(db->Restricted());
    EXPECT_FALSE(store->LastLockFile->TransLocked);
    // Pupils was not open: opened internally, without a use.
    Integer index = 0;
    ASSERT_TRUE(db->FindDataTable("Pupils", index));
    EXPECT_EQ(db->Table(index)->UseCount(), 0);
    std::vector<AnsiString> order;
    for (TDirectoryTable* table : db->TransactionTables())
        order.push_back(table->TableName());
    EXPECT_EQ(order, (std::vector<AnsiString>{"Pupils", "Orders", "Orders"}));
    // Orders is listed twice but logged once, since a fake table already in a transaction returns
    // before it records the call. The commit below works the same way.
    EXPECT_EQ(store->Calls("start"), (std::vector<std::string>{"start Pupils", "start Orders"}));
    TFakeTable* cars = Open("Cars");
    EXPECT_FALSE(cars->InTransaction());

    db->CommitTransaction(false, true);
    EXPECT_EQ(store->Calls("commit"), (std::vector<std::string>{"commit Orders", "commit Pupils"}));
    // Pupils had no user of its own, so it goes with the transaction; Orders is still in use.
    EXPECT_FALSE(db->FindDataTable("Pupils", index));
    EXPECT_TRUE(db->FindDataTable("Orders", index));
}

// Tables start in list order, so Accounts and Orders are in the transaction when Pupils fails.
// Those two are rolled back, and Pupils, which never got in, logs nothing.
TEST_F(DatabaseTest, FailedStartRollsBackAndLeavesNoLock) {
    Open("Accounts");
    Open("Orders");
    Open("Pupils");
    store->FailingCalls.insert("start Pupils");
    EXPECT_NE(CodeOf([&] { db->StartTransaction(false); }), 0);
    EXPECT_FALSE(db->InTransaction());
    EXPECT_FALSE(store->LastLockFile->TransLocked);
    EXPECT_EQ(store->Calls("rollback"), (std::vector<std::string>{"rollback Accounts", "rollback Orders"}));
    for (Integer i = 0; i < db->TableCount(); ++i)
        EXPECT_FALSE(db->Table(i)->InTransaction());

    store->TableIDs = {{"ORDERS", 1}, {"PUPILS", 2}};
    store->Log.clear();
    EXPECT_NE(CodeOf([&] { db->StartTransaction(false, {"Orders", "Pupils"}); }), 0);
    EXPECT_FALSE(db->InTransaction());
    // Accounts is open too, but was not named and so has nothing to roll back.
    EXPECT_EQ(store->Calls("rollback"), (std::vector<std::string>{"rollback Orders"}));
}

// Commits run last to first, so Pupils fails before Orders is tried. The write lock must go even
// then, while the transaction and its lock stay so that the caller can still roll back.
TEST_F(DatabaseTest, FailedCommitKeepsTheTransactionAndReleasesTheWriteLock) {
    Open("Orders");
    Open("Pupils");
    db->StartTransaction(false);
    store->FailingCalls.insert("commit Pupils");
    EXPECT_NE(CodeOf([&] { db->CommitTransaction(false, true); }), 0);
    EXPECT_TRUE(db->InTransaction());
    EXPECT_FALSE(store->LastLockFile->TransWriteLocked);
    EXPECT_TRUE(store->LastLockFile->TransLocked);
    db->RollbackTransaction();
    EXPECT_FALSE(db->InTransaction());
    EXPECT_FALSE(store->LastLockFile->TransLocked);
}

// One table's error must not stop the others from rolling back or keep the lock held, yet it still
// reaches the caller.
TEST_F(DatabaseTest, FailedRollbackStillRollsBackEveryTableAndUnlocks) {
    TFakeTable* orders = Open("Orders");
    TFakeTable* pupils = Open("Pupils");
    db->StartTransaction(false);
    store->FailingCalls.insert("rollback Pupils");
    EXPECT_NE(CodeOf([&] { db->RollbackTransaction(); }), 0);
    EXPECT_FALSE(orders->InTransaction());
    EXPECT_FALSE(pupils->InTransaction());
    EXPECT_FALSE(db->InTransaction());
    EXPECT_FALSE(store->LastLockFile->TransLocked);
}

// Creating and renaming raise an access error, but starting a transaction is passed over silently
// and never reaches the lock file.
TEST_F(DatabaseTest, ReadOnlyDatabaseRefusesWritesAndIgnoresTransactions) {
    db->SetReadOnly(true);
    TTableCreateParams params;
    EXPECT_EQ(CodeOf([&] { db->CreateDataTable("New", params, false); }), VANTOR_OSEACCES);
    EXPECT_EQ(CodeOf([&] { db->RenameDataTable("A", *db, "B", false); }), VANTOR_OSEACCES);
    db->StartTransaction(false);
    EXPECT_FALSE(db->InTransaction());
    EXPECT_TRUE(store->Calls("translock").empty());
}

TEST_F(DatabaseTest, DestroyingTheDatabaseRollsBackAndFreesEverything) {
    Open("Orders");
    db->StartTransaction(false);
    session.CloseDataDirectory(db);
    db = nullptr;
    EXPECT_EQ(store->Calls("rollback"), (std::vector<std::string>{"rollback Orders"}));
    EXPECT_EQ(store->Calls("transunlock").size(), 1u);
    EXPECT_EQ(store->LiveTables, 0);
}

// The counters are references to the test's own variables, so that the destructor's count can be
// read after the object is gone.
class TRecordingStatement : public TDirectoryStatement {
public:
    TRecordingStatement(TDataDirectory& database, int& resets, int& freed)
        : TDirectoryStatement(database), fResets(resets), fFreed(freed) {}
    ~TRecordingStatement() override { ++fFreed; }
    void Reset() override { ++fResets; }
    void CheckCallbacks(void* userData) override { UserData = userData; }
    void* UserData = nullptr;

private:
    int& fResets;
    int& fFreed;
};

// Statements and cursors register when constructed, and the database then owns them. Deleting
// dropped unregisters it; kept and cursor are left to the close and must not be deleted here.
TEST_F(DatabaseTest, StatementsAndCursorsRegisterAndDieWithTheirDatabase) {
    int resets = 0, freed = 0;
    auto* kept = new TRecordingStatement(*db, resets, freed);
    auto* dropped = new TRecordingStatement(*db, resets, freed);
    auto* cursor = new TDataCursor(*db);
    int logged = 0;
    void* seen = nullptr;
    // Set with null as user data, so seen can equal &marker only if CheckCallbacks passes its
    // pointer on to the cursor.
    cursor->SetLogCallback([&](void* userData, const AnsiString&) { ++logged, seen = userData; }, nullptr);
    delete dropped;
    EXPECT_EQ(db->Statements().size(), 1u);
    EXPECT_EQ(db->Cursors().size(), 1u);

    int marker = 0;
    db->CheckCallbacks(&marker);
    EXPECT_EQ(kept->UserData, &marker);
    cursor->DoLog("x");
    EXPECT_EQ(logged, 1);
    EXPECT_EQ(seen, &marker);
    db->Reset();
    EXPECT_EQ(resets, 1);
    cursor->DoLog("cleared by the reset");
    EXPECT_EQ(logged, 1);

    session.CloseDataDirectory(db);
    db = nullptr;
    // One from the delete above, one from the database freeing kept.
    EXPECT_EQ(freed, 2);
}

} // namespace
