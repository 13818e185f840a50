// The chart window over a dataset: its "field|title" columns, the series built from the columns, paging of
// many points, the bar and pie tabs, chart view files, and the picture of the window.

#include <filesystem>
#include <functional>
#include <memory>

#include "data/dat_factories.h"
#include "data/lessons_fixture.h"
#include "face/fcctrl_buttons.h"
#include "face/picture.h"
#include "money/chartdata.h"
#include "money/chartform.h"
#include "foundation/fn_paths.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/printers.h"
#include <unistd.h>
#include "platform/vcl/stdctrls.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_db.h"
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

// "Print" after "Send to Printer?": a chart that reached the printer says nothing more, one that did not
// says so.
TEST_F(ChartForm, AFailedPrintSaysSo) {
    Fill(3);
    TFChartForm w(nullptr);
    ASSERT_TRUE(w.Setup("Cash Flow", data.get(), "Expenses", "Income|Income", "Month"));
    const std::string folder = std::filesystem::temp_directory_path() / ("tarvelix-chart-print-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const struct {
        std::string file;
        bool printed;
    } cases[] = {{folder + "/chart.pdf", true}, {folder + "/no such folder/chart.pdf", false}};
    for (const auto& c : cases) {
        Printer()->SetOutputFileName(c.file);
        Boxes.Shown.clear();
        Boxes.Answers = {true};
        w.bPrint->OnClick(w.bPrint);
        EXPECT_EQ(std::filesystem::exists(c.file), c.printed) << c.file;
        EXPECT_EQ(Boxes.Has("The chart could not be printed"), !c.printed) << c.file;
        EXPECT_TRUE(Boxes.Has("Send to Printer?"));
    }
    Printer()->SetOutputFileName("");
    std::filesystem::remove_all(folder);
}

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


// Every setting a view file keeps has its control on one of the settings pages: the control changes the
// setting (numbers kept in range), a loaded view shows in the controls, and an orthogonal view leaves
// no viewing angles to set.
TEST_F(ChartForm, EverySettingOfAViewHasItsControl) {
    Fill(6);
    TFChartForm w(nullptr);
    ASSERT_TRUE(w.Setup("Cash Flow", data.get(), "Expenses", "Income", "Month"));
    for (const AnsiString& name : TChartSettings::Names()) EXPECT_NE(w.FindComponent(name), nullptr) << name;
    auto edit = [&w](const char* name) { return dynamic_cast<TCustomEdit*>(w.FindComponent(name)); };
    auto box = [&w](const char* name) { return dynamic_cast<TCheckBox*>(w.FindComponent(name)); };
    auto list = [&w](const char* name) { return dynamic_cast<TComboBox*>(w.FindComponent(name)); };

    // A number outside the setting's range, or no number, changes nothing: leaving the box refuses it.
    const struct {
        const char* Name;
        const char* Typed;
        int Value;
        bool Refused;
    } numbers[] = {{"ArrowLength", "35", 35, false}, {"ArrowLength", "150", 35, true}, {"ArrowLength", "abc", 35, true},
                   {"Elevation", "10", 10, false},   {"D3Percent", "0", 25, true},     {"BarWPercent", "55", 55, false},
                   {"ExplodeBig", "40", 40, false},  {"Zoom", "60", 60, false},        {"Zoom", "6O", 60, true}};
    for (const auto& n : numbers) {
        auto* box = dynamic_cast<TfcDbEditScroll*>(edit(n.Name));
        ASSERT_NE(box, nullptr) << n.Name;
        box->SetText(n.Typed);
        EXPECT_EQ(w.Model.Settings.Value(n.Name), n.Value) << n.Name << " " << n.Typed;
        const unsigned refusals = ValueRefusals;
        EXPECT_EQ(box->CheckValue(), !n.Refused) << n.Name << " " << n.Typed;
        EXPECT_EQ(ValueRefusals > refusals, n.Refused) << n.Name << " " << n.Typed;
        if (n.Refused) box->WFakeValue(IntToStr(n.Value));
    }
    for (const char* name : {"Arrow", "FrameVisible", "SingleColor", "D3", "Dark3D"}) {
        box(name)->SetChecked(false);
        EXPECT_EQ(w.Model.Settings.Value(name), 0) << name;
    }
    for (const char* name : {"MarkTransparent", "D3Walls"}) {
        box(name)->SetChecked(true);
        EXPECT_EQ(w.Model.Settings.Value(name), 1) << name;
    }
    for (const auto& [name, index] : {std::pair{"BarStyle", 2}, std::pair{"PrinterOrientation", 1}}) {
        list(name)->SetItemIndex(index);
        list(name)->OnChange(list(name));
        EXPECT_EQ(w.Model.Settings.Value(name), index) << name;
    }

    box("Orthogonal")->SetChecked(true);
    for (const char* name : {"Elevation", "Perspective", "Rotation", "Tilt", "TiltLabel"})
        EXPECT_FALSE(dynamic_cast<TControl*>(w.FindComponent(name))->Enabled()) << name;

    // A view saved now and loaded by a fresh window shows every value in the controls.
    const std::string view = std::string(PathChartView()) + "settings.chartview";
    w.SaveView(view);
    TFChartForm other(nullptr);
    ASSERT_TRUE(other.Setup("Cash Flow", data.get(), "Expenses", "Income", "Month"));
    ASSERT_TRUE(other.LoadView(view));
    for (const AnsiString& name : TChartSettings::Names()) EXPECT_EQ(other.Model.Settings.Value(name), w.Model.Settings.Value(name)) << name;
    EXPECT_EQ(std::string(dynamic_cast<TCustomEdit*>(other.FindComponent("ArrowLength"))->Text()), "35");
    EXPECT_FALSE(dynamic_cast<TCheckBox*>(other.FindComponent("Arrow"))->Checked());
    EXPECT_EQ(dynamic_cast<TComboBox*>(other.FindComponent("BarStyle"))->ItemIndex(), 2);
    EXPECT_FALSE(dynamic_cast<TControl*>(other.FindComponent("Rotation"))->Enabled());

    // One page of controls at a time, the page menu opening on "File".
    EXPECT_EQ(w.LeafMenu1->ItemIndex(), 4);
    EXPECT_TRUE(w.Leaves[4]->Visible());
    w.ShowLeaf(0);
    EXPECT_TRUE(w.Leaves[0]->Visible());
    EXPECT_FALSE(w.Leaves[4]->Visible());
    EXPECT_TRUE(w.MarkBackLinks[1]->Enabled()) << "two series, two background links";
    w.SetBounds(0, 0, 1021, 563);
    w.Show();
    ProcessPendingEvents();
    picture::SaveGallery(*GrabControl(&w), "chart-window-marks");
    w.ShowLeaf(3);
    ProcessPendingEvents();
    picture::SaveGallery(*GrabControl(&w), "chart-window-view");
}

// A view file's "single colour" setting reaches the drawing: loaded unticked, the window's chart shows
// each month's bars in a colour of their own; ticking the box draws each series in one colour again.
TEST_F(ChartForm, ViewSingleColourDrawsEachSeriesInOneColour) {
    Fill(6);
    const std::string view = std::string(PathChartView()) + "colours.chartview";
    {
        TFChartForm w(nullptr);
        ASSERT_TRUE(w.Setup("Cash Flow", data.get(), "Expenses", "Income|Income", "Month"));
        dynamic_cast<TCheckBox*>(w.FindComponent("SingleColor"))->SetChecked(false);
        dynamic_cast<TCheckBox*>(w.FindComponent("MarkVisible"))->SetChecked(false);
        w.SaveView(view);
    }
    // The drawing colours of the bars (BGR), counted over the chart below its blue title.
    const TColor colours[] = {0x0000FF, 0x008000, 0x00FFFF, 0xFF0000, 0x0080FF, 0x808080};
    auto coloursDrawn = [&](TFChartForm& w) {
        const std::unique_ptr<TBitmap> bmp = GrabControl(w.Chart);
        int drawn = 0;
        for (TColor c : colours) {
            int n = 0;
            for (int y = 60; y < bmp->Height(); y += 2)
                for (int x = 0; x < bmp->Width(); x += 2)
                    if (picture::At(*bmp, x, y) == c) ++n;
            if (n > 50) ++drawn;
        }
        return drawn;
    };
    TFChartForm w(nullptr);
    ASSERT_TRUE(w.Setup("Cash Flow", data.get(), "Expenses", "Income|Income", "Month"));
    w.SetBounds(0, 0, 1021, 563);
    w.Show();
    ProcessPendingEvents();
    EXPECT_EQ(coloursDrawn(w), 2) << "a new window: one colour per series";
    ASSERT_TRUE(w.LoadView(view));
    EXPECT_FALSE(dynamic_cast<TCheckBox*>(w.FindComponent("SingleColor"))->Checked());
    ProcessPendingEvents();
    EXPECT_EQ(coloursDrawn(w), 6) << "each month in its own colour";
    picture::SaveGallery(*GrabControl(&w), "chart-window-each-colour");
    dynamic_cast<TCheckBox*>(w.FindComponent("SingleColor"))->SetChecked(true);
    ProcessPendingEvents();
    EXPECT_EQ(coloursDrawn(w), 2);
    w.TabPie->Click();
    ProcessPendingEvents();
    EXPECT_EQ(coloursDrawn(w), 2) << "pies of one colour each";
    picture::SaveGallery(*GrabControl(&w), "chart-window-single-colour-pie");
}

// Esc closes the chart as it closes every window of the program: the chart a report shows (modal) and the
// data analysis built on it; the chart's own keys (F5 to F8) are not taken for it.
TEST_F(ChartForm, EscClosesTheReportsChartAndTheDataAnalysis) {
    Fill(6);
    struct TCase {
        const char* Name;
        std::function<void()> Open;
    } const cases[] = {
        {"a report's chart", [&] { ShowChart("Progress", data.get(), "Month", "", "Income|Income"); }},
        {"the data analysis",
         [] {
             std::unique_ptr<TFChartData> w(new TFChartData(Application));
             w->ShowModal();
         }},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> seen;
        AnswerNextModal([&](TCustomForm* form) {
            for (Word key : {Word(VK_F8), Word(VK_F5), Word(VK_ESCAPE)}) {
                SimulateKey(form, key);
                ProcessPendingEvents();
                seen.push_back(form->ModalResult() == mrNone ? "open" : "closed");
            }
            if (form->ModalResult() == mrNone) form->SetModalResult(mrAbort);
        });
        c.Open();
        EXPECT_EQ(seen, (std::vector<std::string>{"open", "open", "closed"})) << c.Name;
    }
}

} // namespace
} // namespace data_test
