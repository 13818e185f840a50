// The statement front: what a prepare takes from the query, parameters handed over in a record (BLOB
// values by handle), callbacks and abort, plans of one execution each, and the forwarded half on a
// session that works against a server.

#include <cstring>
#include <optional>

#include "engine/cursor/data_session.h"
#include "engine/sql/data_query.h"
#include "engine/sql/sql_support.h"
#include "engine/sql/statement_remote_seam.h"

namespace sqltest {
namespace {

using TRows = std::vector<std::string>;

TEST(SqlFront, RequestLiveAndMaximumRowsByKind) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE t (ID INTEGER, S VARCHAR(10), PRIMARY KEY (ID))");
    struct TCase {
        const char* Text;
        bool AskLive;
        bool QueryLive;
        Integer MaxRows;
        const char* TableName;
    } cases[] = {
        {"SELECT * FROM t", false, false, 5, ""},
        {"SELECT * FROM t", true, true, 5, ""},
        {"INSERT INTO t VALUES (1, 'a')", false, true, -1, "t"},
        {"UPDATE t SET S = 'b'", false, true, -1, "t"},
        {"DELETE FROM t", false, true, -1, "t"},
        {"EMPTY TABLE t", false, true, -1, "t"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TQueryStatement& statement = db.NewStatement();
        statement.RequestLive = c.AskLive;
        statement.SetMaxNumOfRows(5);
        statement.PrepareStatement(c.Text);
        EXPECT_EQ(statement.Query()->RequestLive, c.QueryLive);
        EXPECT_EQ(statement.Query()->MaxRows, c.MaxRows);
        EXPECT_EQ(statement.TableName, c.TableName);
        delete &statement;
    }
}

// A parameter record laid out as the front expects: each value after its null flag.
struct TParameters {
    std::vector<TFieldDefinition> Definitions;
    std::vector<Byte> Record;
    void Add(Byte type, Byte subType, Word size, const void* value, Integer bytes) {
        TFieldDefinition definition = MakeFieldDefinition(Word(Definitions.size() + 1), "P", type, subType);
        definition.DataSize = size;
        definition.Offset = Word(Record.size());
        Definitions.push_back(definition);
        Record.push_back(value ? 1 : 0);
        size_t at = Record.size();
        Record.resize(at + size_t(size), 0);
        if (value) std::memcpy(&Record[at], value, size_t(bytes));
    }
    void AddInteger(Integer value) { Add(ntInteger, 0, 4, &value, 4); }
    void AddString(const std::string& value) { Add(ntString, 0, Word(value.size() + 1), value.c_str(), Integer(value.size())); }
    void AddBlob(Byte subType, Integer length, Cardinal handle) {
        Byte pair[8];
        std::memcpy(pair, &length, 4);
        std::memcpy(pair + 4, &handle, 4);
        Add(ntBlob, subType, 8, pair, 8);
    }
    void AddNull(Byte type) { Add(type, 0, 4, nullptr, 0); }
};

TEST(SqlFront, ParametersFromARecordWithBlobsByHandle) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE t (ID INTEGER, S VARCHAR(10), N MEMO, PRIMARY KEY (ID))");
    TQueryStatement& insert = db.NewStatement();
    insert.PrepareStatement("INSERT INTO t VALUES (?, ?, ?)");
    EXPECT_EQ(insert.ParameterCount, 3);
    const std::string memo = "a memo\nof two lines";
    TParameters first;
    first.AddInteger(1);
    first.AddString("one");
    first.AddBlob(sbMemo, Integer(memo.size()),
                  insert.AddParameterBlob(reinterpret_cast<const Byte*>(memo.data()), Integer(memo.size())));
    TDataCursor* none = nullptr;
    insert.ExecuteStatement(none, 3, first.Definitions.data(), Integer(first.Record.size()), first.Record.data());
    TParameters second;
    second.AddInteger(2);
    second.AddString("two");
    second.AddBlob(sbMemo, 0, 0);
    second.Record[second.Definitions[2].Offset] = 0; // NULL
    insert.ExecuteStatement(none, 3, second.Definitions.data(), Integer(second.Record.size()), second.Record.data());
    EXPECT_EQ(sql.Run("SELECT ID, S, N FROM t ORDER BY ID"), (TRows{"1|one|" + memo, "2|two|NULL"}));

    // Offsets, lengths and handles that do not fit the record are refused before anything is copied.
    struct TBad {
        const char* What;
        std::function<void(TParameters&)> Spoil;
        const char* Error;
    } bad[] = {
        {"offset past the record", [](TParameters& p) { p.Definitions[1].Offset = Word(p.Record.size()); },
         "Invalid offset of parameter 2"},
        {"value past the record", [](TParameters& p) { p.Definitions[1].DataSize = 400; },
         "Invalid offset of parameter 2"},
        {"unknown handle", [](TParameters& p) { Cardinal h = 99; std::memcpy(&p.Record[p.Definitions[2].Offset + 5], &h, 4); },
         "Invalid BLOB handle of parameter 3"},
        {"unknown type", [](TParameters& p) { p.Definitions[0].DataType = 200; }, "Invalid data type of parameter 1"},
    };
    for (const TBad& b : bad) {
        SCOPED_TRACE(b.What);
        TParameters p;
        p.AddInteger(3);
        p.AddString("x");
        p.AddBlob(sbMemo, 1, insert.AddParameterBlob(reinterpret_cast<const Byte*>("m"), 1));
        b.Spoil(p);
        std::string error = ErrorOf([&] {
            insert.ExecuteStatement(none, 3, p.Definitions.data(), Integer(p.Record.size()), p.Record.data());
        });
        EXPECT_NE(error.find(b.Error), std::string::npos) << error;
    }
    delete &insert;

    // A prepared SELECT runs again with new values.
    TQueryStatement& select = db.NewStatement();
    select.PrepareStatement("SELECT S FROM t WHERE ID = ?");
    for (Integer id : {1, 2, 3}) {
        TParameters p;
        p.AddInteger(id);
        TDataCursor* cursor = nullptr;
        select.ExecuteStatement(cursor, 1, p.Definitions.data(), Integer(p.Record.size()), p.Record.data());
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(CursorRows(*cursor), id == 1 ? TRows{"one"} : id == 2 ? TRows{"two"} : TRows{});
    }
    delete &select;
    EXPECT_EQ(sql.Run("SELECT COUNT(*) FROM t"), TRows{"2"});
}

// One prepared INSERT executed again and again with values whose types change between executions must
// answer every execution as a statement prepared for it alone would: the same rows and the same errors.
// A text for a date column is converted anew each time (a wrong one refused after a right one and the
// other way round), a text for an integer column is refused after integers passed, and a NULL text that
// passed does not let a text with a value through.
TEST(SqlFront, PreparedInsertChecksValuesWhoseTypesChange) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE t (K INTEGER, N INTEGER, D DATE, S VARCHAR(10), PRIMARY KEY (K))");
    struct TValue {
        enum { Int, Text, Date, NullText } Kind;
        Integer Number;
        const char* Chars;
    };
    struct TCase {
        TValue N, D;
        bool Refused;
    } cases[] = {
        {{TValue::Int, 5, ""}, {TValue::Date, 739000, ""}, false},
        {{TValue::Int, 6, ""}, {TValue::Text, 0, "2026-03-01"}, false},
        {{TValue::Int, 7, ""}, {TValue::Text, 0, "no date"}, true},
        {{TValue::Int, 8, ""}, {TValue::Text, 0, "2025-12-31"}, false},
        {{TValue::Text, 0, "x"}, {TValue::Text, 0, "2025-12-30"}, true},
        {{TValue::NullText, 0, ""}, {TValue::Date, 739001, ""}, false},
        {{TValue::Text, 0, "y"}, {TValue::Date, 739002, ""}, true},
        {{TValue::Int, 9, ""}, {TValue::NullText, 0, ""}, false},
        {{TValue::Int, 10, ""}, {TValue::Text, 0, "2024-02-29"}, false},
        {{TValue::Int, 11, ""}, {TValue::Date, 739003, ""}, false},
    };
    auto add = [](TParameters& p, const TValue& v) {
        switch (v.Kind) {
        case TValue::Int: p.AddInteger(v.Number); break;
        case TValue::Text: p.AddString(v.Chars); break;
        case TValue::Date: p.Add(ntDate, 0, 4, &v.Number, 4); break;
        case TValue::NullText: p.Add(ntString, 0, 4, nullptr, 0); break;
        }
    };
    const char* const text = "INSERT INTO t VALUES (?, ?, ?, ?)";
    TQueryStatement& again = db.NewStatement();
    again.PrepareStatement(text);
    Integer key = 0;
    for (const TCase& c : cases) {
        ++key;
        SCOPED_TRACE(key);
        // The statement prepared once writes keys from 1, one prepared for this row alone from 101.
        auto run = [&](TQueryStatement& statement, Integer k) {
            TParameters p;
            p.AddInteger(k);
            add(p, c.N);
            add(p, c.D);
            p.AddString("s" + std::to_string(k % 100));
            TDataCursor* none = nullptr;
            return ErrorOf([&] {
                statement.ExecuteStatement(none, 4, p.Definitions.data(), Integer(p.Record.size()), p.Record.data());
            });
        };
        const std::string error = run(again, key);
        TQueryStatement& alone = db.NewStatement();
        alone.PrepareStatement(text);
        EXPECT_EQ(error, run(alone, key + 100));
        delete &alone;
        EXPECT_EQ(!error.empty(), c.Refused) << error;
    }
    delete &again;
    const TRows once = sql.Run("SELECT K, N, D, S FROM t WHERE K < 100 ORDER BY K");
    TRows alone = sql.Run("SELECT K, N, D, S FROM t WHERE K > 100 ORDER BY K");
    for (std::string& row : alone)
        row = std::to_string(std::stoi(row) - 100) + row.substr(row.find('|'));
    EXPECT_EQ(once, alone);
    EXPECT_EQ(once.size(), 7u);
    // The texts for dates became dates, not NULLs.
    EXPECT_EQ(sql.Run("SELECT COUNT(*) FROM t WHERE K < 100 AND D IS NULL"), TRows{"1"});
}

// Texts written by INSERT and UPDATE into a text column: cut to the column's length, trailing blanks
// dropped, an empty text stored as NULL, whether the text is a parameter (up to the largest a parameter
// takes), a literal or a computed value.
TEST(SqlFront, TextsWrittenIntoAShorterColumn) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE t (K INTEGER, S VARCHAR(10), PRIMARY KEY (K))");
    const struct {
        std::string Text;
        const char* Stored;
    } cases[] = {
        {"short", "short"},
        {"a text longer than ten", "a text lon"},
        {"padded    ", "padded"},
        {"nine char  and more", "nine char"},
        {"", "NULL"},
        {std::string(300, 'w'), "wwwwwwwwww"},
        {std::string(511, 'y'), "yyyyyyyyyy"},
        {std::string(512, 'z'), "zzzzzzzzzz"},
    };
    TQueryStatement& insert = db.NewStatement();
    insert.PrepareStatement("INSERT INTO t VALUES (?, ?)");
    TRows expected;
    Integer key = 0;
    for (const auto& c : cases) {
        ++key;
        TParameters p;
        p.AddInteger(key);
        p.AddString(c.Text);
        TDataCursor* none = nullptr;
        insert.ExecuteStatement(none, 2, p.Definitions.data(), Integer(p.Record.size()), p.Record.data());
        expected.push_back(std::to_string(key) + "|" + c.Stored);
    }
    delete &insert;
    for (const auto& c : cases) {
        ++key;
        sql.Run("INSERT INTO t VALUES (" + std::to_string(key) + ", '" + c.Text + "')");
        expected.push_back(std::to_string(key) + "|" + c.Stored);
    }
    EXPECT_EQ(sql.Run("SELECT K, S FROM t ORDER BY K"), expected);
    sql.Run("UPDATE t SET S = 'ab' + S + 'cdefghijkl' WHERE K <= 2");
    EXPECT_EQ(sql.Run("SELECT K, S FROM t WHERE K <= 2 ORDER BY K"), (TRows{"1|abshortcde", "2|aba text l"}));
}

// A parameter beside a NULL test on a text column: both halves of the condition go into one filter.
TEST(SqlFront, ParameterBesideATestForNull) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE t (K INTEGER, S VARCHAR(10), PRIMARY KEY (K))");
    sql.Run("INSERT INTO t VALUES (1, 'a')");
    sql.Run("INSERT INTO t VALUES (2, NULL)");
    sql.Run("INSERT INTO t VALUES (3, NULL)");
    sql.Run("INSERT INTO t VALUES (4, 'd')");
    const struct {
        const char* Text;
        TRows Rows;
    } cases[] = {
        {"SELECT K FROM t WHERE K >= ? AND (S IS NULL) ORDER BY K", {"2", "3"}},
        {"SELECT K FROM t WHERE K >= ? AND S IS NOT NULL ORDER BY K", {"4"}},
        {"SELECT K FROM t WHERE S IS NULL AND K >= ? ORDER BY K", {"2", "3"}},
        {"SELECT K FROM t WHERE S IS NULL OR K < ? ORDER BY K", {"1", "2", "3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TQueryStatement& select = db.NewStatement();
        select.PrepareStatement(c.Text);
        TParameters p;
        p.AddInteger(2);
        TDataCursor* cursor = nullptr;
        select.ExecuteStatement(cursor, 1, p.Definitions.data(), Integer(p.Record.size()), p.Record.data());
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(CursorRows(*cursor), c.Rows);
        delete &select;
    }
}

// Conditions on fields no index serves are tested on every row a walk reads; those that compare integer
// fields with integer constants are answered from the record's bytes. Each condition is checked against
// the same condition joined to a text test that holds on every row, which keeps the whole condition to
// the evaluator's tree: the rows an UPDATE changes and a SELECT returns must be the same both ways, NULLs,
// constants outside a field's range and parameters included.
TEST(SqlFront, IntegerScanConditionsAnswerAsTheEvaluator) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE t (ID INTEGER, S SMALLINT, I INTEGER, L LARGEINT, T VARCHAR(4), M INTEGER, "
            "PRIMARY KEY (ID))");
    const char* const values[] = {"NULL", "-3", "0", "2", "5", "32767", "-32768"};
    for (int id = 1; id <= 60; ++id) {
        const std::string large = id % 9 == 0 ? "NULL" : std::to_string(Int64(id - 30) * 1000000000);
        sql.Run("INSERT INTO t VALUES (" + std::to_string(id) + ", " + values[id % 7] + ", " +
                values[(id / 7) % 7] + ", " + large + ", 'x', 0)");
    }
    const char* const conditions[] = {
        "I >= 0 AND I < 5",
        "S <> 2",
        "S = -3 OR I = 5",
        "S <= 0 AND (I > -3 OR L >= 0)",
        "S < 40000",
        "S > -40000",
        "S >= 32768 OR I <= -2147483649",
        "L > 4000000000 OR L < -20000000000",
        "I > 2.5",
        "S = I",
    };
    auto rowsOf = [&](const std::string& condition, TParameters* parameters) {
        TQueryStatement& update = db.NewStatement();
        update.PrepareStatement("UPDATE t SET M = 1 WHERE " + condition);
        TDataCursor* none = nullptr;
        if (parameters)
            update.ExecuteStatement(none, Integer(parameters->Definitions.size()), parameters->Definitions.data(),
                                    Integer(parameters->Record.size()), parameters->Record.data());
        else
            update.ExecuteStatement(none);
        const Integer changed = update.RowsAffected;
        delete &update;
        TRows marked = sql.Run("SELECT ID FROM t WHERE M = 1 ORDER BY ID");
        EXPECT_EQ(Integer(marked.size()), changed);
        sql.Run("UPDATE t SET M = 0");
        TQueryStatement& select = db.NewStatement();
        select.PrepareStatement("SELECT ID FROM t WHERE " + condition + " ORDER BY ID");
        TDataCursor* cursor = nullptr;
        if (parameters)
            select.ExecuteStatement(cursor, Integer(parameters->Definitions.size()), parameters->Definitions.data(),
                                    Integer(parameters->Record.size()), parameters->Record.data());
        else
            select.ExecuteStatement(cursor);
        EXPECT_NE(cursor, nullptr);
        TRows selected = cursor ? CursorRows(*cursor) : TRows{};
        delete &select;
        EXPECT_EQ(selected, marked);
        return marked;
    };
    for (const char* condition : conditions) {
        SCOPED_TRACE(condition);
        const TRows plain = rowsOf(condition, nullptr);
        const TRows tree = rowsOf(std::string("(") + condition + ") AND T >= ''", nullptr);
        EXPECT_EQ(plain, tree);
    }
    EXPECT_EQ(rowsOf("S = 5 AND I = -3", nullptr), (TRows{"11", "60"}));
    EXPECT_EQ(rowsOf("L = 0 OR L = 1000000000", nullptr), (TRows{"30", "31"}));

    // Parameters, a NULL one among them: as constants, a NULL equal only to NULL fields.
    auto parameters = [](std::initializer_list<std::optional<Integer>> list) {
        TParameters p;
        for (const std::optional<Integer>& value : list)
            if (value)
                p.AddInteger(*value);
            else
                p.AddNull(ntInteger);
        return p;
    };
    const struct {
        const char* Condition;
        std::initializer_list<std::optional<Integer>> Values;
    } withParameters[] = {
        {"S >= ? AND S < ?", {0, 6}},
        {"I = ? OR S = ?", {std::nullopt, 5}},
        {"I <> ?", {std::nullopt}},
        {"I <= ?", {std::nullopt}},
    };
    for (const auto& c : withParameters) {
        SCOPED_TRACE(c.Condition);
        TParameters p = parameters(c.Values);
        TParameters q = parameters(c.Values);
        EXPECT_EQ(rowsOf(c.Condition, &p), rowsOf(std::string("(") + c.Condition + ") AND T >= ''", &q));
    }
    TParameters nullEquals = parameters({std::nullopt});
    EXPECT_EQ(rowsOf("S = ? AND ID < 15", &nullEquals), (TRows{"7", "14"}));
}

// Table t with IDs 1 to 200, each V the ID's remainder by 7.
void FillTwoHundredRows(TSqlRunner& sql) {
    sql.Run("CREATE TABLE t (ID INTEGER, V INTEGER, PRIMARY KEY (ID))");
    for (int i = 1; i <= 200; ++i)
        sql.Run("INSERT INTO t VALUES (" + std::to_string(i) + ", " + std::to_string(i % 7) + ")");
}

TEST(SqlFront, ProgressAbortAndOnePlanPerExecution) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    FillTwoHundredRows(sql);
    TQueryStatement& select = db.NewStatement();
    select.PrepareStatement("SELECT ID FROM t WHERE V + 0 >= 0");
    std::vector<Word> seen;
    select.SetAbortProgressCallback(nullptr, [&](void*, Word percent, bool& abort) {
        seen.push_back(percent);
        abort = percent >= 50;
    });
    TDataCursor* cursor = nullptr;
    EXPECT_FALSE(select.ExecuteStatement(cursor));
    ASSERT_NE(cursor, nullptr);
    size_t rows = CursorRows(*cursor).size();
    EXPECT_GE(rows, 99u);
    EXPECT_LE(rows, 101u);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 50);
    // Without the abort the walk reports up to 100 and keeps every row.
    seen.clear();
    select.SetAbortProgressCallback(nullptr, [&](void*, Word percent, bool&) { seen.push_back(percent); });
    EXPECT_TRUE(select.ExecuteStatement(cursor));
    EXPECT_EQ(CursorRows(*cursor).size(), 200u);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    // Each execution that asks for a plan gets that execution's plan only.
    AnsiString first, second;
    select.ExecuteStatement(cursor, 0, nullptr, 0, nullptr, true, &first);
    select.ExecuteStatement(cursor, 0, nullptr, 0, nullptr, true, &second);
    EXPECT_NE(first.find("SQL statement (Executed with 4.29 Build 4)"), std::string::npos);
    EXPECT_EQ(first.find("SQL statement", first.find("SQL statement") + 1), std::string::npos);
    EXPECT_EQ(second.substr(0, second.find(">>>>>")), first.substr(0, first.find(">>>>>")));
    delete &select;
    // An UPDATE writes its scan section even unasked; the next execution starts afresh.
    TQueryStatement& update = db.NewStatement();
    update.PrepareStatement("UPDATE t SET V = V + 1 WHERE V + 0 > 100");
    update.ExecuteStatement(cursor);
    update.ExecuteStatement(cursor);
    size_t unasked = update.PlanLines.size();
    update.ExecuteStatement(cursor);
    EXPECT_EQ(update.PlanLines.size(), unasked);
    delete &update;
}

// A grouping of a whole table, whose rows are read in file order and go into their groups from where
// they lie, reports its progress at every step of the session's, and an abort ends it with no report
// after the abort's.
TEST(SqlFront, GroupingReportsEveryProgressStepAndStopsAtAnAbort) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    FillTwoHundredRows(sql);
    TQueryStatement& select = db.NewStatement();
    select.PrepareStatement("SELECT V, COUNT(*), SUM(ID) FROM t GROUP BY V");
    struct TCase {
        Word Steps;          // the session's progress steps
        std::vector<Word> Seen;
    } cases[] = {
        {20, {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100}},
        {3, {33, 66, 99, 100}},
        {1, {100}},
    };
    TDataCursor* cursor = nullptr;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Steps);
        db.Session->SetProgress(c.Steps);
        std::vector<Word> seen;
        select.SetAbortProgressCallback(nullptr, [&](void*, Word percent, bool&) { seen.push_back(percent); });
        EXPECT_TRUE(select.ExecuteStatement(cursor));
        EXPECT_EQ(seen, c.Seen);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(CursorRows(*cursor).size(), 7u);
    }
    // A step of 0% reports every row.
    db.Session->SetProgress(200);
    int reports = 0;
    select.SetAbortProgressCallback(nullptr, [&](void*, Word, bool&) { ++reports; });
    EXPECT_TRUE(select.ExecuteStatement(cursor));
    EXPECT_GE(reports, 200);
    // Aborted at 50%: nothing reported after it.
    db.Session->SetProgress(10);
    std::vector<Word> seen;
    select.SetAbortProgressCallback(nullptr, [&](void*, Word percent, bool& abort) {
        seen.push_back(percent);
        abort = percent >= 50;
    });
    EXPECT_FALSE(select.ExecuteStatement(cursor));
    EXPECT_EQ(seen, (std::vector<Word>{10, 20, 30, 40, 50}));
    delete &select;
}

TEST(SqlFront, AnAbortedSubQueryEndsTheWholeStatement) {
    TSqlDatabase db;
    TSqlRunner sql(db);
    sql.Run("CREATE TABLE t (ID INTEGER, V INTEGER, PRIMARY KEY (ID))");
    for (int i = 1; i <= 50; ++i)
        sql.Run("INSERT INTO t VALUES (" + std::to_string(i) + ", " + std::to_string(i % 5) + ")");
    TQueryStatement& select = db.NewStatement();
    select.PrepareStatement("SELECT ID FROM t WHERE V IN (SELECT V FROM t WHERE ID < 10) AND "
                            "ID IN (SELECT ID FROM t WHERE V = 1)");
    int reports = 0;
    select.SetAbortProgressCallback(nullptr, [&](void*, Word, bool& abort) {
        ++reports;
        abort = true;
    });
    TDataCursor* cursor = nullptr;
    AnsiString plan;
    EXPECT_FALSE(select.ExecuteStatement(cursor, 0, nullptr, 0, nullptr, true, &plan));
    // Only the first sub-query ran: one report, one sub-query heading, no footer.
    EXPECT_EQ(reports, 1);
    size_t first = plan.find("Sub-query");
    ASSERT_NE(first, std::string::npos) << plan;
    EXPECT_EQ(plan.find("Sub-query", first + 1), std::string::npos) << plan;
    EXPECT_EQ(plan.find(">>>>>"), std::string::npos) << plan;
    delete &select;
}

// A forwarded half that answers as a server would, replaying the callbacks of kinds 2 to 6 during an
// execution, and notes what the statement answered.
class TReplayingServer : public TRemoteStatements {
public:
    Cardinal CreateStatement(TDataDirectory&) override { return 42; }
    TRemotePrepareReply PrepareStatement(TQueryStatement&, const AnsiString& text, Integer, Integer) override {
        Prepared.push_back(text);
        TRemotePrepareReply reply;
        reply.StatementKind = Kind;
        reply.ParameterCount = 1;
        reply.TableName = Kind == skSelect ? "" : "t";
        return reply;
    }
    TRemoteExecuteReply ExecuteStatement(TQueryStatement& statement, Integer parameterCount, const TFieldDefinition*,
                                         Integer, const Byte*, bool generatePlan, bool, bool, bool) override {
        Parameters = parameterCount;
        statement.DoProgress(10);                    // kind 2
        bool abort = false;
        statement.DoAbortProgress(20, abort);        // kind 3: answered with the abort flag
        AbortAnswer = abort;
        statement.DoSteppedProgress("Verifying", 30); // kind 4
        statement.DoLog("Table checked");            // kind 5
        bool continueWork = true, stopAsking = false;
        statement.DoDataLost(dlKeyViolation, "row 7", continueWork, stopAsking); // kind 6
        ContinueAnswer = continueWork;
        StopAnswer = stopAsking;
        TRemoteExecuteReply reply;
        reply.RowsAffected = 5;
        reply.ExecutionTime = 0.25;
        if (generatePlan) reply.PlanText = "plan from the server";
        return reply;
    }
    void SaveResultToTable(TQueryStatement&, const AnsiString&, const AnsiString& table, bool) override {
        Saved = table;
    }
    void FreeStatement(TQueryStatement& statement) noexcept override { Freed.push_back(statement.RemoteHandle()); }

    Byte Kind = skUpdate;
    std::vector<AnsiString> Prepared;
    std::vector<Cardinal> Freed;
    Integer Parameters = -1;
    bool AbortAnswer = false, ContinueAnswer = true, StopAnswer = false;
    AnsiString Saved;
};

TEST(SqlFront, ForwardedHalfRelaysTheServersCallbacks) {
    TSqlDatabase db;
    TReplayingServer server;
    InstallRemoteStatements(&server);
    db.Session->SetIsRemote(true);
    std::vector<std::string> events;
    {
        TQueryStatement statement(*db.Database);
        EXPECT_EQ(statement.RemoteHandle(), 42u);
        statement.PrepareStatement("UPDATE t SET x = ?");
        EXPECT_EQ(statement.StatementKind, skUpdate);
        EXPECT_EQ(statement.ParameterCount, 1);
        EXPECT_EQ(statement.TableName, "t");
        statement.SetProgressCallback(nullptr, [&](void*, Word p) { events.push_back("progress " + std::to_string(p)); });
        statement.SetAbortProgressCallback(nullptr, [&](void*, Word p, bool& abort) {
            events.push_back("abort? " + std::to_string(p));
            abort = true;
        });
        statement.SetSteppedProgressCallback(nullptr, [&](void*, const AnsiString& step, Word p) {
            events.push_back(step + " " + std::to_string(p));
        });
        statement.SetLogCallback(nullptr, [&](void*, const AnsiString& m) { events.push_back("log " + m); });
        statement.SetDataLostCallback(nullptr, [&](void*, Byte cause, const AnsiString& context, bool& go, bool& stop) {
            events.push_back("lost " + std::to_string(cause) + " " + context);
            go = false;
            stop = true;
        });
        TDataCursor* cursor = nullptr;
        AnsiString plan;
        TParameters p;
        p.AddInteger(1);
        EXPECT_TRUE(statement.ExecuteStatement(cursor, 1, p.Definitions.data(), Integer(p.Record.size()),
                                               p.Record.data(), true, &plan, true, true, true));
        EXPECT_EQ(cursor, nullptr);
        EXPECT_EQ(statement.RowsAffected, 5);
        EXPECT_EQ(statement.ExecutionTime, 0.25);
        EXPECT_EQ(plan, "plan from the server");
        EXPECT_EQ(server.Parameters, 1);
        EXPECT_TRUE(server.AbortAnswer);
        EXPECT_FALSE(server.ContinueAnswer);
        EXPECT_TRUE(server.StopAnswer);
        EXPECT_EQ(events, (std::vector<std::string>{"progress 10", "abort? 20", "Verifying 30",
                                                    "log Table checked", "lost 1 row 7"}));
        statement.SaveResultToTable("Main", "copy", false);
        EXPECT_EQ(server.Saved, "copy");

        // START TRANSACTION and COMMIT on the server move the local database object along.
        server.Kind = skStartTransaction;
        statement.PrepareStatement("START TRANSACTION");
        statement.ExecuteStatement(cursor);
        EXPECT_TRUE(db.Database->InTransaction());
        server.Kind = skCommit;
        statement.PrepareStatement("COMMIT");
        statement.ExecuteStatement(cursor);
        EXPECT_FALSE(db.Database->InTransaction());
    }
    EXPECT_EQ(server.Freed, std::vector<Cardinal>{42});
    EXPECT_EQ(server.Prepared.size(), 3u);
    db.Session->SetIsRemote(false);
    InstallRemoteStatements(nullptr);
}

} // namespace
} // namespace sqltest
