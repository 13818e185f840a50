// What a SELECT delivers: aggregate values, result column names and errors, live or canned results, DISTINCT
// and TOP limits, and the set operations over results that repeat rows.

#include <algorithm>

#include "engine/sql/data_query.h"
#include "engine/sql/sql_support.h"

namespace sqltest {
namespace {

using TRows = std::vector<std::string>;

// A table t (ID, I INTEGER, F FLOAT, D DECIMAL(10,2), S VARCHAR(10)) with the rows given as value lists.
void MakeTable(TSqlRunner& sql, const std::vector<std::string>& rows, const char* name = "t") {
    sql.Run(std::string("CREATE TABLE ") + name +
            " (ID INTEGER, I INTEGER, F FLOAT, D DECIMAL(10,2), S VARCHAR(10), PRIMARY KEY (ID))");
    for (size_t i = 0; i < rows.size(); ++i)
        sql.Run(std::string("INSERT INTO ") + name + " VALUES (" + std::to_string(i + 1) + ", " + rows[i] + ")");
}

TEST(SqlAggregates, ValuesOfEachFunction) {
    struct TCase {
        std::vector<std::string> Rows; // I, F, D, S
        const char* Select;
        TRows Expected;
    } cases[] = {
        // No row meets a condition tested row by row: one row, COUNT 0, the others NULL.
        {{"1, 1.0, 1, 'a'", "2, 2.0, 2, 'b'"}, "SELECT COUNT(*), COUNT(I), SUM(I), MIN(S) FROM t WHERE I + 0 > 5",
         {"0|0|NULL|NULL"}},
        {{}, "SELECT COUNT(*), MIN(I), MAX(S), AVG(F) FROM t", {"0|NULL|NULL|NULL"}},
        {{"NULL, NULL, NULL, NULL", "NULL, NULL, NULL, NULL"}, "SELECT MIN(I), MAX(I), COUNT(I) FROM t",
         {"NULL|NULL|0"}},
        // AVG divides integers as integers and floats as floats; a DECIMAL average takes the column's scale.
        {{"1, 1.0, 1.00, 'a'", "2, 2.0, 2.01, 'b'"}, "SELECT AVG(I), AVG(F), AVG(D) FROM t", {"1|1.5|1.5100"}},
        {{"-1, 0, 0, 'a'", "-2, 0, 0, 'a'"}, "SELECT AVG(I) FROM t", {"-1"}},
        {{"NULL, 1, 0, 'a'", "-5, 1, 0, 'a'", "-7, 1, 0, 'a'"}, "SELECT MAX(I), MIN(I), SUM(I) FROM t", {"-5|-7|-12"}},
        {{"1, 1, 0, 'a'"}, "SELECT STDDEV(F) FROM t", {"0"}},
        {{"1, 1, 0, 'a'", "1, 2, 0, 'a'", "1, 3, 0, 'a'"}, "SELECT STDDEV(F) FROM t", {"1"}},
        // Equal values whose sum of squares rounds below the square of the sum: 0, never NaN.
        {{"1, 0.1, 0, 'a'", "1, 0.1, 0, 'a'", "1, 0.1, 0, 'a'"}, "SELECT STDDEV(F) FROM t", {"0"}},
        {{"1, 0, 0, 'a'", "1, 0, 0, NULL", "1, 0, 0, 'b'"}, "SELECT LIST(S) FROM t", {"a,b"}},
        {{"1, 0, 0, 'a'", "1, 0, 0, NULL", "1, 0, 0, 'b'"}, "SELECT LIST(S, '; ') FROM t", {"a; b"}},
        // Aggregates inside expressions, grouped.
        {{"1, 1, 0, 'a'", "1, 3, 0, 'a'", "2, 5, 0, 'b'"},
         "SELECT S, SUM(F) * 2 + COUNT(*), MAX(I) - MIN(I) FROM t GROUP BY S", {"a|10|0", "b|11|0"}},
        // Running sums follow the order and include the groups HAVING removes.
        {{"1, 0, 0, 'a'", "2, 0, 0, 'b'", "4, 0, 0, 'c'", "8, 0, 0, 'd'"},
         "SELECT S, RUNSUM(I) FROM t GROUP BY S HAVING S <> 'b' ORDER BY S", {"a|1", "c|7", "d|15"}},
        {{"5, 0, 0, 'a'", "3, 0, 0, 'b'", "9, 0, 0, 'c'", "1, 0, 0, 'd'", "7, 0, 0, 'e'"},
         "SELECT S, I FROM t ORDER BY I DESC TOP 3", {"c|9", "e|7", "a|5"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Select);
        TSqlDatabase db;
        TSqlRunner sql(db);
        MakeTable(sql, c.Rows);
        EXPECT_EQ(sql.Run(c.Select), c.Expected);
    }
}

// The average of dates and of times of day over more rows than their sums hold in 32 bits: 4,096 rows of
// one date (day numbers near 730,000) and of one time in the evening give that date and that time, alone,
// grouped, through a condition tested row by row, and inside an expression.
TEST(SqlAggregates, AveragesOfDatesAndTimesOverManyRows) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE t (ID INTEGER, K INTEGER, D DATE, T TIME, PRIMARY KEY (ID))");
    sql.Run("INSERT INTO t VALUES (1, 0, '2001-06-30', '20:00:00')");
    sql.Run("INSERT INTO t VALUES (2, 1, '2001-07-02', '21:00:00')");
    for (int have = 2; have < 4096; have *= 2)
        sql.Run("INSERT INTO t SELECT ID + " + std::to_string(have) + ", K, D, T FROM t");
    TRows single = sql.Run("SELECT CAST(AVG(D) AS VARCHAR(10)), CAST(AVG(T) AS VARCHAR(12)) FROM t");
    EXPECT_EQ(single, TRows{"2001-07-01|20:30"});
    EXPECT_EQ(sql.Run("SELECT CAST(AVG(D) AS VARCHAR(10)), CAST(AVG(T) AS VARCHAR(12)) FROM t WHERE ID + 0 > 0"),
              single);
    EXPECT_EQ(sql.Run("SELECT K, COUNT(*), CAST(AVG(D) AS VARCHAR(10)), CAST(AVG(T) AS VARCHAR(12)) FROM t GROUP BY K"),
              (TRows{"0|2048|2001-06-30|20:00", "1|2048|2001-07-02|21:00"}));
    EXPECT_EQ(sql.Run("SELECT K, CAST(AVG(T) + 1000 AS VARCHAR(12)) FROM t WHERE ID + 0 > 0 GROUP BY K"),
              (TRows{"0|20:00:01", "1|21:00:01"}));
    EXPECT_EQ(sql.Run("SELECT CAST(AVG(D + 1) AS VARCHAR(10)), CAST(AVG(T + 1000) AS VARCHAR(12)) FROM t"),
              TRows{"2001-07-02|20:30:01"});
}

TEST(SqlAggregates, MinAndMaxServedByAnIndexSkipNulls) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    MakeTable(sql, {"NULL, 0, 0, 'a'", "4, 0, 0, NULL", "-2, 0, 0, 'c'", "NULL, 0, 0, 'b'"});
    sql.Run("CREATE INDEX ByI ON t (I)");
    sql.Run("CREATE INDEX ByS ON t (S)");
    EXPECT_EQ(sql.Run("SELECT MIN(I) FROM t"), TRows{"-2"});
    EXPECT_EQ(sql.Run("SELECT MAX(I) FROM t"), TRows{"4"});
    EXPECT_EQ(sql.Run("SELECT MIN(S) FROM t"), TRows{"a"});
    EXPECT_EQ(sql.Run("SELECT COUNT(*) FROM t WHERE I = 4"), TRows{"1"});
    sql.Run("UPDATE t SET I = NULL");
    EXPECT_EQ(sql.Run("SELECT MIN(I) FROM t"), TRows{"NULL"});
    sql.Run("DELETE FROM t");
    EXPECT_EQ(sql.Run("SELECT MAX(I) FROM t"), TRows{"NULL"});
}

// The names of a result's columns, in order.
std::string ColumnNames(TSqlRunner& sql) {
    TDataCursor* cursor = sql.Statement().GetResultTable();
    std::string names;
    for (Integer i = 1; i <= cursor->FieldCount(); ++i) {
        const TFieldDefinition& field = cursor->GetFieldDefinitionByPos(i);
        if (field_mapping::Hidden(field)) continue;
        names += (names.empty() ? "" : ",") + field.Name();
    }
    return names;
}

TEST(SqlResults, ColumnNamesAndLiveOrCanned) {
    struct TCase {
        const char* Select;
        bool RequestLive;
        const char* Names;
        bool Live;
    } cases[] = {
        {"SELECT * FROM t", true, "ID,I,F,D,S", true},
        {"SELECT * FROM t", false, "ID,I,F,D,S", false},
        {"SELECT ID, S, I FROM t WHERE I > 1 ORDER BY ID", true, "ID,S,I", true},
        {"SELECT COUNT(*), SUM(I), AVG(F), MIN(S), MAX(S), STDDEV(F), LIST(S) FROM t", true,
         "Count Of *,Sum Of I,Average Of F,Min Of S,Max Of S,StdDev Of F,List Of S", false},
        {"SELECT I + 1, I * 2, SUM(I) AS Total FROM t GROUP BY 1, 2", true, "Expression,Expression_1,Total", false},
        {"SELECT ID, ID, t.ID AS RecordID FROM t", false, "ID,ID_1,RecordID_1", false},
        {"SELECT DISTINCT S FROM t", true, "S", false},
        {"SELECT S FROM t ORDER BY S", true, "S", false},
        {"SELECT a.ID, b.S FROM t a, t b WHERE a.ID = b.ID", true, "ID,S", false},
        {"SELECT S FROM t UNION ALL SELECT S FROM t", true, "S", false},
    };
    TSqlDatabase db;
    TSqlRunner sql(db);
    MakeTable(sql, {"1, 1, 1, 'a'", "2, 2, 2, 'b'"});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Select);
        std::string error = sql.Error(c.Select, c.RequestLive);
        ASSERT_EQ(error, "");
        EXPECT_EQ(ColumnNames(sql), c.Names);
        EXPECT_EQ(sql.Statement().ResultIsLive, c.Live);
    }
    // Rows of a live result are the table's own: a change through the result is a change of the table.
    sql.Run("SELECT ID, S FROM t WHERE ID = 2", true);
    TDataCursor& live = *sql.Statement().GetResultTable();
    std::vector<Byte> record(size_t(live.RecordSize()));
    live.SetToBegin();
    ASSERT_EQ(live.GetNextRecord(record.data()), ResultOK);
    Integer column = 0;
    for (Integer i = 1; i <= live.FieldCount(); ++i)
        if (live.GetFieldDefinitionByPos(i).Name() == "S") column = i;
    ASSERT_NE(column, 0);
    live.PutField(column, record.data(), "z");
    live.ModifyRecord(record.data(), true, false);
    TSqlRunner check(db);
    EXPECT_EQ(check.Run("SELECT ID, S FROM t ORDER BY ID"), (TRows{"1|a", "2|z"}));
}

// A result read in blocks from record number n on gives its n-th row first and the rows after it, live
// or canned, through a filter, a range or neither: from the front half of the rows and from the back half,
// a number before the first row reads from the first, and one past the last reads nothing.
TEST(SqlResults, BlocksReadByRecordNumberStartWithThatRow) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    std::vector<std::string> values;
    for (int i = 1; i <= 20; ++i)
        values.push_back(std::to_string(i) + ", 0, 0, '" + std::string(1, char('a' + i % 4)) + "'");
    MakeTable(sql, values);
    sql.Run("CREATE INDEX ByS ON t (S)");
    const struct {
        const char* Select;
        bool Live;
        size_t Rows;
    } cases[] = {
        {"SELECT * FROM t WHERE I > 10", true, 10},
        {"SELECT ID, S FROM t WHERE I > 10 OR I = 3", true, 11},
        {"SELECT ID, S FROM t WHERE I <> 7 ORDER BY S", true, 19},
        {"SELECT ID, S FROM t WHERE S = 'b' ORDER BY S", true, 5},
        {"SELECT * FROM t", true, 20},
        {"SELECT * FROM t WHERE I > 30", true, 0},
        {"SELECT * FROM t WHERE I > 10", false, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Select);
        ASSERT_EQ(sql.Error(c.Select, c.Live), "");
        TDataCursor& result = *sql.Statement().GetResultTable();
        EXPECT_EQ(sql.Statement().ResultIsLive, c.Live);
        const TRows rows = CursorRows(result);
        ASSERT_EQ(rows.size(), c.Rows);
        const Integer count = Integer(rows.size());
        for (Integer n = -1; n <= count + 2; ++n) {
            SCOPED_TRACE(n);
            const size_t first = size_t(std::clamp<Integer>(n, 1, count + 1) - 1);
            const TRows expected(rows.begin() + std::ptrdiff_t(first),
                                 rows.begin() + std::ptrdiff_t(std::min(first + 3, rows.size())));
            Word code = 0;
            EXPECT_EQ(BlockRows(result, n, 3, &code), expected);
            EXPECT_EQ(code, expected.size() == 3 ? ResultOK : VANTOR_EOF);
        }
    }
}

// Computed columns over a memo or a BLOB read the field's whole value and its NULL mark, in a live result
// as in a canned one; a live result's row edited through it computes them again from the value the row
// holds open.
TEST(SqlResults, ComputedColumnsReadWholeMemoAndBlobValues) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE m (ID INTEGER, N MEMO, B BLOB, S VARCHAR(5), PRIMARY KEY (ID))");
    sql.Run("INSERT INTO m VALUES (1, 'hello world', 'abc', 'x')");
    sql.Run("INSERT INTO m VALUES (2, NULL, NULL, 'y')");
    const struct {
        const char* Select;
        TRows Expected;
    } cases[] = {
        {"SELECT ID, LENGTH(N), CAST(N AS VARCHAR(20)) FROM m", {"1|11|hello world", "2|0|NULL"}},
        {"SELECT ID, N IS NULL, B IS NULL, N = 'hello world' FROM m", {"1|0|0|1", "2|1|1|0"}},
        {"SELECT ID, CAST(N AS VARCHAR(20)) || S, IF(N IS NULL THEN 'none' ELSE 'some') FROM m",
         {"1|hello worldx|some", "2|y|none"}},
        {"SELECT ID, LENGTH(N) FROM m WHERE N LIKE '%world'", {"1|11"}},
    };
    for (const auto& c : cases) {
        for (bool live : {false, true}) {
            SCOPED_TRACE(std::string(c.Select) + (live ? " (live)" : ""));
            EXPECT_EQ(sql.Run(c.Select, live), c.Expected);
            EXPECT_EQ(sql.Statement().ResultIsLive, live);
        }
    }
    sql.Run("SELECT ID, S, LENGTH(N) AS L FROM m WHERE ID = 1", true);
    TDataCursor& live = *sql.Statement().GetResultTable();
    auto position = [&](const char* name) {
        for (Integer i = 1; i <= live.FieldCount(); ++i)
            if (live.GetFieldDefinitionByPos(i).Name() == name) return i;
        return Integer(0);
    };
    std::vector<Byte> record(size_t(live.RecordSize()));
    live.SetToBegin();
    ASSERT_EQ(live.GetNextRecord(record.data()), ResultOK);
    EXPECT_EQ(RowText(live, record.data()), "1|x|11");
    const Integer memo = position("N");
    ASSERT_NE(memo, 0);
    live.GetCurrentRecord(record.data(), true);
    live.OpenBlob(memo, record.data(), BlobOpenReadWrite);
    live.TruncateBlob(memo, record.data(), 0);
    live.PutBlob(memo, record.data(), 0, "bye", 3);
    live.PutField(position("S"), record.data(), "q");
    Integer length = 0;
    EXPECT_TRUE(live.GetField(position("L"), record.data(), &length));
    EXPECT_EQ(length, 3);
    live.ModifyRecord(record.data());
    TSqlRunner check(db);
    EXPECT_EQ(check.Run("SELECT ID, S, LENGTH(N) FROM m WHERE ID = 1"), TRows{"1|q|3"});
}

TEST(SqlResults, ErrorsOfTheSelectList) {
    struct TCase {
        const char* Select;
        const char* Error;
    } cases[] = {
        {"SELECT S, COUNT(*) FROM t", "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing"},
        {"SELECT SUM(MAX(I)) FROM t GROUP BY S", "Invalid nesting of aggregate functions"},
        {"SELECT I + COUNT(*) FROM t", "Invalid use of non-aggregated column in expression"},
        {"SELECT * FROM t WHERE ID IN (SELECT ID, I FROM t)",
         "The number of columns in an IN sub-query cannot be more than 1"},
        {"SELECT ID FROM t UNION SELECT ID, I FROM t",
         "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation must match"},
        {"SELECT Nope FROM t", "Expected column name but instead found Nope"},
        {"SELECT * AS x FROM t", "Invalid use of column correlation name x"},
        {"SELECT S FROM t ORDER BY 3", "Expected column number but instead found 3"},
        {"SELECT S FROM t ORDER BY Nope", "Expected column name but instead found Nope"},
        {"SELECT NULL FROM t", "Invalid column expression"},
        {"INSERT INTO t (ID, I, F) VALUES (9, 9)", "The number of columns must match match the number of values"},
        {"UPDATE t SET u.I = 1 FROM t, t u", "Only columns from the table being updated can be assigned a value"},
        // A BLOB column merged with one of another type names the merged column and the type it needs.
        {"SELECT N FROM m UNION ALL SELECT S FROM t", "Expected NULL, Memo, Graphic, or BLOB expression but instead found S"},
        {"SELECT S FROM t UNION ALL SELECT N FROM m", "Expected NULL, String expression but instead found N"},
        {"SELECT ID, S FROM t UNION ALL SELECT ID, N FROM m", "Expected NULL, String expression but instead found N"},
        {"SELECT N FROM m UNION SELECT N FROM m", "You cannot perform a UNION, INTERSECT, or EXCEPT operation without "
                                                "the ALL clause on queries containing BLOB columns"},
        // BLOB columns cannot order, group or be told apart.
        {"SELECT N FROM m ORDER BY 1", "Invalid ORDER BY BLOB column number"},
        {"SELECT N FROM m ORDER BY N", "Invalid ORDER BY BLOB column name"},
        {"SELECT N FROM m GROUP BY 1", "Invalid GROUP BY BLOB column number"},
        {"SELECT N, COUNT(*) FROM m GROUP BY N", "Invalid GROUP BY BLOB column name"},
        {"SELECT DISTINCT ID, N FROM m", "Invalid DISTINCT BLOB column"},
        {"SELECT S FROM t HAVING S > 'a'", "A GROUP BY clause must exist in order to use the HAVING clause"},
        {"SELECT S, COUNT(*) FROM t GROUP BY S HAVING SUM(I) > 1", "Expression in HAVING clause not found in source columns"},
        {"SELECT CAST(S AS VARCHAR(300)) || CAST(S AS VARCHAR(300)) FROM t",
         "Maximum field size (512) exceeded for column expression CAST(S AS VARCHAR(300)) || CAST(S AS VARCHAR(300))"},
    };
    TSqlDatabase db;
    TSqlRunner sql(db);
    MakeTable(sql, {"1, 1, 1, 'a'"});
    sql.Run("CREATE TABLE m (ID INTEGER, N MEMO, PRIMARY KEY (ID))");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Select);
        std::string error = sql.Error(c.Select);
        EXPECT_EQ(error.rfind("11949: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.Error), std::string::npos) << error;
    }
    // The lists hold at most 1,024 entries.
    auto repeated = [](const char* item, int count) {
        std::string list = item;
        for (int i = 1; i < count; ++i)
            list += std::string(", ") + item;
        return list;
    };
    const struct {
        std::string Select;
        const char* Error;
    } limits[] = {
        {"SELECT " + repeated("ID", 1025) + " FROM t", "Maximum number of columns (1024) exceeded"},
        {"SELECT DISTINCT " + repeated("ID", 1025) + " FROM t", "Maximum number of columns (1024) exceeded"},
        {"SELECT ID FROM t ORDER BY " + repeated("1", 1025), "Maximum number of ORDER BY columns (1024) exceeded"},
        {"SELECT ID FROM t GROUP BY " + repeated("ID", 1025), "Maximum number of GROUP BY columns (1024) exceeded"},
    };
    for (const auto& c : limits) {
        SCOPED_TRACE(c.Error);
        EXPECT_NE(sql.Error(c.Select).find(c.Error), std::string::npos);
    }
    EXPECT_EQ(sql.Run("SELECT " + repeated("ID", 1024) + " FROM t").size(), 1u);
}

TEST(SqlResults, DistinctAndTopCountTheRowsKept) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    std::vector<std::string> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back(std::to_string(i % 13) + ", 0, 0, 'a'");
    MakeTable(sql, rows);
    // 13 distinct values, many candidates each: a maximum of 10 rows gives 10 distinct rows.
    TQueryStatement& statement = db.NewStatement();
    statement.SetMaxNumOfRows(10);
    statement.PrepareStatement("SELECT DISTINCT I FROM t");
    TDataCursor* cursor = nullptr;
    statement.ExecuteStatement(cursor);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(CursorRows(*cursor).size(), 10u);
    delete &statement;
    EXPECT_EQ(sql.Run("SELECT DISTINCT I FROM t ORDER BY I TOP 4"), (TRows{"0", "1", "2", "3"}));
    EXPECT_EQ(sql.Run("SELECT DISTINCT I FROM t").size(), 13u);
}

// The caller's maximum bounds the candidate rows a DISTINCT reads: ten candidates that hold five values
// give five rows, although more values follow; without a maximum every value comes.
TEST(SqlResults, DistinctMaximumCountsEveryCandidateRow) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    std::vector<std::string> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back(std::to_string(i / 2) + ", 0, 0, 'a'");
    MakeTable(sql, rows);
    for (const char* select : {"SELECT DISTINCT I FROM t", "SELECT DISTINCT I, S FROM t WHERE F = 0"}) {
        SCOPED_TRACE(select);
        TQueryStatement& statement = db.NewStatement();
        statement.SetMaxNumOfRows(10);
        statement.PrepareStatement(select);
        TDataCursor* cursor = nullptr;
        statement.ExecuteStatement(cursor);
        ASSERT_NE(cursor, nullptr);
        TRows got = CursorRows(*cursor);
        std::sort(got.begin(), got.end());
        TRows want;
        for (int i = 0; i < 5; ++i)
            want.push_back(std::to_string(i) + (std::string(select).find(", S") != std::string::npos ? "|a" : ""));
        EXPECT_EQ(got, want);
        delete &statement;
    }
    EXPECT_EQ(sql.Run("SELECT DISTINCT I FROM t").size(), 20u);
}

// A sorted canned result of several hundred rows (its gathering room grows several times over) keeps
// every row whole and equal keys in the order the rows came; the same statement run again over shorter
// texts shows no byte of the longer texts its first run held.
TEST(SqlResults, SortedCannedResultKeepsEveryRowAndTheOrderOfTies) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    const int count = 600;
    std::vector<std::string> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(std::to_string(i % 7) + ", 0, 0, '" + std::string(std::size_t(1 + i % 10), char('a' + i % 26)) + "'");
    MakeTable(sql, rows);
    auto expected = [&](bool shortTexts) {
        TRows want;
        for (int key = 0; key < 7; ++key)
            for (int i = key; i < count; i += 7)
                want.push_back(std::to_string(i + 1) + "|" + std::to_string(key) + "|" +
                               std::string(shortTexts ? 1 : std::size_t(1 + i % 10), char('a' + i % 26)));
        return want;
    };
    TQueryStatement& statement = db.NewStatement();
    statement.PrepareStatement("SELECT ID, I, S FROM t ORDER BY I");
    TDataCursor* cursor = nullptr;
    statement.ExecuteStatement(cursor);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(CursorRows(*cursor), expected(false));
    sql.Run("UPDATE t SET S = SUBSTRING(S FROM 1 FOR 1)");
    cursor = nullptr;
    statement.ExecuteStatement(cursor);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(CursorRows(*cursor), expected(true));
    delete &statement;
}

// A sorted result whose list mixes columns copied as stored (one of them twice), a computed column and
// NULLs in the copied columns: every row keeps each column in its place, run after run of one statement.
TEST(SqlResults, SortedCannedResultOfCopiedAndComputedColumns) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    MakeTable(sql, {"3, 1.5, 2.25, 'abc'", "1, NULL, NULL, NULL", "2, 0, 0, 'z'", "3, NULL, 1, NULL",
                    "1, 2.5, NULL, 'long text'"});
    const TRows expected = {"NULL|1|2|NULL|NULL|2", "long text|1|2|2.5|long text|5", "z|2|3|0|z|3",
                            "abc|3|4|1.5|abc|1", "NULL|3|4|NULL|NULL|4"};
    TQueryStatement& statement = db.NewStatement();
    statement.PrepareStatement("SELECT S, I, I + 1, F, S, ID FROM t ORDER BY I");
    for (int run = 0; run < 2; ++run) {
        TDataCursor* cursor = nullptr;
        statement.ExecuteStatement(cursor);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(CursorRows(*cursor), expected) << run;
    }
    delete &statement;
}

// The rows of a canned result read in every way a caller reads them: forward, backward (reversed back),
// by record number and by bookmark (every row of a small result, about 500 spread over a large one); all
// must agree.
TRows RowsEveryWay(TDataCursor& cursor) {
    const TRows forward = CursorRows(cursor);
    std::vector<Byte> record(size_t(cursor.RecordSize()));
    auto text = [&] { return RowText(cursor, record.data()); };
    TRows backward;
    cursor.SetToEnd();
    while (cursor.GetPriorRecord(record.data()) == ResultOK)
        backward.push_back(text());
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward.size(), forward.size());
    const Integer count = cursor.GetRecordCount();
    EXPECT_EQ(count, Integer(forward.size()));
    std::vector<std::vector<Byte>> bookmarks;
    TRows byNumber;
    const Integer step = std::max<Integer>(1, count / 500);
    TRows sampled;
    for (Integer n = 1; n <= count; n += step) {
        EXPECT_TRUE(cursor.SetToRecordNumber(n)) << n;
        EXPECT_EQ(cursor.GetCurrentRecord(record.data()), ResultOK) << n;
        EXPECT_EQ(cursor.GetRecordNumber(), n);
        byNumber.push_back(text());
        sampled.push_back(forward[std::size_t(n - 1)]);
        bookmarks.emplace_back(size_t(cursor.GetBookmarkSize()));
        cursor.GetBookmark(bookmarks.back().data());
    }
    TRows byBookmark;
    for (std::size_t n = bookmarks.size(); n-- > 0;) {
        EXPECT_TRUE(cursor.SetToBookmark(bookmarks[n].data())) << n;
        EXPECT_EQ(cursor.GetCurrentRecord(record.data()), ResultOK) << n;
        byBookmark.insert(byBookmark.begin(), text());
    }
    EXPECT_TRUE(backward == forward);
    EXPECT_EQ(byNumber, sampled);
    EXPECT_EQ(byBookmark, sampled);
    return forward;
}

// Sorted canned results of one, two and thousands of index pages, and of more rows than the result
// gathers in one batch, come out as the same statement with a TOP above its row count gives them
// (whose rows go into the result one at a time): ascending and descending, several keys, NULLs, runs of
// equal keys (kept in the order the rows came), texts that differ in case, with and without regard to
// case, and an empty result. Each is read forward, backward, by record number and by bookmark.
TEST(SqlResults, SortedResultsAgreeWithRowsStoredOneByOne) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    const int count = 320;
    std::vector<std::string> rows;
    for (int i = 0; i < count; ++i) {
        const std::string text = i % 11 == 0 ? "NULL" : "'" + std::string(1, char((i % 3 ? 'a' : 'A') + i % 5)) + "x'";
        rows.push_back((i % 13 == 0 ? std::string("NULL") : std::to_string(i % 9)) + ", " + std::to_string(i % 4) +
                       ".5, " + std::to_string(i % 17) + ", " + text);
    }
    MakeTable(sql, rows);
    const char* selects[] = {
        "SELECT ID, I, S FROM t ORDER BY I",
        "SELECT ID, I, S FROM t ORDER BY I DESC",
        "SELECT ID, I, F, S FROM t ORDER BY S, I DESC",
        "SELECT ID, S FROM t ORDER BY S DESC, ID",
        "SELECT ID, S, D FROM t ORDER BY D DESC, S NOCASE",
        "SELECT I, S FROM t ORDER BY S NOCASE",
        "SELECT ID, I FROM t WHERE ID <= 3 ORDER BY I DESC",
        "SELECT ID, I FROM t WHERE ID < 0 ORDER BY I",
        // 67,200 rows: more than one batch of gathered rows (65,536 at most).
        "SELECT a.ID, b.ID, a.I, b.S FROM t a, t b WHERE a.ID <= 210 ORDER BY b.S DESC, a.I",
        "SELECT a.ID, b.ID, a.S, b.I FROM t a, t b WHERE a.ID <= 40 ORDER BY a.S, b.I DESC",
    };
    for (const char* select : selects) {
        SCOPED_TRACE(select);
        const std::string error = sql.Error(select);
        if (!error.empty()) {
            ADD_FAILURE() << error;
            continue;
        }
        TQueryStatement& sorted = db.NewStatement();
        sorted.PrepareStatement(select);
        TDataCursor* cursor = nullptr;
        sorted.ExecuteStatement(cursor);
        ASSERT_NE(cursor, nullptr);
        const TRows got = RowsEveryWay(*cursor);
        EXPECT_TRUE(cursor->VerifyIndexes());
        const TRows oneByOne = sql.Run(std::string(select) + " TOP 1000000");
        EXPECT_EQ(got.size(), oneByOne.size());
        EXPECT_TRUE(got == oneByOne);
        delete &sorted;
    }
}

// A WHERE whose rows the table's walk takes in the order of its file, through the filter the condition
// builds, gives the rows of the whole table's walk that meet the condition, in the same order: ties of
// the sort key keep it, across more than one window of records read together, after deletions and new
// rows have moved records away from the order of their IDs.
TEST(SqlResults, FilteredRowsComeInTheOrderOfTheWholeWalk) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    const int count = 3000;
    sql.Run("CREATE TABLE t (ID INTEGER, I INTEGER, S VARCHAR(10), PRIMARY KEY (ID))");
    for (int i = 0; i < count; ++i)
        sql.Run("INSERT INTO t VALUES (" + std::to_string(i * 7919 % count + 1) + ", " + std::to_string(i % 5) +
                ", 's" + std::to_string(i % 13) + "')");
    sql.Run("DELETE FROM t WHERE ID > 1500 AND ID <= 1800");
    for (int i = 0; i < 400; ++i)
        sql.Run("INSERT INTO t VALUES (" + std::to_string(count + 1 + i) + ", " + std::to_string(i % 3) + ", 'n')");
    const struct {
        const char* where;
        bool (*keeps)(int id, int i);
    } cases[] = {
        {"ID <= 2000", [](int id, int) { return id <= 2000; }},
        {"ID > 1000 AND ID <= 3200", [](int id, int) { return id > 1000 && id <= 3200; }},
        {"I = 2", [](int, int i) { return i == 2; }},
        {"ID >= 2990 OR I = 4", [](int id, int i) { return id >= 2990 || i == 4; }},
        {"ID <= 0", [](int, int) { return false; }},
    };
    for (const char* order : {"", " ORDER BY I", " ORDER BY S DESC"}) {
        const TRows whole = sql.Run(std::string("SELECT ID, I, S FROM t") + order);
        ASSERT_EQ(whole.size(), std::size_t(count - 300 + 400));
        for (const auto& test : cases) {
            SCOPED_TRACE(std::string(test.where) + order);
            TRows expected;
            for (const std::string& row : whole) {
                const std::size_t bar = row.find('|');
                if (test.keeps(std::stoi(row.substr(0, bar)), std::stoi(row.substr(bar + 1))))
                    expected.push_back(row);
            }
            const TRows got = sql.Run(std::string("SELECT ID, I, S FROM t WHERE ") + test.where + order);
            EXPECT_EQ(got.size(), expected.size());
            EXPECT_TRUE(got == expected);
        }
    }
}

// Decimals of columns with other scales are one value when they are equal: a merged value takes the scale of
// the result's column, and a computed decimal the scale of its column, before rows are compared.
TEST(SqlResults, SetOperationsOverDecimalsOfOtherScales) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE d (ID INTEGER, C DECIMAL(10,2), E DECIMAL(10,4), G DECIMAL(10,1), PRIMARY KEY (ID))");
    sql.Run("INSERT INTO d VALUES (1, 1.24, 1.24, 1.2)");
    sql.Run("INSERT INTO d VALUES (2, 2.5, 2.5, 2.5)");
    const struct {
        const char* Select;
        TRows Expected;
    } cases[] = {
        {"SELECT C FROM d UNION SELECT E FROM d ORDER BY 1", {"1.2400", "2.5000"}},
        {"SELECT E FROM d UNION SELECT C FROM d ORDER BY 1", {"1.2400", "2.5000"}},
        {"SELECT C FROM d UNION SELECT G FROM d ORDER BY 1", {"1.2000", "1.2400", "2.5000"}},
        {"SELECT C FROM d INTERSECT SELECT E FROM d ORDER BY 1", {"1.2400", "2.5000"}},
        {"SELECT C FROM d EXCEPT SELECT G FROM d", {"1.2400"}},
        {"SELECT C FROM d EXCEPT ALL SELECT E FROM d", {}},
        {"SELECT C + E FROM d UNION SELECT E + C FROM d ORDER BY 1", {"2.4800", "5.0000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Select);
        EXPECT_EQ(sql.Run(c.Select), c.Expected);
    }
}

TEST(SqlResults, SetOperationsOverRowsThatRepeat) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    // a: 1 1 2 3 NULL NULL; b: 1 3 3 4; c: 3 4 5.
    MakeTable(sql, {"1, 0, 0, 'x'", "1, 0, 0, 'x'", "2, 0, 0, 'y'", "3, 0, 0, NULL", "NULL, 0, 0, NULL",
                    "NULL, 0, 0, NULL"},
              "a");
    MakeTable(sql, {"1, 0, 0, 'x'", "3, 0, 0, NULL", "3, 0, 0, NULL", "4, 0, 0, 'z'"}, "b");
    MakeTable(sql, {"3, 0, 0, NULL", "4, 0, 0, 'z'", "5, 0, 0, 'q'"}, "c");
    struct TCase {
        const char* Select;
        TRows Expected;
    } cases[] = {
        {"SELECT I, S FROM a UNION SELECT I, S FROM b", {"1|x", "2|y", "3|NULL", "4|z", "NULL|NULL"}},
        {"SELECT I FROM a UNION ALL SELECT I FROM b", {"1", "1", "1", "2", "3", "3", "3", "4", "NULL", "NULL"}},
        {"SELECT I FROM a INTERSECT SELECT I FROM b", {"1", "3"}},
        {"SELECT I FROM a INTERSECT ALL SELECT I FROM b", {"1", "3"}},
        {"SELECT I FROM b INTERSECT ALL SELECT I FROM b", {"1", "3", "3", "4"}},
        {"SELECT I FROM a EXCEPT SELECT I FROM b", {"2", "NULL"}},
        {"SELECT I FROM a EXCEPT ALL SELECT I FROM b", {"1", "2", "NULL", "NULL"}},
        // Each INTERSECT keeps only what its own query matches: 1 is in a and b but not c.
        {"SELECT I FROM a INTERSECT SELECT I FROM b INTERSECT SELECT I FROM c", {"3"}},
        {"SELECT I FROM b INTERSECT SELECT I FROM c INTERSECT SELECT I FROM a", {"3"}},
        {"SELECT I FROM a UNION SELECT I FROM b EXCEPT SELECT I FROM c", {"1", "2", "NULL"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Select);
        TRows rows = sql.Run(c.Select);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.Expected);
    }
}

} // namespace
} // namespace sqltest
