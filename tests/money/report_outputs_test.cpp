// What the money reports hand out, made as a user makes them (the window's keys, the export dialogs
// answered with their buttons) and read back from the files: a balance sheet names its pupil in its print
// and its documents, whose files never take another pupil's name; each summary's page has its own file;
// the cash flow report has only the shown columns with single rules, whole titles and a lined-up balance;
// the progress report's spreadsheet holds dates as dates, no dash cells, and the total hours.

#include <filesystem>
#include <map>
#include <algorithm>
#include <cstring>
#include <set>
#include <tuple>

#include "data/lessons_fixture.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcgrid.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_settings.h"
#include "foundation/fn_system.h"
#include "face/fcedit.h"
#include "mail/expohtml.h"
#include "mail/exporthtml.h"
#include "mail/exportoffice.h"
#include "mail/templsets.h"
#include "money/balancesheet.h"
#include "money/cashflow.h"
#include "money/feessummary.h"
#include "money/pupprogress.h"
#include "money/summary.h"
#include "platform/rtl/files.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"
#include "shell/codeprint.h"
#include "shell/main_form.h"
#include "shell/export_seam.h"
#include "shell/prnstr.h"
#include "support/office_peer.h"

namespace data_test {
namespace {

// The print dialog as the user answers it: Print, and the report it is handed is kept.
struct TKeptPrint : TMonoPrintRun {
    std::vector<std::string>* Heads;
    std::vector<std::string>* Bodies;
    TKeptPrint(std::vector<std::string>* heads, std::vector<std::string>* bodies) : Heads(heads), Bodies(bodies) {}
    TMonoModalResult ExecutePrint() override { return mmrPrint; }
    TMonoModalResult ExecutePrint(TStrings& head, TStrings& body, TMonoModalResult) override {
        Heads->push_back(std::string(head.Count() ? head.Strings(0) : AnsiString()));
        Bodies->push_back(std::string(body.Text()));
        return mmrCancel;
    }
};

class ReportOutputs : public TLessonsTest {
protected:
    void SetUp() override {
        TLessonsTest::SetUp();
        InstallExportHtml();
        RegisterTemplateSets();
        WriteMissingTemplateSets();
        ShellOpenHook = [this](const AnsiString&, const AnsiString& file) {
            opened.push_back(std::string(file));
            return 0;
        };
        MakeMonoPrintRun = [this](TFCodePrint*, TExpoGroup*, TReportInfo*, const AnsiString&) {
            return std::make_unique<TKeptPrint>(&heads, &bodies);
        };
    }
    void TearDown() override {
        ClearTestAnswers();
        MakeMonoPrintRun = nullptr;
        ShellOpenHook = nullptr;
        InstallExportNeighbour(nullptr);
        TLessonsTest::TearDown();
    }
    // The window's key for the spreadsheet (Ctrl+Q) or the document (Ctrl+W), the export dialog answered
    // with "Export"; the file written.
    std::string Export(TForm* w, bool sheet) {
        AnswerNextModal([sheet](TCustomForm* f) {
            if (sheet) {
                if (auto* d = dynamic_cast<TFExportExcel*>(f)) return d->BtnOK->Click();
            } else if (auto* d = dynamic_cast<TFExportWord*>(f)) {
                return d->BtnOK->Click();
            }
            f->SetModalResult(mrCancel);
        });
        opened.clear();
        SimulateKey(w, sheet ? 'Q' : 'W', ssCtrl);
        ProcessPendingEvents();
        return opened.empty() ? std::string() : ToOSPath(AnsiString(opened.back()));
    }
    std::vector<std::string> opened, heads, bodies;
};

TEST_F(ReportOutputs, ABalanceSheetNamesItsPupilAndItsFilesNeverReplaceAnotherPupils) {
    SetAPLO(OverwritePrevExport, true);
    AddInvoice(Amy, 0, EncodeDate(2024, 6, 3), Currency(30));
    AddInvoice(Ben, 0, EncodeDate(2024, 6, 4), Currency(45));
    std::set<std::string> files;
    for (const auto& [pupil, name] : {std::pair{Amy, std::string("Amy Pond")}, std::pair{Ben, std::string("Ben Bell")}}) {
        TFBalanceSheet w(nullptr, 0, pupil);
        w.Show();
        ProcessPendingEvents();
        const std::string title = "Balance Sheet - Pupil: " + name;
        heads.clear();
        SimulateKey(&w, 'P', ssCtrl);
        ProcessPendingEvents();
        ASSERT_EQ(heads.size(), 1u) << name;
        EXPECT_EQ(heads[0], title);

        const std::string xlsx = Export(&w, true);
        ASSERT_FALSE(xlsx.empty()) << name;
        EXPECT_EQ(std::filesystem::path(xlsx).filename(), "Balance Sheet - Pupil " + name + ".xlsx");
        EXPECT_EQ(test_support::OfficeFacts(xlsx)["cell:A1"].substr(0, title.size() + 1), title + "|");
        const std::string docx = Export(&w, false);
        ASSERT_FALSE(docx.empty()) << name;
        EXPECT_EQ(std::filesystem::path(docx).filename(), "Balance Sheet - Pupil " + name + ".docx");
        const auto lines = test_support::OfficeFactLines(docx);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2].substr(0, 7 + title.size() + 1), "para:0=" + title + "|") << lines[2];
        files.insert(xlsx);
        files.insert(docx);
    }
    EXPECT_EQ(files.size(), 4u);
    for (const std::string& f : files) EXPECT_TRUE(std::filesystem::exists(f)) << f;
    SetAPLO(OverwritePrevExport, false);
}

// Both summaries' pages, made through the page generator of each box's "Generate HTML Page" link, lie
// side by side under their own names.
TEST_F(ReportOutputs, EachSummaryHasItsOwnPage) {
    SetAPLO(OverwritePrevExport, true);
    AddInvoice(Amy, 0, EncodeDate(2024, 1, 3), Currency(30));
    AnsiString key;
    ASSERT_NE(TbFra->AppendWithID(key, true), 0);
    TbFra->OvuID->SetAsInteger(7);
    TbFra->DateField->SetAsDateTime(EncodeDate(2024, 1, 5));
    TbFra->Payment->SetAsString("Franchise");
    TbFra->Amount->SetAsCurrency(Currency(60));
    ASSERT_TRUE(TbFra->Post(true));
    TFSummary w(nullptr);
    w.ePeriod->ChangePeriod(TPeriod{EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 31)});
    w.Show();
    ProcessPendingEvents();
    std::vector<std::string> pages;
    for (TfcLink* link : {w.OvuLinks[1], w.PupLinks[1]}) {
        AnswerNextModal([](TCustomForm* f) {
            auto* d = dynamic_cast<TFExpoHtml*>(f);
            if (!d) return f->SetModalResult(mrCancel);
            dynamic_cast<TButton*>(d->FindComponent("GenerateHTMLtempl"))->Click();
            d->CancelBtn->Click();
        });
        opened.clear();
        SimulateClick(link, 5, 5);
        ProcessPendingEvents();
        ASSERT_FALSE(opened.empty()) << link->Name();
        pages.push_back(ToOSPath(AnsiString(opened.back())));
    }
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(std::filesystem::path(pages[0]).filename(), "Instructors Franchise Summary.htm");
    EXPECT_EQ(std::filesystem::path(pages[1]).filename(), "Pupils Invoices Summary.htm");
    for (const std::string& p : pages) EXPECT_TRUE(std::filesystem::exists(p)) << p;
    SetAPLO(OverwritePrevExport, false);
}

// The cash flow as the window opens ("Reset" columns: Date, Pupil, Payment Type, Income, Expenses, Balance,
// the others hidden): the print has one rule between columns, nothing of the hidden ones, and its balance
// total ends where the balances above it end; the spreadsheet has the six columns side by side, each
// titled in one cell.
TEST_F(ReportOutputs, TheCashFlowReportHasItsShownColumnsOnly) {
    for (const auto& [pupil, day, amount] : {std::tuple{Amy, 1, 100}, std::tuple{Ben, 3, 30}}) {
        const AnsiString key = AddInvoice(pupil, 0, EncodeDate(2024, 6, Word(day)), Currency(amount));
        TbInv->LocateSID(key);
        TbInv->Edit(true);
        TbInv->Paid->SetAsInteger(1);
        TbInv->Post(true);
    }
    AnsiString key;
    ASSERT_NE(TbExp->AppendWithID(key, true), 0);
    TbExp->DateField->SetAsDateTime(EncodeDate(2024, 6, 4));
    TbExp->Expense->SetAsString("Petrol");
    TbExp->Amount->SetAsCurrency(Currency(50));
    ASSERT_TRUE(TbExp->Post(true));
    TFCashFlow w(nullptr, TCashFlowOptions{1, 0, 0, 1, 0, 0, 0, 1, 0});
    w.Show();
    ProcessPendingEvents();

    heads.clear();
    bodies.clear();
    SimulateKey(&w, 'P', ssCtrl);
    ProcessPendingEvents();
    ASSERT_EQ(bodies.size(), 1u);
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; at < bodies[0].size(); at = nl + 1) {
        nl = bodies[0].find_first_of("\r\n", at);
        if (nl == std::string::npos) nl = bodies[0].size();
        if (nl > at) lines.push_back(bodies[0].substr(at, nl - at));
    }
    std::string total, lastRow;
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find("||"), std::string::npos) << l;
        EXPECT_EQ(l.find("| |"), std::string::npos) << l;
        if (l.rfind("Totals:", 0) == 0) total = l;
        else if (l.find("Petrol") != std::string::npos || l.find("Ben Bell") != std::string::npos) lastRow = l;
    }
    ASSERT_FALSE(total.empty()) << bodies[0];
    ASSERT_FALSE(lastRow.empty()) << bodies[0];
    auto trimmed = [](std::string t) { return t.substr(0, t.find_last_not_of(' ') + 1); };
    EXPECT_EQ(trimmed(total).size(), trimmed(lastRow).size()) << "\n" << lastRow << "\n" << total;
    EXPECT_EQ(std::count(lastRow.begin(), lastRow.end(), '|'), 5) << lastRow;
    EXPECT_NE(total.find(std::string(ValToMoney(Currency(80)))), std::string::npos) << total;

    const std::string xlsx = Export(&w, true);
    ASSERT_FALSE(xlsx.empty());
    auto facts = test_support::OfficeFacts(xlsx);
    int titleRow = 0;
    for (const auto& [k, v] : facts)
        if (k.rfind("cell:", 0) == 0 && v.rfind("Payment Type|", 0) == 0) titleRow = std::stoi(k.substr(6));
    ASSERT_GT(titleRow, 0) << "a title cell \"Payment Type\"";
    const std::string row = std::to_string(titleRow);
    const char* titles[] = {"Date", "Pupil", "Payment Type", "Income", "Expenses", "Balance"};
    for (int c = 0; c < 6; ++c) {
        const std::string cell = std::string(1, char('A' + c)) + row;
        EXPECT_EQ(facts["cell:" + cell].substr(0, std::strlen(titles[c]) + 1), std::string(titles[c]) + "|") << cell;
    }
    EXPECT_EQ(facts.count("cell:G" + row), 0u);
    EXPECT_EQ(facts.count("cell:A" + std::to_string(titleRow + 1)), 0u) << "no second title row: " << facts["cell:A" + std::to_string(titleRow + 1)];
}

// The progress report's spreadsheet: each lesson's date a date, its time and duration as hours, no cell
// of rule characters, and the total hours the window's sum bar shows.
TEST_F(ReportOutputs, TheProgressReportSpreadsheetHoldsValuesAndTheTotalHours) {
    ASSERT_FALSE(Book(Amy, 540).empty());
    ASSERT_FALSE(Book(Amy, 660, 90).empty());
    ProgressReportRequest = Amy + "|";
    TFPupProgress w(nullptr);
    w.BuildReport();
    w.Show();
    ProcessPendingEvents();
    const std::string xlsx = Export(&w, true);
    ProgressReportRequest.clear();
    ASSERT_FALSE(xlsx.empty());
    const auto facts = test_support::OfficeFacts(xlsx);
    int dates = 0;
    bool totalHours = false;
    for (const auto& [k, v] : facts) {
        if (k.rfind("cell:", 0) != 0) continue;
        EXPECT_EQ(v.find("\xE2\x80\x94"), std::string::npos) << k << " holds a rule: " << v;
        const std::string cell = k.substr(5);
        if (v.rfind("Date:|", 0) == 0) {
            const std::string next = std::string(1, char(cell[0] + 1)) + cell.substr(1);
            EXPECT_EQ(facts.count("type:" + next) ? facts.at("type:" + next) : "", "datetime") << next;
            ++dates;
        }
        if (v.rfind("Total Hours:|", 0) == 0) {
            totalHours = true;
            const std::string next = std::string(1, char(cell[0] + 1)) + cell.substr(1);
            EXPECT_EQ(facts.count("cell:" + next) ? facts.at("cell:" + next).substr(0, 8) : "", "2:30:00|") << next;
        }
    }
    EXPECT_EQ(dates, 2);
    EXPECT_TRUE(totalHours);
}

// The payments report offers no choice of records, so its print and its documents always say the period
// they cover: "Applied Period: " with the period, or "All Records".
TEST_F(ReportOutputs, ThePaymentsReportSaysItsPeriodInItsPrintAndDocuments) {
    SetAPLO(OverwritePrevExport, true);
    for (const TDateTime day : {EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 31), EncodeDate(2024, 4, 2)}) {
        const AnsiString lesson = Book(Amy, 600, 60, day);
        ASSERT_FALSE(lesson.empty());
    }
    const TPeriod march{EncodeDate(2024, 3, 1), EncodeDate(2024, 3, 31)};
    for (const bool period : {true, false}) {
        SCOPED_TRACE(period ? "March" : "all dates");
        TFFeesSummary w(nullptr, "", "");
        if (period) {
            w.ReportPeriod = march;
            w.ShowTitle();
        }
        w.Show();
        ProcessPendingEvents();
        const std::string line =
            "Applied Period: " + std::string(period ? PeriodToStr(march, dfSmall) : AnsiString("All Records"));
        bodies.clear();
        SimulateKey(&w, 'P', ssCtrl);
        ProcessPendingEvents();
        ASSERT_EQ(bodies.size(), 1u);
        EXPECT_NE(bodies[0].find(line), std::string::npos) << bodies[0];
        EXPECT_EQ(w.TB->RecordCount(), period ? 2 : 3);

        const std::string xlsx = Export(&w, true);
        ASSERT_FALSE(xlsx.empty());
        bool inSheet = false;
        for (const auto& [key, value] : test_support::OfficeFacts(xlsx))
            inSheet = inSheet || (key.rfind("cell:", 0) == 0 && value.rfind(line + "|", 0) == 0);
        EXPECT_TRUE(inSheet) << "no cell holds " << line;
        const std::string docx = Export(&w, false);
        ASSERT_FALSE(docx.empty());
        bool inDocument = false;
        for (const std::string& l : test_support::OfficeFactLines(docx)) inDocument = inDocument || l.find("=" + line + "|") != std::string::npos;
        EXPECT_TRUE(inDocument) << "no paragraph holds " << line;
    }
}

} // namespace
} // namespace data_test
