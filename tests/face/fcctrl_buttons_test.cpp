// Themed push buttons, check boxes and radio buttons: the strip row of each state (strips of solid rows,
// so one pixel tells the row), sizes, dialog keys, the required-field stop and radio groups.

#include <tuple>

#include "face_fixture.h"
#include "picture.h"
#include "stage.h"

#include "face/fcctrl_buttons.h"
#include "face/fcedit_value.h"
#include "face/pops.h"
#include "foundation/fn_settings.h"
#include "platform/vcl/stdctrls.h"

using picture::At;
using picture::InkBox;

namespace {

// One solid colour per row.
constexpr TColor RowColors[5] = {0x000011, 0x002200, 0x330000, 0x004444, 0x550055};

// Gives the strip rows of distinct solid colours (drawn opaque).
void SolidRows(TBtnBitmap* strip) {
    const int w = strip->Width(), h = strip->RImageHeight();
    // The strip may hold at most five images, since each row takes its colour from RowColors.
    for (int r = 0; r < strip->ImageCount(); ++r) {
        strip->Canvas()->Brush()->SetColor(RowColors[r]);
        strip->Canvas()->FillRect(TRect{0, r * h, w, (r + 1) * h});
    }
    // With transparency on, a solid row could be taken for the transparent colour and leave
    // nothing to probe.
    strip->SetTransparentFlag(false);
}

// The row a pixel's colour names; -1 for none.
int RowOf(TColor c) {
    // The match is exact: a pixel blended with text or lying outside the image gives -1, so probes
    // have to keep clear of the caption.
    for (int r = 0; r < 5; ++r)
        if (c == RowColors[r]) return r;
    return -1;
}

// A plain edit that answers the required-field check.
class TNeedEdit : public TEdit, public TRequiredValueQuery {
public:
    using TEdit::TEdit;
    // Public so that a test can drop the requirement while the form is showing; RequiresValue
    // reads it at each call.
    bool need = true;
    AnsiString label = "Surname";
    bool RequiresValue() const override { return need; }
    AnsiString RequiredFieldLabel() const override { return label; }
    AnsiString RequiredText() const override { return Text(); }
    // The edit stands for itself here, so a stopped click is expected to put the focus on this
    // very control.
    TWinControl* RequiredControl() override { return this; }
};

} // namespace

TEST_F(FaceTest, PushButtonShowsTheStripRowOfItsState) {
    SolidRows(THEME->bkbBtn97x33);
    struct Case {
        const char* state;
        std::function<void(TStage&, TfcButton*, TEdit*)> make;
        int row;
    };
    // Where several states hold at once the table fixes which one wins: disabled over hovered,
    // pressed over hovered and focused, hovered over focused. A default button shares row 4 with a
    // focused one.
    const Case cases[] = {
        {"at rest", [](TStage&, TfcButton*, TEdit*) {}, 0},
        {"disabled", [](TStage&, TfcButton* b, TEdit*) { b->SetEnabled(false); }, 1},
        {"hovered", [](TStage&, TfcButton* b, TEdit*) { b->Perform(CM_MOUSEENTER); }, 2},
        {"focused", [](TStage&, TfcButton* b, TEdit*) { b->SetFocus(); }, 4},
        {"default while an edit has the focus",
         [](TStage&, TfcButton* b, TEdit* e) {
             b->SetDefault(true);
             e->SetFocus();
         },
         4},
        {"focused and hovered",
         [](TStage&, TfcButton* b, TEdit*) {
             b->SetFocus();
             b->Perform(CM_MOUSEENTER);
         },
         2},
        {"pressed, focused and hovered",
         [](TStage&, TfcButton* b, TEdit*) {
             b->Perform(CM_MOUSEENTER);
             // The press has no release, so the button is still held down when the picture is
             // taken.
             SimulateMouseDown(b, 10, 10);
         },
         3},
        {"disabled and hovered",
         [](TStage&, TfcButton* b, TEdit*) {
             b->Perform(CM_MOUSEENTER);
             b->SetEnabled(false);
         },
         1},
    };
    for (const Case& c : cases) {
        // A new form for each case keeps focus, hover and a held mouse button from reaching the
        // next one.
        TStage stage(nullptr);
        auto* edit = stage.Put<TEdit>(150, 10, 80, 22);
        auto* button = stage.Put<TfcButton>(20, 20, 120, 40, "OK");
        stage.Show();
        // This has to come after Show, because a control can take the focus only on a visible
        // form.
        c.make(stage, button, edit);
        ProcessPendingEvents();
        auto pic = stage.Picture();
        EXPECT_EQ(RowOf(At(*pic, 22, 22)), c.row) << c.state;
        // The button asked for 120 by 40 but has the strip's 97 by 33, so this is the last pixel
        // of the image. Together with the first probe it shows that the row fills the whole
        // button.
        EXPECT_EQ(RowOf(At(*pic, 20 + 96, 20 + 32)), c.row) << c.state;
    }
}

TEST_F(FaceTest, PushButtonCaptionDrawsOnTheImageAndShiftsWhenPressed) {
    SolidRows(THEME->bkbBtn97x33);
    THEME->Button->Font()->SetColor(clWhite);
    TStage stage(nullptr);
    auto* button = stage.Put<TfcButton>(20, 20, 97, 33, "Save");
    stage.Show();
    auto rest = stage.Picture();
    const TRect a = InkBox(*rest, Area(button), clWhite, 0);
    ASSERT_FALSE(a.IsEmpty());
    EXPECT_NEAR((a.Left + a.Right) / 2, 20 + 97 / 2, 2); // centred
    SimulateMouseDown(button, 10, 10);
    // The picture is taken between press and release, because the caption's shift belongs to the
    // pressed state.
    auto pressed = stage.Picture();
    const TRect b = InkBox(*pressed, Area(button), clWhite, 0);
    EXPECT_EQ(b.Left, a.Left + 1);
    EXPECT_EQ(b.Top, a.Top + 1);
    SimulateMouseUp(button, 10, 10);
}

TEST_F(FaceTest, PushButtonsTakeTheSizeOfTheirStripImage) {
    TStage stage(nullptr);
    auto* big = stage.Put<TfcButton>(10, 10, 120, 40, "OK");
    // The size asked for was 120 by 40; the button has already replaced it with the strip image's
    // size, before the form is shown.
    EXPECT_EQ(big->Width(), 97);
    EXPECT_EQ(big->Height(), 33);
    big->SetButtonSize(btn97x24);
    EXPECT_EQ(big->Height(), 24);
    // From here the position is accepted but the size is not: both sides stay those of the strip
    // chosen by SetButtonSize.
    big->SetBounds(10, 10, 300, 300);
    EXPECT_EQ(big->Width(), 97);
    EXPECT_EQ(big->Height(), 24);
    EXPECT_EQ(big->Left(), 10);
}

TEST_F(FaceTest, AButtonOfItsOwnWidthKeepsTheImageEndsAndItsCaptionWhole) {
    // Each state image: its two 8-pixel ends in their own colours, the middle in a third.
    constexpr TColor kLeft = 0x000011, kMiddle = 0x002200, kRight = 0x330000;
    TBtnBitmap* strip = THEME->bkbBtn97x24;
    const int w = strip->Width(), h = strip->RImageHeight();
    // Each band is filled over the strip's full height, so the images of all states look alike and
    // the state at the time of the picture does not matter.
    for (auto [from, to, color] : {std::tuple{0, 8, kLeft}, std::tuple{8, w - 8, kMiddle}, std::tuple{w - 8, w, kRight}}) {
        strip->Canvas()->Brush()->SetColor(color);
        strip->Canvas()->FillRect(TRect{from, 0, to, strip->Height()});
    }
    strip->SetTransparentFlag(false);
    THEME->Button->Font()->SetColor(clWhite);
    // One width is below the strip's 97 and one above it. The two ends stay 8 pixels, so the
    // middle goes from 81 pixels to 36 in the first case and to 184 in the second.
    for (int width : {52, 200}) {
        TStage stage(nullptr);
        auto* button = stage.Put<TfcButton>(20, 20, width, 40, "<<");
        button->SetButtonSize(btn97x24);
        button->SetOwnWidth(true);
        // The width is given again because the one passed to Put was replaced by the strip's while
        // the button had no width of its own.
        button->SetBounds(20, 20, width, 40);
        EXPECT_EQ(button->Width(), width);
        EXPECT_EQ(button->Height(), h) << "the height stays the strip's";
        stage.Show();
        auto pic = stage.Picture();
        // For a width of 52 the left end covers x 20 to 27, the middle 28 to 63 and the right end
        // 64 to 71. The six probes take the first and last column of each part.
        EXPECT_EQ(At(*pic, 20, 30), kLeft) << width;
        EXPECT_EQ(At(*pic, 20 + 7, 30), kLeft) << width;
        // The middle is probed near the top, at y 22, because the white caption is centred lower
        // down and could cover the pixel.
        EXPECT_EQ(At(*pic, 20 + 8, 22), kMiddle) << width;
        EXPECT_EQ(At(*pic, 20 + width - 9, 22), kMiddle) << width;
        EXPECT_EQ(At(*pic, 20 + width - 8, 30), kRight) << width;
        EXPECT_EQ(At(*pic, 20 + width - 1, 30), kRight) << width;
        EXPECT_NE(At(*pic, 20 + width, 30), kRight) << width << ": the image ends with the button";
        const TRect ink = InkBox(*pic, Area(button), clWhite, 0);
        ASSERT_FALSE(ink.IsEmpty()) << width;
        EXPECT_NEAR((ink.Left + ink.Right) / 2, 20 + width / 2, 2) << width << ": the caption is centred";
        // Taken off, the button is the strip's width again.
        button->SetOwnWidth(false);
        // No new bounds are given here: switching the own width off is enough to bring the strip's
        // width back.
        EXPECT_EQ(button->Width(), w);
    }
}

TEST_F(FaceTest, UseWindowsButtonMakesPlainButtonsWithTheFaceFont) {
    SolidRows(THEME->bkbBtn97x33);
    SolidRows(THEME->bkbCheck);
    THEME->Button->Font()->SetName("Liberation Serif");
    // The option has to be on before the controls are made, because a button takes its kind from
    // it at creation.
    SetAPLO(UseWinButton, true);
    TStage stage(nullptr);
    auto* button = stage.Put<TfcButton>(10, 10, 120, 40, "OK");
    auto* check = stage.Put<TfcCheck>(10, 60, 120, 20, "Paid");
    stage.Show();
    auto pic = stage.Picture();
    // Switching the option off does not change the button that exists: it stays a Windows button
    // until Recreate below. It also keeps the setting from reaching later tests.
    SetAPLO(UseWinButton, false);
    EXPECT_TRUE(button->WindowsButton());
    // The plain button still takes the strip image's width, although it does not draw the strip.
    EXPECT_EQ(button->Width(), 97);
    EXPECT_EQ(button->Font()->Name(), "Liberation Serif");
    EXPECT_EQ(RowOf(At(*pic, 15, 15)), -1); // the system look, not the strip
    EXPECT_EQ(RowOf(At(*pic, 12, 65)), 0);  // the check box stays themed

    button->Recreate();
    EXPECT_FALSE(button->WindowsButton());
    EXPECT_NE(RowOf(At(*stage.Picture(), 15, 15)), -1);
}

TEST_F(FaceTest, CtrlExitButtonsAnswerCtrlEnterAlone) {
    TStage stage(nullptr);
    auto* edit = stage.Put<TEdit>(10, 10, 80, 22);
    auto* exit = stage.Put<TfcButton>(10, 50, 97, 33, "Close");
    exit->SetExitButton(exCtrlExit);
    // Being the default button as well must not let plain Enter through: the exit kind decides,
    // and the first case below expects no click.
    exit->SetDefault(true);
    auto* cancel = stage.Put<TfcButton>(120, 50, 97, 33, "Cancel");
    cancel->SetExitButton(exCtrlExit);
    cancel->SetCancel(true);
    int exits = 0, cancels = 0;
    exit->OnClick = [&](TObject*) { ++exits; };
    cancel->OnClick = [&](TObject*) { ++cancels; };
    stage.Show();
    edit->SetFocus();
    ProcessPendingEvents();

    struct Case {
        Word key;
        TShiftState shift;
        // The running total after the key, not the clicks made by that key.
        int exits;
    };
    // The totals go 0, 1, 1, 1, 2: Ctrl+Enter alone adds a click, while Enter, Ctrl+Shift+Enter
    // and Esc leave the count as it was.
    const Case cases[] = {{VK_RETURN, 0, 0},        {VK_RETURN, ssCtrl, 1},  {VK_RETURN, ssCtrl | ssShift, 1},
                          {VK_ESCAPE, 0, 1},        {VK_RETURN, ssCtrl, 2}};
    // Keys go to whichever control has the focus (a click moves it to the button).
    for (const Case& c : cases) {
        SimulateKey(&stage, c.key, c.shift);
        EXPECT_EQ(exits, c.exits) << c.key << "/" << int(c.shift);
    }
    EXPECT_EQ(cancels, 0); // a cancel button of this kind is not pressed by Ctrl+Enter, nor by Esc

    // An ordinary default button takes Enter but not Ctrl+Enter.
    exit->SetExitButton(exNone);
    // The focus may be on a button after the keys above, and a focused button would answer Enter
    // itself. Back in the edit, Enter can reach the button only as the form's default.
    edit->SetFocus();
    SimulateKey(&stage, VK_RETURN, ssCtrl);
    EXPECT_EQ(exits, 2);
    SimulateKey(&stage, VK_RETURN);
    EXPECT_EQ(exits, 3);
}

// Enter on a focused check box or radio button clicks the form's default button and leaves the box as it
// is; without a default button it does nothing.
TEST_F(FaceTest, EnterOnAFocusedCheckClicksTheDefaultButton) {
    TStage stage(nullptr);
    auto* check = stage.Put<TfcCheck>(10, 10, 100, 20, "Manual");
    auto* radio = stage.Put<TfcRadio>(10, 40, 100, 20, "Automatic");
    auto* ok = stage.Put<TfcButton>(150, 10, 75, 25, "OK");
    ok->SetDefault(true);
    int oks = 0;
    ok->OnClick = [&](TObject*) { ++oks; };
    stage.Show();
    int expected = 0;
    // The casts give both pointers one type, which the list needs; the checks then use only what
    // the shared base offers.
    for (JRadioBase* box : {static_cast<JRadioBase*>(check), static_cast<JRadioBase*>(radio)}) {
        box->SetFocus();
        ProcessPendingEvents();
        SimulateKey(&stage, VK_RETURN);
        // The count runs on over both boxes, so each Enter must add exactly one click.
        EXPECT_EQ(oks, ++expected) << box->Caption();
        EXPECT_FALSE(box->Selected()) << box->Caption();
    }
    ok->SetDefault(false);
    check->SetFocus();
    ProcessPendingEvents();
    SimulateKey(&stage, VK_RETURN);
    // With no default button left the total stays at 2, and the box is not toggled in its place.
    EXPECT_EQ(oks, expected);
    EXPECT_FALSE(check->Selected());
}

TEST_F(FaceTest, RequiredFieldsStopAClickButACancelButtonPasses) {
    TStage stage(nullptr);
    auto* other = stage.Put<TEdit>(10, 10, 80, 22);
    auto* need = stage.Put<TNeedEdit>(10, 40, 80, 22);
    // Blanks alone count as no value, so this field stops the click just as an empty one would.
    need->SetText("   ");
    auto* ok = stage.Put<TfcButton>(10, 100, 97, 33, "OK");
    ok->SetModalResult(mrOk);
    auto* cancel = stage.Put<TfcButton>(120, 100, 97, 33, "Cancel");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    auto* close = stage.Put<TfcButton>(10, 150, 97, 33, "Close");
    close->SetModalResult(mrCancel); // a cancelling result without the Cancel flag
    auto* exit = stage.Put<TfcButton>(120, 150, 97, 33, "Exit");
    exit->SetExitButton(exExit);
    int oks = 0, cancels = 0, closes = 0, exits = 0;
    ok->OnClick = [&](TObject*) { ++oks; };
    cancel->OnClick = [&](TObject*) { ++cancels; };
    close->OnClick = [&](TObject*) { ++closes; };
    exit->OnClick = [&](TObject*) { ++exits; };
    stage.Show();
    // The focus starts on another edit, so finding it on the required field afterwards proves that
    // the stopped click moved it there.
    other->SetFocus();

    SimulateClick(ok, 10, 10);
    EXPECT_EQ(oks, 0);
    // A stopped click must neither run OnClick nor set the modal result, or the form would close
    // with the field still empty.
    EXPECT_EQ(stage.ModalResult(), mrNone);
    EXPECT_TRUE(need->Focused());
    EXPECT_TRUE(ErrHint->ErrShowing());
    EXPECT_EQ(ErrHint->HintText(), "Field 'Surname' must have a value");
    // The point is the edit's lower left corner, 40 + 22 = 62 down. Only its X is compared, so the
    // hint has to line up with the edit's left side.
    EXPECT_EQ(ErrHint->Left(), stage.ClientToScreen(TPoint{10, 62}).X);

    // While the error hint shows, an exit button without Cancel ignores the click; a plain button checks
    // again and stops again.
    SimulateClick(exit, 10, 10);
    EXPECT_EQ(exits, 0);
    SimulateClick(ok, 10, 10);
    EXPECT_EQ(oks, 0);

    // Cancelling is never stopped: by the Cancel flag (mouse and Esc) or by a cancelling result.
    SimulateClick(cancel, 10, 10);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(stage.ModalResult(), mrCancel);
    EXPECT_FALSE(ErrHint->ErrShowing()); // hidden after the click
    // Cleared so that the result left by Cancel cannot pass for that of a later click.
    stage.SetModalResult(mrNone);
    other->SetFocus();
    // The key is sent to the edit, not to the button: the form has to pass Esc on to the button
    // marked as Cancel.
    SimulateKey(other, VK_ESCAPE);
    EXPECT_EQ(cancels, 2);
    SimulateClick(close, 10, 10);
    EXPECT_EQ(closes, 1);

    // An edit that holds a value, or that needs none, lets the click through.
    need->SetText("Smith");
    SimulateClick(ok, 10, 10);
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(stage.ModalResult(), mrOk);
    need->SetText("");
    // The field is empty again but no longer required, so the requirement and the text are both
    // needed to stop a click.
    need->need = false;
    SimulateClick(ok, 10, 10);
    EXPECT_EQ(oks, 2);
}

// An OK button whose own check refuses what a box holds: the reason stays under the box after the click,
// while a reason left from an earlier refusal goes with the next click that refuses nothing.
TEST_F(FaceTest, ARefusalMadeByTheClickStaysShownUnderItsBox) {
    TStage stage(nullptr);
    auto* box = stage.Put<TEdit>(10, 10, 80, 22);
    auto* ok = stage.Put<TfcButton>(10, 100, 97, 33, "OK");
    auto* other = stage.Put<TfcButton>(120, 100, 97, 33, "Other");
    // The handler sets the modal result only if ReadEditInteger accepts the text, so mrNone after
    // a click means that the value was refused.
    ok->OnClick = [&](TObject*) {
        int value = 0;
        if (ReadEditInteger(box, "Row height", 10, 100, value)) stage.SetModalResult(mrOk);
    };
    int others = 0;
    other->OnClick = [&](TObject*) { ++others; };
    stage.Show();
    // Three ways to be refused: no number at all, a number below the minimum of 10, and a fraction
    // where a whole number is wanted.
    for (const char* typed : {"abc", "9", "12,5"}) {
        box->SetText(typed);
        SimulateClick(ok, 10, 10);
        EXPECT_EQ(stage.ModalResult(), mrNone) << typed;
        EXPECT_TRUE(box->Focused()) << typed;
        EXPECT_TRUE(ErrHint->ErrShowing()) << typed << ": the reason was hidden by the click that gave it";
        EXPECT_NE(ErrHint->HintText().find("Row height"), AnsiString::npos) << typed;
    }
    // This click refuses nothing, so the hint left by the last refusal has to be gone afterwards.
    SimulateClick(other, 10, 10);
    EXPECT_EQ(others, 1);
    EXPECT_FALSE(ErrHint->ErrShowing());
    // 40 lies between 10 and 100, so the same button now lets the form close.
    box->SetText("40");
    SimulateClick(ok, 10, 10);
    EXPECT_EQ(stage.ModalResult(), mrOk);
    EXPECT_FALSE(ErrHint->ErrShowing());
}

TEST_F(FaceTest, CheckAndRadioShowTheStripRowOfTheirState) {
    SolidRows(THEME->bkbCheck);
    struct Case {
        const char* state;
        bool selected, hovered, enabled;
        int row;
    };
    // The rows mean something else than on push buttons: 3 is checked and 4 is checked and
    // hovered. A disabled box shows row 1 even when it is checked and under the mouse.
    const Case cases[] = {
        {"at rest", false, false, true, 0},       {"hovered", false, true, true, 2},
        {"checked", true, false, true, 3},        {"checked and hovered", true, true, true, 4},
        {"disabled checked", true, true, false, 1},
    };
    for (const Case& c : cases) {
        TStage stage(nullptr);
        auto* check = stage.Put<TfcCheck>(20, 20, 120, 21, "Paid");
        check->SetSelected(c.selected);
        check->SetEnabled(c.enabled);
        stage.Show();
        if (c.hovered) check->Perform(CM_MOUSEENTER);
        auto pic = stage.Picture();
        // A 13-pixel image in a box 21 high starts (21 - 13) / 2 = 4 pixels down. So y 30 lies
        // inside the image and y 21 above it.
        EXPECT_EQ(RowOf(At(*pic, 20 + 6, 20 + 4 + 6)), c.row) << c.state; // the image centred vertically
        EXPECT_EQ(At(*pic, 20 + 6, 21), clWhite) << c.state;             // the parent's colour above it
    }

    // A strip of four images shows checked-and-hovered in its row 3.
    TBtnBitmap four(bkeCombo);
    // Four images of 13 pixels make the height of 52. There is no row 4 to show, so checked and
    // hovered has to fall back to the last row.
    four.SetSize(13, 52);
    SolidRows(&four);
    TBtnBitmap* keep = THEME->bkbRadio;
    THEME->bkbRadio = &four;
    {
        TStage stage(nullptr);
        auto* radio = stage.Put<TfcRadio>(20, 20, 120, 13, "Cash");
        radio->SetSelected(true);
        stage.Show();
        radio->Perform(CM_MOUSEENTER);
        EXPECT_EQ(RowOf(At(*stage.Picture(), 26, 26)), 3);
    }
    // The order matters: the stage that draws with the local strip is gone by now, and the strip
    // itself still exists. Without this line THEME would keep a pointer to a local that is about
    // to be destroyed.
    THEME->bkbRadio = keep;
}

TEST_F(FaceTest, CheckImageFollowsTheCaptionAlignmentAndShowsTheFocus) {
    SolidRows(THEME->bkbCheck);
    TStage stage(nullptr);
    auto* right = stage.Put<TfcCheck>(20, 20, 120, 30, "Paid");
    right->aCaption()->SetAlignHorz(aRight);
    right->aCaption()->SetAlignVert(aBottom);
    auto* top = stage.Put<TfcCheck>(20, 60, 120, 30, "Due");
    top->aCaption()->SetAlignVert(aTop);
    stage.Show();
    auto pic = stage.Picture();
    // Aligned right and to the bottom, the image covers x 127 to 139 and y 37 to 49, so the probe
    // at 130, 40 is inside it. The next one, at x 126, is the first column to its left.
    EXPECT_EQ(RowOf(At(*pic, 20 + 120 - 13 + 3, 20 + 30 - 13 + 3)), 0);
    EXPECT_EQ(RowOf(At(*pic, 20 + 120 - 14, 20 + 30 - 13 + 3)), -1);
    EXPECT_EQ(At(*pic, 20 + 2, 20 + 30 - 2), clWhite);
    EXPECT_EQ(RowOf(At(*pic, 20, 60)), 0);
    EXPECT_EQ(At(*pic, 20 + 2, 60 + 20), clWhite);

    // The focus frame is drawn on the image: its corner pixel changes, the inside does not.
    right->SetFocus();
    ProcessPendingEvents();
    pic = stage.Picture();
    // The earlier picture shows this box without the focus and the next one with it, so comparing
    // the two leaves the focus frame as the difference.
    top->SetFocus();
    ProcessPendingEvents();
    auto focused = stage.Picture();
    EXPECT_NE(At(*focused, 20, 60), At(*pic, 20, 60));
    EXPECT_EQ(At(*focused, 26, 66), At(*pic, 26, 66));
}

// The default theme's check box, reached with Tab, shows its focus frame clearly: the inverted dots on
// the box's edge stand out of the edge around them, which they did not on a mid-grey edge.
TEST_F(FaceTest, ATabbedCheckOfTheDefaultThemeShowsAClearFocusFrame) {
    TStage stage(nullptr);
    auto* first = stage.Put<TfcCheck>(20, 20, 160, 20, "Audit Database");
    auto* second = stage.Put<TfcCheck>(20, 50, 160, 20, "Play Sound");
    stage.Show();
    first->SetFocus();
    ProcessPendingEvents();
    auto before = stage.Picture();
    // The focus has to move by the key itself; the assertion below stops the test if Tab went
    // elsewhere, since the pictures would then prove nothing.
    SimulateKey(first, VK_TAB);
    ProcessPendingEvents();
    ASSERT_TRUE(second->Focused());
    auto after = stage.Picture();
    // Weighs red, green and blue by how bright they look, with red in the low byte, and gives 0
    // for black up to 255 for white.
    const auto lightness = [](TColor c) {
        return (int(c & 0xFF) * 299 + int((c >> 8) & 0xFF) * 587 + int((c >> 16) & 0xFF) * 114) / 1000;
    };
    // Counting changed pixels is not enough: inverting a grey of 128 gives 127, a change nobody
    // sees. The strongest change in lightness is therefore kept as well.
    int changed = 0, strongest = 0;
    // The scan covers the box's 20 rows but only the columns of the image, so a change around the
    // caption is not counted.
    for (int y = 50; y < 70; ++y)
        for (int x = 20; x < 20 + THEME->bkbCheck->Width(); ++x)
            if (At(*after, x, y) != At(*before, x, y)) {
                ++changed;
                strongest = std::max(strongest, std::abs(lightness(At(*after, x, y)) - lightness(At(*before, x, y))));
            }
    EXPECT_GT(changed, 8);
    EXPECT_GE(strongest, 60);
}

// On a strip drawn transparently the focus frame inverts the background that shows through the image's
// transparent corners; drawn on the image it turned the transparent colour into a visible square.
TEST_F(FaceTest, TheFocusFrameOfATransparentRadioImageInvertsTheBackground) {
    TBtnBitmap* strip = THEME->bkbRadio;
    const int w = strip->Width(), h = strip->RImageHeight();
    for (int r = 0; r < strip->ImageCount(); ++r) {
        // Each row is first filled with the colour that is to be transparent, then gets an opaque
        // block in its middle. For a width of 13 the block covers columns 3 to 9, so the corners
        // stay transparent.
        strip->Canvas()->Brush()->SetColor(TColor(0x00FF00));
        strip->Canvas()->FillRect(TRect{0, r * h, w, (r + 1) * h});
        strip->Canvas()->Brush()->SetColor(RowColors[r]);
        strip->Canvas()->FillRect(TRect{w / 4, r * h + h / 4, w - w / 4, (r + 1) * h - h / 4});
    }
    strip->SetTransparentFlag(true);
    TStage stage(nullptr);
    auto* other = stage.Put<TfcRadio>(20, 60, 120, 30, "Other");
    auto* radio = stage.Put<TfcRadio>(20, 20, 120, 30, "Configure");
    // This puts the image in the control's upper left corner, so the point 20, 20 is a transparent
    // corner of the image.
    radio->aCaption()->SetAlignVert(aTop);
    stage.Show();
    // The other radio button takes the focus first, so that the picture to compare with has no
    // frame on the one under test.
    other->SetFocus();
    ProcessPendingEvents();
    auto pic = stage.Picture();
    const TColor background = At(*pic, 20, 20);
    // If the green showed here the strip would not be drawn transparently, and the checks below
    // would have no meaning.
    ASSERT_NE(background, TColor(0x00FF00));
    radio->SetFocus();
    ProcessPendingEvents();
    auto focused = stage.Picture();
    // Inverting flips all 24 colour bits: a white background, 0xFFFFFF, would turn to 0.
    EXPECT_EQ(At(*focused, 20, 20), TColor(background ^ 0xFFFFFF));
    // 0xFF00FF is the inverse of the transparent green, which is what a frame drawn on the image
    // itself would leave here.
    EXPECT_NE(At(*focused, 20, 20), TColor(0xFF00FF));
    // The frame is dotted, so the pixel next to an inverted one keeps the background.
    EXPECT_EQ(At(*focused, 21, 20), background);
    EXPECT_EQ(At(*focused, 20 + w / 2, 20 + h / 2), At(*pic, 20 + w / 2, 20 + h / 2));
}

TEST_F(FaceTest, ChecksToggleAndRadioButtonsFormGroupsByNumber) {
    TStage stage(nullptr);
    auto* check = stage.Put<TfcCheck>(10, 10, 100, 20, "Paid");
    int checkClicks = 0;
    check->OnClick = [&](TObject*) { ++checkClicks; };
    std::vector<TfcRadio*> group;
    for (int i = 0; i < 3; ++i) {
        group.push_back(stage.Put<TfcRadio>(10, 40 + 25 * i, 100, 20, "Option"));
        group.back()->SetRadioGroup(1);
        // WRadioIndex gives a button its own value. SetRadioIndex and GetRadioIndex work on the
        // whole group instead: they select by value and tell the selected value, whichever member
        // is asked.
        group.back()->WRadioIndex(i);
    }
    auto* otherGroup = stage.Put<TfcRadio>(150, 40, 100, 20, "Other");
    otherGroup->SetRadioGroup(2);
    otherGroup->WRadioIndex(1);
    // This button has the value 1 too but belongs to group 2, so it would show a selection that
    // spilled over from group 1.
    otherGroup->SetSelected(true);
    auto* loose = stage.Put<TfcRadio>(150, 90, 100, 20, "Loose");
    int looseClicks = 0;
    loose->OnClick = [&](TObject*) { ++looseClicks; };
    stage.Show();

    SimulateClick(check, 5, 5);
    EXPECT_TRUE(check->Selected());
    check->SetFocus();
    // The click switched the box on and Space switches it off again. Both count as clicks, hence
    // the total of 2.
    SimulateKey(check, VK_SPACE);
    EXPECT_FALSE(check->Selected());
    EXPECT_EQ(checkClicks, 2);

    auto selected = [&] {
        std::vector<bool> s;
        for (TfcRadio* r : group)
            s.push_back(r->Selected());
        return s;
    };
    group[0]->SetRadioIndex(2);
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(group[1]->GetRadioIndex(), 2);
    // No button of the group has the value 5, so all are switched off and the group then answers
    // -1.
    group[0]->SetRadioIndex(5);
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(group[0]->GetRadioIndex(), -1);
    SimulateClick(group[1], 5, 5);
    EXPECT_EQ(selected(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(group[2]->GetRadioIndex(), 1);
    EXPECT_TRUE(otherGroup->Selected()); // another group is left alone
    // Buttons 1 and 2 now both have the value 1, and button 0 keeps 0.
    group[2]->WRadioIndex(1);            // two buttons sharing a value are selected together
    group[0]->SetRadioIndex(1);
    EXPECT_EQ(selected(), (std::vector<bool>{false, true, true}));

    SimulateClick(loose, 5, 5); // group 0: no group, no change of state
    EXPECT_FALSE(loose->Selected());
    EXPECT_EQ(looseClicks, 1);
    EXPECT_EQ(loose->GetRadioIndex(), -1);
    // Made without an owner and given no parent, it has no group to search, so it answers -1
    // although its group number is set.
    TfcRadio orphan(nullptr);
    orphan.SetRadioGroup(1);
    EXPECT_EQ(orphan.GetRadioIndex(), -1);
}

TEST_F(FaceTest, AutoSizedChecksFitCaptionAndImage) {
    TStage stage(nullptr);
    auto* empty = stage.Put<TfcCheck>(10, 10, 200, 40, "");
    empty->SetAutoSize(true);
    EXPECT_EQ(empty->Width(), 13 + empty->aCaption()->MarginLeft() + empty->aCaption()->MarginRight());
    TCanvas measure;
    measure.Font()->Assign(*THEME->Radio->Font());
    // An empty caption still reserves the height of a line of text, so the box is as high as the
    // taller of image and text.
    EXPECT_EQ(empty->Height(), std::max(13, measure.TextHeight("Wg")));

    auto* word = stage.Put<TfcCheck>(10, 60, 20, 20, "Paid");
    word->SetAutoSize(true);
    EXPECT_EQ(word->Width(), 13 + 4 + measure.TextWidth("Paid"));
    // A new caption must change the width by itself, without SetAutoSize being called again.
    word->SetCaption("Paid in full");
    EXPECT_EQ(word->Width(), 13 + 4 + measure.TextWidth("Paid in full"));
    // A negative height measures the characters without the space above them, so a line of text
    // comes out at 30 pixels or more.
    word->Font()->SetHeight(-30);
    // The local font counts only once this is set; before that the size follows the theme's font
    // for radio buttons and check boxes.
    word->SetUseLocalFont(true);
    EXPECT_GE(word->Height(), 30);
    EXPECT_EQ(word->Left(), 10);
}

TEST_F(FaceTest, F1OnAThemedButtonOpensItsHelpPage) {
    TStage stage(nullptr);
    auto* button = stage.Put<TfcButton>(10, 10, 97, 33, "Rates");
    button->SetHelpKeyword("Q_2100-Default_Rates.htm");
    stage.Show();
    button->SetFocus();
    // Set to 1 beforehand, so that the 0 checked below can come only from handling the key.
    HTHELP_Mode = 1;
    SimulateKey(button, VK_F1);
    EXPECT_EQ(HTHELP_Mode, 0);
    // One key press must open exactly one page.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("Q_2100-Default_Rates.htm"), AnsiString::npos);
}

TEST_F(FaceTest, ErrorHintStaysAwayWhileTheMouseHoldsACancelButton) {
    TStage stage(nullptr);
    stage.SetBounds(50, 50, 320, 200);
    auto* edit = stage.Put<TEdit>(10, 10, 80, 22);
    auto* cancel = stage.Put<TfcButton>(10, 100, 97, 33, "Cancel");
    cancel->SetCancel(true);
    auto* ok = stage.Put<TfcButton>(150, 100, 97, 33, "OK");
    stage.Show();
    struct Case {
        TfcButton* button;
        bool canShow;
    };
    for (const Case& c : {Case{cancel, false}, Case{ok, true}}) {
        // Both the cursor and the simulated press are put on the button, so the two agree on what
        // the mouse is holding.
        Mouse->SetCursorPos(c.button->ClientToScreen(TPoint{10, 10}));
        ProcessPendingEvents();
        SimulateMouseDown(c.button, 10, 10);
        EXPECT_EQ(ErrHint->CanShow(), c.canShow) << c.button->Caption();
        // The request itself is the same in both cases. With the Cancel button held down it must
        // show nothing, with OK held down the hint must appear.
        ErrHint->ShowErrHint(edit, "Value trimmed");
        EXPECT_EQ(ErrHint->ErrShowing(), c.canShow) << c.button->Caption();
        // Hidden before the release, so that the second case does not start with a hint left by
        // the first.
        ErrHint->HideHint();
        SimulateMouseUp(c.button, 10, 10);
        EXPECT_TRUE(ErrHint->CanShow()); // the button is no longer held
    }
}
