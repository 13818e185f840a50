// The gallery of the themed choosing controls: push buttons, check boxes and radio buttons in each
// state, in "Default" and in a custom theme, written as PNG files under the build folder.

#include "face_fixture.h"
#include "picture.h"

#include "face/fcctrl_buttons.h"

namespace {

// Buttons that can be shown held down.
template <class B> class THeld : public B {
public:
    using B::B;
    void Hold() {
        this->fDown = true;
        this->Invalidate();
    }
};

class TControlsForm : public TForm {
public:
    explicit TControlsForm(TComponent* owner) : TForm(owner) {
        SetBounds(0, 0, 560, 300);
        const char* states[] = {"Normal", "Hover", "Pressed", "Disabled", "Focused"};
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
            Style(c, i == 4 ? 1 : i == 2 ? 0 : i);
        }
        const char* radios[] = {"Cash", "Cheque", "Card", "Transfer"};
        for (int i = 0; i < 4; ++i) {
            auto* r = Put(new TfcRadio(this), 300, 10 + 28 * i, radios[i]);
            r->SetBounds(300, 10 + 28 * i, 150, 20);
            r->SetRadioGroup(1);
            r->WRadioIndex(i);
        }
        static_cast<TfcRadio*>(Controls(ControlCount() - 1))->SetRadioIndex(2);
        auto* right = Put(new TfcCheck(this), 300, 130, "Caption on the left");
        right->SetBounds(300, 130, 200, 20);
        right->aCaption()->SetAlignHorz(aRight);
        right->SetSelected(true);
    }
    void Focus() { fFocused->SetFocus(); }

private:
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
};

void Shoot(const std::string& name) {
    TControlsForm form(nullptr);
    form.Show();
    ThemeChanged();
    form.Focus();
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
    SaveAndLoadCustom("Slate");
    Shoot("buttons-custom");
}
