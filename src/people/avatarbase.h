#pragma once
// The floating information cards: small tool windows that stay on top of the main window, with the
// user's transparency, background and text colour kept in local.ini under the card's name, and a menu
// button. The instructor card and the pupil card derive from it; the grid's double-booking chooser is
// laid out in one too.

#include "platform/vcl/forms.h"

class TfcToolBtn;
class TImage;
class TLabel;
class TMenuItem;
class TPanel;
class TPopupMenu;

class TFAvatarBase : public TForm {
public:
    TFAvatarBase(TComponent* owner, TColor defaultBk, const AnsiString& name = "FAvatarBase");

    void TransparencyClick(TObject* sender);
    void BackgroundClick(TObject* sender);
    void FontColourClick(TObject* sender);
    // Sets the blend value: blending is on below 255. Written to "AvatarBlend".
    void SetBlend(int value);

    TfcToolBtn* Btn = nullptr;
    TPopupMenu* PopBtn = nullptr;

protected:
    // A text label of the card at the place, in the card's text colour.
    TLabel* AddText(const char* name, int left, int top, int width, int height = 16);
    // The 208 x 208 picture panel on the right with the 204 x 136 picture.
    void AddPicturePanel(int left, int top);
    // Shows the built-in default picture (once: the picture's tag records it).
    void ShowDefaultPicture();
    // Esc hides the card, as its menu's "Exit" does.
    void HideOnEscape();
    TPanel* PicturePanel = nullptr;

public:
    TImage* ProfileImage = nullptr;

private:
    // The local.ini section of the card's look.
    AnsiString fSection;
};
