/*
 * Asks how to cover a booking whose charge is above its prepaid balance, and hands the answer back
 * to the caller. AskFundPayment runs the dialog modally; the constructor builds the controls from
 * the booking and the installation's role, and the OK handler turns the selected radio into a
 * choice number. The dialog works on the caller's own booking by reference, so one of the answers
 * changes its charge directly. No invoice is created here: the caller gets only the number and the
 * payment method.
 */
#include "money/invoicefund.h"
#include "money/money_parts.h"
#include "money/invoice.h"

#include "data/dat.h"
#include "data/dm_diary.h"
#include "data/dm_tabfun.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "foundation/fn_install.h"
#include "foundation/fn_money.h"
#include "foundation/ini.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/diary_seam.h"
#include "shell/dlg_base.h"
#include "shell/dlg_parts.h"
#include "shell/money_seam.h"
#include "shell/people_seam.h"

using money_detail::FillPayMethods;
using money_detail::Place;

// The booking must outlive the dialog, which keeps a reference to it and reads it again when a
// link or OK is clicked.
TFInvoiceFund::TFInvoiceFund(TComponent* owner, TBooking& booking)
    : TFBaseNoPrint(owner, BsWin_MODAL), fBooking(booking) {
    SetName("FInvoiceFund");
    SetCaption("Prepaid Funds");
    SetHelpTopic("Q_4013-Invoice_Prepaid_Funds.htm");
    HelpTopic->SetCaption("Help on Prepaid Funds");
    SetClientWidth(780);
    SetClientHeight(440);
    // Without a pupils table the name is empty and the heading simply ends after the colon.
    const AnsiString name = TbPup ? TbPup->GetPupilName(booking.PupSID) : AnsiString();
    Head1->SetCaption("There are not enough funds left in prepaid lessons for pupil: " + name);

    // Formatted once, before any choice can alter the charge, so the label and both invoice
    // captions show the same amount.
    const AnsiString shortfall = ValToMoney(Shortfall());
    const int x = 16;
    eTopUpLab = MakeCaptioned<TfcLabel>(this, "eTopUpLab", "The invoice is short of", x, 64);
    eTopUp = MakeCaptioned<TfcLabel>(this, "eTopUp", shortfall, x + 170, 64);
    rHolding = Place<TfcRadio>(this, this, "rHolding", x, 92, 300, 20);
    rHolding->SetCaption("Create Holding Invoice for " + shortfall);
    rTopUp = Place<TfcRadio>(this, this, "rTopUp", x, 116, 300, 20);
    rTopUp->SetCaption("Create Top-up Invoice for " + shortfall);
    rIgnore = Place<TfcRadio>(this, this, "rIgnore", x, 140, 300, 20);
    rIgnore->SetCaption("Ignore");
    rGive = Place<TfcRadio>(this, this, "rGive", x, 164, 300, 20);
    rGive->SetCaption("Give complimentary time");
    // The order of the list fixes the values: holding 1, top-up 2, ignore 3, give 4. BtnOKClick
    // spells out the same numbers, so a change here must be made there too.
    int value = 1;
    for (TfcRadio* r : {rHolding, rTopUp, rIgnore, rGive}) {
        r->SetRadioGroup(1);
        r->WRadioIndex(value++);
    }
    // A driving school tops up with holding invoices, an instructor with top-up invoices.
    const bool school = Installation.Role != irInstructor;
    // Every role except irInstructor counts as a school. Just one of the two invoice radios is
    // enabled, and that one is preselected.
    rHolding->SetEnabled(school);
    rTopUp->SetEnabled(!school);
    (school ? rHolding : rTopUp)->SetSelected(true);

    MakeCaptioned<TfcLabel>(this, "LabPayMethod", "Payment method:", x, 198);
    ePayMethod = Place<TComboBox>(this, this, "ePayMethod", x + 120, 194, 160, 22);
    FillPayMethods(ePayMethod);
    money_detail::RefillPayMethodsOnDrop(ePayMethod);
    // Starts with the method stored by the previous dialog's destructor, or Cash when none is
    // stored or there are no settings.
    ePayMethod->SetText(Lif ? Lif->rStr("inv", "method", "Cash") : AnsiString("Cash"));

    SeePup = MakeCaptioned<TfcLink>(this, "SeePup", "View Pupil", 330, 64);
    SeePup->OnClick = [this](TObject* s) { SeePupClick(s); };
    SeeInv = MakeCaptioned<TfcLink>(this, "SeeInv", "View Invoice", 430, 64);
    SeeInv->OnClick = [this](TObject* s) { SeeInvClick(s); };
    bAddPayMethod = MakeCaptioned<TfcLink>(this, "bAddPayMethod", "Add payment methods", 330, 84);
    bAddPayMethod->OnClick = [this](TObject* s) { bAddPayMethodClick(s); };
    fcParagraph1 = Place<TfcParagraph>(this, this, "fcParagraph1", 330, 110, 290, 315);
    for (const char* line :
         {"/Driving Schools", "Select Holding Invoice to top-up for extra time.", "/Instructors",
          "Select Top-up Invoice if pupil pays cash to cover for extra time.",
          "Select Ignore if you expect further payments from the pupil. The lesson will be inserted into the "
          "Invoice, showing negative amount in totals. The balance will be carried forward to the next invoice.",
          "/Top-up invoices can be created by instructors at any time", "/    1. Go to Payments menu",
          "/    2. Click New Invoice", "/    3. Select Top-up"})
        fcParagraph1->Lines()->Add(line);

    BtnOK = Place<TfcButton>(this, this, "BtnOK", x, 380, 97, 33);
    BtnOK->SetCaption("&OK");
    BtnOK->SetDefault(true);
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
    CancelBtn = Place<TfcButton>(this, this, "CancelBtn", x + 110, 380, 97, 33);
    CancelBtn->SetCaption("&Cancel");
    CancelBtn->SetCancel(true);
    // Cancel closes through its modal result alone, so Choice stays 0 and the booking's charge is
    // untouched.
    CancelBtn->SetModalResult(mrCancel);
}

TFInvoiceFund::~TFInvoiceFund() {
    // The method typed is offered again, however the dialog ended.
    if (Lif) Lif->wStr("inv", "method", ePayMethod->Text());
}

// Computed afresh from the booking on each call: a charge of 50 against a balance of 30 gives 20,
// and 0 once complimentary time has been accepted.
Currency TFInvoiceFund::Shortfall() const { return fBooking.Charge - fBooking.Balance; }

void TFInvoiceFund::BtnOKClick(TObject*) {
    // Ignore is the fallback, 3, when none of the other three radios is selected.
    Choice = rHolding->Selected() ? 1 : rTopUp->Selected() ? 2 : rGive->Selected() ? 4 : 3;
    // Complimentary time: the lesson uses up exactly the money left.
    if (Choice == 4) fBooking.Charge = fBooking.Balance;
    // Set last, after the choice and charge are final, because AskFundPayment reads Choice only
    // when the result is mrOk.
    SetModalResult(mrOk);
}

void TFInvoiceFund::SeePupClick(TObject*) { PeopleNeighbour().ShowPupilProfile(fBooking.PupSID, 0); }

void TFInvoiceFund::SeeInvClick(TObject*) { PrintInvoice(fBooking.InvSID); }

void TFInvoiceFund::bAddPayMethodClick(TObject*) { money_detail::EditPayMethods(ePayMethod); }

int AskFundPayment(TBooking& booking, AnsiString& method) {
    TFInvoiceFund dialog(Application->MainForm(), booking);
    // Record windows opened from the question (the pupil's profile, the invoice) offer no Delete: the
    // booking being decided still refers to those records.
    struct TNoDelete {
        TNoDelete() { Dat::AllowDelete = false; }
        ~TNoDelete() { Dat::AllowDelete = true; }
    } noDelete;
    const int choice = dialog.ShowModal() == mrOk ? dialog.Choice : 0;
    // Filled after Cancel as well, so callers should test the returned choice and not the method.
    method = dialog.ePayMethod->Text();
    return choice;
}
