// Data analysis over stored queries on a real diary: the aliases read from a column list, the shipped
// expenses query run for a year with SQLite's monthly sums, and the statements refused.

#include <sqlite3.h>

#include <cmath>

#include "data/lessons_fixture.h"
#include "face/fcctrl_labels.h"
#include "face/fcgrid.h"
#include "platform/vcl/extctrls.h"
#include "face/picture.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "money/chartdata.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "shell/dlg_input.h"
#include "sqlite_copy.h"

namespace data_test {
namespace {

// The calls for one case share a single string, so each must return the alias after the one before
// it. Once the aliases run out the answer is empty: "a as One, b as Two" gives One, Two and then
// two empty strings, and the WHERE clause adds nothing.
TEST(ChartData, QueryLabelsAreReadOneAfterAnother) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"SELECT Month as Mth, Sum(Amount) as Total, MthNum as MthNum FROM X", {"Mth", "Total", "MthNum", ""}},
        {"SELECT a as One, b as Two FROM T WHERE c = 1", {"One", "Two", "", ""}},
        {"SELECT a as Only FROM T", {"Only", "", "", ""}},
        {"SELECT a, b FROM T", {"", "", "", ""}},
    };
    for (const auto& [sql, expected] : cases) {
        // A fresh copy for each case, because the reading position must not carry over from one
        // statement to the next.
        AnsiString text = sql;
        for (const std::string& alias : expected) EXPECT_EQ(std::string(TFChartData::ParseQueryLabels(text)), alias) << sql;
    }
}

// Runs the data analysis window against the lessons fixture with error and warning messages caught
// in a list, so a test can check both the wording and the number of messages.
class DataAnalysis : public TLessonsTest {
protected:
    void SetUp() override {
        TLessonsTest::SetUp();
        OnErrorMsg = [this](const AnsiString& text) { Errors.push_back(std::string(text)); };
        // A warning lands in the same list as the errors and is answered with true, so a count of
        // one message in a test covers both kinds.
        OnWarning = [this](const AnsiString& text) {
            Errors.push_back(std::string(text));
            return true;
        };
    }
    void TearDown() override {
        // The handlers capture this fixture. They are dropped before it goes away, as a message
        // raised later would otherwise call into a destroyed object.
        OnErrorMsg = nullptr;
        OnWarning = nullptr;
        ClearTestAnswers();
        TLessonsTest::TearDown();
    }
    static void Expense(TDateTime day, int pence) {
        AnsiString key;
        ASSERT_NE(TbExp->AppendWithID(key, true), 0);
        TbExp->DateField->SetAsDateTime(day);
        TbExp->Expense->SetAsString("Petrol");
        // The raw value counts ten-thousandths, hence the factor of 100: 1250 pence become 125000,
        // which is 12.50.
        TbExp->Amount->SetAsCurrency(Currency::FromRaw(pence * 100));
        ASSERT_TRUE(TbExp->Post(true));
    }
    static AnsiString Query(const char* name, const char* sql) {
        // The folder must exist before the file is saved into it. The full path is returned, ready
        // for RunQueryFile.
        ForceDirectories(PathSQL());
        const AnsiString file = PathSQL() + name;
        TStringList lines;
        lines.SetText(sql);
        lines.SaveToFile(file);
        return file;
    }
    std::vector<std::string> Errors;
};

TEST_F(DataAnalysis, ShippedExpensesQueryChartsTheMonthsOfAYear) {
    Expense(EncodeDate(2024, 1, 5), 1250);
    Expense(EncodeDate(2024, 1, 20), 4000);
    Expense(EncodeDate(2024, 3, 2), 999);
    // The same month a year earlier. If the year were ignored, March would come to 509.99 instead
    // of 9.99.
    Expense(EncodeDate(2023, 3, 2), 50000);
    InstallStoredQueries();
    TFChartData w(nullptr);
    // The answer is set up before the query runs, because the year is asked for in a modal window
    // while RunQueryFile is still at work.
    AnswerNextModal([](TCustomForm* f) {
        auto* input = dynamic_cast<TFInput*>(f);
        ASSERT_NE(input, nullptr);
        input->Edit1->SetText("2024");
        f->SetModalResult(mrOk);
    });
    // The working window shows, the other windows disabled, while the query runs, and goes afterwards.
    w.SetBounds(0, 0, 1021, 563);
    w.Show();
    ProcessPendingEvents();
    // This text survives only if the hook is never called, which keeps that case apart from
    // "none", where the hook ran but found no working window.
    std::string working = "not seen";
    // The working window is gone again once RunQueryFile returns, so its state is sampled from
    // inside the run, just before the query opens.
    w.Query()->BeforeOpen = [&w, &working](TDataSet*) {
        working = w.Working && w.Working->Visible() ? std::string(w.Working->Caption()) + " " + (w.Enabled() ? "enabled" : "disabled")
                                                    : "none";
    };
    ASSERT_TRUE(w.RunQueryFile(PathSQL() + "Expenses by Month.sql")) << (Errors.empty() ? "" : Errors[0]);
    w.Query()->BeforeOpen = nullptr;
    EXPECT_EQ(working, "Data Analysis - SQL disabled");
    EXPECT_EQ(w.Working, nullptr);
    EXPECT_TRUE(w.Enabled());
    EXPECT_EQ(std::string(w.Head1->Caption()), "Expenses by Month - Year: 2024");
    ASSERT_EQ(w.Model.Series.size(), 1u) << "the month number is no series";
    EXPECT_EQ(std::string(w.Model.Series[0].Title), "Expenses");

    // SQLite's monthly sums over the same rows.
    sqlite3* lite = nullptr;
    // A separate database in memory adds up the same rows, so the expected sums don't come from
    // the engine under test.
    ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
    money_test::CopyToSqlite(lite, "Expenses", {"SID", "ExpDate", "Amount"}, "exp");
    std::vector<std::int64_t> sums;
    // Adding 2415018.5 turns a TDateTime day number into the Julian day that strftime reads: 5
    // January 2024 is 45296, giving 2460314.5. February has no expense and so no point in the
    // series, which leaves two sums.
    for (const char* month : {"01", "03"})
        sums.push_back(money_test::SqliteNumber(lite, std::string("select sum(Amount) from exp where strftime('%Y-%m', ExpDate + 2415018.5) = '2024-") +
                                              month + "'"));
    sqlite3_close(lite);
    ASSERT_EQ(w.Model.Series[0].Values.size(), 2u);
    // The SQLite sums are in ten-thousandths, so the chart's values are scaled to match: January's
    // 12.50 and 40.00 make 52.50, or 525000. Rounding removes the floating point remainder before
    // the exact comparison.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(std::llround(w.Model.Series[0].Values[i] * 10000), sums[i]) << i;
    EXPECT_FALSE((*w.Grid->Columns())[2]->Visible()) << "the month number column is hidden";

    w.SetBounds(0, 0, 1021, 563);
    w.Show();
    ProcessPendingEvents();
    picture::SaveGallery(*GrabControl(&w), "data-analysis");
}

// The window opens on its page "Data": "Load Query" there, the rows below the chart with money in two
// decimals; the other pages give the chart the whole height, and the page "File" shows none of the zoom,
// paging, picture, print and view controls.
TEST_F(DataAnalysis, TheDataPageAndThePageFile) {
    Expense(EncodeDate(2024, 1, 5), 5250);
    TFChartData w(nullptr);
    w.SetBounds(0, 0, 1021, 563);
    ASSERT_TRUE(w.RunQueryFile(Query("petrol.sql", "SELECT ExpDate as Day, Amount as Spent FROM Expenses")))
        << (Errors.empty() ? "" : Errors[0]);
    w.Show();
    ProcessPendingEvents();
    EXPECT_EQ(w.LeafMenu1->Items()->Strings(TFChartData::DataPage), "Data");
    EXPECT_EQ(w.LeafMenu1->ItemIndex(), TFChartData::DataPage);
    EXPECT_TRUE(w.bLoadSQL->Visible() && w.bLoadSQL->Parent() == w.LeafData);
    EXPECT_TRUE(w.Grid->Visible());
    EXPECT_LE(w.Chart->Top() + w.Chart->Height(), w.Grid->Top()) << "the chart stands above the rows";
    // The trailing zero matters here: 5250 pence must read 52.50 and not 52.5.
    EXPECT_EQ(std::string(w.Query()->FieldByName("Spent")->DisplayText()), "52.50");

    const int file = 4;
    w.ShowLeaf(file);
    EXPECT_FALSE(w.Grid->Visible());
    EXPECT_FALSE(w.LeafData->Visible());
    // With the rows hidden, the bottom edge of the chart has to meet the bottom of the window.
    EXPECT_EQ(w.Chart->Top() + w.Chart->Height(), w.ClientHeight());
    // What the page still shows lies on it, nothing over anything else.
    std::vector<TControl*> shown;
    for (int i = 0; i < w.Leaves[file]->ControlCount(); ++i)
        if (w.Leaves[file]->Controls(i)->Visible()) shown.push_back(w.Leaves[file]->Controls(i));
    for (const char* hidden : {"Zoom", "ZoomLabel", "MaxPointsPerPage", "MaxPointsPerPageLabel", "PrinterOrientation",
                               "PrinterOrientationLabel", "SaveAs", "CopyBitmap", "bPrint", "bSaveView", "LoadView"}) {
        auto* c = dynamic_cast<TControl*>(w.FindComponent(hidden));
        // A name that finds no control stops the test here, before the pointer is used.
        ASSERT_NE(c, nullptr) << hidden;
        EXPECT_FALSE(c->Visible()) << hidden;
    }
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(shown.empty()) << shown.front()->Name();
    w.ShowLeaf(TFChartData::DataPage);
    picture::SaveGallery(*GrabControl(&w), "data-analysis-data-page");
}

TEST_F(DataAnalysis, StatementsThatAreNotReadableQueriesAreRefused) {
    Expense(EncodeDate(2024, 1, 5), 1250);
    // One window serves the whole table of cases, so a refusal must also leave it fit to take the
    // next query.
    TFChartData w(nullptr);
    // Each refused before anything runs, with the reason: the engine reads the text, nothing is prepared.
    const struct {
        const char* name;
        const char* sql;
        const char* error;
    } cases[] = {
        {"delete.sql", "DELETE FROM Expenses", "statement is DELETE, not SELECT"},
        // A query file never writes a file: not over a table's own files either.
        {"export.sql", "EXPORT TABLE Expenses TO \"Expenses.dat\"", "not SELECT"},
        {"script.sql", "SELECT ExpDate AS D, Amount AS A FROM Expenses; DELETE FROM Expenses", "more than one statement"},
        {"two.sql", "SELECT ExpDate as D, Amount as A FROM Expenses;\r\n-- totals\r\nSELECT 1 as X FROM Expenses",
         "more than one statement"},
        {"into.sql", "SELECT ExpDate as D, Amount as A INTO Expenses FROM Expenses", "(SELECT ... INTO)"},
        {"broken.sql", "SELECT ExpDate as D, Amount as A FROM", "Nothing has been run"},
        {"one.sql", "SELECT SUM(Amount) as Total FROM Expenses", "Invalid SQL"},
        {"none.sql", "SELECT SUM(Amount) FROM Expenses", "Invalid SQL"},
    };
    for (const auto& c : cases) {
        // Cleared for each case so that the count below belongs to this statement alone.
        Errors.clear();
        EXPECT_FALSE(w.RunQueryFile(Query(c.name, c.sql))) << c.name;
        // An assertion rather than an expectation, since the next line reads the first entry.
        ASSERT_EQ(Errors.size(), 1u) << c.name;
        EXPECT_NE(Errors[0].find(c.error), std::string::npos) << c.name << ": " << Errors[0];
        // The single expense added above must still be there; a DELETE that got through would
        // bring the count to 0.
        EXPECT_EQ(AllRows("Expenses"), 1) << c.name;
    }
    // The refusals must also leave the program's own Expenses table open, with its row in place.
    ASSERT_TRUE(TbExp->DataSet()->Active());
    EXPECT_EQ(TbExp->DataSet()->RecordCount(), 1);
    // One statement closed by a semicolon and a comment is one statement.
    Errors.clear();
    EXPECT_TRUE(w.RunQueryFile(Query("closed.sql", "SELECT ExpDate as D, Amount as A FROM Expenses; -- all\r\n")))
        << (Errors.empty() ? "" : Errors[0]);
    EXPECT_EQ(AllRows("Expenses"), 1) << "the delete never ran";
    Errors.clear();
    EXPECT_FALSE(w.RunQueryFile(PathSQL() + "missing.sql"));
    ASSERT_EQ(Errors.size(), 1u);
    // The message gives the bare file name, although the full path was passed in.
    EXPECT_EQ(Errors[0], "File 'missing.sql' not found");
    // A cancelled year question runs nothing and says nothing.
    Errors.clear();
    // The :Yr parameter brings up the question. The result is false as for a refusal, and the
    // empty error list is what tells the two apart.
    AnswerNextModalWith(mrCancel);
    EXPECT_FALSE(w.RunQueryFile(Query("year.sql", "SELECT ExpDate as D, Amount as A FROM Expenses WHERE EXTRACT(YEAR FROM ExpDate) = :Yr")));
    EXPECT_TRUE(Errors.empty());
}

} // namespace
} // namespace data_test
