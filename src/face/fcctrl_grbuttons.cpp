// Active labels, active images and tool buttons.

#include "face/fcctrl_grbuttons.h"

#include <cctype>

#include "face/face_theme.h"
#include "foundation/fn_windows.h"
#include "platform/rtl/classes.h"
#include "platform/vcl/forms.h"

// ------------------------------------------------------------------------------------- JGraphicButton

JGraphicButton::JGraphicButton(TComponent* owner, TFaceID firstFace) : JLabelFrame(owner, firstFace) {
    // Without csDoubleClicks the VCL delivers the second press of a quick pair as an ordinary
    // press, so rapid clicking on a check button toggles it each time.
    SetControlStyle(ControlStyle() & ~TControlStyle(csDoubleClicks));
}

// Null when no theme is loaded or when the face has no state colours; the paint methods pass that
// null on to DrawAct.
const TFaceActive* JGraphicButton::ActiveFace() const {
    return dynamic_cast<const TFaceActive*>(GetFace());
}

void JGraphicButton::SetSelected(bool v) {
    if (fSelected == v) return;
    fSelected = v;
    Invalidate();
}

// The flag is not written here. Perform sends the notice through Dispatch, which stores the new
// state and repaints, so the inherited handling of enter and leave runs as for a real mouse
// notice.
void JGraphicButton::UpdateTracking() {
    if (!Enabled()) return;
    const bool inside = IsMouseInsideControl(this);
    if (inside != fMouseOver) Perform(inside ? CM_MOUSEENTER : CM_MOUSELEAVE);
}

// On enter and leave the flag changes before the inherited call, so a handler run from there
// already reads the new MouseOver. For the context menu and the enabled change the order is
// reversed: the inherited handling comes first, because the pointer may have moved or the state
// changed by the time it returns.
void JGraphicButton::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_MOUSEENTER:
        fMouseOver = true;
        Invalidate();
        JLabelFrame::Dispatch(m);
        break;
    case CM_MOUSELEAVE:
        fMouseOver = false;
        Invalidate();
        JLabelFrame::Dispatch(m);
        break;
    case WM_CONTEXTMENU:
        JLabelFrame::Dispatch(m);
        UpdateTracking();
        break;
    case CM_ENABLEDCHANGED:
        JLabelFrame::Dispatch(m);
        UpdateTracking();
        Invalidate();
        break;
    default:
        JLabelFrame::Dispatch(m);
    }
}

void JGraphicButton::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    // A press in help mode opens the help page and is no press of the button.
    const bool helpMode = HTHELP_Mode == 1;
    // The inherited handler sets HTHELP_Mode back to 0, so the mode has to be read before this
    // call; read afterwards, a help press would look like a normal one.
    JLabelFrame::MouseDown(b, s, x, y);
    if (helpMode || b != mbLeft) return;
    // Held lasts until the left button is released, while Pressed follows the pointer in the
    // meantime.
    fHeld = true;
    fPressed = true;
    Invalidate();
}

// A drag that began elsewhere is ignored, since fHeld is set only by a left press on this button.
// Perform updates fMouseOver before it returns, so the comparison below uses the fresh value. On
// an 80 x 24 button, moving to (90, 10) sends a leave and drops the pressed look; moving back to
// (40, 10) sends an enter and restores it.
void JGraphicButton::MouseMove(TShiftState s, int x, int y) {
    JLabelFrame::MouseMove(s, x, y);
    if (!(s & ssLeft) || !fHeld) return;
    // While the button is held the pointer's place decides whether it is over the button, so the button
    // looks pressed only while the pointer stays on it.
    const bool inside = ClientRect().Contains(TPoint{x, y});
    if (inside != fMouseOver) Perform(inside ? CM_MOUSEENTER : CM_MOUSELEAVE);
    if (fPressed != fMouseOver) {
        fPressed = fMouseOver;
        Invalidate();
    }
}

void JGraphicButton::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    if (b == mbLeft) fHeld = false;
    fPressed = false;
    Invalidate();
    UpdateTracking();
    JLabelFrame::MouseUp(b, s, x, y);
}

// A windowless control cannot hold the focus, so the parent's ability to take it decides whether
// the hotkey counts. The cast to unsigned char is needed because toupper is undefined for negative
// values. Returning true makes Dispatch mark the key as handled.
bool JGraphicButton::DoDialogChar(char key) {
    if (!Parent() || !Enabled() || !Visible() || !Parent()->CanFocus()) return false;
    const char hot = GetHotkey(Caption());
    if (hot == 0 || hot != char(std::toupper(static_cast<unsigned char>(key)))) return false;
    Click();
    return true;
}

// The roles are tried in order: menu, check, radio. A menu button with neither PopupMenu nor
// OnPopup falls through to the other two, and a plain button reaches SetRadioIndex, which does
// nothing for group 0. The inherited click comes last, so its handlers see the new selection.
void JGraphicButton::Click() {
    if (fMenuButton && (PopupMenu() || OnPopup)) {
        if (fMenuShown) {
            fMenuShown = false;
        } else {
            fMenuShown = true;
            Popup();
        }
    } else if (fCheckButton) {
        SetSelected(!fSelected);
    } else {
        SetRadioIndex(fRadioIndex);
    }
    JLabelFrame::Click();
}

// A list filled by OnPopup takes precedence; if it stays empty, PopupMenu is used, and with
// neither nothing drops. The position is in the parent's coordinates, hence the parent's
// conversion to the screen. A 24 x 24 button at (10, 5) gives (10, 29), with X 34 for right
// alignment and 22 for centre.
void JGraphicButton::Popup() {
    TPopupMenu* menu = PopupMenu();
    // Declared before the menu built from it, the list is destroyed after that menu. Both live
    // until the method returns, so they still exist while the waiting messages are handled below.
    std::unique_ptr<TStringList> list;
    std::unique_ptr<TStringsPopup> built;
    if (OnPopup) {
        list = std::make_unique<TStringList>();
        TPopupAlignment alignment = paLeft;
        OnPopup(this, list.get(), alignment);
        if (list->Count() > 0) {
            const TMenuItemStrClick onItem = [this](TMenuItem* item, const AnsiString& text) {
                if (MenuItemClick) MenuItemClick(item, text);
            };
            built.reset(PStringsPopupCreateStr ? PStringsPopupCreateStr(list.get(), Name(), onItem)
                                               : new TStringsPopup(nullptr, list.get(), onItem, Name()));
            built->Build();
            built->SetAlignment(alignment);
            menu = built.get();
        }
    }
    if (!menu) return;
    TPoint at{Left(), Top() + Height()};
    if (menu->Alignment() == paRight)
        at.X += Width();
    else if (menu->Alignment() == paCenter)
        at.X += Width() / 2;
    if (Parent()) at = Parent()->ClientToScreen(at);
    menu->SetPopupComponent(this);
    {
        // The destructor clears PopupDropped even if showing the menu throws, so no pointer to a
        // finished menu is left there.
        struct TDropped {
            explicit TDropped(TPopupMenu* p) { PopupDropped = p; }
            ~TDropped() { PopupDropped = nullptr; }
        } dropped(menu);
        if (auto* strings = dynamic_cast<TStringsPopup*>(menu))
            strings->Popup(at.X, at.Y, false);
        else
            menu->Popup(at.X, at.Y);
    }
    // A press on the button that closed the menu arrives now: it keeps the flag, so the click that
    // follows it does not drop the menu again.
    fHeld = false;
    if (Application) Application->ProcessMessages();
    if (!fHeld) fMenuShown = false;
}

// Group 0 means the button belongs to no group. Only direct children of the same parent are
// searched, so equal group numbers in different containers do not interfere.
int JGraphicButton::GetRadioIndex() const {
    if (!Parent() || fRadioGroup == 0) return -1;
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
        auto* b = dynamic_cast<JGraphicButton*>(Parent()->Controls(i));
        if (b && b->fRadioGroup == fRadioGroup && b->fSelected) return b->fRadioIndex;
    }
    return -1;
}

// Buttons sharing a value are selected together, and a value that no button has clears the whole
// group. SetSelected returns early when nothing changes, so only the buttons that switch are
// repainted.
void JGraphicButton::SetRadioIndex(int value) {
    if (!Parent() || fRadioGroup == 0) return;
    for (int i = 0; i < Parent()->ControlCount(); ++i)
        if (auto* b = dynamic_cast<JGraphicButton*>(Parent()->Controls(i)); b && b->fRadioGroup == fRadioGroup)
            b->SetSelected(b->fRadioIndex == value);
}

// --------------------------------------------------------------------------------------- TActiveLabel

TActiveLabel::TActiveLabel(TComponent* owner) : JGraphicButton(owner, J_ActiveLabel1) {
    SetCursor(crHandPoint);
}

void TActiveLabel::Paint() {
    TCanvas& c = *Canvas();
    const TFaceActive* face = ActiveFace();
    aFrame()->DrawAct(c, MouseOver(), Pressed(), Selected(), face);
    aCaption()->DrawAct(c, MouseOver(), Pressed(), Selected(), face);
}

TActiveImage::TActiveImage(TComponent* owner) : TActiveLabel(owner), fGlyph(std::make_unique<TaGlyph>(this)) {}

TActiveImage::~TActiveImage() = default;

// The picture goes over the frame and caption, and a selected image is drawn with its pressed
// look.
void TActiveImage::Paint() {
    TActiveLabel::Paint();
    fGlyph->DrawImg(*Canvas(), MouseOver(), Pressed() || Selected());
}

// ----------------------------------------------------------------------------------------- TfcToolBtn

TfcToolBtn::TfcToolBtn(TComponent* owner)
    : JGraphicButton(owner, J_ToolButton1), fGlyph(std::make_unique<TaGlyph>(this, [this] {
          ApplySize();
          Invalidate();
      })) {
    SetCursor(crHandPoint);
    // Replaces the 65 x 17 set by the label constructor with the size of the glyph, or 24 x 24
    // while there is no picture.
    ApplySize();
}

TfcToolBtn::~TfcToolBtn() = default;

void TfcToolBtn::SetMarked(bool v) {
    if (fMarked == v) return;
    fMarked = v;
    Invalidate();
}

// The strip is divided by the number of its images along its arrangement. A horizontal strip of 96
// x 24 with four images and side margins of 2 gives 28 x 24. Integer division drops a remainder,
// so a 98 pixel strip still counts 24 per image.
void TfcToolBtn::SetBounds(int l, int t, int, int) {
    int w = 24, h = 24;
    const TPicture* picture = fGlyph ? fGlyph->Picture() : nullptr;
    if (picture && picture->Width() > 0 && picture->Height() > 0) {
        const int n = int(fGlyph->BmpNum()) + 1;
        const bool horizontal = fGlyph->GlyphsArrangement() == gaHorizontal;
        w = (horizontal ? picture->Width() / n : picture->Width()) + fGlyph->MarginLeft() + fGlyph->MarginRight();
        h = (horizontal ? picture->Height() : picture->Height() / n) + fGlyph->MarginTop() + fGlyph->MarginBottom();
    }
    JGraphicButton::SetBounds(l, t, w, h);
}

void TfcToolBtn::ApplySize() {
    SetBounds(Left(), Top(), 0, 0);
}

void TfcToolBtn::VisibleChanging() {
    JGraphicButton::VisibleChanging();
    ApplySize();
}

void TfcToolBtn::ThemeChanged() {
    ApplySize();
    JGraphicButton::ThemeChanged();
}

void TfcToolBtn::Paint() {
    const TFaceActive* face = ActiveFace();
    // Acts as an exclusive or: marked and hovered cancel out. Only the glyph takes this swapped
    // look; the frame and caption keep the true mouse state.
    const bool overLook = MouseOver() != fMarked;
    // Everything is composed in a bitmap and copied in one step, which avoids flicker. The bitmap
    // is opaque, so it is first filled with the parent's colour, or with the theme's form colour
    // or clBtnFace when there is no parent.
    TBitmap work(Width(), Height());
    TCanvas& wc = *work.Canvas();
    wc.Brush()->SetStyle(bsSolid);
    wc.Brush()->SetColor(Parent() ? Parent()->Color() : THEME ? THEME->cFormBk : clBtnFace);
    wc.FillRect(TRect{0, 0, Width(), Height()});
    aFrame()->DrawAct(wc, MouseOver(), Pressed(), Selected(), face);
    fGlyph->DrawImg(wc, overLook, Pressed() || Selected());
    aCaption()->DrawAct(wc, MouseOver(), Pressed(), Selected(), face);
    Canvas()->Draw(0, 0, &work);
}
