// Filter texts of the list windows: conditions split and joined, replaced in place, quoted values that
// stay values, fields whose names begin other fields' names, and the texts run by SQLite as WHERE clauses
// over the same rows to check what they select.

#include <sqlite3.h>

#include <set>

#include "data/dat.h"
#include "data/filt.h"
#include "engine/access/vantor_table.h"
#include "face/fcedit.h"
#include "foundation/fn_dates.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/testing.h"
#include "program_fixture.h"

namespace data_test {
namespace {

// Feeds the same six rows to an engine table and to an in-memory SQLite database, so that a test
// can run one filter text through both and compare the sets of IDs they select.
class FilterTest : public TDataTest {
protected:
    // The table is opened on the session and database that SESN names, so it goes before the base
    // class tears down. Left to the member's own destructor, it would outlive TearDown, because
    // the fixture object is destroyed after it.
    void TearDown() override {
        table.reset();
        TDataTest::TearDown();
    }

    struct TRow {
        int ID;
        const char* Name;
        int Status;
        const char* Date; // YYYY-MM-DD
        const char* PoCo;
        const char* PoCoPk;
    };
    // The rows are picked to trip a careless filter: row 4's name reads like filter text, row 5's
    // name holds the joining word, and row 5's PoCoPk equals the PoCo of rows 1 and 2. The dates
    // sit on both edges of March 2011 and just outside them. Changing a row means working out the
    // expected ID sets again.
    static const std::vector<TRow>& Rows() {
        static const std::vector<TRow> rows = {
            {1, "Smith", 1, "2011-02-28", "AB1", "AB1 1AA"},   {2, "O'Brien", 1, "2011-03-01", "AB1", "AB1 2BB"},
            {3, "Jones", 0, "2011-03-15", "CD2", "CD2 3CC"},   {4, "x' OR Name<>'", 1, "2011-03-31", "CD2", "CD2 4DD"},
            {5, "Smith AND Co", 1, "2011-04-01", "EF3", "AB1"}, {6, "O'Brien", 0, "2011-03-20", "EF3", "EF3 6FF"},
        };
        return rows;
    }

    // The rows in an engine table of the diary, filtered by the dataset's own filter.
    TVANTORTable& People() {
        // The fixture owns the table and the caller gets a reference. A second call in the same
        // test would destroy the first table and leave that reference dangling.
        table = std::make_unique<TVANTORTable>();
        table->SetSessionName(SESN->GetSessionName());
        table->SetDatabaseName(SESN->GetDatabaseName());
        table->SetTableName("People");
        table->FieldDefs().Add("ID", ftInteger);
        table->FieldDefs().Add("Name", ftString, 30);
        table->FieldDefs().Add("Status", ftInteger);
        table->FieldDefs().Add("Date", ftDate);
        table->FieldDefs().Add("PoCo", ftString, 10);
        table->FieldDefs().Add("PoCoPk", ftString, 10);
        table->IndexDefs().Add("", "ID", {ixPrimary, ixUnique});
        table->CreateTable(0, 4, 2);
        table->Open();
        for (const TRow& row : Rows()) {
            table->Append();
            table->FieldByName("ID")->SetAsInteger(row.ID);
            table->FieldByName("Name")->SetAsString(row.Name);
            table->FieldByName("Status")->SetAsInteger(row.Status);
            TDateTime date = 0;
            // A date that cannot be read is recorded as a failure, but the loop goes on to fill
            // the remaining rows.
            EXPECT_TRUE(ISOtoDate(row.Date, date));
            table->FieldByName("Date")->SetAsDateTime(date);
            table->FieldByName("PoCo")->SetAsString(row.PoCo);
            table->FieldByName("PoCoPk")->SetAsString(row.PoCoPk);
            table->Post();
        }
        return *table;
    }

    // Leaves the dataset with no filter text and filtering off, whatever it had before, so a
    // caller that still needs its filter must set it again. An OnFilterRecord handler is left in
    // place. The result is a set, so row order plays no part in the comparison.
    static std::set<int> EngineRows(TDataSet& ds, const AnsiString& filter) {
        ds.SetFilter(filter);
        ds.SetFiltered(true);
        std::set<int> ids;
        for (ds.First(); !ds.Eof(); ds.Next())
            ids.insert(ds.FieldByName("ID")->AsInteger());
        ds.SetFiltered(false);
        ds.SetFilter("");
        return ids;
    }

    // Builds a new database in memory for each call, so no call depends on an earlier one. Date is
    // a TEXT column: dates written YYYY-MM-DD sort as text in calendar order, which makes the >=
    // and <= of a period filter work without conversion.
    static std::set<int> SqliteRows(const AnsiString& where) {
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, "CREATE TABLE People(ID INTEGER PRIMARY KEY, Name TEXT, Status INTEGER, Date TEXT, "
                         "PoCo TEXT, PoCoPk TEXT)",
                     nullptr, nullptr, nullptr);
        for (const TRow& row : Rows()) {
            sqlite3_stmt* insert = nullptr;
            sqlite3_prepare_v2(db, "INSERT INTO People VALUES(?,?,?,?,?,?)", -1, &insert, nullptr);
            sqlite3_bind_int(insert, 1, row.ID);
            // SQLITE_STATIC tells SQLite not to copy the text. That holds here because the rows
            // point at string literals, which live as long as the program.
            sqlite3_bind_text(insert, 2, row.Name, -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 3, row.Status);
            sqlite3_bind_text(insert, 4, row.Date, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 5, row.PoCo, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 6, row.PoCoPk, -1, SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_finalize(insert);
        }
        std::set<int> ids;
        const std::string sql = "SELECT ID FROM People" + (where.empty() ? std::string() : " WHERE " + where);
        sqlite3_stmt* select = nullptr;
        // A text SQLite cannot parse fails the test with the SQL shown, and an empty set is
        // returned. The statement is then null, which sqlite3_finalize accepts, so the clean-up
        // below serves both branches.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db) << ": " << sql;
        } else {
            while (sqlite3_step(select) == SQLITE_ROW)
                ids.insert(sqlite3_column_int(select, 0));
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
        return ids;
    }

    // Both ends belong to the period: rows 2 (1 March) and 4 (31 March) fall inside, rows 1 (28
    // February) and 5 (1 April) outside.
    static TPeriod March2011() { return TPeriod{EncodeDate(2011, 3, 1), EncodeDate(2011, 3, 31)}; }

    std::unique_ptr<TVANTORTable> table;
};

TEST_F(FilterTest, ConditionsSplitAndJoinWithTheirValuesRead) {
    struct TCase {
        const char* Filter;
        std::vector<std::string> Lines;
        const char* Field;
        const char* Value;
    };
    // A period is written with a lower-case "and" and counts as one condition, while the
    // upper-case AND separates conditions. Reading a period's value gives back the whole condition
    // without its quotes, not a single date. The Minutes2 case checks that the shorter name
    // Minutes, standing first, is not taken for it.
    const TCase cases[] = {
        {"Status=1 AND Name='Smith'", {"Status=1", "Name='Smith'"}, "Name", "Smith"},
        {"Status=1 AND Name='Smith'", {"Status=1", "Name='Smith'"}, "Status", "1"},
        {"Status<>0", {"Status<>0"}, "Status", "0"},
        {"Minutes>=60 AND Minutes2<30", {"Minutes>=60", "Minutes2<30"}, "Minutes2", "30"},
        {"Date>='2011-03-01' and Date<='2011-03-31' AND Status=1",
         {"Date>='2011-03-01' and Date<='2011-03-31'", "Status=1"},
         "Date",
         "Date>=2011-03-01 and Date<=2011-03-31"},
        // A quoted value holding the joining word stays one condition.
        {"Name='Smith AND Co' AND Status=1", {"Name='Smith AND Co'", "Status=1"}, "Name", "Smith AND Co"},
        {"Name='O''Brien'", {"Name='O''Brien'"}, "Name", "O'Brien"},
        {"Name='a=b<>c'", {"Name='a=b<>c'"}, "Name", "a=b<>c"},
        {"", {}, "Name", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Filter);
        // No dataset is needed while a test only splits, reads and joins text.
        TFilterParam param(nullptr);
        param.WFilter(c.Filter);
        std::vector<std::string> lines;
        for (int i = 0; i < param.Count(); ++i)
            lines.push_back(param[i]);
        EXPECT_EQ(lines, c.Lines);
        EXPECT_EQ(param.GetParam(c.Field), c.Value);
        // Joining the lines again must give the text exactly as it came in, including the case of
        // "and" and the doubled quotes.
        EXPECT_EQ(param.RFilter(), c.Filter);
    }
}

TEST_F(FilterTest, AConditionIsReplacedInPlaceAndTheLastOneClearedLeavesNoFilter) {
    TFilterParam param(&People());
    param.WFilter("Status=1 AND Name='Smith' AND PoCo='AB1'");
    param.Append("Name", "=", AnsiString("Jones"));
    // Append finds the line by field name, so the new operator replaces the old one too: Status=1
    // becomes Status<>0 in first place. The integer is written bare, the string above in quotes.
    param.Append("Status", "<>", 0);
    EXPECT_EQ(param.RFilter(), "Status<>0 AND Name='Jones' AND PoCo='AB1'");
    // Date has no line yet, so the period goes to the end, as one line holding both bounds.
    param.Append("Date", March2011());
    EXPECT_EQ(param.RFilter(),
              "Status<>0 AND Name='Jones' AND PoCo='AB1' AND Date>='2011-03-01' and Date<='2011-03-31'");

    TFilterParam single(nullptr);
    single.WFilter("Name='Smith'");
    single.Remove("Name");
    EXPECT_EQ(single.RFilter(), "");
}

TEST_F(FilterTest, AFieldWhoseNameBeginsAnotherKeepsItsOwnCondition) {
    TFilterParam param(nullptr);
    // The longer name goes in first on purpose: a search that merely compared beginnings would
    // find PoCoPk at index 0 when asked for PoCo, and the next Append would overwrite it.
    param.Append("PoCoPk", "=", AnsiString("AB1 1AA"));
    param.Append("PoCo", "=", AnsiString("AB1"));
    EXPECT_EQ(param.RFilter(), "PoCoPk='AB1 1AA' AND PoCo='AB1'");
    EXPECT_EQ(param.FindField("PoCo"), 1);
    EXPECT_EQ(param.FindField("PoCoPk"), 0);
    EXPECT_EQ(param.FindField("poco"), 1) << "field names ignore letter case";
    EXPECT_EQ(param.GetParam("PoCo"), "AB1");
    param.Append("PoCo", "=", AnsiString("CD2"));
    param.Remove("PoCoPk");
    EXPECT_EQ(param.RFilter(), "PoCo='CD2'");
}

TEST_F(FilterTest, QuotesInsideAValueAreDoubledSoTheValueCannotChangeTheFilter) {
    TFilterParam param(nullptr);
    param.Append("Name", "=", AnsiString("O'Brien"));
    EXPECT_EQ(param.RFilter(), "Name='O''Brien'");
    EXPECT_EQ(param.GetParam("Name"), "O'Brien");
    // Each of the two quotes in the value is doubled, so the text ends in three: two for the
    // value's last quote and one that closes it. Undoubled, it would read Name='x' OR Name<>'' and
    // select every row with a name.
    param.Append("Name", "=", AnsiString("x' OR Name<>'"));
    EXPECT_EQ(param.RFilter(), "Name='x'' OR Name<>'''");
    EXPECT_EQ(param.GetParam("Name"), "x' OR Name<>'");
    EXPECT_EQ(param.Count(), 1);
}

TEST_F(FilterTest, AlternativesAreAddedAndRemovedOneAtATime) {
    const AnsiString alternative = "(AllocOVU=NULL or AllocOVU=0)";
    TFilterParam param(nullptr);
    param.WFilter("AllocOVU=5 AND Status=1");
    // The first AppendOR finds the line AllocOVU=5 and puts the alternative in its place, so
    // Status=1 stays second.
    param.AppendOR("AllocOVU", alternative);
    EXPECT_EQ(param.RFilter(), alternative + " AND Status=1");
    param.AppendOR("AllocOVU", alternative);
    EXPECT_EQ(param.Count(), 3) << "no line begins with the field name, so the alternative is added again";
    // One call takes away one copy, the first: the copy left over stands after Status=1. The
    // second call removes that one.
    param.RemoveOR("AllocOVU");
    EXPECT_EQ(param.RFilter(), "Status=1 AND " + alternative);
    param.RemoveOR("AllocOVU");
    EXPECT_EQ(param.RFilter(), "Status=1");
}

TEST_F(FilterTest, SqliteSelectsTheSameRowsAsTheEngineForEachFilterText) {
    TVANTORTable& people = People();
    struct TCase {
        std::function<void(TFilterParam&)> Build;
        std::set<int> Rows;
    };
    // The expected IDs come from Rows(). For example, March gives 2, 3, 4 and 6, and Status=1 then
    // drops 3 and 6. In the PoCoPk and PoCo case only row 5 meets both; had PoCo replaced the
    // PoCoPk condition, row 6 would be selected as well.
    const TCase cases[] = {
        {[](TFilterParam& p) { p.Append("Date", March2011()); }, {2, 3, 4, 6}},
        {[](TFilterParam& p) {
             p.Append("Date", March2011());
             p.Append("Status", "=", 1);
         },
         {2, 4}},
        {[](TFilterParam& p) { p.Append("Name", "=", AnsiString("O'Brien")); }, {2, 6}},
        {[](TFilterParam& p) { p.Append("Name", "=", AnsiString("x' OR Name<>'")); }, {4}},
        {[](TFilterParam& p) {
             p.Append("Name", "=", AnsiString("Smith AND Co"));
             p.Append("Status", "=", 1);
         },
         {5}},
        {[](TFilterParam& p) {
             p.Append("PoCoPk", "=", AnsiString("AB1"));
             p.Append("PoCo", "=", AnsiString("EF3"));
         },
         {5}},
        {[](TFilterParam& p) { p.Append("Status", "<>", 1); }, {3, 6}},
    };
    for (const TCase& c : cases) {
        TFilterParam param(&people);
        c.Build(param);
        const AnsiString text = param.RFilter();
        SCOPED_TRACE(text);
        EXPECT_EQ(SqliteRows(text), c.Rows);
        // EngineRows clears the filter of people afterwards, so the next case starts from an empty
        // one.
        EXPECT_EQ(EngineRows(people, text), c.Rows);
        // Read back, the text is the same conjunction.
        TFilterParam again(nullptr);
        again.WFilter(text);
        EXPECT_EQ(again.RFilter(), text);
    }
}

TEST_F(FilterTest, EpilogueAppliesTheCodeAndARefusedFilterSwitchesTheFilterOff) {
    TVANTORTable& people = People();
    people.SetFilter("Status=1");
    people.SetFiltered(true);
    int code = fcChosen;
    // Epilogue starts from the filter the dataset already has and adds the new condition to it.
    // The code is passed as a variable because Epilogue can change it, as the refused case below
    // shows.
    TFilterParam(&people).Epilogue("Name", "=", code, AnsiString("O'Brien"));
    EXPECT_EQ(code, fcChosen);
    EXPECT_EQ(people.Filter(), "Status=1 AND Name='O''Brien'");

    code = fcCancelled;
    TFilterParam(&people).Epilogue("Name", "=", code, AnsiString("Jones"));
    EXPECT_EQ(people.Filter(), "Status=1 AND Name='O''Brien'");

    code = fcClear;
    // Clearing goes by field name: the value 0 passed here does not match Status=1, yet that
    // condition is removed.
    TFilterParam(&people).Epilogue("Status", "=", code, 0);
    EXPECT_EQ(people.Filter(), "Name='O''Brien'");

    // A handler is set so that the test can see it dropped. People has no field called Missing, so
    // the filter is refused: the code turns to fcRefused, the text, the handler and the Filtered
    // switch are all cleared, and one message box is shown.
    people.SetOnFilterRecord([](TDataSet*, bool& accept) { accept = true; });
    code = fcChosen;
    TFilterParam(&people).Epilogue("Missing", "=", code, 1);
    EXPECT_EQ(code, fcRefused);
    EXPECT_FALSE(people.Filtered());
    EXPECT_EQ(people.Filter(), "");
    EXPECT_FALSE(people.OnFilterRecord());
    EXPECT_EQ(Boxes.Shown.size(), 1u);
}

TEST_F(FilterTest, DatesAndPeriodsPerDatabaseType) {
    const TDateTime day = EncodeDate(2011, 3, 1);
    // Type 2 writes year-month-day and type 1 day/month/year. FormatSQLDate uses dots instead of
    // slashes for type 1. The types given here that have no format, 3 and 0, yield an empty text.
    EXPECT_EQ(filt::FormatDateFilter(2, "Date", day, ">="), "Date>='2011-03-01'");
    EXPECT_EQ(filt::FormatDateFilter(1, "Date", day, "<"), "Date<'01/03/2011'");
    EXPECT_EQ(filt::FormatDateFilter(3, "Date", day, "="), "");
    EXPECT_EQ(filt::FormatSQLDate(1, day), "01.03.2011");
    EXPECT_EQ(filt::FormatSQLDate(2, day), "2011-03-01");
    EXPECT_EQ(filt::FormatSQLDate(0, day), "");
    EXPECT_EQ(filt::FormatPeriodFilter(2, "Date", March2011()), "Date>='2011-03-01' and Date<='2011-03-31'");
    for (int type : {1, 2}) {
        TPeriod back;
        ASSERT_TRUE(filt::DeformatPeriodFilter(type, filt::FormatPeriodFilter(type, "Date", March2011()), back));
        EXPECT_EQ(back.Start, March2011().Start);
        EXPECT_EQ(back.End, March2011().End);
    }
    // Odd start values show whether a failed parse writes to the caller's period. The three
    // failures are a missing upper bound, dates that cannot be read, and a type without a format.
    TPeriod untouched{1, 2};
    EXPECT_FALSE(filt::DeformatPeriodFilter(2, "Date>='2011-03-01'", untouched));
    EXPECT_FALSE(filt::DeformatPeriodFilter(2, "Date>='soon' and Date<='later'", untouched));
    EXPECT_FALSE(filt::DeformatPeriodFilter(4, "Date>='2011-03-01' and Date<='2011-03-31'", untouched));
    EXPECT_EQ(untouched.Start, 1);
    // A field gives its dataset's type and its own name.
    TVANTORTable& people = People();
    EXPECT_EQ(filt::FormatDateFilter(people.FieldByName("Date"), day, "="), "Date='2011-03-01'");
}

TEST_F(FilterTest, SaveFilterSwitchesTheFilterOffForItsLifetime) {
    TVANTORTable& people = People();
    int calls = 0;
    people.SetFilter("Status=1");
    people.SetOnFilterRecord([&calls](TDataSet*, bool& accept) {
        ++calls;
        accept = true;
    });
    people.SetFiltered(true);
    {
        // While this object lives, the filter text is empty and filtering is off; its destructor
        // brings back the text, the handler and the switch. Changes made to the filter inside the
        // block are overwritten at its end.
        TSaveFilter off(&people);
        EXPECT_FALSE(people.Filtered());
        EXPECT_EQ(people.Filter(), "");
        EXPECT_EQ(EngineRows(people, ""), (std::set<int>{1, 2, 3, 4, 5, 6}));
        people.SetFilter("");
        people.SetFiltered(false);
    }
    EXPECT_TRUE(people.Filtered());
    EXPECT_EQ(people.Filter(), "Status=1");
    ASSERT_TRUE(people.OnFilterRecord());
    // Counting starts afresh, so calls made before the restore cannot pass for calls after it. The
    // handler accepts each row it is given, so it is the text Status=1 that brings six rows down
    // to four (1, 2, 4 and 5).
    calls = 0;
    int rows = 0;
    for (people.First(); !people.Eof(); people.Next())
        ++rows;
    EXPECT_EQ(rows, 4);
    EXPECT_GT(calls, 0);
}

TEST_F(FilterTest, FilterBoxesShowTheChoiceAfterTheirHint) {
    JEditEmptyText box(nullptr);
    // The part of the hint up to the equals sign stays as a prefix, and the choice takes the place
    // of "any".
    box.WEmptyTextLabel("Status = any");
    pkfi::SetDisplayText(&box, "Booked", fcChosen);
    EXPECT_EQ(box.Text(), "Status = Booked");
    pkfi::SetDisplayText(&box, "Other", fcCancelled);
    EXPECT_EQ(box.Text(), "Status = Booked");
    pkfi::SetDisplayText(&box, "any", fcChosen);
    EXPECT_EQ(box.Text(), "") << "the hint itself shows as an empty box";
    pkfi::SetDisplayText(&box, "Booked", fcClear);
    EXPECT_EQ(box.Text(), "");

    TFilterParam param(nullptr);
    // Kind=2 counts from zero, so it names the third entry, DNB. Odd=9 lies past the end of the
    // three-entry list, so the number itself is shown.
    param.WFilter("Paid=0 AND Test=1 AND Kind=2 AND Odd=9");
    param.HiliteAsBool(&box, "Paid");
    EXPECT_EQ(box.Text(), "Status = No");
    param.HiliteAsBool(&box, "Test");
    EXPECT_EQ(box.Text(), "Status = Yes");
    TStringList kinds;
    kinds.SetText("Lesson\r\nTest\r\nDNB\r\n");
    param.HiliteAsEnum(&box, "Kind", kinds);
    EXPECT_EQ(box.Text(), "Status = DNB");
    param.HiliteAsEnum(&box, "Odd", kinds);
    EXPECT_EQ(box.Text(), "Status = 9");
    // Here the number is a set of bits, one for each list entry: 5 is binary 101, so entries 0 and
    // 2 are shown, joined by a comma and without the hint's prefix.
    pkfi::SetDisplayText(&box, Word(5), kinds);
    EXPECT_EQ(box.Text(), "Lesson,DNB");
}

TEST_F(FilterTest, DropDownChoicesBecomeConditions) {
    TVANTORTable& people = People();
    JEditEmptyText box(nullptr);
    box.WEmptyTextLabel("Name=");
    TStringList names;
    names.SetText("Smith\r\nO'Brien\r\nJones\r\n");

    // The answer has to be set before the call that opens the menu. An empty answer, used further
    // down, picks nothing and counts as cancelled.
    AnswerNextPopup("O'Brien");
    EXPECT_EQ(pkfi::SetByValue(&box, &people, "Name", "=", names), fcChosen);
    EXPECT_EQ(people.Filter(), "Name='O''Brien'");
    EXPECT_EQ(box.Text(), "Name= O'Brien");

    AnswerNextPopup("");
    EXPECT_EQ(pkfi::SetByValue(&box, &people, "Name", "=", names), fcCancelled);
    EXPECT_EQ(people.Filter(), "Name='O''Brien'");

    AnswerNextPopup("Yes");
    EXPECT_EQ(pkfi::SetAsBool(&box, &people, "Status"), fcChosen);
    EXPECT_EQ(people.Filter(), "Name='O''Brien' AND Status=1");

    AnswerNextPopup("Clear this filter");
    EXPECT_EQ(pkfi::SetByValue(&box, &people, "Name", "=", names), fcClear);
    EXPECT_EQ(people.Filter(), "Status=1");
    EXPECT_EQ(box.Text(), "");

    // SetStrVal takes its value directly, with no menu to answer; an empty value clears the
    // condition.
    EXPECT_EQ(pkfi::SetStrVal(&box, &people, "PoCo", "AB1"), fcChosen);
    EXPECT_EQ(people.Filter(), "Status=1 AND PoCo='AB1'");
    EXPECT_EQ(pkfi::SetStrVal(&box, &people, "PoCo", ""), fcClear);
    EXPECT_EQ(people.Filter(), "Status=1");
}

TEST_F(FilterTest, PeriodBoxesShowAndSetPeriodConditions) {
    TVANTORTable& people = People();
    TfcEditPeriod box(nullptr);
    box.WPeriod(March2011());
    EXPECT_EQ(pkfi::SetPeriod(&box, &people, "Date"), fcChosen);
    EXPECT_EQ(people.Filter(), "Date>='2011-03-01' and Date<='2011-03-31'");

    TfcEditPeriod shown(nullptr);
    // A new TFilterParam reads the condition that SetPeriod has just put on the dataset, so this
    // checks the way back from filter text to box. A field without a condition empties the box,
    // even if it showed a period before.
    TFilterParam(&people).HiliteAsPeriod(&shown, "Date");
    EXPECT_EQ(shown.Period().Start, March2011().Start);
    EXPECT_EQ(shown.Period().End, March2011().End);
    TFilterParam(&people).HiliteAsPeriod(&shown, "Other");
    EXPECT_EQ(shown.Period().Start, NullDate);

    // An empty period counts as clearing, and as Date was the only condition, no filter text is
    // left.
    box.WPeriod(TPeriod{NullDate, NullDate});
    EXPECT_EQ(pkfi::SetPeriod(&box, &people, "Date"), fcClear);
    EXPECT_EQ(people.Filter(), "");
}

} // namespace
} // namespace data_test
