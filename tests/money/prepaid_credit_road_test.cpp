// The road of a user who sells a pupil prepaid lessons and books against them in the same run: the program
// started through its entry with main()'s installs; F6 makes a prepaid invoice of 10 hours (£300.00) for
// the pupil, the invoices window that follows is unlocked and the invoice set Paid; then a block of three
// lessons on Mondays and Wednesdays, starting two days before the invoice's date, is planned from a double
// click on a free cell, previewed and booked. The preview shows the credit, the rows from the invoice's
// date on are prepaid, and the booked lessons use the invoice. The run is a child
// process that writes what it saw.

#include <cstdlib>
#include <string>

#include "../data/road_fixture.h"
#include "data/dm_common.h"
#include "data/dm_tabfun.h"
#include "diary/blockbook.h"
#include "diary/blockbookpreview.h"
#include "diary/diary.h"
#include "face/fcctrl_buttons.h"
#include "face/fcedit_combo.h"
#include "face/fcedit_db.h"
#include "foundation/fn_money.h"
#include "money/invoice.h"
#include "money/invoicenew.h"
#include "money_road.h"
#include "data/dat_sum.h"
#include "platform/dataset/client_dataset.h"
#include "platform/vcl/stdctrls.h"
#include "road_lesson.h"
#include "support/temp_folder.h"
#include "typing.h"

namespace money_test {
namespace {

// The pupil's invoice as stored: kind, paid status, amount and the money its lessons use.
std::string Stored(const AnsiString& key) {
    if (key.empty() || !TbInv->LocateSID(key)) return "none";
    return "kind " + std::to_string(TbInv->PayKind->AsInteger()) + " " + std::string(TbInv->Paid->DisplayText()) +
           " amount " + std::string(TbInv->Amount->DisplayText()) + " used " +
           std::string(ValToMoney(TbInv->MoneyUsed(key)));
}

void PreviewRows(TRoad& road, TFBlockBookPreview* p, const std::string& step) {
    for (p->LoT->First(); !p->LoT->Eof(); p->LoT->Next())
        road.Note(step + " row: " + std::string(p->LsnDate->DisplayText()) + " " + std::string(p->PayKind->DisplayText()) +
                  " " + std::string(p->Charge->DisplayText()) + " invoice " +
                  (p->PPInvSID->AsString().empty() ? "none" : "yes") +
                  (p->BookedLsnSID->AsString().empty() ? "" : " booked"));
    p->LoT->First();
    road.Note(step + " credit: " + std::string(p->LabCreditBefore->Caption()) + " after " +
              std::string(p->LabCreditAfter->Caption()));
}

void Drive(TRoad& road) {
    TbOvu->Edit(true);
    TbOvu->Name1->SetAsString("Bob");
    TbOvu->Name2->SetAsString("Baker");
    TbOvu->WkDays->SetAsInteger(0x1F);
    TbOvu->Post(true);
    TbOvu->ReselectInstructor();
    const AnsiString cal = TbPup->AddPupil("Cal", "Reed");
    TbPup->LocateSID(cal);
    TbPup->Edit(true);
    TbPup->MRate->SetAsCurrency(Currency(30));
    TbPup->WRate->SetAsCurrency(Currency(30));
    TbPup->Post(true);
    TbPup->SelectPupil(cal);
    auto* grid = dynamic_cast<TDiary*>(FMain->Diary);
    grid->ResetDate(Day(12));
    grid->SetVertScrollPos(0);
    ProcessPendingEvents();

    // F6: the prepaid page, 10 hours typed, Create; the invoices window follows on the new invoice.
    AnsiString invoice;
    AnswerNextModal([&road, &invoice](TCustomForm* form) {
        auto* d = dynamic_cast<TFInvoiceNew*>(form);
        road.Note("new invoice: " + std::string(d ? d->Caption() : form->Name()));
        if (!d) return form->SetModalResult(mrCancel);
        d->SetPage(TFInvoiceNew::pgPrepaid);
        TypeInto(d->PHours, "10:00");
        SimulateKey(d->PHours, VK_TAB);
        road.Note("total due: " + std::string(d->PTotalDue->Caption2()));
        road.Box(mrOk);
        // The invoices window: unlocked from its lock menu, the status picked from its list, Exit.
        AnswerNextModal([&road](TCustomForm* f) {
            auto* w = dynamic_cast<TFInvoice*>(f);
            road.Note("invoices: " + std::string(w ? w->Caption() : f->Name()));
            if (!w) return f->SetModalResult(mrCancel);
            ProcessPendingEvents();
            AnswerNextPopup("Unlock Invoices");
            SimulateClick(w->bLock, 4, 4);
            road.Note(std::string("unlocked: ") + (w->DetailsLocked() ? "no" : "yes"));
            w->ePaid->SetFocus();
            SimulateKey(w->ePaid, VK_DOWN);
            ProcessPendingEvents();
            road.Note("status shown: " + std::string(w->ePaid->Text()));
            SimulateClick(w->BtnOK, 4, 4);
        });
        SimulateClick(d->BtnOK, 4, 4);
        invoice = d->ResultKey;
    });
    grid->SetFocus();
    SimulateKey(grid, VK_F6);
    if (PendingModalAnswers() != 0) road.Note("unanswered after F6");
    ClearTestAnswers();
    road.Note("invoice: " + Stored(invoice));

    // A double click on Wednesday 12 March at 10:00 opens Block Booking: Monday and Wednesday, 3 lessons,
    // Preview.
    AnswerNextModal([&road](TCustomForm* form) {
        auto* d = dynamic_cast<TFBlockBook*>(form);
        road.Note("block booking: " + std::string(d ? d->Caption() : form->Name()));
        if (!d) return form->SetModalResult(mrCancel);
        ProcessPendingEvents();
        d->LSelectAllClick(false);
        SimulateClick(d->Days[0], 4, 4);
        SimulateClick(d->Days[2], 4, 4);
        TypeInto(d->eLsnCount, "3");
        SimulateClick(d->BtnPreview, 4, 4);
    });
    const TRect cell = grid->GetCellCoord((600 - grid->CurStart()) / grid->TimeInterval(), int(Day(12) - grid->WeekStart()));
    SimulateDblClick(grid->PaintBox, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    if (PendingModalAnswers() != 0) road.Note("unanswered block booking");
    ClearTestAnswers();
    auto* p = dynamic_cast<TFBlockBookPreview*>(FMain->FindComponent("FBlockBookPreview"));
    road.Note(std::string("preview: ") + (p ? std::string(p->Caption()) : "none"));
    if (!p) return;
    ProcessPendingEvents();
    PreviewRows(road, p, "planned");
    AnswerNextModalWith(mrOk);
    SimulateClick(p->lBookAll, 4, 4);
    ProcessPendingEvents();
    ClearTestAnswers();
    PreviewRows(road, p, "booked");
    road.Note("after booking: " + Stored(invoice));
    int prepaid = 0;
    TDataSet* groups = TbGrp->DataSet();
    TDataSet* lessons = TbLsn->DataSet();
    for (lessons->First(); !lessons->Eof(); lessons->Next())
        for (groups->First(); !groups->Eof(); groups->Next())
            if (TbGrp->PupSID->AsString() == cal && TbGrp->InvSID->AsString() == invoice) ++prepaid;
    road.Note("lessons on the invoice: " + std::to_string(prepaid));
    p->Close();
    ProcessPendingEvents();
}

TEST(PrepaidCreditRoadProgram, Runs) {
    TRoad road;
    RunMoneyRoadProgram(road, [&road](const std::string&) { Drive(road); });
}

TEST(PrepaidCreditRoad, AnInvoiceMadeAndPaidInThisRunPaysTheBlockBookedNext) {
    test_support::TTempFolder folder{"tarvelix-prepaid-credit-road"};
    const std::string home = folder.Path();
    std::ofstream(home + "local.ini") << "[sntp]\r\nauto=0\r\n";
    const auto [ok, all] = LaunchAndReadRoad("PrepaidCreditRoadProgram.Runs", home);
    EXPECT_TRUE(ok) << all;
    auto has = [&](const std::string& line) { return all.find(line + "\n") != std::string::npos; };
    const std::string p300 = "\xA3" "300.00", p30 = "\xA3" "30.00";
    EXPECT_TRUE(has("diary open: yes")) << all;
    EXPECT_TRUE(has("new invoice: New Invoice")) << all;
    EXPECT_TRUE(has("total due: " + p300)) << all;
    EXPECT_TRUE(has("box: Create Invoice?")) << all;
    EXPECT_TRUE(has("invoices: Invoices")) << all;
    EXPECT_TRUE(has("unlocked: yes")) << all;
    EXPECT_TRUE(has("status shown: Paid")) << all;
    EXPECT_TRUE(has("invoice: kind 1 Paid amount " + p300 + " used \xA3" "0.00")) << all;
    EXPECT_TRUE(has("block booking: Block Booking")) << all;
    EXPECT_TRUE(has("preview: Lessons List")) << all;
    // Wednesday 12th is before the invoice's date (Friday 14th): cash; the Monday and Wednesday after are
    // paid from the invoice.
    for (const char* step : {"planned", "booked"}) {
        const std::string booked = std::string(step) == "booked" ? " booked" : "";
        EXPECT_TRUE(has(std::string(step) + " row: 12 Mar 2025 Cash " + p30 + " invoice none" + booked)) << all;
        EXPECT_TRUE(has(std::string(step) + " row: 17 Mar 2025 Prepaid " + p30 + " invoice yes" + booked)) << all;
        EXPECT_TRUE(has(std::string(step) + " row: 19 Mar 2025 Prepaid " + p30 + " invoice yes" + booked)) << all;
    }
    EXPECT_TRUE(has("planned credit: " + p300 + " after \xA3" "240.00")) << all;
    EXPECT_TRUE(has("booked credit: \xA3" "240.00 after \xA3" "240.00")) << all;
    EXPECT_TRUE(has("after booking: kind 1 Paid amount " + p300 + " used \xA3" "60.00")) << all;
    EXPECT_TRUE(has("lessons on the invoice: 2")) << all;
    EXPECT_TRUE(all.find("unanswered") == std::string::npos) << all;
    EXPECT_TRUE(all.find("unexpected form") == std::string::npos) << all;
}

} // namespace
} // namespace money_test
