// The finance road of a new user: the program started through its entry with main()'s installs on a fresh
// home makes a diary, books two lessons for a pupil, invoices them in cash and marks the invoice paid this
// month, records an expense, then opens Payments > Cash Flow, presses "Generate", narrows the statement to
// this month and prints it, and opens Tools > "Pupil's Balance Sheet" and prints that. Both printed
// reports are read back from PDF and every money figure is the one SQLite finds over the diary's rows.

#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_modules.h"
#include "money_road.h"
#include "../data/road_fixture.h"
#include "../shell/outside_tools.h"
#include "data/dm_tabfun.h"
#include "data/dat_sum.h"
#include "face/fcctrl_buttons.h"
#include "face/fcgrid.h"
#include "foundation/fn_money.h"
#include "money/balancesheet.h"
#include "money/cashflow.h"
#include "money/cashflowgenerate.h"
#include "money/chartdata.h"
#include "money/chartform.h"
#include "money/feessummary.h"
#include "money/summary.h"
#include "face/fcedit.h"
#include "platform/rtl/files.h"
#include "foundation/fn_files.h"
#include "money/job.h"
#include "money/pupprogress.h"
#include "money/schedule.h"
#include "money/invoicenew.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/stdctrls.h"
#include "shell/dlgbasepay.h"
#include "shell/dlg_input.h"
#include "shell/main_form.h"
#include "foundation/fn_paths.h"
#include "platform/vcl/dialogs.h"
#include "data/dat_sum.h"
#include "shell/dat_seam.h"
#include "sqlite_copy.h"
#include "road_lesson.h"
#include "support/temp_folder.h"

namespace money_test {
namespace {

// Prints the report window's report to a PDF through the print dialog.
void PrintToPdf(TFCodePrint* window, const std::string& pdf) {
    // Printer() is shared by the whole program, so the output name is set before printing starts
    // and taken off again at the end; otherwise a later report would still carry this PDF's name.
    Printer()->SetOutputFileName(pdf);
    // The answer is queued before OnePrintClick because the print dialog opens inside that call,
    // which does not return until the dialog has closed. Callers may themselves be running inside
    // a modal answer, as the payments report is; the dialog opened on top then takes this newer
    // answer.
    AnswerNextModal([](TCustomForm* f) {
        if (auto* rb = dynamic_cast<TRadioButton*>(f->FindComponent("RbPrinter"))) rb->SetChecked(true);
        if (auto* ok = dynamic_cast<TButton*>(f->FindComponent("BtnOK"))) ok->Click();
    });
    window->OnePrintClick(nullptr);
    Printer()->SetOutputFileName("");
}

// Takes the amount in Currency's raw integer units, not in pounds. The SQLite sums below are
// passed in directly, so no floating-point rounding comes between the summed rows and the printed
// figure.
std::string Money(std::int64_t raw) { return std::string(ValToMoney(Currency::FromRaw(raw))); }

// Fills the window's shipped page template as its HTML output does and keeps the page beside the road's
// home, for the test to read.
void SavePage(TRoad& road, TFCodePrint* window, const std::string& file) {
    AnsiString page, link;
    // A negative result means the template could not be loaded. The note then makes the second
    // test fail on "page template missing", and no page is written, so reading it back would give
    // an empty string as well.
    if (LoadFromFile(PathTemplSet("Pages Set1") + window->ReportFileName(), page) < 0) {
        road.Note("page template missing: " + std::string(window->ReportFileName()));
        return;
    }
    window->FillHtmlTemplate(page, link);
    SaveToFile(AnsiString(file.c_str()), page);
}

void Drive(TRoad& road, const std::string& home) {
    // The owner's name entered here is looked for again in the Franchise and progress pages, which
    // must contain "Bob Baker".
    TbOvu->Edit(true);
    TbOvu->Name1->SetAsString("Bob");
    TbOvu->Name2->SetAsString("Baker");
    TbOvu->Post(true);
    const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
    // No later step of the road chooses a pupil, yet the balance sheet is expected to open with
    // "Pupil: Amy Pond" in its heading.
    TbPup->SelectPupil(amy);
    Lesson(amy, Day(11), 600, 25);
    Lesson(amy, Day(12), 600, 30);
    // This lesson lies after the invoice's date of the 13th and stays without an invoice. It gives
    // the cash flow its lesson income and the balance sheet its cash charge, while the two earlier
    // lessons count through the invoice.
    Lesson(amy, Day(20), 600, 35);
    // The past lessons invoiced in cash and paid today.
    road.Box(mrYes);
    const AnsiString invoice = TFInvoiceNew::CreatePayAsYouGoInvoice(amy, true, Day(13));
    ClearTestAnswers();
    // Edit is tried only once the invoice has been located, since it works on the table's current
    // record.
    if (!TbInv->LocateSID(invoice) || !TbInv->Edit(true)) road.Note("invoice not made");
    // The income query below takes every invoice whose Paid is not 2 and dates it by InvDate, so
    // the paid date set next does not decide which month it falls in.
    TbInv->Paid->SetAsInteger(1);
    TbInv->PaidDate->SetAsDateTime(Day(14));
    TbInv->Post(true);
    // Petrol bought this month and last month.
    for (auto [day, amount] : {std::pair{Day(5), 12.5}, std::pair{EncodeDate(2025, 2, 20), 40.0}}) {
        AnsiString key;
        TbExp->AppendWithID(key, true);
        TbExp->DateField->SetAsDateTime(day);
        TbExp->Expense->SetAsString("Petrol");
        TbExp->Amount->SetAsFloat(amount);
        TbExp->Post(true);
    }

    // What SQLite finds over the same rows: this month's income and expenses as the default options take
    // them (paid cash invoices, lesson charges without invoice, expenses), and the pupil's sheet.
    sqlite3* lite = nullptr;
    // The copy is taken here, before the payments schedule runs. Its three road tax payments of
    // 10.00 would otherwise raise March's expenses from 12.50 to 42.50, while the cash flow
    // printed earlier would still show 12.50.
    sqlite3_open(":memory:", &lite);
    CopyToSqlite(lite, "Invoices", {"SID", "PupSID", "PayKind", "Paid", "Amount", "InvDate"}, "inv");
    CopyToSqlite(lite, "Groups", {"SID", "PupSID", "InvSID", "Charge", "IFee", "LsnDate"}, "grp");
    CopyToSqlite(lite, "Expenses", {"SID", "ExpDate", "Amount"}, "exp");
    // int() drops the time of day, leaving whole day numbers that SQL can compare. BETWEEN
    // includes both ends, so the 1st and the 31st belong to the month.
    const std::string from = std::to_string(int(Day(1))), to = std::to_string(int(Day(31)));
    // The condition on InvSID keeps a lesson from counting twice: an invoiced lesson comes in
    // through its invoice's Amount, and only lessons without an invoice add their own Charge.
    const std::int64_t income =
        SqliteNumber(lite, "select sum(Amount) from inv where Paid <> 2 and InvDate between " + from + " and " + to) +
        SqliteNumber(lite, "select sum(Charge) from grp where InvSID is null and LsnDate between " + from + " and " + to);
    const std::int64_t expenses = SqliteNumber(lite, "select sum(Amount) from exp where ExpDate between " + from + " and " + to);
    // The key is a text, so it is quoted once here for use in the three queries on the pupil.
    // These have no date range, because the sheet covers all of the pupil's rows, unlike the cash
    // flow.
    const std::string pupil = "'" + std::string(amy) + "'";
    const std::int64_t invoiced = SqliteNumber(lite, "select sum(Amount) from inv where PupSID = " + pupil);
    const std::int64_t prepaidCharge =
        SqliteNumber(lite, "select sum(Charge) from grp where PupSID = " + pupil + " and InvSID is not null");
    const std::int64_t cashCharge = SqliteNumber(lite, "select sum(Charge) from grp where PupSID = " + pupil + " and InvSID is null");
    // Neither pupil nor date limits these two sums, to match the payments report, which is
    // calculated for all pupils and dates.
    const std::int64_t charged = SqliteNumber(lite, "select sum(Charge) from grp");
    const std::int64_t paidAtLessons = SqliteNumber(lite, "select sum(IFee) from grp");
    const std::int64_t invoicedThisMonth =
        SqliteNumber(lite, "select sum(Amount) from inv where InvDate between " + from + " and " + to);
    const std::int64_t invoicesThisMonth =
        SqliteNumber(lite, "select count(*) from inv where InvDate between " + from + " and " + to);
    sqlite3_close(lite);
    // The tests find these notes by their label and split the rest at white space, expecting
    // exactly 2, 2, 3 and 5 words. Labels, the order of figures and the single blanks between them
    // must stay in step with the tests.
    road.Note("sqlite payments: " + Money(charged) + " " + Money(paidAtLessons));
    road.Note("sqlite summary: " + std::to_string(invoicesThisMonth) + " " + Money(invoicedThisMonth));
    road.Note("sqlite cash flow: " + Money(income) + " " + Money(expenses) + " " + Money(income - expenses));
    // The cash charge is written twice on purpose: once as the charge and once as the amount
    // outstanding on it. The last figure is the credit, what was invoiced less what the invoiced
    // lessons have used up.
    road.Note("sqlite sheet: " + Money(invoiced) + " " + Money(prepaidCharge) + " " + Money(cashCharge) + " " +
              Money(cashCharge) + " " + Money(invoiced - prepaidCharge));

    // Payments > Cash Flow: the options dialog, "Generate".
    AnswerNextModal([&road](TCustomForm* form) {
        road.Note("dialog: " + std::string(form->Caption()));
        road.Picture("road-cashflow-generate", form);
        if (auto* b = dynamic_cast<TfcButton*>(form->FindComponent("bGenerate"))) b->Click();
    });
    road.Click("CashFlow1");
    auto* flow = OpenWindow<TFCashFlow>();
    road.Note(std::string("cash flow window: ") + (flow ? std::string(flow->Caption()) : "none"));
    // Without the window nothing further can be driven. The "none" just noted makes the first test
    // fail on its expected caption.
    if (!flow) return;
    flow->SetBounds(0, 0, 1024, 560);
    // This month only.
    flow->FlowFilter->Period = TPeriod{Day(1), Day(31)};
    flow->ApplyFilter();
    std::string rows;
    TDataSet* t = flow->Table();
    // The FlowQuery fields show the table's current record, so stepping the table through its rows
    // is what changes the texts read here.
    for (t->First(); !t->Eof(); t->Next())
        rows += std::string(flow->FlowQuery->PayKind->DisplayText()) + " " + std::string(flow->FlowQuery->Income->DisplayText()) +
                std::string(flow->FlowQuery->Expenses->DisplayText()) + " = " + std::string(flow->FlowQuery->Balance->DisplayText()) + "; ";
    road.Note("cash flow rows: " + rows);
    std::string opts;
    // The options, record count and filter text are for diagnosis only: no test compares them, but
    // they appear in the output that a failed check prints.
    for (Byte o : flow->FlowOptions) opts += std::to_string(int(o));
    road.Note("options: " + opts + " unfiltered " + std::to_string(flow->FlowQuery->Table()->RecordCount()) + " where " + std::string(flow->FlowFilter->GetWhere()));
    // This text must equal the third figure of "sqlite cash flow", income less expenses, character
    // for character.
    road.Note("cash flow totals: " + std::string(flow->TotalBalanceText()));
    road.Picture("road-cashflow", flow);
    // Chart: income and expenses by date.
    AnswerNextModal([&road](TCustomForm* form) {
        // If another form turns up, the series text stays empty and the test's comparison fails.
        // The month has three entries (the expense, the invoice and the lesson without one), and
        // both series are expected to hold three values.
        auto* chart = dynamic_cast<TFChartForm*>(form);
        std::string series;
        if (chart)
            for (const TChartSeries& s : chart->Model.Series)
                series += std::string(s.Title) + " " + std::to_string(s.Values.size()) + "; ";
        road.Note("chart: " + series);
        form->SetBounds(0, 0, 1021, 563);
        road.Picture("road-cashflow-chart", form);
        form->SetModalResult(mrOk);
    });
    flow->bChart->Click();
    // Printed after ApplyFilter, so the PDF and the page hold this month's rows only.
    PrintToPdf(flow, home + "cashflow.pdf");
    SavePage(road, flow, home + "page-cashflow.htm");
    flow->Close();
    delete flow;

    // Tools > "Pupil's Balance Sheet".
    road.Click("BalanceSheet1");
    auto* sheet = OpenWindow<TFBalanceSheet>();
    road.Note(std::string("balance sheet: ") + (sheet ? std::string(sheet->Head1->Caption()) : "none"));
    if (!sheet) return;
    road.Note("sheet rows: " + std::to_string(sheet->Sheet->DataSet()->RecordCount()));
    road.Picture("road-balance-sheet", sheet);
    PrintToPdf(sheet, home + "balancesheet.pdf");
    SavePage(road, sheet, home + "page-balancesheet.htm");
    delete sheet;

    // Tools > "Pupil's Payments Calculator" for every pupil and date: Calculate, print, its page.
    AnswerNextModal([&road, home](TCustomForm* form) {
        auto* report = dynamic_cast<TFFeesSummary*>(form);
        road.Note(std::string("payments report: ") + (report ? std::string(report->Head1->Caption()) : "not shown"));
        if (report) {
            // The report has no result until it is calculated, so this click must come before the
            // rows are counted, printed or saved.
            report->BtnOK->Click();
            road.Note("payments report rows: " + std::to_string(report->TB->RecordCount()));
            road.Picture("road-payments-report", form);
            PrintToPdf(report, home + "payments.pdf");
            SavePage(road, report, home + "page-payments.htm");
        }
        // Set outside the check on purpose: a form of another type is closed too, and the road
        // goes on to its next step.
        form->SetModalResult(mrOk);
    });
    road.Click("PupPaySummary1");

    // Tools > "Diary Summary" of this month: the pupils' invoices printed, and their page.
    AnswerNextModal([&road, home](TCustomForm* form) {
        auto* summary = dynamic_cast<TFSummary*>(form);
        road.Note(std::string("summary: ") + (summary ? std::string(summary->Caption()) : "not shown"));
        if (summary) {
            // The summary must cover the same days as the SQLite count and sum of invoices, so its
            // period is set before anything is printed.
            summary->ePeriod->ChangePeriod(TPeriod{Day(1), Day(31)});
            road.Picture("road-summary", form);
            summary->SelectBox(false);
            PrintToPdf(summary, home + "summary.pdf");
            SavePage(road, summary, home + "page-summary.htm");
        }
        form->SetModalResult(mrOk);
    });
    road.Click("Summary1");

    // Payments > "Expenses" and "Franchise and Rental": the lists over the diary's tables.
    for (const char* item : {"Expenses1", "Franchise1"}) {
        AnswerNextModal([&road, item, home](TCustomForm* form) {
            auto* pay = dynamic_cast<TFDlgBasePay*>(form);
            // -1 means that the form, its table or its data set was missing, which differs from an
            // empty list: Franchise and Rental is expected to report 0 rows. Expenses shows 2 here
            // because the schedule has not yet added its own.
            const int rows = pay && pay->PayTable && pay->PayTable->DataSet() ? pay->PayTable->DataSet()->RecordCount() : -1;
            road.Note(std::string("list ") + item + ": " + std::string(form->Caption()) + ", " + std::to_string(rows) + " rows");
            road.Picture(std::string("road-") + item, form);
            if (pay) SavePage(road, pay, home + "page-" + item + ".htm");
            form->SetModalResult(mrOk);
        });
        road.Click(item);
    }

    // Tools > "Payments Schedule": a daily road tax from the 12th; Exit runs the due payments, which the
    // processor writes.
    DM->SchedulesON = true;
    DM->ScheduleOffHere = false;
    // Two answers are queued in the order their windows appear: the first serves the editor, the
    // second the job list that opens when the editor is left.
    AnswerNextModal([&road, home](TCustomForm* form) {
        auto* editor = dynamic_cast<TFSchedule*>(form);
        if (!editor || !TbSch->AppendNew(true)) return;
        TbSch->ScheduleName->SetAsString("Road tax");
        TbSch->StaDate->SetAsDateTime(Day(12));
        TbSch->Amount->SetAsCurrency(Currency(10));
        TbSch->Post(true);
        // The schedule was added straight to the table and not through the editor's own buttons,
        // so the editor is told to refresh its state before the picture is taken.
        editor->UpdateEmptyState();
        editor->UpdateActionStates();
        road.Picture("road-schedules", form);
        SavePage(road, editor, home + "page-schedule.htm");
        // Leaves through the editor's own exit handler, because merely setting a modal result
        // would skip the step that runs the due payments.
        editor->ExitClick(nullptr);
    });
    AnswerNextModal([&road](TCustomForm* form) {
        auto* jobs = dynamic_cast<TFJob*>(form);
        // A daily schedule starting on the 12th is due on the 12th, 13th and 14th, so three jobs
        // are expected; -1 means another form appeared.
        road.Note("schedule jobs: " + std::to_string(jobs ? jobs->Jobs->RecordCount() : -1));
        // The handler is given the process button as its sender, as if that button had been
        // pressed.
        if (jobs) jobs->BtnOKClick(jobs->bProcess);
        road.Picture("road-schedule-jobs", form);
        form->SetModalResult(mrOk);
    });
    road.Click("PaymentsSchedule1");
    // Counts the rows really written to Expenses, which shows that the listed jobs were carried
    // out and not just displayed.
    road.Note("scheduled expenses: " + std::to_string(CountRecordsWhere("Expenses", "ScheduleName", "'Road tax'")));

    // Tools > "Data Analysis" on "Expenses by Month.sql" for this year.
    AnswerNextDialog([](TCommonDialog* dialog) {
        if (auto* open = dynamic_cast<TOpenDialog*>(dialog)) open->SetFileName(PathSQL() + "Expenses by Month.sql");
        return true;
    });
    AnswerNextModal([](TCustomForm* form) {
        if (auto* input = dynamic_cast<TFInput*>(form)) input->Edit1->SetText("2025");
        form->SetModalResult(mrOk);
    });
    AnswerNextModal([&road](TCustomForm* form) {
        auto* chart = dynamic_cast<TFChartData*>(form);
        std::string series;
        if (chart)
            for (const TChartSeries& s : chart->Model.Series) {
                series += std::string(s.Title) + ":";
                // Rounding to whole pence gives a text that can be compared exactly. February's
                // 40.00 becomes 4000, and March's 12.50 plus three times 10.00 becomes 4250, which
                // needs the schedule to have run first.
                for (double v : s.Values) series += " " + std::to_string(std::llround(v * 100));
            }
        road.Note("data analysis: " + std::string(chart ? chart->Head1->Caption() : AnsiString("none")) + "; " + series);
        form->SetBounds(0, 0, 1021, 563);
        road.Picture("road-data-analysis", form);
        form->SetModalResult(mrOk);
    });
    road.Click("DataAnalysis1");

    // Tools > "Pupil's Progress Report" for Amy.
    AnswerNextModal([&road, home](TCustomForm* form) {
        auto* report = dynamic_cast<TFPupProgress*>(form);
        road.Note("progress rows: " + std::to_string(report ? report->LoT->RecordCount() : -1));
        if (report) SavePage(road, report, home + "page-progress.htm");
        road.Picture("road-progress-report", form);
        form->SetModalResult(mrOk);
    });
    if (auto* item = dynamic_cast<TMenuItem*>(FMain->FindComponent("ProgressReport1"))) item->Click();
    // Lets window messages still waiting be handled before the check below decides whether the
    // report appeared.
    Application->ProcessMessages();
    // An answer still pending means that no modal window took it. The words "not shown" matter, as
    // the first test rejects them anywhere in the output.
    if (PendingModalAnswers() != 0) road.Note("progress report not shown");
    ClearTestAnswers();
}

// The two FinanceRoad tests launch this one by its full name, each with its own home folder, and
// read back its notes and files. Renaming it means changing the name in both.
TEST(FinanceRoadProgram, Runs) {
    TRoad road;
    RunMoneyRoadProgram(road, [&road](const std::string& home) { Drive(road, home); });
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    // Reading with >> skips runs of white space, so no empty words arise and the tests can rely on
    // the word count.
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The money texts as pdftotext writes them (UTF-8 pound sign).
std::string Utf8(std::string money) {
    // Expects the pound sign as the single byte A3 and replaces the first one only. A text already
    // in UTF-8 must not be passed in: its C2 A3 would become C2 C2 A3. A text without the sign
    // comes back unchanged.
    const std::size_t at = money.find('\xA3');
    if (at != std::string::npos) money.replace(at, 1, "\xC2\xA3");
    return money;
}

TEST(FinanceRoad, CashFlowAndBalanceSheetArePrintedWithSQLitesFigures) {
    test_support::TTempFolder folder{"tarvelix-finance-road"};
    const std::string home = folder.Path();
    // The unnamed stream is destroyed at the end of this statement, so the settings are written
    // and the file closed before the program starts. The path is joined without a separator, so
    // home must already end in one.
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    const auto [ok, all] = LaunchAndReadRoad("FinanceRoadProgram.Runs", home);
    ASSERT_TRUE(ok) << all;
    EXPECT_NE(all.find("dialog: Generate Cash Flow\n"), std::string::npos) << all;
    EXPECT_NE(all.find("cash flow window: Cash Flow\n"), std::string::npos) << all;
    EXPECT_NE(all.find("balance sheet: Balance Sheet - Pupil: Amy Pond\n"), std::string::npos) << all;
    EXPECT_NE(all.find("list Expenses1: Expenses, 2 rows\n"), std::string::npos) << all;
    EXPECT_NE(all.find("list Franchise1: Franchise and Rental, 0 rows\n"), std::string::npos) << all;
    EXPECT_NE(all.find("schedule jobs: 3\n"), std::string::npos) << all;
    EXPECT_NE(all.find("scheduled expenses: 3\n"), std::string::npos) << all;
    // March's expenses: petrol 12.50 and three days of road tax.
    EXPECT_NE(all.find("data analysis: Expenses by Month - Year: 2025; Expenses: 4000 4250\n"), std::string::npos) << all;
    EXPECT_NE(all.find("progress rows: 3\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("not shown"), std::string::npos) << all;

    // The statement: this month's paid invoice, the lesson without invoice and the expense, with the
    // running balance; the totals are SQLite's.
    const std::vector<std::string> flow = Words(After(all, "sqlite cash flow: "));
    ASSERT_EQ(flow.size(), 3u) << all;
    // Both texts are notes of the same program with the same pound sign, so they are compared as
    // they are; only the PDF's text needs Utf8.
    EXPECT_EQ(After(all, "cash flow totals: "), flow[2]) << all;
    EXPECT_NE(After(all, "cash flow rows: ").find("Cash Invoice"), std::string::npos) << all;
    EXPECT_EQ(After(all, "chart: "), "Income 3; Expenses 3; ") << all;
    const std::string flowPdf = RunTool("pdftotext -layout '" + home + "cashflow.pdf' -");
    for (const std::string& figure : flow) EXPECT_NE(flowPdf.find(Utf8(figure)), std::string::npos) << figure << "\n" << flowPdf;
    EXPECT_NE(flowPdf.find("Totals:"), std::string::npos) << flowPdf;

    // The sheet: invoiced, prepaid charge, cash charge, its outstanding amount and the prepaid credit.
    const std::vector<std::string> sheet = Words(After(all, "sqlite sheet: "));
    ASSERT_EQ(sheet.size(), 5u) << all;
    const std::string sheetPdf = RunTool("pdftotext -layout '" + home + "balancesheet.pdf' -");
    for (const std::string& figure : sheet) EXPECT_NE(sheetPdf.find(Utf8(figure)), std::string::npos) << figure << "\n" << sheetPdf;
    for (const char* label : {"Total Charge:", "Outstanding:", "Credit:"})
        EXPECT_NE(sheetPdf.find(label), std::string::npos) << label << "\n" << sheetPdf;
}

// The money texts as the shipped page templates write them.
std::string Html(std::string money) {
    // Texts without the A3 byte pass through unchanged, so names such as "Amy Pond" can go through
    // here too, and converting a figure twice does no harm.
    const std::size_t at = money.find('\xA3');
    if (at != std::string::npos) money.replace(at, 1, "&pound;");
    return money;
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened gives an empty string, not an error, so callers must check for
    // that. Binary mode keeps the bytes as they were written.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FinanceRoad, PaymentsReportAndSummaryPrintSQLitesFiguresAndEveryReportFillsItsPage) {
    test_support::TTempFolder folder{"tarvelix-finance-pages"};
    const std::string home = folder.Path();
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    // Runs the whole road again in a folder of its own, so this test does not depend on the other
    // having run first.
    const auto [ok, all] = LaunchAndReadRoad("FinanceRoadProgram.Runs", home);
    ASSERT_TRUE(ok) << all;
    EXPECT_NE(all.find("payments report: Payments Calculator: All Pupils\n"), std::string::npos) << all;
    EXPECT_NE(all.find("payments report rows: 3\n"), std::string::npos) << all;
    EXPECT_NE(all.find("summary: Summary\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("page template missing"), std::string::npos) << all;

    // Every lesson's charge and payment, totalled as SQLite sums them.
    const std::vector<std::string> payments = Words(After(all, "sqlite payments: "));
    ASSERT_EQ(payments.size(), 2u) << all;
    const std::string paymentsPdf = RunTool("pdftotext -layout '" + home + "payments.pdf' -");
    for (const std::string& figure : payments)
        EXPECT_NE(paymentsPdf.find(Utf8(figure)), std::string::npos) << figure << "\n" << paymentsPdf;
    for (const char* label : {"Charge", "Paid", "Amy Pond"})
        EXPECT_NE(paymentsPdf.find(label), std::string::npos) << label << "\n" << paymentsPdf;

    // This month's invoices: their number and sum.
    const std::vector<std::string> summary = Words(After(all, "sqlite summary: "));
    ASSERT_EQ(summary.size(), 2u) << all;
    const std::string summaryPdf = RunTool("pdftotext -layout '" + home + "summary.pdf' -");
    EXPECT_NE(summaryPdf.find("Pupils' Invoices Summary"), std::string::npos) << summaryPdf;
    // The first word is the number of invoices; the second is their sum, which is the figure
    // looked for.
    EXPECT_NE(summaryPdf.find(Utf8(summary[1])), std::string::npos) << summary[1] << "\n" << summaryPdf;
    EXPECT_NE(summaryPdf.find("Amy Pond"), std::string::npos) << summaryPdf;

    // Each report's shipped page: its rows and totals filled, no data placeholder left over.
    const std::vector<std::string> flow = Words(After(all, "sqlite cash flow: "));
    ASSERT_EQ(flow.size(), 3u) << all;
    const std::vector<std::string> sheet = Words(After(all, "sqlite sheet: "));
    ASSERT_EQ(sheet.size(), 5u) << all;
    // Each page is paired with texts that only filled-in data can supply. The file names must
    // match those that Drive passes to SavePage, where the two list pages take theirs from the
    // menu item.
    const struct {
        const char* File;
        std::vector<std::string> Figures;
    } pages[] = {{"page-cashflow.htm", {flow[0], flow[1], flow[2]}},
                 {"page-balancesheet.htm", {sheet[1], sheet[2], "Amy Pond"}},
                 {"page-payments.htm", {"All Pupils", "Amy Pond"}},
                 {"page-summary.htm", {summary[1], "Amy Pond"}},
                 {"page-Expenses1.htm", {"Petrol"}},
                 {"page-Franchise1.htm", {"Bob Baker"}},
                 {"page-progress.htm", {"Bob Baker"}},
                 {"page-schedule.htm", {"Road tax", Html(std::string(ValToMoney(Currency(10))))}}};
    // Matches a bracketed name with an optional plus sign before it and an optional colon part
    // after it, such as [Name], [+Total] or [Date:x]. Brackets that start with a digit or hold a
    // blank before any colon, such as [1] or [see below], are left alone as ordinary text.
    const std::regex leftover(R"(\[\+?[A-Za-z][A-Za-z0-9]*(:[^\]]*)?\])");
    for (const auto& page : pages) {
        // The page is kept in a variable because the match result points into this string and is
        // read again for the failure message.
        const std::string html = ReadFile(home + page.File);
        // Stops the test at the first empty page, since the checks that follow would say nothing
        // useful about it.
        ASSERT_FALSE(html.empty()) << page.File;
        for (const std::string& figure : page.Figures)
            EXPECT_NE(html.find(Html(figure)), std::string::npos) << page.File << ": " << figure << "\n" << html;
        std::smatch m;
        EXPECT_FALSE(std::regex_search(html, m, leftover)) << page.File << ": " << m.str() << "\n" << html;
        EXPECT_NE(html.find("</table>"), std::string::npos) << page.File;
    }
}

} // namespace
} // namespace money_test
