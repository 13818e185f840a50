// The dataset services over real engine tables, queries and client datasets: record state, kinds, table
// files, transactions, locks, semaphores, the record lock, indexes and ranges.

#include <fstream>

#include "data/dat_records.h"
#include "data_fixture.h"
#include "engine/access/vantor_query.h"
#include "platform/dataset/client_dataset.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_text.h"
#include "platform/rtl/files.h"

namespace {

using TDatServices = DataTest;

TEST_F(TDatServices, RecordStateAnswersWithoutTouchingWhatNeedsNothing) {
    TVANTORTable& table = MakeList("people", {"Ann", "Bob"});
    // The two results mean different things when there is nothing to do: Cancel says whether it
    // cancelled something, while Post says whether the caller may go on.
    EXPECT_FALSE(Dat::Cancel(&table)); // browsing: nothing to cancel
    EXPECT_TRUE(Dat::Post(&table));    // browsing: nothing to post
    EXPECT_FALSE(Dat::IsEdit(&table));

    int beforeEdit = 0;
    table.BeforeEdit = [&](TDataSet*) { ++beforeEdit; };
    table.Insert();
    EXPECT_TRUE(Dat::Edit(&table)); // already inserting
    // Edit accepts the running insert as it is. Starting another edit would have raised the count.
    EXPECT_EQ(beforeEdit, 0);
    EXPECT_EQ(table.State(), dsInsert);
    EXPECT_TRUE(Dat::Cancel(&table));
    EXPECT_EQ(table.State(), dsBrowse);

    EXPECT_TRUE(Dat::Edit(&table));
    EXPECT_EQ(beforeEdit, 1);
    table.FieldByName("Name")->SetAsString("Anne");
    EXPECT_TRUE(Dat::Post(&table));
    EXPECT_EQ(Column(table, "Name"), (std::vector<std::string>{"Anne", "Bob"}));

    // A refused post keeps the dataset editing and leaves the retry text.
    table.BeforePost = [](TDataSet*) { throw Exception("Value missing"); };
    ASSERT_TRUE(Dat::Edit(&table));
    EXPECT_FALSE(Dat::Post(&table));
    // The exception's own text comes first, then a blank line and the advice, ready to be shown in
    // an OK/Cancel box.
    EXPECT_EQ(LastJixError, "Value missing\r\rClick OK to try again\rIf you click Cancel then any changes to the "
                            "record will be lost");
    // The user's input is still in the record, so the caller can post again or give up with
    // Cancel.
    EXPECT_TRUE(Dat::IsEdit(&table));
    EXPECT_TRUE(Dat::Cancel(&table));
    table.BeforePost = nullptr;

    // A refused edit gives the record-lock text with the table name, not the exception's.
    table.BeforeEdit = [](TDataSet*) { throw Exception("no"); };
    EXPECT_FALSE(Dat::Edit(&table));
    EXPECT_EQ(LastJixError, "Cannot lock record in the table 'people'\rPlease wait a few seconds and then click OK "
                            "to try again");
    // Post and Edit leave their failures in LastJixError and show nothing themselves. Whether a
    // box appears is the caller's choice.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TDatServices, KindsNamesAndTableFiles) {
    TVANTORTable& table = NewTable("Lessons");
    table.FieldDefs().Add("SID", ftString, 29);
    EXPECT_FALSE(Dat::TableExists(&table));
    ASSERT_TRUE(Dat::CreateTable(&table, 4, 2, "a diary table"));
    EXPECT_TRUE(Dat::TableExists(&table));
    // The two numbers given to CreateTable come back as one text with two digits each, so 4 and 2
    // read "0402".
    EXPECT_EQ(Dat::GetTableVersion(&table), "0402");
    EXPECT_EQ(Dat::GetTableDescription(&table), "a diary table");
    // Engine datasets answer 2, tables and queries alike, while a client dataset answers 0.
    EXPECT_EQ(Dat::GetTbType(&table), 2);
    // The engine keeps its directory with backslashes; the program is given the Linux form.
    EXPECT_EQ(Dat::GetDatabaseDirectory(&table), LinuxPath(database->Directory()));
    const AnsiString file = Dat::GetTableFileName(&table);
    EXPECT_EQ(file, LinuxFolder(database->Directory()) + "Lessons.DAT");
    EXPECT_EQ(file.find('\\'), AnsiString::npos) << file;
    EXPECT_EQ(Dat::GetDbType(file), dtVANTOR);
    EXPECT_TRUE(Dat::TableExists(file));
    EXPECT_EQ(Dat::DatabaseFold(&table), GetDbFold(database->Directory()));
    EXPECT_FALSE(Dat::IsSessionRemote(&table));

    // Creating it again fails with the engine's message under the service's code.
    EXPECT_FALSE(Dat::CreateTable(&table, 4, 2, ""));
    // The 18 characters are the bracketed code (17) and the carriage return. The engine's own
    // wording follows and is not fixed here.
    EXPECT_EQ(LastJixError.substr(0, 18), "[Error: DAT-2800]\r");

    // Both kinds of file: the engine's wins; only the older kind; neither.
    std::ofstream(folder / "Lessons.DB") << "x";
    std::ofstream(folder / "Old.DB") << "x";
    // The extension passed in does not decide the kind: the files lying beside that base name do.
    // Lessons.xyz does not exist, but Lessons has an engine file, and Old.DAT is answered from
    // Old.DB.
    EXPECT_EQ(Dat::GetDbType(folder / "Lessons.xyz"), dtVANTOR);
    EXPECT_EQ(Dat::GetDbType(folder / "Old.DAT"), dtBDE);
    EXPECT_EQ(Dat::GetDbType(folder / "None.DAT"), dtNone);
    EXPECT_FALSE(Dat::TableExists(AnsiString(folder / "None")));

    TClientDataSet client;
    // A dataset without a table file gets neutral answers (0, an empty text, a null clone) instead
    // of an exception, so callers can ask without checking the kind first.
    EXPECT_EQ(Dat::GetTbType(&client), 0);
    EXPECT_EQ(Dat::GetTableVersion(&client), "");
    EXPECT_EQ(Dat::GetTableName(&client), "");
    EXPECT_EQ(Dat::GetTableFileName(&client), "");
    EXPECT_EQ(Dat::CloneTable(&client), nullptr);
    // For a client dataset the value is drawn, not read from a table, so several draws are checked
    // against the range. The upper end is one below the largest 32-bit signed integer.
    for (int i = 0; i < 20; ++i) {
        const int drawn = Dat::LastAutoIncValue(&client);
        EXPECT_GE(drawn, 0);
        EXPECT_LE(drawn, 2147483646);
    }

    ASSERT_TRUE(Dat::RenameTable(&table, "Lessons2"));
    // File names on Linux are case-sensitive, and either case of the extension is accepted after
    // the rename.
    EXPECT_TRUE(FileExists(folder / "Lessons2.dat") || FileExists(folder / "Lessons2.DAT"));
    // The rename changes the files, not the component's own table name. Without this line the
    // delete would look for Lessons, find no files and report success with Lessons2 still on disk.
    Dat::SetTableName(&table, "Lessons2");
    EXPECT_TRUE(Dat::DeleteTable(&table));
    EXPECT_FALSE(Dat::TableExists(&table));
    // A table whose files do not exist is deleted already.
    LastJixError = "untouched";
    EXPECT_TRUE(Dat::DeleteTable(&table));
    EXPECT_EQ(LastJixError, "untouched");
    EXPECT_FALSE(Dat::RenameTable(&table, "Other"));
    EXPECT_EQ(LastJixError.substr(0, 18), "[Error: DAT-2802]\r");
}

TEST_F(TDatServices, OpenShowsWhyATableCannotOpen) {
    TVANTORTable& missing = NewTable("Missing");
    EXPECT_FALSE(Dat::Open(&missing));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].substr(0, 27), "ErrorMsg:[Error: DAT-2850]\r");
    // Dropping the 9 characters of "ErrorMsg:" leaves exactly what LastJixError holds, so the box
    // and the stored error agree.
    EXPECT_EQ(boxes[0].substr(9), LastJixError);

    // When even showing the failure fails, the dataset stays closed and the table is named.
    OnErrorMsg = [this](const AnsiString& text) {
        boxes.push_back("ErrorMsg:" + text);
        if (boxes.size() == 2) throw Exception("no box");
    };
    EXPECT_FALSE(Dat::Open(&missing));
    ASSERT_EQ(boxes.size(), 3u);
    // The text in the middle comes from the failed box, not from the failed open. That is why the
    // table's name is added here.
    EXPECT_EQ(boxes[2], "ErrorMsg:[Error: DAT-2851]\rno box\r\rUnable to open table 'Missing'. The table could be "
                        "locked or damaged.");

    TVANTORTable& people = MakeList("people", {"Ann"});
    EXPECT_TRUE(Dat::Open(&people)); // open already
}

TEST_F(TDatServices, TransactionsStartOnceAndCommitOrRollBack) {
    TVANTORTable& table = MakeList("people", {"Ann"});
    LastJixError = "untouched";
    // With no transaction running, commit and rollback answer false and leave LastJixError alone,
    // so the result is the one sign the caller gets.
    EXPECT_FALSE(Dat::CommitTransaction(&table));
    EXPECT_FALSE(Dat::Rollback(&table));
    EXPECT_EQ(LastJixError, "untouched");
    EXPECT_FALSE(Dat::InTransaction(&table));

    ASSERT_TRUE(Dat::StartTransaction(&table));
    EXPECT_TRUE(Dat::InTransaction(&table));
    // The transaction belongs to the database: started through the table, it is seen through the
    // database as well.
    EXPECT_TRUE(Dat::InTransaction(database.get()));
    // The refused second start leaves the first transaction running, as the successful rollback
    // below shows.
    EXPECT_FALSE(Dat::StartTransaction(&table)); // one at a time
    EXPECT_EQ(LastJixError, "untouched");
    table.Append();
    table.FieldByName("SID")->SetAsString("K9");
    table.FieldByName("Name")->SetAsString("Rolled");
    table.Post();
    EXPECT_TRUE(Dat::Rollback(&table));
    // The rollback takes the row out of the files, and the refresh makes the component read them
    // again before its rows are compared.
    Dat::Refresh(&table);
    EXPECT_EQ(Column(table, "Name"), (std::vector<std::string>{"Ann"}));

    ASSERT_TRUE(Dat::StartTransaction(database.get(), nullptr));
    table.Append();
    // K9 can be used a second time under the unique key because the rollback removed the first row
    // that had it.
    table.FieldByName("SID")->SetAsString("K9");
    table.FieldByName("Name")->SetAsString("Kept");
    table.Post();
    EXPECT_TRUE(Dat::CommitTransaction(database.get()));
    EXPECT_FALSE(Dat::InTransaction(&table));
    EXPECT_EQ(Column(table, "Name"), (std::vector<std::string>{"Ann", "Kept"}));

    TClientDataSet client;
    EXPECT_FALSE(Dat::StartTransaction(&client));
    EXPECT_FALSE(Dat::InTransaction(&client));
}

TEST_F(TDatServices, MaintenanceTransactionWaitsForTheUser) {
    TVANTORTable& table = MakeList("people", {"Ann"});
    ASSERT_TRUE(Dat::StartTransaction(&table));
    // Each box uses up one answer. The transaction is still running at both tries, so OK leads to
    // a second warning and Cancel ends the loop with false.
    answers = {true, false}; // OK once while the transaction runs, then Cancel
    EXPECT_FALSE(Dat::TryTransaction(database.get()));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], AnsiString("Warning:") + _SLockedMaintenance);
    ASSERT_TRUE(Dat::Rollback(&table));
    boxes.clear();
    // With the way free, TryTransaction starts the transaction itself and leaves it open, so the
    // commit below has something to end.
    EXPECT_TRUE(Dat::TryTransaction(database.get()));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(Dat::CommitTransaction(database.get()));
}

TEST_F(TDatServices, TableLocksReportByCode) {
    LastJixError.clear();
    EXPECT_FALSE(Dat::LockTable(nullptr, false));
    // The character 1 separates the code from the text. The literal is split because a hex escape
    // takes in every hex digit after it: the "Da" of "DataSet" would otherwise become part of the
    // character.
    EXPECT_EQ(LastJixError, "DAT-2241\x01"
                            "DataSet is null");
    EXPECT_TRUE(boxes.empty());
    TVANTORTable& closed = NewTable("people");
    EXPECT_FALSE(Dat::LockTable(&closed, true));
    EXPECT_EQ(LastJixError, "DAT-2242\x01"
                            "Cannot lock table, people is not active");
    // The second argument decides whether the failure is also shown. The box has the same text
    // that is stored in LastJixError.
    EXPECT_EQ(boxes, (std::vector<AnsiString>{"Exclaim:" + LastJixError}));
    // Unlocking a closed table or a null pointer succeeds, so cleanup code can call it without
    // knowing whether the lock was ever taken.
    EXPECT_TRUE(Dat::UnlockTable(&closed, true));
    EXPECT_TRUE(Dat::UnlockTable(nullptr, true));

    TVANTORTable& table = MakeList("people2", {"Ann"});
    ASSERT_TRUE(Dat::LockTable(&table, true));
    EXPECT_TRUE(table.TableIsLocked());
    EXPECT_TRUE(Dat::UnlockTable(&table, true));

    TClientDataSet client;
    client.FieldDefs().Add("A", ftInteger);
    client.CreateDataSet();
    // The client dataset is open, so the refusal comes from its kind: it has no table lock to
    // take.
    EXPECT_FALSE(Dat::LockTable(&client, true));
    EXPECT_TRUE(Dat::UnlockTable(&client, true));
}

TEST_F(TDatServices, SemaphoresRetryUntilGrantedOrCancelled) {
    TVANTORTable& table = MakeList("people", {"Ann"});
    TVANTORTable& other = NewTable("people");
    other.Open();
    ASSERT_TRUE(Dat::LockSemaphore(&table, 3));
    EXPECT_TRUE(boxes.empty());
    // Held by the other component: refused with the warning.
    EXPECT_FALSE(Dat::LockSemaphore(&other, 3));
    EXPECT_EQ(boxes, (std::vector<AnsiString>{AnsiString("Exclaim:Failed to lock table 'people'\rPlease wait a few "
                                                         "seconds and then click OK to try again")}));
    boxes.clear();
    // OK retries, Cancel gives up; after the holder lets go an OK gets it.
    answers = {true, false};
    EXPECT_FALSE(Dat::TrySemaphore(&other, 3));
    EXPECT_EQ(boxes.size(), 2u);
    boxes.clear();
    // The holder lets go while the box is on the screen, and returning true stands for OK. The
    // next try then succeeds, which is why a single box is counted.
    OnErrorOC = [&](const AnsiString& text) {
        boxes.push_back("ErrorOC:" + text);
        Dat::UnlockSemaphore(&table, 3);
        return true;
    };
    EXPECT_TRUE(Dat::TrySemaphore(&other, 3));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Dat::UnlockSemaphore(&other, 3));

    // Not an engine table: the table-lock warning with an empty name, at once and without a retry.
    boxes.clear();
    // Three OKs are waiting, yet one box appears. A dataset that has no semaphores will not gain
    // them by waiting, so the loop must not ask again.
    answers = {true, true, true};
    TClientDataSet client;
    EXPECT_FALSE(Dat::TrySemaphore(&client, 1));
    EXPECT_EQ(boxes, (std::vector<AnsiString>{"Exclaim:Failed to lock table ''"}));
    // Unlike UnlockTable, this answers false for a client dataset, so the two results cannot be
    // read the same way.
    EXPECT_FALSE(Dat::UnlockSemaphore(&client, 1));
}

TEST_F(TDatServices, RecordLockHoldsTheRecordOfTheKey) {
    TVANTORTable& table = MakeList("people", {"Ann", "Bob", "Cid"});
    table.Next(); // Bob
    {
        // The lock works on a clone of its own, which finds the record by the field's value (K2)
        // and holds it in edit. The cursor of the original table is not used for the change.
        TRecordLock lock(table.FieldByName("SID"));
        ASSERT_TRUE(lock.rIsLocked());
        EXPECT_EQ(lock.Clone()->FieldByName("Name")->AsString(), "Bob");
        // Another component cannot edit the record the lock holds.
        TVANTORTable& other = NewTable("people");
        other.Open();
        ASSERT_TRUE(other.Locate("SID", Variant("K2"), {}));
        EXPECT_FALSE(Dat::Edit(&other));
        lock.Clone()->FieldByName("Name")->SetAsString("Bobby");
        // Post writes the clone's changes and gives up the lock at once, before the object goes
        // out of scope. That is why the other component can edit two lines further on.
        EXPECT_TRUE(lock.Post());
        EXPECT_FALSE(lock.rIsLocked());
        other.Refresh();
        EXPECT_TRUE(Dat::Edit(&other));
        Dat::Cancel(&other);
    }
    // The change was made through the clone, so the original table has to read its rows again to
    // show it.
    Dat::Refresh(&table);
    EXPECT_EQ(Column(table, "Name"), (std::vector<std::string>{"Ann", "Bobby", "Cid"}));

    // The holder of a lock on a record edited elsewhere gets no clone.
    TVANTORTable& editor = NewTable("people");
    editor.Open();
    ASSERT_TRUE(editor.Locate("SID", Variant("K3"), {}));
    editor.Edit();
    table.Last();
    {
        TRecordLock lock(table.FieldByName("SID"));
        // A record held by another component does not raise an exception here. The lock simply
        // holds nothing, so callers must ask rIsLocked or check Clone for null before using the
        // fields.
        EXPECT_FALSE(lock.rIsLocked());
        EXPECT_EQ(lock.Clone(), nullptr);
        EXPECT_FALSE(lock.Post());
    }
    editor.Cancel();
}

TEST_F(TDatServices, RecordLockOnAKeyThatIsNotThereHoldsNothing) {
    TVANTORTable& table = MakeList("people", {"Ann", "Bob"});
    // The key value is not in the table (the record went since): the lock must not edit whatever record
    // the clone stands on.
    table.Insert();
    table.FieldByName("SID")->SetAsString("K77");
    TRecordLock lock(table.FieldByName("SID"));
    // The constructor has already looked for the key, so cancelling the insert now does not alter
    // what the lock found.
    table.Cancel();
    EXPECT_FALSE(lock.rIsLocked());
    EXPECT_EQ(lock.Clone(), nullptr);
    EXPECT_FALSE(lock.Post());
    EXPECT_EQ(LastJixError, "Failed to lock record in the table 'people'");
    TVANTORTable& other = NewTable("people");
    other.Open();
    EXPECT_TRUE(Dat::Edit(&other)); // the first record is free
    Dat::Cancel(&other);
}

TEST_F(TDatServices, QueriesRunAndReportByCode) {
    MakeList("people", {"Ann", "Bob"});
    std::unique_ptr<TVANTORQuery> query(Dat::QueryCreate(nullptr, dtVANTOR, "select Name from people order by Name desc"));
    ASSERT_NE(query, nullptr);
    // There is no query for the older kind, and the answer is null, so callers that pass a kind
    // have to check the result.
    EXPECT_EQ(Dat::QueryCreate(nullptr, dtBDE, "select 1"), nullptr);
    // The query is made with its SQL but without a database, and that has to be named before it
    // can be opened or run.
    query->SetDatabaseName(database->DatabaseName());
    ASSERT_TRUE(Dat::Open(query.get()));
    EXPECT_EQ(Dat::GetTbType(query.get()), 2);
    EXPECT_EQ(Column(*query, "Name"), (std::vector<std::string>{"Bob", "Ann"}));

    std::unique_ptr<TVANTORQuery> update(Dat::QueryCreate(nullptr, dtVANTOR, "update people set Name='Al' where SID='K1'"));
    update->SetDatabaseName(database->DatabaseName());
    EXPECT_TRUE(Dat::ExecSQL(update.get()));
    // The open query keeps the rows it fetched, so the update shows after it runs again. The order
    // is still descending: Bob, then Al.
    Dat::Refresh(query.get()); // closed and opened again
    EXPECT_EQ(Column(*query, "Name"), (std::vector<std::string>{"Bob", "Al"}));

    Dat::SetSQL(update.get(), "update nowhere set x=1");
    EXPECT_FALSE(Dat::ExecSQL(update.get()));
    EXPECT_EQ(LastJixError.substr(0, 18), "[Error: DAT-2900]\r");
}

TEST_F(TDatServices, IndexesKeysAndRanges) {
    TVANTORTable& table = MakeList("people", {"Cid", "Ann", "Bob"});
    table.Close();
    // This definition lives in the component alone. The index itself is made by AddIndex, and
    // UpdateIndexDefs then matches the definitions to the table.
    table.IndexDefs().Add("ByName", "Name", {});
    table.Close();
    table.AddIndex("ByName", "Name", {});
    table.Open();
    Dat::UpdateIndexDefs(&table);
    EXPECT_TRUE(Dat::IsIndex(&table, "ByName"));
    EXPECT_FALSE(Dat::IsIndex(&table, "ByFee"));
    ASSERT_NE(Dat::GetIndexDef(&table, 1), nullptr);
    // Position 0 belongs to the primary key, so the added index is number 1. A position past the
    // end gives null.
    EXPECT_EQ(Dat::GetIndexDef(&table, 1)->Name(), "ByName");
    EXPECT_EQ(Dat::GetIndexDef(&table, 9), nullptr);

    ASSERT_TRUE(Dat::SetIndexFieldNames(&table, 1));
    EXPECT_EQ(Column(table, "Name"), (std::vector<std::string>{"Ann", "Bob", "Cid"}));
    // The search goes by the active index, so "Bob" is compared with Name and not with SID.
    EXPECT_TRUE(Dat::FindKey(&table, {Variant("Bob")}));
    EXPECT_EQ(table.FieldByName("SID")->AsString(), "K3");
    // Both ends are compared as whole values: "Ann" sorts before "B" and "Cid" sorts after "C",
    // which leaves Bob alone.
    Dat::SetRange(&table, {Variant("B")}, {Variant("C")});
    EXPECT_EQ(Column(table, "Name"), (std::vector<std::string>{"Bob"}));
    Dat::CancelRange(&table);
    EXPECT_EQ(Column(table, "Name").size(), 3u);
    // Index 0 is the key order K1, K2, K3, and that is the order in which the names were given.
    Dat::SetIndexName(&table, 0);
    EXPECT_EQ(Column(table, "Name"), (std::vector<std::string>{"Cid", "Ann", "Bob"}));
    EXPECT_FALSE(Dat::SetIndexFieldNames(&table, "Nowhere"));
    EXPECT_EQ(LastJixError.substr(0, 18), "[Error: DAT-2741]\r");

    // Copies of index definitions between components of one kind only.
    TVANTORTable& copy = NewTable("copy");
    Dat::AssignIndexDefs(&table, &copy);
    EXPECT_TRUE(Dat::IsIndex(&copy, "ByName"));
    TClientDataSet client;
    Dat::AssignIndexDefs(&table, &client);
    // Between different kinds nothing is copied and nothing is thrown; the client's list just
    // stays empty.
    EXPECT_EQ(Dat::GetIndexDefs(&client)->Count(), 0);
    Dat::AddIndexDefs(&client, "ByA", "A", {});
    EXPECT_TRUE(Dat::IsIndex(&client, "ByA"));
}

TEST_F(TDatServices, SmallHelpers) {
    TVANTORTable& table = MakeList("people", {"Ann"});
    table.FieldByName("Name")->SetDisplayLabel("Full Name");
    EXPECT_EQ(Dat::FindFieldByDisplayName(&table, "Full Name"), table.FieldByName("Name"));
    // The display label has to match in letter case.
    EXPECT_EQ(Dat::FindFieldByDisplayName(&table, "full name"), nullptr);
    EXPECT_EQ(Dat::MakeFileNameFromTableField(table.FieldByName("Name"), ".lst"), "people-Name.lst");
    EXPECT_EQ(Dat::MakeFileNameFromTableField(nullptr, ".lst"), "field.lst");

    table.Edit();
    // A value of blanks alone counts as empty and takes the default. The second call finds
    // "Nobody" and leaves it.
    table.FieldByName("Name")->SetAsString("   ");
    Dat::DefValueIfEmpty(table.FieldByName("Name"), "Nobody");
    EXPECT_EQ(table.FieldByName("Name")->AsString(), "Nobody");
    Dat::DefValueIfEmpty(table.FieldByName("Name"), "Other");
    EXPECT_EQ(table.FieldByName("Name")->AsString(), "Nobody");
    table.Cancel();

    EXPECT_FALSE(Dat::IsReadOnly(&table));
    AnsiString path;
    ASSERT_TRUE(Dat::GetCacheImagesDir(path));
    EXPECT_EQ(path, home.Path() + "Cache Images");
    // The call creates the folder as well as naming it, so a caller can write into it straight
    // away.
    EXPECT_TRUE(DirectoryExists(path));
    ASSERT_TRUE(Dat::GetPrivateDir(path));
    EXPECT_EQ(path, home.Path() + "PrivateDir");

    TSumVantorTable& sum = NewTable<TSumVantorTable>("people");
    std::unique_ptr<TDataSet> clone(Dat::CloneTable(&sum));
    // The clone has the class of its source as well as its table and database names, so what the
    // sum table adds is there on the copy too.
    ASSERT_NE(dynamic_cast<TSumVantorTable*>(clone.get()), nullptr);
    EXPECT_EQ(Dat::GetTableName(clone.get()), "people");
    EXPECT_EQ(Dat::GetDatabaseName(clone.get()), database->DatabaseName());
    EXPECT_EQ(Dat::EnabledTotals(&table, etAuto), etDisabled);
    // The result is the setting from before the call: etDisabled first, then the etManual just
    // set. A plain table has no totals and answers etDisabled.
    EXPECT_EQ(Dat::EnabledTotals(&sum, etManual), etDisabled);
    EXPECT_EQ(Dat::EnabledTotals(&sum, etDisabled), etManual);
    EXPECT_FALSE(Dat::HoltCalculation(&table, true));
    // The former state is returned here as well: false when the hold is set, true when it is
    // lifted. A caller can keep the result and restore it afterwards.
    EXPECT_FALSE(Dat::HoltCalculation(&sum, true));
    EXPECT_TRUE(Dat::HoltCalculation(&sum, false));
}

} // namespace
