/*
 * Builds a small translucent tool window whose look the user can change from a menu, and offers
 * helpers that fill it with labels and a picture. The constructor sets a fixed look, builds the
 * menu, then lays the stored settings over that look when Lif exists. The menu handlers change the
 * live form first and then write the same keys the constructor reads. The helpers are separate
 * calls: AddPicturePanel has to run before ShowDefaultPicture can draw anything.
 */
#include "people/avatarbase.h"

#include "face/fcctrl_grbuttons.h"
#include "foundation/fn_help.h"
#include "foundation/ini.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "shell/dlg_choosers.h"
#include "shell/dlg_input.h"

namespace {

// The default picture of a person: a grey head and shoulders on a light ground.
void DrawDefaultPicture(TBitmap& bmp) {
    bmp.SetSize(204, 136);
    TCanvas* c = bmp.Canvas();
    c->Brush()->SetColor(TColor(0x00F0F0F0));
    c->FillRect(TRect{0, 0, 204, 136});
    c->Brush()->SetColor(TColor(0x00B0B0B0));
    c->Pen()->SetColor(TColor(0x00A0A0A0));
    c->Ellipse(TRect{77, 18, 127, 68});
    // Both ellipses are centred on x = 102, half the width of 204. This one reaches down to 160,
    // past the bitmap's height of 136, so its lower part is cut off and reads as shoulders.
    c->Ellipse(TRect{52, 74, 152, 160});
}

} // namespace

// The section keeps the name even when the component stays unnamed, so windows created with the
// same name share one set of stored settings.
TFAvatarBase::TFAvatarBase(TComponent* owner, TColor defaultBk, const AnsiString& name)
    : TForm(owner), fSection(name) {
    // The grid's chooser windows may come more than once: a name taken leaves this one unnamed.
    if (!owner || !owner->FindComponent(name)) SetName(name);
    SetCaption("Contact");
    SetBorderStyle(bsToolWindow);
    SetFormStyle(fsStayOnTop);
    SetClientWidth(225);
    SetClientHeight(146);
    SetAlphaBlendValue(200);
    SetAlphaBlend(true);
    SetColor(clBlack);
    Font()->SetColor(clWhite);

    PopBtn = new TPopupMenu(this);
    PopBtn->SetName("PopBtn");
    struct TItem {
        const char* name;
        const char* caption;
        std::function<void(TObject*)> click;
    } items[] = {
        {"Transparency1", "Transparency", [this](TObject* s) { TransparencyClick(s); }},
        {"Background1", "Background", [this](TObject* s) { BackgroundClick(s); }},
        {"FontColour1", "Font Colour", [this](TObject* s) { FontColourClick(s); }},
        {"N1", "-", nullptr},
        {"Help1", "Help", [](TObject*) { GotoTopicHelp("Q_0240-Avatar.htm"); }},
        {"Exit1", "Exit", [this](TObject*) { Hide(); }},
    };
    for (TItem& i : items) {
        auto* item = new TMenuItem(this);
        item->SetName(i.name);
        item->SetCaption(i.caption);
        // The separator has no handler, so its OnClick stays unset.
        if (i.click) item->OnClick = i.click;
        PopBtn->Items()->Add(item);
    }
    SetPopupMenu(PopBtn);
    Btn = new TfcToolBtn(this);
    Btn->SetName("Btn");
    Btn->SetParent(this);
    Btn->SetBounds(2, 2, 20, 20);
    Btn->SetCaption("...");
    Btn->OnClick = [this](TObject*) {
        // Popup takes screen coordinates; the point is the button's lower left corner, so the menu
        // opens just below it.
        const TPoint p = Btn->ClientToScreen(TPoint{0, Btn->Height()});
        PopBtn->Popup(p.X, p.Y);
    };

    // The user's look of this card.
    if (Lif) {
        // The blend of 200 and the white font set above serve as the defaults here, so they must
        // be set before these reads.
        SetBlend(Lif->rInt(fSection, "AvatarBlend", AlphaBlendValue()));
        SetColor(Lif->rCol(fSection, "Bk", defaultBk));
        Font()->SetColor(Lif->rCol(fSection, "Tx", Font()->Color()));
    } else {
        SetColor(defaultBk);
    }
}

void TFAvatarBase::SetBlend(int value) {
    // Stored values pass through here too: 30 becomes 50, so the card can't fade out of sight, and
    // 300 becomes 255, which turns blending off.
    value = std::max(50, std::min(255, value));
    SetAlphaBlendValue(Byte(value));
    SetAlphaBlend(value < 255);
}

void TFAvatarBase::TransparencyClick(TObject*) {
    int value = AlphaBlendValue();
    if (!InputNumber(value, "Transparency", "Q_0150-Alpha_Blend.htm", true, 255, 50)) return;
    SetBlend(value);
    if (Lif) Lif->wInt(fSection, "AvatarBlend", value);
}

void TFAvatarBase::BackgroundClick(TObject*) {
    SelectColor(this);
    if (Lif) Lif->wCol(fSection, "Bk", Color());
}

void TFAvatarBase::FontColourClick(TObject*) {
    TColor color = Font()->Color();
    if (!SelectColor(color)) return;
    Font()->SetColor(color);
    // Finds the labels through ownership, so only those created with this form as owner follow the
    // new colour, as AddText does.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* label = dynamic_cast<TLabel*>(Components(i))) label->Font()->SetColor(color);
    if (Lif) Lif->wCol(fSection, "Tx", color);
}

TLabel* TFAvatarBase::AddText(const char* name, int left, int top, int width, int height) {
    auto* label = new TLabel(this);
    label->SetName(name);
    label->SetParent(this);
    label->SetAutoSize(false);
    label->SetBounds(left, top, width, height);
    label->SetCaption("");
    label->SetTransparent(true);
    label->Font()->SetColor(Font()->Color());
    return label;
}

void TFAvatarBase::HideOnEscape() {
    // With key preview the form gets the key before the focused control does; zeroing it then
    // keeps Esc from that control.
    SetKeyPreview(true);
    OnKeyDown = [this](TObject*, Word& key, TShiftState shift) {
        if (key != VK_ESCAPE || shift != 0) return;
        key = 0;
        Hide();
    };
}

void TFAvatarBase::AddPicturePanel(int left, int top) {
    PicturePanel = new TPanel(this);
    PicturePanel->SetName("PicturePanel");
    PicturePanel->SetParent(this);
    PicturePanel->SetBounds(left, top, 208, 208);
    PicturePanel->SetBevelOuter(bvNone);
    PicturePanel->SetColor(TColor(0x00CCCCCC));
    ProfileImage = new TImage(this);
    ProfileImage->SetName("ProfileImage");
    ProfileImage->SetParent(PicturePanel);
    // Centres the picture in the panel: (208 - 204) / 2 = 2 and (208 - 136) / 2 = 36.
    ProfileImage->SetBounds(2, 36, 204, 136);
    ProfileImage->SetCenter(true);
    ProfileImage->SetProportional(true);
    ProfileImage->SetStretch(true);
}

void TFAvatarBase::ShowDefaultPicture() {
    // Code that puts another picture here must also change the tag from 1, or a later call returns
    // without restoring the default.
    if (!ProfileImage || ProfileImage->Tag() == 1) return;
    DrawDefaultPicture(*ProfileImage->Picture()->Bitmap());
    ProfileImage->SetBounds(2, 36, 204, 136);
    ProfileImage->Invalidate();
    ProfileImage->SetTag(1);
}
