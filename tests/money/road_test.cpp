// The road of a user invoicing a lesson: the program started through its entry with main()'s installs on a
// fresh home makes a diary, books a lesson, creates a cash invoice for it from the lesson menu, and opens
// Payments > Invoices: the invoice is listed with its lesson, the column menus and a saved filter narrow
// the list, "Paid" stamps today, and the details print to a PDF that is read back. A pay-as-you-go
// invoice links exactly the lessons it charges. The run is a child process that writes what it saw.

#include <cstdlib>
#include <string>
#include <vector>

#include "app/program_modules.h"
#include "money_road.h"
#include "../data/road_fixture.h"
#include "../shell/outside_tools.h"
#include "data/dm_tabfun.h"
#include "data/druid.h"
#include "diary/diary.h"
#include "face/fcctrl_buttons.h"
#include "face/fcgrid.h"
#include "diary/diary_neighbour.h"
#include "mail/exporthtml.h"
#include "money/invoice.h"
#include "money/invoicenew.h"
#include "net/net_modules.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/stdctrls.h"
#include "shell/monoprint.h"
#include "road_lesson.h"
#include "typing.h"
#include "support/temp_folder.h"

namespace money_test {
namespace {

int Rows(TDataSet* ds) {
    int n = 0;
    for (ds->First(); !ds->Eof(); ds->Next()) ++n;
    ds->First();
    return n;
}

void Drive(TRoad& road, const std::string& home) {
    TbOvu->Edit(true);
    TbOvu->Name1->SetAsString("Bob");
    TbOvu->Name2->SetAsString("Baker");
    TbOvu->Post(true);
    const AnsiString amy = TbPup->AddPupil("Amy", "Pond");
    TbPup->LocateSID(amy);
    TbPup->Edit(true);
    TbPup->Addr->SetAsString("12 Mill Lane");
    TbPup->Town->SetAsString("Ashford");
    TbPup->Post(true);
    TbPup->SelectPupil(amy);
    const AnsiString ben = TbPup->AddPupil("Ben", "Bell");
    TbPup->SelectPupil(amy);
    Lesson(amy, Day(12), 600, 25);
    Lesson(amy, Day(13), 600, 30);
    auto* grid = dynamic_cast<TDiary*>(FMain->Diary);
    grid->ResetDate(Day(12));
    grid->SetVertScrollPos(0);
    ProcessPendingEvents();

    // The Wednesday lesson selected; Bookings > "Create cash invoice for selected lesson", confirmed.
    const TRect cell = grid->GetCellCoord((600 - grid->CurStart()) / grid->TimeInterval(), int(Day(12) - grid->WeekStart()));
    SimulateClick(grid->PaintBox, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    road.Box(mrOk);
    road.Click("InvoiceThis1");

    // Payments > Invoices.
    AnswerNextModal([&road, home, amy](TCustomForm* form) {
        auto* w = dynamic_cast<TFInvoice*>(form);
        road.Note("invoices window: " + std::string(w ? w->Caption() : "none"));
        if (!w) {
            form->SetModalResult(mrCancel);
            return;
        }
        TDataSet* invoices = TbInv->DataSet();
        road.Note("listed: " + std::to_string(Rows(invoices)) + " " + std::string(TbInv->PupName->DisplayText()) + " " +
                  std::string(TbInv->Amount->DisplayText()) + " " + std::string(w->KindCaption()));
        road.Note("lessons: " + std::to_string(Rows(DuGIN->DataSet())) + " " +
                  std::string(DuGIN->DataSet()->FieldByName("OvuName")->DisplayText()) + " " +
                  std::string(DuGIN->DataSet()->FieldByName("Charge")->DisplayText()));
        road.Picture("road-invoices-list", w);

        // The "Invoice Type" column's menu: refunds only (none: the offer to clear all is declined), then
        // the filter cleared.
        road.Box(mrCancel);
        AnswerNextPopup("Refund");
        money_test::ClickTitle(w->GridInv, 4);
        road.Note("refunds only: " + std::to_string(Rows(invoices)) + " " + (w->bFilterON->Visible() ? "Filter ON" : "Filter off"));
        AnswerNextPopup("Clear this filter");
        money_test::ClickTitle(w->GridInv, 4);
        // A saved filter: Amy's invoices of a cash kind, saved, cleared and loaded from the button's menu.
        w->Filter->PupilSID = amy;
        w->Filter->SetCash(true);
        w->Filter->Save("Amy cash");
        w->ClearAllFilters();
        AnswerNextPopup("Amy cash");
        w->bFilterOff->Click();
        road.Note("saved filter: " + std::to_string(Rows(invoices)) + " " + std::string(w->Caption()));

        // Details, unlocked: "Paid status" set to Unpaid, then Paid stamps today.
        w->ShowPage(TFInvoice::pgDetails);
        w->UnlockInvoices1Click(nullptr);
        w->ePaidComboValueSet(0);
        road.Note(std::string("unpaid date: ") + (TbInv->PaidDate->IsNull() ? "none" : "set"));
        w->ePaidComboValueSet(1);
        road.Note("paid on: " + std::string(FormatDateTime("yyyy-mm-dd", TbInv->PaidDate->AsDateTime())) + " " +
                  std::string(TbInv->Paid->DisplayText()));
        road.Note("amount left: " + std::string(w->eAmountLeft->Caption()));
        road.Picture("road-invoices-details", w);

        // The details printed to a PDF.
        Printer()->SetOutputFileName(home + "invoice.pdf");
        AnswerNextModal([](TCustomForm* f) {
            if (auto* rb = dynamic_cast<TRadioButton*>(f->FindComponent("RbPrinter"))) rb->SetChecked(true);
            if (auto* ok = dynamic_cast<TButton*>(f->FindComponent("BtnOK"))) ok->Click();
        });
        w->OnePrintClick(nullptr);
        Printer()->SetOutputFileName("");
        w->SetModalResult(mrOk);
    });
    road.Click("Invoices1");

    // A pay-as-you-go invoice for Ben's two past lessons.
    Lesson(ben, Day(10), 900, 20);
    Lesson(ben, Day(11), 900, 20);
    road.Box(mrYes);
    const AnsiString key = TFInvoiceNew::CreatePayAsYouGoInvoice(ben, true, Day(12));
    ClearTestAnswers();
    road.Note("pay as you go: " + std::string(key.empty() ? "none" : "made") + " links " +
              std::to_string(CountRecordsWhere("Groups", "InvSID", "'" + key + "'")) + " amount " +
              std::string(TbInv->LocateSID(key) ? TbInv->Amount->DisplayText() : AnsiString()));
}

TEST(InvoiceRoadProgram, Runs) {
    TRoad road;
    RunMoneyRoadProgram(road, [&road](const std::string& home) { Drive(road, home); });
}

TEST(InvoiceRoad, ALessonIsInvoicedListedFilteredPaidAndPrinted) {
    test_support::TTempFolder folder{"tarvelix-invoice-road"};
    const std::string home = folder.Path();
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    const auto [ok, all] = LaunchAndReadRoad("InvoiceRoadProgram.Runs", home);
    EXPECT_TRUE(ok) << all;
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    EXPECT_TRUE(has("diary open: yes")) << all;
    EXPECT_TRUE(has("box: Create a Cash Invoice for the selected lesson?")) << all;
    EXPECT_TRUE(has("invoices window: Invoices")) << all;
    EXPECT_TRUE(has("listed: 1 Amy Pond \xA3" "25.00 Cash   (payment directly to instructor)")) << all;
    EXPECT_TRUE(has("lessons: 1 Bob Baker \xA3" "25.00")) << all;
    EXPECT_TRUE(has("refunds only: 0 Filter ON")) << all;
    EXPECT_TRUE(has("saved filter: 1 Invoices - Filter [Pupil: Amy Pond]")) << all;
    EXPECT_TRUE(has("unpaid date: none")) << all;
    EXPECT_TRUE(has("paid on: 2025-03-14 Paid")) << all;
    EXPECT_TRUE(has("amount left: \xA3" "0.00")) << all;
    EXPECT_TRUE(has("pay as you go: made links 2 amount \xA3" "40.00")) << all;

    const std::string pdf = RunTool("pdftotext -layout '" + home + "invoice.pdf' -");
    for (const char* part : {"Invoice To:", "Amy Pond", "12 Mill Lane", "Ashford", "Invoice No.", "Amount", "25.00",
                             "Totals:"})
        EXPECT_NE(pdf.find(part), std::string::npos) << part << "\n" << pdf;
}

} // namespace
} // namespace money_test
