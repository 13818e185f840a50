// The new invoice dialog: the prepaid price as a table of cases (with two and with no currency
// decimals), the rate date, and the dialog on a real diary: the settings it opens with, each kind of
// invoice created with its exact rate and amount, the special offer, the role refusals and the pictures.

#include <filesystem>

#include "data/dat_fields.h"
#include "data/dm_common.h"
#include "data/lessons_fixture.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_folio.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "typing.h"
#include "drawn.h"
#include "face/pops.h"
#include "shell/people_seam.h"
#include "face/fcmemo.h"
#include "face/picture.h"
#include "foundation/fn_install.h"
#include "foundation/ini.h"
#include "money/invoicenew.h"
#include "money/invoiceoffer.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testing.h"

namespace data_test {
namespace {

// Checks the pricing functions on plain inputs, then drives the real dialog over a test diary. The
// price tests fill a TInvoicePriceInput and compare the figures CalculateInvoicePrice returns. The
// dialog tests go through Open, work the controls, press BtnOKClick and read the stored invoice
// back with Row under the dialog's ResultKey. Message boxes are read from Boxes.Shown, cleared
// just before a press whose boxes are compared. A form that opens modally is answered by a
// callback queued with AnswerNextModal before the step that opens it.
Currency C(const char* text) { return NumToMoneyDef(text, Currency()); }

// Each row gives the inputs and then the six figures expected. An unlocked typed amount is spread
// over the hours: 205 over 600 minutes is 20.50 an hour, and a discount of 2 then gives 18.50, 185
// due and 20 saved. Rates are cut, not rounded: 200 over 12 hours is 16.66, which earns 199.92 and
// leaves a remainder of 0.08.
TEST(InvoicePrice, CasesTable) {
    struct TCase {
        const char* name;
        int minutes;
        const char *lessonRate, *listed;
        bool apply, calculated;
        const char* typed;
        // With the rate locked the typed amount no longer sets it: 205 at 20 an hour for 10 hours
        // covers 200, so 5 is left as the remainder.
        bool lock;
        // The remainder is what the amount due holds beyond rate times hours. With zero hours the
        // rate is 0 rather than a division by zero, so the whole 150 is remainder.
        const char *rate, *amount, *discounted, *due, *savings, *remainder;
    } cases[] = {
        {"discount applied", 600, "20", "2", true, true, "0", false, "20", "200", "18", "180", "20", "0"},
        {"discount listed, not applied", 600, "20", "2", false, true, "0", false, "20", "200", "20", "200", "0", "0"},
        {"typed amount spread", 600, "20", "0", false, false, "205", false, "20.5", "205", "20.5", "205", "0", "0"},
        {"typed amount, rate locked", 600, "20", "0", false, false, "205", true, "20", "205", "20", "205", "0", "5"},
        {"typed amount, discount", 600, "20", "2", true, false, "205", false, "20.5", "205", "18.5", "185", "20", "0"},
        {"zero hours", 0, "20", "0", false, false, "150", false, "0", "150", "0", "150", "0", "150"},
        {"rate cut to pence", 60, "20.999", "0", false, true, "0", false, "20.99", "20.99", "20.99", "20.99", "0", "0"},
        {"offer buy 10 get 2", 720, "20", "0", false, false, "200", false, "16.66", "200", "16.66", "200", "0", "0.08"},
    };
    for (const TCase& c : cases) {
        TInvoicePriceInput in;
        in.Minutes = c.minutes;
        in.LessonRate = C(c.lessonRate);
        in.ListedDiscount = C(c.listed);
        in.ApplyDiscount = c.apply;
        in.Calculated = c.calculated;
        in.TypedAmount = C(c.typed);
        in.LockRate = c.lock;
        const TInvoicePrice p = CalculateInvoicePrice(in);
        EXPECT_EQ(p.HourlyRate, C(c.rate)) << c.name;
        EXPECT_EQ(p.TotalAmount, C(c.amount)) << c.name;
        EXPECT_EQ(p.DiscountedRate, C(c.discounted)) << c.name;
        EXPECT_EQ(p.TotalDue, C(c.due)) << c.name;
        EXPECT_EQ(p.TotalSavings, C(c.savings)) << c.name;
        EXPECT_EQ(p.Remainder, C(c.remainder)) << c.name;
    }
}

// The lesson rate is left at its default because the rate here comes from the typed amount, 205
// over 10 hours.
TEST(InvoicePrice, WithoutCurrencyDecimalsTheRateIsWholeUnits) {
    // FormatSettings is shared by the whole process, so it is saved here and put back at the end;
    // the checks between are EXPECTs, which do not leave the test early and skip the restore.
    const TFormatSettings saved = FormatSettings();
    FormatSettings() = TFormatSettings::EnglishGB();
    FormatSettings().CurrencyDecimals = 0;
    TInvoicePriceInput in;
    in.Minutes = 600;
    in.Calculated = false;
    in.TypedAmount = Currency(205);
    const TInvoicePrice p = CalculateInvoicePrice(in);
    // 20.50 shown as a whole unit is what the invoice stores; the amount typed stays due.
    EXPECT_EQ(p.HourlyRate.Raw() % Currency::kScale, 0);
    EXPECT_EQ(p.TotalDue, Currency(205));
    // Stated through TheFee so that it holds whichever way 20.50 becomes whole: a rate of 20 would
    // leave a remainder of 5.
    EXPECT_EQ(p.Remainder, Currency(205) - TheFee(p.HourlyRate, 600));
    FormatSettings() = saved;
}

// Weekday types price from the Monday of the current week and weekend types from the latest
// Sunday. The week starts on Monday, so Sunday 9 June goes back to Monday 3 June for itPassPlus
// but stays itself for itPassPlusWeekend. The last case is Monday noon and shows that the time of
// day is dropped.
TEST(InvoicePrice, RateDateByType) {
    const TDateTime wednesday = EncodeDate(2024, 6, 5), sunday = EncodeDate(2024, 6, 9);
    struct TCase {
        int type;
        TDateTime today, expected;
    } cases[] = {
        {itRegular, wednesday, EncodeDate(2024, 6, 3)},
        {itPassPlus, sunday, EncodeDate(2024, 6, 3)},
        {itWeekend, wednesday, EncodeDate(2024, 6, 2)},
        {itPassPlusWeekend, sunday, sunday},
        {itRegular, EncodeDate(2024, 6, 3) + 0.5, EncodeDate(2024, 6, 3)},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(double(InvoiceRateDate(c.type, c.today)), double(c.expected)) << c.type << " " << double(c.today);
}

// Gives Amy known rates and 600 stored minutes, so a dialog opened on her starts at 10 hours,
// 20.00 an hour and 200.00 in total; most figures expected below derive from that.
class NewInvoiceDialog : public TLessonsTest {
protected:
    void SetUp() override {
        TLessonsTest::SetUp();
        Installation = TInstallSettings{};
        ASSERT_TRUE(TbPup->LocateSID(Amy));
        // The pupil row must be located and in edit mode before its rates are set, and posted
        // before a dialog reads them. The weekend rate of 24 differs from the weekday 20 so that a
        // test can tell which one was used.
        ASSERT_TRUE(TbPup->Edit(true));
        TbPup->MRate->SetAsCurrency(Currency(20));
        TbPup->WRate->SetAsCurrency(Currency(24));
        ASSERT_TRUE(TbPup->Post(true));
        // The setting is in minutes, so 600 is ten hours.
        Lif->wInt("inv", "phours", 600);
    }
    // The dialog goes first, while the tables and settings it works on still exist. The discount
    // lists and Installation are globals and would otherwise carry over into the next test. The
    // null checks matter because googletest runs TearDown even when SetUp has failed.
    void TearDown() override {
        dialog.reset();
        if (Discount_Lesn) Discount_Lesn->Clear();
        if (Discount_Plus) Discount_Plus->Clear();
        Installation = TInstallSettings{};
        TLessonsTest::TearDown();
    }
    // Each line is minutes=discount per hour: "600=2" takes 2.00 off the hourly rate at ten hours.
    // A failed ASSERT returns from this helper alone, and the calling test goes on.
    static void Discounts(const char* lines) {
        TStringList list;
        list.SetText(lines);
        ASSERT_NE(Discount_Lesn, nullptr);
        Discount_Lesn->LoadFromList(list);
    }
    // The reference is valid until the next Open or dialog.reset(). The assignment builds the new
    // dialog before destroying the old one, so tests that open several in turn reset first,
    // letting the old one finish with the settings.
    TFInvoiceNew& Open(const AnsiString& pupil) {
        dialog = std::make_unique<TFInvoiceNew>(Main, pupil);
        return *dialog;
    }
    // The created invoice row's fields.
    struct TRow {
        // The kind starts at -1 because 0 is a real kind, the cash invoice; a row that was not
        // found therefore cannot pass for one.
        int kind = -1, minutes = 0;
        Currency rate, amount;
        AnsiString method, memo;
    };
    // Leaves TbInv on the row found. An unknown or empty key that locates nothing gives the
    // defaults, so the checks fail on the values instead of reading some other row.
    static TRow Row(const AnsiString& key) {
        TRow r;
        if (!TbInv->LocateSID(key)) return r;
        r.kind = TbInv->PayKind->AsInteger();
        r.minutes = TbInv->Hours->AsInteger();
        r.rate = TbInv->Rate->AsCurrency();
        r.amount = TbInv->Amount->AsCurrency();
        r.method = TbInv->PayMethod->AsString();
        r.memo = TbInv->MemoField->AsString();
        return r;
    }
    std::unique_ptr<TFInvoiceNew> dialog;
};

// Stored hours are brought into 60 to 5940 minutes, that is 1 to 99 hours: 30 opens as 60 and 9000
// as 5940.
TEST_F(NewInvoiceDialog, OpensOnThePrepaidPageWithClampedHours) {
    struct TCase {
        int stored, opened;
    } cases[] = {{30, 60}, {9000, 5940}, {600, 600}};
    for (const TCase& c : cases) {
        Lif->wInt("inv", "phours", c.stored);
        TFInvoiceNew& d = Open(Amy);
        EXPECT_EQ(d.Page(), TFInvoiceNew::pgPrepaid);
        EXPECT_EQ(d.Hours, c.opened) << c.stored;
        EXPECT_EQ(d.ePup->Text(), "Amy Pond");
        EXPECT_EQ(d.Head1->Caption(), "Create Prepaid Invoice");
        EXPECT_EQ(d.ePrepaidType->ItemIndex(), 0);
        // The dialog has to be gone before the setting is read, since the check is that the
        // clamped value has replaced the stored one by the time it closes.
        dialog.reset();
        EXPECT_EQ(Lif->rInt("inv", "phours", 0), c.opened);
    }
    TFInvoiceNew& d = Open(Amy);
    d.SetPage(TFInvoiceNew::pgCash);
    EXPECT_EQ(d.Head1->Caption(), "Create Pay as you go (Cash) Invoice");
    d.SetPage(TFInvoiceNew::pgTopup);
    EXPECT_EQ(d.Head1->Caption(), "Create Top-up Invoice");
}

// Opened as the menus open it, on the prepaid page in calculated mode: "Total amount:" shows its figure
// at once; the credit box's icon shows and hides the credit as its title does; "Recalculate" blinks the
// figures (blank for a moment) before the new ones show.
TEST_F(NewInvoiceDialog, OpensWithTheTotalShownAndItsIconAndRecalculateWork) {
    std::string seen;
    bool credit = false;
    std::vector<std::string> duringPause;
    // The callback runs while NewInvoice below has the form open, so what it sees is copied into
    // locals and compared after the form has closed.
    AnswerNextModal([&](TCustomForm* form) {
        auto* d = dynamic_cast<TFInvoiceNew*>(form);
        ASSERT_NE(d, nullptr);
        ProcessPendingEvents();
        seen = std::string(d->PTotalAmountCalc->Visible() ? "shown" : "hidden") +
               (money_test::Shows(d, "Total amount:") ? ", labelled" : "") + ", " +
               std::string(d->PTotalAmountCalc->Caption2());
        // The first click must show the credit and the second hide it again; the flag stays true
        // when both happened.
        SimulateClick(d->Image2, 5, 5);
        credit = d->CreditShown() && d->PupCrd_Inv->Visible();
        SimulateClick(d->Image2, 5, 5);
        credit = credit && !d->CreditShown();
        // The hook replaces the pause and notes its length with the caption at that moment. The
        // expected "250 " ends at the space because the figure is blank during the blink.
        DmPause = [&duringPause, d](DWord ms) {
            duringPause.push_back(std::to_string(ms) + " " + std::string(d->PTotalDue->Caption2()));
        };
        SimulateClick(d->PRecalc, 5, 5);
        // The hook holds pointers to the dialog and to a local vector, so it is replaced before
        // either goes away.
        DmPause = [](DWord) {};
        duringPause.push_back(std::string(d->PTotalDue->Caption2()));
        form->SetModalResult(mrCancel);
    });
    EXPECT_EQ(NewInvoice(Amy), "");
    EXPECT_EQ(seen, "shown, labelled, " + std::string(ValToMoney(Currency(200))));
    EXPECT_TRUE(credit);
    EXPECT_EQ(duringPause, (std::vector<std::string>{"250 ", std::string(ValToMoney(Currency(200)))}));
}

// "Add payment methods" opens the list editor of the payment methods; the drop-down then offers the list
// as edited, the method typed kept.
TEST_F(NewInvoiceDialog, AddPaymentMethodsOpensTheListEditor) {
    TFInvoiceNew& d = Open(Amy);
    d.Show();
    ProcessPendingEvents();
    bool edited = false;
    AnswerNextModal([&edited](TCustomForm* editor) {
        edited = true;
        // The entry is added straight to the field's list and the editor is then cancelled, so the
        // drop-down has to be refilled from that list whatever the editor answers.
        TbInv->PayMethod->RItems()->Add("Bank Transfer");
        editor->SetModalResult(mrCancel);
    });
    d.ePayMethod->SetText("Cheque");
    SimulateClick(d.fcLink3, 5, 5);
    // Drops the queued answer if the link opened nothing, so it cannot answer a form in a later
    // test; the edited flag then reports the failure.
    ClearTestAnswers();
    EXPECT_TRUE(edited);
    EXPECT_GE(d.ePayMethod->Items()->IndexOf("Bank Transfer"), 0);
    EXPECT_EQ(d.ePayMethod->Text(), "Cheque");
    // The list belongs to the table's field, not to this dialog, so the added entry is taken out
    // again.
    TbInv->PayMethod->RItems()->Delete(TbInv->PayMethod->RItems()->IndexOf("Bank Transfer"));
}

// Records the pickers the dialog opens and chooses what it is told.
class TPickers : public TPeopleNeighbour {
public:
    // Writes the chosen key into the edit's IdText and returns true for a choice made; the dialog
    // then has to look up and show the pupil's name itself.
    bool PickPupilEdit(TfcEditEllipsis* edit) override {
        Opened.push_back("pupil");
        edit->IdText = Pupil;
        return true;
    }
    bool PickOvuID(int& ovu) override {
        Opened.push_back("instructor");
        ovu = Ovu;
        return true;
    }
    std::vector<std::string> Opened;
    AnsiString Pupil;
    int Ovu = 0;
};

// The pupil and the instructor show their knobs, which open the pickers; the instructor chosen is the one
// the invoice is credited to and the box shows.
TEST_F(NewInvoiceDialog, ThePupilAndTheInstructorArePickedThroughTheirKnobs) {
    AddInstructorRow(8, "Dan", "Dale");
    TPickers pickers;
    pickers.Pupil = Ben;
    pickers.Ovu = 8;
    // The neighbour is installed by pointer to a local object, so it is uninstalled at the end of
    // the test, before that object is destroyed.
    InstallPeopleNeighbour(&pickers);
    TFInvoiceNew& d = Open(Amy);
    d.Show();
    ProcessPendingEvents();
    // The order matters: the pupil's knob is pressed before the instructor's, and the recorded
    // list is compared in that order.
    for (JEditButton* e : std::initializer_list<JEditButton*>{d.ePup, d.eOvu}) {
        ASSERT_NE(e->Knopka(), nullptr) << e->Name();
        EXPECT_TRUE(e->Knopka()->Visible() && e->Knopka()->KnobEnabled()) << e->Name();
        e->ClickKnopku();
    }
    EXPECT_EQ(pickers.Opened, (std::vector<std::string>{"pupil", "instructor"}));
    EXPECT_EQ(d.PupKey(), Ben);
    EXPECT_EQ(d.ePup->Text(), TbPup->GetPupilName(Ben));
    EXPECT_EQ(TbOvu->OvuID->AsInteger(), 8);
    EXPECT_EQ(d.eOvu->Text(), "Dan Dale");
    InstallPeopleNeighbour(nullptr);
}

// Ten hours at 20.00 are 200.00; 2.00 off the hour gives 18.00, 180.00 due and 20.00 saved. The
// invoice stores the discounted rate and the amount due, not the full figures.
TEST_F(NewInvoiceDialog, DiscountAppliedPrepaidInvoiceStoresTheDiscountedRateAndDue) {
    Discounts("600=2");
    TFInvoiceNew& d = Open(Amy);
    EXPECT_TRUE(d.PApplyDiscount->Enabled());
    EXPECT_FALSE(d.PDiscountRate->Visible());
    d.PApplyDiscount->Click();
    EXPECT_TRUE(d.PDiscountRate->Visible());
    EXPECT_EQ(d.PRateHour->Caption2(), "\xA3" "20.00");
    EXPECT_EQ(d.PDiscountRate->Caption2(), "\xA3" "18.00");
    EXPECT_EQ(d.PTotalAmountCalc->Caption2(), "\xA3" "200.00");
    EXPECT_EQ(d.PTotalDue->Caption2(), "\xA3" "180.00");
    EXPECT_EQ(d.PTotalSavings->Caption2(), "\xA3" "20.00");
    EXPECT_EQ(d.PApplyDiscount->Caption(), "Apply discount \xA3" "2.00");
    // A calculation replaces typed comments with the discount note.
    d.eMemo->SetText("typed words\nmore");
    d.PRecalcClick(nullptr);
    EXPECT_EQ(d.eMemo->Lines()->Strings(0), "Discount applied: \xA3" "20.00");
    EXPECT_EQ(d.eMemo->Lines()->Count(), 1);

    d.ePayMethod->SetText("Cheque");
    Boxes.Shown.clear();
    d.BtnOKClick(nullptr);
    EXPECT_EQ(d.ModalResult(), mrOk);
    const TRow r = Row(d.ResultKey);
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.minutes, 600);
    EXPECT_EQ(r.rate, Currency(18));
    EXPECT_EQ(r.amount, Currency(180));
    EXPECT_EQ(r.method, "Cheque");
    EXPECT_EQ(r.memo, "Discount applied: \xA3" "20.00");
    EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{"Create Invoice?"});
}

// With no discount listed for any hours there is nothing to apply, so the switch is disabled and
// unselected and the discount figures stay hidden.
TEST_F(NewInvoiceDialog, EmptyDiscountListsDisableTheSwitch) {
    TFInvoiceNew& d = Open(Amy);
    EXPECT_FALSE(d.PApplyDiscount->Enabled());
    EXPECT_FALSE(d.PApplyDiscount->Selected());
    EXPECT_FALSE(d.PDiscountHour->Visible());
    EXPECT_FALSE(d.CrossoutRate->Visible());
}

TEST_F(NewInvoiceDialog, TypedAmountsAndLockedRates) {
    TFInvoiceNew& d = Open(Amy);
    d.Show();
    ProcessPendingEvents();
    // Switches from the calculated to the typed amount; the lock for the rate becomes available in
    // this mode.
    d.PCalculatedAmount->Click();
    EXPECT_TRUE(d.PTotalAmountLive->Visible());
    EXPECT_FALSE(d.PTotalAmountCalc->Visible());
    EXPECT_TRUE(d.PLockRate->Enabled());
    EXPECT_EQ(d.PTotalAmountLive->Text(), "\xA3" "200.00"); // the calculated amount carried over
    // 205 over ten hours is 20.50 with nothing left over. Locking the rate next brings back the
    // pupil's 20.00 and leaves 5.00 as the remainder.
    money_test::TypeInto(d.PTotalAmountLive, "205");
    EXPECT_EQ(d.PRateHour->Caption2(), "\xA3" "20.50");
    EXPECT_EQ(d.PRemainder->Caption2(), "\xA3" "0.00");
    d.PLockRate->Click();
    EXPECT_EQ(d.PRateHour->Caption2(), "\xA3" "20.00");
    EXPECT_EQ(d.PTotalDue->Caption2(), "\xA3" "205.00");
    EXPECT_EQ(d.PRemainder->Caption2(), "\xA3" "5.00");
    // A weekend type prices at the weekend rate even on a weekday.
    d.PInvType->SetItemIndex(itWeekend);
    d.Calculate();
    EXPECT_EQ(d.PRateHour->Caption2(), "\xA3" "24.00");

    // No hours: the rate is 0 and nothing is made.
    d.PLockRate->Click();
    money_test::TypeInto(d.PHours, "00:00");
    EXPECT_EQ(d.PRateHour->Caption2(), "\xA3" "0.00");
    const int before = AllRows("Invoices");
    Boxes.Shown.clear();
    d.BtnOKClick(nullptr);
    EXPECT_EQ(Boxes.Shown.back(), "Cannot create an Invoice with rate: \xA3" "0.00");
    EXPECT_EQ(AllRows("Invoices"), before);
    EXPECT_NE(d.ModalResult(), mrOk);
}

// What is typed on each page is checked before "Create Invoice?": a date that is no date, hours that are no
// duration of the range, an amount that is not money or below nothing, a top-up of nothing; the dialog
// stays open on the box and no invoice is made.
TEST_F(NewInvoiceDialog, TypedValuesAreCheckedBeforeAnInvoiceIsMade) {
    const int before = AllRows("Invoices");
    struct TCase {
        int page;
        // A pointer to member, so one loop can type into a different box of a freshly opened
        // dialog in each case.
        TfcDbEditScroll* TFInvoiceNew::*edit;
        // Dates are typed as bare digits, day, month, year: 31022024 is 31 February and 32012025
        // is 32 January, neither of which exists.
        const char* typed;
        bool typedAmount;
        const char* message; // the dialog's own; none when the editor refuses
    } cases[] = {
        {TFInvoiceNew::pgTopup, &TFInvoiceNew::eTopup, "abc", false, nullptr},
        {TFInvoiceNew::pgTopup, &TFInvoiceNew::eTopup, "-5", false, nullptr},
        {TFInvoiceNew::pgTopup, &TFInvoiceNew::eTopup, "12,50", false, nullptr},
        {TFInvoiceNew::pgTopup, &TFInvoiceNew::eTopup, "", false, nullptr},
        {TFInvoiceNew::pgTopup, &TFInvoiceNew::eTopup, "0", false, "Cannot create an Invoice with amount: \xA3" "0.00"},
        {TFInvoiceNew::pgCash, &TFInvoiceNew::eDate, "31022024", false, nullptr},
        {TFInvoiceNew::pgPrepaid, &TFInvoiceNew::eDate, "32012025", false, nullptr},
        {TFInvoiceNew::pgPrepaid, &TFInvoiceNew::PHours, "abc", false, nullptr},
        {TFInvoiceNew::pgPrepaid, &TFInvoiceNew::PTotalAmountLive, "-100", true, nullptr},
        {TFInvoiceNew::pgPrepaid, &TFInvoiceNew::PTotalAmountLive, "abc", true, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.typed));
        TFInvoiceNew& d = Open(Amy);
        d.Show();
        d.SetPage(c.page);
        ProcessPendingEvents();
        if (c.typedAmount) {
            d.PCalculatedAmount->Click();
            d.PLockRate->Click();
        }
        TfcDbEditScroll* edit = d.*c.edit;
        money_test::TypeInto(edit, c.typed);
        Boxes.Shown.clear();
        const unsigned refusals = ValueRefusals;
        d.BtnOKClick(nullptr);
        // The two refusals exclude each other: either the editor rejects the text and the counter
        // rises, or the text is valid, as "0" is, and the dialog's own message appears.
        EXPECT_EQ(ValueRefusals > refusals, c.message == nullptr);
        if (c.message) EXPECT_TRUE(Boxes.Has(c.message));
        EXPECT_FALSE(Boxes.Has("Create Invoice?")) << "asked before the values were checked";
        EXPECT_TRUE(edit->Focused());
        EXPECT_NE(d.ModalResult(), mrOk);
        EXPECT_EQ(AllRows("Invoices"), before);
        // The reason shown under a box holds the pages until it goes.
        ErrHint->HideHint();
        dialog.reset();
    }
    // Right, the prepaid invoice is made on the date typed with the typed amount at the locked rate.
    TFInvoiceNew& d = Open(Amy);
    d.Show();
    ProcessPendingEvents();
    d.PCalculatedAmount->Click();
    d.PLockRate->Click();
    money_test::TypeInto(d.eDate, "14122026");
    money_test::TypeInto(d.PTotalAmountLive, "205");
    d.BtnOKClick(nullptr);
    ASSERT_EQ(d.ModalResult(), mrOk);
    const TRow r = Row(d.ResultKey);
    EXPECT_EQ(r.amount, Currency(205));
    EXPECT_EQ(r.minutes, 600);
    // TRow does not carry the date, so the invoice is located and its date read from the table.
    ASSERT_TRUE(TbInv->LocateSID(d.ResultKey));
    EXPECT_EQ(double(TbInv->DateField->AsDateTime()), double(EncodeDate(2026, 12, 14)));
}

// Ten hours are paid at 20.00 and twelve are given, so 200 is spread over 720 minutes: 16.66 an
// hour, with 0.08 left over.
TEST_F(NewInvoiceDialog, SpecialOfferSpreadsTheBoughtHoursOverAll) {
    Lif->wInt("inv", "offerBuy", 10);
    Lif->wInt("inv", "offerFree", 2);
    // Keeps the discount switched off, so the figures come from the offer alone.
    Lif->wInt("inv", "applyDisc", 0);
    TFInvoiceNew& d = Open(Amy);
    AnswerNextModal([](TCustomForm* f) {
        if (auto* offer = dynamic_cast<TFInvoiceOffer*>(f)) offer->BtnOKClick(nullptr);
        else f->SetModalResult(mrCancel);
    });
    d.PCalculateOfferClick(nullptr);
    EXPECT_EQ(d.Hours, 720);
    EXPECT_EQ(d.Price.TotalAmount, Currency(200));
    EXPECT_EQ(d.Price.HourlyRate, C("16.66"));
    EXPECT_EQ(d.Price.TotalDue, Currency(200));
    EXPECT_EQ(d.Price.Remainder, C("0.08"));
    EXPECT_EQ(d.eMemo->Lines()->Strings(0), "Special Offer: Buy 10 get 2 free");
    // The offer's line survives a recalculation.
    d.PRecalcClick(nullptr);
    EXPECT_EQ(d.eMemo->Lines()->Strings(0), "Special Offer: Buy 10 get 2 free");
    d.BtnOKClick(nullptr);
    const TRow r = Row(d.ResultKey);
    EXPECT_EQ(r.rate, C("16.66"));
    EXPECT_EQ(r.amount, Currency(200));
    EXPECT_EQ(r.minutes, 720);
}

// A top-up is kind 3 and stores the pupil's weekday rate with the typed amount. A cash invoice is
// kind 0; its amount is gathered from the uninvoiced lessons, here 20 + 25 = 45, and both lesson
// rows then carry its key.
TEST_F(NewInvoiceDialog, TopUpAndCashPagesMakeTheirKinds) {
    TFInvoiceNew& d = Open(Amy);
    d.Show();
    d.SetPage(TFInvoiceNew::pgTopup);
    ProcessPendingEvents();
    money_test::TypeInto(d.eTopup, "45.50");
    d.BtnOKClick(nullptr);
    const TRow topup = Row(d.ResultKey);
    EXPECT_EQ(topup.kind, 3);
    EXPECT_EQ(topup.amount, C("45.50"));
    EXPECT_EQ(topup.rate, Currency(20));
    dialog.reset();

    // Two past lessons of Ben without an invoice make one cash invoice of their charges (Amy's lessons would
    // now be paid from her top-up).
    for (int start : {600, 720}) {
        const AnsiString lesson = Book(Ben, start, 60, EncodeDate(2024, 6, 3));
        // The lesson is located first because the charge is set through TbGrp, which has to stand
        // on that lesson's row.
        ASSERT_TRUE(TbLsn->LocateSID(lesson));
        ASSERT_TRUE(TbGrp->Edit(true));
        TbGrp->Charge->SetAsCurrency(Currency(start == 600 ? 20 : 25));
        ASSERT_TRUE(TbGrp->Post(true));
    }
    TFInvoiceNew& cash = Open(Ben);
    cash.SetPage(TFInvoiceNew::pgCash);
    Boxes.Shown.clear();
    cash.BtnOKClick(nullptr);
    const TRow r = Row(cash.ResultKey);
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.amount, Currency(45));
    EXPECT_EQ(r.method, "Cash");
    EXPECT_EQ(RowsWhere("Groups", "InvSID", cash.ResultKey), 2);
}

// A school is refused all but the holding type of prepaid invoice, and an instructor is refused
// that type, which is index 1 of the drop-down.
TEST_F(NewInvoiceDialog, RoleRefusalsCreateNothing) {
    struct TCase {
        TInstallRole role;
        int page, prepaidType;
        const char* message;
    } cases[] = {
        {irSchool, TFInvoiceNew::pgCash, 0, "Driving Schools are recommended to use Holding Invoices."},
        {irSchool, TFInvoiceNew::pgTopup, 0, "Driving Schools are recommended to use Holding Invoices."},
        {irSchool, TFInvoiceNew::pgPrepaid, 0, "Driving Schools are recommended to use Holding Invoices."},
        {irInstructor, TFInvoiceNew::pgPrepaid, 1, "Instructors are recommended to use Prepaid Invoices."},
    };
    for (const TCase& c : cases) {
        Installation.Role = c.role;
        TFInvoiceNew& d = Open(Amy);
        d.SetPage(c.page);
        d.ePrepaidType->SetItemIndex(c.prepaidType);
        // The top-up page needs a valid amount, or the refusal could be about the amount instead
        // of the role.
        d.eTopup->SetText("10");
        Boxes.Shown.clear();
        d.BtnOKClick(nullptr);
        // Exactly one box means the refusal comes without "Create Invoice?" being asked. The text
        // is compared by its beginning, so the message may go on after it.
        ASSERT_EQ(Boxes.Shown.size(), 1u) << c.message;
        EXPECT_EQ(Boxes.Shown[0].substr(0, std::string(c.message).size()), c.message);
        EXPECT_TRUE(d.ResultKey.empty());
        dialog.reset();
    }
    Installation.Role = irSchool;
    // For a school the dialog opens with the holding type already chosen.
    EXPECT_EQ(Open(Amy).ePrepaidType->ItemIndex(), 1);
    dialog.reset();
    TFInvoiceNew& none = Open("");
    Boxes.Shown.clear();
    none.BtnOKClick(nullptr);
    EXPECT_EQ(Boxes.Shown, std::vector<AnsiString>{"Please select a pupil"});
    EXPECT_EQ(AllRows("Invoices"), 0);
}

TEST_F(NewInvoiceDialog, AltEPressesCreateOnEveryPage) {
    TFInvoiceNew& d = Open(Amy);
    d.Show();
    ProcessPendingEvents();
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        d.SetPage(page);
        ProcessPendingEvents();
        // The top-up page asks once it has an amount.
        if (page == TFInvoiceNew::pgTopup) money_test::TypeInto(d.eTopup, "10");
        Boxes.Shown.clear();
        // Answering no keeps the dialog open with nothing created, so the same dialog can be tried
        // on the next page.
        Boxes.Answers = {false};
        // The key is sent to the control that has the focus, as a real key press would be, or to
        // the form when none has it.
        TWinControl* focused = d.ActiveControl() ? d.ActiveControl() : &d;
        SimulateKey(focused, 'E', ssAlt);
        ProcessPendingEvents();
        ASSERT_FALSE(Boxes.Shown.empty()) << "Alt+E did not press Create";
        EXPECT_EQ(Boxes.Shown.front(), "Create Invoice?");
    }
}

TEST_F(NewInvoiceDialog, Pictures) {
    // The 600 line matches the hours the dialog opens with, so the prepaid picture shows an
    // applied discount.
    Discounts("600=2\n1200=3");
    Lif->wBool("AutoCredit", "FInvoiceNew", true);
    TFInvoiceNew& d = Open(Amy);
    d.PApplyDiscount->Click();
    d.Show();
    // The names are indexed by page number, so their order must follow that of the pages.
    const char* names[] = {"invoice-new-cash", "invoice-new-prepaid", "invoice-new-topup"};
    for (int page = 0; page < 3; ++page) {
        d.SetPage(page);
        // The page just chosen has to be laid out and painted before it is grabbed.
        ProcessPendingEvents();
        EXPECT_TRUE(std::filesystem::exists(picture::SaveGallery(*GrabControl(&d), names[page])));
    }
}

} // namespace
} // namespace data_test
