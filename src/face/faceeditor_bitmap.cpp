// The bitmap window of the theme editor: one theme bitmap with the file it is loaded from, which the user
// edits with a picture program of the desktop.

#include "face/faceeditor.h"

#include "face/face_bitmaps.h"
#include "face/face_theme.h"
#include "face/fcctrl_buttons.h"
#include "face/fcctrl_labels.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_system.h"
#include "platform/rtl/sysutils.h"
#include "platform/vcl/extctrls.h"

// The window is built in code with fixed places on a 470 by 300 dialog. It opens with no picture
// and an empty path; SetBitmap supplies both before ShowModal.
TFShowKnopku::TFShowKnopku(TComponent* owner) : TForm(owner) {
    SetName("FShowKnopku");
    SetCaption("Button Image");
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(poScreenCenter);
    SetBounds(0, 0, 470, 300);
    if (THEME) SetColor(THEME->cFormBk);
    Image1 = new TImage(this);
    Image1->SetName("Image1");
    Image1->SetParent(this);
    Image1->SetBounds(8, 8, 177, 177);
    Image1->SetCenter(true);
    auto label = [this](const char* name, int l, int t, int w, int h, const AnsiString& caption) {
        auto* lab = new TfcLabel(this);
        lab->SetName(name);
        lab->SetParent(this);
        lab->SetBounds(l, t, w, h);
        lab->aCaption()->SetMultiLine(true);
        lab->SetCaption(caption);
        return lab;
    };
    LabInfo = label("LabInfo", 196, 8, 264, 120,
                    "To change the button appearance, please edit the file using any graphic program. Do not "
                    "change the size or format of the image.");
    LabLocation = label("LabLocation", 8, 194, 160, 18, "File location:");
    LabFile = label("LabFile", 8, 214, 452, 36, "");
    auto button = [this](const char* name, int l, const char* caption) {
        auto* b = new TfcButton(this);
        b->SetName(name);
        b->SetParent(this);
        b->SetBounds(l, 256, 97, 33);
        b->SetCaption(caption);
        return b;
    };
    BtnExplorer = button("BtnExplorer", 150, "Explorer");
    BtnEdit = button("BtnEdit", 256, "Edit");
    BtnExit = button("BtnExit", 362, "Exit");
    // Both handlers read fFileName when clicked, not when they are made, so the path that
    // SetBitmap stores later is the one that is opened.
    BtnExplorer->OnClick = [this](TObject*) { DoShellExecute(seoSelect, fFileName); };
    BtnEdit->OnClick = [this](TObject*) { DoShellExecute(seoOpen, fFileName); };
    // Exit needs no OnClick: its modal result ends ShowModal, and SetCancel lets the Escape key
    // press it.
    BtnExit->SetModalResult(mrCancel);
    BtnExit->SetCancel(true);
}

// fFileName keeps the path exactly as given, for the Explorer and Edit buttons; only the label
// gets the rewritten form. With a null bitmap the picture stays as it was while the path still
// changes.
void TFShowKnopku::SetBitmap(const TFaceBitmap* bitmap, const AnsiString& fileName) {
    fFileName = fileName;
    if (bitmap) Image1->Picture()->Bitmap()->Assign(*bitmap);
    // The path as the desktop writes it: the program keeps backslashes between folders in its own texts.
    LabFile->SetCaption(StringReplace(fileName, "\\", "/", rfReplaceAll));
}

void ShowKnopku(const TFaceBitmap* bitmap) {
    if (!bitmap) return;
    if (ThemeID != tiCUS) {
        Exclaim("Cannot edit preset image");
        return;
    }
    // The window lives on the stack, so it is destroyed on return even though Application is its
    // owner. ShowModal must therefore stay the last use of it; a modeless Show would end with the
    // function.
    TFShowKnopku window(Application);
    window.SetBitmap(bitmap, bitmap->GetFileName());
    window.ShowModal();
}
