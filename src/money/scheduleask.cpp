/*
 * Asks for the amount of one scheduled payment and keeps the answer for the caller. Memo1 is left
 * empty and public for the caller to describe the payment in. BtnOKClick is what checks and stores
 * the amount, so Amount() holds an answer only after the window has closed with mrOk.
 */
#include "money/scheduleask.h"

#include "face/fcctrl_buttons.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_money.h"
#include "foundation/fn_system.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "shell/dlg_parts.h"

TFScheduleAsk::TFScheduleAsk(TComponent* owner) : TFBaseNoPrint(owner, BsWin_MODAL) {
    SetName("FScheduleAsk");
    SetCaption("Confirm Schedule");
    SetHelpTopic("Q_4300-Payments_Schedule.htm");
    HelpTopic->SetCaption("Help on Payments Schedule");
    // The question beside the link column along the right edge, not under it.
    SetClientWidth(460 + InternalLinks->Width());
    SetClientHeight(260);
    Head1->SetCaption("Confirm amount for a Payments Schedule");
    auto* box = new TGroupBox(this);
    box->SetName("GroupBox1");
    box->SetParent(this);
    box->SetCaption("Schedule");
    box->SetBounds(12, 44, 436, 130);
    Memo1 = new TMemo(this);
    Memo1->SetName("Memo1");
    Memo1->SetParent(box);
    Memo1->SetBounds(10, 20, 416, 100);
    Memo1->SetReadOnly(true);
    MakeCaptioned<TLabel>(this, "", "Amount:", 16, 190);
    eAmount = new TfcDbEditScroll(this);
    eAmount->SetName("eAmount");
    eAmount->SetParent(this);
    eAmount->SetBounds(80, 186, 140, 22);
    // No data source is set for this box, so its range, label and starting value are given by
    // hand. Zero lies within the range, which is why BtnOKClick has to refuse it itself.
    eAmount->WFakeMin(0);
    eAmount->WFakeMax(2000000000);
    eAmount->SetFakeDisplayLabel("Amount");
    eAmount->SetKnopkaKind(knopRolMoney);
    eAmount->WFakeValue("0");
    BtnOK = new TfcButton(this);
    BtnOK->SetName("BtnOK");
    BtnOK->SetParent(this);
    BtnOK->SetCaption("&OK");
    BtnOK->SetBounds(250, 222, 96, 25);
    BtnOK->SetDefault(true);
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
    BtnCancel = new TfcButton(this);
    BtnCancel->SetName("BtnCancel");
    BtnCancel->SetParent(this);
    BtnCancel->SetCaption("Cancel");
    BtnCancel->SetBounds(352, 222, 96, 25);
    BtnCancel->SetCancel(true);
    // Cancel has no handler: the result alone closes the window, and fAmount is left as it was.
    BtnCancel->SetModalResult(mrCancel);
    // The amount is what the question asks for: it is typed at once.
    SetActiveControl(eAmount);
    PlayResWav(wavREMIND);
}

void TFScheduleAsk::BtnOKClick(TObject*) {
    Currency amount;
    // Text that is not valid money ends here with the window still open. Pressing OK on the
    // initial 0 gets the warning below, while 25 is stored and closes the window.
    if (!eAmount->TryGetAsMoney(amount)) return;
    // The question is asked because the schedule's amount is nothing: a payment of nothing is not written.
    if (amount == Currency()) {
        Warning("Amount required");
        if (eAmount->CanFocus()) eAmount->SetFocus();
        return;
    }
    fAmount = amount;
    SetModalResult(mrOk);
}
