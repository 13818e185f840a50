// The road of a user making invoices with Payments > New Invoice in the program started through its entry
// with main()'s installs: a pay-as-you-go cash invoice of exactly the uninvoiced lessons, a prepaid
// invoice with the discount applied, a holding invoice of a typed amount on a driving school's diary and a
// top-up invoice, each then shown in the invoices window. The run is a child process that writes what it
// saw.

#include <cstdlib>
#include <string>

#include "app/program_modules.h"
#include "money_road.h"
#include "../data/road_fixture.h"
#include "data/dm_common.h"
#include "data/dm_tabfun.h"
#include "diary/diary.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "foundation/fn_install.h"
#include "face/fcedit_db.h"
#include "typing.h"
#include "money/invoice.h"
#include "money/invoicefund.h"
#include "money/invoicerefund.h"
#include "foundation/fn_money.h"
#include "shell/dlg_parts.h"
#include "money/invoicenew.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/stdctrls.h"
#include "road_lesson.h"
#include "support/temp_folder.h"

namespace money_test {
namespace {

// Drive walks through the payments menu and notes what it sees as lines of text, which the last
// test compares with the expected ones. The dialogs are modal, so an answer is queued before the
// click that opens its window, and NewInvoiceStep does this for a single new invoice. Invoice
// turns a key into such a line, giving "none" for an empty or unknown key, and leaves TbInv on
// that row. The steps build on each other: rates, discounts, the last payment method and the
// invoices made earlier carry over, so their order matters.
std::string Invoice(const AnsiString& key) {
    if (key.empty() || !TbInv->LocateSID(key)) return "none";
    return "kind " + std::to_string(TbInv->PayKind->AsInteger()) + " hours " + std::to_string(TbInv->Hours->AsInteger()) +
           " rate " + std::string(TbInv->Rate->DisplayText()) + " amount " + std::string(TbInv->Amount->DisplayText()) +
           " method " + std::string(TbInv->PayMethod->AsString());
}

// Payments > New Invoice for the current pupil: set fills the dialog on its page, the boxes that follow are
// answered in order, and the invoices window that shows the new invoice is noted and closed.
void NewInvoiceStep(TRoad& road, const std::string& step, int page, std::function<void(TFInvoiceNew&)> set,
                    std::vector<TModalResult> boxes) {
    // This only queues the handler; it runs later, inside the menu click that follows the call.
    // Step, page, set and boxes are therefore captured by copy, while road outlives the whole
    // drive.
    AnswerNextModal([&road, step, page, set, boxes](TCustomForm* form) {
        auto* d = dynamic_cast<TFInvoiceNew*>(form);
        road.Note(step + " dialog: " + std::string(d ? d->Caption() : form->Name()));
        // A different window is named in the report and cancelled, so that the run goes on and the
        // comparison shows what came up instead.
        if (!d) {
            form->SetModalResult(mrCancel);
            return;
        }
        // The page comes first, because set works on the controls of that page.
        d->SetPage(page);
        set(*d);
        road.Picture("road-" + step, d);
        for (TModalResult r : boxes) road.Box(r);
        // Queued from inside the dialog's own handler, since the OK click below opens the invoices
        // window before it returns. The "shown" line therefore stands before the "made" line in
        // the report.
        AnswerNextModal([&road, step](TCustomForm* w) {
            auto* invoices = dynamic_cast<TFInvoice*>(w);
            road.Note(step + " shown: " + (invoices ? Invoice(TbInv->SIDField->AsString()) : std::string(w->Name())));
            w->SetModalResult(mrCancel);
        });
        d->BtnOK->Click();
        road.Note(step + " made: " + Invoice(d->ResultKey));
        // If OK was refused, the dialog would stay open and hold up the run, so it is cancelled
        // here.
        if (d->ModalResult() != mrOk) d->SetModalResult(mrCancel);
    });
}

void Drive(TRoad& road) {
    TbOvu->Edit(true);
    TbOvu->Name1->SetAsString("Bob");
    TbOvu->Name2->SetAsString("Baker");
    TbOvu->Post(true);
    const AnsiString cal = TbPup->AddPupil("Cal", "Reed");
    TbPup->LocateSID(cal);
    TbPup->Edit(true);
    // The hourly rate behind the later figures for this pupil: 20.00 before any discount.
    TbPup->MRate->SetAsCurrency(Currency(20));
    TbPup->Post(true);
    TbPup->SelectPupil(cal);
    // Two past lessons and one already invoiced lesson; only the two are gathered.
    Lesson(cal, Day(10), 600, 25);
    // The two open lessons are charged 25 and 30, so the cash invoice comes to 55.00 for 120
    // minutes, which is 27.50 an hour.
    Lesson(cal, Day(11), 600, 30);
    const AnsiString invoiced = Lesson(cal, Day(12), 600, 40);
    if (TbLsn->LocateSID(invoiced) && TbGrp->Edit(true)) {
        // A filled invoice key is what marks the lesson as invoiced. Were its 40 gathered too, the
        // total would be 95.00 for three lessons.
        TbGrp->InvSID->SetAsString("X-OLD");
        TbGrp->Post(true);
    }
    auto* grid = dynamic_cast<TDiary*>(FMain->Diary);
    grid->ResetDate(Day(12));
    ProcessPendingEvents();

    // The dialog is taken as it opens. OK answers "Create Invoice?" and Yes the question that
    // gives the number of lessons and the total.
    NewInvoiceStep(road, "new-cash", TFInvoiceNew::pgCash, [](TFInvoiceNew&) {}, {mrOk, mrYes});
    road.Click("NewInvoice1");

    // The discount list as the default rates editor saves it: 2.00 off per hour from 10 hours.
    TStringList discounts;
    // Minutes on the left, money off per hour on the right. Ten hours are 600 minutes, so the rate
    // falls from 20 to 18 and the prepaid invoice comes to 180.00.
    discounts.Add("600=2");
    if (Discount_Lesn) Discount_Lesn->LoadFromList(discounts);
    NewInvoiceStep(road, "new-prepaid", TFInvoiceNew::pgPrepaid, [](TFInvoiceNew& d) {
        money_test::TypeInto(d.PHours, "10:00");
        // A click toggles the option, so its state is looked at first.
        if (!d.PApplyDiscount->Selected()) d.PApplyDiscount->Click();
    }, {mrOk});
    road.Click("NewInvoice1");

    // The role is changed only for the holding invoice and put back after it, so that the later
    // steps run as an instructor's again.
    Installation.Role = irSchool;
    NewInvoiceStep(road, "new-holding", TFInvoiceNew::pgPrepaid, [](TFInvoiceNew& d) {
        d.ePrepaidType->SetItemIndex(1);
        if (d.PApplyDiscount->Selected()) d.PApplyDiscount->Click();
        // Turns the calculated amount off so that a total can be typed. The hours stay as the
        // dialog offers them, 600 minutes in the report, and 205 over 10 hours gives the rate of
        // 20.50.
        d.PCalculatedAmount->Click();
        money_test::TypeInto(d.PTotalAmountLive, "205");
        d.ePayMethod->SetText("Cheque");
    }, {mrOk});
    road.Click("NewInvoice1");
    Installation.Role = irInstructor;

    // The payment method chosen last is offered again.
    NewInvoiceStep(road, "new-topup", TFInvoiceNew::pgTopup, [](TFInvoiceNew& d) { money_test::TypeInto(d.eTopup, "45.50"); },
                   {mrOk});
    // A top-up has an amount but no typed hours; they follow from the rate. 45.50 at 20 an hour is
    // 136.5 minutes, reported as 137.
    road.Click("NewInvoice1");

    // Dee prepays half an hour, then an hour's lesson is booked: the funds question offers a top-up.
    const AnsiString dee = TbPup->AddPupil("Dee", "Hart");
    TbPup->LocateSID(dee);
    TbPup->Edit(true);
    TbPup->MRate->SetAsCurrency(Currency(20));
    TbPup->Post(true);
    TbPup->SelectPupil(dee);
    NewInvoiceStep(road, "new-dee", TFInvoiceNew::pgPrepaid, [](TFInvoiceNew& d) {
        if (d.PApplyDiscount->Selected()) d.PApplyDiscount->Click();
        if (!d.PCalculatedAmount->Selected()) d.PCalculatedAmount->Click();
        // Half an hour at 20 leaves 10.00 prepaid, too little for the lesson booked next.
        money_test::TypeInto(d.PHours, "00:30");
    }, {mrOk});
    road.Click("NewInvoice1");
    // Queued before the booking, because the funds question comes up while Lesson is still
    // running.
    AnswerNextModal([&road](TCustomForm* f) {
        auto* fund = dynamic_cast<TFInvoiceFund*>(f);
        road.Note("funds: " + std::string(fund ? fund->Head1->Caption() : f->Name()));
        if (!fund) {
            f->SetModalResult(mrCancel);
            return;
        }
        road.Note("funds choice: " + std::string(fund->rTopUp->Caption()));
        road.Picture("road-invoice-fund", fund);
        // OK is pressed on the choice the dialog opens with. The lesson costs 20 and 10.00 is
        // prepaid, so the top-up offered is the missing 10.00.
        fund->BtnOKClick(nullptr);
    });
    const AnsiString lesson = Lesson(dee, Day(14), 900, 20);
    road.Note("booked: " + std::string(lesson.empty() ? "no" : "yes"));
    int topups = 0;
    TDataSet* ds = TbInv->DataSet();
    // A filter or range left on the table could hide invoices from the count, so both are removed
    // and the pupil is compared row by row.
    TbInv->ClearFilterAndRange();
    for (ds->First(); !ds->Eof(); ds->Next())
        if (TbInv->PupSID->AsString() == dee && TbInv->PayKind->AsInteger() == 3) {
            ++topups;
            // Invoice locates by key in the very table being walked. It is the current row's key,
            // so the position stays put and Next carries on from there.
            road.Note("dee top-up: " + Invoice(TbInv->SIDField->AsString()));
        }
    road.Note("dee top-ups: " + std::to_string(topups));
    // Drops answers nobody used, so they can't reach the windows of the next part.
    ClearTestAnswers();

    // Payments > Invoices: Cal's prepaid invoice refunded in full, the details unlocked and locked again,
    // and the holding invoice deleted.
    TbPup->SelectPupil(cal);
    AnsiString prepaid, holding;
    // The two keys are captured by reference because the handler finds them and the code after the
    // click needs them.
    AnswerNextModal([&road, cal, &prepaid, &holding](TCustomForm* form) {
        auto* w = dynamic_cast<TFInvoice*>(form);
        road.Note("invoices: " + std::string(w ? w->Caption() : form->Name()));
        if (!w) {
            form->SetModalResult(mrCancel);
            return;
        }
        TDataSet* ds = TbInv->DataSet();
        for (ds->First(); !ds->Eof(); ds->Next()) {
            if (TbInv->PupSID->AsString() != cal) continue;
            // Cal has one invoice of each kind by now, so the kind alone identifies the prepaid
            // (1) and the holding one (2).
            if (TbInv->PayKind->AsInteger() == 1) prepaid = TbInv->SIDField->AsString();
            if (TbInv->PayKind->AsInteger() == 2) holding = TbInv->SIDField->AsString();
        }
        // The walk ends past the last row, and the page and the refund work on the current row, so
        // the table is moved back first.
        TbInv->LocateSID(prepaid);
        w->ShowPage(TFInvoice::pgDetails);
        // It captures only road, since it runs after the enclosing handler has returned and that
        // handler's locals are gone.
        AnswerNextModal([&road](TCustomForm* f) {
            auto* refund = dynamic_cast<TFInvoiceRefund*>(f);
            road.Note("refund dialog: " + std::string(refund ? refund->Head1->Caption() : f->Name()));
            if (!refund) {
                f->SetModalResult(mrCancel);
                return;
            }
            refund->TotalRefund->Click();
            Currency amount;
            // ReadAmount fills amount and returns whether the box's content was accepted; a full
            // refund of the prepaid invoice reads 180.00.
            road.Note("refund amount: " + (refund->ReadAmount(amount) ? std::string(ValToMoney(amount)) : std::string("refused")));
            road.Picture("road-invoice-refund", refund);
            road.Box(mrOk);
            refund->BtnOKClick(nullptr);
        });
        // Refund closes the window; the refund dialog opens after it.
        w->bRefundClick(nullptr);
        road.Note("closed for refund: " + std::to_string(w->ModalResult()));
    });
    road.Click("Invoices1");
    road.Note("refunded: " + std::string(TbInv->LocateSID(prepaid) ? TbInv->RfndA->DisplayText() : AnsiString()) +
              " linked " + (TbInv->RfndL->AsString().empty() ? "no" : "yes"));

    AnswerNextModal([&road, prepaid, holding](TCustomForm* form) {
        auto* w = dynamic_cast<TFInvoice*>(form);
        if (!w) {
            form->SetModalResult(mrCancel);
            return;
        }
        // The window opens anew, so the table is placed on the refunded invoice before its details
        // are shown.
        TbInv->LocateSID(prepaid);
        w->ShowPage(TFInvoice::pgDetails);
        road.Note("amount due: " + std::string(w->eAmountDue->Caption()));
        road.Picture("road-invoice-refunded", w);
        w->UnlockInvoices1Click(nullptr);
        road.Note(std::string("unlocked: ") + (w->DetailsLocked() ? "no" : "yes"));
        w->Lockrecords1Click(nullptr);
        // DeleteRecord takes the current row, so moving to the holding invoice here keeps the
        // refunded one from being deleted.
        TbInv->LocateSID(holding);
        // Two boxes are answered on the way; the message that the invoice was deleted is among
        // those the report must hold.
        road.Box(mrOk);
        road.Box(mrOk);
        w->DeleteRecord();
        road.Note("holding left: " + std::to_string(CountRecordsWhere("Invoices", "SID", "'" + holding + "'")));
        w->SetModalResult(mrOk);
    });
    road.Click("Invoices1");
}

TEST(NewInvoiceRoadProgram, Runs) {
    TRoad road;
    RunMoneyRoadProgram(road, [&road](const std::string&) { Drive(road); });
}

TEST(NewInvoiceRoad, PaymentsNewInvoiceMakesEachKind) {
    test_support::TTempFolder folder{"tarvelix-newinvoice-road"};
    const std::string home = folder.Path();
    // Written into the home before the launch, so the child finds the setting when it starts.
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    const auto [ok, all] = LaunchAndReadRoad("NewInvoiceRoadProgram.Runs", home);
    EXPECT_TRUE(ok) << all;
    // The line break is part of the search, so the expected text must run to the end of its line:
    // "dee top-ups: 1" doesn't match a count of 10. The start is not tied to the beginning of a
    // line.
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    EXPECT_TRUE(has("diary open: yes")) << all;
    EXPECT_TRUE(has("new-cash dialog: New Invoice")) << all;
    EXPECT_TRUE(has("box: Create Invoice?")) << all;
    EXPECT_TRUE(has("box: 2 lesson(s) found for total amount of \xA3" "55.00 Would you like to create an invoice?")) << all;
    EXPECT_TRUE(has("new-cash made: kind 0 hours 120 rate \xA3" "27.50 amount \xA3" "55.00 method Cash")) << all;
    EXPECT_TRUE(has("new-cash shown: kind 0 hours 120 rate \xA3" "27.50 amount \xA3" "55.00 method Cash")) << all;
    EXPECT_TRUE(has("new-prepaid made: kind 1 hours 600 rate \xA3" "18.00 amount \xA3" "180.00 method Cash")) << all;
    EXPECT_TRUE(has("new-holding made: kind 2 hours 600 rate \xA3" "20.50 amount \xA3" "205.00 method Cheque")) << all;
    EXPECT_TRUE(has("new-topup made: kind 3 hours 137 rate \xA3" "20.00 amount \xA3" "45.50 method Cheque")) << all;
    EXPECT_TRUE(has("new-dee made: kind 1 hours 30 rate \xA3" "20.00 amount \xA3" "10.00 method Cheque")) << all;
    EXPECT_TRUE(has("funds: There are not enough funds left in prepaid lessons for pupil: Dee Hart")) << all;
    EXPECT_TRUE(has("funds choice: Create Top-up Invoice for \xA3" "10.00")) << all;
    EXPECT_TRUE(has("booked: yes")) << all;
    EXPECT_TRUE(has("dee top-ups: 1")) << all;
    EXPECT_TRUE(has("invoices: Invoices")) << all;
    EXPECT_TRUE(has("refund amount: \xA3" "180.00")) << all;
    EXPECT_TRUE(has("box: Refund has been successfully created")) << all;
    EXPECT_TRUE(has("closed for refund: 10")) << all;
    EXPECT_TRUE(has("refunded: \xA3" "180.00 linked yes")) << all;
    EXPECT_TRUE(has("unlocked: yes")) << all;
    EXPECT_TRUE(has("box: The invoice has been successfully deleted")) << all;
    EXPECT_TRUE(has("holding left: 0")) << all;
    // Looks for the word anywhere in the report, so one window or box that came up without a
    // queued answer fails the test.
    EXPECT_TRUE(all.find("unanswered") == std::string::npos) << all;
}

} // namespace
} // namespace money_test
