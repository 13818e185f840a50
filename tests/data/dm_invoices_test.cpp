// The invoice operations on a real diary: the prepaid money that pays a booking (which invoice, the
// price, the balance, the funds dialog's choices), top-ups, refunds written with their link or not at
// all, cash invoices and their refusals, the lesson menu's invoice and refund commands, a pupil's totals.

#include "data/dm_common.h"
#include "data/druid.h"
#include "face/pops.h"
#include "foundation/fn_install.h"
#include "lessons_fixture.h"
#include "shell/money_seam.h"

namespace data_test {
namespace {

// The funds dialog and the refund dialog as scripted answers.
class TScriptedMoney : public TMoneyNeighbour {
public:
    // Stands in for the funds dialog: it notes the balance the booking carried when asked, names
    // the payment method and returns Choice. In the cases below, 1 asks for a holding invoice, 2
    // for a top-up, 3 ignores the shortfall and 4 makes the rest complimentary.
    int AskFundPayment(TBooking& booking, AnsiString& method) override {
        ++Asked;
        AskedBalance = booking.Balance;
        method = "Cheque";
        // The complimentary answer lowers the charge to what is left, in the caller's own booking:
        // with 20 in hand, a lesson of 25 is charged 20.
        if (Choice == 4) booking.Charge = booking.Balance;
        return Choice;
    }
    // Reports success but writes no refund, so the invoice still counts as not refunded until a
    // test calls CreateRefund itself.
    bool RefundInvoice(TComponent*, const AnsiString& key) override {
        Refunded.push_back(key);
        return true;
    }
    void ShowInvoice(const AnsiString& key) override { Shown.push_back(key); }
    int Choice = 3;
    int Asked = 0;
    Currency AskedBalance;
    std::vector<AnsiString> Refunded, Shown;
};

class Invoices : public TLessonsTest {
protected:
    void SetUp() override {
        TLessonsTest::SetUp();
        // The neighbour is a plain pointer to a member of this fixture, so TearDown has to take it
        // back before the fixture is destroyed.
        InstallMoneyNeighbour(&Money);
        // Both rates are equal, so the expected test fee of 60 does not depend on the weekday of
        // the lesson.
        RatesManu->Defaults[rkTestMidweek] = Currency(60);
        RatesManu->Defaults[rkTestWeekend] = Currency(60);
    }
    void TearDown() override {
        InstallMoneyNeighbour(nullptr);
        // The case table switches this option on; it is put back so that a later test does not
        // start with it.
        SetAPLO(BackdateInvoice1, false);
        TLessonsTest::TearDown();
    }
    // A pupil row that has used money of the invoice: a lesson of Ben paid from it.
    void UseMoney(const AnsiString& invoice, Currency amount) {
        // Each call books an hour earlier than the last, at 1140, 1080, 1020 and so on, so no two
        // of these lessons start together. The invoice may belong to another pupil: the cases
        // below expect its use to be counted by the invoice key on the row, not by whose row it
        // is.
        const AnsiString lesson = Book(Ben, 1200 - 60 * int(++fUses));
        ASSERT_TRUE(TbLsn->LocateSID(lesson));
        // The edit falls on the row the group table stands on once the lesson is located, so the
        // locate must come first.
        ASSERT_TRUE(TbGrp->Edit(true));
        TbGrp->InvSID->SetAsString(invoice);
        TbGrp->Charge->SetAsCurrency(amount);
        ASSERT_TRUE(TbGrp->Post(true));
    }
    static int InvoiceRows() { return AllRows("Invoices"); }
    TScriptedMoney Money;

private:
    int fUses = 0;
};

TEST_F(Invoices, PrepaidMoneyPaysABookingFromTheOldestInvoiceWithMoneyLeft) {
    const TDateTime june1 = EncodeDate(2024, 6, 1), june5 = EncodeDate(2024, 6, 5), june20 = EncodeDate(2024, 6, 20);
    struct TInvoice {
        int Kind;
        TDateTime Date;
        const char* Amount;
        const char* Rate;
        const char* Used;
    };
    // Choice is the scripted answer of the funds dialog; Charge, HourRate and Balance are what the
    // booking must hold afterwards. An Answer of false does not mean that no invoice was found: in
    // the first case the invoice is put on the booking, but its remaining 20 does not cover the
    // 25.
    struct TCase {
        const char* What;
        std::vector<TInvoice> Made;
        int Duration;
        bool Test;
        bool Interactive;
        int Choice;
        bool Backdate;
        bool Answer;
        int Payer; // index of the invoice that pays, -1 for none
        const char* Charge;
        const char* HourRate;
        const char* Balance;
        int TopUps; // invoices made on the way
    } cases[] = {
        {"80 of 100 used, not interactive", {{1, june1, "100", "25", "80"}}, 60, false, false, 3, false, false, 0,
         "25", "25", "20", 0},
        {"80 of 100 used, top-up asked", {{1, june1, "100", "25", "80"}}, 60, false, true, 2, false, true, 0, "25",
         "25", "25", 1},
        {"80 of 100 used, holding asked", {{2, june1, "100", "25", "80"}}, 60, false, true, 1, false, true, 0, "25",
         "25", "25", 1},
        {"80 of 100 used, ignored", {{1, june1, "100", "25", "80"}}, 60, false, true, 3, false, true, 0, "25", "25",
         "20", 0},
        {"80 of 100 used, complimentary", {{1, june1, "100", "25", "80"}}, 60, false, true, 4, false, true, 0, "20",
         "25", "20", 0},
        {"dated after the lesson", {{1, june20, "100", "25", ""}}, 60, false, false, 3, false, false, -1, "0", "-1",
         "0", 0},
        {"dated after, backdate option on", {{1, june20, "100", "25", ""}}, 60, false, false, 3, true, true, 0, "25",
         "25", "100", 0},
        {"a refund lowers the balance", {{1, june1, "100", "25", ""}, {4, june5, "-70", "0", "5"}}, 60, false, false, 3,
         false, true, 0, "25", "25", "30", 0},
        {"two invoices, the older pays", {{3, june5, "50", "30", "10"}, {1, june1, "50", "20", ""}}, 30, false, false,
         3, false, true, 1, "10", "20", "90", 0},
        {"an invoice used up is passed over", {{1, june1, "40", "20", "40"}, {3, june5, "50", "30", ""}}, 30, false,
         false, 3, false, true, 1, "15", "30", "50", 0},
        {"a cash invoice is no prepaid money", {{0, june1, "100", "25", ""}}, 60, false, false, 3, false, false, -1,
         "0", "-1", "0", 0},
        {"a test: its fee, and the fee as an hour rate", {{1, june1, "100", "25", ""}}, 120, true, false, 3, false, true,
         0, "60", "30", "100", 0},
        {"a charge cut at the third decimal", {{1, june1, "100.005", "25.55", ""}}, 25, false, false, 3, false, true, 0,
         "10.645", "25.55", "100", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // A pupil of its own for each case.
        const AnsiString pupil = TbPup->AddPupil("Case", c.What);
        // Keys are kept in the order of Made, so that Payer can index them even where the list is
        // not in date order.
        std::vector<AnsiString> keys;
        for (const TInvoice& i : c.Made) {
            keys.push_back(AddInvoice(pupil, i.Kind, i.Date, StrToCurr(i.Amount), StrToCurr(i.Rate)));
            // An empty Used text means that no pupil row is written at all, which is not the same
            // as a row that used 0.
            if (*i.Used) UseMoney(keys.back(), StrToCurr(i.Used));
        }
        SetAPLO(BackdateInvoice1, c.Backdate);
        Money.Choice = c.Choice;
        // Counted after the case's own invoices are made, so the later difference holds only what
        // ApplyPrepaidInvoice adds.
        const int rows = InvoiceRows();
        TBooking b = Request(pupil, 600, c.Duration);
        // A test centre is what makes the request a test. Its charge is then the fee of 60
        // whatever the length, and over 120 minutes that gives an hour rate of 30.
        if (c.Test) b.TestCentre = "Leeds";
        // The shortfall cases run on one sum: 100 less 80 used leaves 20, while 60 minutes at 25
        // cost 25. A top-up or holding invoice brings in the missing 5 and the balance becomes 25;
        // ignoring it leaves the charge at 25 and the balance at 20.
        EXPECT_EQ(TbInv->ApplyPrepaidInvoice(b, c.Interactive), c.Answer);
        EXPECT_EQ(b.InvSID, c.Payer < 0 ? AnsiString() : keys[std::size_t(c.Payer)]);
        // Without a payer the kind is 0, which is also the kind of a cash invoice, so only the
        // empty key above tells that nothing pays.
        EXPECT_EQ(b.PayKind, c.Payer < 0 ? 0 : c.Made[std::size_t(c.Payer)].Kind);
        // Charges are cut, not rounded, at the third decimal: 25 minutes at 25.55 come to 10.6458,
        // expected as 10.645.
        EXPECT_EQ(Text(b.Charge), Text(StrToCurr(c.Charge)));
        EXPECT_EQ(Text(b.HourRate), Text(StrToCurr(c.HourRate)));
        // The balance covers all the prepaid invoices of the pupil, not only the payer: 50 less 10
        // used plus an untouched 50 gives 90. A refund counts as a negative amount, so 100 and -70
        // give 30, and the 5 used against the refund itself is not taken off.
        EXPECT_EQ(Text(b.Balance), Text(StrToCurr(c.Balance)));
        EXPECT_EQ(InvoiceRows(), rows + c.TopUps);
        if (c.TopUps == 1) {
            // The shortfall's invoice: a top-up (3) or a holding invoice (2) of 5.00.
            bool made = false;
            // The table is narrowed to this pupil because other cases have made invoices of 5 too;
            // ResetView lifts the range again before the next case.
            TbInv->SetPupilRange(pupil);
            for (TbInv->DataSet()->First(); !TbInv->DataSet()->Eof(); TbInv->DataSet()->Next())
                made = made || (TbInv->Amount->AsCurrency() == Currency(5) &&
                                TbInv->PayKind->AsInteger() == (c.Choice == 2 ? 3 : 2));
            TbInv->ResetView();
            EXPECT_TRUE(made);
        }
    }
}

TEST_F(Invoices, TopUpAndHoldingInvoicesCarryTheirKindMemoAndHours) {
    // Amy's rate has to be posted before the invoices are made, since the minutes expected in
    // Hours are the amount over this rate: 15 at 30 gives 30 minutes and 45 at 30 gives 90.
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->MRate->SetAsCurrency(Currency(30));
    ASSERT_TRUE(TbPup->Post(true));
    const AnsiString topped = AddInvoice(Amy, 1, EncodeDate(2024, 6, 1), Currency(100));
    const AnsiString up = TbInv->CreateTopUpInvoice(topped, Amy, kMonday, Currency(15), "Cheque", 2);
    // An empty first key means that no invoice is being topped up, so the memo has nothing to
    // name. The last argument is the funds dialog's answer and not the kind: 1 becomes kind 2 and
    // 2 becomes kind 3.
    const AnsiString hold = TbInv->CreateTopUpInvoice("", Amy, kMonday, Currency(45), "Cash", 1);
    ASSERT_TRUE(TbInv->LocateSID(up));
    EXPECT_EQ(TbInv->PayKind->AsInteger(), 3);
    EXPECT_EQ(TbInv->MemoField->AsString(), "Top-up for Invoice No. " + TDruid::SIDToDisplayNumber(topped));
    EXPECT_EQ(TbInv->Hours->AsInteger(), 30) << "15.00 buys half an hour at 30.00";
    EXPECT_EQ(TbInv->AllocOVU->AsInteger(), 7);
    EXPECT_EQ(TbInv->PayMethod->AsString(), "Cheque");
    ASSERT_TRUE(TbInv->LocateSID(hold));
    EXPECT_EQ(TbInv->PayKind->AsInteger(), 2);
    EXPECT_TRUE(TbInv->MemoField->IsNull() || TbInv->MemoField->AsString().empty());
    EXPECT_EQ(TbInv->Hours->AsInteger(), 90);

    AnsiString total, remaining;
    // The three invoices add up to 100 + 15 + 45 = 160, and the 30 used here leaves 130 remaining.
    UseMoney(topped, Currency(30));
    EXPECT_EQ(TbInv->GetPupilInvoiceTotals(Amy, total, remaining), 3);
    EXPECT_EQ(total, ValToMoney(Currency(160)));
    EXPECT_EQ(remaining, ValToMoney(Currency(130)));
    EXPECT_EQ(TbInv->CountPupilInvoices(Amy), 3);
    // Ben's lesson used Amy's money, but he has no invoice of his own, so his count and remainder
    // stay at zero.
    EXPECT_EQ(TbInv->GetPupilInvoiceTotals(Ben, total, remaining), 0);
    EXPECT_EQ(remaining, ValToMoney(Currency()));
    // The table is shared, so a filter left on after the totals would hide rows from whoever reads
    // it next.
    EXPECT_EQ(TbInv->DataSet()->Filtered(), false);
}

TEST_F(Invoices, ARefundAndItsInvoicePointAtEachOther) {
    const AnsiString invoice = AddInvoice(Amy, 1, EncodeDate(2024, 6, 1), Currency(50));
    const AnsiString refund = TbInv->CreateRefund(invoice, "Cash", kMonday, Currency(30));
    ASSERT_FALSE(refund.empty());
    ASSERT_TRUE(TbInv->LocateSID(refund));
    EXPECT_EQ(TbInv->PayKind->AsInteger(), 4);
    // The refund is an invoice row with a negative amount. RfndA on each side holds the amount of
    // the other: 50 on the refund and 30 on the invoice, while RfndL holds the other's key.
    EXPECT_EQ(Text(TbInv->Amount->AsCurrency()), "-30");
    EXPECT_EQ(Text(TbInv->RfndA->AsCurrency()), "50");
    EXPECT_EQ(TbInv->RfndL->AsString(), invoice);
    EXPECT_EQ(TbInv->PupSID->AsString(), Amy);
    ASSERT_TRUE(TbInv->LocateSID(invoice));
    EXPECT_EQ(Text(TbInv->RfndA->AsCurrency()), "30");
    EXPECT_EQ(TbInv->RfndL->AsString(), refund);
    EXPECT_FALSE(DM->SyncRunning);

    // Again: the question, and No makes nothing.
    const int rows = InvoiceRows();
    // Answers the question about a second refund with No; the call must then return an empty key
    // and add no row.
    Boxes.Answers.push_back(false);
    EXPECT_EQ(TbInv->CreateRefund(invoice, "Cash", kMonday, Currency(10)), "");
    EXPECT_TRUE(Boxes.Has("This invoice already has been refunded. Are you sure you want to refund it again?"));
    EXPECT_EQ(InvoiceRows(), rows);
}

TEST_F(Invoices, ARefundWhoseLinkFailsIsNotMade) {
    const AnsiString invoice = AddInvoice(Amy, 1, EncodeDate(2024, 6, 1), Currency(50));
    const int rows = InvoiceRows();
    // The hook throws when the invoice is about to be linked to its refund, which stands for a
    // write that fails halfway through the pair.
    BeforeRefundLink = [](TDataSet*) { throw Exception("The disk is full"); };
    EXPECT_EQ(TbInv->CreateRefund(invoice, "Cash", kMonday, Currency(30)), "");
    // The hook is global, so it is cleared at once; the second refund further down must run
    // without it.
    BeforeRefundLink = nullptr;
    EXPECT_TRUE(Boxes.Has("The disk is full"));
    EXPECT_EQ(InvoiceRows(), rows) << "no unlinked refund";
    ASSERT_TRUE(TbInv->LocateSID(invoice));
    EXPECT_EQ(TbInv->RfndL->AsString(), "");
    // The flag has to be down on the failing path as well as after a refund that went through.
    EXPECT_FALSE(DM->SyncRunning);
    // The invoice is free again: a refund now goes through.
    EXPECT_FALSE(TbInv->CreateRefund(invoice, "Cash", kMonday, Currency(30)).empty());
}

TEST_F(Invoices, CashInvoicesNeedAnAmount) {
    for (const char* amount : {"0", "-5"}) {
        // Boxes of the earlier amount are dropped, so that the check for none shown speaks of this
        // call alone.
        Boxes.Shown.clear();
        // With false as the last argument the refusal is left in LastJixError only; with true it
        // is also shown in a box.
        EXPECT_EQ(TbInv->CreateCashInvoice(Amy, 60, kMonday, Currency(30), StrToCurr(amount), false), "");
        EXPECT_TRUE(Boxes.Shown.empty());
        EXPECT_EQ(LastJixError, "Cannot create an invoice for " + ValToMoney(StrToCurr(amount)) + " amount");
        EXPECT_EQ(TbInv->CreateCashInvoice(Amy, 60, kMonday, Currency(30), StrToCurr(amount), true), "");
        EXPECT_TRUE(Boxes.Has("Cannot create an invoice for"));
    }
    // 45 minutes at 40 an hour make the amount of 30. Hours keeps the minutes as they were passed,
    // not a number of hours.
    const AnsiString key = TbInv->CreateCashInvoice(Amy, 45, kMonday, Currency(40), Currency(30), true);
    ASSERT_TRUE(TbInv->LocateSID(key));
    EXPECT_EQ(TbInv->PayKind->AsInteger(), 0);
    EXPECT_EQ(TbInv->Paid->AsInteger(), 1);
    EXPECT_EQ(TbInv->PaidDate->AsDateTime(), EncodeDate(2024, 6, 3));
    EXPECT_EQ(TbInv->PayMethod->AsString(), "Cash");
    EXPECT_EQ(TbInv->Hours->AsInteger(), 45);
}

TEST_F(Invoices, TheLessonMenuInvoicesAndRefundsOnePupil) {
    ASSERT_TRUE(TbPup->LocateSID(Amy));
    ASSERT_TRUE(TbPup->Edit(true));
    TbPup->MRate->SetAsCurrency(Currency(30));
    ASSERT_TRUE(TbPup->Post(true));
    // 90 minutes at Amy's rate of 30 give the charge of 45 that the invoice must carry.
    const AnsiString lesson = Book(Amy, 600, 90);
    ASSERT_TRUE(TbLsn->LocateSID(lesson));
    const AnsiString row = TbGrp->SIDField->AsString();

    // A cash invoice for the lesson's charge, linked to the row.
    Boxes.Answers.push_back(true);
    TbInv->InvoiceLesson(lesson, row);
    EXPECT_TRUE(Boxes.Has("Create a Cash Invoice for the selected lesson?"));
    // The lesson is located afresh before its row is read, because the invoice key was written to
    // that row during the command.
    ASSERT_TRUE(TbLsn->LocateSID(lesson));
    const AnsiString invoice = TbGrp->InvSID->AsString();
    ASSERT_FALSE(invoice.empty());
    EXPECT_EQ(HW->HintText(), "Cash Invoice No. " + TDruid::SIDToDisplayNumber(invoice) + " has been created");
    ASSERT_TRUE(TbInv->LocateSID(invoice));
    EXPECT_EQ(Text(TbInv->Amount->AsCurrency()), "45");
    EXPECT_EQ(Text(TbInv->Rate->AsCurrency()), "30");
    EXPECT_EQ(TbInv->Hours->AsInteger(), 90);

    // Invoiced already: the question to view it.
    Boxes.Answers.push_back(true);
    TbInv->InvoiceLesson(lesson, row);
    // Exactly one key shows that the second command offered the existing invoice and did not go on
    // to another one.
    EXPECT_EQ(Money.Shown, (std::vector<AnsiString>{invoice}));
    // The refund dialog on that invoice; once refunded, only the information.
    TbInv->RefundLessonInvoice(lesson, row);
    EXPECT_EQ(Money.Refunded, (std::vector<AnsiString>{invoice}));
    // The scripted dialog wrote nothing, so a real refund is made here for the next command to
    // find.
    ASSERT_FALSE(TbInv->CreateRefund(invoice, "Cash", kMonday, Currency(45)).empty());
    TbInv->RefundLessonInvoice(lesson, row);
    EXPECT_EQ(Money.Refunded.size(), 1u);
    EXPECT_TRUE(Boxes.Has("This invoice already has a refund of"));

    // A do-not-book period, a school's installation, a paid row, a row without charge.
    TBooking dnb = Request("D", 900);
    ASSERT_TRUE(TbLsn->BookLesson(dnb));
    // A do-not-book period is passed with an empty row key; the refusal has to come from the
    // lesson itself.
    TbInv->InvoiceLesson(dnb.LsnSID, "");
    EXPECT_TRUE(Boxes.Has("Cannot create Invoice for DNB (Do Not Book)"));
    const AnsiString other = Book(Ben, 1000);
    ASSERT_TRUE(TbLsn->LocateSID(other));
    const AnsiString otherRow = TbGrp->SIDField->AsString();
    // The role is global and is set back below, because the remaining steps expect the
    // instructor's behaviour.
    Installation.Role = irSchool;
    TbInv->InvoiceLesson(other, otherRow);
    EXPECT_TRUE(Boxes.Has("Driving Schools are recommended to use Holding Invoices."));
    TbInv->RefundLessonInvoice(other, otherRow);
    EXPECT_TRUE(Boxes.Has("Driving Schools can refund Holding Invoices only"));
    Installation.Role = irInstructor;
    // These edits rely on the group table still standing on Ben's row from the locate above.
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->Charge->SetAsCurrency(Currency());
    ASSERT_TRUE(TbGrp->Post(true));
    TbInv->InvoiceLesson(other, otherRow);
    EXPECT_TRUE(Boxes.Has("Cannot assign an invoice to the lesson with zero charge"));
    ASSERT_TRUE(TbGrp->Edit(true));
    TbGrp->Charge->SetAsCurrency(Currency(20));
    // A fee equal to the charge makes the row count as paid in full, with no invoice involved.
    TbGrp->IFee->SetAsCurrency(Currency(20));
    ASSERT_TRUE(TbGrp->Post(true));
    // Earlier diary calls are cleared so that the check below sees only those made by
    // MakeLessonInvoice.
    Main->Grid->Calls.clear();
    EXPECT_EQ(TbInv->MakeLessonInvoice(), "");
    EXPECT_TRUE(Boxes.Has("This booking has already been paid."));
    EXPECT_FALSE(Main->Grid->Calls.empty()) << "the diary went to the lesson for its page";
    // No invoice yet: a cash invoice, then its refund.
    ASSERT_TRUE(TbGrp->Edit(true));
    // Without the fee the lesson is unpaid again, so the refund command has to create the cash
    // invoice first. The single Yes below is for that question.
    TbGrp->IFee->Clear();
    ASSERT_TRUE(TbGrp->Post(true));
    Boxes.Answers.push_back(true);
    TbInv->RefundLessonInvoice(other, otherRow);
    // The size is asserted, not just expected, since back() on an empty list would be undefined.
    ASSERT_EQ(Money.Refunded.size(), 2u);
    ASSERT_TRUE(TbLsn->LocateSID(other));
    EXPECT_EQ(Money.Refunded.back(), TbGrp->InvSID->AsString());
}

} // namespace
} // namespace data_test
