// The query component: scripts run statement by statement with their errors answered per statement,
// a transaction started by a failing script rolled back, ExecSQL and Open of SELECT and other statements,
// preparation kept over Close, a detail query following its master, update SQL with "OLD_" parameters,
// statements run for a database and for the provider; and parameter binding compared row for row with
// SQLite on the same rows and values.

#include <sqlite3.h>

#include <array>
#include <functional>
#include <random>

#include "access_support.h"
#include "engine/access/vantor_query.h"
#include "engine/storage/engine_errors.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/sysutils.h"

using namespace access_test;

namespace {

class QueryTest : public TAccessTest {
protected:
    // A closed query on the test's database.
    TVANTORQuery& NewQuery(const AnsiString& sql = AnsiString()) {
        auto query = std::make_unique<TVANTORQuery>();
        query->SetDatabaseName(database->DatabaseName());
        if (!sql.empty()) query->SetSQLText(sql);
        queries.push_back(std::move(query));
        return *queries.back();
    }

    // Runs statements without a result.
    void Run(const AnsiString& sql) { NewQuery(sql).ExecSQL(); }

    // The people table with IDs 1 to count (Amount = 10 × ID).
    void People(int count) {
        Run("CREATE TABLE people (ID INTEGER, Name VARCHAR(40), Amount FLOAT, PRIMARY KEY (ID))");
        for (int i = 1; i <= count; ++i)
            Run("INSERT INTO people VALUES (" + std::to_string(i) + ", 'P" + std::to_string(i) + "', " +
                std::to_string(i * 10) + ")");
    }

    // The first column of every row, from the first.
    static std::vector<AnsiString> Column(TDataSet& dataSet) {
        std::vector<AnsiString> values;
        dataSet.First();
        while (!dataSet.Eof()) {
            values.push_back(dataSet.Fields(0)->AsString());
            dataSet.Next();
        }
        return values;
    }

    void TearDown() override {
        queries.clear();
        TAccessTest::TearDown();
    }

    std::vector<std::unique_ptr<TVANTORQuery>> queries;
};

TEST_F(QueryTest, AScriptShowsItsLastResultAndTheFirstStatementsParameters) {
    People(4);
    TVANTORQuery& query = NewQuery("SELECT ID FROM people WHERE ID < :low;\n"
                                   "SELECT ID FROM people WHERE ID > :high ORDER BY ID");
    ASSERT_EQ(query.GetParamsCount(), 1);
    EXPECT_EQ(query.Params().Items(0)->Name(), "low");
    query.ParamByName("low")->SetAsInteger(3);
    query.OnGetParams = [&](TObject*) {
        // Each statement's parameters are asked for as it runs.
        if (query.Params().FindParam("high")) query.ParamByName("high")->SetAsInteger(2);
    };
    query.Open();
    EXPECT_EQ(Column(query), (std::vector<AnsiString>{"3", "4"}));
    ASSERT_EQ(query.GetParamsCount(), 1);
    EXPECT_EQ(query.Params().Items(0)->Name(), "low");
}

TEST_F(QueryTest, OnQueryErrorContinuesRetriesOrAbortsTheScript) {
    People(0);
    // The second statement fails until the table "later" exists.
    const AnsiString script = "INSERT INTO people VALUES (1, 'a', 1);\n"
                              "INSERT INTO later VALUES (2);\n"
                              "INSERT INTO people VALUES (3, 'c', 3)";
    struct TCase {
        TAbortAction Answer;
        std::vector<AnsiString> People;
        int Calls;
        bool LaterRow;
    } cases[] = {
        {aaContinue, {"1", "3"}, 1, false},
        {aaRetry, {"1", "3"}, 1, true},
        {aaAbort, {"1"}, 1, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Answer));
        Run("DELETE FROM people");
        TVANTORQuery& query = NewQuery(script);
        int calls = 0;
        int afterExecute = 0;
        query.AfterExecute = [&](TObject*) { ++afterExecute; };
        query.OnQueryError = [&](TObject* sender, const std::exception& error, TAbortAction& action) {
            EXPECT_EQ(sender, &query);
            EXPECT_NE(dynamic_cast<const EVANTOREngineError*>(&error), nullptr);
            ++calls;
            action = c.Answer;
            if (c.Answer == aaRetry) Run("CREATE TABLE later (X INTEGER)");
        };
        bool aborted = false;
        try {
            query.ExecSQL();
        } catch (const EAbort&) {
            aborted = true;
        }
        EXPECT_EQ(aborted, c.Answer == aaAbort) << "an abort is silent";
        EXPECT_EQ(calls, c.Calls);
        EXPECT_FALSE(query.Active());
        TVANTORQuery& check = NewQuery("SELECT ID FROM people ORDER BY ID");
        check.Open();
        EXPECT_EQ(Column(check), c.People);
        check.Close();
        if (c.LaterRow) {
            TVANTORQuery& later = NewQuery("SELECT X FROM later");
            later.Open();
            EXPECT_EQ(Column(later), (std::vector<AnsiString>{"2"}));
            later.Close();
            Run("DROP TABLE later");
        }
        EXPECT_EQ(afterExecute, c.Answer == aaAbort ? 1 : c.Answer == aaRetry ? 4 : 3);
    }
}

TEST_F(QueryTest, AFailingScriptRollsBackTheTransactionItStarted) {
    People(3);
    TVANTORQuery& query = NewQuery("START TRANSACTION;\n"
                                   "UPDATE people SET Amount = 0;\n"
                                   "SELECT FROM WHERE");
    EXPECT_NE(EngineCode([&] { query.ExecSQL(); }), 0);
    EXPECT_FALSE(database->GetInTransaction());
    TVANTORQuery& check = NewQuery("SELECT Amount, ID FROM people ORDER BY ID");
    check.Open();
    EXPECT_EQ(Column(check), (std::vector<AnsiString>{"10", "20", "30"}));
}

TEST_F(QueryTest, ExecSQLAndOpenOfSelectAndOtherStatements) {
    People(2);
    TVANTORQuery& insert = NewQuery("INSERT INTO people SELECT ID + 10, Name, Amount FROM people");
    insert.ExecSQL();
    EXPECT_FALSE(insert.Active());
    EXPECT_EQ(insert.RowsAffected(), 2);
    EXPECT_EQ(insert.GetStatementType(), stUnknown) << "an unprepared query lets its statement go";

    TVANTORQuery& select = NewQuery("SELECT ID FROM people ORDER BY ID");
    select.ExecSQL();
    EXPECT_TRUE(select.Active());
    EXPECT_EQ(Column(select), (std::vector<AnsiString>{"1", "2", "11", "12"}));
    select.Close();

    TVANTORQuery& update = NewQuery("UPDATE people SET Amount = Amount + 1 WHERE ID > 1");
    EXPECT_EQ(ErrorText([&] { update.Open(); }), "Error creating table handle");
    EXPECT_EQ(update.RowsAffected(), 3);
    TVANTORQuery& empty = NewQuery();
    EXPECT_EQ(ErrorText([&] { empty.Open(); }), "No SQL statement available");
    EXPECT_EQ(ErrorText([&] { empty.Prepare(); }), "No SQL statement available");
}

TEST_F(QueryTest, AScriptSumsItsRowsAndKeepsTheLastPlanAndResult) {
    People(3);
    TVANTORQuery& script = NewQuery("UPDATE people SET Amount = 1 WHERE ID < 3;\n"
                                    "DELETE FROM people WHERE ID = 3;\n"
                                    "SELECT ID, Name FROM people WHERE Amount = 1 ORDER BY ID");
    script.SetGeneratePlan(true);
    script.Open();
    EXPECT_EQ(script.RowsAffected(), 2 + 1 + 2);
    EXPECT_GE(script.ExecutionTime(), 0.0);
    EXPECT_GT(script.Plan().Count(), 0) << "the plan of the SELECT";
    EXPECT_EQ(script.GetStatementType(), stSelect);
    script.SaveToTable("", "kept");
    script.Close();
    TVANTORTable& kept = NewTable("kept");
    kept.Open();
    EXPECT_EQ(IDs(kept), (std::vector<int>{1, 2}));
    kept.Close();

    TVANTORQuery& readOnly = NewQuery("SELECT ID FROM people");
    readOnly.SetReadOnly(true);
    readOnly.Open();
    EXPECT_FALSE(readOnly.CanModify());
    EXPECT_EQ(ErrorText([&] { readOnly.SetReadOnly(false); }), "Cannot perform this operation on an open dataset");
    readOnly.Close();
}

TEST_F(QueryTest, APreparedQueryKeepsItsStatementOverClose) {
    People(3);
    TVANTORQuery& query = NewQuery("SELECT ID FROM people WHERE ID >= :from");
    query.Prepare();
    EXPECT_TRUE(query.Prepared());
    EXPECT_EQ(query.GetStatementType(), stSelect);
    for (int from : {2, 3}) {
        query.ParamByName("from")->SetAsInteger(from);
        query.Open();
        EXPECT_EQ(int(Column(query).size()), 4 - from);
        query.Close();
        EXPECT_EQ(query.GetStatementType(), stSelect);
    }
    query.UnPrepare();
    EXPECT_EQ(query.GetStatementType(), stUnknown);
    TVANTORQuery& update = NewQuery("UPDATE people SET Amount = 0");
    update.Prepare();
    EXPECT_EQ(update.GetStatementType(), stUpdate);
    EXPECT_TRUE(SameText(update.GetTableName(), "people"));
    update.UnPrepare();
    EXPECT_EQ(query.Database(), nullptr) << "nothing holds the database any more";

    query.Open();
    query.Close();
    EXPECT_EQ(query.GetStatementType(), stUnknown);
}

// A query run again on its statement takes back the fields its close put aside, but only those nothing
// was set on: a field given a property or an event while open, or while put aside, comes back new.
TEST_F(QueryTest, AQueryRunAgainTakesBackOnlyTheFieldsNothingWasSetOn) {
    People(3);
    TVANTORQuery& query = NewQuery("SELECT ID, Name FROM people WHERE ID = :id");
    query.Prepare();
    query.ParamByName("id")->SetAsInteger(1);
    query.Open();
    TField* id = query.Fields(0);
    TField* name = query.Fields(1);
    query.Close();
    EXPECT_EQ(query.FieldCount(), 0) << "a closed query shows no fields";
    EXPECT_EQ(query.FindField("ID"), nullptr);
    // Fields made meanwhile take any memory freed by the close: a field made anew cannot stand where
    // the kept one stood.
    std::vector<std::unique_ptr<TField>> others;
    for (int i = 0; i < 4; ++i) {
        others.push_back(std::make_unique<TIntegerField>(nullptr));
        others.push_back(std::make_unique<TStringField>(nullptr));
    }
    query.ParamByName("id")->SetAsInteger(2);
    query.Open();
    ASSERT_EQ(query.FieldCount(), 2);
    EXPECT_EQ(query.Fields(0), id);
    EXPECT_EQ(query.Fields(1), name);
    EXPECT_EQ(query.FieldByName("Name")->AsString(), "P2");
    EXPECT_EQ(query.FieldByName("ID")->AsInteger(), 2);
    query.Close();

    // Each change below is made on a run's field; the next run's fields show none of it.
    const std::vector<std::pair<const char*, std::function<void(TField*)>>> changes = {
        {"label", [](TField* f) { f->SetDisplayLabel("Key"); }},
        {"hidden", [](TField* f) { f->SetVisible(false); }},
        {"width", [](TField* f) { f->SetDisplayWidth(3); }},
        {"read-only", [](TField* f) { f->SetReadOnly(true); }},
        {"format", [](TField* f) { dynamic_cast<TNumericField*>(f)->SetDisplayFormat("0000"); }},
        {"event", [](TField* f) { f->OnGetText = [](TField*, AnsiString& text, bool) { text = "x"; }; }},
    };
    for (const auto& [what, change] : changes) {
        for (const bool whileOpen : {true, false}) {
            query.ParamByName("id")->SetAsInteger(3);
            query.Open();
            TField* field = query.Fields(0);
            if (whileOpen) change(field);
            query.Close();
            if (!whileOpen) change(field); // on the field put aside
            query.Open();
            TField* again = query.Fields(0);
            EXPECT_EQ(again->DisplayLabel(), "ID") << what << whileOpen;
            EXPECT_TRUE(again->Visible()) << what << whileOpen;
            EXPECT_FALSE(again->ReadOnly()) << what << whileOpen;
            EXPECT_FALSE(again->OnGetText) << what << whileOpen;
            EXPECT_EQ(again->DisplayText(), "3") << what << whileOpen;
            EXPECT_EQ(again->DisplayWidth(), TIntegerField(nullptr).DisplayWidth()) << what << whileOpen;
            EXPECT_EQ(query.Fields(1)->AsString(), "P3") << what << whileOpen;
            query.Close();
        }
    }
    // A field put aside and then freed: the next run makes all its fields anew.
    query.Open();
    TField* freed = query.Fields(1);
    query.Close();
    delete freed;
    query.Open();
    ASSERT_EQ(query.FieldCount(), 2);
    EXPECT_EQ(query.Fields(1)->FieldName(), "Name");
    EXPECT_EQ(query.Fields(1)->AsString(), "P3");
    query.Close();
    // A query freed with its fields put aside frees them with it (the sanitizers' run sees any leak).
}

// Each open of a query run again shows the fields and values of its own result: the field definitions
// and record buffers of the run before are kept only where they still fit.
TEST_F(QueryTest, EachRunShowsTheFieldsAndValuesOfItsOwnResult) {
    People(3);
    Run("CREATE TABLE shape (A INTEGER, B VARCHAR(10))");
    Run("INSERT INTO shape VALUES (7, 'seven')");
    // The names, data types and sizes of the open query's fields, and its first row as text.
    auto shown = [](TVANTORQuery& query) {
        AnsiString text;
        for (int i = 0; i < query.FieldCount(); ++i) {
            TField* field = query.Fields(i);
            text += field->FieldName() + ":" + std::to_string(int(field->DataType())) + ":" +
                    std::to_string(field->Size()) + "=" + field->AsString() + " ";
        }
        return text;
    };

    // A prepared statement run again with other values.
    TVANTORQuery& query = NewQuery("SELECT ID, Name FROM people WHERE ID = :id");
    query.Prepare();
    for (int id : {1, 3, 2}) {
        query.ParamByName("id")->SetAsInteger(id);
        query.Open();
        const AnsiString key = std::to_string(id);
        EXPECT_EQ(shown(query), "ID:3:0=" + key + " Name:1:40=P" + key + " ");
        query.Close();
    }
    // Definitions changed by hand while closed are made again from the result.
    query.FieldDefs().Clear();
    query.FieldDefs().Add("Other", ftString, 5);
    query.Open();
    EXPECT_EQ(shown(query), "ID:3:0=2 Name:1:40=P2 ");
    query.Close();

    // Other texts on the same query: a wider record, then a narrower one.
    query.SetSQLText("SELECT * FROM people WHERE ID = 3");
    query.Open();
    EXPECT_EQ(shown(query), "ID:3:0=3 Name:1:40=P3 Amount:6:0=30 ");
    query.Close();
    query.SetSQLText("SELECT Name FROM people ORDER BY Name");
    query.Open();
    EXPECT_EQ(Column(query), (std::vector<AnsiString>{"P1", "P2", "P3"}));
    query.Close();

    // The same text over a table made again with the same field names: other types and sizes, in
    // each of which a kept definition would show the wrong field.
    TVANTORQuery& again = NewQuery("SELECT * FROM shape");
    again.Open();
    EXPECT_EQ(shown(again), "A:3:0=7 B:1:10=seven ");
    again.Close();
    const struct {
        const char* create;
        const char* insert;
        const char* shown;
    } shapes[] = {
        {"CREATE TABLE shape (A INTEGER, B VARCHAR(30))", "INSERT INTO shape VALUES (8, 'a longer text of eight')",
         "A:3:0=8 B:1:30=a longer text of eight "},
        {"CREATE TABLE shape (A VARCHAR(30), B INTEGER)", "INSERT INTO shape VALUES ('nine', 9)",
         "A:1:30=nine B:3:0=9 "},
        {"CREATE TABLE shape (B INTEGER, A VARCHAR(30))", "INSERT INTO shape VALUES (10, 'ten')",
         "B:3:0=10 A:1:30=ten "},
    };
    for (const auto& shape : shapes) {
        Run("DROP TABLE shape");
        Run(shape.create);
        Run(shape.insert);
        again.Open();
        EXPECT_EQ(shown(again), shape.shown) << shape.create;
        again.Close();
    }
}

TEST_F(QueryTest, TextAndParameterAssignmentsOnlyChangeWhatTheySay) {
    People(2);
    TVANTORQuery& query = NewQuery("SELECT ID FROM people WHERE ID = :id");
    query.ParamByName("id")->SetAsInteger(1);
    query.Open();
    query.SetSQLText("SELECT ID FROM people WHERE ID = :id");
    EXPECT_TRUE(query.Active()) << "the same text again does not close the query";

    TVANTORParams others;
    others.CreateParam(ftInteger, "other")->SetAsInteger(7);
    query.SetParamsList(others);
    EXPECT_EQ(query.ParamByName("id")->GetAsInteger(), 1);
    EXPECT_EQ(query.GetParamsCount(), 1);
    EXPECT_EQ(ErrorText([&] { query.ParamByName("other"); }), "Parameter 'other' not found");

    query.SetSQLText("SELECT ID FROM people WHERE ID = :id OR ID = :two");
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(query.ParamByName("id")->GetAsInteger(), 1) << "a kept name keeps its value";
    EXPECT_TRUE(query.ParamByName("two")->IsNull());
}

TEST_F(QueryTest, ADetailQueryFollowsItsMastersMovesOnly) {
    People(3);
    Run("CREATE TABLE lessons (LessonID INTEGER, ID INTEGER, PRIMARY KEY (LessonID))");
    Run("INSERT INTO lessons VALUES (1, 1); INSERT INTO lessons VALUES (2, 1); INSERT INTO lessons VALUES (3, 2)");
    TVANTORTable& people = NewTable("people");
    people.Open();
    TDataSource source;
    source.SetDataSet(&people);
    TVANTORQuery& lessons = NewQuery("SELECT LessonID FROM lessons WHERE ID = :ID ORDER BY LessonID");
    lessons.SetDataSource(&source);
    EXPECT_EQ(ErrorText([&] {
                  TDataSource back;
                  back.SetDataSet(&lessons);
                  TVANTORQuery& self = lessons;
                  self.SetDataSource(&back);
              }),
              "Circular data links are not allowed");
    int opens = 0;
    lessons.AfterOpen = [&](TDataSet*) { ++opens; };
    lessons.Open();
    EXPECT_EQ(Column(lessons), (std::vector<AnsiString>{"1", "2"}));
    people.Next();
    EXPECT_EQ(Column(lessons), (std::vector<AnsiString>{"3"}));
    people.Edit();
    const int beforeChange = opens;
    people.FieldByName("Name")->SetAsString("changed");
    EXPECT_EQ(opens, beforeChange) << "a field change is no move";
    people.Post();
    people.Next();
    EXPECT_TRUE(Column(lessons).empty());

    std::vector<TField*> masterFields, detailFields;
    lessons.GetDetailLinkFields(masterFields, detailFields);
    ASSERT_EQ(masterFields.size(), 1u);
    EXPECT_EQ(masterFields[0], people.FieldByName("ID"));
    EXPECT_TRUE(detailFields.empty()) << "the query shows no field ID";
    lessons.Close();
}

TEST_F(QueryTest, UpdateSQLFillsOldAndNewValuesAndWantsExactlyOneRow) {
    People(3);
    Run("UPDATE people SET Name = 'twin' WHERE ID > 1");
    TVANTORTable& people = NewTable("people");
    people.Open();
    TVANTORUpdateSQL update;
    update.ModifySQL().SetText("UPDATE people SET Name = :Name, ID = :ID WHERE ID = :OLD_ID");
    update.DeleteSQL().SetText("DELETE FROM people WHERE Name = :OLD_Name");
    people.SetUpdateObject(&update);
    EXPECT_EQ(update.GetDataSet(), &people);
    // The edits stay in the cached copy, so the update statements find the table's records unlocked.
    people.BeginCachedUpdates();
    ASSERT_TRUE(people.Locate("ID", Variant(1), {}));
    people.Edit();
    people.FieldByName("ID")->SetAsInteger(5);
    people.FieldByName("Name")->SetAsString("moved");
    update.SetParams(ukModify);
    TVANTORQuery& modify = update.GetQuery(ukModify);
    EXPECT_EQ(modify.ParamByName("OLD_ID")->GetAsInteger(), 1);
    EXPECT_EQ(modify.ParamByName("ID")->GetAsInteger(), 5);
    EXPECT_EQ(modify.ParamByName("Name")->GetAsString(), "moved");
    update.ExecSQL(ukModify);
    people.Cancel();

    ASSERT_TRUE(people.Locate("ID", Variant(2), {}));
    EXPECT_EQ(ErrorText([&] { update.Apply(ukDelete); }), "Update failed") << "two rows match";
    people.CancelCachedUpdates();
    people.SetUpdateObject(nullptr);
    EXPECT_EQ(update.GetDataSet(), nullptr);

    TVANTORQuery& check = NewQuery("SELECT Name, ID FROM people ORDER BY ID");
    check.Open();
    EXPECT_EQ(Column(check), (std::vector<AnsiString>{"twin", "twin", "moved"})) << "the delete ran and was refused";
}

TEST_F(QueryTest, StatementsRunForTheDatabaseAndTheProvider) {
    People(4);
    EXPECT_EQ(database->Execute("UPDATE people SET Amount = 0 WHERE ID < 4"), 3);
    TVANTORParams params;
    params.CreateParam(ftInteger, "id")->SetAsInteger(4);
    EXPECT_EQ(database->Execute("DELETE FROM people WHERE ID = :id", &params), 1);

    TVANTORTable& people = NewTable("people");
    TParams providerParams;
    providerParams.CreateParam(ftFloat, "amount", ptInput)->SetValue(Variant(5.0));
    EXPECT_EQ(people.PSExecuteStatement("UPDATE people SET Amount = :amount", &providerParams, nullptr), 3);
    std::unique_ptr<TDataSet> result;
    people.PSExecuteStatement("SELECT ID FROM people WHERE Amount = 5 ORDER BY ID", nullptr, &result);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Column(*result), (std::vector<AnsiString>{"1", "2", "3"}));
    result.reset();
    EXPECT_EQ(people.Database(), nullptr) << "the statement's reason to hold the database ended";
}

// A stored query that exports or imports never replaces the database's own files (another table's, the
// lock file), the table component's export and the database's backup neither; a new file is written.
TEST_F(QueryTest, ExportsAndBackupsNeverReplaceTheFilesOfTheDatabase) {
    People(2);
    Run("CREATE TABLE other (ID INTEGER, Note MEMO, PRIMARY KEY (ID))");
    Run("INSERT INTO other VALUES (1, 'kept')");
    const std::string folderPath = folder.Path();
    auto bytes = [&](const char* name) { return test_support::ReadWholeFile(folderPath + name); };
    const std::vector<std::string> before = {bytes("other.dat"), bytes("other.idx"), bytes("other.blb")};
    TVANTORTable& people = NewTable("people");
    people.Open();
    for (const char* name : {"other.dat", "other.idx", "OTHER.BLB", "other.jnl", "vantor.lck"}) {
        SCOPED_TRACE(name);
        const AnsiString file = AnsiString(folderPath) + name;
        EXPECT_EQ(EngineCode([&] { Run("EXPORT TABLE people TO \"" + file + "\""); }), VANTOR_OSEACCES);
        EXPECT_EQ(EngineCode([&] { Run("IMPORT TABLE people FROM \"" + file + "\""); }), VANTOR_OSEACCES);
        EXPECT_EQ(EngineCode([&] { people.ExportTable(file, ',', true); }), VANTOR_OSEACCES);
        EXPECT_EQ(EngineCode([&] { database->Backup(file, "", 0, {"people"}); }), VANTOR_OSEACCES);
    }
    EXPECT_EQ((std::vector<std::string>{bytes("other.dat"), bytes("other.idx"), bytes("other.blb")}), before);
    TVANTORQuery& other = NewQuery("SELECT Note FROM other");
    other.Open();
    EXPECT_EQ(Column(other), std::vector<AnsiString>{"kept"});

    Run("EXPORT TABLE people TO \"" + AnsiString(folderPath) + "people.txt\"");
    EXPECT_EQ(bytes("people.txt"), "1,\"P1\",10\r\n2,\"P2\",20\r\n");
}

TEST_F(QueryTest, TheProviderUpdateFillsOldValuesAndRefusesAMissedRow) {
    People(2);
    TVANTORTable& people = NewTable("people");
    people.Open();
    TVANTORUpdateSQL update;
    update.ModifySQL().SetText("UPDATE people SET Amount = :Amount WHERE ID = :old_ID AND Amount = :OLD_Amount");
    people.SetUpdateObject(&update);
    people.BeginCachedUpdates();
    ASSERT_TRUE(people.Locate("ID", Variant(2), {}));
    people.Edit();
    people.FieldByName("Amount")->SetAsFloat(99);
    EXPECT_TRUE(people.PSUpdateRecord(ukModify, people));
    people.Cancel();
    // The stored amount no longer is the old value the record shows.
    Run("UPDATE people SET Amount = 1 WHERE ID = 1");
    ASSERT_TRUE(people.Locate("ID", Variant(1), {}));
    people.Edit();
    people.FieldByName("Amount")->SetAsFloat(7);
    EXPECT_EQ(ErrorText([&] { people.PSUpdateRecord(ukModify, people); }),
              "Record not found or changed by another user");
    people.Cancel();
    people.CancelCachedUpdates();
    ASSERT_TRUE(people.Locate("ID", Variant(2), {}));
    EXPECT_EQ(people.FieldByName("Amount")->AsFloat(), 99);
}

// ---------------------------------------------------------------------------------------------------
// Parameter binding against SQLite

class TLite {
public:
    TLite() { sqlite3_open(":memory:", &fDb); }
    ~TLite() { sqlite3_close(fDb); }
    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(fDb, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << error << ": " << sql;
            sqlite3_free(error);
        }
    }
    // The first column of every row; the values bound by name (":name"), a missing variant as NULL.
    std::vector<AnsiString> Rows(const std::string& sql, const std::vector<std::pair<std::string, Variant>>& values) {
        sqlite3_stmt* statement = nullptr;
        std::vector<AnsiString> rows;
        if (sqlite3_prepare_v2(fDb, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(fDb) << ": " << sql;
            return rows;
        }
        for (const auto& [name, value] : values) {
            const int index = sqlite3_bind_parameter_index(statement, (":" + name).c_str());
            if (index == 0) continue;
            if (value.IsNull() || value.IsClear())
                sqlite3_bind_null(statement, index);
            else if (value.IsOrdinal())
                sqlite3_bind_int64(statement, index, value.AsInt64());
            else if (value.IsFloat())
                sqlite3_bind_double(statement, index, value.AsDouble());
            else
                sqlite3_bind_text(statement, index, value.AsString().c_str(), -1, SQLITE_TRANSIENT);
        }
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows.push_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return rows;
    }

private:
    sqlite3* fDb = nullptr;
};

TEST_F(QueryTest, NamedParametersSelectTheSameRowsAsSQLite) {
    std::mt19937 random(29);
    TLite lite;
    Run("CREATE TABLE t (ID INTEGER, K INTEGER, F FLOAT, S VARCHAR(8), PRIMARY KEY (ID))");
    lite.Exec("CREATE TABLE t (ID INTEGER PRIMARY KEY, K INTEGER, F REAL, S TEXT)");
    const char* words[] = {"ab", "cd", "ef", "x"};
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    for (int id = 1; id <= 40; ++id) {
        const std::string k = pick(6) == 0 ? "NULL" : std::to_string(pick(5));
        const std::string f = pick(6) == 0 ? "NULL" : std::to_string(pick(9) - 4) + ".5";
        const std::string s = pick(6) == 0 ? "NULL" : std::string("'") + words[pick(4)] + "'";
        const std::string values = std::to_string(id) + ", " + k + ", " + f + ", " + s;
        Run("INSERT INTO t VALUES (" + values + ")");
        lite.Exec("INSERT INTO t VALUES (" + values + ")");
    }
    // The engine compares NULL with "=" and "<>" as SQLite's IS and IS NOT do, and takes NULL >= NULL
    // and NULL <= NULL as true.
    const std::pair<const char*, const char*> statements[] = {
        {"SELECT ID FROM t WHERE K = :k ORDER BY ID", "SELECT ID FROM t WHERE K IS :k ORDER BY ID"},
        {"SELECT ID FROM t WHERE K = :k OR K = :k + 1 ORDER BY ID",
         "SELECT ID FROM t WHERE K IS :k OR K IS :k + 1 ORDER BY ID"},
        {"SELECT ID FROM t WHERE F > :f AND K <> :k ORDER BY ID",
         "SELECT ID FROM t WHERE F > :f AND K IS NOT :k ORDER BY ID"},
        {"SELECT ID FROM t WHERE S = :s OR (F < :f AND S <> :s) ORDER BY ID",
         "SELECT ID FROM t WHERE S IS :s OR (F < :f AND S IS NOT :s) ORDER BY ID"},
        {"SELECT ID FROM t WHERE ID BETWEEN :low AND :high AND S = :s ORDER BY ID",
         "SELECT ID FROM t WHERE ID BETWEEN :low AND :high AND S IS :s ORDER BY ID"},
        {"SELECT ID FROM t WHERE K >= :k AND F <= :f ORDER BY ID",
         "SELECT ID FROM t WHERE (K >= :k OR K IS :k) AND (F <= :f OR F IS :f) ORDER BY ID"},
        {"SELECT ID FROM t WHERE K >= :k AND (S IS NULL) ORDER BY ID",
         "SELECT ID FROM t WHERE (K >= :k OR K IS :k) AND (S IS NULL) ORDER BY ID"},
        {"SELECT ID FROM t WHERE S IS NOT NULL AND F > :f ORDER BY ID", nullptr},
        {"SELECT ID FROM t WHERE K IS NULL OR S = :s ORDER BY ID", "SELECT ID FROM t WHERE K IS NULL OR S IS :s ORDER BY ID"},
        {"SELECT ID FROM t WHERE F IS NOT NULL AND (K = :k OR S IS NULL) ORDER BY ID",
         "SELECT ID FROM t WHERE F IS NOT NULL AND (K IS :k OR S IS NULL) ORDER BY ID"},
    };
    TVANTORQuery& query = NewQuery();
    int compared = 0;
    for (int round = 0; round < 10 * int(std::size(statements)); ++round) {
        const auto [text, liteText] = statements[round % std::size(statements)];
        query.Close();
        query.SetSQLText(text);
        std::vector<std::pair<std::string, Variant>> values;
        for (int i = 0; i < query.GetParamsCount(); ++i) {
            TVANTORParam* param = query.Params().Item(i);
            if (param->ParamRef() != param) continue; // a repeated name shares the first one's value
            const std::string name = param->Name();
            Variant value;
            const int kind = pick(8);
            if (name == "f")
                kind == 0 ? param->SetDataType(ftFloat) : param->SetAsFloat(double(pick(9) - 4) + 0.25);
            else if (name == "s")
                kind == 0 ? param->SetAsString("   ") : param->SetAsString(words[pick(4)]);
            else
                kind == 0 ? param->SetDataType(ftInteger) : param->SetAsInteger(pick(6) + (name == "high" ? 20 : 0));
            // A text of blanks travels as null, as does a parameter without a value.
            if (!param->IsNull() && !(param->DataType() == ftString && param->GetAsString() == "   "))
                value = param->Value();
            values.emplace_back(name, value);
        }
        std::vector<AnsiString> mine;
        try {
            query.Open();
            mine = Column(query);
        } catch (const Exception& e) {
            ADD_FAILURE() << text << ": " << e.Message();
        }
        EXPECT_EQ(mine, lite.Rows(liteText ? liteText : text, values)) << text;
        compared += int(mine.size());
    }
    EXPECT_GT(compared, 100);
}

// A prepared point query run again and again answers each execution from the table as it stands then:
// rows found, not found and with a NULL, and rows inserted, changed and deleted between executions
// through other statements.
TEST_F(QueryTest, APreparedPointQueryAnswersEachExecutionFromTheTableAsItStands) {
    People(5);
    Run("UPDATE people SET Name = NULL WHERE ID = 4");
    TVANTORQuery& query = NewQuery("SELECT Name FROM people WHERE ID = :id");
    query.Prepare();
    // The row's Name, "<null>" for a NULL, "-" when no row answers.
    auto lookup = [&](int id) {
        query.ParamByName("id")->SetAsInteger(id);
        query.Open();
        AnsiString shown = query.Eof() ? "-" : query.Fields(0)->IsNull() ? "<null>" : query.Fields(0)->AsString();
        query.Close();
        return shown;
    };
    struct TStep {
        const char* change; // run before the lookups, or nullptr
        std::vector<std::pair<int, AnsiString>> expected;
    };
    const std::vector<TStep> steps = {
        {nullptr, {{2, "P2"}, {4, "<null>"}, {9, "-"}, {2, "P2"}, {0, "-"}, {5, "P5"}}},
        {"INSERT INTO people VALUES (9, 'P9', 90)", {{9, "P9"}, {8, "-"}, {9, "P9"}}},
        {"UPDATE people SET Name = 'two' WHERE ID = 2", {{2, "two"}, {3, "P3"}}},
        {"UPDATE people SET Name = 'four' WHERE ID = 4", {{4, "four"}, {2, "two"}}},
        {"DELETE FROM people WHERE ID = 3", {{3, "-"}, {1, "P1"}, {3, "-"}}},
        {"UPDATE people SET ID = 30 WHERE ID = 5", {{5, "-"}, {30, "P5"}}},
        {"DELETE FROM people", {{1, "-"}, {9, "-"}}},
    };
    for (const TStep& step : steps) {
        if (step.change) Run(step.change);
        for (const auto& [id, name] : step.expected)
            EXPECT_EQ(lookup(id), name) << "ID " << id << " after " << (step.change ? step.change : "nothing");
    }
}

// A prepared query whose WHERE compares a field with a parameter keeps its filter from one execution
// to the next and only sets the new value into it. Each execution must answer exactly as the same text
// prepared afresh and run once with the same value: through values found and not found, a NULL, a
// parameter whose type changes (integer, text, float, and a float that no integer equals), the table
// changed between executions (insert, delete, the key updated, the compared field updated), and an index
// added or dropped or a column added in front (with the statement prepared again), for equality and
// ranges over the primary key, over a field with an index of its own and over a field without one.
TEST_F(QueryTest, AKeptComparisonFilterAnswersAsAFreshStatementThroughValuesTypesAndChanges) {
    using TSetter = std::function<void(TVANTORParam&)>;
    const std::vector<std::pair<const char*, TSetter>> values = {
        {"integer 3", [](TVANTORParam& p) { p.SetAsInteger(3); }},
        {"integer 9", [](TVANTORParam& p) { p.SetAsInteger(9); }},
        {"integer 2", [](TVANTORParam& p) { p.SetAsInteger(2); }},
        {"NULL integer", [](TVANTORParam& p) { p.SetDataType(ftInteger); }},
        {"integer 4", [](TVANTORParam& p) { p.SetAsInteger(4); }},
        {"text 5", [](TVANTORParam& p) { p.SetAsString("5"); }},
        {"text 20", [](TVANTORParam& p) { p.SetAsString("20"); }},
        {"float 2.5", [](TVANTORParam& p) { p.SetAsFloat(2.5); }},
        {"float 6", [](TVANTORParam& p) { p.SetAsFloat(6.0); }},
        {"float 30", [](TVANTORParam& p) { p.SetAsFloat(30.0); }},
        {"integer 1", [](TVANTORParam& p) { p.SetAsInteger(1); }},
        {"integer 40", [](TVANTORParam& p) { p.SetAsInteger(40); }},
    };
    struct TChange {
        const char* sql; // nullptr: none
        bool structural; // run with the query unprepared, which is prepared again afterwards
    };
    const TChange changes[] = {
        {nullptr, false},
        {"INSERT INTO people VALUES (7, 'P7', 70)", false},
        {"DELETE FROM people WHERE ID = 3", false},
        {"UPDATE people SET ID = 40 WHERE ID = 4", false},
        {"UPDATE people SET Amount = 20 WHERE ID = 1", false},
        {"CREATE INDEX ByAmount ON people (Amount)", true},
        {"INSERT INTO people VALUES (3, 'again', 30)", false},
        {"DROP INDEX people.ByAmount", true},
        {"ALTER TABLE people ADD Extra INTEGER AT 1", true},
        {"CREATE INDEX ByName ON people (Name)", true},
    };
    // The query opened: every row's fields and the count it gives, or the error it raises (a text
    // compared with a number is refused, by both alike).
    auto answer = [](TVANTORQuery& query) {
        AnsiString text;
        const AnsiString error = ErrorText([&] { query.Open(); });
        if (error != "(no error)") return "error: " + error;
        auto fields = [&] {
            AnsiString shown;
            for (int i = 0; i < query.FieldCount(); ++i)
                shown += " " + (query.Fields(i)->IsNull() ? AnsiString("<null>") : query.Fields(i)->AsString());
            return shown;
        };
        text = std::to_string(query.RecordCount()) + ":";
        for (query.First(); !query.Eof(); query.Next())
            text += fields();
        // The first row again through its bookmark, and after a refresh.
        query.First();
        if (!query.Eof()) {
            const TBookmark first = query.GetBookmark();
            query.Last();
            query.GotoBookmark(first);
            text += " | bookmark" + fields();
            query.Refresh();
            text += " | refreshed " + std::to_string(query.RecordCount()) + fields();
        }
        query.Close();
        return text;
    };
    int compared = 0;
    for (const char* where : {"ID = :v", "ID < :v", "ID >= :v", "Amount = :v", "Amount <= :v", "Name = :v"}) {
        if (compared > 0) Run("DROP TABLE people");
        People(6);
        const AnsiString sql = AnsiString("SELECT ID, Name, Amount FROM people WHERE ") + where;
        TVANTORQuery& kept = NewQuery(sql);
        kept.Prepare();
        for (const TChange& change : changes) {
            if (change.sql && change.structural) {
                kept.UnPrepare();
                Run(change.sql);
                kept.Prepare();
            } else if (change.sql) {
                Run(change.sql);
            }
            for (const auto& [name, set] : values) {
                set(*kept.ParamByName("v"));
                const AnsiString mine = answer(kept);
                TVANTORQuery fresh;
                fresh.SetDatabaseName(database->DatabaseName());
                fresh.SetSQLText(sql);
                set(*fresh.ParamByName("v"));
                EXPECT_EQ(mine, answer(fresh)) << where << " with " << name << " after "
                                               << (change.sql ? change.sql : "nothing");
                ++compared;
            }
        }
        kept.UnPrepare();
    }
    EXPECT_EQ(compared, 6 * 10 * 12);
}

// Each open of a query stands on the first row of its new result, whatever the last open had moved to:
// the rows are read as the open leaves them, without a First; with and without a filter of the
// dataset's own, through Open and through ExecSQL of a SELECT.
TEST_F(QueryTest, EachOpenStandsOnTheFirstRowOfItsNewResult) {
    People(6);
    TVANTORQuery& query = NewQuery("SELECT ID FROM people WHERE ID >= :low");
    query.Prepare();
    // The rows from where the open stands, and the open's Bof and Eof.
    auto opened = [&](int low, bool exec) {
        query.ParamByName("low")->SetAsInteger(low);
        if (exec)
            query.ExecSQL();
        else
            query.Open();
        AnsiString rows = AnsiString(query.Bof() ? "bof" : "") + (query.Eof() ? "eof" : "") + ":";
        for (; !query.Eof(); query.Next())
            rows += " " + query.Fields(0)->AsString();
        // The next open follows a dataset left at its end, then one left on its last row.
        query.Last();
        query.Close();
        return rows;
    };
    const struct {
        const char* filter; // the dataset's own filter, or none
        int low;
        bool exec;
        const char* rows;
    } cases[] = {
        {nullptr, 2, false, "bof: 2 3 4 5 6"}, {nullptr, 5, false, "bof: 5 6"},
        {nullptr, 9, false, "bofeof:"},         {nullptr, 1, true, "bof: 1 2 3 4 5 6"},
        {"ID <> 3", 2, false, "bof: 2 4 5 6"},  {"ID > 4", 1, false, "bof: 5 6"},
        {"ID > 4", 3, true, "bof: 5 6"},        {nullptr, 4, false, "bof: 4 5 6"},
    };
    for (const auto& c : cases) {
        query.SetFilter(c.filter ? c.filter : "");
        query.SetFiltered(c.filter != nullptr);
        EXPECT_EQ(opened(c.low, c.exec), c.rows) << (c.filter ? c.filter : "no filter") << ", from " << c.low;
    }
}

// A prepared point query over the primary key executed many times in a row, found and not found in
// turn, with its key deleted and inserted again between executions: each answer walked, counted, read
// through a bookmark and after a refresh as the same text prepared afresh gives it.
TEST_F(QueryTest, APointQueryRunManyTimesInARowAnswersAsAFreshStatement) {
    People(8);
    const AnsiString sql = "SELECT ID, Name FROM people WHERE ID = :v";
    TVANTORQuery& kept = NewQuery(sql);
    kept.Prepare();
    auto answer = [&](TVANTORQuery& query) {
        AnsiString text = std::to_string(query.RecordCount()) + (query.Bof() ? " bof" : "") +
                          (query.Eof() ? " eof" : "") + ":";
        for (; !query.Eof(); query.Next())
            text += " " + query.Fields(0)->AsString() + "/" + query.Fields(1)->AsString();
        query.First();
        if (!query.Eof()) {
            const TBookmark first = query.GetBookmark();
            query.Next();
            query.GotoBookmark(first);
            text += " | bookmark " + query.Fields(1)->AsString();
            query.Refresh();
            text += " | refreshed " + std::to_string(query.RecordCount()) + " " + query.Fields(1)->AsString();
        }
        return text;
    };
    TBookmark last;
    for (int i = 0; i < 40; ++i) {
        // Two found (IDs 1 to 8 in turn), then one not found (an ID past the table).
        const int value = i % 3 == 2 ? 100 + i : 1 + i % 8;
        if (i == 10) Run("DELETE FROM people WHERE ID = 6");
        if (i == 26) Run("INSERT INTO people VALUES (6, 'again', 60)");
        kept.ParamByName("v")->SetAsInteger(value);
        kept.Open();
        const AnsiString mine = answer(kept);
        // A bookmark is not kept over a new open: the one of the answer before is refused, or it stands
        // on a row of this answer, never on the row that is gone.
        if (!last.empty()) {
            const AnsiString error = ErrorText([&] { kept.GotoBookmark(last); });
            if (error == "(no error)") {
                ASSERT_FALSE(kept.Eof()) << "execution " << i;
                EXPECT_EQ(kept.Fields(0)->AsInteger(), value) << "execution " << i;
            }
        }
        kept.First();
        last = kept.Eof() ? TBookmark() : kept.GetBookmark();
        kept.Close();
        TVANTORQuery fresh;
        fresh.SetDatabaseName(database->DatabaseName());
        fresh.SetSQLText(sql);
        fresh.ParamByName("v")->SetAsInteger(value);
        fresh.Open();
        EXPECT_EQ(mine, answer(fresh)) << "execution " << i << ", value " << value;
    }
}

// A prepared query whose answers grow and shrink across the size the last result is cleared row by row
// up to (a result of more rows is emptied whole): each answer, read from the open's first row, counted
// and read again from the first, is the answer of the same text prepared afresh.
TEST_F(QueryTest, APreparedQueryClearsResultsOfEverySizeBetweenExecutions) {
    People(90);
    const AnsiString sql = "SELECT ID, Name FROM people WHERE ID <= :v";
    TVANTORQuery& kept = NewQuery(sql);
    kept.Prepare();
    auto answer = [](TVANTORQuery& query) {
        AnsiString text = std::to_string(query.RecordCount()) + ":";
        for (; !query.Eof(); query.Next())
            text += " " + query.Fields(0)->AsString() + "/" + query.Fields(1)->AsString();
        query.First();
        text += " | first " + (query.Eof() ? AnsiString("none") : query.Fields(0)->AsString());
        return text;
    };
    for (int value : {3, 1, 0, 64, 63, 65, 2, 90, 0, 0, 64, 1, 66, 5}) {
        kept.ParamByName("v")->SetAsInteger(value);
        kept.Open();
        const AnsiString mine = answer(kept);
        kept.Close();
        TVANTORQuery& fresh = NewQuery(sql);
        fresh.ParamByName("v")->SetAsInteger(value);
        fresh.Open();
        EXPECT_EQ(mine, answer(fresh)) << "value " << value;
        EXPECT_EQ(fresh.RecordCount(), value) << "value " << value;
    }
}


// A WIDECHAR column keeps two bytes a character; the components show it as the program's one-byte text.
// What they write the cursor and SQL read as the same characters, and what the cursor writes they read
// back: plain, with trailing blanks (which go), only blanks and empty (null), null, longer than the column
// (cut at its size in characters), and Windows-1252 characters above 127 (e acute, euro, pound).
class WideText : public QueryTest {
protected:
    struct TCase {
        int ID;
        const char* Written; // nullptr: null
        const char* Read;    // nullptr: null
        std::u16string Stored;
    };
    const std::vector<TCase> cases = {{1, "plain", "plain", u"plain"},
                                      {2, "Ann  ", "Ann", u"Ann"},
                                      {3, "   ", nullptr, u""},
                                      {4, "", nullptr, u""},
                                      {5, nullptr, nullptr, u""},
                                      {6, "much too long", "much t", u"much t"},
                                      {7, "\xE9\x80\xA3x", "\xE9\x80\xA3x", u"\u00E9\u20AC\u00A3x"}};

    void CreateWide() {
        Run("CREATE TABLE wide (ID INTEGER, Name WIDECHAR(6), PRIMARY KEY (ID))");
        Run("CREATE INDEX ByName ON wide (Name)");
    }

    // The table with every case appended through an open table component, which is returned.
    TVANTORTable& WrittenByTheTable() {
        CreateWide();
        TVANTORTable& t = NewTable("wide");
        t.Open();
        for (const TCase& c : cases) {
            t.Append();
            t.FieldByName("ID")->SetAsInteger(c.ID);
            if (c.Written) t.FieldByName("Name")->SetAsString(c.Written);
            t.Post();
        }
        return t;
    }

    // Appends a row through a cursor of its own, the text given as two-byte characters.
    void WriteByCursor(int id, const std::u16string* text) {
        TDataCursor writer(*database->Handle());
        writer.SetTableName("wide");
        writer.OpenCursor();
        std::vector<Byte> record(std::size_t(writer.RecordSize()));
        writer.InitRecord(record.data());
        Integer key = id;
        writer.PutField(1, record.data(), &key);
        std::vector<Byte> value;
        if (text) {
            for (char16_t c : *text) {
                value.push_back(Byte(c & 0xFF));
                value.push_back(Byte(c >> 8));
            }
            value.resize(value.size() + 2, 0);
        }
        writer.PutField(2, record.data(), text ? value.data() : nullptr);
        writer.AppendRecord(record.data());
    }

    // Every row as the table component reads it, as the cursor holds it and as a SELECT through the
    // query component gives it back.
    void ExpectRead() {
        TVANTORTable& t = NewTable("wide");
        t.Open();
        TField* name = t.FieldByName("Name");
        TDataCursor& cursor = *t.Handle();
        std::vector<Byte> record(std::size_t(cursor.RecordSize()));
        std::size_t row = 0;
        for (t.First(); !t.Eof(); t.Next(), ++row) {
            ASSERT_LT(row, cases.size());
            const TCase& c = cases[row];
            EXPECT_EQ(t.FieldByName("ID")->AsInteger(), c.ID);
            EXPECT_EQ(name->IsNull() ? "null" : "[" + name->AsString() + "]",
                      c.Read ? "[" + std::string(c.Read) + "]" : "null")
                << c.ID;
            ASSERT_EQ(cursor.GetCurrentRecord(record.data()), 0);
            std::array<Byte, 32> value{};
            EXPECT_EQ(cursor.GetField(2, record.data(), value.data()), c.Read != nullptr) << c.ID;
            std::u16string stored;
            for (std::size_t i = 0; i + 1 < value.size() && (value[i] || value[i + 1]); i += 2)
                stored.push_back(char16_t(value[i] | (value[i + 1] << 8)));
            EXPECT_TRUE(stored == c.Stored) << c.ID;
        }
        EXPECT_EQ(row, cases.size());
        TVANTORQuery& all = NewQuery("SELECT Name, ID FROM wide ORDER BY ID");
        all.Open();
        std::vector<AnsiString> expected;
        for (const TCase& c : cases)
            expected.push_back(c.Read ? c.Read : "");
        EXPECT_EQ(Column(all), expected);
    }
};

TEST_F(WideText, WrittenThroughTheTableReadAlikeEverywhere) {
    TVANTORTable& t = WrittenByTheTable();
    // An edit writes through the same road as an insert.
    ASSERT_TRUE(t.Locate("ID", Variant(1), {}));
    t.Edit();
    t.FieldByName("Name")->SetAsString("edited");
    EXPECT_EQ(t.FieldByName("Name")->AsString(), "edited");
    t.Post();
    t.Edit();
    t.FieldByName("Name")->SetAsString("plain");
    t.Post();
    t.Close();
    ExpectRead();
}

TEST_F(WideText, WrittenByTheCursorReadThroughTheComponents) {
    CreateWide();
    for (const TCase& c : cases) {
        std::u16string text;
        for (const char* p = c.Written; p && *p; ++p)
            text.push_back(char16_t(CharToUnicode(*p)));
        WriteByCursor(c.ID, c.Written ? &text : nullptr);
    }
    ExpectRead();
    // Characters Windows-1252 lacks read as '?', a pair of surrogates as one.
    const std::u16string foreign = u"\u0416a\U0001F600b";
    WriteByCursor(8, &foreign);
    TVANTORTable& t = NewTable("wide");
    t.Open();
    ASSERT_TRUE(t.Locate("ID", Variant(8), {}));
    EXPECT_EQ(t.FieldByName("Name")->AsString(), "?a?b");
}

// Searches on the wide column go through the same conversion: a key search and a range on its index,
// Locate, and a record filter reading the field.
TEST_F(WideText, SearchesFindTheStoredCharacters) {
    TVANTORTable& t = WrittenByTheTable();
    t.SetIndexName("ByName");
    ASSERT_TRUE(t.FindKey({Variant("\xE9\x80\xA3x")}));
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 7);
    ASSERT_TRUE(t.FindKey({Variant("Ann")}));
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 2);
    EXPECT_FALSE(t.FindKey({Variant("Ann ?")}));
    t.SetRange({Variant("much t")}, {Variant("plain")});
    EXPECT_EQ(IDs(t), (std::vector<int>{6, 1}));
    t.CancelRange();
    ASSERT_TRUE(t.Locate("Name", Variant("\xE9\x80\xA3x"), {}));
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 7);
    ASSERT_TRUE(t.Locate("Name", Variant("\xC9"), {loCaseInsensitive, loPartialKey}));
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 7);
    t.SetOnFilterRecord([](TDataSet* d, bool& accept) { accept = d->FieldByName("Name")->AsString() == "Ann"; });
    t.SetFiltered(true);
    EXPECT_EQ(IDs(t), std::vector<int>{2});
}

} // namespace
