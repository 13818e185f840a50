#include "money/invoiceoffer.h"

#include <algorithm>

#include "face/fcctrl_boxes.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "face/fcedit.h"
#include "foundation/fn_messages.h"
#include "foundation/ini.h"
#include "platform/rtl/sysutils.h"
#include "shell/dlg_base.h"
#include "shell/dlg_parts.h"

namespace {

const AnsiString Section = "inv";

template <class T>
T* Place(TWinControl* parent, TComponent* owner, const char* name, int left, int top, int width, int height) {
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}

int ReadCount(const TfcEdit* edit) { return std::clamp(StrToIntDef(Trim(edit->Text()), 0), 0, 99); }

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
    eBuy = Place<TfcEdit>(this, this, "eBuy", left + 40, top, 40, 22);
    MakeCaptioned<TfcLabel>(this, "LabLessons", "Lessons", left + 88, top + 3);
    MakeCaptioned<TfcLabel>(this, "LabGet", "Get", left + 150, top + 3);
    eFree = Place<TfcEdit>(this, this, "eFree", left + 180, top, 40, 22);
    MakeCaptioned<TfcLabel>(this, "LabFree", "Free", left + 228, top + 3);
    for (TfcEdit* e : {eBuy, eFree}) e->SetMaxLength(2);

    ApplyBox = Place<TfcGroupBox>(this, this, "ApplyBox", left, top + 36, 250, 90);
    ApplyBox->SetCaption("Apply discount per hour");
    const char* names[] = {"ApplyNone", "ApplyBefore", "ApplyAfter"};
    const char* captions[] = {"None", "Before Calculation", "After Calculation"};
    TfcRadio** radios[] = {&ApplyNone, &ApplyBefore, &ApplyAfter};
    for (int i = 0; i < 3; ++i) {
        *radios[i] = Place<TfcRadio>(this, this, names[i], left + 12, top + 56 + 20 * i, 200, 20);
        (*radios[i])->SetCaption(captions[i]);
        (*radios[i])->SetRadioGroup(1);
        (*radios[i])->SetRadioIndex(i);
    }

    BtnOK = Place<TfcButton>(this, this, "BtnOK", left + 30, top + 140, 97, 25);
    BtnOK->SetCaption("&OK");
    BtnOK->SetDefault(true);
    BtnOK->OnClick = [this](TObject* s) { BtnOKClick(s); };
    Cancel = Place<TfcButton>(this, this, "Cancel", left + 140, top + 140, 97, 25);
    Cancel->SetCaption("Cancel");
    Cancel->SetCancel(true);
    Cancel->SetModalResult(mrCancel);

    eBuy->SetText(IntToStr(std::clamp(Lif ? Lif->rInt(Section, "offerBuy", 10) : 10, 0, 99)));
    eFree->SetText(IntToStr(std::clamp(Lif ? Lif->rInt(Section, "offerFree", 2) : 2, 0, 99)));
    SetRadioIndex(std::clamp(Lif ? Lif->rInt(Section, "applyDisc", 0) : 0, 0, 2));
}

TFInvoiceOffer::~TFInvoiceOffer() {
    // What the dialog showed is offered again next time, however it ended.
    if (Lif) {
        Lif->wInt(Section, "offerBuy", Buy());
        Lif->wInt(Section, "offerFree", Free());
        Lif->wInt(Section, "applyDisc", RadioIndex());
    }
}

int TFInvoiceOffer::Buy() const { return ReadCount(eBuy); }
int TFInvoiceOffer::Free() const { return ReadCount(eFree); }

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
    const int buy = Buy(), free = Free();
    if (buy == 0) {
        Warning("Number of lessons required");
        return;
    }
    if (free < buy) {
        SetModalResult(mrOk);
        return;
    }
    Warning("Invalid Special Offer");
}
