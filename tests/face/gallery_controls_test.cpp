// The gallery of the themed choosing controls: push buttons, check boxes, radio buttons, active labels,
// active images and tool buttons in each state, in "Default" and in a custom theme, written as PNG files
// under the build folder.

#include "face_fixture.h"
#include "picture.h"

#include "face/fcctrl_buttons.h"
#include "face/fcctrl_grbuttons.h"

namespace {

// Buttons that can be shown held down.
template <class B> class THeld : public B {
public:
    using B::B;
    // Sets the down state directly instead of sending a mouse press, so no release is awaited and
    // no click follows. The this-> is required because fDown belongs to a base that depends on the
    // template parameter.
    void Hold() {
        this->fDown = true;
        this->Invalidate();
    }
};

// Shows each kind of choosing control in several states side by side. The windowed controls get
// their states in the constructor, while the graphic ones are placed by PutGraphicButtons before
// the form shows and get theirs from StyleGraphicButtons afterwards.
class TControlsForm : public TForm {
public:
    explicit TControlsForm(TComponent* owner) : TForm(owner) {
        SetBounds(0, 0, 560, 400);
        const char* states[] = {"Normal", "Hover", "Pressed", "Disabled", "Focused"};
        // The index doubles as the state for Style. Style does nothing for 4, \"Focused\"; that
        // button is the last one stored in fFocused, and Focus gives it the focus later.
        for (int i = 0; i < 5; ++i) {
            auto* b = Put(new THeld<TfcButton>(this), 10, 10 + 40 * i, states[i]);
            Style(b, i);
            fFocused = b;
        }
        auto* small = Put(new TfcButton(this), 10, 215, "Small");
        small->SetButtonSize(btn97x24);
        const char* checks[] = {"Paid", "Hover", "Checked", "Disabled", "Checked hover"};
        for (int i = 0; i < 5; ++i) {
            auto* c = Put(new THeld<TfcCheck>(this), 130, 10 + 28 * i, checks[i]);
            c->SetBounds(130, 10 + 28 * i, 150, 20);
            c->SetSelected(i == 2 || i == 4);
            // Check 4 is selected and hovered, so it passes state 1; check 2 is selected but at
            // rest, so it passes 0. State 2 never gets here, yet THeld is still needed, because
            // Style calls Hold in its body and must compile for this type.
            Style(c, i == 4 ? 1 : i == 2 ? 0 : i);
        }
        const char* radios[] = {"Cash", "Cheque", "Card", "Transfer"};
        for (int i = 0; i < 4; ++i) {
            auto* r = Put(new TfcRadio(this), 300, 10 + 28 * i, radios[i]);
            r->SetBounds(300, 10 + 28 * i, 150, 20);
            r->SetRadioGroup(1);
            r->WRadioIndex(i);
        }
        // The cast holds only while the last child of the form is a radio button, so further
        // controls belong after this line. Index 2 is the one the loop gave to \"Card\".
        static_cast<TfcRadio*>(Controls(ControlCount() - 1))->SetRadioIndex(2);
        auto* right = Put(new TfcCheck(this), 300, 130, "Caption on the left");
        right->SetBounds(300, 130, 200, 20);
        right->aCaption()->SetAlignHorz(aRight);
        right->SetSelected(true);
    }
    // The graphic buttons of the last three rows: label, image and tool button of each state.
    void PutGraphicButtons() {
        const char* states[] = {"Day", "Week", "Month", "Year", "Off"};
        TBitmap strip;
        strip.LoadFromResourceName("LT_Btn");
        for (int i = 0; i < 5; ++i) {
            auto* label = Put(new TActiveLabel(this), 10 + 105 * i, 250, states[i]);
            label->SetBounds(10 + 105 * i, 250, 95, 24);
            auto* image = Put(new TActiveImage(this), 10 + 105 * i, 285, states[i]);
            image->SetBounds(10 + 105 * i, 285, 95, 24);
            image->aGlyph()->SetPicture(&strip);
            image->aGlyph()->SetBmpNum(gnEnabDisabOverPress);
            image->aGlyph()->SetAlignHorz(aLeft);
            image->aGlyph()->SetMarginLeft(4);
            image->aCaption()->SetMarginLeft(16);
            auto* tool = Put(new TfcToolBtn(this), 10 + 40 * i, 325, "");
            tool->aGlyph()->SetPicture(&strip);
            tool->aGlyph()->SetBmpNum(gnEnabDisabOverPress);
            for (auto* m : {tool->aGlyph()})
                m->SetMarginLeft(4), m->SetMarginTop(4), m->SetMarginRight(4), m->SetMarginBottom(4);
            // Each entry is one column, the label, image and tool button that share a state, so
            // StyleGraphicButtons can go by column number.
            fGraphic.push_back({label, image, tool});
        }
        // This sixth tool button stays out of fGraphic, so it shows its mark without any of the
        // other states.
        auto* marked = Put(new TfcToolBtn(this), 10 + 40 * 5, 325, "");
        marked->aGlyph()->SetPicture(&strip);
        marked->aGlyph()->SetBmpNum(gnEnabDisabOverPress);
        marked->SetMarked(true);
    }
    // Gives each column of graphic buttons its state: rest, hover, pressed, selected, disabled.
    void StyleGraphicButtons() {
        // Needs the five columns from PutGraphicButtons, since the index is not checked. The press
        // in column 2 is never released, which keeps those buttons down for the picture.
        for (int i = 0; i < 5; ++i)
            for (JGraphicButton* b : fGraphic[size_t(i)]) {
                if (i == 1) b->Perform(CM_MOUSEENTER);
                if (i == 2) SimulateMouseDown(b, 2, 2);
                if (i == 3) b->SetSelected(true);
                if (i == 4) b->SetEnabled(false);
            }
    }
    void Focus() { fFocused->SetFocus(); }

private:
    // Gives every control 97 by 33 pixels; callers that need another size set the bounds again.
    template <class C> C* Put(C* c, int x, int y, const char* caption) {
        c->SetParent(this);
        c->SetBounds(x, y, 97, 33);
        c->SetCaption(caption);
        return c;
    }
    template <class C> void Style(C* c, int state) {
        if (state == 1) c->Perform(CM_MOUSEENTER);
        if (state == 2) c->Hold();
        if (state == 3) c->SetEnabled(false);
    }
    TWinControl* fFocused = nullptr;
    std::vector<std::vector<JGraphicButton*>> fGraphic;
};

// The states come after Show and ThemeChanged, so they are the last change before the pending
// events run and the picture is taken. Focus also has to wait for Show, because VCL refuses focus
// to a control on a hidden form.
void Shoot(const std::string& name) {
    TControlsForm form(nullptr);
    form.PutGraphicButtons();
    form.Show();
    ThemeChanged();
    form.Focus();
    form.StyleGraphicButtons();
    ProcessPendingEvents();
    auto pic = GrabControl(&form);
    EXPECT_TRUE(std::filesystem::exists(picture::SaveGallery(*pic, name)));
}

} // namespace

TEST_F(FaceTest, GalleryOfButtonsChecksAndRadios) {
    Shoot("buttons-default");

    NewCustomTheme("Slate");
    THEME->cFormBk = 0x00E8E0D8;
    THEME->Button->Font()->SetColor(0x00603000);
    THEME->Button->Font()->WBold(true);
    THEME->Radio->Font()->SetColor(0x00205080);
    THEME->Radio->Font()->WItalic(true);
    THEME->ActiveLabel1->Brush()->SetColor(0x00F0E0D0);
    THEME->ActiveLabel1->Brush()->SetGradDirection(gdNone);
    // Hover, pressed and selected get three different backgrounds, so columns 1, 2 and 3 of the
    // labels can be told apart in the picture.
    THEME->ActiveLabel1->MouseOverBk = 0x00C0E0FF;
    THEME->ActiveLabel1->PressedBk = 0x0080A0E0;
    THEME->ActiveLabel1->SelectedBk = 0x00FFD0A0;
    THEME->ActiveLabel1->SelectedTx = 0x00800000;
    THEME->ActiveLabel1->WCorners(6);
    THEME->ToolButton1->Brush()->SetColor(0x00E8F0F8);
    THEME->ToolButton1->MouseOverBk = 0x00A0E0FF;
    THEME->ToolButton1->SelectedBk = 0x00FFC080;
    SaveAndLoadCustom("Slate");
    Shoot("buttons-custom");
}
