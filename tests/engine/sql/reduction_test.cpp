// Join set-up and reduction: conditions attached to their tables, what moves to the WHERE condition or
// to the joined table's scan expression, the alias sets of conditions, and how source-table names and
// column names resolve.

#include "engine/sql/sql_support.h"

namespace sqltest {
namespace {

// Every test starts with its own database holding empty tables a, b and c of the same three
// columns, so an unqualified x, y or flag exists in each of them.
class SqlJoinSetup : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a", "b", "c"}) {
            TTableStructure structure;
            structure.Fields = {MakeFieldDefinition(1, "x", ntInteger), MakeFieldDefinition(2, "y", ntInteger),
                                MakeFieldDefinition(3, "flag", ntInteger)};
            // b's flag is indexed, so that its cursor serves conditions on it.
            if (std::string(name) == "b") {
                // KeyFields holds field numbers, so 3 is flag. Slot 0 of the index list keeps its
                // defaults, and the secondary index goes into slot 1.
                structure.Indexes.resize(2);
                structure.Indexes[1].SetName("ByFlag");
                structure.Indexes[1].KeyFields[0] = 3;
            }
            auto& cursor = *new TDataCursor(*db.Database);
            cursor.SetTableName(name);
            cursor.Exclusive = true;
            cursor.CreateTable(structure);
            // The cursor holds the table exclusively, so it is deleted here, before a statement
            // opens the same table.
            delete &cursor;
        }
    }
    // The statement is not deleted here, so the returned query stays valid for the caller. Its
    // joins are not set up yet: a test that needs them calls SetupDefaultJoins and then
    // SetupJoinExpressions.
    TDataQuery& Prepare(const std::string& text) {
        TQueryStatement& statement = db.NewStatement();
        OpenSourcesOnly(statement, text);
        return *statement.Query();
    }

    TSqlDatabase db;
};

// Each condition is parsed as a WHERE clause, taken out of the query and attached by hand as a
// join from a to b. This lets the same text be reduced under either join type without a JOIN
// clause deciding where it belongs.
TEST_F(SqlJoinSetup, ReductionMovesWhatNeedNotStayInTheJoin) {
    // Join, Where and Scan are the three places where parts of a condition can end up, and "-"
    // stands for nothing there. For an inner join, "a.x = b.x AND b.flag = 1" leaves the
    // comparison of both tables in the join and sends the flag test to WHERE. No left outer case
    // sends anything to WHERE, since a test there would also drop the rows of a that have no
    // partner in b.
    struct TCase {
        TJoinType Type;
        const char* Condition;
        const char* Join;
        const char* Where;
        const char* Scan;
    } cases[] = {
        {jtInner, "a.x = b.x AND b.flag = 1", "(a.x = b.x)", "(b.flag = 1)", "-"},
        // Not at the top of a left outer join's condition: it stays.
        {jtLeftOuter, "a.x = b.x AND b.flag = 1", "((a.x = b.x) AND (b.flag = 1))", "-", "-"},
        // The whole condition of a left outer join goes to the scan expression unless b's cursor serves it.
        {jtLeftOuter, "b.y = 1", "-", "-", "(b.y = 1)"},
        {jtLeftOuter, "b.flag = 1", "(b.flag = 1)", "-", "-"},
        {jtLeftOuter, "b.flag = 1 AND b.y = 2", "((b.flag = 1) AND (b.y = 2))", "-", "-"},
        {jtLeftOuter, "b.y = 1 AND b.y < 9", "-", "-", "((b.y = 1) AND (b.y < 9))"},
        {jtInner, "b.flag = 1", "-", "(b.flag = 1)", "-"},
        // A join comparison counts as one source: this OR stays, and nothing under it goes to WHERE.
        {jtInner, "a.x = b.x OR b.flag = 1", "((a.x = b.x) OR (b.flag = 1))", "-", "-"},
        {jtInner, "a.y = 1 OR b.flag = 1", "-", "-", "((a.y = 1) OR (b.flag = 1))"},
        {jtInner, "a.x = b.x AND (b.flag = 1 OR b.y = 2)", "(a.x = b.x)", "((b.flag = 1) OR (b.y = 2))", "-"},
        {jtLeftOuter, "a.x = b.x AND (b.y = 1 OR b.y = 2)", "(a.x = b.x)", "-", "((b.y = 1) OR (b.y = 2))"},
        {jtInner, "a.x = b.x AND (a.y = 1 OR b.flag = 1)", "(a.x = b.x)", "-", "((a.y = 1) OR (b.flag = 1))"},
        {jtInner, "(a.x = b.x AND b.flag = 1) OR (a.y = b.y AND b.flag = 2)",
         "(((a.x = b.x) AND (b.flag = 1)) OR ((a.y = b.y) AND (b.flag = 2)))", "-", "-"},
        {jtInner, "NOT (b.flag = 1) AND a.x = b.x", "(a.x = b.x)", "(NOT (b.flag = 1))", "-"},
        {jtLeftOuter, "NOT (b.y = 1)", "-", "-", "(NOT (b.y = 1))"},
        {jtInner, "a.x + b.y = 3 AND a.x = b.x", "(a.x = b.x)", "-", "((a.x + b.y) = 3)"},
        {jtLeftOuter, "a.x = b.x AND 1 = 1", "((a.x = b.x) AND (1 = 1))", "-", "-"},
        {jtInner, "b.flag = 1 AND b.y = 2 AND a.x = b.x", "(a.x = b.x)", "((b.flag = 1) AND (b.y = 2))", "-"},
        // A value on the left is turned round: the field comes first.
        {jtInner, "5 > b.y AND a.x = b.x", "(a.x = b.x)", "(b.y < 5)", "-"},
        {jtInner, "b.y BETWEEN 1 AND 3 AND a.x = b.x", "(a.x = b.x)", "x[BETWEEN b.y 1 3]", "-"},
    };
    for (const TCase& c : cases) {
        TDataQuery& q = Prepare(std::string("SELECT * FROM a, b WHERE ") + c.Condition);
        // After the release the query has no WHERE expression, so whatever is found there after
        // the reduction was put there by ReduceJoins. The released tree is handed on to the join
        // below.
        TExpToken* condition = q.WhereExpression.release();
        q.WherePresent = false;
        // The condition did not come from a JOIN clause, so it is verified as a join expression
        // separately, before AddJoin takes it.
        q.VerifyJoinExpression(condition, false);
        TSourceTable& a = *q.SourceTables[0];
        TSourceTable& b = *q.SourceTables[1];
        a.AddJoin(c.Type, condition, &b);
        a.ReduceJoins();
        // The join itself survives even when its whole condition moves away, as with an inner join
        // on "b.flag = 1".
        ASSERT_EQ(a.Joins.Count(), 1);
        EXPECT_EQ(ExprText(a.Joins[0]->Condition.get()), c.Join) << c.Condition;
        EXPECT_EQ(ExprText(q.WhereExpression.get()), c.Where) << c.Condition;
        EXPECT_EQ(ExprText(b.JoinScanExpression.get()), c.Scan) << c.Condition;
    }
}

// The tables form a chain: b hangs from a, and c hangs from b because its condition names b and c
// but not a.
TEST_F(SqlJoinSetup, JoinClausesHangFromTheirTables) {
    TDataQuery& q = Prepare("SELECT * FROM a JOIN b ON b.x = a.x LEFT JOIN c ON c.y = b.y AND c.flag = 1");
    q.SetupDefaultJoins();
    q.SetupJoinExpressions(false);
    TSourceTable& a = *q.SourceTables[0];
    TSourceTable& b = *q.SourceTables[1];
    ASSERT_EQ(a.Joins.Count(), 1);
    EXPECT_EQ(a.Joins[0]->JoinType, jtInner);
    EXPECT_EQ(a.Joins[0]->JoinedTable, &b);
    // The comparison is turned round so that the other table's column comes first.
    EXPECT_EQ(ExprText(a.Joins[0]->Condition.get()), "(a.x = b.x)");
    ASSERT_EQ(b.Joins.Count(), 1);
    EXPECT_EQ(b.Joins[0]->JoinType, jtLeftOuter);
    EXPECT_EQ(ExprText(b.Joins[0]->Condition.get()), "((b.y = c.y) AND (c.flag = 1))");
    // The join from a to b depends on both of its tables. The join from b to c compares only b and
    // c, so it does not depend on a.
    EXPECT_TRUE(a.Joins[0]->DependsUpon(q.SourceTables[0]));
    EXPECT_TRUE(a.Joins[0]->DependsUpon(&b));
    EXPECT_FALSE(b.Joins[0]->DependsUpon(q.SourceTables[0]));

    // These texts parse, and fail only when their join expressions are set up. The position is
    // that of the token at fault: in the first case c.y starts at column 33, and in the second the
    // error points to the closing 1 at column 36.
    struct TCase {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"SELECT * FROM a JOIN b ON b.x = c.y, c",
         "11949: Table correlation name c in JOIN clause expression is invalid in SELECT SQL statement (1, 33)"},
        {"SELECT * FROM a JOIN b ON b.flag = 1",
         "11949: JOIN clause expression for table b is invalid in SELECT SQL statement (1, 36)"},
        {"SELECT * FROM a JOIN b ON 'abc'",
         "11949: Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead found 'abc' in SELECT SQL statement (1, 27)"},
        {"SELECT * FROM a JOIN b ON a.z = b.x",
         "11949: Expected column name but instead found a.z in SELECT SQL statement (1, 27)"},
    };
    for (const TCase& c : cases) {
        TDataQuery& bad = Prepare(c.Text);
        // This runs outside ErrorOf, so an error raised here would not be taken for the expected
        // one.
        bad.SetupDefaultJoins();
        EXPECT_EQ(ErrorOf([&] { bad.SetupJoinExpressions(false); }), c.Error) << c.Text;
    }
}

// The comma adds a cartesian join, and "a d" opens table a a second time under the name d, which
// makes four source tables.
TEST_F(SqlJoinSetup, JoinListsTurnRoundAndRenumber) {
    TDataQuery& q = Prepare("SELECT * FROM a JOIN b ON a.x < b.y AND NOT a.y >= b.flag JOIN c ON b.x = c.x, "
                            "a d");
    q.SetupDefaultJoins();
    q.SetupJoinExpressions(false);
    TSourceTable& a = *q.SourceTables[0];
    TSourceTable& b = *q.SourceTables[1];
    TSourceTable& c = *q.SourceTables[2];
    TSourceTable& d = *q.SourceTables[3];
    TJoin* ab = a.GetJoin(jtInner, &b);
    ASSERT_NE(ab, nullptr);
    // A join is looked up by both its type and its joined table, so the same pair of tables is not
    // found under another type.
    EXPECT_TRUE(a.IsJoinedTo(jtInner, &b));
    EXPECT_FALSE(a.IsJoinedTo(jtLeftOuter, &b));
    // Flipping swaps the two sides of each comparison and mirrors its operator, below NOT as well:
    // a.x < b.y becomes b.y > a.x, and a.y >= b.flag becomes b.flag <= a.y. The NOT itself stays,
    // so the meaning does not change.
    ab->FlipJoinTokens();
    EXPECT_EQ(ExprText(ab->Condition.get()), "((b.y > a.x) AND (NOT (b.flag <= a.y)))");
    // Inner joins carry their driving table's order down; the cartesian join to d does not.
    a.JoinOrder = 5;
    // The order grows by one per inner join along the chain: 5 on a gives 6 on b and 7 on c.
    a.BumpJoinOrders();
    EXPECT_EQ(b.JoinOrder, 6);
    EXPECT_EQ(c.JoinOrder, 7);
    EXPECT_EQ(d.JoinOrder, 4);
    // The position after the last join of a whose table the given join depends on.
    EXPECT_EQ(a.GetJoinPosition(b.Joins[0]), 1);
    // The first join of a leads to b, on which b's join to c depends, hence position 1 above. The
    // join that hangs from c depends on no table joined to a, hence 0.
    EXPECT_EQ(a.GetJoinPosition(c.Joins[0]), 0);
    // A condition depends on the table of its comparisons' first column.
    EXPECT_TRUE(ab->DependsUpon(&b));
    // The flip above put b's columns first in the comparisons. Column c occurs nowhere in this
    // condition.
    EXPECT_FALSE(ab->DependsUpon(&c));
}

// Two alias sets combine without conflict when one contains the other, whatever the order or case
// of the names, and the result is the larger set. So "c" with "a;b;c" gives "a;b;c", while "a;b"
// with "a;c" counts as multiple sources and leaves the result empty. Two different single names
// also count as multiple, but their union "a;b" is still returned, which is how a comparison
// between two tables gets its set.
TEST_F(SqlJoinSetup, AliasSetsCombine) {
    TDataQuery& q = Prepare("SELECT * FROM a, b, c");
    struct TCase {
        const char* First;
        const char* Second;
        const char* Result;
        bool Multiple;
    } cases[] = {
        {"", "", "", false},       {"", "x", "x", false},        {"a", "A", "a", false},
        {"a", "b", "a;b", true},   {"a;b", "b;a", "a;b", false}, {"a;b", "a;c", "", true},
        {"a;b;c", "b", "a;b;c", false}, {"b", "a;c", "", true},  {"c", "a;b;c", "a;b;c", false},
    };
    for (const TCase& c : cases) {
        AnsiString result;
        EXPECT_EQ(q.EvaluateAliases(c.First, c.Second, 255, result), c.Multiple) << c.First << " + " << c.Second;
        EXPECT_EQ(result, c.Result) << c.First << " + " << c.Second;
    }
    // A comparison of a column of a with one of b counts as one source, "a;b", and a further test
    // on b alone fits into it. Adding the two columns in "a.x + b.x = 1" is no such comparison and
    // counts as multiple sources. An unqualified x goes to a, the first table that has it.
    struct TConditionCase {
        const char* Condition;
        const char* Aliases;
        bool Multiple;
        bool Joins;
    } conditions[] = {
        {"a.x = b.x", "a;b", false, true},
        {"x = 1", "a", false, false},
        {"c.y = 1 AND NOT c.flag = 2", "c", false, false},
        {"a.x + b.x = 1", "", true, false},
        {"a.x = 1 AND b.y = 2", "", true, false},
        {"a.x = b.x AND b.y = 1", "a;b", false, true},
        {"a.x IN (SELECT x FROM c)", "", true, false},
        {"UPPER(a.x) = 'A'", "a", false, false},
    };
    for (const TConditionCase& c : conditions) {
        TDataQuery& where = Prepare(std::string("SELECT * FROM a, b, c WHERE ") + c.Condition);
        AnsiString aliases;
        EXPECT_EQ(where.ContainsMultipleDataSources(aliases, 255, where.WhereExpression.get()), c.Multiple)
            << c.Condition;
        // The alias set is compared only for a single source; with multiple sources just the
        // returned flag matters.
        if (!c.Multiple) EXPECT_EQ(aliases, c.Aliases) << c.Condition;
        EXPECT_EQ(where.ContainsJoins(where.WhereExpression.get()), c.Joins) << c.Condition;
    }
}

// Both extra databases get a table t whose only column z does not occur in a, so a lookup of z can
// only end in one of the two t tables.
TEST_F(SqlJoinSetup, NamesResolveToDatabasesTablesAndColumns) {
    // The folder has to exist before it is opened as a database below.
    std::filesystem::create_directories(db.Folder / "data");
    {
        TDataDirectory* sub = db.Session->OpenDataDirectory("", db.Folder / "data", false);
        TDataDirectory* memory = db.Session->OpenDataDirectory("Memory", "", false);
        for (TDataDirectory* database : {sub, memory}) {
            TTableStructure structure;
            structure.Fields = {MakeFieldDefinition(1, "z", ntInteger)};
            auto& cursor = *new TDataCursor(*database);
            cursor.SetTableName("t");
            cursor.Exclusive = true;
            cursor.CreateTable(structure, false, false);
            delete &cursor;
        }
    }
    // The three sources use three ways of naming a table: a bracketed path with a file extension,
    // a database name before a backslash, and a bare name. The escaped backslash reaches the
    // parser as a single one, and "memory" finds the database opened as "Memory".
    TDataQuery& q = Prepare("SELECT * FROM [" + (db.Folder / "data") + "/t.dat], memory\\t m, a");
    TSourceTable& sub = *q.SourceTables[0];
    // Folder and extension are stripped from the name, and the bare table name serves as the alias
    // when none is given.
    EXPECT_EQ(sub.TableName, "t");
    EXPECT_EQ(sub.AliasName, "t");
    EXPECT_EQ(sub.DatabaseName, ConvertSlashes(db.Folder / "data"));
    EXPECT_TRUE(sub.IsOpen());
    TSourceTable& memory = *q.SourceTables[1];
    EXPECT_EQ(memory.DatabaseName, "Memory");
    EXPECT_TRUE(memory.Database->GetInMemory());
    EXPECT_EQ(memory.AliasName, "m");
    TSourceTable& local = *q.SourceTables[2];
    // A bare name is looked up in the statement's own database.
    EXPECT_EQ(local.DatabaseName, db.Database->Path());
    EXPECT_EQ(local.Database, db.Database);

    // Table is an index into the source tables, Field a field number starting at 1, or 0 when no
    // single column was found. Both t tables have z, and the unqualified name goes to the first of
    // them. Alias "M" finds m, so case does not matter. An empty column name finds its table only
    // when AllowEmpty is set.
    struct TCase {
        const char* Qualifier;
        const char* Column;
        bool AllowEmpty;
        int Table; // -1 none
        int Field;
    } cases[] = {
        {"", "z", false, 0, 1},  {"M", "z", false, 1, 1}, {"a", "flag", false, 2, 3}, {"", "flag", false, 2, 3},
        {"t", "*", false, 0, 0}, {"", "*", false, 0, 0},  {"a", "", true, 2, 0},      {"a", "", false, -1, 0},
        {"x", "z", false, -1, 0}, {"", "w", false, -1, 0}, {"m", "flag", false, -1, 0},
    };
    for (const TCase& c : cases) {
        // The start value 99 is no expected result, so the zeros in the table prove that the call
        // sets the field number even when it finds nothing.
        Word field = 99;
        TSourceTable* found = q.FindSourceTableForField(c.Qualifier, c.Column, field, c.AllowEmpty);
        EXPECT_EQ(found, c.Table < 0 ? nullptr : q.SourceTables[c.Table]) << c.Qualifier << "." << c.Column;
        EXPECT_EQ(field, c.Field) << c.Qualifier << "." << c.Column;
    }
}

} // namespace
} // namespace sqltest

namespace sqltest {
namespace {

// A statement's source table may lie in a database that the session frees before the statement's own.
TEST(SqlSourceTables, SessionFreesStatementsBeforeTheDatabasesOfTheirTables) {
    // The folder is declared first and is therefore destroyed last, after the engine and session
    // that have files in it.
    test_support::TTempFolder folder("tarvelix-sql");
    TDataEngine engine;
    engine.Initialize("vantor.lck");
    InstallTableStore();
    auto session = std::make_unique<TDataSession>(engine);
    // The memory database is opened before the main one, while the statement below belongs to the
    // main one and reads a table of the memory one.
    TDataDirectory* memory = session->OpenDataDirectory("Memory", "", false);
    TTableStructure structure;
    structure.Fields = {MakeFieldDefinition(1, "z", ntInteger)};
    auto& cursor = *new TDataCursor(*memory);
    cursor.SetTableName("t");
    cursor.Exclusive = true;
    cursor.CreateTable(structure, false, false);
    delete &cursor;
    TDataDirectory* main = session->OpenDataDirectory("Main", folder.Path(), false);
    // Nothing here deletes the statement; it is left for the session to free.
    auto& statement = *new TQueryStatement(*main);
    OpenSourcesOnly(statement, "SELECT * FROM memory\\t");
    // The source table must really be open at this point, or the teardown would have no cursor in
    // the other database to deal with.
    ASSERT_TRUE(statement.Query()->GetMasterSourceTable()->IsOpen());
    // The session goes before the engine it was built on. No expectation follows: the test passes
    // when both steps complete without a crash.
    session.reset();
    engine.Reset();
}

} // namespace
} // namespace sqltest

namespace sqltest {
namespace {

// Deriving without changes reuses the tables of the set-up and gives the plan test a suite name of
// its own.
class SqlJoinPlan : public SqlJoinSetup {};

TEST_F(SqlJoinPlan, JoinFiltersAndScanExpressionsWriteTheirPlanLines) {
    for (const char* name : {"a", "b"}) {
        auto& cursor = *new TDataCursor(*db.Database);
        cursor.SetTableName(name);
        cursor.OpenCursor();
        std::vector<Byte> record(size_t(cursor.RecordSize()));
        // Both tables get the record x = 1, y = 2, flag = 1. It meets the join condition, since
        // a.x = b.flag is 1 = 1 and b.y = 1 is false for 2, so reading goes on from b to c.
        Integer one = 1, two = 2;
        cursor.InitRecord(record.data());
        cursor.PutField(1, record.data(), &one);
        cursor.PutField(2, record.data(), &two);
        cursor.PutField(3, record.data(), &one);
        cursor.AppendRecord(record.data());
        delete &cursor;
    }
    TQueryStatement& statement = db.NewStatement();
    // The flag is set before the sources are opened and read, so that the plan lines are collected
    // from the start.
    statement.GeneratePlan = true;
    OpenSourcesOnly(statement, "SELECT * FROM a JOIN b ON a.x = b.flag AND NOT b.y = 1 LEFT JOIN c ON c.y = 2 "
                               "JOINOPTIMIZECOSTS");
    TDataQuery& q = *statement.Query();
    q.SetupDefaultJoins();
    // c's condition names c alone: it is attached to b by hand and reduced into c's scan expression.
    TJoinExpression* cJoin = q.JoinExpressions[1];
    q.VerifyJoinExpression(cJoin->Condition.get(), false);
    // The condition is released from the JOIN clause into the new join, so deleting the clause
    // below does not free it.
    q.SourceTables[1]->AddJoin(jtLeftOuter, cJoin->Condition.release(), q.SourceTables[2]);
    // Taking the clause out of the list first leaves SetupJoinExpressions with only the clause
    // between a and b, and avoids deleting an object that the list still holds.
    q.JoinExpressions.Extract(1);
    delete cJoin;
    q.SetupJoinExpressions(false);
    // c.y has no index and is the whole condition of a left outer join, so all of it moves to the
    // scan expression.
    q.SourceTables[1]->ReduceJoins();
    q.GetMasterSourceTable()->FirstRecordRead();
    const std::vector<AnsiString>& plan = statement.PlanLines;
    // After the note and a blank entry, each of the two expressions takes six entries, with
    // heading, text and verdict two apart: 2, 4 and 6 for the join filter, 8, 10 and 12 for the
    // scan expression.
    ASSERT_EQ(plan.size(), 14u);
    // Wrapped after the last space or hyphen within 80 columns.
    EXPECT_EQ(plan[0], "NOTE: Using a NOT operator will force an optimized condition to be partially-\r\n"
                       "optimized due to the need for an additional record scan to remove deleted \r\n"
                       "records");
    EXPECT_EQ(plan[1], "");
    EXPECT_EQ(plan[2], "The expression:");
    EXPECT_EQ(plan[4], "a.x = b.flag AND NOT b.y = 1");
    // The estimated cost stands in the middle of this line, so only the text before and after it
    // is compared.
    EXPECT_EQ(plan[6].substr(0, 44), "is PARTIALLY-OPTIMIZED and is estimated to c");
    EXPECT_EQ(plan[6].substr(plan[6].size() - 24), " bytes per candidate row");
    EXPECT_EQ(plan[8], "The expression:");
    EXPECT_EQ(plan[10], "c.y = 2");
    EXPECT_EQ(plan[12], "is UN-OPTIMIZED");
    EXPECT_EQ(plan[13], "");
}

} // namespace
} // namespace sqltest
