// The data port's requests through the engine's own remote sessions: rights, handles, table names,
// user connection counts, log-in delays and the session and database requests.

#include <fstream>

#include "engine/cursor/remote_requests.h"
#include "engine/remote/cut_proxy.h"
#include "engine/remote/remote_support.h"
#include "engine/sql/query_statement.h"

namespace remote_test {
namespace {

// Sets the user and leaves every other option at its default, the password among them, so a user
// that a test adds itself, such as "maker" further down, must also set Password.
TRemoteClient::TOptions As(const AnsiString& user) {
    TRemoteClient::TOptions options;
    options.User = user;
    return options;
}

// The field stream of a record: per field its null byte and data.
std::vector<Byte> FieldStream(TDataCursor& cursor, const Byte* record) {
    // Walks the fields by position, counted from 1 up to and including FieldCount, and copies
    // DataSize + 1 bytes from each field's offset. A field at offset 10 with 4 bytes of data gives
    // the five bytes 10 to 14, the null byte first. The block writes below send their rows in this
    // form.
    std::vector<Byte> stream;
    for (Integer position = 1; position <= cursor.FieldCount(); ++position) {
        const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(position);
        stream.insert(stream.end(), record + field.Offset, record + field.Offset + field.DataSize + 1);
    }
    return stream;
}

// The block variants do the same work through the cursor's record block calls. Failure messages
// print the value as a number, from 0 for wAppend to 5 for wDeleteBlock.
enum TWrite { wAppend, wModify, wDelete, wAddBlock, wUpdateBlock, wDeleteBlock };

// Carries out one write on the row that is now record number 2. Going by number and not by key
// keeps a row at hand after earlier cases have deleted some: the tests start with 20 rows and
// delete far fewer. Errors pass through to the caller, which turns them into a code with CodeOf.
void Write(TDataCursor& cursor, TWrite write, Integer id) {
    std::vector<Byte> record(std::size_t(cursor.RecordSize()));
    std::vector<Byte> bookmark(std::size_t(cursor.GetBookmarkSize()));
    cursor.SetToRecordNumber(2);
    cursor.GetCurrentRecord(record.data());
    cursor.GetBookmark(bookmark.data());
    // One record per block, so the single record and bookmark buffers above are large enough for
    // the block calls as well.
    Integer count = 1;
    switch (write) {
    case wAppend:
        FillPerson(cursor, record.data(), id, "New", 1);
        cursor.AppendRecord(record.data());
        break;
    case wModify:
        // The row is read once more, now with the flag set, straight before it is modified. Its
        // values go back as they came, so id plays no part and the outcome depends on the user's
        // rights.
        cursor.GetCurrentRecord(record.data(), true);
        cursor.ModifyRecord(record.data());
        break;
    case wDelete:
        cursor.DeleteRecord(record.data());
        break;
    case wAddBlock: {
        FillPerson(cursor, record.data(), id, "Block", 1);
        std::vector<Byte> stream = FieldStream(cursor, record.data());
        cursor.AddRecordBlock(count, stream.data(), bookmark.data(), record.data());
        break;
    }
    case wUpdateBlock: {
        std::vector<Byte> stream = FieldStream(cursor, record.data());
        cursor.UpdateRecordBlock(count, stream.data(), bookmark.data(), record.data());
        break;
    }
    case wDeleteBlock:
        cursor.DeleteRecordBlock(count, bookmark.data(), record.data());
        break;
    }
}

// Code is what CodeOf must give for the write: 0 when it goes through, otherwise the number of the
// error raised.
struct TRightCase {
    const char* User;
    TWrite Write;
    Word Code;
};

// One table of users, rights and requests: each write needs its right, the block writes as much as the
// single ones; a user with no writing right at all gets the table read-only and is refused at home.
TEST(Requests, EveryWriteNeedsItsRight) {
    // The rows differ between single and block writes in nothing but the call used: "updater" gets
    // 11288 for wAppend and for wAddBlock, and 0 for wModify and wUpdateBlock. The reader's rows
    // expect 11013 instead, because that user's cursor is read-only as a whole.
    const TRightCase cases[] = {
        {"full", wAppend, 0},         {"full", wModify, 0},          {"full", wDelete, 0},
        {"full", wAddBlock, 0},       {"full", wUpdateBlock, 0},     {"full", wDeleteBlock, 0},
        {"writer", wAppend, 0},       {"writer", wModify, 0},        {"writer", wDelete, 11288},
        {"writer", wAddBlock, 0},     {"writer", wUpdateBlock, 0},   {"writer", wDeleteBlock, 11288},
        {"updater", wAppend, 11288},  {"updater", wModify, 0},       {"updater", wDelete, 11288},
        {"updater", wAddBlock, 11288}, {"updater", wUpdateBlock, 0}, {"updater", wDeleteBlock, 11288},
        {"deleter", wAppend, 11288},  {"deleter", wModify, 11288},   {"deleter", wDelete, 0},
        {"deleter", wAddBlock, 11288}, {"deleter", wUpdateBlock, 11288}, {"deleter", wDeleteBlock, 0},
        {"reader", wAppend, 11013},   {"reader", wDelete, 11013},
    };
    TServerProcess server;
    MakePeople(server.DataFolder(), "People", 20);
    // One session per user, made at the user's first case and used again for the later ones. The
    // map is declared after the server, so the sessions are destroyed while the server still
    // exists.
    std::map<std::string, std::unique_ptr<TRemoteClient>> clients;
    Integer id = 1000;
    for (const TRightCase& c : cases) {
        auto& client = clients[c.User];
        if (!client)
            client = std::make_unique<TRemoteClient>(server, As(c.User));
        // A new cursor for every case, so no position or error of one write carries over to the
        // next. The caller owns it and deletes it at the end of the loop.
        TDataCursor& cursor = client->NewCursor("People");
        cursor.OpenCursor();
        EXPECT_EQ(CodeOf([&] { Write(cursor, c.Write, ++id); }), c.Code) << c.User << " write " << int(c.Write);
        // A user who lacks just some writing rights still gets a writable cursor: "writer" may not
        // delete, yet ReadOnly must be false for it.
        EXPECT_EQ(cursor.ReadOnly, SameText(c.User, "reader")) << c.User;
        delete &cursor;
    }
    EXPECT_TRUE(server.Log().find("not authorized") != std::string::npos);
    // A user without the read right meets the database as if it did not exist.
    TRemoteClient nobody(server, [] {
        auto options = As("nobody");
        // Keeps the client from opening Main while it is constructed, so that the refusal comes up
        // in the explicit call below, where its code can be compared.
        options.OpenMain = false;
        return options;
    }());
    // The database that exists and the one that does not must give the same code. A different
    // answer for Main would tell the user that it is there.
    EXPECT_EQ(CodeOf([&] { nobody.Session->OpenDataDirectory("Main", "", false); }), 11294);
    EXPECT_EQ(CodeOf([&] { nobody.Session->OpenDataDirectory("Elsewhere", "", false); }), 11294);
}

// Cached changes go to the server as one change set: each change in it needs the right its single request
// needs, so that a user without the delete right deletes nothing that way either.
TEST(Requests, EachChangeOfAChangeSetNeedsItsRight) {
    // Like TRightCase, but Change is first made in the cached updates cursor and reaches the
    // server when the cache is applied.
    struct TCase {
        const char* User;
        TWrite Change;
        Word Code;
    };
    // Two checks show in the codes. "writer" may insert, so the stream is accepted, and the delete
    // inside it is what brings 11288. "deleter" may delete, but lacks the insert right the stream
    // needs, and gets 11288 for the same change.
    const TCase cases[] = {
        {"writer", wAppend, 0}, {"writer", wModify, 0}, {"writer", wDelete, 11288}, {"full", wDelete, 0},
        // The change set travels as a stream loaded into the table, which needs the right to insert.
        {"updater", wModify, 11288}, {"deleter", wDelete, 11288},
    };
    TServerProcess server;
    MakePeople(server.DataFolder(), "People", 20);
    TRemoteClient full(server);
    // Counts the rows through a separate session of the full user, so the number comes from the
    // server's table and not from the changes cached in the client under test.
    auto rows = [&] {
        TDataCursor& cursor = full.NewCursor("People");
        cursor.OpenCursor();
        Integer count = cursor.GetRecordCount();
        delete &cursor;
        return count;
    };
    Integer id = 2000;
    for (const TCase& c : cases) {
        TRemoteClient client(server, As(c.User));
        TDataCursor& cursor = client.NewCursor("People");
        cursor.OpenCursor();
        const Integer before = rows();
        Word code = CodeOf([&] {
            // Write works on the cache cursor, and the table itself is reached by the apply that
            // follows. All three steps stand inside CodeOf, so an error counts whichever of them
            // raises it.
            TDataCursor* cache = cursor.GetCachedUpdatesCursor();
            Write(*cache, c.Change, ++id);
            cache->ApplyCachedUpdatesToCursor(cursor);
        });
        EXPECT_EQ(code, c.Code) << c.User << " change " << int(c.Change);
        // The count is compared for refused change sets alone, since an accepted append or delete
        // changes it: a refused delete must leave the same number of rows as before.
        if (c.Code != 0)
            EXPECT_EQ(rows(), before) << c.User << " change " << int(c.Change);
        // The cached updates are dropped before the cursor goes, whether the apply went through or
        // was refused.
        cursor.FreeCachedUpdates();
        delete &cursor;
    }
}

// Sends one request with the session's framing and raises the reply's error.
template <class F>
void Raw(TRemoteClient& client, Word code, F&& pack) {
    // The parameters are packed by hand, with no cursor or database class in between, so a test
    // can send any handle or name it wants. The reply is not handed back: a test that needs its
    // contents makes the call through RunRemote itself.
    client.Session->RunRemote([&](TRemoteLink& link) { link.Call(code, [&] { pack(link); }); });
}

TEST(Requests, AHandleIsTakenOnlyFromTheSessionThatGotItAndForItsKind) {
    TServerProcess server;
    MakePeople(server.DataFolder(), "People", 5);
    TRemoteClient first(server);
    TRemoteClient second(server);
    TDataCursor& cursor = first.NewCursor("People");
    cursor.OpenCursor();
    Cardinal cursorHandle = cursor.ServerHandle();
    Cardinal databaseHandle = first.Database->ServerHandle();
    // The numbers must differ for the checks below to mean anything. If a database and a cursor
    // shared one, a handle of the wrong kind could not be told from a right one, so the test stops
    // here in that case.
    ASSERT_NE(cursorHandle, databaseHandle);
    // If the second session's own database had this number, the request below would be refused for
    // the wrong kind of handle, and would say nothing about handles of other sessions.
    ASSERT_NE(second.Database->ServerHandle(), cursorHandle);
    // Another session's cursor, a database named as a cursor, a cursor named as a database.
    EXPECT_EQ(CodeOf([&] { Raw(second, REQUEST_SETTOBEGIN, [&](TRemoteLink& link) { link.PackCardinal(cursorHandle); }); }),
              11308);
    EXPECT_EQ(CodeOf([&] {
                  Raw(first, REQUEST_SETTOBEGIN, [&](TRemoteLink& link) { link.PackCardinal(databaseHandle); });
              }),
              11308);
    EXPECT_EQ(CodeOf([&] {
                  Raw(first, REQUEST_GETTABLENAMES, [&](TRemoteLink& link) { link.PackCardinal(cursorHandle); });
              }),
              11308);
    // A freed cursor's handle names nothing any more, not even once a new cursor is made.
    delete &cursor;
    TDataCursor& next = first.NewCursor("People");
    // Were the number given out again, a request still holding the old handle would quietly move
    // the new cursor.
    EXPECT_NE(next.ServerHandle(), cursorHandle);
    EXPECT_EQ(CodeOf([&] { Raw(first, REQUEST_SETTOBEGIN, [&](TRemoteLink& link) { link.PackCardinal(cursorHandle); }); }),
              11308);
}

// An export writes a file on the server: a user who may only read makes new files, and a file that is
// already there (a picture, a journal, an earlier export) is replaced only for a user who may delete, by
// the export request and by the statement alike.
TEST(Requests, AnExportReplacesAFileOnlyForAUserWhoMayDelete) {
    TServerProcess server;
    MakePeople(server.DataFolder(), "People", 5);
    const std::string kept = server.DataFolder() + "journal.txt";
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // file is complete before the first export is tried.
    std::ofstream(kept) << "kept";
    auto contents = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Exports all fields of People through the cursor's own request and returns the resulting
    // code. CodeOf catches the error, so the cursor is deleted after a refusal too.
    auto exportBy = [](TRemoteClient& client, const char* file) {
        TDataCursor& cursor = client.NewCursor("People");
        cursor.OpenCursor();
        std::vector<const TFieldDefinition*> fields;
        for (Integer i = 1; i <= cursor.FieldCount(); ++i)
            fields.push_back(&cursor.GetFieldDefinitionByPos(i));
        Word code = CodeOf([&] { cursor.ExportTable(file, ',', fields, "", "", '.', false); });
        delete &cursor;
        return code;
    };
    // The same export as an SQL statement, for example EXPORT TABLE People TO "other.txt".
    // Preparing and executing both stand inside CodeOf, so a refusal counts at either step.
    auto statementBy = [](TRemoteClient& client, const char* file) {
        return CodeOf([&] {
            TQueryStatement statement(*client.Database);
            statement.PrepareStatement((std::string("EXPORT TABLE People TO \"") + file + "\"").c_str());
            TDataCursor* result = nullptr;
            statement.ExecuteStatement(result, 0, nullptr, 0, nullptr);
        });
    };
    TRemoteClient reader(server, As("reader"));
    TRemoteClient deleter(server, As("deleter"));
    struct TCase {
        const char* What;
        // A closure and not a ready result, so the export runs when the loop reaches its row and
        // finds the files the earlier rows have made.
        std::function<Word()> Export;
        Word Code;
    };
    // The order of the rows matters. The first two create fresh.txt and other.txt, which the third
    // and the last two then try to replace. JOURNAL.TXT must be refused like journal.txt: a name
    // that differs only in its letters' case counts as the file that is there.
    const std::vector<TCase> cases = {
        {"a reader's export to a new file", [&] { return exportBy(reader, "fresh.txt"); }, 0},
        {"a reader's statement to a new file", [&] { return statementBy(reader, "other.txt"); }, 0},
        {"a reader's export over its own earlier one", [&] { return exportBy(reader, "fresh.txt"); }, 11288},
        {"a reader's export over another file", [&] { return exportBy(reader, "journal.txt"); }, 11288},
        {"a reader's statement over another file", [&] { return statementBy(reader, "journal.txt"); }, 11288},
        {"a reader's statement, the name in other letters", [&] { return statementBy(reader, "JOURNAL.TXT"); }, 11288},
        {"a user who may delete replaces an export", [&] { return exportBy(deleter, "fresh.txt"); }, 0},
        {"a user who may delete, by statement", [&] { return statementBy(deleter, "other.txt"); }, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.Export(), c.Code) << c.What;
    // Three refused attempts named this file, two by statement and one by request. The old text
    // shows that the refusal came before the file was opened for writing.
    EXPECT_EQ(contents(kept), "kept");
    EXPECT_NE(contents(server.DataFolder() + "fresh.txt").find("1,"), std::string::npos);
}

// A copy made over a table that is already there drops that table first: the user needs the right to drop
// besides the right to create, and the table stays as it was when refused.
TEST(Requests, ACopyOverATableThatIsThereNeedsTheRightToDropIt) {
    TServerOptions options;
    // Adds a user to the usual ones. The standard set has to be called for by name here, since the
    // tests below also need Main and the full user.
    options.Populate = [](TConfiguration& configuration, const std::string& folder) {
        AddMainAndTestUsers(configuration, folder);
        configuration.AddUser("maker", "maker-pw", "", false, 100);
        // Rights are a set of bits, one per right, shifted by its number. This user gets reading
        // and creating and nothing more, so the missing drop right is what the refusals below turn
        // on.
        configuration.AddDatabaseUser("Main", "maker", (1u << drRead) | (1u << drCreate));
    };
    TServerProcess server(options);
    MakePeople(server.DataFolder(), "People", 5);
    MakePeople(server.DataFolder(), "Kept", 3);
    // Copies People to the named table in the client's session and returns the code, 0 for a copy
    // that was made.
    auto copyBy = [](TRemoteClient& client, const char* table) {
        TDataCursor& cursor = client.NewCursor("People");
        cursor.OpenCursor();
        Word code = CodeOf([&] { cursor.CopyTable("", table, true); });
        delete &cursor;
        return code;
    };
    // Opens the table anew for every count, so the number shows the table as it is after the last
    // copy and not what an older cursor saw.
    auto rows = [](TRemoteClient& client, const char* table) {
        TDataCursor& cursor = client.NewCursor(table);
        cursor.OpenCursor();
        Integer count = cursor.GetRecordCount();
        delete &cursor;
        return count;
    };
    auto maker = As("maker");
    maker.Password = "maker-pw";
    TRemoteClient creator(server, maker);
    TRemoteClient full(server);
    EXPECT_EQ(copyBy(creator, "Fresh"), 0) << "a copy into a new table";
    // The full user counts, since the copy must be a real table of Main that other sessions can
    // open.
    EXPECT_EQ(rows(full, "Fresh"), 5);
    EXPECT_EQ(copyBy(creator, "Kept"), 11288) << "a copy over another table";
    // Having made the table gives no claim to it: the creator needs the drop right for its own
    // earlier copy as well.
    EXPECT_EQ(copyBy(creator, "Fresh"), 11288) << "a copy over its own earlier one";
    EXPECT_EQ(rows(full, "Kept"), 3);
    EXPECT_EQ(copyBy(full, "Kept"), 0) << "a user who may drop replaces the table";
    // Five rows, the number in People. Had the copy been added to the old table, its 3 rows would
    // make it 8.
    EXPECT_EQ(rows(full, "Kept"), 5);
}

TEST(Requests, TableNamesWithAFolderPartAreRefused) {
    TServerProcess server;
    MakePeople(server.DataFolder(), "People", 5);
    TRemoteClient client(server);
    // Stays unopened: it lends its server handle to the open requests sent by hand below.
    TDataCursor& cursor = client.NewCursor("People");
    // Forward and backward slashes, a step to the parent folder at either end, a plain subfolder
    // and a drive prefix. The first would lead back to a table that exists, so it must be refused
    // for its form and not for want of a file.
    const char* names[] = {"../data/People", "..\\People", "sub/People", "C:People", "People/.."};
    for (const char* name : names) {
        EXPECT_EQ(CodeOf([&] {
                      Raw(client, REQUEST_OPENCURSOR, [&](TRemoteLink& link) {
                          link.PackCardinal(cursor.ServerHandle());
                          link.PackText(name);
                          link.PackBool(false);
                          link.PackBool(false);
                      });
                  }),
                  11013)
            << name;
        // Asking whether a table exists takes a name just as opening does. A bad name must raise
        // the error here and not be answered with a plain "no".
        EXPECT_EQ(CodeOf([&] {
                      Raw(client, REQUEST_TABLEEXISTS, [&](TRemoteLink& link) {
                          link.PackCardinal(client.Database->ServerHandle());
                          link.PackText(name);
                      });
                  }),
                  11013)
            << name;
    }
    // The counterpart to the refusals: a plain name gets an answer, true for the table that is
    // there and, in the next line, false without an error for the one that is not.
    EXPECT_TRUE(client.Database->DataTableExists("People", false, false));
    EXPECT_FALSE(client.Database->DataTableExists("Nothing", false, false));
}

// Names that the files would not keep as sent: a zero byte ends a file's name early, and a table name
// past the longest is cut, so that either would reach another file than the one named.
TEST(Requests, NamesThatWouldReachAnotherFileAreRefused) {
    TServerProcess server;
    MakePeople(server.DataFolder(), "People", 5);
    // One letter and 59 more make 60 characters, the longest table name the cases below expect to
    // be accepted.
    const std::string longest = "T" + std::string(59, 'x');
    // The table has to exist. A name of 61 characters cut to 60 would then find it and open
    // without an error, which is the mistake the cases look for.
    MakePeople(server.DataFolder(), longest.c_str(), 1);
    TRemoteClient client(server);
    TDataCursor& people = client.NewCursor("People");
    people.OpenCursor();
    TDataCursor& spare = client.NewCursor("People");
    // Opens a table by its raw name on the spare cursor's handle, which leaves the already open
    // people cursor untouched for the reads at the end.
    auto open = [&](const AnsiString& name) {
        Raw(client, REQUEST_OPENCURSOR, [&](TRemoteLink& link) {
            link.PackCardinal(spare.ServerHandle());
            link.PackText(name);
            link.PackBool(false);
            link.PackBool(false);
        });
    };
    auto exists = [&](const AnsiString& name) {
        Raw(client, REQUEST_TABLEEXISTS, [&](TRemoteLink& link) {
            link.PackCardinal(client.Database->ServerHandle());
            link.PackText(name);
        });
    };
    // Names with a zero byte are built with an explicit length, since a plain C string would end
    // at that byte: "People", the zero and "x" make 8. The last row opens the 60-character name
    // with the same handle and flags, which shows that the refusals before it were due to the
    // names.
    struct TCase {
        const char* What;
        std::function<void()> Action;
        Word Code;
    } cases[] = {
        {"a copy named with a zero byte", [&] { people.CopyTable("Main", AnsiString("zqxnul1\0", 8), true, false); },
         11013},
        {"a backup file named with zero bytes",
         [&] { client.Database->Backup(AnsiString("zqx\0\0\0", 6), "", 0, {"People"}, false, false); }, 11013},
        {"a table opened by a name with a zero byte", [&] { open(AnsiString("People\0x", 8)); }, 11013},
        {"a table opened by a name one past the longest", [&] { open(longest + "y"); }, 11013},
        {"a table asked for by a name one past the longest", [&] { exists(longest + "y"); }, 11013},
        {"a table opened by the longest name", [&] { open(longest); }, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CodeOf(c.Action), c.Code) << c.What;
    // A name cut at its zero byte would have left a file whose name begins with "zqx". rfind with
    // position 0 looks at the beginning alone and gives 0 exactly when the prefix stands there.
    for (const auto& entry : std::filesystem::directory_iterator(server.DataFolder()))
        EXPECT_NE(entry.path().filename().string().rfind("zqx", 0), 0u) << entry.path();

    // A record number past the largest a record has is refused; the cursor reads on.
    std::vector<Byte> records(std::size_t(people.RecordSize()) * 2);
    std::vector<Byte> bookmarks(std::size_t(people.GetBookmarkSize()) * 2);
    Integer count = 2;
    EXPECT_EQ(CodeOf([&] {
                  people.ReadAbsoluteRecordBlock(std::numeric_limits<Integer>::min(), count, records.data(),
                                                 bookmarks.data());
              }),
              15002);
    // Set again, because the count is handed over as a variable and the refused call may have
    // changed it.
    count = 2;
    // Two records from number 4 on are the last two of the five, so the block is filled without
    // running past the end. The first slot of the buffer must then hold the person with ID 4.
    EXPECT_EQ(people.ReadAbsoluteRecordBlock(4, count, records.data(), bookmarks.data()), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(IDOf(people, records.data()), 4);
}

TEST(Requests, ALogInAgainOnTheSameSessionHoldsOneConnection) {
    TServerProcess server;
    TRemoteClient first(server, As("single"));
    first.Remote.RemoteUser = "single";
    first.Remote.RemotePassword = "single-pw";
    // The constructor has already logged this session in, so this is a second log-in for a user
    // allowed one connection. It must neither be refused nor be counted as another connection.
    first.Remote.Login();
    // The session still holds its one place, so a second client is turned away while it is
    // constructed.
    EXPECT_EQ(CodeOf([&] { TRemoteClient second(server, As("single")); }), 11282);
    first.Remote.Logout();
    // A log-out has no reply: the server takes it in its own time.
    ASSERT_TRUE(server.WaitForLog("Logout"));
    // Succeeds only if the single log-out gave back everything. Had the repeated log-in been
    // counted separately, one count would remain and this client would get 11282.
    TRemoteClient third(server, As("single"));
    EXPECT_TRUE(third.Remote.LoggedIn());
}

// A session whose reconnection is refused for the user's connection limit held no count, and gives none
// back when its connection ends.
TEST(Requests, ARefusedReconnectionGivesBackNoCount) {
    TServerProcess server;
    TCutProxy proxy(server.MainPort);
    auto options = As("single");
    // The first client goes through the proxy, so its connection can be cut without a log-out. The
    // other clients connect to the server directly and are not affected by the cut.
    options.Port = proxy.Port;
    TRemoteClient first(server, options);
    proxy.CutNow();
    // The server must have noticed the lost connection before the second client logs in, or the
    // place of the first would still be taken.
    ASSERT_TRUE(server.WaitForLog("Connection closed"));
    TRemoteClient second(server, As("single"));
    // Listing the tables needs the server, so the first client tries to reconnect on its own. The
    // second client now holds the only place, and the refusal comes out of the call that was made.
    EXPECT_EQ(CodeOf([&] {
                  TStringList names;
                  first.Database->ListTableNames(names);
              }),
              11282);
    ASSERT_TRUE(server.WaitForLog("Connection rejected, max user connections reached"));
    // Leaves the server time to finish with the refused connection. A count wrongly given back
    // there would open a place, and the third client would get in instead of being refused.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(CodeOf([&] { TRemoteClient third(server, As("single")); }), 11282);
    second.Remote.Logout();
    ASSERT_TRUE(server.WaitForLog("Logout"));
    TRemoteClient fourth(server, As("single"));
    EXPECT_TRUE(fourth.Remote.LoggedIn());
}

TEST(Requests, FailedLogInsAreAnsweredLaterAndLaterPerConnectionAndAddress) {
    TServerProcess server;
    auto options = As("full");
    options.Connect = false;
    options.Password = "wrong";
    TRemoteClient client(server, options);
    // Supplies another wrong password whenever the client asks for one, so that a single Login
    // call leads to several failed attempts. The log lines checked below count three.
    client.Remote.OnLogin = [](AnsiString& user, AnsiString& password) {
        user = "full";
        password = "wrong again";
        return true;
    };
    client.Remote.Connect();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CodeOf([&] { client.Remote.Login(); }), 11287);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The delays double from 50 ms, so three failures take at least 50 + 100 + 200 = 350 ms. There
    // is no upper bound, as a busy machine may take longer.
    EXPECT_GE(waited.count(), 50 + 100 + 200);
    std::string log = server.Log();
    EXPECT_NE(log.find("Reply delayed 50 ms after 1 failed attempts"), std::string::npos);
    EXPECT_NE(log.find("Reply delayed 200 ms after 3 failed attempts"), std::string::npos);
    // A new connection from the same address goes on from the address's count.
    client.Remote.Connect();
    client.Remote.RemoteUser = "full";
    client.Remote.RemotePassword = "wrong";
    // Without the callback there is no further password to try, so this Login adds one failure:
    // the fourth for the address, with a delay of 400 ms.
    client.Remote.OnLogin = nullptr;
    EXPECT_EQ(CodeOf([&] { client.Remote.Login(); }), 11287);
    EXPECT_TRUE(server.WaitForLog("Reply delayed 400 ms after 4 failed attempts"));
    // A success clears the count.
    TRemoteClient good(server);
    auto second = As("full");
    second.Password = "wrong";
    second.Connect = false;
    TRemoteClient again(server, second);
    again.Remote.Connect();
    EXPECT_EQ(CodeOf([&] { again.Remote.Login(); }), 11287);
    EXPECT_TRUE(server.WaitForLog("Reply delayed 50 ms after 1 failed attempts"));
}

TEST(Requests, DeniedLogInsAreRefusedWithTheConnectionKept) {
    TServerOptions denied;
    denied.DenyLogins = true;
    TServerProcess server(denied);
    auto options = As("full");
    options.Connect = false;
    TRemoteClient client(server, options);
    // Connecting stands outside CodeOf on purpose: it has to succeed, and the refusal must come
    // from the log-in alone, although the user and password are valid.
    client.Remote.Connect();
    EXPECT_EQ(CodeOf([&] { client.Remote.Login(); }), 11281);
    EXPECT_TRUE(server.WaitForLog("Login denied"));
}

TEST(Requests, TheServersInformationAndTheUsersOwnRights) {
    TServerProcess server;
    TRemoteClient client(server, As("writer"));
    TRemoteClient admin(server, As("Admin"));
    std::vector<AnsiString> names;
    Raw(client, REQUEST_GETDBNAMES, [](TRemoteLink&) {});
    // The call is made again here because Raw drops the reply. The list has to be unpacked inside
    // RunRemote, where the link is at hand.
    client.Session->RunRemote([&](TRemoteLink& link) {
        link.Call(REQUEST_GETDBNAMES, [] {});
        names = link.Reply().UnpackTextList();
    });
    EXPECT_EQ(names, std::vector<AnsiString>{"Main"});
    Cardinal rights = 0;
    client.Session->RunRemote([&](TRemoteLink& link) {
        // Both names are sent in letters other than those they were set up with, so the server
        // must find them without regard to case.
        link.Call(REQUEST_GETDBUSER, [&] {
            link.PackText("main");
            link.PackText("WRITER");
        });
        rights = link.Reply().UnpackCardinal();
    });
    // Compared as a whole, so a right too many fails as well as one missing. These three bits
    // match what "writer" may do in the table of the first test.
    EXPECT_EQ(rights, (1u << drRead) | (1u << drInsert) | (1u << drUpdate));
    // Another user's rights are nobody else's business, an administrator's included.
    EXPECT_EQ(CodeOf([&] {
                  Raw(admin, REQUEST_GETDBUSER, [](TRemoteLink& link) {
                      link.PackText("Main");
                      link.PackText("writer");
                  });
              }),
              11297);
    AnsiString name;
    client.Session->RunRemote([&](TRemoteLink& link) {
        link.Call(REQUEST_GETSERVERNAME, [] {});
        name = link.Reply().UnpackText();
    });
    EXPECT_EQ(name, "DBSRVR");
    // The own password changes; another's does not.
    Raw(client, REQUEST_CHANGEPASSWORD, [](TRemoteLink& link) {
        link.PackText("Writer");
        link.PackText("new-pw");
    });
    // Changing another user's password has a code of its own, 11291, where asking for another
    // user's rights gives 11297.
    EXPECT_EQ(CodeOf([&] {
                  Raw(client, REQUEST_CHANGEPASSWORD, [](TRemoteLink& link) {
                      link.PackText("reader");
                      link.PackText("x");
                  });
              }),
              11291);
    auto options = As("writer");
    options.Password = "new-pw";
    // Logging in with the new password shows that the server has really taken it over, which the
    // reply to the request alone would not.
    TRemoteClient changed(server, options);
    EXPECT_TRUE(changed.Remote.LoggedIn());
}

TEST(Requests, TheLogRecordHasTheLayoutTheIndependentReaderExpects) {
    TTempFolder folder;
    // The braces set every field to zero first, so bytes not filled in below have a known value
    // when the record is written out raw.
    TDataLogRecord record{};
    record.DateTime = 45000.5;
    record.Category = lcWarning;
    record.EventType = leInvalidLogin;
    TDataLogRecord::SetText(record.Text, "Invalid login");
    record.ServerVersion = 42900;
    record.ClientVersion = 42300;
    TDataLogRecord::SetText(record.UserAddress, "127.0.0.1");
    record.Encrypted = 1;
    // Ten characters more than the field keeps, to show that SetText cuts a long text and does not
    // run into the next field.
    TDataLogRecord::SetText(record.UserName, std::string(40, 'u'));
    record.RequestCode = 20;
    TDataLogRecord::SetText(record.RequestName, "REQUEST_LOGIN");
    record.ThreadID = 4242;
    // The highest bit is set, so the reader prints 3735928559 only if it takes the field as
    // unsigned.
    record.SessionID = 0xDEADBEEF;
    std::string file = folder.Path() + "record";
    // Writes the bytes just as they lie in memory, so the layout itself is tested. The temporary
    // stream closes with the statement, before the script opens the file.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(&record), sizeof record);
    // Names the folder that holds the Python script. When the variable is not set, the current
    // folder is used.
    const char* source = std::getenv("TARVELIX_TEST_SOURCE");
    std::string command = std::string("cd '") + (source ? source : ".") + "' && " + PythonProgram() +
                          " wire_checks.py log-record '" + file + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[1024];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    ::pclose(pipe);
    const char* expected[] = {"Category=1",          "ClientVersion=42300",
                              "DateTime=45000.5",    "Encrypted=1",
                              "EventType=12",        "RequestCode=20",
                              "RequestName=REQUEST_LOGIN", "ServerVersion=42900",
                              "SessionID=3735928559", "Text=Invalid login",
                              "ThreadID=4242",       "UserAddress=127.0.0.1"};
    // The line end is part of the search, so a value cannot pass as the beginning of a longer one:
    // "Category=1" is not found in "Category=12".
    for (const char* line : expected)
        EXPECT_NE(output.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << output;
    // Texts are cut to their fields: the user name keeps 30 characters.
    EXPECT_NE(output.find("UserName=" + std::string(30, 'u') + "\n"), std::string::npos) << output;
}

} // namespace
} // namespace remote_test
