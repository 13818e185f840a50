#pragma once
// Windowless buttons drawn wholly from theme faces: active labels, active images and tool buttons made
// of a picture strip. They track the mouse themselves (they look pressed only while the pointer stays on
// them), and act as plain buttons, check buttons, radio buttons grouped by a number, or menu buttons
// that drop a popup menu or a menu built on the fly from a list of strings.

#include <functional>
#include <memory>

#include "face/fcctrl_labels.h"
#include "foundation/fn_popup.h"

class TStrings;

// Fills the list with the items of a menu built on the fly; may change the menu's alignment.
using TOnPopupStrings = std::function<void(TObject* sender, TStrings* list, TPopupAlignment& alignment)>;
// The click of an item of such a menu: the item, and the name of the button that dropped it.
using TMenuItemStrClick = TStringsPopup::TItemStrEvent;

class JGraphicButton : public JLabelFrame {
public:
    JGraphicButton(TComponent* owner, TFaceID firstFace);

    bool MouseOver() const { return fMouseOver; }
    bool Pressed() const { return fPressed; }
    bool Held() const { return fHeld; }
    bool MenuShown() const { return fMenuShown; }
    // A click toggles Selected.
    bool CheckButton() const { return fCheckButton; }
    void SetCheckButton(bool v) { fCheckButton = v; }
    // A click drops PopupMenu, or the menu OnPopup fills.
    bool MenuButton() const { return fMenuButton; }
    void SetMenuButton(bool v) { fMenuButton = v; }
    int RadioGroup() const { return fRadioGroup; }
    void SetRadioGroup(int v) { fRadioGroup = v; }
    int RadioIndex() const { return fRadioIndex; }
    void WRadioIndex(int v) { fRadioIndex = v; }
    bool Selected() const { return fSelected; }
    void SetSelected(bool v);
    // The value of the first selected button of the group among the parent's controls; -1 for none.
    int GetRadioIndex() const;
    // Selects every button of the group whose value is the given one and unselects the others.
    void SetRadioIndex(int value);

    void Click() override;
    // Drops the button's menu under it and waits until it has closed.
    virtual void Popup();
    // The mouse-over flag follows the pointer's place now (enter and leave notices sent as it changes).
    void UpdateTracking();
    bool DoDialogChar(char key) override;
    void Dispatch(TMessage& m) override;

    TOnPopupStrings OnPopup;
    TMenuItemStrClick MenuItemClick;

protected:
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override;
    void MouseMove(TShiftState s, int x, int y) override;
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override;
    // The face with state colours the button paints with.
    const TFaceActive* ActiveFace() const;

private:
    bool fMouseOver = false;
    bool fPressed = false;
    bool fHeld = false;
    bool fMenuShown = false;
    bool fCheckButton = false;
    bool fMenuButton = false;
    int fRadioGroup = 0;
    int fRadioIndex = 0;
    bool fSelected = false;
};

// A clickable label with a hand cursor, framed and coloured by its state.
class TActiveLabel : public JGraphicButton {
public:
    explicit TActiveLabel(TComponent* owner);

protected:
    void Paint() override;
};

// An active label with a picture.
class TActiveImage : public TActiveLabel {
public:
    explicit TActiveImage(TComponent* owner);
    ~TActiveImage() override;
    TaGlyph* aGlyph() const { return fGlyph.get(); }

protected:
    void Paint() override;

private:
    std::unique_ptr<TaGlyph> fGlyph;
};

// A button made of one image of a picture strip, sized by that image and its margins.
class TfcToolBtn : public JGraphicButton {
public:
    explicit TfcToolBtn(TComponent* owner);
    ~TfcToolBtn() override;
    TaGlyph* aGlyph() const { return fGlyph.get(); }
    // A marked button shows its mouse-over image at rest and its normal image under the mouse.
    bool Marked() const { return fMarked; }
    void SetMarked(bool v);
    // The width and height asked for are ignored: 24 x 24 without a picture, else one image of the
    // strip and the glyph's margins.
    void SetBounds(int l, int t, int w, int h) override;
    void ThemeChanged() override;

protected:
    void Paint() override;
    void VisibleChanging() override;

private:
    void ApplySize();
    std::unique_ptr<TaGlyph> fGlyph;
    bool fMarked = false;
};
