// Statements run end to end through the statement front.

#include <sys/wait.h>
#include <cstring>
#include <unistd.h>

#include "engine/sql/data_query.h"
#include "engine/sql/sql_support.h"

namespace sqltest {
namespace {

TEST(SqlExecution, Smoke) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE t (ID INTEGER, Name VARCHAR(20), Amount FLOAT, PRIMARY KEY (ID))");
    sql.Run("INSERT INTO t VALUES (1, 'one', 1.5)");
    sql.Run("INSERT INTO t VALUES (2, 'two', 2.5)");
    sql.Run("INSERT INTO t (ID, Name) VALUES (3, 'three')");
    EXPECT_EQ(sql.Run("SELECT * FROM t"),
              (std::vector<std::string>{"1|one|1.5", "2|two|2.5", "3|three|NULL"}));
    EXPECT_EQ(sql.Run("SELECT * FROM t", true),
              (std::vector<std::string>{"1|one|1.5", "2|two|2.5", "3|three|NULL"}));
    EXPECT_EQ(sql.Run("SELECT MAX(ID) FROM t"), (std::vector<std::string>{"3"}));
    EXPECT_EQ(sql.Run("SELECT Name FROM t WHERE ID > 1 ORDER BY Name"),
              (std::vector<std::string>{"three", "two"}));
    EXPECT_EQ(sql.Run("SELECT COUNT(*), SUM(Amount) FROM t"), (std::vector<std::string>{"3|4"}));
    sql.Run("UPDATE t SET Amount = 10 WHERE ID = 3");
    EXPECT_EQ(sql.RowsAffected, 1);
    sql.Run("DELETE FROM t WHERE ID = 1");
    EXPECT_EQ(sql.Run("SELECT ID, Amount FROM t"), (std::vector<std::string>{"2|2.5", "3|10"}));
    sql.Run("RENAME TABLE t TO u");
    EXPECT_EQ(sql.Run("SELECT COUNT(*) FROM u"), (std::vector<std::string>{"2"}));
    sql.Run("DROP TABLE IF EXISTS t");
    sql.Run("DROP TABLE IF EXISTS u");
    EXPECT_NE(sql.Error("SELECT * FROM u"), "");
}

using TRows = std::vector<std::string>;

TEST(SqlExecution, TransactionStatementsAndTheirMessages) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE t (ID INTEGER, V INTEGER, PRIMARY KEY (ID))");
    sql.Run("INSERT INTO t VALUES (1, 1)");
    // The database is named by its folder in messages.
    std::string name = db.Folder.Path().substr(0, db.Folder.Path().size() - 1);
    const std::string none = "11950: No transaction in progress for " + name + " database (0, 0)";
    const std::string already = "11950: Transaction already in progress for " + name + " database (0, 0)";
    EXPECT_EQ(sql.Error("COMMIT"), none);
    EXPECT_EQ(sql.Error("ROLLBACK"), none);
    EXPECT_EQ(sql.Error("START TRANSACTION"), "");
    EXPECT_EQ(sql.Error("START TRANSACTION"), already);
    sql.Run("UPDATE t SET V = 2");
    sql.Run("INSERT INTO t VALUES (2, 2)");
    // Another statement on the same database ends the transaction.
    TSqlRunner other(db);
    other.Run("ROLLBACK");
    EXPECT_FALSE(db.Database->InTransaction());
    EXPECT_EQ(sql.Run("SELECT ID, V FROM t"), TRows{"1|1"});
    sql.Run("START TRANSACTION");
    sql.Run("UPDATE t SET V = 3");
    sql.Run("COMMIT");
    EXPECT_EQ(sql.Error("COMMIT"), none);
    EXPECT_EQ(sql.Run("SELECT V FROM t"), TRows{"3"});
}

// Rows 1..n of t (ID, D INTEGER indexed, V INTEGER, Pad VARCHAR(n)), made by doubling.
void FillDoubling(TSqlRunner& sql, int rows, int pad) {
    sql.Run("CREATE TABLE t (ID INTEGER, D INTEGER, V INTEGER, Pad VARCHAR(" + std::to_string(pad) +
            "), PRIMARY KEY (ID))");
    sql.Run("INSERT INTO t VALUES (1, 1, 0, 'x')");
    for (int have = 1; have < rows; have *= 2)
        sql.Run("INSERT INTO t SELECT ID + " + std::to_string(have) + ", D + " + std::to_string(have) +
                ", V, Pad FROM t WHERE ID + " + std::to_string(have) + " <= " + std::to_string(rows));
}

TEST(SqlExecution, UpdateChangesEachRowOnceWhileItsKeyMovesAhead) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    FillDoubling(sql, 60, 4);
    sql.Run("CREATE INDEX ByD ON t (D)");
    // The walk follows ByD; every changed row moves 7 places ahead of the walk.
    for (const char* update : {"UPDATE t SET D = D + 7 WHERE D >= 1", "UPDATE t SET D = D + 7 WHERE D >= 1 COMMIT INTERVAL 3",
                               "UPDATE t SET D = D + 7 WHERE D > 0 AND V = 0"}) {
        SCOPED_TRACE(update);
        TRows before = sql.Run("SELECT ID, D FROM t ORDER BY ID");
        sql.Run(update);
        EXPECT_EQ(sql.RowsAffected, 60);
        TRows after = sql.Run("SELECT ID, D - 7 FROM t ORDER BY ID");
        EXPECT_EQ(after, before);
    }
}

TEST(SqlExecution, CommitIntervalKeepsCommittedRowsAfterAnAbort) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    FillDoubling(sql, 20000, 58);
    TDataCursor probe(*db.Database);
    probe.SetTableName("t");
    probe.OpenCursor();
    // Records are laid out in multiples of 8 bytes: this one is 104, so the interval is 65536 div 104.
    Integer size = probe.Table()->DataFile().GetRecordSize();
    probe.CloseCursor();
    ASSERT_EQ(size, 104);
    const Integer interval = std::min<Integer>(2 * db.Engine.MaxTableDataBufferSize / size,
                                               db.Engine.MaxTableDataBufferCount);
    ASSERT_EQ(interval, 630);

    TQueryStatement& update = db.NewStatement();
    update.PrepareStatement("UPDATE t SET V = 1");
    Integer seenAt = 0;
    update.SetAbortProgressCallback(nullptr, [&](void*, Word percent, bool& abort) {
        if (percent >= 5 && !seenAt) {
            seenAt = percent;
            abort = true;
        }
    });
    TDataCursor* none = nullptr;
    EXPECT_TRUE(update.ExecuteStatement(none));
    EXPECT_EQ(seenAt, 5);
    EXPECT_EQ(update.RowsAffected, interval);
    EXPECT_FALSE(db.Database->InTransaction());
    delete &update;
    EXPECT_EQ(sql.Run("SELECT COUNT(*) FROM t WHERE V = 1"), TRows{std::to_string(interval)});

    // Inside the caller's transaction the interval commits it in steps and leaves it open.
    sql.Run("START TRANSACTION");
    sql.Run("UPDATE t SET V = 2 WHERE ID <= 25 COMMIT INTERVAL 10");
    EXPECT_EQ(sql.RowsAffected, 25);
    EXPECT_TRUE(db.Database->InTransaction());
    sql.Run("ROLLBACK");
    EXPECT_EQ(sql.Run("SELECT COUNT(*) FROM t WHERE V = 2"), TRows{"20"});

    // An interval of 0, given or derived for a record larger than twice the buffer, commits every row.
    sql.Run("UPDATE t SET V = 3 WHERE ID <= 30 COMMIT INTERVAL 0");
    EXPECT_EQ(sql.RowsAffected, 30);
    db.Engine.MaxTableDataBufferSize = 40;
    sql.Run("DELETE FROM t WHERE V = 3");
    EXPECT_EQ(sql.RowsAffected, 30);
    EXPECT_EQ(sql.Run("SELECT COUNT(*) FROM t"), TRows{"19970"});
}

// INSERT ... SELECT stops at the commit interval's steps as row-by-row appends would: an abort keeps the
// rows of the steps committed, and inside the caller's transaction COMMIT INTERVAL commits in steps.
TEST(SqlExecution, InsertFromASelectCommitsInStepsOfTheInterval) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    FillDoubling(sql, 20000, 58);
    sql.Run("CREATE TABLE c (ID INTEGER, D INTEGER, V INTEGER, Pad VARCHAR(58), PRIMARY KEY (ID))");
    const Integer interval = 2 * db.Engine.MaxTableDataBufferSize / 104;
    ASSERT_EQ(interval, 630);
    TQueryStatement& insert = db.NewStatement();
    insert.PrepareStatement("INSERT INTO c SELECT * FROM t");
    insert.SetAbortProgressCallback(nullptr, [&](void*, Word percent, bool& abort) {
        if (percent >= 5) abort = true;
    });
    TDataCursor* none = nullptr;
    EXPECT_TRUE(insert.ExecuteStatement(none));
    EXPECT_EQ(insert.RowsAffected, interval);
    delete &insert;
    EXPECT_EQ(sql.Run("SELECT COUNT(*), MIN(ID), MAX(ID) FROM c"), TRows{"630|1|630"});

    sql.Run("START TRANSACTION");
    sql.Run("INSERT INTO c SELECT * FROM t WHERE ID > 1000 AND ID <= 1025 COMMIT INTERVAL 10");
    EXPECT_EQ(sql.RowsAffected, 25);
    sql.Run("ROLLBACK");
    EXPECT_EQ(sql.Run("SELECT COUNT(*) FROM c WHERE ID > 1000"), TRows{"20"});
    // A key the table holds already fails the statement, and its own transaction takes nothing.
    EXPECT_NE(sql.Error("INSERT INTO c SELECT * FROM t WHERE ID >= 600"), "");
    EXPECT_EQ(sql.Run("SELECT COUNT(*) FROM c"), TRows{"650"});
}

// INSERT ... SELECT of a whole table reads its records in file order, from the file and, where a
// transaction changed them, from the cache: deleted records stay out, changed ones come as changed, and
// records the file does not hold yet come all the same.
TEST(SqlExecution, InsertFromASelectCopiesTheSourceAsTheTransactionSeesIt) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    const std::string columns = "(ID INTEGER, Name VARCHAR(12), PRIMARY KEY (ID))";
    sql.Run("CREATE TABLE s " + columns);
    sql.Run("CREATE TABLE c " + columns);
    sql.Run("START TRANSACTION");
    for (int i = 1; i <= 3000; ++i)
        sql.Run("INSERT INTO s VALUES (" + std::to_string((i * 7919) % 3001) + ", 'n" + std::to_string(i) + "')");
    sql.Run("COMMIT");
    sql.Run("DELETE FROM s WHERE ID < 300 AND ID > 100"); // free slots in the file
    sql.Run("START TRANSACTION");
    sql.Run("UPDATE s SET Name = 'changed' WHERE ID > 2500");
    sql.Run("DELETE FROM s WHERE ID > 1000 AND ID <= 1100");
    sql.Run("INSERT INTO s VALUES (5001, 'late')");
    sql.Run("INSERT INTO s VALUES (5002, 'later')");
    sql.Run("INSERT INTO c SELECT * FROM s");
    EXPECT_EQ(sql.RowsAffected, 3000 - 199 - 100 + 2);
    sql.Run("COMMIT");
    const TRows copied = sql.Run("SELECT ID, Name FROM c ORDER BY ID");
    EXPECT_EQ(copied, sql.Run("SELECT ID, Name FROM s ORDER BY ID"));
    EXPECT_EQ(sql.Run("SELECT COUNT(*) FROM c WHERE Name = 'changed'"), TRows{"500"});
    EXPECT_EQ(sql.Run("SELECT Name FROM c WHERE ID = 5002"), TRows{"later"});
}

// INSERT ... SELECT between tables of one layout stores each row as writing its columns one by one
// would: a stored record that writing would store again is taken whole with its digest, any other
// (text with bytes after its end or ending in blanks, a boolean other than 0 or 1, a null field holding
// data, a null flag other than 0 or 1) is stored column by column with a digest of its own. The text
// column takes widths that its check reads in one piece, in several and in the way of long texts.
// A DECIMAL column holds its values in its own scale, whatever the scale of the value written: by INSERT
// with VALUES, by UPDATE and by INSERT ... SELECT from a live or a canned sub-select. The stored value is
// the one the column shows, so a search for that value finds the row.
TEST(SqlExecution, DecimalColumnsStoreValuesInTheirOwnScale) {
    const struct {
        const char* Write;
        TRows Expected; // ID, C (two decimals), E (four decimals)
    } cases[] = {
        {"INSERT INTO d VALUES (1, CAST(1.2345 AS DECIMAL(10,4)), CAST(2.5 AS DECIMAL(10,1)))", {"1|1.2300|2.5000"}},
        {"INSERT INTO d VALUES (1, CAST(1.2355 AS DECIMAL(10,4)), 1.23456)", {"1|1.2400|1.2346"}},
        {"UPDATE s SET C = E", {"1|1.2300|1.2345", "2|-0.9900|-0.9855"}},
        {"INSERT INTO d (ID, C, E) SELECT ID, E, C FROM s", {"1|1.2300|1.2500", "2|-0.9900|-0.9900"}},
        {"INSERT INTO d (ID, C, E) SELECT ID, E, C FROM s WHERE ID > 0 ORDER BY ID DESC",
         {"1|1.2300|1.2500", "2|-0.9900|-0.9900"}},
        {"INSERT INTO d (ID, C) SELECT ID, E * 2 FROM s", {"1|2.4700|NULL", "2|-1.9700|NULL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Write);
        TSqlDatabase db;
        TSqlRunner sql(db);
        sql.Run("CREATE TABLE d (ID INTEGER, C DECIMAL(10,2), E DECIMAL(10,4), PRIMARY KEY (ID))");
        sql.Run("CREATE TABLE s (ID INTEGER, C DECIMAL(10,2), E DECIMAL(10,4), PRIMARY KEY (ID))");
        sql.Run("INSERT INTO s VALUES (1, 1.25, 1.2345)");
        sql.Run("INSERT INTO s VALUES (2, -0.986, -0.9855)");
        sql.Run(c.Write);
        const std::string table = std::string(c.Write).find("UPDATE") == 0 ? "s" : "d";
        EXPECT_EQ(sql.Run("SELECT ID, C, E FROM " + table + " ORDER BY ID"), c.Expected);
        const std::string shown = c.Expected[0].substr(2, 4);
        EXPECT_EQ(sql.Run("SELECT ID FROM " + table + " WHERE C = CAST(" + shown + " AS DECIMAL(10,2))"), TRows{"1"});
    }
}

TEST(SqlExecution, InsertFromASelectStoresRowsAsTheirColumnsWouldBe) {
    for (const int width : {10, 15, 16, 17, 40, 63, 64, 100}) {
        SCOPED_TRACE("VARCHAR(" + std::to_string(width) + ")");
        TSqlDatabase db;
        TSqlRunner sql(db);
        const std::string columns =
            "(ID INTEGER, Name VARCHAR(" + std::to_string(width) + "), Flag BOOLEAN, Amount FLOAT, PRIMARY KEY (ID))";
        sql.Run("CREATE TABLE s " + columns);
        sql.Run("CREATE TABLE c " + columns);
        for (int i = 1; i <= 40; ++i)
            sql.Run("INSERT INTO s VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "', " +
                    (i % 3 ? "TRUE" : "NULL") + ", " + (i % 4 ? std::to_string(i) + ".5" : "NULL") + ")");
        Integer oddRows = 0;
        {
            // Records as no column write leaves them, stored as they are.
            TDataCursor s(*db.Database);
            s.SetTableName("s");
            s.OpenCursor();
            const TFieldDefinition &name = s.GetFieldDefinitionByPos(2), &flag = s.GetFieldDefinitionByPos(3),
                                   &amount = s.GetFieldDefinitionByPos(4);
            std::vector<Byte> record(std::size_t(s.RecordSize()));
            std::vector<std::function<void(Byte*)>> odd = {
                [&](Byte* r) { r[name.Offset + 4] = 'x'; },                        // "ab", zero, 'x'
                [&](Byte* r) { r[name.Offset + 3] = ' '; },                        // "ab "
                [&](Byte* r) { r[flag.Offset + 1] = 7; },                          // boolean 7
                [&](Byte* r) { r[amount.Offset] = 0; },                            // null with data
                [&](Byte* r) { r[amount.Offset] = 2; },                            // flag 2
                [&](Byte* r) { r[name.Offset] = 0; },                              // null text with data
                [&](Byte* r) { r[name.Offset] = 2; },                              // text flag 2
                [&](Byte* r) { r[name.Offset + 1] = 0; r[name.Offset + 2] = 0; },  // empty, flagged present
                [&](Byte* r) { std::memset(&r[name.Offset + 1], 'y', std::size_t(name.DataSize)); }, // no end
            };
            // "ab", zeros, then 'x' at each later place of the field (the last ones in a piece shorter
            // than a word).
            for (Integer at = 4; at <= Integer(name.DataSize); ++at)
                odd.push_back([&name, at](Byte* r) { r[name.Offset + at] = 'x'; });
            oddRows = Integer(odd.size());
            for (std::size_t i = 0; i < odd.size(); ++i) {
                s.InitRecord(record.data());
                Integer id = Integer(101 + i);
                Word yes = 1;
                double value = 2.25;
                s.PutField(1, record.data(), &id);
                s.PutField(2, record.data(), "ab");
                s.PutField(3, record.data(), &yes);
                s.PutField(4, record.data(), &value);
                odd[i](record.data());
                s.AppendRecord(record.data());
            }
        }
        sql.Run("INSERT INTO c SELECT * FROM s");
        EXPECT_EQ(sql.RowsAffected, 40 + oddRows);
        TDataCursor s(*db.Database), c(*db.Database);
        s.SetTableName("s");
        c.SetTableName("c");
        s.OpenCursor();
        c.OpenCursor();
        std::vector<Byte> from(std::size_t(s.RecordSize())), stored(std::size_t(c.RecordSize())),
            expected(std::size_t(c.RecordSize()));
        s.SetToBegin();
        c.SetToBegin();
        Integer rows = 0, whole = 0;
        while (s.GetNextRecord(from.data()) == ResultOK) {
            ASSERT_EQ(c.GetNextRecord(stored.data()), ResultOK);
            ++rows;
            c.InitRecord(expected.data());
            for (Integer position = 1; position <= c.FieldCount(); ++position) {
                const TFieldDefinition& field = s.GetFieldDefinitionByPos(position);
                const Byte* value = from[field.Offset] ? &from[field.Offset + 1] : nullptr;
                // A text is read up to its end, at most its field.
                const std::string text = value && field.DataType == ntString
                                             ? std::string(reinterpret_cast<const char*>(value),
                                                           strnlen(reinterpret_cast<const char*>(value),
                                                                   std::size_t(field.DataSize)))
                                             : std::string();
                if (value && field.DataType == ntString)
                    c.PutField(position, expected.data(), text.c_str());
                else
                    c.PutField(position, expected.data(), value);
            }
            TMD5Digest digest;
            c.CalcRecordHash(expected.data(), digest);
            EXPECT_TRUE(
                std::equal(stored.begin() + RecordHeaderSize, stored.end(), expected.begin() + RecordHeaderSize))
                << "row " << rows;
            EXPECT_TRUE(std::equal(digest.begin(), digest.end(), stored.begin() + 9)) << "row " << rows;
            if (std::equal(from.begin() + 9, from.end(), stored.begin() + 9)) ++whole;
        }
        EXPECT_EQ(c.GetNextRecord(stored.data()), VANTOR_EOF);
        EXPECT_EQ(rows, 40 + oddRows);
        EXPECT_EQ(whole, 40); // the rows written through SQL come out as they were stored
        // Every odd row reads as "ab" but the null text, the empty one and the one without an end.
        EXPECT_EQ(sql.Run("SELECT COUNT(*) FROM c WHERE Name = 'ab'"), TRows{std::to_string(oddRows - 3)});
    }
}

// The test's database opened afresh, as a second process (after fork) does.
struct TOtherProcessDatabase {
    explicit TOtherProcessDatabase(TSqlDatabase& db) {
        Engine.Initialize("vantor.lck");
        Session = std::make_unique<TDataSession>(Engine);
        Session->SetPrivateDirectory(db.Folder.Path());
        Database = Session->OpenDataDirectory("Main", db.Folder.Path(), false);
    }
    TDataEngine Engine;
    std::unique_ptr<TDataSession> Session;
    TDataDirectory* Database = nullptr;
};

// Runs a statement in a second process that waits at most about a tenth of a second for a table's write
// lock; its exit status (0: done).
int ExecuteInAnotherProcess(TSqlDatabase& db, const std::string& text) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int code = 0;
        try {
            TOtherProcessDatabase other(db);
            other.Engine.TableWriteLockRetryCount = 30;
            TQueryStatement* statement = new TQueryStatement(*other.Database);
            statement->PrepareStatement(text);
            TDataCursor* none = nullptr;
            statement->ExecuteStatement(none);
            delete statement;
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST(SqlExecution, AnotherProcessWritesAnotherTableDuringAnUpdate) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    FillDoubling(sql, 200, 4);
    sql.Run("CREATE TABLE u (ID INTEGER, PRIMARY KEY (ID))");
    TQueryStatement& update = db.NewStatement();
    update.PrepareStatement("UPDATE t SET V = V + 1");
    int childStatus = -1;
    update.SetAbortProgressCallback(nullptr, [&](void*, Word percent, bool&) {
        if (percent < 50 || childStatus != -1) return;
        // The implicit transaction holds t only: a second process writes u meanwhile.
        childStatus = ExecuteInAnotherProcess(db, "INSERT INTO u VALUES (7)");
        EXPECT_TRUE(db.Database->InTransaction());
    });
    TDataCursor* none = nullptr;
    update.ExecuteStatement(none);
    EXPECT_EQ(update.RowsAffected, 200);
    delete &update;
    EXPECT_EQ(childStatus, 0);
    EXPECT_EQ(sql.Run("SELECT ID FROM u"), TRows{"7"});
    EXPECT_EQ(sql.Run("SELECT COUNT(*) FROM t WHERE V = 1"), TRows{"200"});
}

TEST(SqlExecution, AnotherProcessWritesTheTablesOfASelectWhileItsHandlerRunsAndAfterIt) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    FillDoubling(sql, 5000, 4);
    int id = 100000;
    // A SELECT keeps its tables' read locks over its run, but not while the program's progress handler
    // runs, and not after the run.
    for (const char* text : {"SELECT ID, V, Pad FROM t WHERE V = 0 ORDER BY Pad, ID",
                             "SELECT a.ID, b.D FROM t a INNER JOIN t b ON a.ID = b.D WHERE a.V = 0",
                             "SELECT V, COUNT(*) FROM t GROUP BY V"}) {
        SCOPED_TRACE(text);
        ++id;
        TQueryStatement& select = db.NewStatement();
        select.PrepareStatement(text);
        int during = -1;
        select.SetAbortProgressCallback(nullptr, [&](void*, Word percent, bool&) {
            if (percent >= 50 && during == -1) during = ExecuteInAnotherProcess(db, "INSERT INTO t VALUES (" + std::to_string(id) + ", 0, 5, 'y')");
        });
        TDataCursor* result = nullptr;
        select.ExecuteStatement(result);
        EXPECT_GT(select.RowsAffected, 0);
        delete &select;
        EXPECT_EQ(during, 0);
    }
    EXPECT_EQ(ExecuteInAnotherProcess(db, "INSERT INTO t VALUES (200000, 0, 5, 'y')"), 0);
    EXPECT_EQ(sql.Run("SELECT COUNT(*) FROM t WHERE V = 5"), TRows{"4"});
}

// A second process holding the lock of t's first record (ID 1) until told to let go; Lock() returns
// once the lock is held, Release() waits for the process.
class TRecordLockHolder {
public:
    explicit TRecordLockHolder(TSqlDatabase& db) {
        if (::pipe(fReady) != 0 || ::pipe(fGo) != 0) ADD_FAILURE() << "pipe";
        fPid = ::fork();
        if (fPid == 0) {
            int code = 0;
            try {
                TOtherProcessDatabase other(db);
                TDataDirectory* database = other.Database;
                TDataCursor cursor(*database);
                cursor.SetTableName("t");
                cursor.OpenCursor();
                std::vector<Byte> row(size_t(cursor.RecordSize()));
                cursor.SetToBegin();
                cursor.GetNextRecord(row.data());
                cursor.LockRecord(0);
                char c = 1;
                if (::write(fReady[1], &c, 1) != 1) code = 4;
                if (::read(fGo[0], &c, 1) != 1) code = 5;
                cursor.UnlockRecord(0);
                cursor.CloseCursor();
            } catch (...) {
                code = 3;
            }
            ::_exit(code);
        }
        char c = 0;
        EXPECT_EQ(::read(fReady[0], &c, 1), 1);
    }
    int Release() {
        char c = 1;
        EXPECT_EQ(::write(fGo[1], &c, 1), 1);
        int status = 0;
        ::waitpid(fPid, &status, 0);
        for (int fd : {fReady[0], fReady[1], fGo[0], fGo[1]})
            ::close(fd);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
    }

private:
    int fReady[2]{};
    int fGo[2]{};
    pid_t fPid = -1;
};

// A DELETE that walks the table in file order removes its rows' keys from every index together at the
// end of the statement (or of each step of its commit interval): each index then holds exactly the rows
// left, in the statement's own transaction as after its commit, after an abort, and after a rollback.
TEST(SqlExecution, DeletedRowsLeaveEveryIndex) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE t (ID INTEGER, Name VARCHAR(20), V INTEGER, W INTEGER, PRIMARY KEY (ID))");
    sql.Run("CREATE INDEX ByName ON t (Name)");
    sql.Run("CREATE INDEX ByV ON t (V)");
    sql.Run("START TRANSACTION");
    for (int i = 1; i <= 3000; ++i) {
        const int id = (i * 7919) % 3001; // all of 1..3000, in no order
        sql.Run("INSERT INTO t VALUES (" + std::to_string(id) + ", 'n" + std::to_string((id * 37) % 1000) + "', " +
                std::to_string(id % 97) + ", " + std::to_string((id * 13) % 3000) + ")");
    }
    sql.Run("COMMIT");
    // The rows left, walked along each index and in file order, and the indexes checked against the file.
    // (A canned SELECT would make its result table in the test's private directory, the database's own
    // folder, and so end a transaction in progress: the walks go through a cursor.)
    auto check = [&](int expected) {
        SCOPED_TRACE(expected);
        TDataCursor cursor(*db.Database);
        cursor.SetTableName("t");
        cursor.OpenCursor();
        EXPECT_TRUE(cursor.VerifyIndexes());
        EXPECT_EQ(cursor.GetRecordCount(), expected);
        std::vector<Byte> record(std::size_t(cursor.RecordSize()));
        std::vector<Integer> slots{PhysicalOrder};
        for (Integer slot = 0; slot <= cursor.GetIndexCount(); ++slot)
            slots.push_back(slot);
        ASSERT_EQ(slots.size(), 4u); // the file, the primary index, ByName, ByV
        for (Integer slot : slots) {
            cursor.SetIndexPos(Byte(slot));
            int rows = 0;
            cursor.SetToBegin();
            while (cursor.GetNextRecord(record.data()) == ResultOK)
                ++rows;
            EXPECT_EQ(rows, expected) << slot;
        }
    };
    // W is in no index: the walk goes through the file.
    sql.Run("DELETE FROM t WHERE W < 600");
    EXPECT_EQ(sql.RowsAffected, 600);
    check(2400);
    EXPECT_EQ(sql.Run("SELECT COUNT(*) FROM t WHERE W < 600"), TRows{"0"});

    // Inside the caller's transaction the keys are gone when the statement ends; a rollback brings all back.
    sql.Run("START TRANSACTION");
    sql.Run("DELETE FROM t WHERE W >= 2700");
    EXPECT_EQ(sql.RowsAffected, 300);
    check(2100);
    sql.Run("ROLLBACK");
    check(2400);

    // Steps of the commit interval: an abort keeps the steps committed, each with its keys removed.
    TQueryStatement& remove = db.NewStatement();
    remove.PrepareStatement("DELETE FROM t WHERE W >= 600 COMMIT INTERVAL 50");
    bool asked = false;
    remove.SetAbortProgressCallback(nullptr, [&](void*, Word percent, bool& abort) {
        if (percent >= 10 && !asked) {
            asked = true;
            abort = true;
        }
    });
    TDataCursor* none = nullptr;
    remove.ExecuteStatement(none);
    const Integer kept = remove.RowsAffected;
    delete &remove;
    EXPECT_TRUE(asked);
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 2400);
    EXPECT_EQ(kept % 50, 0);
    check(2400 - kept);
    // A sub-query reading the table itself, and a join, see it whole while the rows go.
    sql.Run("DELETE FROM t WHERE ID IN (SELECT ID FROM t WHERE W < 1000)");
    const Integer gone = sql.RowsAffected;
    EXPECT_EQ(sql.Run("SELECT COUNT(*) FROM t WHERE W < 1000"), TRows{"0"});
    check(2400 - kept - gone);
}

TEST(SqlExecution, ChangesOfManyRowsWithOtherRecordsLockedElsewhere) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    FillDoubling(sql, 200, 4);
    // Another process holds row 1: changing and deleting the other rows still works, and the locks of the
    // statements are gone afterwards, so the row that was held can be changed once it is let go.
    TRecordLockHolder holder(db);
    sql.Run("UPDATE t SET V = V + 1 WHERE ID > 1");
    EXPECT_EQ(sql.RowsAffected, 199);
    sql.Run("DELETE FROM t WHERE ID > 150");
    EXPECT_EQ(sql.RowsAffected, 50);
    EXPECT_NE(sql.Error("UPDATE t SET V = 9 WHERE ID = 1"), "");
    EXPECT_EQ(holder.Release(), 0);
    sql.Run("UPDATE t SET V = 9 WHERE ID = 1");
    TRecordLockHolder again(db);
    EXPECT_EQ(again.Release(), 0);
    EXPECT_EQ(sql.Run("SELECT COUNT(*), SUM(V) FROM t"), TRows{"150|158"});
}

TEST(SqlExecution, CreateIndexIfNotExistsNeverOpensExclusively) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    FillDoubling(sql, 10, 4);
    sql.Run("CREATE INDEX ByD ON t (D)");
    // A second cursor keeps the table open, so an exclusive open must fail.
    TDataCursor holder(*db.Database);
    holder.SetTableName("t");
    holder.OpenCursor();
    EXPECT_EQ(sql.Error("CREATE INDEX IF NOT EXISTS ByD ON t (V)"), "");
    EXPECT_NE(sql.Error("CREATE INDEX ByV ON t (V)"), "");
    holder.CloseCursor();
    EXPECT_EQ(sql.Error("CREATE INDEX IF NOT EXISTS ByV ON t (V)"), "");
    EXPECT_EQ(sql.Run("SELECT COUNT(*) FROM t WHERE V = 0"), TRows{"10"});
}

TEST(SqlExecution, GroupingByAsManyColumnsAsAnIndexHolds) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    std::string columns, names, values;
    for (int i = 1; i <= 128; ++i) {
        columns += ", C" + std::to_string(i) + " SMALLINT";
        names += std::string(i > 1 ? ", " : "") + "C" + std::to_string(i);
    }
    sql.Run("CREATE TABLE w (ID INTEGER" + columns + ", PRIMARY KEY (ID))");
    for (int row = 1; row <= 4; ++row) {
        values = std::to_string(row);
        for (int i = 1; i <= 128; ++i)
            values += ", " + std::to_string(i == 128 ? row : row % 2);
        sql.Run("INSERT INTO w VALUES (" + values + ")");
    }
    // 128 grouping columns, the rows apart only in the last: the group index holds all 128, the result's
    // primary index (its copy) the first 127 and RecordID.
    TRows rows = sql.Run("SELECT COUNT(*), " + names + " FROM w GROUP BY " + names);
    EXPECT_EQ(rows.size(), 4u);
    rows = sql.Run("SELECT COUNT(*), C1, C2 FROM w GROUP BY C1, C2");
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (TRows{"2|0|0", "2|1|1"}));
}

TEST(SqlExecution, ExecutionTimeFromTheTickCounter) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE t (ID INTEGER, PRIMARY KEY (ID))");
    auto saved = TDataQuery::TickSource;
    struct TCase {
        Cardinal First, Second;
        double Seconds;
    } cases[] = {{1000, 1250, 0.25}, {0xFFFFFF00u, 0x10u, 0}, {500, 500, 0}};
    for (const TCase& c : cases) {
        int calls = 0;
        TDataQuery::TickSource = [&] { return calls++ == 0 ? c.First : c.Second; };
        sql.Run("SELECT * FROM t", false, true);
        EXPECT_EQ(sql.Statement().ExecutionTime, c.Seconds);
        char footer[64];
        std::snprintf(footer, sizeof footer, ">>>>> 0 rows affected in %g seconds", c.Seconds);
        EXPECT_NE(sql.Plan.find(footer), std::string::npos) << sql.Plan;
    }
    TDataQuery::TickSource = saved;
}

TEST(SqlExecution, StatementsTheDataLayerRuns) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE t (ID AUTOINC, Counter INTEGER, PRIMARY KEY (ID))");
    EXPECT_EQ(sql.Run("SELECT MAX(Counter) FROM t"), TRows{"NULL"});
    sql.Run("INSERT INTO t (Counter) VALUES (41)");
    sql.Run("INSERT INTO t (Counter) VALUES (42)");
    EXPECT_EQ(sql.Run("SELECT MAX(Counter) FROM t"), TRows{"42"});
    EXPECT_EQ(sql.Run("SELECT * FROM t"), (TRows{"1|41", "2|42"}));
    EXPECT_EQ(sql.Error("RENAME TABLE t TO u"), "");
    EXPECT_EQ(sql.Error("DROP TABLE IF EXISTS t"), "");
    EXPECT_EQ(sql.Run("SELECT COUNT(*) FROM u"), TRows{"2"});
    EXPECT_EQ(sql.Error("DROP TABLE IF EXISTS u"), "");
    EXPECT_NE(sql.Error("DROP TABLE u"), "");
}

TEST(SqlExecution, AlterTableRestructuresWithTheTablesRows) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE p (ID INTEGER, Name VARCHAR(20), Hours INTEGER, PRIMARY KEY (ID))");
    sql.Run("INSERT INTO p VALUES (1, 'Ada', 3)");
    sql.Run("INSERT INTO p VALUES (2, 'Bert', NULL)");
    sql.Run("INSERT INTO p VALUES (3, 'Cleo', 7)");
    sql.Run("CREATE INDEX ByName ON p (Name)");
    // Added, renamed and dropped columns: every row keeps the values of the columns that stay.
    sql.Run("ALTER TABLE p ADD Fee INTEGER AT 2, REDEFINE Name Pupil VARCHAR(30), DROP Hours, DESCRIPTION 'pupils'");
    EXPECT_EQ(sql.Run("SELECT * FROM p"), (TRows{"1|NULL|Ada", "2|NULL|Bert", "3|NULL|Cleo"}));
    sql.Run("UPDATE p SET Fee = ID * 10");
    EXPECT_EQ(sql.Run("SELECT Pupil, Fee FROM p WHERE Fee > 10"), (TRows{"Bert|20", "Cleo|30"}));
    EXPECT_NE(sql.Error("SELECT Hours FROM p"), "");
    TDataCursor reader(*db.Database);
    reader.SetTableName("p");
    reader.OpenCursor();
    EXPECT_EQ(std::string(reader.Table()->DataFile().GetDescription()), "pupils");
    reader.CloseCursor();
    // The secondary index follows its renamed column.
    EXPECT_EQ(sql.Run("SELECT ID FROM p WHERE Pupil = 'Cleo'"), TRows{"3"});
    // Nothing to change, or a missing table with IF EXISTS: nothing happens.
    EXPECT_EQ(sql.Error("ALTER TABLE IF EXISTS missing ADD a INTEGER"), "");
    EXPECT_EQ(sql.Error("ALTER TABLE p ADD IF NOT EXISTS Fee INTEGER"), "");
    EXPECT_NE(sql.Error("ALTER TABLE missing ADD a INTEGER"), "");
    // The table open elsewhere cannot be restructured, and stays as it was.
    reader.OpenCursor();
    EXPECT_NE(sql.Error("ALTER TABLE p DROP Fee"), "");
    reader.CloseCursor();
    EXPECT_EQ(sql.Run("SELECT Fee FROM p"), (TRows{"10", "20", "30"}));
}

TEST(SqlExecution, AlterTableReportsLostDataThroughTheStatement) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE p (ID INTEGER, Name VARCHAR(20), PRIMARY KEY (ID))");
    sql.Run("INSERT INTO p VALUES (1, 'Ada')");
    sql.Run("INSERT INTO p VALUES (2, '12')");
    for (bool carryOn : {false, true}) {
        sql.Free();
        TQueryStatement& statement = db.NewStatement();
        std::unique_ptr<TQueryStatement> owner(&statement);
        int calls = 0;
        statement.SetDataLostCallback(&calls, [carryOn](void* data, Byte, const AnsiString&, bool& continueWork,
                                                        bool&) {
            ++*static_cast<int*>(data);
            continueWork = carryOn;
        });
        statement.PrepareStatement("ALTER TABLE p REDEFINE Name INTEGER");
        TDataCursor* cursor = nullptr;
        std::string error = ErrorOf([&] { statement.ExecuteStatement(cursor, 0, nullptr, 0, nullptr, false, nullptr); });
        EXPECT_GE(calls, 1);
        // Stopping at the loss cancels the restructure quietly: the table stays as it was.
        EXPECT_EQ(error, "");
        owner.reset();
        EXPECT_EQ(sql.Run("SELECT Name FROM p"), carryOn ? (TRows{"NULL", "12"}) : (TRows{"Ada", "12"}));
    }
}

TEST(SqlExecution, UpgradeTableRunsTheUpgradeWithItsLog) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE p (ID INTEGER, PRIMARY KEY (ID))");
    sql.Run("INSERT INTO p VALUES (1)");
    sql.Free();
    TQueryStatement& statement = db.NewStatement();
    std::unique_ptr<TQueryStatement> owner(&statement);
    std::vector<std::string> lines;
    statement.SetLogCallback(&lines, [](void* data, const AnsiString& line) {
        static_cast<std::vector<std::string>*>(data)->push_back(line);
    });
    statement.PrepareStatement("UPGRADE TABLE p");
    TDataCursor* cursor = nullptr;
    statement.ExecuteStatement(cursor, 0, nullptr, 0, nullptr, false, nullptr);
    // A current table is left alone; the cursor says so in the log.
    EXPECT_FALSE(lines.empty());
    owner.reset();
    EXPECT_EQ(sql.Run("SELECT ID FROM p"), TRows{"1"});
    EXPECT_EQ(sql.Error("UPGRADE TABLE IF EXISTS missing"), "");
    EXPECT_NE(sql.Error("UPGRADE TABLE missing"), "");
}

} // namespace
} // namespace sqltest
