// Table operations of a cursor on a remote database, carried out by the server: the same series of
// creates, index changes, streams, text files, empties, copies, optimizations, repairs, renames and
// deletes gives the same tables as it does locally; rights, names outside the database and structures
// the table files cannot hold are refused; long work reports progress to the client.

#include <fstream>

#include "engine/cursor/remote_requests.h"
#include "engine/remote/remote_support.h"

namespace remote_test {
namespace {

// The rows of the table as "id:name" in key order.
std::vector<std::string> PeopleRows(TDataCursor& cursor) {
    std::vector<std::string> rows;
    std::vector<Byte> record(std::size_t(cursor.RecordSize()));
    cursor.SetToBegin();
    // The guard ends the walk after 10000 records even if the cursor never reports its end, so a
    // broken cursor gives a wrong list instead of a test that hangs.
    for (int guard = 0; guard < 10000 && cursor.GetNextRecord(record.data()) == 0; ++guard)
        rows.push_back(std::to_string(IDOf(cursor, record.data())) + ":" + std::string(NameOf(cursor, record.data())));
    return rows;
}

// Positions count from 1. The pointers refer to definitions reached through the cursor and are not
// copies, so the callers below build a fresh list for each export or import call.
std::vector<const TFieldDefinition*> AllFields(TDataCursor& cursor) {
    std::vector<const TFieldDefinition*> fields;
    for (Integer i = 1; i <= cursor.FieldCount(); ++i)
        fields.push_back(&cursor.GetFieldDefinitionByPos(i));
    return fields;
}

// The series, with what each step leaves to compare.
std::vector<std::string> RunSeries(TDataDirectory& database, const std::function<TDataCursor&(const AnsiString&)>& make) {
    std::vector<std::string> trace;
    // Joins a label and its rows into one line, such as "created: 1:P7 2:P2 ...". Two traces are
    // compared as text, so the order of the rows counts as much as their contents.
    auto note = [&](const std::string& what, const std::vector<std::string>& rows) {
        std::string line = what + ":";
        for (const std::string& row : rows)
            line += " " + row;
        trace.push_back(line);
    };
    // The cursor comes from the caller's factory, so the same code runs on a local or a remote
    // database and any difference in the trace comes from the database behind it.
    TDataCursor& people = make("people");
    people.Exclusive = true;
    TTableStructure structure = PeopleStructure();
    // One index definition is kept from the common structure; ByName is added later as a step of
    // its own.
    structure.Indexes.resize(1);
    // These two numbers come back near the end of the trace as "user version 3.7", after the table
    // has been copied and renamed, which shows that both steps carry them along.
    structure.UserMajorVersion = 3;
    structure.UserMinorVersion = 7;
    people.CreateTable(structure);
    std::vector<Byte> record(std::size_t(people.RecordSize()));
    for (Integer id = 1; id <= 12; ++id) {
        // 7 and 12 share no factor, so the twelve ids get twelve different names, P0 to P11, in an
        // order unlike that of the ids: id 1 gives P7, id 2 gives 14 % 12 = P2 and id 12 gives P0.
        // A walk by name therefore differs visibly from a walk by id.
        FillPerson(people, record.data(), id, "P" + IntToStr((id * 7) % 12), id * 1.5);
        people.AppendRecord(record.data());
    }
    note("created", PeopleRows(people));
    TIndexDefinition byName{};
    byName.SetName("ByName");
    byName.KeyFields[0] = fName;
    byName.FieldCount = 1;
    people.AddSecondaryIndex(byName);
    people.SetIndexName("ByName");
    note("by name", PeopleRows(people));
    // Leaves ByName before the table is written out and read back, so the later listings do not go
    // by name.
    people.SetIndexPos(0);

    std::vector<Byte> stream;
    // The stream is held in this process's memory, while the text file below goes to the
    // database's folder. Both are taken from the full table, because the table is emptied twice
    // and refilled once from each.
    people.SaveToStream(stream, 0);
    people.ExportTable("people.txt", ',', AllFields(people), "yyyy-mm-dd", "hh:nn:ss", '.', true);
    people.EmptyTable();
    note("emptied", PeopleRows(people));
    // The separators, the date and time formats and the last flag must be the ones given to
    // ExportTable, or the file would be read differently from how it was written.
    people.ImportTable("people.txt", ',', AllFields(people), "yyyy-mm-dd", "hh:nn:ss", '.', true);
    note("imported", PeopleRows(people));
    // Emptied again so that the ids in the stream do not meet the same ids just imported.
    people.EmptyTable();
    people.LoadFromStream(stream.data(), Integer(stream.size()), 0);
    trace.push_back("loaded count " + std::to_string(people.GetRecordCount()));
    // The count noted next drops back if the index is really gone, and the copy made below is
    // taken from the table without ByName.
    people.DeleteIndex("ByName");
    trace.push_back("indexes " + std::to_string(people.GetIndexCount()));
    people.CopyTable("", "copy", true);
    people.CloseCursor();

    people.OptimizeTable("", true);
    trace.push_back(std::string("verified ") + (people.RepairTable(true) ? "sound" : "damaged"));
    TDataCursor& copy = make("copy");
    copy.OpenCursor();
    note("copy", PeopleRows(copy));
    copy.CloseCursor();
    copy.RenameTable("renamed");
    // Looks for both names: a proper rename gives "renamed - new", while a copy that left the old
    // table behind would give "renamed old new".
    trace.push_back(std::string("renamed ") + (database.DataTableExists("copy", false, false) ? "old" : "-") +
                    (database.DataTableExists("renamed", false, false) ? " new" : " -"));
    TDataCursor& renamed = make("renamed");
    TDataHeader header{};
    // Filled beforehand so that the trace shows whether GetDataHeader overwrites the password or
    // leaves it alone; an untouched string would appear as 'left over'.
    AnsiString password = "left over";
    renamed.GetDataHeader(header, password);
    trace.push_back("header: " + std::to_string(header.FieldCount) + " fields, " +
                    std::to_string(header.RecordCount) + " records, password '" + std::string(password) + "'");
    // What the cursor tells of its table comes from the table's own header, closed or open.
    auto versions = [&](const char* state) {
        trace.push_back(std::string(state) + " user version " + std::to_string(renamed.GetUserMajorVersion()) + "." +
                        std::to_string(renamed.GetUserMinorVersion()) + ", auto-increment " +
                        std::to_string(renamed.GetLastAutoIncID()) + ", engine " +
                        std::string(renamed.GetVersionNum()));
    };
    versions("closed");
    renamed.OpenCursor();
    versions("open");
    renamed.CloseCursor();
    renamed.DeleteTable();
    trace.push_back(std::string("deleted ") + (database.DataTableExists("renamed", false, false) ? "no" : "yes"));
    return trace;
}

// Runs the series first on a local folder and then through a server, and compares the traces line
// by line. The local run supplies the expected values, so a few lines are also checked against
// fixed text, in case both runs agree on something wrong.
TEST(RemoteTables, TableOperationsOnTheServerLeaveWhatTheyLeaveLocally) {
    test_support::TTempFolder folder("tarvelix-tables");
    TLocalClient local(folder.Path());
    std::vector<std::string> expected =
        RunSeries(*local.Database, [&](const AnsiString& name) -> TDataCursor& { return local.NewCursor(name); });
    TServerProcess server;
    TRemoteClient client(server);
    std::vector<std::string> remote =
        RunSeries(*client.Database, [&](const AnsiString& name) -> TDataCursor& { return client.NewCursor(name); });
    EXPECT_EQ(remote, expected);
    ASSERT_GE(remote.size(), 2u);
    EXPECT_EQ(remote[0].substr(0, 13), "created: 1:P7");
    // The trace ends with the closed versions, the open versions and the deletion, so the third
    // line from the end is the closed one. A step added after versions("closed") shifts this
    // index.
    EXPECT_NE(std::find(remote.begin(), remote.end(), expected[expected.size() - 3]), remote.end());
    EXPECT_EQ(expected[expected.size() - 3].substr(0, 26), "closed user version 3.7, a");
    // The text file lies in the database's own folder on the server.
    EXPECT_TRUE(std::filesystem::exists(server.DataFolder() + "people.txt"));
}

TEST(RemoteTables, RightsNamesAndStructuresTheFilesCannotHoldAreRefused) {
    TServerProcess server;
    MakePeople(server.DataFolder(), "people", 5);
    TRemoteClient reader(server, {.User = "reader"});
    TRemoteClient full(server);
    // The actions are stored and run later by the loop, in the order listed and on the same table,
    // so a case must not leave behind anything that would make a later one fail for another
    // reason.
    struct TCase {
        const char* What;
        std::function<void()> Action;
        Word Code;
    };
    const std::vector<TCase> cases = {
        {"deleting without the drop right", [&] { reader.NewCursor("people").DeleteTable(); }, 11288},
        {"emptying without the delete right",
         [&] {
             TDataCursor& c = reader.NewCursor("people");
             c.Exclusive = true;
             c.OpenCursor();
             // EmptyTable is expected to throw, so a plain CloseCursor after it would be skipped.
             // The destructor closes the cursor while the error passes through, which ends the
             // exclusive opening before the later cases open the same table.
             struct TClose {
                 TDataCursor& Cursor;
                 ~TClose() { Cursor.CloseCursor(); }
             } close{c};
             c.EmptyTable();
         },
         11288},
        {"renaming out of the folder", [&] { full.NewCursor("people").RenameTable("../people"); }, 11013},
        {"exporting out of the folder",
         [&] {
             TDataCursor& c = full.NewCursor("people");
             c.OpenCursor();
             c.ExportTable("../people.txt", ',', AllFields(c), "", "", '.', false);
         },
         11013},
        {"exporting to an absolute path",
         [&] {
             TDataCursor& c = full.NewCursor("people");
             c.OpenCursor();
             c.ExportTable("/tmp/tarvelix-people.txt", ',', AllFields(c), "", "", '.', false);
         },
         11013},
        {"copying into a folder that is no database",
         [&] {
             TDataCursor& c = full.NewCursor("people");
             c.OpenCursor();
             c.CopyTable("/tmp", "people", true);
         },
         11294},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(CodeOf(c.Action), c.Code);
    }
    EXPECT_TRUE(full.Database->DataTableExists("people", false, false));
    // "../people.txt" seen from the data folder is people.txt in server.Folder, so this is where a
    // file that escaped would lie.
    EXPECT_FALSE(std::filesystem::exists(server.Folder + "people.txt"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/tarvelix-people.txt"));
    TDataCursor& check = full.NewCursor("people");
    check.OpenCursor();
    EXPECT_EQ(check.GetRecordCount(), 5);
    check.CloseCursor();

    // Field and index counts beyond what a table holds, framed by hand: refused before anything is made.
    Cardinal handle = 0;
    full.Session->RunRemote([&](TRemoteLink& link) {
        // A bare cursor handle is asked for directly, because the requests below are packed by
        // hand and need a handle the server knows.
        link.Call(REQUEST_CREATECURSOR, [&] { link.PackCardinal(full.Database->ServerHandle()); });
        handle = link.Reply().UnpackCardinal();
    });
    // Packs a create request value by value; the order and widths must match what the server
    // unpacks. The two counts are parameters, and the rest stays the same, so the error code
    // depends on the counts alone.
    auto create = [&](Word fields, Byte indexes) {
        return CodeOf([&] {
            full.Session->RunRemote([&](TRemoteLink& link) {
                link.Call(
                    REQUEST_CREATETABLE,
                    [&] {
                        link.PackCardinal(handle);
                        link.PackText("wide");
                        link.PackBool(false);
                        link.PackCardinal(0);
                        link.PackWord(0);
                        link.PackWord(0);
                        link.PackBool(false);
                        link.PackText("");
                        link.PackText("");
                        link.PackCardinal(4096);
                        link.PackCardinal(512);
                        link.PackCardinal(0);
                        link.PackCardinal(0xFFFFFFFFu);
                        link.PackText("");
                        link.PackText("");
                        link.PackBool(false);
                        link.PackWord(fields);
                        TFieldDefinition field = MakeFieldDefinition(1, "F", ntInteger);
                        // The count sent is the one claimed, but at most two definitions follow
                        // it. With 1025 fields the frame holds two, and with 31 indexes it holds
                        // one field and no index, so the refusal has to come from the counts.
                        for (Word i = 0; i < std::min<Word>(fields, 2); ++i)
                            link.Pack(&field, FieldDefinitionSize);
                        link.PackByte(indexes);
                    },
                    TResend::Never);
            });
        });
    };
    // The two codes differ, which shows that the field count and the index count are told apart in
    // the refusal.
    EXPECT_EQ(create(1025, 0), 9492);
    EXPECT_EQ(create(1, 31), 9487);
    EXPECT_FALSE(full.Database->DataTableExists("wide", false, false));
}

TEST(RemoteTables, LongWorkReportsProgressAndLogLinesToTheClient) {
    TServerProcess server;
    MakePeople(server.DataFolder(), "people", 300);
    TRemoteClient client(server);
    client.Session->SetProgress(10);
    TDataCursor& cursor = client.NewCursor("people");
    cursor.Exclusive = true;
    std::vector<Word> progress;
    // The callbacks in this test write into local vectors by reference, so no work may run on the
    // cursor with them once those vectors are gone.
    cursor.SetProgressCallback([&](void*, Word percent) { progress.push_back(percent); }, nullptr);
    cursor.OptimizeTable("", true, true);
    EXPECT_FALSE(progress.empty());
    std::vector<std::string> log;
    std::vector<std::string> steps;
    cursor.SetLogCallback([&](void*, const AnsiString& line) { log.push_back(line); }, nullptr);
    cursor.SetSteppedProgressCallback([&](void*, const AnsiString& step, Word) { steps.push_back(step); }, nullptr);
    EXPECT_TRUE(cursor.RepairTable(true, false, true, true));
    EXPECT_FALSE(log.empty());
    EXPECT_FALSE(steps.empty());
}

TEST(RemoteTables, BackupsLieInTheDatabasesFolderAndRestoreWhatTheyHold) {
    TServerProcess server;
    MakePeople(server.DataFolder(), "people", 8);
    TRemoteClient client(server);
    TDataDirectory& database = *client.Database;
    std::vector<std::string> steps;
    std::vector<std::string> log;
    database.SetSteppedProgressCallback([&](void*, const AnsiString& step, Word) { steps.push_back(step); }, nullptr);
    database.SetLogCallback([&](void*, const AnsiString& line) { log.push_back(line); }, nullptr);
    ASSERT_TRUE(database.Backup("saved.bkp", "before the change", 6, {"people"}, true, true));
    EXPECT_TRUE(std::filesystem::exists(server.DataFolder() + "saved.bkp"));
    EXPECT_FALSE(steps.empty());
    EXPECT_FALSE(log.empty());
    AnsiString description;
    // Starts at zero so that the later check for a value above zero proves BackupInfo filled it
    // in.
    TDateTime when = 0;
    std::vector<AnsiString> tables;
    ASSERT_TRUE(database.BackupInfo("saved.bkp", description, when, tables));
    EXPECT_EQ(description, "before the change");
    EXPECT_EQ(tables, std::vector<AnsiString>{"people"});
    EXPECT_GT(when, 0);

    TDataCursor& people = client.NewCursor("people");
    people.Exclusive = true;
    people.OpenCursor();
    // With the table emptied and closed, the 8 records counted after Restore can come from nowhere
    // but the backup.
    people.EmptyTable();
    people.CloseCursor();
    ASSERT_TRUE(database.Restore("saved.bkp", {"people"}));
    people.OpenCursor();
    EXPECT_EQ(people.GetRecordCount(), 8);
    people.CloseCursor();

    // Backup files outside the database's folder are refused; a missing one gives no information.
    for (const char* name : {"../saved.bkp", "/tmp/tarvelix-saved.bkp", "sub/../../saved.bkp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CodeOf([&] { database.Backup(name, "", 0, {"people"}); }), 11013);
        EXPECT_EQ(CodeOf([&] { database.Restore(name, {"people"}); }), 11013);
    }
    EXPECT_FALSE(std::filesystem::exists(server.Folder + "saved.bkp"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/tarvelix-saved.bkp"));
    EXPECT_FALSE(database.BackupInfo("missing.bkp", description, when, tables));

    // Backing up needs the backup right, restoring the restore right.
    TRemoteClient reader(server, {.User = "reader"});
    EXPECT_EQ(CodeOf([&] { reader.Database->Backup("reader.bkp", "", 0, {"people"}); }), 11288);
    // Names the backup that exists, so the refusal is about the missing right and not about a
    // missing file.
    EXPECT_EQ(CodeOf([&] { reader.Database->Restore("saved.bkp", {"people"}); }), 11288);
    EXPECT_FALSE(std::filesystem::exists(server.DataFolder() + "reader.bkp"));
}

TEST(RemoteTables, RecordsOfAChangeSetThatFailGoToTheClientWhoChoosesWhatFollows) {
    TServerProcess server;
    MakePeople(server.DataFolder(), "people", 5);
    test_support::TTempFolder copy("tarvelix-cache");
    CopyFolder(server.DataFolder(), copy.Path() + "/");
    TRemoteClient client(server);
    // The answer is what the error callback hands back: 3 skips the failing record and 0 lets the
    // load fail. The second pass meets the server's table as the first one left it.
    for (Byte answer : {Byte(3), Byte(0)}) {
        SCOPED_TRACE(int(answer));
        // A change set made on a copy: record 2 gets another amount.
        TLocalClient local(copy.Path() + "/");
        TDataCursor& source = local.NewCursor("people");
        source.CachedUpdates = true;
        source.OpenCursor();
        TDataCursor* cache = source.GetCachedUpdatesCursor();
        std::vector<Byte> record(std::size_t(cache->RecordSize()));
        cache->SetToBegin();
        // The condition does the reading, so the loop stops with record 2 in the buffer and the
        // cursor standing on it, as PutField and ModifyRecord need.
        while (cache->GetNextRecord(record.data()) == 0 && IDOf(*cache, record.data()) != 2) {
        }
        const double mine = 55;
        cache->PutField(fAmount, record.data(), &mine);
        cache->ModifyRecord(record.data());
        std::vector<Byte> stream;
        // Mode 2 here goes with the 2 given to LoadFromStream below, as 0 goes with 0 in
        // RunSeries.
        cache->SaveToStream(stream, 2);

        // Meanwhile record 2 changed on the server: the change set's record no longer matches.
        TDataCursor& people = client.NewCursor("people");
        people.OpenCursor();
        std::vector<Byte> row(std::size_t(people.RecordSize()));
        people.SetToBegin();
        while (people.GetNextRecord(row.data()) == 0 && IDOf(people, row.data()) != 2) {
        }
        // The name carries the answer, "changed 3" and then "changed 0", so the last check cannot
        // be met by what the earlier pass wrote.
        const AnsiString name = "changed " + IntToStr(answer);
        people.PutField(fName, row.data(), name.c_str());
        people.ModifyRecord(row.data());

        std::vector<std::tuple<Integer, Byte, bool>> calls;
        people.SetCacheErrorCallback(
            [&](void*, Integer number, Word size, Byte*, Byte*, const std::exception& failure, Byte type, bool retry,
                Byte& action) {
                calls.push_back({number, type, retry});
                EXPECT_EQ(size, people.RecordSize());
                EXPECT_NE(std::string(failure.what()), "");
                action = answer;
            },
            nullptr);
        Word code = CodeOf([&] { people.LoadFromStream(stream.data(), Integer(stream.size()), 2, false, true); });
        // The callback refers to this pass's variables, so it is taken off before they go out of
        // scope.
        people.SetCacheErrorCallback(nullptr, nullptr);
        // Stops the test here unless there was exactly one call, since the lines below read
        // calls[0].
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(std::get<0>(calls[0]), 2);
        EXPECT_EQ(std::get<1>(calls[0]), 1); // a change
        // Skipping the record keeps the server's change; failing reports the record's own error.
        EXPECT_EQ(code, answer == 0 ? VANTOR_KEYORRECDELETED : 0);
        people.SetToBegin();
        while (people.GetNextRecord(row.data()) == 0 && IDOf(people, row.data()) != 2) {
        }
        EXPECT_EQ(NameOf(people, row.data()), name);
        people.CloseCursor();
        source.CloseCursor();
    }
}

} // namespace
} // namespace remote_test
