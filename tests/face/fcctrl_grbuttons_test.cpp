// Active labels, active images and tool buttons: mouse tracking, check and radio buttons, menu buttons,
// tool button sizes and the images of their states.

#include "face_fixture.h"
#include "picture.h"
#include "stage.h"

#include "face/fcctrl_grbuttons.h"
#include "face/fcmenu.h"

using picture::At;

namespace {

// Moves the mouse pointer over a point of the control (the events of that move are handled).
void MoveCursor(TControl* control, int x, int y) {
    ProcessPendingEvents(); // a form just shown is exposed first
    Mouse->SetCursorPos(control->ClientToScreen(TPoint{x, y}));
    ProcessPendingEvents();
}

// The active label face in plain colours: the brush, and one background per state.
void PlainActiveFace(TFaceActive* face) {
    face->Brush()->SetGradDirection(gdNone);
    face->Brush()->SetColor(0xE0E0E0);
    face->MouseOverBk = 0x00C000;
    face->PressedBk = 0x0000C0;
    face->SelectedBk = 0xC00000;
    face->WCorners(0);
}

// A strip of four 16 x 16 images side by side: enabled, disabled, mouse over, pressed.
constexpr TColor ImageColors[4] = {0x101010, 0x505050, 0x00A0A0, 0xA000A0};
std::unique_ptr<TBitmap> FourImages(bool vertical) {
    auto strip = std::make_unique<TBitmap>(vertical ? 16 : 64, vertical ? 64 : 16);
    for (int i = 0; i < 4; ++i) {
        strip->Canvas()->Brush()->SetColor(ImageColors[i]);
        strip->Canvas()->FillRect(vertical ? TRect{0, 16 * i, 16, 16 * (i + 1)} : TRect{16 * i, 0, 16 * (i + 1), 16});
    }
    return strip;
}

int ImageOf(TColor c) {
    for (int i = 0; i < 4; ++i)
        if (c == ImageColors[i]) return i;
    return -1;
}

// A form that runs an action when a message posted to it arrives (a mouse press that reaches the
// button only after its menu has closed).
class TPostStage : public TStage {
public:
    using TStage::TStage;
    std::function<void()> OnPosted;
    void Dispatch(TMessage& m) override {
        if (m.Msg == WM_APP + 1) {
            if (OnPosted) OnPosted();
            return;
        }
        TStage::Dispatch(m);
    }
};

} // namespace

TEST_F(FaceTest, ActiveLabelLooksPressedOnlyWhileThePointerStaysOnIt) {
    PlainActiveFace(THEME->ActiveLabel1);
    TStage stage(nullptr);
    stage.SetBounds(40, 40, 320, 200);
    auto* label = stage.Put<TActiveLabel>(10, 10, 100, 24, "Week");
    int clicks = 0;
    label->OnClick = [&](TObject*) { ++clicks; };
    stage.Show();
    auto look = [&] { return At(*stage.Picture(), 14, 14); };

    MoveCursor(label, 5, 5);
    EXPECT_EQ(look(), 0x00C000); // mouse over
    SimulateMouseDown(label, 5, 5);
    EXPECT_TRUE(label->Pressed());
    EXPECT_EQ(look(), 0x0000C0);

    struct Step {
        int x;
        bool pressed;
        TColor look;
    };
    for (const Step& s : {Step{150, false, 0xE0E0E0}, Step{50, true, 0x0000C0}, Step{-20, false, 0xE0E0E0}}) {
        MoveCursor(label, s.x, 5);
        SimulateMouseMove(label, s.x, 5, ssLeft);
        EXPECT_EQ(label->Pressed(), s.pressed) << s.x;
        EXPECT_EQ(label->MouseOver(), s.pressed) << s.x;
        EXPECT_EQ(look(), s.look) << s.x;
    }
    SimulateMouseUp(label, -20, 5); // released off the label: no click
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(label->Held());

    MoveCursor(label, 5, 5);
    SimulateClick(label, 5, 5);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(label->Pressed());
    EXPECT_TRUE(label->MouseOver()); // still under the pointer after the release
}

TEST_F(FaceTest, CheckAndRadioActiveLabels) {
    PlainActiveFace(THEME->ActiveLabel1);
    TStage stage(nullptr);
    auto* check = stage.Put<TActiveLabel>(10, 10, 100, 24, "Bold");
    check->SetCheckButton(true);
    int checkClicks = 0;
    check->OnClick = [&](TObject*) { ++checkClicks; };
    std::vector<TActiveLabel*> group;
    for (int i = 0; i < 3; ++i) {
        group.push_back(stage.Put<TActiveLabel>(10 + 105 * i, 50, 100, 24, "Page"));
        group.back()->SetRadioGroup(3);
        group.back()->WRadioIndex(i);
    }
    auto* plain = stage.Put<TActiveLabel>(10, 90, 100, 24, "Plain");
    stage.Show();

    SimulateClick(check, 5, 5);
    EXPECT_TRUE(check->Selected());
    SimulateClick(check, 5, 5);
    EXPECT_FALSE(check->Selected());
    EXPECT_EQ(checkClicks, 2);

    group[0]->SetSelected(true);
    SimulateClick(group[1], 5, 5);
    EXPECT_FALSE(group[0]->Selected());
    EXPECT_TRUE(group[1]->Selected());
    EXPECT_FALSE(group[2]->Selected());
    EXPECT_EQ(group[2]->GetRadioIndex(), 1);
    MoveCursor(plain, 5, 5); // the pointer away from the group
    EXPECT_EQ(At(*stage.Picture(), 10 + 105 + 4, 54), 0xC00000); // the selected background
    SimulateClick(plain, 5, 5);                                    // no group: nothing selected
    EXPECT_FALSE(plain->Selected());
    EXPECT_EQ(plain->GetRadioIndex(), -1);
}

TEST_F(FaceTest, MenuButtonsDropTheirMenuOrAMenuBuiltFromStrings) {
    TStage stage(nullptr);
    auto* button = stage.Put<TActiveLabel>(20, 30, 80, 24, "Print");
    button->SetName("bPrint");
    button->SetMenuButton(true);
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    stage.Show();

    // OnPopup leaves the list empty and there is no PopupMenu: nothing drops, the flag stays, and the
    // next click only clears it.
    int asked = 0;
    button->OnPopup = [&](TObject* sender, TStrings*, TPopupAlignment& alignment) {
        ++asked;
        EXPECT_EQ(sender, button);
        EXPECT_EQ(alignment, paLeft);
    };
    int drops = 0;
    AnswerNextPopupWith([&](TPopupMenu*) -> TMenuItem* {
        ++drops;
        return nullptr;
    });
    SimulateClick(button, 5, 5);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(drops, 0);
    EXPECT_TRUE(button->MenuShown());
    SimulateClick(button, 5, 5);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(button->MenuShown());
    EXPECT_EQ(clicks, 2);
    ClearTestAnswers();

    // With a PopupMenu the empty list leaves that menu to drop, under the button by its alignment.
    TPopupMenu menu(&stage);
    menu.SetAlignment(paRight);
    auto* html = new TMenuItem(&menu);
    html->SetCaption("Export to HTML");
    int exports = 0;
    html->OnClick = [&](TObject*) { ++exports; };
    menu.Items()->Add(html);
    button->SetPopupMenu(&menu);
    TPoint at;
    TPopupMenu* dropped = nullptr;
    AnswerNextPopupWith([&](TPopupMenu* p) {
        at = p->PopupPoint();
        dropped = PopupDropped;
        return p->Items()->Items(0);
    });
    SimulateClick(button, 5, 5);
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(dropped, &menu);
    EXPECT_EQ(at, stage.ClientToScreen(TPoint{100, 54}));
    EXPECT_EQ(menu.PopupComponent(), button);
    EXPECT_FALSE(button->MenuShown());
    EXPECT_EQ(PopupDropped, nullptr);

    // A list of items makes a themed strings popup with the event's alignment; its items report to
    // MenuItemClick.
    button->OnPopup = [](TObject*, TStrings* list, TPopupAlignment& alignment) {
        list->Add("Print");
        list->Add("Export");
        alignment = paCenter;
    };
    AnsiString chosen, from;
    button->MenuItemClick = [&](TMenuItem* item, const AnsiString& name) {
        chosen = item->Caption();
        from = name;
    };
    bool themed = false;
    AnswerNextPopupWith([&](TPopupMenu* p) {
        themed = dynamic_cast<TfcStringsPopup*>(p) != nullptr;
        at = p->PopupPoint();
        return p->Items()->Items(1);
    });
    SimulateClick(button, 5, 5);
    EXPECT_TRUE(themed);
    EXPECT_EQ(chosen, "Export");
    EXPECT_EQ(from, "bPrint");
    EXPECT_EQ(at, stage.ClientToScreen(TPoint{60, 54}));
    EXPECT_EQ(exports, 1);
}

TEST_F(FaceTest, ClickingAMenuButtonWhileItsMenuIsOpenClosesItWithoutReopening) {
    TPostStage stage(nullptr);
    auto* button = stage.Put<TActiveLabel>(20, 30, 80, 24, "Menu");
    button->SetMenuButton(true);
    TPopupMenu menu(&stage);
    auto* item = new TMenuItem(&menu);
    item->SetCaption("Item");
    menu.Items()->Add(item);
    button->SetPopupMenu(&menu);
    stage.Show();
    // While the menu is open the user presses the button: the menu closes and the press reaches the
    // button once the menu has gone.
    stage.OnPosted = [&] { SimulateMouseDown(button, 5, 5); };
    int drops = 0;
    auto pressWhileOpen = [&](TPopupMenu*) -> TMenuItem* {
        ++drops;
        PostMessage(stage.Handle(), WM_APP + 1, 0, 0);
        return nullptr;
    };
    AnswerNextPopupWith(pressWhileOpen);
    SimulateClick(button, 5, 5);
    EXPECT_EQ(drops, 1);
    EXPECT_TRUE(button->Held());
    EXPECT_TRUE(button->MenuShown());
    SimulateMouseUp(button, 5, 5); // the click of that press drops nothing
    EXPECT_EQ(drops, 1);
    EXPECT_FALSE(button->MenuShown());
    AnswerNextPopupWith([&](TPopupMenu*) -> TMenuItem* {
        ++drops;
        return nullptr;
    });
    SimulateClick(button, 5, 5); // the next click opens it again
    EXPECT_EQ(drops, 2);
}

TEST_F(FaceTest, ToolButtonsTakeTheSizeOfOneImageAndItsMargins) {
    struct Case {
        const char* what;
        bool picture, vertical;
        TGlyphNum images;
        int margin;
        int width, height;
    };
    const Case cases[] = {
        {"no picture", false, false, gnOneImage, 2, 24, 24},
        {"four side by side, margins 2", true, false, gnEnabDisabOverPress, 2, 20, 20},
        {"four side by side, no margins", true, false, gnEnabDisabOverPress, 0, 16, 16},
        {"one image", true, false, gnOneImage, 1, 66, 18},
        {"four stacked", true, true, gnEnabDisabOverPress, 3, 22, 22},
    };
    for (const Case& c : cases) {
        TStage stage(nullptr);
        auto* tool = stage.Put<TfcToolBtn>(10, 10, 100, 50);
        TaGlyph* g = tool->aGlyph();
        g->SetMarginLeft(c.margin);
        g->SetMarginTop(c.margin);
        g->SetMarginRight(c.margin);
        g->SetMarginBottom(c.margin);
        g->SetGlyphsArrangement(c.vertical ? gaVertical : gaHorizontal);
        g->SetBmpNum(c.images);
        if (c.picture) {
            g->SetPicture(FourImages(c.vertical).get());
        }
        tool->SetBounds(30, 40, 300, 300);
        EXPECT_EQ(tool->Width(), c.width) << c.what;
        EXPECT_EQ(tool->Height(), c.height) << c.what;
        EXPECT_EQ(tool->Left(), 30) << c.what;
    }
}

TEST_F(FaceTest, ToolButtonImagesFollowTheStateAndMarkedInvertsTheMouseOver) {
    THEME->ToolButton1->WCorners(0);
    TStage stage(nullptr);
    stage.SetBounds(40, 40, 320, 200);
    auto put = [&](int x) {
        auto* tool = stage.Put<TfcToolBtn>(x, 10, 0, 0);
        tool->aGlyph()->SetBmpNum(gnEnabDisabOverPress);
        tool->aGlyph()->SetMarginLeft(4);
        tool->aGlyph()->SetMarginTop(4);
        tool->aGlyph()->SetMarginRight(4);
        tool->aGlyph()->SetMarginBottom(4);
        tool->aGlyph()->SetPicture(FourImages(false).get());
        return tool;
    };
    auto* plain = put(10);
    auto* marked = put(50);
    marked->SetMarked(true);
    auto* selected = put(90);
    selected->SetCheckButton(true);
    selected->SetSelected(true);
    auto* off = put(130);
    off->SetEnabled(false);
    stage.Show();
    MoveCursor(&stage, 300, 190);
    auto image = [&](TfcToolBtn* t) {
        const TPoint at{t->Left() + 12, t->Top() + 12};
        return ImageOf(At(*stage.Picture(), at.X, at.Y));
    };
    EXPECT_EQ(image(plain), 0);
    EXPECT_EQ(image(marked), 2); // the mouse-over image at rest
    EXPECT_EQ(image(selected), 3);
    EXPECT_EQ(image(off), 1);
    MoveCursor(plain, 10, 10);
    EXPECT_EQ(image(plain), 2);
    MoveCursor(marked, 10, 10);
    EXPECT_EQ(image(marked), 0); // its normal image under the mouse
    SimulateMouseDown(marked, 10, 10);
    EXPECT_EQ(image(marked), 3);
    SimulateMouseUp(marked, 10, 10);
}

TEST_F(FaceTest, ActiveImagesShowThePressedImageWhenSelectedAndAcceleratorsClick) {
    TStage stage(nullptr);
    auto* img = stage.Put<TActiveImage>(10, 10, 120, 24, "&Pupils");
    img->aGlyph()->SetBmpNum(gnEnabDisabOverPress);
    img->aGlyph()->SetAlignHorz(aLeft);
    img->aGlyph()->SetPicture(FourImages(false).get());
    img->SetCheckButton(true);
    int clicks = 0;
    img->OnClick = [&](TObject*) { ++clicks; };
    stage.Show();
    EXPECT_EQ(ImageOf(At(*stage.Picture(), 10 + 8, 10 + 12)), 0);
    EXPECT_TRUE(stage.DialogChar('p'));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(img->Selected());
    EXPECT_EQ(ImageOf(At(*stage.Picture(), 10 + 1 + 8, 10 + 1 + 12)), 3); // pressed, moved by a pixel
    img->SetEnabled(false);
    EXPECT_FALSE(stage.DialogChar('p'));
    EXPECT_EQ(clicks, 1);
}
