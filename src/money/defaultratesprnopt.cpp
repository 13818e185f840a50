/*
 * Builds a modal dialog with four section boxes, all ticked at first, and closes it with OK only
 * when a section is left to print. The constructor creates the controls from a small plan, and the
 * ticks stay in the boxes for whoever opened the dialog to read.
 */
#include "money/defaultratesprnopt.h"

#include "face/face_theme.h"
#include "foundation/fn_messages.h"
#include "money/money_parts.h"
#include "platform/vcl/stdctrls.h"

using money_detail::Place;

TFDefaultRatesPrnOpt::TFDefaultRatesPrnOpt(TComponent* owner) : TForm(owner) {
    SetName("FDefaultRatesPrnOpt");
    SetCaption("Print Option");
    SetClientWidth(300);
    SetClientHeight(230);
    SetPosition(poOwnerFormCenter);
    if (THEME) SetColor(THEME->cFormBk);
    Head = Place<TLabel>(this, this, "Head", 16, 12, 270, 20);
    Head->SetCaption("Default Rates Report");
    Head->Font()->SetStyle(fsBold);
    LabInclude = Place<TLabel>(this, this, "LabInclude", 16, 42, 100, 18);
    LabInclude->SetCaption("Include");
    struct TBoxPlan {
        TCheckBox** Slot;
        const char* Name;
        const char* Caption;
    };
    // Each entry holds the address of a member pointer, so the loop below can fill Dura, Disc,
    // Manu and Auto itself.
    const TBoxPlan plan[] = {{&Dura, "Dura", "Include Duration"},
                             {&Disc, "Disc", "Discount"},
                             {&Manu, "Manu", "Rates by Postcode (Manual)"},
                             {&Auto, "Auto", "Rates by Postcode (Automatic)"}};
    int top = 64;
    for (const TBoxPlan& p : plan) {
        *p.Slot = Place<TCheckBox>(this, this, p.Name, 32, top, 250, 20);
        (*p.Slot)->SetCaption(p.Caption);
        (*p.Slot)->SetChecked(true);
        // Boxes start at 64, 90, 116 and 142, so the last ends at 162, above the buttons at 190.
        top += 26;
    }
    OK = Place<TButton>(this, this, "OK", 100, 190, 90, 27);
    OK->SetCaption("OK");
    OK->SetDefault(true);
    // Unlike Cancel, OK gets no modal result here, because a fixed one would end the dialog before
    // OKClick could refuse.
    OK->OnClick = [this](TObject*) { OKClick(); };
    Cancel = Place<TButton>(this, this, "Cancel", 198, 190, 90, 27);
    Cancel->SetCaption("Cancel");
    Cancel->SetModalResult(mrCancel);
    Cancel->SetCancel(true);
}

void TFDefaultRatesPrnOpt::OKClick() {
    if (Dura->Checked() || Disc->Checked() || Manu->Checked() || Auto->Checked())
        SetModalResult(mrOk);
    else
        Exclaim("Please make your selection");
}
