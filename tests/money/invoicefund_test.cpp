// The prepaid funds dialog: its choices by the installation's role, the shortfall in the captions, what
// closing without OK answers and remembers, complimentary time, and the question asked by a real booking
// short of prepaid money, whose top-up invoice the table layer then makes; "Add payment methods" edits the
// list the drop-down offers.

#include <filesystem>

#include "data/lessons_fixture.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/picture.h"
#include "foundation/fn_install.h"
#include "foundation/ini.h"
#include "money/invoice.h"
#include "money/invoicefund.h"
#include "face/fcctrl_lists.h"
#include "platform/vcl/stdctrls.h"
#include "shell/dlg_lists.h"
#include "platform/vcl/testing.h"
#include "shell/money_seam.h"

namespace data_test {
namespace {

class FundDialog : public TLessonsTest {
protected:
    void TearDown() override {
        Installation = TInstallSettings{};
        InstallMoneyNeighbour(nullptr);
        TLessonsTest::TearDown();
    }
    TBooking Short(Currency charge, Currency balance) const {
        TBooking b = Request(Amy);
        b.Charge = charge;
        b.Balance = balance;
        return b;
    }
};

TEST_F(FundDialog, ChoicesFollowTheRoleAndShowTheShortfall) {
    struct TCase {
        TInstallRole role;
        bool holdingEnabled, topUpEnabled;
        int choice;
    } cases[] = {{irInstructor, false, true, 2}, {irSchool, true, false, 1}};
    for (const TCase& c : cases) {
        Installation.Role = c.role;
        TBooking b = Short(Currency(25), NumToMoneyDef("12.50", Currency()));
        TFInvoiceFund dialog(Main, b);
        EXPECT_EQ(dialog.rHolding->Enabled(), c.holdingEnabled);
        EXPECT_EQ(dialog.rTopUp->Enabled(), c.topUpEnabled);
        EXPECT_EQ(dialog.rTopUp->Caption(), "Create Top-up Invoice for \xA3" "12.50");
        EXPECT_EQ(dialog.rHolding->Caption(), "Create Holding Invoice for \xA3" "12.50");
        EXPECT_EQ(dialog.eTopUp->Caption(), "\xA3" "12.50");
        EXPECT_EQ(dialog.Head1->Caption(), "There are not enough funds left in prepaid lessons for pupil: Amy Pond");
        dialog.BtnOKClick(nullptr);
        EXPECT_EQ(dialog.Choice, c.choice);
        EXPECT_EQ(b.Charge, Currency(25));
    }
}

TEST_F(FundDialog, ClosedWithoutOkAnswersNothingButRemembersTheMethod) {
    TBooking b = Short(Currency(25), Currency(10));
    AnswerNextModal([](TCustomForm* f) {
        if (auto* d = dynamic_cast<TFInvoiceFund*>(f)) d->ePayMethod->SetText("Voucher");
        f->SetModalResult(mrCancel);
    });
    AnsiString method;
    EXPECT_EQ(AskFundPayment(b, method), 0);
    EXPECT_EQ(method, "Voucher");
    EXPECT_EQ(Lif->rStr("inv", "method", ""), "Voucher");
    TFInvoiceFund again(Main, b);
    EXPECT_EQ(again.ePayMethod->Text(), "Voucher");
}

TEST_F(FundDialog, ComplimentaryTimeChargesTheBalance) {
    for (const char* balance : {"7.25", "0"}) {
        TBooking b = Short(Currency(25), NumToMoneyDef(balance, Currency()));
        TFInvoiceFund dialog(Main, b);
        dialog.rGive->Click();
        dialog.BtnOKClick(nullptr);
        EXPECT_EQ(dialog.Choice, 4);
        EXPECT_EQ(b.Charge, NumToMoneyDef(balance, Currency())) << balance;
    }
}

// "Add payment methods" edits the invoices' payment methods; the drop-down then offers the list as edited and
// the method typed stays.
TEST_F(FundDialog, AddPaymentMethodsEditsTheListTheDropDownOffers) {
    TBooking b = Short(Currency(25), Currency(10));
    TFInvoiceFund dialog(Main, b);
    dialog.ePayMethod->SetText("Card");
    EXPECT_EQ(dialog.ePayMethod->Items()->IndexOf("Gift voucher"), -1);
    AnswerNextModal([](TCustomForm* f) {
        auto* editor = dynamic_cast<TFEditStrings*>(f);
        ASSERT_NE(editor, nullptr);
        editor->LB->Items()->Add("Gift voucher");
        f->SetModalResult(mrOk);
    });
    dialog.bAddPayMethod->Click();
    EXPECT_EQ(PendingModalAnswers(), 0);
    EXPECT_GE(dialog.ePayMethod->Items()->IndexOf("Gift voucher"), 0);
    EXPECT_GE(TbInv->PayMethod->RItems()->IndexOf("Gift voucher"), 0);
    EXPECT_EQ(dialog.ePayMethod->Text(), "Card");
}

TEST_F(FundDialog, ABookingShortOfPrepaidMoneyAsksAndGetsItsTopUp) {
    InstallMoney();
    // 10.00 left at 20.00 an hour; an hour's lesson is 10.00 short.
    AddInvoice(Amy, 1, kMonday - 7, Currency(10), Currency(20));
    AnswerNextModal([](TCustomForm* f) {
        auto* d = dynamic_cast<TFInvoiceFund*>(f);
        if (!d) {
            f->SetModalResult(mrCancel);
            return;
        }
        d->Show();
        ProcessPendingEvents();
        picture::SaveGallery(*GrabControl(d), "invoice-fund");
        d->ePayMethod->SetText("Cheque");
        d->BtnOKClick(nullptr);
    });
    TBooking b = Request(Amy);
    ASSERT_TRUE(TbInv->ApplyPrepaidInvoice(b, true));
    EXPECT_EQ(PendingModalAnswers(), 0);
    EXPECT_EQ(b.Charge, Currency(20));
    EXPECT_EQ(b.Balance, Currency(20));
    // The top-up invoice of the shortfall, paid with the method chosen.
    int topups = 0;
    TDataSet* ds = TbInv->DataSet();
    TbInv->ClearFilterAndRange();
    for (ds->First(); !ds->Eof(); ds->Next())
        if (TbInv->PayKind->AsInteger() == 3) {
            ++topups;
            EXPECT_EQ(TbInv->Amount->AsCurrency(), Currency(10));
            EXPECT_EQ(TbInv->PayMethod->AsString(), "Cheque");
        }
    EXPECT_EQ(topups, 1);
    EXPECT_TRUE(std::filesystem::exists("gallery/invoice-fund.png"));
}

} // namespace
} // namespace data_test
