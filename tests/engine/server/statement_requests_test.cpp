// Statements on the data port after a preparation that failed or was refused: the execution that follows
// is answered with an error and runs nothing, whoever sends it and whatever the statement was.

#include "engine/remote/remote_support.h"
#include "engine/sql/query_statement.h"

namespace remote_test {
namespace {

TRemoteClient::TOptions As(const AnsiString& user, bool openMain = true) {
    TRemoteClient::TOptions options;
    options.User = user;
    options.OpenMain = openMain;
    return options;
}

Word Prepare(TQueryStatement& statement, const std::string& text) {
    return CodeOf([&] { statement.PrepareStatement(text.c_str(), 1, 1); });
}

Word Execute(TQueryStatement& statement) {
    return CodeOf([&] {
        TDataCursor* result = nullptr;
        statement.ExecuteStatement(result, 0, nullptr, 0, nullptr);
    });
}

// The number of rows of the table, through a statement of its own.
Integer CountRows(TDataDirectory& database, const std::string& table) {
    TQueryStatement statement(database);
    statement.PrepareStatement(("SELECT COUNT(*) AS N FROM " + table).c_str());
    TDataCursor* result = nullptr;
    statement.ExecuteStatement(result, 0, nullptr, 0, nullptr);
    std::vector<Byte> record(std::size_t(result->RecordSize()));
    result->SetToBegin();
    EXPECT_EQ(result->GetNextRecord(record.data()), 0);
    Integer count = -1;
    result->GetField(1, record.data(), &count);
    return count;
}

// A user with no rights at all, in the in-memory database that every client has: preparations that fail
// on a table that is not there leave nothing to execute, and the server goes on serving.
TEST(StatementRequests, AnExecutionAfterAFailedPreparationIsAnErrorAndTheServerGoesOn) {
    TServerProcess server;
    TRemoteClient client(server, As("nobody", false));
    TDataDirectory& memory = *client.Session->OpenDataDirectory("Memory", "", false);
    {
        TQueryStatement create(memory);
        create.PrepareStatement("CREATE TABLE Kept (ID INTEGER, Name VARCHAR(10), PRIMARY KEY (ID))");
        Execute(create);
        TQueryStatement insert(memory);
        insert.PrepareStatement("INSERT INTO Kept VALUES (1, 'one')");
        Execute(insert);
    }
    const char* texts[] = {
        "SELECT * FROM NoSuchTable",
        "SELECT Missing FROM Kept",
        "INSERT INTO NoSuchTable VALUES (1)",
        "INSERT INTO Kept (Missing) VALUES (1)",
        "UPDATE NoSuchTable SET ID = 1",
        "UPDATE Kept SET Missing = 1",
        "DELETE FROM NoSuchTable",
        "DELETE FROM Kept WHERE Missing = 1",
        "SELECT * INTO Copy FROM NoSuchTable",
        "INSERT INTO Kept SELECT * FROM NoSuchTable",
        "DELETE FROM Kept WHERE ID IN (SELECT ID FROM NoSuchTable)",
        "UPDATE Kept SET Name = (SELECT Name FROM NoSuchTable)",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        TQueryStatement statement(memory);
        Word prepared = Prepare(statement, text);
        ASSERT_NE(prepared, 0);
        EXPECT_NE(prepared, 11308);
        EXPECT_EQ(Execute(statement), VANTOR_SQLEXEC);
        // Executed twice: still nothing to run.
        EXPECT_EQ(Execute(statement), VANTOR_SQLEXEC);
    }
    // The server still answers, the rows stand, and a statement that failed once prepares and runs.
    EXPECT_EQ(CountRows(memory, "Kept"), 1);
    TQueryStatement again(memory);
    EXPECT_NE(Prepare(again, "DELETE FROM Kept WHERE Missing = 1"), 0);
    EXPECT_EQ(Prepare(again, "DELETE FROM Kept WHERE ID = 1"), 0);
    EXPECT_EQ(Execute(again), 0);
    EXPECT_EQ(CountRows(memory, "Kept"), 0);
}

// A preparation refused for want of a right leaves the statement unprepared: executing it anyway changes
// nothing and is refused.
TEST(StatementRequests, AStatementRefusedForItsRightsStaysRefusedWhenExecuted) {
    TServerProcess server;
    TRemoteClient owner(server);
    for (const char* text : {"CREATE TABLE Accounts (ID INTEGER, Amount INTEGER, PRIMARY KEY (ID))",
                             "INSERT INTO Accounts VALUES (1, 10)", "INSERT INTO Accounts VALUES (2, 20)"}) {
        TQueryStatement statement(*owner.Database);
        statement.PrepareStatement(text);
        ASSERT_EQ(Execute(statement), 0) << text;
    }
    TRemoteClient reader(server, As("reader"));
    struct TCase {
        const char* Text;
        Word Code;
    } cases[] = {
        {"DELETE FROM Accounts", 11288},
        {"UPDATE Accounts SET Amount = 0", 11288},
        {"INSERT INTO Accounts VALUES (3, 30)", 11288},
        {"EMPTY TABLE Accounts", 11288},
        {"DROP TABLE Accounts", 11288},
        // A statement that makes a table needs the right to create one, whatever else it does.
        {"SELECT * INTO Stolen FROM Accounts", 11288},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TQueryStatement statement(*reader.Database);
        EXPECT_EQ(Prepare(statement, c.Text), c.Code);
        EXPECT_NE(Execute(statement), 0);
        EXPECT_EQ(CountRows(*owner.Database, "Accounts"), 2);
    }
    EXPECT_TRUE(owner.Database->DataTableExists("Accounts", false, false));
    EXPECT_FALSE(owner.Database->DataTableExists("Stolen", false, false));
}

} // namespace
} // namespace remote_test
