/*
 * Lets the user choose vehicle categories in a small modal window and hands the choice back as a
 * bit set. PickMotoCat puts a picker on the stack, ticks its boxes from the caller's set, colours
 * and places the window and runs it; OKClick turns the ticks back into bits, which PickMotoCat
 * then copies out. The position in kCategories ties the parts together: entry i names and captions
 * box i and stands for bit i.
 */
#include "people/motocat.h"

#include "face/face_faces.h"
#include "face/face_theme.h"
#include "face/fcctrl_buttons.h"
#include "foundation/fn_windows.h"
#include "platform/vcl/extctrls.h"

namespace {

struct TCategory {
    const char* name;
    const char* caption;
};
// The order fixes the bit values: "mcBus" is entry 5 and so means 1 << 5 = 32. Moving an entry
// changes what an existing set means.
const TCategory kCategories[7] = {{"mcTheory", "Theory"}, {"mcManual", "Manual"},   {"mcAutomatic", "Automatic"},
                                  {"mcBike", "Motorcycle"}, {"mcLorry", "HGV"},      {"mcBus", "PCV"},
                                  {"mcPassPlus", "Pass Plus"}};

} // namespace

TFMotoCat::TFMotoCat(TComponent* owner) : TForm(owner) {
    SetName("FMotoCat");
    SetCaption("Categories");
    SetBorderStyle(bsToolWindow);
    SetClientWidth(250);
    SetClientHeight(210);
    SetColor(TColor(0x00EEF5F7));
    Constraints().MinWidth = 258;
    Constraints().MaxWidth = 400;
    Frame = new TShape(this);
    Frame->SetName("Frame");
    Frame->SetParent(this);
    Frame->SetAlign(alClient);
    Frame->Pen()->SetColor(clGray);
    Frame->Brush()->SetStyle(bsClear);
    Frame->SetVisible(false);
    for (int i = 0; i < 7; ++i) {
        auto* box = new TfcCheck(this);
        box->SetName(kCategories[i].name);
        box->SetParent(this);
        box->SetBounds(12, 10 + i * 27, 130, 22);
        box->SetCaption(kCategories[i].caption);
        Boxes[i] = box;
    }
    OK = new TfcButton(this);
    OK->SetName("OK");
    OK->SetParent(this);
    OK->SetBounds(166, 10, 75, 25);
    OK->SetAnchors(TAnchors(akTop | akRight));
    OK->SetCaption("OK");
    OK->SetDefault(true);
    OK->OnClick = [this](TObject* s) { OKClick(s); };
    Cancel = new TfcButton(this);
    Cancel->SetName("Cancel");
    Cancel->SetParent(this);
    Cancel->SetBounds(166, 42, 75, 25);
    Cancel->SetAnchors(TAnchors(akTop | akRight));
    Cancel->SetCaption("Cancel");
    Cancel->SetCancel(true);
    Cancel->SetModalResult(mrCancel);
}

// A set of 5 (1 + 4) ticks boxes 0 and 2 and unticks the others, so no tick is left from before.
void TFMotoCat::SetCategories(int set) {
    for (int i = 0; i < 7; ++i) Boxes[i]->SetSelected((set & (1 << i)) != 0);
}

void TFMotoCat::OKClick(TObject*) {
    Categories = 0;
    for (int i = 0; i < 7; ++i)
        if (Boxes[i]->Selected()) Categories |= 1 << i;
    SetModalResult(mrOk);
}

bool PickMotoCat(TControl* edit, int& set, TFormAlign align) {
    TComponent* owner = Screen && Screen->ActiveForm() ? static_cast<TComponent*>(Screen->ActiveForm()) : Application;
    TFMotoCat picker(owner);
    picker.SetCategories(set);
    // Dropped under its edit it wears the menu's colour, as a drop-down list does; else the theme's form colour.
    if (THEME)
        picker.SetColor(align == faAsPopup && THEME->MenuItem && THEME->MenuItem->Brush()
                            ? THEME->MenuItem->Brush()->Color()
                            : THEME->cFormBk);
    AlignFormToControl(&picker, align, edit);
    // The caller's set is written only after mrOk; a cancelled picker leaves it as it was.
    if (picker.ShowModal() != mrOk) return false;
    set = picker.Categories;
    return true;
}
