#pragma once
// Themed push buttons, check boxes and radio buttons. They keep the platform push button's focus,
// default and cancel roles, ModalResult and dialog keys, but paint themselves: a push button shows the
// state image of the theme's button strip with its caption on it, a check box or radio button the state
// image of the check or radio strip beside its caption. A push button first checks the required fields
// of its form; radio buttons form groups by a number instead of by their parent.

#include <memory>

#include "face/face_bitmaps.h"
#include "face/face_faces.h"
#include "face/fcctrl_layout.h"
#include "platform/vcl/stdctrls.h"

// What the required-field check of a push button asks of a data-aware edit on its form. The themed
// data-aware edit answers it; a button click stops at the first edit that requires a value and holds
// only blanks.
class TRequiredValueQuery {
public:
    virtual ~TRequiredValueQuery() = default;
    // The edit must not stay empty: it needs a value and a field is bound to it.
    virtual bool RequiresValue() const = 0;
    // The display label of the bound field.
    virtual AnsiString RequiredFieldLabel() const = 0;
    // The text the edit holds.
    virtual AnsiString RequiredText() const = 0;
    // The edit itself, to focus and to show the error hint on.
    virtual TWinControl* RequiredControl() = 0;
};

class JButtonBase : public TButton {
public:
    explicit JButtonBase(TComponent* owner);
    ~JButtonBase() override;
    TaCaption* aCaption() const { return fCaption.get(); }
    bool MouseOver() const { return fMouseOver; }
    bool UseLocalFont() const { return fUseLocalFont; }
    void SetUseLocalFont(bool v);

    virtual void ThemeChanged();
    virtual void UpdateCaption();
    // The theme strip the button paints a state image of.
    virtual TBtnBitmap* GetFaceBitmap() const = 0;
    virtual void DrawButton(bool pressed, bool focused) = 0;
    virtual TFaceSet* GetFace() const = 0;
    // The button's own font with UseLocalFont, else the face's.
    const TFont& GetFaceFont() const;

    void SetButtonStyle(bool isDefault) override;
    void Loaded() override;
    void Dispatch(TMessage& m) override;

protected:
    void Paint() override;
    void TextChanged() override;
    // The colour behind the state images: the parent's, or the theme's form colour.
    TColor BackgroundColor() const;

private:
    std::unique_ptr<TaCaption> fCaption;
    bool fMouseOver = false;
    bool fUseLocalFont = false;
};

enum TButtonSize { btn97x33, btn97x24 };
enum TExitButton { exNone, exExit, exCtrlExit };

class TfcButton : public JButtonBase {
public:
    explicit TfcButton(TComponent* owner);

    TButtonSize ButtonSize() const { return fButtonSize; }
    void SetButtonSize(TButtonSize v);
    TExitButton ExitButton() const { return fExitButton; }
    void SetExitButton(TExitButton v) { fExitButton = v; }
    // Whether the button is the plain system button (the user option "Use Windows Button" as it was when
    // the button was made or last recreated).
    bool WindowsButton() const { return fWindowsButton; }
    // Takes the option anew (after it changed).
    void Recreate();

    TBtnBitmap* GetFaceBitmap() const override;
    TFaceSet* GetFace() const override;
    void DrawButton(bool pressed, bool focused) override;
    void ThemeChanged() override;
    // A button of its own width: the strip's state image is drawn to the width asked, its ends kept and
    // its middle stretched, so that a row of short captions ("<<", "Help") takes the room it needs. The
    // height stays the strip's.
    bool OwnWidth() const { return fOwnWidth; }
    void SetOwnWidth(bool v);
    // The size of one state image of the strip, whatever is asked (the width asked with OwnWidth).
    void SetBounds(int l, int t, int w, int h) override;
    void Click() override;
    void Dispatch(TMessage& m) override;

protected:
    void Paint() override;
    void VisibleChanging() override;

private:
    // False after showing the error hint on the first edit that requires a value and is empty.
    bool CheckRequiredFields();
    // After Enter in a box clicked this default button (which took the focus to commit the box): the
    // box gets the focus back when the window stays open and nothing else took it.
    void FocusBackAfterEnter(TWinControl* box);
    void ApplyFaceFont();
    TButtonSize fButtonSize = btn97x33;
    TExitButton fExitButton = exNone;
    bool fWindowsButton = false;
    bool fOwnWidth = false;
};

// The base of check boxes and radio buttons.
class JRadioBase : public JButtonBase {
public:
    explicit JRadioBase(TComponent* owner);

    bool Selected() const { return fSelected; }
    void SetSelected(bool v);
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool v);

    TFaceSet* GetFace() const override;
    void DrawButton(bool pressed, bool focused) override;
    void ThemeChanged() override;
    void UpdateCaption() override;
    void Loaded() override;
    // With AutoSize: as wide as the caption and the strip image, as high as the larger of them.
    void AdjustBounds();

private:
    bool fSelected = false;
    bool fAutoSize = false;
};

class TfcCheck : public JRadioBase {
public:
    explicit TfcCheck(TComponent* owner) : JRadioBase(owner) {}
    TBtnBitmap* GetFaceBitmap() const override;
    // Toggles Selected, then the platform's click.
    void Click() override;
};

class TfcRadio : public JRadioBase {
public:
    explicit TfcRadio(TComponent* owner) : JRadioBase(owner) {}
    // The group number (0: no group) and the value this button stands for in it.
    int RadioGroup() const { return fRadioGroup; }
    void SetRadioGroup(int v) { fRadioGroup = v; }
    int RadioIndex() const { return fRadioIndex; }
    void WRadioIndex(int v) { fRadioIndex = v; }
    // The value of the group's first selected button among the parent's controls; -1 for none (and
    // without a parent or a group).
    int GetRadioIndex() const;
    // Selects every button of the group whose value is the given one and unselects the others.
    void SetRadioIndex(int value);

    TBtnBitmap* GetFaceBitmap() const override;
    void Click() override;
    // The other buttons of the group are unselected, this one selected.
    virtual void SelectOnClick();

private:
    int fRadioGroup = 0;
    int fRadioIndex = 0;
};
