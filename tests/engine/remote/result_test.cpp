// SELECT results of statements run on the server, read on the client through the result cursor as a remote
// table; the same statements run locally give the same columns and rows. Also the server's callbacks of a
// running statement, BLOB parameters, saving a result as a table, and the read of a result's first records
// that goes out together with its execution.

#include <cstring>

#include "engine/cursor/field_mapping.h"
#include "engine/cursor/remote_requests.h"
#include "engine/remote/cut_proxy.h"
#include "engine/remote/param_wire.h"
#include "engine/remote/remote_support.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/engine_errors.h"

namespace remote_test {
namespace {

// A parameter record: each value after its null flag, at the offset its definition gives.
struct TValues {
    std::vector<TFieldDefinition> Definitions;
    std::vector<Byte> Record;
    void Add(Byte type, Word subType, Word size, const void* value, Integer bytes) {
        TFieldDefinition definition = MakeFieldDefinition(Word(Definitions.size() + 1), "P", type);
        definition.SubType = subType;
        definition.DataSize = size;
        definition.Offset = Word(Record.size());
        Definitions.push_back(definition);
        Record.push_back(1);
        std::size_t at = Record.size();
        Record.resize(at + std::size_t(size), 0);
        std::memcpy(&Record[at], value, std::size_t(bytes));
    }
    void AddInteger(Integer value) { Add(ntInteger, 0, 4, &value, 4); }
    void AddString(const std::string& value) {
        Add(ntString, 0, Word(value.size() + 1), value.c_str(), Integer(value.size()));
    }
    // A BLOB value: its length and the statement's handle of its bytes.
    void AddBlob(TQueryStatement& statement, const std::string& bytes) {
        Cardinal slot[2] = {Cardinal(bytes.size()),
                            statement.AddParameterBlob(reinterpret_cast<const Byte*>(bytes.data()), Integer(bytes.size()))};
        Add(ntBlob, sbMemo, 8, slot, 8);
    }
};

using TFill = std::function<void(TQueryStatement&, TValues&)>;

TDataCursor* Execute(TQueryStatement& statement, const TFill& fill = {}) {
    TValues values;
    if (fill)
        fill(statement, values);
    TDataCursor* result = nullptr;
    statement.ExecuteStatement(result, Integer(values.Definitions.size()), values.Definitions.data(),
                               Integer(values.Record.size()), values.Record.data());
    return result;
}

void RunAll(TDataDirectory& database, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        TQueryStatement statement(database);
        statement.PrepareStatement(text.c_str());
        Execute(statement);
    }
}

// One row of a result as text: each visible value as its bytes in hex or "null"; BLOB columns as their
// contents.
std::string RowLine(TDataCursor& cursor, Byte* record) {
    std::string line;
    for (Integer i = 1; i <= cursor.FieldCount(); ++i) {
        const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(i);
        if (field_mapping::Hidden(field))
            continue;
        if (field.DataType == ntBlob) {
            Integer size = cursor.OpenBlob(i, record, BlobOpenReadWrite);
            std::string bytes(std::size_t(size), '\0');
            if (size > 0)
                cursor.GetBlob(i, record, 0, bytes.data(), size);
            cursor.FreeBlob(i, record);
            line += "blob:" + bytes + "|";
            continue;
        }
        std::vector<Byte> value(std::size_t(field.DataSize) + 1, 0);
        if (!cursor.GetField(i, record, value.data())) {
            line += "null|";
            continue;
        }
        static const char* digits = "0123456789abcdef";
        for (Integer b = 0; b < field.DataSize; ++b) {
            line += digits[value[std::size_t(b)] >> 4];
            line += digits[value[std::size_t(b)] & 15];
        }
        line += "|";
    }
    return line;
}

// A result as text: the visible column names, then one line per row in the cursor's order (forward or
// backward).
std::vector<std::string> Rows(TDataCursor& cursor, bool backward = false) {
    std::vector<std::string> lines;
    std::string names;
    for (Integer i = 1; i <= cursor.FieldCount(); ++i) {
        const TFieldDefinition& field = cursor.GetFieldDefinitionByPos(i);
        if (!field_mapping::Hidden(field))
            names += std::string(field.Name()) + "|";
    }
    lines.push_back(names);
    std::vector<Byte> record(std::size_t(cursor.RecordSize()));
    if (backward)
        cursor.SetToEnd();
    else
        cursor.SetToBegin();
    for (int guard = 0; guard < 100000; ++guard) {
        Word code = backward ? cursor.GetPriorRecord(record.data()) : cursor.GetNextRecord(record.data());
        if (code != 0)
            break;
        lines.push_back(RowLine(cursor, record.data()));
    }
    cursor.FreeAllBlobs(true);
    return lines;
}

// Every block of up to three rows read by record number (1 to one past the last) holds the rows the
// forward read (Rows, after its line of names) has from that number on, with bookmarks the cursor finds.
void ExpectBlocksByNumber(TDataCursor& cursor, const std::vector<std::string>& rows) {
    const Integer count = Integer(rows.size()) - 1;
    const Integer wanted = 3;
    std::vector<Byte> records(std::size_t(wanted * cursor.RecordSize()));
    std::vector<Byte> bookmarks(std::size_t(wanted * std::max(cursor.GetBookmarkSize(), 1)));
    for (Integer n = 1; n <= count + 1; ++n) {
        SCOPED_TRACE(n);
        Integer read = wanted;
        const Word code = cursor.ReadAbsoluteRecordBlock(n, read, records.data(), bookmarks.data());
        std::vector<std::string> got;
        for (Integer i = 0; i < read; ++i)
            got.push_back(RowLine(cursor, records.data() + std::size_t(i * cursor.RecordSize())));
        const std::vector<std::string> expected(rows.begin() + n, rows.begin() + std::min(n + wanted, count + 1));
        EXPECT_EQ(got, expected);
        EXPECT_EQ(code, Integer(expected.size()) == wanted ? 0 : VANTOR_EOF);
        // The block's last bookmark leads back to its last row.
        if (read > 0) {
            std::vector<Byte> record(std::size_t(cursor.RecordSize()));
            EXPECT_TRUE(cursor.SetToBookmark(bookmarks.data() + std::size_t((read - 1) * cursor.GetBookmarkSize())));
            EXPECT_EQ(cursor.GetCurrentRecord(record.data()), 0);
            EXPECT_EQ(RowLine(cursor, record.data()), got.back());
        }
    }
    cursor.FreeAllBlobs(true);
}

const std::vector<std::string>& SetupTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> list = {
            "CREATE TABLE lessons (ID INTEGER, Pupil VARCHAR(20), Minutes INTEGER, Paid BOOLEAN, PRIMARY KEY (ID))",
            "CREATE INDEX ByPupil ON lessons (Pupil)",
            "CREATE TABLE pupils (Name VARCHAR(20), Town VARCHAR(20), PRIMARY KEY (Name))",
            "INSERT INTO pupils VALUES ('Ada', 'Leeds')",
            "INSERT INTO pupils VALUES ('Bert', 'York')",
            "INSERT INTO pupils VALUES ('Cleo', 'Hull')",
        };
        const char* names[] = {"Ada", "Bert", "Cleo", "Dan"};
        for (int id = 1; id <= 40; ++id)
            list.push_back("INSERT INTO lessons VALUES (" + std::to_string(id) + ", '" + names[id % 4] + "', " +
                           std::to_string(30 + (id * 7) % 60) + ", " + (id % 3 ? "TRUE" : "FALSE") + ")");
        return list;
    }();
    return texts;
}

struct TSelect {
    const char* Text;
    bool Live;
    TFill Fill;
    TFill Again; // a second run with other parameters, when set
};

struct TOutcome {
    bool Live = false;
    Integer RowsAffected = 0;
    Integer RecordCount = 0;
    std::vector<std::string> Rows;
    std::vector<std::string> Backward;
    std::vector<std::string> Again;
};

std::vector<TOutcome> RunSelects(TDataDirectory& database, const std::vector<TSelect>& selects) {
    std::vector<TOutcome> outcomes;
    for (const TSelect& select : selects) {
        SCOPED_TRACE(select.Text);
        TQueryStatement statement(database);
        statement.RequestLive = select.Live;
        statement.PrepareStatement(select.Text);
        TOutcome outcome;
        TDataCursor* result = Execute(statement, select.Fill);
        EXPECT_EQ(int(statement.StatementKind), int(skSelect));
        EXPECT_EQ(result, statement.GetResultTable());
        if (!result) {
            outcomes.push_back(outcome);
            continue;
        }
        outcome.Live = statement.ResultIsLive;
        outcome.RowsAffected = statement.RowsAffected;
        outcome.RecordCount = result->GetRecordCount();
        outcome.Rows = Rows(*result);
        outcome.Backward = Rows(*result, true);
        ExpectBlocksByNumber(*result, outcome.Rows);
        if (select.Again) {
            TDataCursor* again = Execute(statement, select.Again);
            EXPECT_EQ(again, result);
            if (again)
                outcome.Again = Rows(*again);
        }
        outcomes.push_back(outcome);
    }
    return outcomes;
}

TEST(RemoteResults, SelectsReadOnTheClientGiveTheRowsOfTheSameSelectsRunLocally) {
    const std::vector<TSelect> selects = {
        {"SELECT * FROM lessons", true, {}, {}},
        {"SELECT * FROM lessons WHERE Minutes > 60", true, {}, {}},
        {"SELECT Pupil, Minutes * 2 AS Twice, ID FROM lessons WHERE ID < 12", true, {}, {}},
        {"SELECT Pupil, Minutes * 2 AS Twice, ID FROM lessons WHERE ID < 12", false, {}, {}},
        {"SELECT * FROM lessons WHERE Pupil = ? ORDER BY Pupil", true,
         [](TQueryStatement&, TValues& v) { v.AddString("Bert"); },
         [](TQueryStatement&, TValues& v) { v.AddString("Cleo"); }},
        {"SELECT ID, Minutes FROM lessons WHERE ID BETWEEN ? AND ?", false,
         [](TQueryStatement&, TValues& v) { v.AddInteger(5); v.AddInteger(9); },
         [](TQueryStatement&, TValues& v) { v.AddInteger(30); v.AddInteger(45); }},
        {"SELECT Pupil, SUM(Minutes) AS Total, COUNT(*) AS Lessons, AVG(Minutes) AS Mean FROM lessons GROUP BY Pupil",
         false, {}, {}},
        {"SELECT DISTINCT Pupil FROM lessons", false, {}, {}},
        {"SELECT * FROM lessons ORDER BY Minutes DESC, ID", false, {}, {}},
        {"SELECT l.ID, l.Pupil, p.Town FROM lessons l INNER JOIN pupils p ON l.Pupil = p.Name WHERE l.Paid", false,
         {}, {}},
        {"SELECT ID, Pupil FROM lessons ORDER BY ID DESC TOP 5", false, {}, {}},
        {"SELECT COUNT(*) AS N, MAX(Minutes) AS Longest FROM lessons", false, {}, {}},
        {"SELECT * FROM lessons WHERE ID > 1000", true, {}, {}},
    };
    test_support::TTempFolder folder("tarvelix-sql");
    TLocalClient local(folder.Path());
    RunAll(*local.Database, SetupTexts());
    std::vector<TOutcome> expected = RunSelects(*local.Database, selects);

    TServerProcess server;
    TRemoteClient client(server);
    RunAll(*client.Database, SetupTexts());
    std::vector<TOutcome> remote = RunSelects(*client.Database, selects);
    ASSERT_EQ(remote.size(), expected.size());
    bool sawLive = false;
    bool sawCanned = false;
    for (std::size_t i = 0; i < selects.size(); ++i) {
        SCOPED_TRACE(selects[i].Text);
        EXPECT_EQ(remote[i].Live, expected[i].Live);
        EXPECT_EQ(remote[i].RowsAffected, expected[i].RowsAffected);
        EXPECT_EQ(remote[i].RecordCount, expected[i].RecordCount);
        EXPECT_EQ(remote[i].Rows, expected[i].Rows);
        EXPECT_EQ(remote[i].Backward, expected[i].Backward);
        EXPECT_EQ(remote[i].Again, expected[i].Again);
        EXPECT_GE(expected[i].Rows.size(), 1u);
        (expected[i].Live ? sawLive : sawCanned) = true;
    }
    EXPECT_TRUE(sawLive);
    EXPECT_TRUE(sawCanned);
    // The corpus reads real rows: the first select has all forty lessons.
    EXPECT_EQ(remote[0].Rows.size(), 41u);
}

TEST(RemoteResults, ResultsShareTheirTableWithCursorsAndOtherResultsInAnyOrder) {
    TServerProcess server;
    TRemoteClient client(server);
    RunAll(*client.Database, SetupTexts());
    // Each step opens or lets go of a cursor or a live result on the same table; each live result then
    // still reads its rows, whoever brought the table's information to the client.
    auto statement1 = std::make_unique<TQueryStatement>(*client.Database);
    auto statement2 = std::make_unique<TQueryStatement>(*client.Database);
    statement1->RequestLive = statement2->RequestLive = true;
    statement1->PrepareStatement("SELECT * FROM lessons WHERE ID <= 3");
    TDataCursor& plain = client.NewCursor("lessons");
    plain.OpenCursor();
    statement2->PrepareStatement("SELECT ID, Pupil FROM lessons WHERE ID > 38");
    EXPECT_EQ(Rows(*Execute(*statement1)).size(), 4u);
    EXPECT_EQ(Rows(*Execute(*statement2)).size(), 3u);
    statement1.reset();
    EXPECT_EQ(Rows(*Execute(*statement2)).size(), 3u);
    plain.CloseCursor();
    statement2->PrepareStatement("SELECT Pupil FROM lessons WHERE ID = 7");
    EXPECT_EQ(Rows(*Execute(*statement2)).size(), 2u);
    plain.OpenCursor();
    EXPECT_EQ(plain.GetRecordCount(), 40);
    auto statement3 = std::make_unique<TQueryStatement>(*client.Database);
    statement3->RequestLive = true;
    statement3->PrepareStatement("SELECT * FROM lessons");
    EXPECT_EQ(Rows(*Execute(*statement3)).size(), 41u);
    statement2.reset();
    statement3.reset();
    plain.CloseCursor();
    plain.OpenCursor();
    EXPECT_EQ(plain.GetRecordCount(), 40);
}

TEST(RemoteResults, AResultCursorIsTheStatementsAndGoesWithIt) {
    TServerProcess server;
    TRemoteClient client(server);
    RunAll(*client.Database, SetupTexts());
    TDataSession& session = *client.Session;
    auto handleOf = [&](TQueryStatement& statement) {
        // The handle the prepare gave: the client's cursor sends it with every request.
        Cardinal handle = 0;
        session.RunRemote([&](TRemoteLink& link) {
            link.Call(REQUEST_CREATECURSOR, [&] { link.PackCardinal(client.Database->ServerHandle()); });
            handle = link.Reply().UnpackCardinal();
        });
        (void)statement;
        return handle;
    };
    auto request = [&](Word code, Cardinal handle) {
        return CodeOf([&] {
            session.RunRemote([&](TRemoteLink& link) {
                link.Call(code, [&] { link.PackCardinal(handle); }, TResend::Never);
            });
        });
    };
    for (bool live : {true, false}) {
        SCOPED_TRACE(live ? "live" : "canned");
        auto statement = std::make_unique<TQueryStatement>(*client.Database);
        statement->RequestLive = live;
        statement->PrepareStatement("SELECT ID, Pupil FROM lessons WHERE ID < 5");
        TDataCursor* result = Execute(*statement);
        ASSERT_NE(result, nullptr);
        // Handles are given in order: the result's is the one before the next cursor's.
        Cardinal next = handleOf(*statement);
        Cardinal own = next - 1;
        EXPECT_EQ(request(REQUEST_FREECURSOR, own), 11308);
        EXPECT_EQ(request(REQUEST_CLOSECURSOR, own), 11308);
        EXPECT_EQ(request(REQUEST_FREECURSOR, next), 0);
        EXPECT_EQ(Rows(*result).size(), 5u);
        statement.reset();
        EXPECT_EQ(request(REQUEST_SETTOBEGIN, own), 11308);
    }
}

TEST(RemoteResults, BlobParametersAndBlobColumnsTravelBothWays) {
    const std::vector<std::string> setup = {"CREATE TABLE notes (ID INTEGER, Body MEMO, PRIMARY KEY (ID))"};
    const std::string longText(70000, 'x');
    auto fill = [&](TDataDirectory& database) {
        RunAll(database, setup);
        for (int id = 1; id <= 3; ++id) {
            TQueryStatement statement(database);
            statement.PrepareStatement("INSERT INTO notes VALUES (?, ?)");
            std::string body = id == 3 ? longText : "note " + std::to_string(id);
            Execute(statement, [&](TQueryStatement& s, TValues& v) {
                v.AddInteger(id);
                v.AddBlob(s, body);
            });
        }
        std::vector<std::string> rows;
        for (bool live : {true, false}) {
            TQueryStatement select(database);
            select.RequestLive = live;
            select.PrepareStatement("SELECT * FROM notes WHERE Body = ? OR ID = 3");
            std::vector<std::string> got =
                Rows(*Execute(select, [](TQueryStatement& s, TValues& v) { v.AddBlob(s, "note 2"); }));
            rows.insert(rows.end(), got.begin(), got.end());
        }
        return rows;
    };
    test_support::TTempFolder folder("tarvelix-sql");
    TLocalClient local(folder.Path());
    std::vector<std::string> expected = fill(*local.Database);
    TServerProcess server;
    TRemoteClient client(server);
    std::vector<std::string> remote = fill(*client.Database);
    EXPECT_EQ(remote, expected);
    ASSERT_EQ(remote.size(), 6u);
    EXPECT_EQ(remote[1].size(), remote[4].size());
    EXPECT_NE(remote[2].find(longText), std::string::npos);

    // A BLOB handle the statement never gave is refused before anything is sent.
    TQueryStatement statement(*client.Database);
    statement.PrepareStatement("INSERT INTO notes VALUES (?, ?)");
    Word code = CodeOf([&] {
        Execute(statement, [](TQueryStatement&, TValues& v) {
            v.AddInteger(9);
            Cardinal slot[2] = {4, 77};
            v.Add(ntBlob, sbMemo, 8, slot, 8);
        });
    });
    EXPECT_EQ(code, 11950);
}

// A live result's computed columns over a memo show its whole value, read on the server and computed
// again on the client when a row is edited there: after another field changes, and after the memo was
// rewritten through the row.
TEST(RemoteResults, ComputedColumnsOverAMemoReadItsWholeValue) {
    auto run = [](TDataDirectory& database) {
        RunAll(database, {"CREATE TABLE m (ID INTEGER, N MEMO, S VARCHAR(5), PRIMARY KEY (ID))",
                          "INSERT INTO m VALUES (1, 'hello world', 'x')", "INSERT INTO m VALUES (2, NULL, 'y')"});
        TQueryStatement select(database);
        select.RequestLive = true;
        select.PrepareStatement("SELECT ID, S, LENGTH(N) AS L, N IS NULL AS Empty FROM m");
        TDataCursor& live = *Execute(select);
        EXPECT_TRUE(select.ResultIsLive);
        std::vector<std::string> lines = Rows(live);
        auto position = [&](const char* name) {
            for (Integer i = 1; i <= live.FieldCount(); ++i)
                if (live.GetFieldDefinitionByPos(i).Name() == name)
                    return i;
            return Integer(0);
        };
        std::vector<Byte> record(std::size_t(live.RecordSize()));
        live.SetToBegin();
        EXPECT_EQ(live.GetNextRecord(record.data()), 0);
        live.GetCurrentRecord(record.data(), true);
        live.PutField(position("S"), record.data(), "q");
        lines.push_back(RowLine(live, record.data()));
        const Integer memo = position("N");
        live.OpenBlob(memo, record.data(), BlobOpenReadWrite);
        live.TruncateBlob(memo, record.data(), 0);
        live.PutBlob(memo, record.data(), 0, "bye", 3);
        live.PutField(position("S"), record.data(), "r");
        lines.push_back(RowLine(live, record.data()));
        live.ModifyRecord(record.data());
        std::vector<std::string> after = Rows(live);
        lines.insert(lines.end(), after.begin(), after.end());
        return lines;
    };
    test_support::TTempFolder folder("tarvelix-sql");
    TLocalClient local(folder.Path());
    const std::vector<std::string> expected = run(*local.Database);
    const std::vector<std::string> want = {
        "ID|S|L|Empty|",
        "01000000|780000000000|0b000000|0000|",
        "02000000|790000000000|00000000|0100|",
        "01000000|710000000000|0b000000|0000|",
        "01000000|720000000000|03000000|0000|",
        "ID|S|L|Empty|",
        "01000000|720000000000|03000000|0000|",
        "02000000|790000000000|00000000|0100|",
    };
    EXPECT_EQ(expected, want);
    TServerProcess server;
    TRemoteClient client(server);
    EXPECT_EQ(run(*client.Database), expected);
}

TEST(RemoteResults, SavedResultsBecomeTablesOfTheServersDatabasesOnly) {
    TServerProcess server;
    TRemoteClient client(server);
    RunAll(*client.Database, SetupTexts());
    TQueryStatement statement(*client.Database);
    statement.PrepareStatement("SELECT Pupil, COUNT(*) AS N FROM lessons GROUP BY Pupil");
    Execute(statement);
    std::vector<Word> progress;
    statement.SetProgressCallback(nullptr, [&](void*, Word percent) { progress.push_back(percent); });
    statement.SaveResultToTable("Main", "counts", true);
    EXPECT_TRUE(client.Database->DataTableExists("counts", false, false));
    TDataCursor& counts = client.NewCursor("counts");
    counts.OpenCursor();
    EXPECT_EQ(counts.GetRecordCount(), 4);
    counts.CloseCursor();
    EXPECT_FALSE(progress.empty());

    struct TCase {
        const char* What;
        AnsiString Database;
        AnsiString Table;
        Word Code;
    } cases[] = {
        {"a step up", "Main", "../outside", 11013},
        {"a folder", "Main", "sub/counts", 11013},
        {"a folder as the database", "/tmp", "counts", 0},
        {"a database that is not configured", "Elsewhere", "counts", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Word code = CodeOf([&] { statement.SaveResultToTable(c.Database, c.Table, false); });
        EXPECT_NE(code, 0);
        if (c.Code != 0)
            EXPECT_EQ(code, c.Code);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(server.DataFolder()).parent_path().parent_path() /
                                         "outside.dat"));

    // Saving needs the right to create tables.
    TRemoteClient reader(server, {.User = "reader"});
    TQueryStatement read(*reader.Database);
    read.PrepareStatement("SELECT * FROM lessons");
    Execute(read);
    EXPECT_EQ(CodeOf([&] { read.SaveResultToTable("Main", "copy", false); }), 11288);
    EXPECT_FALSE(client.Database->DataTableExists("copy", false, false));
}

TEST(RemoteResults, CallbacksOfARunningStatementReachTheClientAndItsAnswersTheServer) {
    TServerProcess server;
    TRemoteClient client(server);
    RunAll(*client.Database, SetupTexts());
    client.Session->SetProgress(100);

    // An UPDATE with progress asks whether to go on; an abort stops it part-way.
    {
        TQueryStatement statement(*client.Database);
        statement.PrepareStatement("UPDATE lessons SET Minutes = Minutes + 1");
        std::vector<Word> asked;
        statement.SetAbortProgressCallback(nullptr, [&](void*, Word percent, bool& abort) {
            asked.push_back(percent);
            abort = asked.size() >= 2;
        });
        statement.SetProgressCallback(nullptr, [&](void*, Word) { ADD_FAILURE() << "plain progress for an UPDATE"; });
        TDataCursor* none = nullptr;
        statement.ExecuteStatement(none, 0, nullptr, 0, nullptr, false, nullptr, true);
        EXPECT_EQ(asked.size(), 2u);
        EXPECT_LT(statement.RowsAffected, 40);
        // Without the progress flag nothing is asked.
        asked.clear();
        statement.ExecuteStatement(none, 0, nullptr, 0, nullptr, false, nullptr, false);
        EXPECT_TRUE(asked.empty());
        EXPECT_EQ(statement.RowsAffected, 40);
    }

    // ALTER TABLE that drops a column asks first; "stop" leaves the table as it was.
    for (bool goOn : {false, true}) {
        SCOPED_TRACE(goOn ? "continue" : "stop");
        TQueryStatement statement(*client.Database);
        statement.PrepareStatement("ALTER TABLE lessons DROP Paid");
        std::vector<Byte> causes;
        statement.SetDataLostCallback(nullptr, [&](void*, Byte cause, const AnsiString& context, bool& continueWork,
                                                   bool& stopAsking) {
            causes.push_back(cause);
            EXPECT_EQ(context, "Paid");
            continueWork = goOn;
            stopAsking = true;
        });
        TDataCursor* none = nullptr;
        // A stopped restructure ends without an error, as it does locally; the table tells.
        statement.ExecuteStatement(none, 0, nullptr, 0, nullptr, false, nullptr, false, true);
        EXPECT_EQ(causes, std::vector<Byte>{dlFieldDeletion});
        TQueryStatement check(*client.Database);
        check.PrepareStatement("SELECT * FROM lessons WHERE ID = 1");
        std::vector<std::string> rows = Rows(*Execute(check));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0], goOn ? "ID|Pupil|Minutes|" : "ID|Pupil|Minutes|Paid|");
    }
}

TEST(RemoteResults, AClientGoneDuringAQuestionAbortsTheStatementAndKeepsTheSession) {
    TServerProcess server;
    TCutProxy proxy(server.MainPort);
    TRemoteClient::TOptions options;
    options.Port = proxy.Port;
    TRemoteClient client(server, options);
    RunAll(*client.Database, SetupTexts());
    client.Session->SetProgress(100);
    client.Remote.OnReconnect = [](bool& continueWork, bool&) { continueWork = true; };
    // The minutes of all lessons, read through a cursor of the session.
    auto minutes = [&] {
        TDataCursor cursor(*client.Database);
        cursor.SetTableName("lessons");
        cursor.OpenCursor();
        std::vector<Byte> record(std::size_t(cursor.RecordSize()));
        Integer sum = 0;
        while (cursor.GetNextRecord(record.data()) == 0) {
            Integer value = 0;
            cursor.GetField(3, record.data(), &value);
            sum += value;
        }
        return sum;
    };
    const Integer before = minutes();
    TQueryStatement statement(*client.Database);
    statement.PrepareStatement("UPDATE lessons SET Minutes = Minutes + 1");
    int asked = 0;
    statement.SetAbortProgressCallback(nullptr, [&](void*, Word, bool& abort) {
        // The connection goes while the server waits for this answer.
        if (++asked == 1)
            proxy.CutNow();
        abort = false;
    });
    TDataCursor* none = nullptr;
    EXPECT_EQ(CodeOf([&] { statement.ExecuteStatement(none, 0, nullptr, 0, nullptr, false, nullptr, true); }), 11276);
    EXPECT_EQ(asked, 1);
    // The session goes on after the reconnection; the statement stopped short of the forty lessons.
    const Integer after = minutes();
    EXPECT_EQ(proxy.Connections(), 2);
    EXPECT_LT(after - before, 40);
    // Run again with the connection standing, it changes every lesson.
    statement.SetAbortProgressCallback(nullptr, {});
    statement.ExecuteStatement(none, 0, nullptr, 0, nullptr, false, nullptr, true);
    EXPECT_EQ(minutes() - after, 40);
}

TEST(RemoteResults, StatementsKeepToTheUsersDatabasesAndRights) {
    TServerProcess server;
    TRemoteClient client(server);
    RunAll(*client.Database, SetupTexts());
    TRemoteClient reader(server, {.User = "reader"});
    auto codeOf = [](TDataDirectory& database, const std::string& text) {
        return CodeOf([&] {
            TQueryStatement statement(database);
            statement.PrepareStatement(text.c_str());
            Execute(statement);
        });
    };
    struct TCase {
        const char* Text;
        bool Reader;
        Word Code;
    } cases[] = {
        {"SELECT * FROM lessons WHERE ID = 1", true, 0},
        {"INSERT INTO lessons VALUES (99, 'Eve', 30, TRUE)", true, 11288},
        {"UPDATE lessons SET Minutes = 0", true, 11288},
        {"DELETE FROM lessons", true, 11288},
        {"CREATE TABLE extra (ID INTEGER)", true, 11288},
        {"SELECT * FROM \"/tmp\\lessons\"", false, 11294},
        {"SELECT * FROM \"..\\data\\lessons\"", false, 11294},
        {"CREATE TABLE \"/tmp\\tarvelix-escape\" (ID INTEGER)", false, 11294},
        {"SELECT * FROM \"Main\\lessons\" WHERE ID = 2", false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(codeOf(c.Reader ? *reader.Database : *client.Database, c.Text), c.Code);
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/tarvelix-escape.dat"));
    EXPECT_FALSE(client.Database->DataTableExists("extra", false, false));
    TQueryStatement count(*client.Database);
    count.PrepareStatement("SELECT COUNT(*) AS N FROM lessons");
    std::vector<std::string> rows = Rows(*Execute(count));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], "28000000|"); // forty lessons, none changed by the reader
}

// --- Reading ahead behind an execution ------------------------------------------------------------------

// What the client sends and receives, in order: request codes, and "reply" for every message that comes
// back (replies and callbacks alike).
class TExchangeLog {
public:
    explicit TExchangeLog(TRemoteSession& remote) : fRemote(remote) {
        remote.RemoteTrace = true;
        remote.OnTrace = [this](const TDataTraceRecord& record) {
            if (record.EventType == teRequest)
                Events.push_back(std::to_string(record.RequestCode));
            else if (record.EventType == teReply)
                Events.push_back("reply");
            if (record.EventType == teReply && ReplySizes.size() < 16)
                ReplySizes.push_back(record.ReplySize);
        };
    }
    ~TExchangeLog() {
        fRemote.OnTrace = nullptr;
        fRemote.RemoteTrace = false;
    }
    std::vector<std::string> Take() {
        ReplySizes.clear();
        return std::exchange(Events, {});
    }
    std::vector<std::string> Events;
    std::vector<Cardinal> ReplySizes;

private:
    TRemoteSession& fRemote;
};

using TEvents = std::vector<std::string>;

TFill Pupil(const char* name) {
    return [name](TQueryStatement&, TValues& values) { values.AddString(name); };
}

// What a cursor read from where it stands on, step by step: each read's code and the ID (first column)
// of the record it read.
void ReadOn(TDataCursor& cursor, TEvents& steps, bool forward = true, int most = 1000) {
    std::vector<Byte> record(std::size_t(cursor.RecordSize()));
    for (int i = 0; i < most; ++i) {
        Word code = forward ? cursor.GetNextRecord(record.data()) : cursor.GetPriorRecord(record.data());
        Integer id = 0;
        if (code == 0)
            cursor.GetField(1, record.data(), &id);
        steps.push_back(std::to_string(code) + ":" + std::to_string(id));
        if (code != 0)
            return;
    }
}

TEvents Ids(TDataCursor& cursor) {
    TEvents steps;
    cursor.SetToBegin();
    ReadOn(cursor, steps);
    return steps;
}

// A server with the lessons, a client (through a proxy that can cut its connection, when asked for) and
// a live SELECT of one pupil's lessons prepared there.
struct TPupilSelect {
    explicit TPupilSelect(bool throughProxy = false)
        : Proxy(throughProxy ? std::make_unique<TCutProxy>(Server.MainPort) : nullptr),
          Client(Server, TRemoteClient::TOptions{.Port = Proxy ? Proxy->Port : Word(0)}) {
        RunAll(*Client.Database, SetupTexts());
        Client.Remote.OnReconnect = [](bool& continueWork, bool&) { continueWork = true; };
        Statement = std::make_unique<TQueryStatement>(*Client.Database);
        Statement->RequestLive = true;
        Statement->PrepareStatement("SELECT * FROM lessons WHERE Pupil = ?");
    }
    TDataCursor* Run(const char* pupil) { return Execute(*Statement, Pupil(pupil)); }

    TServerProcess Server;
    std::unique_ptr<TCutProxy> Proxy;
    TRemoteClient Client;
    std::unique_ptr<TQueryStatement> Statement;
};

TEST(RemoteResults, AnExecutionWhoseLastResultWasReadTakesItsFirstRecordsInTheSameRoundTrip) {
    TPupilSelect select;
    TQueryStatement& statement = *select.Statement;
    TExchangeLog log(select.Client.Remote);

    // The first execution goes alone; its result stands at its beginning, where going asks nothing.
    TDataCursor* result = select.Run("Ada");
    EXPECT_EQ(log.Take(), (TEvents{"810", "reply"}));
    result->SetRemoteReadSize(4);
    TEvents ada = Ids(*result);
    EXPECT_EQ(ada.size(), 11u);
    EXPECT_EQ(log.Take(), (TEvents{"250", "reply", "250", "reply", "250", "reply"}));

    // Once a result was read, the execution and the read of the first records leave together and both
    // replies follow: one round trip. Four records come with it, the rest as before.
    result = select.Run("Bert");
    EXPECT_EQ(log.Take(), (TEvents{"810", "250", "reply", "reply"}));
    TEvents bert = Ids(*result);
    EXPECT_EQ(bert.size(), 11u);
    EXPECT_EQ(log.Take(), (TEvents{"250", "reply", "250", "reply"}));

    // All of a small result comes with the execution; a result that is not read is not read ahead for
    // the next execution.
    result->SetRemoteReadSize(100);
    select.Run("Cleo");
    EXPECT_EQ(log.Take(), (TEvents{"810", "250", "reply", "reply"}));
    EXPECT_EQ(Ids(*result).size(), 11u);
    EXPECT_TRUE(log.Take().empty());
    select.Run("Dan");
    log.Take();
    select.Run("Ada");
    EXPECT_EQ(log.Take(), (TEvents{"810", "reply"}));
    EXPECT_EQ(Ids(*result), ada);
    log.Take();
    // Progress that the execution reports could hold the read back: it goes alone.
    TDataCursor* none = nullptr;
    TValues bertValues;
    bertValues.AddString("Bert");
    statement.ExecuteStatement(none, 1, bertValues.Definitions.data(), Integer(bertValues.Record.size()),
                               bertValues.Record.data(), false, nullptr, true);
    EXPECT_EQ(log.Take(), (TEvents{"810", "reply"}));
    EXPECT_EQ(Ids(*none), bert);
}

// A result read in some order after an execution that read ahead gives what the same reads give locally.
TEST(RemoteResults, ReadsOfAResultReadAheadGiveWhatTheSameReadsGiveLocally) {
    using TReading = std::function<void(TDataCursor&, TEvents&)>;
    const std::vector<std::pair<const char*, TReading>> readings = {
        {"every record", [](TDataCursor& c, TEvents& s) { c.SetToBegin(); ReadOn(c, s); }},
        {"two, back to the start, every record",
         [](TDataCursor& c, TEvents& s) {
             ReadOn(c, s, true, 2);
             c.SetToBegin();
             ReadOn(c, s);
         }},
        {"a block first, then on",
         [](TDataCursor& c, TEvents& s) {
             std::vector<Byte> records(std::size_t(5 * c.RecordSize())), bookmarks(std::size_t(5 * MaxKeySize));
             Integer count = 5;
             s.push_back("block " + std::to_string(c.ReadNextRecordBlock(count, records.data(), bookmarks.data())) +
                         ":" + std::to_string(count));
             ReadOn(c, s);
         }},
        {"two, then a block",
         [](TDataCursor& c, TEvents& s) {
             ReadOn(c, s, true, 2);
             std::vector<Byte> records(std::size_t(5 * c.RecordSize())), bookmarks(std::size_t(5 * MaxKeySize));
             Integer count = 5;
             s.push_back("block " + std::to_string(c.ReadNextRecordBlock(count, records.data(), bookmarks.data())) +
                         ":" + std::to_string(count));
             for (Integer i = 0; i < count; ++i) {
                 Integer id = 0;
                 c.GetField(1, records.data() + std::size_t(i * c.RecordSize()), &id);
                 s.push_back(std::to_string(id));
             }
         }},
        {"backwards from the end",
         [](TDataCursor& c, TEvents& s) {
             c.SetToEnd();
             ReadOn(c, s, false);
         }},
        {"the count and the current record first",
         [](TDataCursor& c, TEvents& s) {
             std::vector<Byte> record(std::size_t(c.RecordSize()));
             s.push_back("count " + std::to_string(c.GetRecordCount()));
             s.push_back("current " + std::to_string(c.GetCurrentRecord(record.data())));
             ReadOn(c, s);
         }},
        {"nothing", [](TDataCursor&, TEvents&) {}},
    };
    struct TSelect {
        const char* Text;
        bool Live;
    };
    const TSelect selects[] = {
        {"SELECT * FROM lessons WHERE Pupil = ?", true},
        {"SELECT ID, Pupil, Minutes FROM lessons WHERE Pupil = ? ORDER BY Minutes DESC, ID", false},
        {"SELECT * FROM lessons WHERE Pupil > ?", true},
    };
    const char* pupils[] = {"Bert", "Ada", "Nobody", "Cleo", "Dan", "A"};
    // Per select and read size: a first execution read whole, then each reading twice over, every
    // execution with the next pupil.
    auto run = [&](TDataDirectory& database) {
        TEvents steps;
        for (const TSelect& select : selects) {
            for (Integer readSize : {1, 3, 100}) {
                TQueryStatement statement(database);
                statement.RequestLive = select.Live;
                statement.PrepareStatement(select.Text);
                int execution = 0;
                auto execute = [&] {
                    TDataCursor* result = Execute(statement, Pupil(pupils[execution++ % 6]));
                    result->SetRemoteReadSize(readSize);
                    return result;
                };
                ReadOn(*execute(), steps);
                for (int round = 0; round < 2; ++round)
                    for (const auto& [name, read] : readings) {
                        steps.push_back(std::string(select.Text) + " / " + std::to_string(readSize) + " / " + name);
                        read(*execute(), steps);
                    }
            }
        }
        return steps;
    };
    test_support::TTempFolder folder("tarvelix-sql");
    TLocalClient local(folder.Path());
    RunAll(*local.Database, SetupTexts());
    TEvents expected = run(*local.Database);
    TServerProcess server;
    TRemoteClient client(server);
    RunAll(*client.Database, SetupTexts());
    TEvents remote = run(*client.Database);
    ASSERT_EQ(remote.size(), expected.size());
    for (std::size_t i = 0; i < remote.size(); ++i)
        ASSERT_EQ(remote[i], expected[i]) << "step " << i;
}

TEST(RemoteResults, AFailedExecutionDropsTheReadBehindItAndTheSessionStaysInStep) {
    TPupilSelect select;
    TRemoteClient& client = select.Client;
    TQueryStatement& statement = *select.Statement;
    TEvents ada = Ids(*select.Run("Ada"));
    TEvents bert = Ids(*select.Run("Bert"));
    TExchangeLog log(client.Remote);
    // A parameter of no type the engine knows fails the execution on the server; the read sent with it
    // is answered all the same, and that reply is read before anything else goes out.
    Word code = CodeOf([&] {
        Execute(statement, [](TQueryStatement&, TValues& values) {
            Integer value = 1;
            values.Add(200, 0, 4, &value, 4);
        });
    });
    EXPECT_NE(code, 0);
    EXPECT_EQ(log.Take(), (TEvents{"810", "250", "reply", "reply"}));
    EXPECT_TRUE(client.Database->DataTableExists("lessons", false, false));
    EXPECT_EQ(Ids(*select.Run("Bert")), bert);
    EXPECT_EQ(Ids(*select.Run("Ada")), ada);
}

// The link itself: two requests sent at once, their replies told apart.
TEST(RemoteResults, TwoRequestsSentAtOnceGetTheirOwnRepliesWhateverComesBetween) {
    TPupilSelect select;
    TRemoteClient& client = select.Client;
    TRemoteSession& link = client.Remote;
    const AnsiString name = link.GetRemoteServerName();
    const AnsiString description = link.GetRemoteServerDescription();
    ASSERT_NE(name, description);
    auto sendPair = [&](Word first, const std::function<void()>& packFirst, Word second,
                        const TRemoteLink::TCallbackHandler& onCallback = {}) {
        link.CheckForConnection(true);
        link.BeginPack(first);
        if (packFirst)
            packFirst();
        link.SendReceiveWithNext(onCallback, [&] { link.BeginPack(second); });
    };

    // Both replies, each in turn.
    client.Session->RunRemote([&](TRemoteLink&) {
        sendPair(REQUEST_GETSERVERNAME, {}, REQUEST_GETSERVERDESC);
        link.CheckForException();
        EXPECT_EQ(link.Reply().UnpackText(), name);
        ASSERT_TRUE(link.ReceiveNext());
        EXPECT_EQ(link.Reply().UnpackText(), description);
        EXPECT_FALSE(link.ReceiveNext());
    });
    // A second reply nobody reads is read and dropped before the next request, in the same exchange or
    // the next.
    client.Session->RunRemote([&](TRemoteLink&) {
        sendPair(REQUEST_GETSERVERDESC, {}, REQUEST_GETSERVERDESC);
        link.Call(REQUEST_GETSERVERNAME, [] {});
        EXPECT_EQ(link.Reply().UnpackText(), name);
        sendPair(REQUEST_GETSERVERNAME, {}, REQUEST_GETSERVERNAME);
    });
    EXPECT_EQ(link.GetRemoteServerDescription(), description);
    // A first request that fails raises its error; the second reply does not take the next one's place.
    EXPECT_EQ(CodeOf([&] {
                  client.Session->RunRemote([&](TRemoteLink&) {
                      sendPair(REQUEST_OPENDATADIR, [&] { link.PackText("Nowhere"); link.PackBool(false); },
                               REQUEST_GETSERVERDESC);
                      link.CheckForException();
                  });
              }),
              11294);
    EXPECT_EQ(link.GetRemoteServerName(), name);

    // A question of the server during the first request: the server, waiting for the answer, serves the
    // second request first, so its reply comes before anything else and is not the reply asked for. A
    // request the server refuses while it waits goes the same way.
    client.Session->SetProgress(100);
    TQueryStatement update(*client.Database);
    update.PrepareStatement("UPDATE lessons SET Minutes = Minutes + 1");
    for (Word second : {Word(REQUEST_GETSERVERNAME), Word(REQUEST_GETTABLENAMES)}) {
        SCOPED_TRACE(second);
        int asked = 0;
        client.Session->RunRemote([&](TRemoteLink&) {
            sendPair(
                REQUEST_EXECUTESTMT,
                [&] {
                    link.PackCardinal(update.RemoteHandle());
                    PackParams(link, TParamRecord{});
                    link.PackBool(false);
                    link.PackBool(true);
                    link.PackBool(false);
                    link.PackBool(false);
                },
                second,
                [&](Word kind) {
                    if (kind != CallbackAbortProgress)
                        return false;
                    link.Reply().UnpackWord();
                    link.Reply().UnpackBool();
                    ++asked;
                    link.SendCallbackResponse({AnsiString(1, '\0')});
                    return true;
                });
            link.CheckForException();
            link.Reply().UnpackDouble();
            EXPECT_EQ(link.Reply().UnpackCardinal(), 40u);
            EXPECT_FALSE(link.ReceiveNext());
        });
        EXPECT_GE(asked, 1);
        EXPECT_EQ(link.GetRemoteServerDescription(), description);
    }
    EXPECT_TRUE(client.Session->Connected);
}

TEST(RemoteResults, AConnectionLostBetweenTheTwoRepliesLeavesTheResultToBeReadOnANewConnection) {
    TPupilSelect select(true);
    TEvents bert = Ids(*select.Run("Bert"));
    Cardinal executionReply = 0;
    {
        TExchangeLog log(select.Client.Remote);
        Ids(*select.Run("Ada"));
        ASSERT_GE(log.Events.size(), 4u);
        ASSERT_EQ(TEvents(log.Events.begin(), log.Events.begin() + 4), (TEvents{"810", "250", "reply", "reply"}));
        executionReply = log.ReplySizes.at(0);
    }
    // The execution's reply arrives whole, the read's does not: the execution stands, its records are
    // read on a new connection to the same session.
    select.Proxy->CutDownstreamAfter(long(executionReply));
    TDataCursor* result = select.Run("Bert");
    EXPECT_EQ(Ids(*result), bert);
    EXPECT_EQ(select.Proxy->Connections(), 2);
}

} // namespace
} // namespace remote_test
