// Printing a chart as a user does on a machine without a printer: "Print" in the chart window, OK on
// "Send to Printer?", a file name for the PDF; the PDF holds one page of the chart in the orientation chosen.

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "data/dat_factories.h"
#include "data/lessons_fixture.h"
#include "face/fcctrl_buttons.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "money/chartform.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "support/temp_folder.h"

namespace data_test {
namespace {

// What pdfinfo says of the file: its "Pages:" and "Page size:" lines.
std::string PdfInfo(const std::string& file) {
    std::string out;
    if (FILE* p = popen(("pdfinfo '" + file + "' 2>&1").c_str(), "r")) {
        std::array<char, 256> line{};
        while (fgets(line.data(), int(line.size()), p))
            if (std::string(line.data()).rfind("Pages:", 0) == 0 || std::string(line.data()).rfind("Page size:", 0) == 0)
                out += line.data();
        pclose(p);
    }
    return out;
}

class ChartPrint : public TLessonsTest {
protected:
    void SetUp() override {
        TLessonsTest::SetUp();
        data = std::make_unique<TClientDataSet>(nullptr);
        New_TDateField(fkData, data.get(), "FlowDate", "FlowDate", "");
        New_TCurrencyField(fkData, data.get(), "Income", "Income", 0, 0);
        New_TCurrencyField(fkData, data.get(), "Expenses", "Expenses", 0, 0);
        data->CreateDataSet();
        for (int day = 1; day <= 12; ++day) {
            data->Append();
            data->FieldByName("FlowDate")->SetAsDateTime(EncodeDate(2026, 12, Word(day)));
            data->FieldByName("Income")->SetAsFloat(day % 3 ? 30 : 0);
            data->FieldByName("Expenses")->SetAsFloat(day == 5 ? 45.5 : 0);
            data->Post();
        }
        Printer()->SetOutputFileName("");
    }
    std::unique_ptr<TClientDataSet> data;
};

// Without a printer the chart asks for a PDF file (the chart's title offered in the output folder), writes
// one page in the orientation of "Printer Orientation:" and says where it went; cancelling the file
// dialog prints nothing and says nothing.
TEST_F(ChartPrint, WithoutAPrinterTheChartPrintsToAPdfTheUserNames) {
    ASSERT_TRUE(Printer()->Printers().empty()) << "a machine without printers";
    test_support::TTempFolder folder{"tarvelix-chart-pdf"};
    TFChartForm w(nullptr);
    ASSERT_TRUE(w.Setup("Cash Flow", data.get(), "Expenses", "Income|Income", "FlowDate"));
    w.ShowLeaf(4);
    const struct {
        const char* Orientation;
        const char* File;
        bool Wide;
    } cases[] = {{"Portrait", "chart portrait", false}, {"Landscape", "chart landscape", true}};
    for (const auto& c : cases) {
        w.SetBounds(0, 0, 1021, 600);
        auto* orientation = dynamic_cast<TComboBox*>(w.FindComponent("PrinterOrientation"));
        ASSERT_NE(orientation, nullptr);
        orientation->SetItemIndex(orientation->Items()->IndexOf(c.Orientation));
        if (orientation->OnChange) orientation->OnChange(orientation);
        AnsiString offered, caption;
        const AnsiString chosen = AnsiString(folder.Path()) + c.File;
        AnswerNextDialog([&](TCommonDialog* d) {
            auto* save = static_cast<TSaveDialog*>(d);
            caption = save->Title();
            offered = save->FileName();
            save->SetFileName(chosen);
            return true;
        });
        Boxes.Shown.clear();
        Boxes.Answers = {true};
        SimulateClick(w.bPrint, 4, 4);
        ProcessPendingEvents();
        EXPECT_TRUE(Boxes.Has("Send to Printer?")) << c.Orientation;
        EXPECT_FALSE(Boxes.Has("could not be printed")) << c.Orientation;
        EXPECT_EQ(caption, "Save the chart as a PDF file");
        EXPECT_EQ(ExtractFileName(offered).substr(0, 9), "Cash Flow") << offered;
        const std::string pdf = ToOSPath(chosen + ".pdf");
        ASSERT_TRUE(std::filesystem::exists(pdf)) << c.Orientation;
        EXPECT_TRUE(Boxes.Has("The chart was saved as a PDF file:\r" + chosen + ".pdf")) << c.Orientation;
        const std::string info = PdfInfo(pdf);
        EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
        // A4: 595 x 842 points, turned for landscape.
        EXPECT_NE(info.find(c.Wide ? "842" : "595"), std::string::npos) << info;
        EXPECT_LT(info.find(c.Wide ? "842" : "595"), info.find(c.Wide ? "595" : "842")) << info;
        EXPECT_EQ(Printer()->OutputFileName(), "") << "the next print asks again";
        if (const char* keep = getenv("TARVELIX_KEEP_CHART_PDF"))
            std::filesystem::copy_file(pdf, std::string(keep) + "-" + c.Orientation + ".pdf",
                                       std::filesystem::copy_options::overwrite_existing);
    }

    AnswerNextDialog([](TCommonDialog*) { return false; });
    Boxes.Shown.clear();
    Boxes.Answers = {true};
    SimulateClick(w.bPrint, 4, 4);
    ProcessPendingEvents();
    EXPECT_EQ(Boxes.Shown, (std::vector<AnsiString>{"Send to Printer?"})) << "cancelled: no message";
    EXPECT_EQ(Printer()->OutputFileName(), "");
}

// The chart's file dialogs are named for what they do, not after the program.
TEST_F(ChartPrint, TheChartsFileDialogsSayWhatTheyAreFor) {
    TFChartForm w(nullptr);
    ASSERT_TRUE(w.Setup("Cash Flow", data.get(), "Expenses", "Income|Income", "FlowDate"));
    w.ShowLeaf(4);
    w.Show();
    ProcessPendingEvents();
    for (const auto& [link, title] : {std::pair{w.SaveAs, "Save bitmap as"}, std::pair{w.bSaveView, "Save view"},
                                      std::pair{w.LoadViewLink, "Load view"}}) {
        AnsiString shown = "(no dialog)";
        AnswerNextDialog([&shown](TCommonDialog* d) {
            shown = d->Title();
            return false;
        });
        SimulateClick(link, 4, 4);
        ProcessPendingEvents();
        EXPECT_EQ(shown, title);
    }
}

} // namespace
} // namespace data_test
