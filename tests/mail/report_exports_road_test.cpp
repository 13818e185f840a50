// The road of a school exporting its reports: the program started through its entry with main()'s
// installs on a fresh home makes a diary with an instructor, a pupil, her lessons invoiced and paid, an
// expense and a franchise fee; then every report window with a list (Payments > Invoices with the list and
// one invoice, Cash Flow, Expenses, Franchise and Rental; Tools > Pupil's Balance Sheet, the payments
// report and the diary summary; the pupil picker; the filter list) exports to the spreadsheet and the word
// processor. The files are read back by openpyxl and python-docx cell by cell, and the main three through
// LibreOffice.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../money/money_road.h"
#include "../money/road_lesson.h"
#include "face/fcctrl_buttons.h"
#include "foundation/fn_system.h"
#include "mail/dm_mso.h"
#include "mail/exportoffice.h"
#include "money/balancesheet.h"
#include "money/cashflow.h"
#include "money/feessummary.h"
#include "money/invoice.h"
#include "money/invoicenew.h"
#include "money/summary.h"
#include "people/pickpup.h"
#include "people/thelist.h"
#include "platform/rtl/files.h"
#include "shell/dlgbasepay.h"
#include "shell/people_seam.h"
#include "support/office_peer.h"
#include "support/temp_folder.h"

namespace mail_test {
namespace {

using money_test::After;
using money_test::Day;
using money_test::OpenWindow;

// A surname as long as the field takes: with the first name, longer than the pupils list prints.
constexpr const char* kLongSurname = "Whitfield-Montgomery";

// The report of the window to the spreadsheet and to the word processor, both dialogs answered with
// "Export"; the two files are noted under the key.
void ExportBoth(TRoad& road, TFCodePrint* window, const std::string& key) {
    AnswerNextModal([](TCustomForm* f) {
        if (auto* d = dynamic_cast<TFExportExcel*>(f))
            d->BtnOK->Click();
        else
            f->SetModalResult(mrCancel);
    });
    window->OneExcelClick(nullptr);
    road.Note("xlsx " + key + ": " + (MSO ? std::string(ToOSPath(MSO->LastFile)) : std::string()));
    AnswerNextModal([](TCustomForm* f) {
        if (auto* d = dynamic_cast<TFExportWord*>(f))
            d->BtnOK->Click();
        else
            f->SetModalResult(mrCancel);
    });
    window->OneMswordClick(nullptr);
    road.Note("docx " + key + ": " + (MSO ? std::string(ToOSPath(MSO->LastFile)) : std::string()));
    if (PendingModalAnswers() != 0) road.Note("unanswered export of " + key);
    ClearTestAnswers();
}

void Drive(TRoad& road) {
    // The desktop opens nothing here.
    ShellOpenHook = [](const AnsiString&, const AnsiString&) { return 0; };
    TbOvu->Edit(true);
    TbOvu->Name1->SetAsString("Bob");
    TbOvu->Name2->SetAsString("Baker");
    TbOvu->Post(true);
    const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
    // A mobile for the filter list's second column.
    TbPup->LocateSID(amy);
    TbPup->Edit(true);
    TbPup->TelM->SetAsString("07700 900123");
    TbPup->Post(true);
    // A name longer than the print column of the pupils list.
    TbPup->AddPupil("Oliver", kLongSurname);
    TbPup->SelectPupil(amy);
    money_test::Lesson(amy, Day(11), 600, 25);
    money_test::Lesson(amy, Day(12), 600, 20);
    road.Box(mrYes);
    const AnsiString invoice = TFInvoiceNew::CreatePayAsYouGoInvoice(amy, true, Day(13));
    ClearTestAnswers();
    if (!TbInv->LocateSID(invoice) || !TbInv->Edit(true)) road.Note("invoice not made");
    TbInv->Paid->SetAsInteger(1);
    TbInv->PaidDate->SetAsDateTime(Day(14));
    TbInv->Post(true);
    AnsiString key;
    TbExp->AppendWithID(key, true);
    TbExp->DateField->SetAsDateTime(Day(5));
    TbExp->Expense->SetAsString("Petrol");
    TbExp->Amount->SetAsFloat(1234.5);
    TbExp->Post(true);
    TbFra->AppendWithID(key, true);
    TbFra->DateField->SetAsDateTime(Day(3));
    TbFra->OvuID->SetAsInteger(TbOvu->OvuID->AsInteger());
    TbFra->Payment->SetAsString("Franchise");
    TbFra->Amount->SetAsFloat(150);
    TbFra->Post(true);

    // Payments > Invoices: the list, then the invoice.
    AnswerNextModal([&road, invoice](TCustomForm* form) {
        auto* w = dynamic_cast<TFInvoice*>(form);
        if (!w) return form->SetModalResult(mrCancel);
        ExportBoth(road, w, "invoices");
        TbInv->LocateSID(invoice);
        w->ShowPage(TFInvoice::pgDetails);
        ExportBoth(road, w, "invoice");
        w->SetModalResult(mrOk);
    });
    road.Click("Invoices1");

    // Payments > Cash Flow, generated with its options' defaults.
    AnswerNextModal([](TCustomForm* form) {
        if (auto* b = dynamic_cast<TfcButton*>(form->FindComponent("bGenerate"))) b->Click();
    });
    road.Click("CashFlow1");
    if (auto* flow = OpenWindow<TFCashFlow>()) {
        ExportBoth(road, flow, "cashflow");
        flow->Close();
        delete flow;
    }

    // Tools > "Pupil's Balance Sheet" of Amy.
    road.Click("BalanceSheet1");
    if (auto* sheet = OpenWindow<TFBalanceSheet>()) {
        ExportBoth(road, sheet, "balancesheet");
        delete sheet;
    }

    // Tools > the payments report, calculated for every pupil and date.
    AnswerNextModal([&road](TCustomForm* form) {
        if (auto* report = dynamic_cast<TFFeesSummary*>(form)) {
            report->BtnOK->Click();
            ExportBoth(road, report, "payments");
        }
        form->SetModalResult(mrOk);
    });
    road.Click("PupPaySummary1");

    // Tools > "Diary Summary" of March: the pupils' invoices.
    AnswerNextModal([&road](TCustomForm* form) {
        if (auto* summary = dynamic_cast<TFSummary*>(form)) {
            summary->ePeriod->ChangePeriod(TPeriod{Day(1), Day(31)});
            summary->SelectBox(false);
            ExportBoth(road, summary, "summary");
        }
        form->SetModalResult(mrOk);
    });
    road.Click("Summary1");

    // Payments > "Expenses" and "Franchise and Rental".
    for (const char* item : {"Expenses1", "Franchise1"}) {
        AnswerNextModal([&road, item](TCustomForm* form) {
            if (auto* pay = dynamic_cast<TFDlgBasePay*>(form)) ExportBoth(road, pay, item);
            form->SetModalResult(mrOk);
        });
        road.Click(item);
    }

    // The pupil bar's picker.
    AnswerNextModal([&road](TCustomForm* form) {
        if (auto* picker = dynamic_cast<TFPickPUP*>(form)) ExportBoth(road, picker, "picker");
        form->SetModalResult(mrCancel);
    });
    FMain->PupCombo->OnKnopkaClick(FMain->PupCombo);
    ClearTestAnswers();

    // The filter list on its pupils page.
    if (!PeopleNeighbour().TheListForm()) road.Click("ShowFilterList1");
    if (auto* list = dynamic_cast<TFTheList*>(PeopleNeighbour().TheListForm())) {
        list->Folio1->MovePages(2);
        ExportBoth(road, list, "filterlist");
    }
    ShellOpenHook = nullptr;
}

TEST(ReportExportsRoadProgram, Runs) {
    TRoad road;
    money_test::RunMoneyRoadProgram(road, [&road](const std::string&) { Drive(road); });
}

// ---- The test's side ----

// A spreadsheet's cells as openpyxl reads them: the value text and the facts line of each address.
struct TSheet {
    std::map<std::string, std::string> Facts;
    // The value part of a cell ("" when empty).
    std::string Value(const std::string& address) const {
        auto it = Facts.find("cell:" + address);
        return it == Facts.end() ? "" : it->second.substr(0, it->second.find('|'));
    }
    std::string Type(const std::string& address) const {
        auto it = Facts.find("type:" + address);
        return it == Facts.end() ? "" : it->second;
    }
    std::string Format(const std::string& address) const {
        auto it = Facts.find("format:" + address);
        return it == Facts.end() ? "" : it->second;
    }
    // The address of the first cell whose value is exactly the text; "" when none.
    std::string Find(const std::string& text) const {
        for (const auto& [key, value] : Facts)
            if (key.rfind("cell:", 0) == 0 && value.substr(0, value.find('|')) == text) return key.substr(5);
        return "";
    }
};

std::string Column(const std::string& address) { return address.substr(0, address.find_first_of("0123456789")); }
std::string Row(const std::string& address) { return address.substr(address.find_first_of("0123456789")); }
std::string Next(const std::string& column, int by) { return std::string(1, char(column[0] + by)); }

// The cells of the row of the address from column A to the last filled one, each as "type:value".
std::vector<std::string> RowCells(const TSheet& s, const std::string& address) {
    std::vector<std::string> cells;
    const std::string row = Row(address);
    int last = -1;
    for (int c = 0; c < 26; ++c)
        if (!s.Type(std::string(1, char('A' + c)) + row).empty()) last = c;
    for (int c = 0; c <= last; ++c) {
        const std::string a = std::string(1, char('A' + c)) + row;
        cells.push_back(s.Type(a) + ":" + s.Value(a));
    }
    return cells;
}

std::string Joined(const std::vector<std::string>& cells) {
    std::string out;
    for (const std::string& c : cells) out += (out.empty() ? "" : " | ") + c;
    return out;
}

// The paragraph texts of a document, each split at its tabs.
std::vector<std::vector<std::string>> Paragraphs(const std::string& docx) {
    std::vector<std::vector<std::string>> paras;
    for (const std::string& line : test_support::OfficeFactLines(docx)) {
        if (line.rfind("para:", 0) != 0) continue;
        const std::string text = line.substr(line.find('=') + 1, line.find("|align=") - line.find('=') - 1);
        std::vector<std::string> cells;
        size_t start = 0;
        for (size_t tab; (tab = text.find("\\t", start)) != std::string::npos; start = tab + 2)
            cells.push_back(text.substr(start, tab - start));
        cells.push_back(text.substr(start));
        paras.push_back(cells);
    }
    return paras;
}

TEST(ReportExportsRoad, EveryReportWindowExportsOneCellPerColumn) {
    test_support::TTempFolder folder{"tarvelix-exports-road"};
    const std::string home = folder.Path();
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    const auto [ok, all] = LaunchAndReadRoad("ReportExportsRoadProgram.Runs", home);
    EXPECT_TRUE(ok) << all;
    EXPECT_EQ(all.find("unanswered"), std::string::npos) << all;
    EXPECT_EQ(all.find("not made"), std::string::npos) << all;

    // Each report: the key of its files, a text that is one cell of a table row, and whether that row
    // holds money (a number shown with the currency) and a date.
    struct Report {
        const char* key;
        const char* cell;
        bool money, date;
    } reports[] = {
        {"invoices", "Amy Pond", true, true},    {"invoice", "Bob Baker", true, true},
        {"cashflow", "Amy Pond", true, true},    {"balancesheet", "Invoice", true, true},
        {"payments", "Amy Pond", true, true},    {"summary", "Amy Pond", true, false},
        {"Expenses1", "Petrol", true, true},     {"Franchise1", "Franchise", true, true},
        {"picker", "Amy Pond", false, false},    {"filterlist", "Amy Pond", false, false},
    };
    std::vector<std::string> sheets;
    std::vector<std::vector<std::string>> rowsShown;
    for (const Report& r : reports) {
        SCOPED_TRACE(r.key);
        const std::string xlsx = After(all, std::string("xlsx ") + r.key + ": ");
        const std::string docx = After(all, std::string("docx ") + r.key + ": ");
        ASSERT_FALSE(xlsx.empty()) << all;
        ASSERT_FALSE(docx.empty()) << all;
        TSheet sheet{test_support::OfficeFacts(xlsx)};
        // No cell holds what the print pads or separates its columns with.
        for (const auto& [key, value] : sheet.Facts)
            if (key.rfind("cell:", 0) == 0) {
                const std::string v = value.substr(0, value.find('|'));
                EXPECT_EQ(v.find("   "), std::string::npos) << key << "=" << v;
                EXPECT_EQ(v.find('\x1F'), std::string::npos) << key;
                EXPECT_EQ(v.find('\t'), std::string::npos) << key;
            }
        const std::string at = sheet.Find(r.cell);
        ASSERT_FALSE(at.empty()) << "no cell holds exactly " << r.cell;
        const std::vector<std::string> cells = RowCells(sheet, at);
        int filled = 0, money = 0, dates = 0;
        for (int c = 0; c < int(cells.size()); ++c) {
            const std::string a = std::string(1, char('A' + c)) + Row(at);
            filled += sheet.Type(a).empty() ? 0 : 1;
            // openpyxl reads a whole number as an int.
            const bool number = sheet.Type(a) == "float" || sheet.Type(a) == "int";
            money += number && sheet.Format(a).find("\xC2\xA3") != std::string::npos ? 1 : 0;
            dates += sheet.Type(a) == "datetime" ? 1 : 0;
        }
        EXPECT_GE(filled, 2) << Joined(cells);
        EXPECT_EQ(money > 0, r.money) << Joined(cells);
        EXPECT_EQ(dates > 0, r.date) << Joined(cells);
        // The document's row is the same cells between tabs: its texts where the sheet holds texts,
        // the report's own text of each number.
        std::vector<std::string> shown;
        for (const auto& para : Paragraphs(docx))
            if (shown.empty() && std::find(para.begin(), para.end(), std::string(r.cell)) != para.end()) shown = para;
        ASSERT_FALSE(shown.empty()) << "no paragraph holds the cell " << r.cell;
        const int offset = int(std::find(shown.begin(), shown.end(), std::string(r.cell)) - shown.begin()) -
                           (Column(at)[0] - 'A');
        for (int c = 0; c < int(cells.size()); ++c) {
            const std::string a = std::string(1, char('A' + c)) + Row(at);
            const int k = c + offset;
            if (k < 0 || k >= int(shown.size())) continue;
            if (sheet.Type(a) == "str") {
                EXPECT_EQ(shown[size_t(k)], sheet.Value(a)) << a;
            } else if (sheet.Type(a) == "float" || sheet.Type(a) == "int" || sheet.Type(a) == "datetime") {
                EXPECT_FALSE(shown[size_t(k)].empty()) << a;
            }
        }
        // The pupils' lists carry a long name whole in both files, not cut to the print column.
        if (std::string(r.key) == "picker" || std::string(r.key) == "filterlist") {
            const std::string name = std::string("Oliver ") + kLongSurname;
            EXPECT_FALSE(sheet.Find(name).empty()) << "no cell holds " << name;
            bool inDocument = false;
            for (const auto& para : Paragraphs(docx))
                inDocument = inDocument || std::find(para.begin(), para.end(), name) != para.end();
            EXPECT_TRUE(inDocument) << "no paragraph cell holds " << name;
        }
        sheets.push_back(xlsx);
        rowsShown.push_back(shown);
    }

    // LibreOffice shows every column of the invoices, the cash flow and the balance sheet: each text of
    // the row, numbers as the report writes them, is in the PDF.
    const std::vector<std::string> pdfs =
        test_support::LibreOfficePdfTexts({sheets[0], sheets[2], sheets[3]}, std::filesystem::path(home) / "lo");
    const size_t shownOf[] = {0, 2, 3};
    for (size_t i = 0; i < pdfs.size(); ++i) {
        SCOPED_TRACE(reports[shownOf[i]].key);
        ASSERT_FALSE(pdfs[i].empty());
        for (const std::string& text : rowsShown[shownOf[i]])
            if (!text.empty()) EXPECT_NE(pdfs[i].find(text), std::string::npos) << text << "\n" << pdfs[i];
    }
}

} // namespace
} // namespace mail_test
