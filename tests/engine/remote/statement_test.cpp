// SQL statements on a remote database: prepared and executed on the server through the statement's
// forwarded half, with the same kinds, table names and rows affected as the same statements run locally.

#include <cstring>

#include "engine/cursor/remote_requests.h"
#include "engine/remote/remote_support.h"
#include "engine/sql/query_statement.h"

namespace remote_test {
namespace {

// A parameter record: each value after its null flag, at the offset its definition gives.
struct TParameters {
    std::vector<TFieldDefinition> Definitions;
    std::vector<Byte> Record;
    void Add(Byte type, Word size, const void* value, Integer bytes) {
        TFieldDefinition definition = MakeFieldDefinition(Word(Definitions.size() + 1), "P", type);
        definition.DataSize = size;
        definition.Offset = Word(Record.size());
        Definitions.push_back(definition);
        Record.push_back(1);
        std::size_t at = Record.size();
        Record.resize(at + std::size_t(size), 0);
        std::memcpy(&Record[at], value, std::size_t(bytes));
    }
    void AddInteger(Integer value) { Add(ntInteger, 4, &value, 4); }
    void AddString(const std::string& value) { Add(ntString, Word(value.size() + 1), value.c_str(), Integer(value.size())); }
};

struct TStep {
    const char* Text;
    std::function<void(TParameters&)> Parameters;
};

struct TOutcome {
    Byte Kind;
    AnsiString Table;
    Integer ParameterCount;
    Integer RowsAffected;
    bool InTransaction;
    bool operator==(const TOutcome&) const = default;
};

std::vector<TOutcome> RunSteps(TDataDirectory& database, const std::vector<TStep>& steps) {
    std::vector<TOutcome> outcomes;
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Text);
        auto statement = std::make_unique<TQueryStatement>(database);
        statement->PrepareStatement(step.Text, 1, 1);
        TParameters parameters;
        if (step.Parameters)
            step.Parameters(parameters);
        TDataCursor* result = nullptr;
        statement->ExecuteStatement(result, Integer(parameters.Definitions.size()), parameters.Definitions.data(),
                                    Integer(parameters.Record.size()), parameters.Record.data());
        outcomes.push_back({statement->StatementKind, statement->TableName, statement->ParameterCount,
                            statement->RowsAffected, database.InTransaction()});
    }
    return outcomes;
}

TEST(RemoteStatements, ACorpusRunOnTheServerMatchesTheSameCorpusRunLocally) {
    const std::vector<TStep> steps = {
        {"CREATE TABLE lessons (ID INTEGER, Pupil VARCHAR(20), Minutes INTEGER, PRIMARY KEY (ID))", {}},
        {"INSERT INTO lessons VALUES (1, 'Ada', 45)", {}},
        {"INSERT INTO lessons VALUES (?, ?, ?)",
         [](TParameters& p) { p.AddInteger(2); p.AddString("Bert"); p.AddInteger(90); }},
        {"INSERT INTO lessons VALUES (?, ?, ?)",
         [](TParameters& p) { p.AddInteger(3); p.AddString("Bert"); p.AddInteger(60); }},
        {"START TRANSACTION", {}},
        {"UPDATE lessons SET Minutes = Minutes + 15 WHERE Pupil = ?", [](TParameters& p) { p.AddString("Bert"); }},
        {"COMMIT", {}},
        {"START TRANSACTION", {}},
        {"DELETE FROM lessons WHERE Minutes > ?", [](TParameters& p) { p.AddInteger(50); }},
        {"ROLLBACK", {}},
        {"DELETE FROM lessons WHERE ID = 1", {}},
        {"UPDATE lessons SET Pupil = 'Cleo'", {}},
        {"CREATE INDEX ByPupil ON lessons (Pupil)", {}},
        {"DROP INDEX lessons.ByPupil", {}},
        {"DROP TABLE lessons", {}},
    };
    test_support::TTempFolder folder("tarvelix-sql");
    TLocalClient local(folder.Path());
    std::vector<TOutcome> expected = RunSteps(*local.Database, steps);

    TServerProcess server;
    TRemoteClient client(server);
    std::vector<TOutcome> remote = RunSteps(*client.Database, steps);
    ASSERT_EQ(remote.size(), expected.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].Text);
        EXPECT_EQ(int(remote[i].Kind), int(expected[i].Kind));
        EXPECT_EQ(remote[i].Table, expected[i].Table);
        EXPECT_EQ(remote[i].ParameterCount, expected[i].ParameterCount);
        EXPECT_EQ(remote[i].RowsAffected, expected[i].RowsAffected);
        EXPECT_EQ(remote[i].InTransaction, expected[i].InTransaction);
    }
    // The rolled-back DELETE removed nothing on the server: the UPDATE after it saw both remaining rows.
    EXPECT_EQ(remote[11].RowsAffected, 2);
}

TEST(RemoteStatements, BadRequestsAndSqlErrorsAreRefusedAndTheSessionGoesOn) {
    TServerProcess server;
    TRemoteClient client(server);
    TDataSession& session = *client.Session;
    auto statement = std::make_unique<TQueryStatement>(*client.Database);
    const Cardinal handle = statement->RemoteHandle();
    ASSERT_NE(handle, 0u);

    auto prepare = [&](Cardinal target, Cardinal claimedLength, const std::string& text) {
        session.RunRemote([&](TRemoteLink& link) {
            link.Call(
                REQUEST_PREPARESTMT,
                [&] {
                    link.PackCardinal(target);
                    link.PackCardinal(claimedLength);
                    link.Pack(text.data(), Integer(text.size()));
                    link.PackBool(false);
                    link.PackCardinal(0xFFFFFFFFu);
                    link.PackCardinal(1);
                    link.PackCardinal(1);
                },
                TResend::Never);
        });
    };
    const std::string text = "CREATE TABLE t (ID INTEGER)";
    struct TCase {
        const char* What;
        Cardinal Handle;
        Cardinal Length;
        Word Code;
    } cases[] = {
        {"an SQL length past the text's field", handle, Cardinal(text.size()) + 1, 11308},
        {"an SQL length far past the frame", handle, 0x7FFFFFFFu, 11308},
        {"a statement handle never given out", handle + 1000, Cardinal(text.size()), 11308},
        {"a database handle as a statement handle", client.Database->ServerHandle(), Cardinal(text.size()), 11308},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(CodeOf([&] { prepare(c.Handle, c.Length, text); }), c.Code);
    }
    // A syntax error comes back as the engine's own error, not as a broken request.
    Word syntax = CodeOf([&] { statement->PrepareStatement("CREATE TABEL t (ID INTEGER)", 1, 1); });
    EXPECT_NE(syntax, 0);
    EXPECT_NE(syntax, 11308);

    // The same statement still prepares and runs, and a freed one is gone from the server.
    statement->PrepareStatement(text, 1, 1);
    TDataCursor* none = nullptr;
    statement->ExecuteStatement(none, 0, nullptr, 0, nullptr);
    EXPECT_TRUE(client.Database->DataTableExists("t", false, false));
    statement.reset();
    EXPECT_EQ(CodeOf([&] { prepare(handle, Cardinal(text.size()), text); }), 11308);
}

// The first column of the first row of a statement's result, as a whole number.
Int64 FirstValue(TDataDirectory& database, const std::string& text) {
    TQueryStatement statement(database);
    statement.PrepareStatement(text, 1, 1);
    TDataCursor* result = nullptr;
    statement.ExecuteStatement(result, 0, nullptr, 0, nullptr);
    if (!result) return -1;
    std::vector<Byte> record(std::size_t(result->RecordSize()));
    result->SetToBegin();
    if (result->GetNextRecord(record.data()) != 0) return -1;
    const TFieldDefinition& field = result->GetFieldDefinitionByPos(1);
    if (record[field.Offset] == 0) return -1;
    if (field.DataType == ntFloat) {
        double value;
        std::memcpy(&value, &record[field.Offset + 1u], 8);
        return Int64(value);
    }
    Integer value;
    std::memcpy(&value, &record[field.Offset + 1u], 4);
    return value;
}

// A change answered to one client is there for every other user at once: another client of the server
// and a program of its own on the folder read it as soon as the answer came, whatever the server still
// writes after answering, and the table's journal is empty once they have read.
TEST(RemoteStatements, EachChangeIsThereForOtherUsersOnceItIsAnswered) {
    TServerProcess server;
    MakePeople(server.DataFolder(), "People", 5);
    TRemoteClient writer(server);
    TRemoteClient reader(server);
    TLocalClient local(server.DataFolder());
    auto run = [&](const std::string& text) {
        TQueryStatement statement(*writer.Database);
        statement.PrepareStatement(text, 1, 1);
        TDataCursor* none = nullptr;
        statement.ExecuteStatement(none, 0, nullptr, 0, nullptr);
    };
    // Cursors that stay open read what their tables hold in memory unless the data header tells them
    // that the table changed.
    std::unique_ptr<TDataCursor> localCursor(&local.NewCursor("People"));
    std::unique_ptr<TDataCursor> remoteCursor(&reader.NewCursor("People"));
    localCursor->OpenCursor();
    remoteCursor->OpenCursor();
    auto walk = [](TDataCursor& cursor) {
        std::vector<Byte> record(std::size_t(cursor.RecordSize()));
        Integer rows = 0;
        cursor.SetToBegin();
        while (cursor.GetNextRecord(record.data()) == 0)
            ++rows;
        return rows;
    };
    auto localCount = [&] {
        const Integer count = walk(*localCursor);
        EXPECT_EQ(walk(*remoteCursor), count);
        return count;
    };
    Int64 count = 5;
    for (Integer id = 6; id <= 25; ++id) {
        SCOPED_TRACE(id);
        const std::string key = std::to_string(id);
        run("INSERT INTO People (ID, Name, Amount) VALUES (" + key + ", 'P" + key + "', 2)");
        ++count;
        EXPECT_EQ(FirstValue(*reader.Database, "SELECT COUNT(*) FROM People"), count);
        EXPECT_EQ(localCount(), count);
        run("UPDATE People SET Amount = " + std::to_string(id * 10) + " WHERE ID = " + key);
        EXPECT_EQ(FirstValue(*reader.Database, "SELECT Amount FROM People WHERE ID = " + key), id * 10);
        if (id % 5 == 0) {
            run("DELETE FROM People WHERE ID = " + std::to_string(id - 1));
            --count;
            EXPECT_EQ(localCount(), count);
        }
    }
    run("START TRANSACTION");
    run("INSERT INTO People (ID, Name, Amount) VALUES (100, 'P100', 1)");
    run("INSERT INTO People (ID, Name, Amount) VALUES (101, 'P101', 1)");
    run("COMMIT");
    EXPECT_EQ(FirstValue(*reader.Database, "SELECT COUNT(*) FROM People WHERE ID >= 100"), 2);
    EXPECT_EQ(localCount(), count + 2);
    EXPECT_FALSE(cursor_test::JournalHoldsWrite(server.DataFolder() + "People.jnl"));
}

// A change that the server answered is there after the server is killed right after the answer and
// started again, as it was when the server wrote every file before answering: the answer comes once the
// change's journal is complete, and whoever opens the table next (the started server, or a program of
// its own on the folder) finishes what the killed server left. A change refused is not there. Rounds
// alternate a change of every record, whose end takes long enough that the kill usually falls before
// it, and the insertion of one record.
TEST(RemoteStatements, AnAnsweredChangeOutlivesAServerKilledRightAfterTheAnswer) {
    TServerProcess server;
    constexpr Integer rows = 4000;
    MakePeople(server.DataFolder(), "People", rows);
    const std::string journal = server.DataFolder() + "People.jnl";
    auto run = [](TDataDirectory& database, const std::string& text) {
        TQueryStatement statement(database);
        statement.PrepareStatement(text, 1, 1);
        TDataCursor* none = nullptr;
        statement.ExecuteStatement(none, 0, nullptr, 0, nullptr);
    };
    Integer inserted = 0, killedWithJournal = 0;
    for (Integer round = 1; round <= 6; ++round) {
        SCOPED_TRACE(round);
        const std::string amount = std::to_string(round * 10);
        {
            TRemoteClient client(server);
            // Refused: the key is there already.
            EXPECT_NE(CodeOf([&] { run(*client.Database, "INSERT INTO People (ID, Name, Amount) VALUES (1, 'X', 1)"); }),
                      0);
            const std::string text =
                round % 2 == 1 ? "UPDATE People SET Amount = " + amount + ", Name = 'R" + amount + "'"
                               : "INSERT INTO People (ID, Name, Amount) VALUES (" + std::to_string(rows + round) +
                                     ", 'R" + amount + "', " + amount + ")";
            inserted += round % 2 == 1 ? 0 : 1;
            // The statement is prepared, then executed in one request, and the server killed as soon as the
            // answer is in; the statement goes after that.
            TQueryStatement statement(*client.Database);
            statement.PrepareStatement(text, 1, 1);
            TDataCursor* none = nullptr;
            statement.ExecuteStatement(none, 0, nullptr, 0, nullptr);
            server.Kill();
        }
        if (cursor_test::JournalHoldsWrite(journal)) ++killedWithJournal;
        const Int64 changed = round % 2 == 1 ? rows + inserted : 1;
        const std::string count = "SELECT COUNT(*) FROM People WHERE Amount = " + amount + " AND Name = 'R" + amount + "'";
        if (round == 3) {
            TLocalClient local(server.DataFolder());
            EXPECT_EQ(FirstValue(*local.Database, count), changed) << "read by a program on the folder";
        }
        server.Start();
        TRemoteClient client(server);
        EXPECT_EQ(FirstValue(*client.Database, count), changed);
        EXPECT_EQ(FirstValue(*client.Database, "SELECT COUNT(*) FROM People"), rows + inserted);
        EXPECT_EQ(FirstValue(*client.Database, "SELECT COUNT(*) FROM People WHERE ID = 1"), 1);
    }
    // How many kills fell before the end of the answered write (the journal still held it).
    RecordProperty("KilledWithJournal", killedWithJournal);
    std::printf("killed with the journal pending: %d of 6\n", killedWithJournal);
}

} // namespace
} // namespace remote_test
