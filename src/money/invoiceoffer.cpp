/*
 * Asks for a special offer of lessons bought and lessons given free, and for how the hourly
 * discount enters its calculation. The constructor builds the controls and fills them from stored
 * settings; the destructor stores them again under the same keys. OK ends the dialog with mrOk
 * once both counts can be read and pass its checks, and a refused count leaves it open. No price
 * is worked out here: the counts and the choice have to be read while the dialog object still
 * exists.
 */
#include "money/invoiceoffer.h"

#include <algorithm>

#include "face/fcctrl_boxes.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "face/fcedit_db.h"
#include "face/fcedit_value.h"
#include "money/money_parts.h"
#include "foundation/fn_messages.h"
#include "foundation/ini.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"
#include "shell/dlg_base.h"
#include "shell/dlg_parts.h"

using money_detail::Place;

namespace {

const AnsiString Section = "inv";

// A box of lessons: a whole number from 0 to 99, empty for none.
TfcDbEditScroll* CountEdit(TFInvoiceOffer* owner, const char* name, const char* label, int left, int top) {
    auto* e = Place<TfcDbEditScroll>(owner, owner, name, left, top, 54, 22);
    e->WFakeMin(0);
    e->WFakeMax(99);
    e->SetFakeDisplayLabel(label);
    e->SetKnopkaKind(knopRolNumber);
    e->SetAllowEmpty(true);
    return e;
}

// The number the box holds; 0 while it holds none (the reads of OK say why).
int CountOf(TfcDbEditScroll* edit) {
    // A result of 0 can mean a typed 0 or no number at all, which is why the destructor asks
    // HasValidValue before it stores a count.
    int count = 0;
    money_detail::PeekInteger(edit, count);
    return count;
}

} // namespace

TFInvoiceOffer::TFInvoiceOffer(TComponent* owner) : TFBaseNoPrint(owner, BsWin_MODAL) {
    SetName("FInvoiceOffer");
    SetCaption("Special Offer");
    Head1->SetCaption("Calculate Special Offer Invoice");
    SetHelpTopic("Q_4001-Special_Offer.htm");
    HelpTopic->SetCaption("Help on Special Offer");
    SetClientWidth(470);
    SetClientHeight(230);
    const int left = 16, top = 48;

    MakeCaptioned<TfcLabel>(this, "LabBuy", "Buy", left, top + 3);
    eBuy = CountEdit(this, "eBuy", "Buy", left + 40, top);
    MakeCaptioned<TfcLabel>(this, "LabLessons", "Lessons", left + 102, top + 3);
    MakeCaptioned<TfcLabel>(this, "LabGet", "Get", left + 160, top + 3);
    eFree = CountEdit(this, "eFree", "Free", left + 190, top);
    MakeCaptioned<TfcLabel>(this, "LabFree", "Free", left + 252, top + 3);

    ApplyBox = Place<TfcGroupBox>(this, this, "ApplyBox", left, top + 36, 250, 90);
    ApplyBox->SetCaption("Apply discount per hour");
    const char* names[] = {"ApplyNone", "ApplyBefore", "ApplyAfter"};
    const char* captions[] = {"None", "Before Calculation", "After Calculation"};
    // The position in these arrays is the stored choice, so the order must match RadioIndex and
    // SetRadioIndex: 0 none, 1 before, 2 after.
    TfcRadio** radios[] = {&ApplyNone, &ApplyBefore, &ApplyAfter};
    for (int i = 0; i < 3; ++i) {
        *radios[i] = Place<TfcRadio>(this, this, names[i], left + 12, top + 56 + 20 * i, 200, 20);
        (*radios[i])->SetCaption(captions[i]);
        (*radios[i])->SetRadioGroup(1);
        (*radios[i])->WRadioIndex(i);
    }

    BtnOK = Place<TfcButton>(this, this, "BtnOK", left + 30, top + 140, 97, 25);
    BtnOK->SetCaption("&OK");
    BtnOK->SetDefault(true);
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
    Cancel = Place<TfcButton>(this, this, "Cancel", left + 140, top + 140, 97, 25);
    Cancel->SetCaption("Cancel");
    Cancel->SetCancel(true);
    Cancel->SetModalResult(mrCancel);

    // Stored counts are forced into the boxes' range, so 150 becomes 99 and -3 becomes 0. Without
    // Lif the offer starts as buy 10, get 2.
    eBuy->WFakeValue(IntToStr(std::clamp(Lif ? Lif->rInt(Section, "offerBuy", 10) : 10, 0, 99)));
    eFree->WFakeValue(IntToStr(std::clamp(Lif ? Lif->rInt(Section, "offerFree", 2) : 2, 0, 99)));
    SetRadioIndex(std::clamp(Lif ? Lif->rInt(Section, "applyDisc", 0) : 0, 0, 2));
}

TFInvoiceOffer::~TFInvoiceOffer() {
    // What the dialog showed is offered again next time, however it ended (a box holding no number keeps
    // the value stored before).
    if (Lif) {
        if (eBuy->HasValidValue()) Lif->wInt(Section, "offerBuy", Buy());
        if (eFree->HasValidValue()) Lif->wInt(Section, "offerFree", Free());
        Lif->wInt(Section, "applyDisc", RadioIndex());
    }
}

int TFInvoiceOffer::Buy() { return CountOf(eBuy); }
int TFInvoiceOffer::Free() { return CountOf(eFree); }

// With no button selected the answer is 0, the same as None.
int TFInvoiceOffer::RadioIndex() const {
    if (ApplyAfter->Selected()) return 2;
    if (ApplyBefore->Selected()) return 1;
    return 0;
}

void TFInvoiceOffer::SetRadioIndex(int index) {
    ApplyNone->SetSelected(index == 0);
    ApplyBefore->SetSelected(index == 1);
    ApplyAfter->SetSelected(index == 2);
}

void TFInvoiceOffer::BtnOKClick(TObject*) {
    int buy = 0, free = 0;
    // The second box is not read when the first fails, so one bad entry is dealt with at a time.
    if (!eBuy->TryGetAsInteger(buy) || !eFree->TryGetAsInteger(free)) return;
    if (buy == 0) {
        Warning("Number of lessons required");
        FocusRefusedBox(eBuy);
        return;
    }
    // The free lessons must be fewer than those bought: 10 and 2 pass, as do 10 and 0, but 2 and 2
    // are refused. A buy count of 0 could never pass this test, so it gets its own message above.
    if (free < buy) {
        SetModalResult(mrOk);
        return;
    }
    Warning("Invalid Special Offer");
    FocusRefusedBox(eFree);
}
