// Margins, caption flags and drawing, glyph images and frames of the themed controls.

#include "face_fixture.h"
#include "picture.h"

using picture::At;
using picture::InkBox;

namespace {

// A plain windowless control to own the layout objects.
class TPlain : public TGraphicControl {
public:
    explicit TPlain(TComponent* owner) : TGraphicControl(owner) {}
};

// A windowed control, whose frames fill their corners with the parent's colour.
class TPlainWin : public TCustomControl {
public:
    explicit TPlainWin(TComponent* owner) : TCustomControl(owner) {}
};

// A framed face with a solid brush, a one-pixel pen and no shade.
std::unique_ptr<TFaceBase> SolidFace(TColor brush, TColor pen, int corners) {
    // CreateFace hands back a base face, so the cast reaches the brush, pen and shade setters. The
    // unique_ptr keeps ownership. A caller that casts again gets a borrowed pointer, valid only
    // while its own face variable lives.
    auto face = CreateFace(J_FramedLabel1);
    auto* set = dynamic_cast<TFaceSet*>(face.get());
    set->Brush()->SetGradDirection(gdNone);
    set->Brush()->SetColor(brush);
    set->Pen()->SetColor(pen);
    set->Pen()->SetWidth(1);
    // With no shade the frame can reach the last row and column of the control, which the tests
    // below read at x = 39 and y = 19.
    set->Shade()->WWidth(0);
    set->WCorners(corners);
    return face;
}

} // namespace

TEST_F(FaceTest, MarginsDropTheirSignAndCompareBeforeThat) {
    int changes = 0;
    TaMargin m(nullptr, [&] { ++changes; });
    m.SetMarginLeft(-5);
    EXPECT_EQ(m.MarginLeft(), 5);
    EXPECT_EQ(changes, 1);
    // The stored value is already 5, so this is no change and the callback stays silent.
    m.SetMarginLeft(5);
    EXPECT_EQ(changes, 1);
    // The raw -5 is compared with the stored 5 and differs, so a change is reported although the
    // margin ends at 5 again.
    m.SetMarginLeft(-5);
    EXPECT_EQ(changes, 2);
    m.SetMarginTop(2);
    m.SetMarginRight(3);
    m.SetMarginBottom(4);
    TRect r{0, 0, 100, 50};
    // DoMargin shrinks the rectangle in place: the left edge goes to 5, the top to 2, the right to
    // 100 - 3 = 97 and the bottom to 50 - 4 = 46.
    m.DoMargin(r);
    EXPECT_EQ(r, (TRect{5, 2, 97, 46}));
}

TEST_F(FaceTest, CaptionFlagsFollowAlignmentLinesAndAccelerators) {
    struct Case {
        THAlignment h;
        TVAlignment v;
        bool multi, accel;
        Cardinal flags;
    };
    // A multi-line caption swaps DT_SINGLELINE for DT_WORDBREAK, and switching the accelerator off
    // adds DT_NOPREFIX. DT_LEFT and DT_TOP are zero in the Windows API, so the first row in effect
    // expects DT_SINGLELINE alone.
    const Case cases[] = {
        {aLeft, aTop, false, true, DT_LEFT | DT_TOP | DT_SINGLELINE},
        {aCenter, aMiddle, false, false, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX},
        {aRight, aBottom, true, true, DT_RIGHT | DT_BOTTOM | DT_WORDBREAK},
    };
    TPlain owner(nullptr);
    TaCaption c(&owner);
    EXPECT_TRUE(c.ShowAccelChar());
    EXPECT_TRUE(c.Pressable());
    // A caption made without an owner control starts out not pressable, while the one owned by a
    // TPlain starts pressable.
    EXPECT_FALSE(TaCaption(nullptr).Pressable());
    // One caption runs through all the rows, so flags left over from an earlier alignment would
    // show up as a mismatch.
    for (const Case& k : cases) {
        c.SetAlignHorz(k.h);
        c.SetAlignVert(k.v);
        c.SetMultiLine(k.multi);
        c.SetShowAccelChar(k.accel);
        EXPECT_EQ(c.GetFlags(), k.flags);
    }
}

TEST_F(FaceTest, MultiLineCaptionsBreakAtBarsAndCentreVertically) {
    TPlain owner(nullptr);
    TaCaption c(&owner);
    TBitmap bmp(200, 100);
    TCanvas& cv = *bmp.Canvas();
    cv.Font()->SetName("DejaVu Sans");
    cv.Font()->SetHeight(-12);
    cv.Font()->SetColor(clBlack);
    c.SetMultiLine(true);
    // No alignment is set here, so the vertical centring checked below comes from the caption's
    // defaults.
    c.DrawCaption(cv, "Lesson|Booked", TRect{0, 0, 200, 100}, false, true);
    const TRect two = InkBox(bmp, TRect{0, 0, 200, 100}, clBlack);
    const int lineHeight = cv.TextHeight("Wg");
    EXPECT_GT(two.Height(), lineHeight); // two lines
    // The box holds only inked pixels, and ascenders and descenders differ in size, so its middle
    // may lie a few pixels off 50.
    EXPECT_NEAR((two.Top + two.Bottom) / 2, 50, 4);

    TBitmap one(200, 100);
    // Both bitmaps need the same font, or the heights and widths compared below would mean
    // nothing.
    one.Canvas()->Font()->Assign(*cv.Font());
    c.SetMultiLine(false);
    c.DrawCaption(*one.Canvas(), "Lesson|Booked", TRect{0, 0, 200, 100}, false, true);
    const TRect single = InkBox(one, TRect{0, 0, 200, 100}, clBlack);
    EXPECT_LE(single.Height(), lineHeight);
    EXPECT_GT(single.Width(), two.Width()); // the bar stays on the one line
}

TEST_F(FaceTest, PressedCaptionShiftsOnlyWhenPressable) {
    TPlain owner(nullptr);
    TaCaption c(&owner);
    // Each call draws on a fresh bitmap, so ink from an earlier draw cannot widen the box. The
    // caption is captured by reference, so a later SetPressable affects the next call.
    auto boxOf = [&](bool pressed) {
        TBitmap bmp(100, 40);
        bmp.Canvas()->Font()->SetColor(clBlack);
        c.DrawCaption(*bmp.Canvas(), "Pay", TRect{0, 0, 100, 40}, pressed, true);
        return InkBox(bmp, TRect{0, 0, 100, 40}, clBlack);
    };
    const TRect still = boxOf(false);
    EXPECT_EQ(boxOf(true).Left, still.Left + 1);
    EXPECT_EQ(boxOf(true).Top, still.Top + 1);
    c.SetPressable(false);
    EXPECT_EQ(boxOf(true), still);
}

TEST_F(FaceTest, DisabledCaptionsAreGreyOrEmbossedUnderClassic) {
    TPlain owner(nullptr);
    TaCaption c(&owner);
    // Teal differs from the font's black, so the colour found in the picture tells whether the
    // theme's disabled colour or the font's own was used.
    THEME->cDisabledTx = clTeal;
    TBitmap grey(100, 40);
    grey.Canvas()->Font()->SetColor(clBlack);
    c.DrawCaption(*grey.Canvas(), "Void", TRect{0, 0, 100, 40}, false, false);
    EXPECT_FALSE(InkBox(grey, TRect{0, 0, 100, 40}, clTeal, 0).IsEmpty());
    EXPECT_TRUE(InkBox(grey, TRect{0, 0, 100, 40}, clBlack, 0).IsEmpty());

    THEME->ChangeTheme(tiW98);
    TBitmap emboss(100, 40);
    // An untouched bitmap is white, against which a light highlight copy could not be told apart,
    // so the ground is painted in the button face first.
    emboss.Canvas()->Brush()->SetColor(clBtnFace);
    emboss.Canvas()->FillRect(TRect{0, 0, 100, 40});
    c.DrawCaption(*emboss.Canvas(), "Void", TRect{0, 0, 100, 40}, false, false);
    const TRect light = InkBox(emboss, TRect{0, 0, 100, 40}, clBtnHighlight, 0);
    const TRect dark = InkBox(emboss, TRect{0, 0, 100, 40}, clBtnShadow, 0);
    ASSERT_FALSE(dark.IsEmpty());
    ASSERT_FALSE(light.IsEmpty());
    // The right and bottom edges are compared because there the light copy sticks out beyond the
    // dark one, where the overlap of the two cannot hide it.
    EXPECT_EQ(light.Right, dark.Right + 1); // the light copy one pixel right and down
    EXPECT_EQ(light.Bottom, dark.Bottom + 1);
}

TEST_F(FaceTest, GlyphImageIndexFollowsStateAndImageCount) {
    TPlain owner(nullptr);
    TaGlyph g(&owner);
    struct Case {
        TGlyphNum num;
        bool enabled, over, pressed;
        int index;
    };
    // The images are numbered 0 normal, 1 disabled, 2 mouse-over and 3 pressed. Disabled wins over
    // the mouse state, and pressed wins over mouse-over. A state without an image of its own falls
    // back, as when two images and a pressed, enabled control give 0.
    const Case cases[] = {
        {gnOneImage, true, true, true, 0},           {gnOneImage, false, false, false, 0},
        {gnEnabDisab, false, true, true, 1},         {gnEnabDisab, true, true, true, 0},
        {gnEnabDisabOver, true, true, true, 2},      // no pressed image: the mouse-over one
        {gnEnabDisabOverPress, true, true, true, 3}, {gnEnabDisabOverPress, true, false, false, 0},
    };
    for (const Case& c : cases) {
        g.SetBmpNum(c.num);
        // The glyph reads the enabled state from its owner, while the mouse state comes in as
        // arguments.
        owner.SetEnabled(c.enabled);
        EXPECT_EQ(g.ImageIndex(c.over, c.pressed), c.index) << int(c.num);
    }
}

TEST_F(FaceTest, GlyphPlacementKeepsMarginsExceptWhenCentred) {
    TPlain owner(nullptr);
    owner.SetBounds(0, 0, 100, 50);
    TaGlyph g(&owner);
    g.SetMarginLeft(3);
    g.SetMarginRight(7);
    g.SetMarginTop(2);
    g.SetMarginBottom(4);
    struct Case {
        THAlignment h;
        TVAlignment v;
        bool pressed;
        TPoint at;
    };
    // For a 16 by 11 image in 100 by 50, centring gives 50 - 8 = 42 and 25 - 5 = 20. Each half is
    // rounded down before subtracting; (50 - 11) / 2 would give 19. Right and bottom alignment
    // give 77 and 35, and a press adds one to both.
    const Case cases[] = {
        {aLeft, aTop, false, {3, 2}},
        {aCenter, aMiddle, false, {50 - 8, 25 - 5}}, // margins ignored
        {aRight, aBottom, false, {100 - 16 - 7, 50 - 11 - 4}},
        {aRight, aBottom, true, {100 - 16 - 7 + 1, 50 - 11 - 4 + 1}},
    };
    for (const Case& c : cases) {
        g.SetAlignHorz(c.h);
        g.SetAlignVert(c.v);
        EXPECT_EQ(g.ImagePlace(16, 11, c.pressed), c.at);
    }
    g.SetPressable(false);
    // The right and bottom alignment of the last case is still set, so only the press offset
    // disappears.
    EXPECT_EQ(g.ImagePlace(16, 11, true), (TPoint{100 - 16 - 7, 50 - 11 - 4}));
}

TEST_F(FaceTest, GlyphDrawsTheCutImageAndGreysASingleDisabledOne) {
    TPlain owner(nullptr);
    owner.SetBounds(0, 0, 40, 20);
    TaGlyph g(&owner);
    TBitmap strip(30, 10); // three images side by side: red, green, blue
    const TColor colours[3] = {clRed, clLime, clBlue};
    for (int i = 0; i < 3; ++i) {
        strip.Canvas()->Brush()->SetColor(colours[i]);
        strip.Canvas()->FillRect(TRect{i * 10, 0, (i + 1) * 10, 10});
    }
    g.SetPicture(&strip);
    // Three images in a strip 30 wide make each 10 wide, so image 2 is cut from x = 20 to 29, the
    // blue part.
    g.SetBmpNum(gnEnabDisabOver);
    g.SetAlignHorz(aLeft);
    g.SetAlignVert(aTop);
    TBitmap out(40, 20);
    g.DrawImg(*out.Canvas(), true, false);
    EXPECT_EQ(At(out, 5, 5), clBlue);
    EXPECT_EQ(At(out, 12, 5), clWhite); // one image wide
    owner.SetEnabled(false);
    // The mouse-over argument is still true, but the disabled owner selects image 1, the lime one,
    // drawn over the blue.
    g.DrawImg(*out.Canvas(), true, false);
    EXPECT_EQ(At(out, 5, 5), clLime);

    TBitmap single(10, 10);
    single.Canvas()->Brush()->SetColor(clBlack);
    single.Canvas()->FillRect(TRect{0, 0, 10, 10});
    g.SetPicture(&single);
    g.SetBmpNum(gnOneImage);
    TBitmap grey(40, 20);
    // The owner is still disabled from above. With one image there is no disabled picture to pick,
    // so the glyph is drawn as a shadow copy over a light copy.
    g.DrawImg(*grey.Canvas(), false, false);
    EXPECT_EQ(At(grey, 5, 5), ColorToRGB(clBtnShadow));
    // The image covers pixels 0 to 9, so only a copy shifted by one can reach (10, 10). ColorToRGB
    // is needed because the button colours are system colour constants, not pixel values.
    EXPECT_EQ(At(grey, 10, 10), ColorToRGB(clBtnHighlight)); // the light copy, one pixel down and right
}

TEST_F(FaceTest, SquareFrameDrawsOnlyItsSides) {
    auto face = SolidFace(clYellow, clNavy, 0);
    auto* set = dynamic_cast<TFaceSet*>(face.get());
    TPlain owner(nullptr);
    owner.SetBounds(0, 0, 40, 20);
    TaFrame frame(&owner);
    frame.SetSides(sTop);
    TBitmap bmp(40, 20);
    const TRect inner = frame.DrawFrm(*bmp.Canvas(), set);
    // The returned rectangle is still the whole control: the one-pixel top line is not taken off
    // it.
    EXPECT_EQ(inner, (TRect{0, 0, 40, 20}));
    EXPECT_EQ(At(bmp, 10, 0), clNavy);   // the top line
    EXPECT_EQ(At(bmp, 0, 10), clYellow); // no left line; the background is inset at the top only
    EXPECT_EQ(At(bmp, 39, 10), clYellow);
    EXPECT_EQ(At(bmp, 10, 19), clYellow);
    EXPECT_EQ(At(bmp, 10, 1), clYellow);

    // A frame taking the face's radius 0 is square and keeps its sides.
    frame.SetSides(AllSides);
    frame.SetCorners(-1);
    TBitmap all(40, 20);
    frame.DrawFrm(*all.Canvas(), set);
    EXPECT_EQ(At(all, 0, 0), clNavy);
    EXPECT_EQ(At(all, 39, 19), clNavy);
    EXPECT_EQ(At(all, 5, 5), clYellow);
}

TEST_F(FaceTest, FrameOverridesAndDisabledBackground) {
    auto face = SolidFace(clYellow, clNavy, 0);
    auto* set = dynamic_cast<TFaceSet*>(face.get());
    TPlain owner(nullptr);
    owner.SetBounds(0, 0, 40, 20);
    TaFrame frame(&owner);
    TBitmap bmp(40, 20);
    // The colour passed in replaces the yellow of the face's brush.
    frame.DrawFrame(*bmp.Canvas(), clAqua, set);
    EXPECT_EQ(At(bmp, 10, 10), clAqua);
    owner.SetEnabled(false);
    // A disabled owner overrides even the passed colour, so the theme's disabled background
    // appears instead of aqua.
    frame.DrawFrame(*bmp.Canvas(), clAqua, set);
    EXPECT_EQ(At(bmp, 10, 10), THEME->cDisabledBk);
    frame.SetNoBkground(true);
    // A fresh bitmap makes white mean that nothing was painted there. The owner is still disabled,
    // so the disabled background is left out too, while the frame line stays.
    TBitmap clear(40, 20);
    frame.DrawFrm(*clear.Canvas(), set);
    EXPECT_EQ(At(clear, 10, 10), clWhite);
    EXPECT_EQ(At(clear, 0, 10), clNavy);
}

TEST_F(FaceTest, RoundedFrameIgnoresSidesAndFillsCornersWithTheParentColour) {
    auto face = SolidFace(clYellow, clNavy, 0);
    auto* set = dynamic_cast<TFaceSet*>(face.get());
    TForm form(nullptr);
    form.SetColor(clGreen);
    // The form owns the control and frees it. The frame is declared after the form, so it is
    // destroyed first and never outlives the control it refers to.
    auto* win = new TPlainWin(&form);
    // The corner colour comes from the parent, so the control needs this link to the green form.
    win->SetParent(&form);
    win->SetBounds(0, 0, 60, 30);
    TaFrame frame(win);
    frame.SetSides(sTop);
    // This overrides the 0 that SolidFace gave the face, and with it the frame becomes rounded.
    frame.SetCorners(12);
    TBitmap bmp(60, 30);
    frame.DrawFrm(*bmp.Canvas(), set);
    EXPECT_EQ(At(bmp, 0, 0), clGreen); // outside the rounded corner
    EXPECT_EQ(At(bmp, 59, 29), clGreen);
    EXPECT_EQ(At(bmp, 0, 15), clNavy); // the left side draws although Sides has only the top
    EXPECT_EQ(At(bmp, 30, 15), clYellow);
}
