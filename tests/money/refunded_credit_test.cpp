// A refunded prepaid invoice pays no lesson with the money paid back: the refund dialog worked by keys
// (its radio picked with the space bar, a refund date typed, Enter for OK), then a lesson booked for the
// pupil from the block booking window that a double click on a free cell opens. The lesson is paid by
// what is left on the pupil's invoices after the refund, whatever the refund's date, or is cash.

#include <string>
#include <vector>

#include "../diary/real_diary_fixture.h"
#include "data/dm_diary.h"
#include "diary/blockbook.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit_db.h"
#include "foundation/fn_money.h"
#include "money/invoicerefund.h"
#include "typing.h"

namespace money_test {
namespace {

TDateTime Day(int day) { return EncodeDate(2025, 3, Word(day)); }

class RefundedCredit : public diary_test::TRealDiaryTest {
protected:
    void SetUp() override {
        TRealDiaryTest::SetUp();
        InstallBoxHooks();
        OpenDiaryWithBob();
    }
    // A pupil at 30.00 an hour.
    static AnsiString AddPupil(const AnsiString& first) {
        const AnsiString key = TbPup->AddPupil(first, "Pond");
        EXPECT_TRUE(TbPup->LocateSID(key));
        EXPECT_TRUE(TbPup->Edit(true));
        TbPup->MRate->SetAsCurrency(Currency(30));
        TbPup->WRate->SetAsCurrency(Currency(30));
        EXPECT_TRUE(TbPup->Post(true)) << LastJixError;
        return key;
    }
    // A prepaid invoice of the pupil at 20.00 an hour.
    static AnsiString AddPrepaid(const AnsiString& pupil, TDateTime date, int amount) {
        AnsiString key;
        EXPECT_NE(TbInv->AppendWithID(key, true), 0) << LastJixError;
        TbInv->PupSID->SetAsString(pupil);
        TbInv->DateField->SetAsDateTime(date);
        TbInv->PayKind->SetAsInteger(1);
        TbInv->PayMethod->SetAsString("Cash");
        TbInv->Hours->SetAsInteger(amount * 3);
        TbInv->Amount->SetAsCurrency(Currency(amount));
        TbInv->Rate->SetAsCurrency(Currency(20));
        TbInv->AllocOVU->SetAsInteger(7);
        EXPECT_TRUE(TbInv->Post(true)) << LastJixError;
        return key;
    }
    // The refund dialog on the invoice, worked by keys: the radio chosen with the space bar, the refund
    // date typed when one is given, Enter. What the dialog showed as the amount left.
    std::string RefundByKeys(const AnsiString& invoice, TfcRadio* TFInvoiceRefund::*radio, const char* date) {
        std::string left;
        AnswerNextModal([&](TCustomForm* form) {
            auto* d = dynamic_cast<TFInvoiceRefund*>(form);
            ASSERT_NE(d, nullptr);
            ProcessPendingEvents();
            left = std::string(d->lAmountLeft->Caption()) + ", " + std::string(d->lCount->Caption()) + ", " +
                   std::string(d->lSum->Caption());
            EXPECT_EQ(std::string(d->lInstructor->Caption()), "Instructor: Bob Baker");
            TfcRadio* chosen = d->*radio;
            chosen->SetFocus();
            SimulateKey(chosen, VK_SPACE);
            EXPECT_TRUE(chosen->Selected());
            if (date) TypeInto(d->eDate, date);
            SimulateKey(date ? static_cast<TWinControl*>(d->eDate) : chosen, VK_RETURN);
            ProcessPendingEvents();
        });
        EXPECT_TRUE(RefundInvoice(Main, invoice));
        EXPECT_EQ(PendingModalAnswers(), 0);
        ClearTestAnswers();
        return left;
    }
    // A lesson for the pupil on the day at the time from the block booking window: one lesson, Book all.
    static void BookOne(const AnsiString& pupil, TDateTime day, int start) {
        AnswerNextModal([](TCustomForm* form) {
            auto* d = dynamic_cast<TFBlockBook*>(form);
            ASSERT_NE(d, nullptr);
            ProcessPendingEvents();
            TypeInto(d->eLsnCount, "1");
            SimulateClick(d->BtnOK, 4, 4);
            ProcessPendingEvents();
        });
        EXPECT_TRUE(BookLessonBlock(pupil, start, day));
        EXPECT_EQ(PendingModalAnswers(), 0);
        ClearTestAnswers();
    }
    // The pupil's row of a lesson: the invoice that pays it (by name) and its charge.
    static std::string Booked(const AnsiString& pupil, const std::vector<std::pair<AnsiString, std::string>>& names) {
        TDataSet* lessons = TbLsn->DataSet();
        TDataSet* groups = TbGrp->DataSet();
        for (lessons->First(); !lessons->Eof(); lessons->Next())
            for (groups->First(); !groups->Eof(); groups->Next()) {
                if (TbGrp->PupSID->AsString() != pupil || TbLsn->LsnDate->AsDateTime() != Day(13)) continue;
                std::string invoice = TbGrp->InvSID->AsString().empty() ? "cash" : "unknown invoice";
                for (const auto& [key, name] : names)
                    if (!key.empty() && key == TbGrp->InvSID->AsString()) invoice = name;
                return invoice + " " + std::string(ValToMoney(TbGrp->Charge->AsCurrency()));
            }
        return "no lesson";
    }
};

TEST_F(RefundedCredit, ARefundedPrepaidInvoicePaysNothingOfWhatWasPaidBack) {
    struct TCase {
        const char* name;
        bool givenLesson;                      // a lesson of 11 March charged to the invoice
        TfcRadio* TFInvoiceRefund::*radio;     // the refund's radio
        const char* date;                      // the refund date typed, or today's
        int later;                             // the amount of a later prepaid invoice, or none
        std::string shown, booked;  // the dialog's amount left, count and sum; the lesson's payment
    };
    const std::string p = "\xA3";
    const TCase cases[] = {
        {"fully refunded, a later invoice pays", false, &TFInvoiceRefund::TotalRefund, nullptr, 40,
         "Amount left: " + p + "100.00, Number of invoices: 2  (Excluding Refunds), Total amount paid: " + p + "140.00", "later " + p + "20.00"},
        {"partly refunded after a lesson, a later invoice pays", true, &TFInvoiceRefund::PartialRefund, nullptr, 40,
         "Amount left: " + p + "80.00, Number of invoices: 2  (Excluding Refunds), Total amount paid: " + p + "140.00", "later " + p + "20.00"},
        {"refunded on a date after the lesson", false, &TFInvoiceRefund::TotalRefund, "20032025", 0,
         "Amount left: " + p + "100.00, Number of invoices: 1  (Excluding Refunds), Total amount paid: " + p + "100.00", "cash " + p + "30.00"},
        {"partly refunded on a date after the lesson", true, &TFInvoiceRefund::PartialRefund, "20032025", 0,
         "Amount left: " + p + "80.00, Number of invoices: 1  (Excluding Refunds), Total amount paid: " + p + "100.00", "cash " + p + "30.00"},
    };
    const char* names[] = {"Amy", "Ben", "Cal", "Dee"};
    int at = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case a pupil of its own, booked at an hour of its own.
        const AnsiString pupil = AddPupil(names[at]);
        const int start = 600 + 60 * at++;
        const AnsiString refunded = AddPrepaid(pupil, Day(3), 100);
        if (c.givenLesson) {
            ASSERT_FALSE(AddLesson(Day(11), start, 60, pupil, LsnKindLesson, LsnStatusBooked, 20).empty());
            ASSERT_TRUE(TbGrp->Edit(true));
            TbGrp->InvSID->SetAsString(refunded);
            TbGrp->PayKind->SetAsInteger(1);
            ASSERT_TRUE(TbGrp->Post(true)) << LastJixError;
        }
        const AnsiString later = c.later ? AddPrepaid(pupil, Day(10), c.later) : AnsiString();
        Boxes.Shown.clear();
        EXPECT_EQ(RefundByKeys(refunded, c.radio, c.date), c.shown);
        EXPECT_TRUE(Boxes.Has("Refund has been successfully created")) << Boxes.Shown.size();
        ASSERT_TRUE(TbInv->LocateSID(refunded));
        ASSERT_FALSE(TbInv->RfndL->AsString().empty());
        TbPup->SelectPupil(pupil);
        BookOne(pupil, Day(13), start);
        EXPECT_EQ(Booked(pupil, {{refunded, "refunded"}, {later, "later"}}), c.booked);
    }
}

} // namespace
} // namespace money_test
