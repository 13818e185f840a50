// The chart window over a dataset: its "field|title" columns, the series built from the columns, paging of
// many points, the bar and pie tabs, chart view files, and the picture of the window.

#include <filesystem>

#include "data/dat_factories.h"
#include "data/lessons_fixture.h"
#include "face/fcctrl_buttons.h"
#include "face/picture.h"
#include "money/chartform.h"
#include "foundation/fn_paths.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"

namespace data_test {
namespace {

class ChartForm : public TLessonsTest {
protected:
    // Months with income and expenses.
    void Fill(int rows) {
        data = std::make_unique<TClientDataSet>(nullptr);
        New_TIntegerField(fkData, data.get(), "MthNum", "MthNum", 0, 0);
        New_TStringField(fkData, data.get(), "Month", "Month", 10);
        New_TCurrencyField(fkData, data.get(), "Income", "Income", 0, 0);
        New_TCurrencyField(fkData, data.get(), "Expenses", "Expenses", 0, 0);
        data->CreateDataSet();
        for (int i = 0; i < rows; ++i) {
            data->Append();
            data->FieldByName("MthNum")->SetAsInteger(i + 1);
            data->FieldByName("Month")->SetAsString("M" + std::to_string(i + 1));
            data->FieldByName("Income")->SetAsFloat(100 + 10 * i);
            data->FieldByName("Expenses")->SetAsFloat(40 + 5 * (i % 3));
            data->Post();
        }
    }
    std::unique_ptr<TClientDataSet> data;
};

TEST_F(ChartForm, ChartColumnsAreNormalised) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "|"}, {"Expenses", "Expenses|Expenses"}, {"Income|Money in", "Income|Money in"}, {"MthNum", "|"}, {"MthNum|Month", "|"}};
    for (const auto& [column, normal] : cases) EXPECT_EQ(std::string(TFChartForm::NormaliseColumn(column)), normal) << column;
}

TEST_F(ChartForm, SeriesPagesTabsAndViews) {
    Fill(25);
    TFChartForm w(nullptr);
    ASSERT_TRUE(w.Setup("Cash Flow", data.get(), "Expenses", "Income|Income", "Month"));
    ASSERT_EQ(w.Model.Series.size(), 2u);
    EXPECT_EQ(std::string(w.Model.Series[0].Title), "Income");
    EXPECT_EQ(w.Model.Series[1].Values.size(), 25u);
    EXPECT_EQ(std::string(w.PageNums->Caption()), "Page 1 of 1");
    EXPECT_FALSE(w.NavNext->Enabled());
    // A month-number column never becomes a series; an empty first series column leaves only the second.
    ASSERT_TRUE(w.Setup("One", data.get(), "MthNum", "Income", "Month"));
    EXPECT_EQ(w.Model.Series.size(), 1u);
    ASSERT_TRUE(w.Setup("Two", data.get(), "Expenses", "", "Month"));
    ASSERT_EQ(w.Model.Series.size(), 1u);
    EXPECT_EQ(std::string(w.Model.Series[0].Title), "Expenses");

    ASSERT_TRUE(w.Setup("Cash Flow", data.get(), "Expenses", "Income|Income", "Month"));
    w.MaxPointsPerPage->SetText("10");
    EXPECT_EQ(std::string(w.PageNums->Caption()), "Page 1 of 3");
    EXPECT_TRUE(w.NavNext->Enabled());
    // The four page buttons sit side by side within the settings panel.
    EXPECT_LE(w.NavFirst->Left() + w.NavFirst->Width(), w.NavPrev->Left());
    EXPECT_LE(w.NavPrev->Left() + w.NavPrev->Width(), w.NavNext->Left());
    EXPECT_LE(w.NavNext->Left() + w.NavNext->Width(), w.NavLast->Left());
    EXPECT_LE(w.NavLast->Left() + w.NavLast->Width(), w.Chart->Left());
    w.NavLast->Click();
    EXPECT_EQ(std::string(w.PageNums->Caption()), "Page 3 of 3");
    // The pie tab rebuilds the series as pies, all points on one page again.
    w.TabPie->Click();
    EXPECT_EQ(w.Model.Settings.Kind, ckPie);
    EXPECT_EQ(std::string(w.PageNums->Caption()), "Page 1 of 1");
    const std::string view = std::string(PathChartView()) + "pie.chartview";
    w.SaveView(view);
    w.TabBar->Click();
    ASSERT_TRUE(w.LoadView(view));
    EXPECT_EQ(w.Model.Settings.Kind, ckPie) << "a view saved on the pie tab reloads as pies";

    w.SetBounds(0, 0, 1021, 563);
    w.Show();
    ProcessPendingEvents();
    picture::SaveGallery(*GrabControl(&w), "chart-window-pie");
    w.TabBar->Click();
    ProcessPendingEvents();
    picture::SaveGallery(*GrabControl(&w), "chart-window-bar");
}

} // namespace
} // namespace data_test
