// The road of a user refunding and checking the books: the program started through its entry with main()'s
// installs on a fresh home makes a diary, invoices a pupil and links an unlinked refund to the invoice from
// Payments > Invoices; with the list filtered to the pupil it opens the balance sheet from the window and
// closes it, the filter still in force. The refund dialog and the prepaid funds question are pictured,
// Tools > Data Analysis refuses a stored query of two statements without touching the expenses, the
// schedule list processes a payment marked excluded without writing it, and a 3D bar chart is pictured.

#include <cstdlib>
#include <string>

#include "app/program_modules.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "foundation/fn_paths.h"
#include "money/balancesheet.h"
#include "money/chartdata.h"
#include "money/chartform.h"
#include "money/invoice.h"
#include "money/invoicefund.h"
#include "money/invoicerefund.h"
#include "money/job.h"
#include "money/schedule.h"
#include "money_road.h"
#include "platform/rtl/files.h"
#include "platform/vcl/dialogs.h"
#include "road_lesson.h"
#include "shell/dlg_input.h"
#include "support/temp_folder.h"

namespace money_test {
namespace {

AnsiString AddInvoice(const AnsiString& pupil, int kind, Currency amount) {
    AnsiString key;
    if (TbInv->AppendWithID(key, true) == 0) return AnsiString();
    TbInv->PupSID->SetAsString(pupil);
    TbInv->DateField->SetAsDateTime(Day(10));
    TbInv->PayKind->SetAsInteger(kind);
    TbInv->Amount->SetAsCurrency(amount);
    TbInv->Rate->SetAsCurrency(Currency(25));
    TbInv->AllocOVU->SetAsInteger(TbOvu->OvuID->AsInteger());
    return TbInv->Post(true) ? key : AnsiString();
}

void Drive(TRoad& road, const std::string&) {
    const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
    const AnsiString invoice = AddInvoice(amy, 1, Currency(100));
    const AnsiString refund = AddInvoice(amy, 4, Currency(-30));
    road.Note("invoice made: " + std::string(invoice.empty() ? "no" : "yes"));

    // Payments > Invoices: the refund's link starts the selection, the invoice is selected; then the list is
    // filtered to Amy and her balance sheet opened and closed from the window.
    AnswerNextModal([&road, invoice, refund, amy](TCustomForm* form) {
        auto* w = dynamic_cast<TFInvoice*>(form);
        if (!w) {
            form->SetModalResult(mrCancel);
            return;
        }
        TbInv->LocateSID(refund);
        w->ShowPage(TFInvoice::pgDetails);
        w->eRefundLinkClick(w->eRefundNum);
        road.Note(std::string("selecting: ") + (w->SelRefundPan->Visible() ? "yes" : "no"));
        TbInv->LocateSID(invoice);
        road.Box(mrOk);
        w->SelRefundOKClick(nullptr);
        w->FilterToPupil(amy);
        const std::string before = std::string(w->Caption()) + (w->bFilterON->Visible() ? " ON " : " off ") +
                                   std::to_string(TbInv->DataSet()->RecordCount());
        AnswerNextModal([&road](TCustomForm* f) {
            auto* sheet = dynamic_cast<TFBalanceSheet*>(f);
            road.Note("balance sheet: " + std::string(sheet ? sheet->Head1->Caption() : f->Caption()) +
                      (sheet && sheet->Modal ? " modal" : " not modal") +
                      (sheet && sheet->bGoto->Enabled() ? " with Go to" : " without Go to"));
            road.Picture("road-refund-balance-sheet", f);
            f->SetModalResult(mrOk);
        });
        w->BalanceSheet->Click();
        const std::string after = std::string(w->Caption()) + (w->bFilterON->Visible() ? " ON " : " off ") +
                                  std::to_string(TbInv->DataSet()->RecordCount());
        road.Note("filter " + std::string(before == after ? "unchanged: " : "changed: ") + after);
        road.Picture("road-refund-invoices", w);
        w->SetModalResult(mrOk);
    });
    road.Click("Invoices1");
    TbInv->ResetView();
    road.Note("linked: " + std::string(TbInv->LocateSID(invoice) ? TbInv->RfndL->AsString() == refund ? "invoice" : "no"
                                                                  : "missing") +
              (TbInv->LocateSID(refund) && TbInv->RfndL->AsString() == invoice ? " refund" : " no"));

    // The refund dialog of the invoice, looked at and cancelled.
    TbInv->LocateSID(invoice);
    Lesson(amy, Day(13), 600, 25);
    Lesson(amy, Day(18), 600, 25);
    TbInv->LocateSID(invoice);
    // Refunded already: the rules ask whether to refund again.
    road.Box(mrYes);
    AnswerNextModal([&road](TCustomForm* f) {
        road.Note("refund dialog: " + std::string(f->Caption()));
        road.Picture("road-refund-dialog", f);
        f->SetModalResult(mrCancel);
    });
    RefundInvoice(Application->MainForm(), invoice);
    ClearTestAnswers();

    // The prepaid funds question for a lesson the invoice's money does not cover.
    {
        TBooking b;
        b.PupSID = amy;
        b.InvSID = invoice;
        b.Charge = Currency(40);
        b.Balance = Currency::FromRaw(125000);
        TFInvoiceFund fund(Application->MainForm(), b);
        fund.Show();
        Application->ProcessMessages();
        road.Note("prepaid funds: " + std::string(fund.rTopUp->Caption()));
        road.Picture("road-refund-prepaid-funds", &fund);
        fund.Hide();
    }

    // Tools > Data Analysis on a stored query of two statements: refused, the expenses untouched.
    AnsiString key;
    TbExp->AppendWithID(key, true);
    TbExp->DateField->SetAsDateTime(Day(5));
    TbExp->Expense->SetAsString("Petrol");
    TbExp->Amount->SetAsCurrency(Currency(12));
    TbExp->Post(true);
    ForceDirectories(PathSQL());
    TStringList sql;
    sql.SetText("SELECT ExpDate AS D, Amount AS A FROM Expenses; DELETE FROM Expenses");
    sql.SaveToFile(PathSQL() + "Two statements.sql");
    AnswerNextDialog([](TCommonDialog* dialog) {
        if (auto* open = dynamic_cast<TOpenDialog*>(dialog)) open->SetFileName(PathSQL() + "Two statements.sql");
        return true;
    });
    road.Box(mrOk);
    road.Click("DataAnalysis1");
    road.Note("expenses after the query: " + std::to_string(CountRecordsWhere("Expenses", "Expense", "'Petrol'")));
    ClearTestAnswers();

    // Tools > "Payments Schedule": a daily expense of 30.00 from the 12th; the 12th marked excluded.
    DM->SchedulesON = true;
    DM->ScheduleOffHere = false;
    AnswerNextModal([](TCustomForm* form) {
        auto* editor = dynamic_cast<TFSchedule*>(form);
        if (!editor || !TbSch->AppendNew(true)) return;
        TbSch->ScheduleName->SetAsString("Rent");
        TbSch->StaDate->SetAsDateTime(Day(12));
        TbSch->Amount->SetAsCurrency(Currency(30));
        TbSch->Post(true);
        editor->ExitClick(nullptr);
    });
    AnswerNextModal([&road](TCustomForm* form) {
        auto* jobs = dynamic_cast<TFJob*>(form);
        if (jobs) {
            road.Note("schedule jobs: " + std::to_string(jobs->Jobs->RecordCount()));
            jobs->Jobs->First();
            jobs->Jobs->Edit();
            jobs->Jobs->Ignore->SetAsBoolean(true);
            jobs->Jobs->Post();
            jobs->BtnOKClick(jobs->bProcess);
            road.Picture("road-refund-schedule-jobs", form);
        }
        form->SetModalResult(mrOk);
    });
    road.Click("PaymentsSchedule1");
    road.Note("rent rows: " + std::to_string(CountRecordsWhere("Expenses", "ScheduleName", "'Rent'")));

    // A 3D bar chart of the expenses.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* chart = dynamic_cast<TFChartForm*>(form);
        road.Note(std::string("chart 3D: ") + (chart && chart->Model.Settings.Value("D3") ? "yes" : "no"));
        form->SetBounds(0, 0, 1021, 563);
        road.Picture("road-refund-3d-bar-chart", form);
        form->SetModalResult(mrOk);
    });
    ShowChart("Expenses", TbExp->DataSet(), "ExpDate", "", "Amount|Amount");
    ClearTestAnswers();
}

TEST(RefundRoadProgram, Runs) {
    TRoad road;
    RunMoneyRoadProgram(road, [&road](const std::string& home) { Drive(road, home); });
}

TEST(RefundRoad, ARefundIsLinkedTheSheetKeepsTheFilterAQueryIsRefusedAndAnExcludedPaymentIsNotWritten) {
    test_support::TTempFolder folder{"tarvelix-refund-road"};
    const std::string home = folder.Path();
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    const auto [ok, all] = LaunchAndReadRoad("RefundRoadProgram.Runs", home);
    ASSERT_TRUE(ok) << all;
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    EXPECT_TRUE(has("diary open: yes")) << all;
    EXPECT_TRUE(has("invoice made: yes")) << all;
    EXPECT_TRUE(has("selecting: yes")) << all;
    EXPECT_TRUE(has("box: Operation successful")) << all;
    EXPECT_TRUE(has("balance sheet: Balance Sheet - Pupil: Amy Pond modal without Go to")) << all;
    // After the link the list shows refund invoices only; filtered to Amy, her one refund.
    EXPECT_TRUE(has("filter unchanged: Invoices - Filter [Pupil: Amy Pond] ON 1")) << all;
    EXPECT_TRUE(has("linked: invoice refund")) << all;
    EXPECT_TRUE(has("refund dialog: Refund")) << all;
    EXPECT_TRUE(has("prepaid funds: Create Top-up Invoice for \xA3" "27.50")) << all;
    EXPECT_NE(all.find("more than one statement"), std::string::npos) << all;
    EXPECT_TRUE(has("expenses after the query: 1")) << all;
    EXPECT_TRUE(has("schedule jobs: 3")) << all;
    EXPECT_TRUE(has("rent rows: 2")) << all;
    EXPECT_TRUE(has("chart 3D: yes")) << all;
    EXPECT_EQ(all.find("unanswered"), std::string::npos) << all;
}

} // namespace
} // namespace money_test
