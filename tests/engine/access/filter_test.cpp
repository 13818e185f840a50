// Dataset filters against SQLite: the same rows in both, random filter texts of the part both dialects
// share (comparisons, AND, OR, NOT, IS NULL) with SQLite's WHERE spelling out the engine's NULL rules,
// with and without case, together with OnFilterRecord and ranges; the find operations on an unfiltered
// dataset; then the dataset's filter state: changes while open, refused texts, record counts, and the
// saving, clearing and restoring of the range-and-filter state.

#include <sqlite3.h>

#include <optional>
#include <random>

#include "access_support.h"
#include "platform/rtl/sysutils.h"

using namespace access_test;

namespace {

struct TRow {
    int ID;
    std::optional<int> Qty;
    std::optional<double> Amount;
    std::optional<std::string> Name;
};

// A condition in both dialects.
struct TCondition {
    std::string Engine;
    std::string SQL;
};

class FilterDifferential : public TAccessTest {
protected:
    void SetUp() override {
        TAccessTest::SetUp();
        CreateTable("rows", MakeStructure({{"ID", ntInteger}, {"Qty", ntInteger}, {"Amount", ntFloat}, {"Name", ntString, 12}},
                                          {{"", {1}, false, true}, {"ByName", {4}, true}, {"ByQty", {2}}}));
        table = &NewTable("rows");
        table->Open();
        sqlite3_open(":memory:", &db);
        Exec("CREATE TABLE rows (ID INTEGER PRIMARY KEY, Qty INTEGER, Amount REAL, Name TEXT)");
        std::mt19937 random(7);
        for (int id = 1; id <= 300; ++id) {
            TRow row{id, std::nullopt, std::nullopt, std::nullopt};
            if (random() % 6) row.Qty = int(random() % 21) - 10;
            if (random() % 6) row.Amount = double(int(random() % 41) - 20) / 4;
            if (random() % 6) row.Name = Word(random, 1 + int(random() % 4));
            table->Append();
            table->FieldByName("ID")->SetAsInteger(row.ID);
            if (row.Qty) table->FieldByName("Qty")->SetAsInteger(*row.Qty);
            if (row.Amount) table->FieldByName("Amount")->SetAsFloat(*row.Amount);
            if (row.Name) table->FieldByName("Name")->SetAsString(*row.Name);
            table->Post();
            Exec("INSERT INTO rows VALUES (" + std::to_string(row.ID) + "," + (row.Qty ? std::to_string(*row.Qty) : "NULL") +
                 "," + (row.Amount ? std::to_string(*row.Amount) : "NULL") + "," +
                 (row.Name ? "'" + *row.Name + "'" : "NULL") + ")");
        }
    }
    void TearDown() override {
        sqlite3_close(db);
        TAccessTest::TearDown();
    }

    static std::string Word(std::mt19937& random, int length) {
        static const char letters[] = "abcABC";
        std::string word;
        for (int i = 0; i < length; ++i)
            word += letters[random() % 6];
        return word;
    }
    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) ADD_FAILURE() << error << ": " << sql;
    }
    std::vector<int> SQLiteIDs(const std::string& where) {
        std::vector<int> ids;
        sqlite3_stmt* statement = nullptr;
        const std::string sql = "SELECT ID FROM rows WHERE " + where + " ORDER BY ID";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db) << ": " << sql;
            return ids;
        }
        while (sqlite3_step(statement) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int(statement, 0));
        sqlite3_finalize(statement);
        return ids;
    }

    // A comparison under the engine's NULL rules: = and <> are IS and IS NOT; an ordering needs a value;
    // texts order with NULL read as the empty text.
    TCondition Atom(std::mt19937& random, bool caseInsensitive) {
        static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
        const std::string op = ops[random() % 6];
        switch (random() % 5) {
        case 0: {
            const std::string column = random() % 2 ? "Qty" : "Name";
            const bool isNull = random() % 2;
            return {column + (isNull ? " IS NULL" : " IS NOT NULL"), column + (isNull ? " IS NULL" : " IS NOT NULL")};
        }
        case 1:
        case 2: {
            const bool qty = random() % 2;
            const std::string column = qty ? "Qty" : "Amount";
            const std::string literal =
                qty ? std::to_string(int(random() % 21) - 10) : std::to_string(double(int(random() % 41) - 20) / 4);
            std::string sql = op == "=" ? "(" + column + " IS " + literal + ")"
                              : op == "<>" ? "(" + column + " IS NOT " + literal + ")"
                                           : "COALESCE(" + column + " " + op + " " + literal + ", 0)";
            return {column + " " + op + " " + literal, sql};
        }
        case 3: {
            // The case-insensitive option makes = and <> of texts ignore case; orderings keep it.
            const std::string literal = "'" + Word(random, 1 + int(random() % 3)) + "'";
            const bool folded = caseInsensitive && (op == "=" || op == "<>");
            const std::string column = folded ? "UPPER(COALESCE(Name, ''))" : "COALESCE(Name, '')";
            const std::string value = folded ? "UPPER(" + literal + ")" : literal;
            std::string sql = op == "=" || op == "<>" ? "(" + column + (op == "=" ? " IS " : " IS NOT ") + value + ")"
                                                      : "(" + column + " " + op + " " + value + ")";
            return {"Name " + op + " " + literal, sql};
        }
        default: {
            const std::string literal = std::to_string(1 + int(random() % 300));
            return {"ID " + op + " " + literal, "(ID " + op + " " + literal + ")"};
        }
        }
    }
    TCondition Condition(std::mt19937& random, bool caseInsensitive, int depth = 0) {
        if (depth > 2 || random() % 3 == 0) return Atom(random, caseInsensitive);
        switch (random() % 3) {
        case 0: {
            TCondition inner = Condition(random, caseInsensitive, depth + 1);
            return {"NOT (" + inner.Engine + ")", "NOT (" + inner.SQL + ")"};
        }
        default: {
            const std::string join = random() % 3 ? " AND " : " OR ";
            TCondition a = Condition(random, caseInsensitive, depth + 1), b = Condition(random, caseInsensitive, depth + 1);
            return {"(" + a.Engine + ")" + join + "(" + b.Engine + ")", "(" + a.SQL + ")" + join + "(" + b.SQL + ")"};
        }
        }
    }

    TVANTORTable* table = nullptr;
    sqlite3* db = nullptr;
};

TEST_F(FilterDifferential, RandomFiltersGiveSQLitesRows) {
    std::mt19937 random(11);
    int nonEmpty = 0;
    for (int round = 0; round < 160 && !HasFailure(); ++round) {
        const bool caseInsensitive = random() % 4 == 0;
        const bool withHandler = random() % 4 == 0;
        const bool withRange = random() % 5 == 0;
        TCondition condition = Condition(random, caseInsensitive);
        std::string where = "(" + condition.SQL + ")";
        SCOPED_TRACE(condition.Engine);
        table->SetFiltered(false);
        table->SetOnFilterRecord(nullptr);
        table->CancelRange();
        table->SetFilterOptions(caseInsensitive ? TFilterOptions{foCaseInsensitive} : TFilterOptions{});
        table->SetFilter(condition.Engine);
        if (withHandler) {
            table->SetOnFilterRecord([](TDataSet* ds, bool& accept) { accept = ds->FieldByName("ID")->AsInteger() % 3 != 0; });
            where += " AND ID % 3 <> 0";
        }
        if (withRange) {
            table->SetRange({Variant(50)}, {Variant(200)});
            where += " AND ID BETWEEN 50 AND 200";
        }
        table->SetFiltered(true);
        std::vector<int> expected = SQLiteIDs(where);
        nonEmpty += !expected.empty();
        ASSERT_EQ(IDs(*table), expected);
        EXPECT_EQ(table->RecordCount(), int(expected.size()));
        EXPECT_EQ(table->GetFilterRecordCount(), int(expected.size()));
        // Backwards the same rows.
        std::vector<int> backwards;
        table->Last();
        while (!table->Bof()) {
            backwards.insert(backwards.begin(), table->FieldByName("ID")->AsInteger());
            table->Prior();
        }
        EXPECT_EQ(backwards, expected);

        // The find operations on the unfiltered dataset search with the filter and leave it unfiltered.
        table->SetFiltered(false);
        const bool found = table->FindFirst();
        EXPECT_EQ(found, !expected.empty());
        EXPECT_FALSE(table->Filtered());
        if (!expected.empty()) {
            EXPECT_EQ(table->FieldByName("ID")->AsInteger(), expected.front());
            EXPECT_EQ(table->FindNext(), expected.size() > 1);
            if (expected.size() > 1) EXPECT_EQ(table->FieldByName("ID")->AsInteger(), expected[1]);
            EXPECT_TRUE(table->FindLast());
            EXPECT_EQ(table->FieldByName("ID")->AsInteger(), expected.back());
        }
        EXPECT_EQ(table->RecordCount(), withRange ? 151 : 300);
    }
    EXPECT_GT(nonEmpty, 40); // the filters are not all empty
}

class Filters : public TAccessTest {};

TEST_F(Filters, FilterStateWhileOpen) {
    TVANTORTable& t = OpenPeople();
    for (int i = 1; i <= 10; ++i)
        AddPerson(t, i, i % 2 ? "odd" + std::to_string(i) : "Even" + std::to_string(i), i);
    // An empty filter without handler changes nothing, but goes to the first record.
    t.Last();
    t.SetFiltered(true);
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 1);
    EXPECT_EQ(t.RecordCount(), 10);
    t.SetFiltered(false);
    // A text stored while unfiltered is built when Filtered is switched on.
    t.SetFilter("Amount > 6");
    EXPECT_EQ(t.RecordCount(), 10);
    t.SetFiltered(true);
    EXPECT_EQ(IDs(t), (std::vector<int>{7, 8, 9, 10}));
    // A text the engine refuses leaves the previous filter and text in force.
    EXPECT_NE(ErrorText([&] { t.SetFilter("Amount >"); }), "(no error)");
    EXPECT_EQ(t.Filter(), "Amount > 6");
    EXPECT_EQ(IDs(t), (std::vector<int>{7, 8, 9, 10}));
    t.SetFilter("Name = 'even*'");
    EXPECT_TRUE(IDs(t).empty());
    t.SetFilterOptions({foCaseInsensitive});
    EXPECT_EQ(IDs(t), (std::vector<int>{2, 4, 6, 8, 10}));
    t.SetFilterOptions({foCaseInsensitive, foNoPartialCompare});
    EXPECT_TRUE(IDs(t).empty());
    EXPECT_EQ(t.GetFilterOptimizeLevel(), foFull); // the case-insensitive name index answers it
    t.SetFilter("Amount > 6");
    EXPECT_EQ(t.GetFilterOptimizeLevel(), foNone);
    t.SetOnFilterRecord([](TDataSet* ds, bool& accept) { accept = ds->FieldByName("ID")->AsInteger() != 8; });
    EXPECT_EQ(IDs(t), (std::vector<int>{7, 9, 10}));

    // With FilterRecordCounts off a filtered dataset reports the table's count.
    Engine()->FilterRecordCounts = false;
    EXPECT_EQ(t.RecordCount(), 10);
    EXPECT_EQ(t.GetFilterRecordCount(), 3);
    EXPECT_TRUE(t.IsSequenced());
    Engine()->FilterRecordCounts = true;
    EXPECT_FALSE(t.IsSequenced());
    EXPECT_EQ(t.RecordCount(), 3);

    // Filters are built again when the dataset opens filtered.
    t.Close();
    t.Open();
    EXPECT_EQ(IDs(t), (std::vector<int>{7, 9, 10}));
}

// A small filtered result is walked over the keys the cursor keeps for it; each record's number is
// still its place in the whole index, in calculated fields too, both ways.
TEST_F(Filters, RecordNumbersOfASmallResultAreTheirPlacesInTheIndex) {
    CreateTable("numbered", PeopleStructure());
    TVANTORTable& t = NewTable("numbered");
    auto* id = new TIntegerField(&t);
    id->SetFieldName("ID");
    id->SetDataSet(&t);
    auto* number = new TIntegerField(&t);
    number->SetFieldName("Number");
    number->SetFieldKind(fkCalculated);
    number->SetDataSet(&t);
    t.OnCalcFields = [](TDataSet* d) { d->FieldByName("Number")->SetAsInteger(d->RecNo()); };
    t.Open();
    for (int i = 400; i >= 1; --i) {
        t.Append();
        id->SetAsInteger(i * 2); // IDs 2 .. 800: the record with ID n is the (n / 2)-th
        t.Post();
    }
    t.SetFilter("(ID >= 240) AND (ID < 246)");
    t.SetFiltered(true);
    ASSERT_GT(t.Handle()->FilterKeyCount(), 0);
    std::vector<std::string> seen;
    for (t.First(); !t.Eof(); t.Next())
        seen.push_back(id->AsString() + "@" + std::to_string(t.RecNo()) + "/" + number->AsString());
    for (t.Last(); !t.Bof(); t.Prior())
        seen.push_back(id->AsString() + "@" + std::to_string(t.RecNo()) + "/" + number->AsString());
    EXPECT_EQ(seen, (std::vector<std::string>{"240@120/120", "242@121/121", "244@122/122", "244@122/122",
                                              "242@121/121", "240@120/120"}));
}

TEST_F(Filters, AnExceptionInTheRecordFilterReachesTheProgram) {
    TVANTORTable& t = OpenPeople();
    for (int i = 1; i <= 4; ++i)
        AddPerson(t, i, "N", i);
    std::vector<AnsiString> seen;
    ApplicationHandleException = [&](const std::exception& e) { seen.push_back(e.what()); };
    t.SetOnFilterRecord([](TDataSet* ds, bool& accept) {
        if (ds->FieldByName("ID")->AsInteger() == 2) {
            accept = false;
            throw EDatabaseError("bad record");
        }
    });
    t.SetFiltered(true);
    ApplicationHandleException = nullptr;
    // The handler's Accept at the moment of the exception stands.
    EXPECT_EQ(IDs(t), (std::vector<int>{1, 3, 4}));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "bad record");
}

// The range-and-filter state put aside and brought back: the same range and filters are in force
// afterwards, and the record filter still calls its handler (a record it refuses stays out).
TEST_F(Filters, SavedRangeAndFiltersComeBackWithTheirHandler) {
    struct TProbe : TVANTORTable {
        using TVANTORTable::ClearRangeAndFilterData;
        using TVANTORTable::RestoreRangeAndFilterData;
        using TVANTORTable::SaveRangeAndFilterData;
        using TVANTORTable::TVANTORTable;
    };
    CreateTable("people", PeopleStructure());
    TProbe t;
    t.SetDatabaseName(database->DatabaseName());
    t.SetTableName("people");
    t.Open();
    for (int i = 1; i <= 10; ++i)
        AddPerson(t, i, "N" + std::to_string(i), i);
    t.SetRange({Variant(3)}, {Variant(20)});
    t.SetFilter("Amount <> 5");
    t.SetOnFilterRecord([](TDataSet* ds, bool& accept) { accept = ds->FieldByName("ID")->AsInteger() % 2 == 1; });
    t.SetFiltered(true);
    EXPECT_EQ(IDs(t), (std::vector<int>{3, 7, 9}));

    t.SaveRangeAndFilterData();
    EXPECT_FALSE(t.Filtered());
    EXPECT_EQ(t.Filter(), "");
    t.ClearRangeAndFilterData();
    EXPECT_FALSE(t.GetRanged());
    EXPECT_FALSE(bool(t.OnFilterRecord()));
    t.RestoreRangeAndFilterData();
    EXPECT_TRUE(t.Filtered());
    EXPECT_EQ(t.Filter(), "Amount <> 5");
    EXPECT_TRUE(t.GetRanged());
    EXPECT_TRUE(bool(t.OnFilterRecord()));
    EXPECT_EQ(IDs(t), (std::vector<int>{3, 7, 9}));
    // A new record is judged by the restored handler.
    AddPerson(t, 12, "N12", 12);
    AddPerson(t, 13, "N13", 13);
    t.Refresh();
    EXPECT_EQ(IDs(t), (std::vector<int>{3, 7, 9, 13}));
}

// A record filter whose result the cursor keeps runs once per record when it is switched on: moves,
// walks and counts read the result; a post judges its own record, and a refresh asks every record again.
TEST_F(Filters, AKeptRecordFilterResultRunsOnceAndFollowsWrites) {
    TVANTORTable& t = OpenPeople();
    for (int i = 1; i <= 10; ++i)
        AddPerson(t, i, "N" + std::to_string(i), i);
    int calls = 0, limit = 6;
    t.KeepRecordFilterResult = true;
    t.SetOnFilterRecord([&](TDataSet* ds, bool& accept) {
        ++calls;
        accept = ds->FieldByName("Amount")->AsFloat() < limit;
    });
    t.SetFiltered(true);
    EXPECT_EQ(calls, 10);
    calls = 0;
    EXPECT_EQ(IDs(t), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(t.RecordCount(), 5);
    t.Last();
    t.First();
    EXPECT_EQ(IDs(t), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(calls, 0);
    // A post: the record leaves the result; a new record that passes joins it.
    t.Locate("ID", Variant(3), {});
    t.Edit();
    t.FieldByName("Amount")->SetAsFloat(30);
    t.Post();
    AddPerson(t, 11, "N11", 1);
    EXPECT_LE(calls, 4);
    EXPECT_EQ(IDs(t), (std::vector<int>{1, 2, 4, 5, 11}));
    // The handler's answers changed: a refresh asks again.
    limit = 3;
    t.Refresh();
    EXPECT_EQ(IDs(t), (std::vector<int>{1, 2, 11}));
}

} // namespace
