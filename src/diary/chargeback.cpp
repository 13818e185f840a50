// The chargeback dialog.

#include "diary/chargeback.h"

#include "diary/celledit.h"
#include "diary/overlapbooking.h"
#include "face/fcctrl_buttons.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "foundation/fn_messages.h"
#include "foundation/glob.h"
#include "platform/rtl/dateutils.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "shell/dlg_parts.h"

std::function<void(TDataSet* expense)> BeforeChargebackExpense;

using namespace diary_dialogs;

TFChargeback::TFChargeback(TComponent* owner) : TFBaseNoPrint(owner, 2) {
    SetName("FChargeback");
    SetCaption("Chargeback");
    Head1->SetCaption("Insert Chargeback Amount");
    SetHelpTopic("Q_2102-Chargeback.htm");
    HelpTopic->SetCaption("Help on Chargeback");
    SetClientWidth(500);
    SetClientHeight(220);
    DialogText(this, "Chargeback:", 16, 52, 90);
    eChargeback = new TfcEdit(this);
    eChargeback->SetName("eChargeback");
    eChargeback->SetParent(this);
    eChargeback->SetBounds(110, 50, 220, 22);
    DialogText(this, "Amount:", 16, 84, 90);
    eAmount = new TfcDbEditScroll(this);
    eAmount->SetName("eAmount");
    eAmount->SetParent(this);
    eAmount->SetBounds(110, 82, 110, 22);
    // Only the upper bound is fixed: a negative amount (a credit) passes.
    eAmount->WFakeMin(-2000000000);
    eAmount->WFakeMax(2000000000);
    eAmount->SetFakeDisplayLabel("Amount");
    eAmount->SetKnopkaKind(knopRolMoney);
    // An emptied amount is the zero amount, refused below as "Amount required".
    eAmount->SetAllowEmpty(true);
    DialogText(this, "Date:", 16, 116, 90);
    eDate = new TfcDbEditScroll(this);
    eDate->SetName("eDate");
    eDate->SetParent(this);
    eDate->SetBounds(110, 114, 120, 22);
    eDate->SetFakeDisplayLabel("Date");
    eDate->SetKnopkaKind(knopRolDate);
    ShowMaskedDate(eDate);
    BtnCancel = DialogButton(this, "BtnCancel", "Cancel", 234, 176, mrCancel);
    BtnOK = DialogButton(this, "BtnOK", "OK", 130, 176, mrNone);
    BtnOK->SetDefault(true);
    BtnOK->OnClick = [this](TObject*) { OkClick(); };
    SetActiveControl(eChargeback);
}

void TFChargeback::OkClick() {
    // Only an empty name is refused: a name of blanks passes, as does a negative amount. The amount and
    // date are read whole: a text that is no amount or no date is refused at its edit, never taken as 0.
    if (eChargeback->Text().empty()) {
        Warning("Chargeback name required");
        if (eChargeback->CanFocus()) eChargeback->SetFocus();
        return;
    }
    Currency amount;
    if (!eAmount->TryGetAsMoney(amount)) return;
    if (amount == Currency()) {
        Warning("Amount required");
        if (eAmount->CanFocus()) eAmount->SetFocus();
        return;
    }
    TDateTime date = NullDate;
    if (!eDate->TryGetAsDate(date)) return;
    Amount = amount;
    Date = date;
    SetModalResult(mrOk);
}
