/*
 * Checks the canvas drawing helpers, the bitmap rotations and flips, and the font helpers by
 * drawing on small in-memory bitmaps and reading single pixels back. The shared helper starts a
 * bitmap white, so a pixel that is not white was drawn by the code under test. The font tests
 * measure a baseline first, then compare the changed font with it by text width or by the number
 * of inked pixels. The resize test works on real files in a temporary folder instead.
 */
#include "temp_home.h"

#include "foundation/fn_canvas.h"
#include "platform/rtl/files.h"

namespace {

// A white bitmap of the given size.
std::unique_ptr<TBitmap> White(int w, int h) {
    auto b = std::make_unique<TBitmap>(w, h);
    b->Canvas()->Brush()->SetColor(clWhite);
    b->Canvas()->FillRect(TRect{0, 0, w, h});
    return b;
}

TEST(CanvasTest, GrowRectLeavesTheCanvasAsItWas) {
    auto b = White(60, 40);
    // The yellow patch gives the canvas two colours under the drawing, and the copy is taken
    // before the call, so a pixel left behind on either colour breaks the comparison. The green
    // pen, set after the copy, shows that the caller's pen comes back too.
    b->Canvas()->Brush()->SetColor(clYellow);
    b->Canvas()->FillRect(TRect{5, 5, 30, 30});
    TBitmap before;
    before.Assign(*b);
    b->Canvas()->Pen()->SetColor(clGreen);
    GrowRect(*b->Canvas(), TRect{0, 0, 60, 40}, 10, 0, clRed);
    EXPECT_TRUE(b->SameAs(before));
    EXPECT_EQ(b->Canvas()->Pen()->Mode(), pmCopy);
    EXPECT_EQ(b->Canvas()->Pen()->Color(), clGreen);
    EXPECT_EQ(b->Canvas()->Brush()->Style(), bsSolid);
}

TEST(CanvasTest, PieQuarterFromTwelveToThree) {
    auto b = White(40, 40);
    b->Canvas()->Brush()->SetColor(clBlack);
    // 25 is a share of 100, so the slice covers a quarter turn clockwise from twelve. With y
    // growing downwards, (30, 10) lies inside it and the samples in the neighbouring quarters stay
    // white.
    DrawPie(*b->Canvas(), TRect{0, 0, 40, 40}, 25);
    EXPECT_EQ(b->Pixel(30, 10), clBlack); // upper right quarter
    EXPECT_EQ(b->Pixel(10, 10), clWhite); // upper left
    EXPECT_EQ(b->Pixel(30, 30), clWhite); // lower right
    auto none = White(40, 40);
    TBitmap blank;
    blank.Assign(*none);
    DrawPie(*none->Canvas(), TRect{0, 0, 40, 40}, 0);
    EXPECT_TRUE(none->SameAs(blank));
}

TEST(CanvasTest, CrossTickAndGradient) {
    auto b = White(20, 20);
    DrawCross(*b->Canvas(), TRect{0, 0, 20, 20}, clRed, 1, 2);
    // In a 20 pixel square, column 14 mirrors column 5 (19 - 5), so these two samples lie on
    // different arms. (10, 2) sits between the arms, above the centre.
    EXPECT_EQ(b->Pixel(5, 5), clRed);
    EXPECT_EQ(b->Pixel(14, 5), clRed);
    EXPECT_EQ(b->Pixel(10, 2), clWhite);
    auto t = White(30, 30);
    DrawTick(*t->Canvas(), TRect{0, 0, 30, 30}, clBlue, 0);
    EXPECT_EQ(t->Pixel(10, 25), clBlue); // the foot of the tick
    EXPECT_EQ(t->Pixel(25, 25), clWhite);
    EXPECT_EQ(t->Canvas()->Brush()->Color(), clWhite);
    auto g = White(10, 4);
    // A channel given as -1 takes the ramp and the others keep their value. Column 5 of 10 with a
    // range of 200 gives red 5 * 200 / 10 = 100, with green at 0 and blue at 255.
    Gradiant(*g->Canvas(), gdRight, TRect{0, 0, 10, 4}, 200, -1, 0, 255);
    EXPECT_EQ(g->Pixel(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(g->Pixel(5, 3), RGB(100, 0, 255));
    Gradiant(*g->Canvas(), gdUp, TRect{0, 0, 10, 4}, -100, -1, -1, -1);
    EXPECT_EQ(g->Pixel(0, 0), RGB(255, 255, 255)); // 100 - 0 - 100 + 255
    // Row 2 of 4 with a range of 100 is 50 along, so 100 - 50 - 100 + 255 = 205.
    EXPECT_EQ(g->Pixel(0, 2), RGB(205, 205, 205));
}

TEST(CanvasTest, RotationsAndMirrors) {
    TBitmap b(3, 2);
    // Each of the six pixels gets its own colour, so a pixel that lands in the wrong place cannot
    // pass for another.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            b.Canvas()->SetPixel(x, y, RGB(x * 50, y * 50, 7));
    TBitmap r, l, v, h;
    RotateRight(b, r);
    RotateLeft(b, l);
    FlipVert(b, v);
    FlipHorz(b, h);
    EXPECT_EQ(r.Width(), 2);
    EXPECT_EQ(r.Height(), 3);
    EXPECT_EQ(r.Pixel(1, 0), b.Pixel(0, 0)); // top-left goes to top-right
    EXPECT_EQ(l.Pixel(0, 2), b.Pixel(0, 0)); // top-left goes to bottom-left
    EXPECT_EQ(v.Pixel(2, 1), b.Pixel(2, 0));
    EXPECT_EQ(h.Pixel(0, 1), b.Pixel(2, 1));
    TBitmap back;
    // Turning the right-turned bitmap left must restore the size as well as the pixels: 3x2
    // becomes 2x3 and then 3x2 again.
    RotateLeft(r, back);
    EXPECT_TRUE(back.SameAs(b));
}

TEST(CanvasTest, JustifiedTextKeepsAWideWord) {
    auto b = White(50, 200);
    TCanvas& c = *b->Canvas();
    const int line = c.TextHeight("Wg");
    // A word wider than the 50 pixel box still takes one line, and the result is the height used.
    // The sixteen short words below wrap, so only a whole number of lines is expected.
    EXPECT_EQ(DrawJustify(c, TRect{0, 0, 50, 200}, "Supercalifragilistic", true, false), line);
    EXPECT_EQ(DrawJustify(c, TRect{0, 0, 50, 200}, "a b c d e f g h i j k l m n o p", true, true) % line, 0);
    bool drawn = false;
    for (int x = 0; x < 50 && !drawn; ++x)
        for (int y = 0; y < line && !drawn; ++y)
            drawn = b->Pixel(x, y) != clWhite;
    EXPECT_TRUE(drawn);
    TRect r{};
    EXPECT_TRUE(CalcTabula(c, r, "ab\tc\r\nabcdef\tx\r\n", 1));
    // Two rows that each end in a line break give two line heights; the last break adds no third
    // row.
    EXPECT_EQ(r.Bottom, 2 * line);
    EXPECT_FALSE(CalcTabula(c, r, "", 1));
}

TEST(CanvasTest, MiniFontRoundTripAndFontEx) {
    TFont f;
    // The name is longer than the small record holds, so it comes back cut to 32 characters while
    // style, size and colour survive whole.
    f.SetName(AnsiString(40, 'N'));
    f.SetSize(12);
    f.SetStyle(fsBold | fsUnderline);
    f.SetColor(clNavy);
    TMiniFont m;
    FontToMiniFont(f, m);
    // Bold and underline together are bits 1 and 4, which make 5.
    EXPECT_EQ(m.Style, 5);
    EXPECT_EQ(m.Size, 12);
    TFont g;
    MiniFontToFont(g, m);
    EXPECT_EQ(g.Name(), AnsiString(32, 'N'));
    EXPECT_EQ(g.Style(), fsBold | fsUnderline);
    EXPECT_EQ(g.Color(), clNavy);
    EXPECT_EQ(g.Size(), 12);
    TFontEx ex;
    int changes = 0;
    ex.OnChange = [&](TObject*) { ++changes; };
    ex.SetRotation(90);
    // Rotation is in degrees and orientation in tenths of a degree, so 90 becomes 900.
    EXPECT_EQ(ex.Orientation(), 900);
    ex.SetBkColor(clWhite); // unchanged: no notice
    ex.SetBkColor(clRed);
    ex.SetWeight(700);
    EXPECT_TRUE(ex.Style() & fsBold);
    // Rotation, the red background and the weight each give a notice, so three is the least count;
    // a setter may give more.
    EXPECT_GE(changes, 3);
    TFontEx copy;
    copy.Assign(ex);
    EXPECT_EQ(copy.Rotation(), 90);
    EXPECT_EQ(copy.BkColor(), clRed);
    EXPECT_GT(GetFontHeight(f), 0);
    EXPECT_GT(GetFontWidth(f), 0);
}

namespace {

// The pixels that are not white after the text is drawn in black.
int Ink(const TFont& font, const AnsiString& text) {
    auto b = White(300, 60);
    TCanvas& c = *b->Canvas();
    c.Font()->Assign(font);
    // The colour is set after the assignment, which would otherwise bring in the caller's colour.
    // The clear brush keeps the text background from being painted.
    c.Font()->SetColor(clBlack);
    c.Brush()->SetStyle(bsClear);
    c.TextOut(4, 4, text);
    int n = 0;
    for (int y = 0; y < b->Height(); ++y)
        for (int x = 0; x < b->Width(); ++x)
            n += (b->Pixel(x, y) & 0xFFFFFF) != clWhite;
    return n;
}

int TextWidthIn(const TFont& font, const AnsiString& text) {
    // One pixel is enough, because the text is only measured and not drawn.
    TBitmap probe(1, 1);
    probe.Canvas()->Font()->Assign(font);
    return probe.Canvas()->TextWidth(text);
}

} // namespace

// A character width makes the letters that wide on average, narrower or wider than the font's own; 0
// gives the font's own back.
TEST(CanvasTest, AFontMadeWithACharacterWidthDrawsItsLettersThatWide) {
    TFontEx ex;
    ex.SetName("DejaVu Sans");
    ex.SetSize(12);
    const int natural = GetFontWidth(ex), plain = TextWidthIn(ex, "Lesson booked");
    // Half of the natural width is used below, and a width of 0 means the font's own, so the
    // halved value must stay well above 0.
    ASSERT_GT(natural, 3);
    struct Case {
        int width;
        double scale; // of the text's width
    };
    // With a natural width of 8 the cases ask for 16 and 4. The text should then be about double
    // or half as long, within 15 percent of the plain length.
    for (const Case& c : {Case{natural * 2, 2.0}, Case{natural / 2, 0.5}}) {
        ex.SetWidth(c.width);
        EXPECT_EQ(ex.Width(), c.width);
        EXPECT_NEAR(GetFontWidth(ex), c.width, 1) << c.width;
        EXPECT_NEAR(TextWidthIn(ex, "Lesson booked"), plain * c.scale, plain * 0.15) << c.width;
    }
    ex.SetWidth(0);
    EXPECT_EQ(TextWidthIn(ex, "Lesson booked"), plain);
    // The free function does the same for a plain font; the rest of the font stays.
    TFont f;
    f.SetName("DejaVu Sans");
    f.SetSize(12);
    f.SetStyle(fsItalic);
    SetFontWidth(f, natural * 3 / 2);
    EXPECT_NEAR(GetFontWidth(f), natural * 3 / 2, 1);
    EXPECT_EQ(f.Style(), fsItalic);
    EXPECT_EQ(f.Size(), 12);
}

// A weight draws the letters that heavy, light weights too; from 600 up the style counts as bold, and a
// bold style set afterwards takes the bold weight again.
TEST(CanvasTest, AFontMadeWithAWeightDrawsItsLettersThatHeavy) {
    TFontEx ex;
    ex.SetName("DejaVu Sans");
    ex.SetSize(16);
    const int regular = Ink(ex, "Weighty");
    ex.SetWeight(200);
    // The tenth either way keeps small differences from passing: with 1000 pixels for the regular
    // font, the light one must stay below 900 and the heavy one above 1100.
    EXPECT_LT(Ink(ex, "Weighty"), regular * 9 / 10) << "a light weight draws lighter";
    EXPECT_FALSE(ex.Style() & fsBold);
    ex.SetWeight(900);
    EXPECT_GT(Ink(ex, "Weighty"), regular * 11 / 10);
    EXPECT_TRUE(ex.Style() & fsBold);
    // A bold font made light: the weight wins over the style it had.
    TFont f;
    f.SetName("DejaVu Sans");
    f.SetSize(16);
    f.SetStyle(fsBold);
    const int bold = Ink(f, "Weighty");
    SetFontWeight(f, 200);
    // The regular count came from another font object, but with the same face and size, so it
    // still serves as the baseline.
    EXPECT_LT(Ink(f, "Weighty"), regular * 9 / 10);
    EXPECT_FALSE(f.Style() & fsBold);
    f.SetStyle(fsBold);
    EXPECT_EQ(Ink(f, "Weighty"), bold);
    // Copies keep the weight and the width.
    TFontEx copy;
    ex.SetWidth(20);
    copy.Assign(ex);
    EXPECT_EQ(copy.Weight(), 900);
    EXPECT_EQ(copy.Width(), 20);
    EXPECT_EQ(Ink(copy, "Weighty"), Ink(ex, "Weighty"));
}

class ResizeTest : public TempHome {};

TEST_F(ResizeTest, CopiesOrScales) {
    TBitmap b(40, 20);
    b.Canvas()->Brush()->SetColor(clRed);
    b.Canvas()->FillRect(TRect{0, 0, 40, 20});
    b.SaveToFile(FromOSPath(dir + "/a.bmp"));
    // A size of 0 by 0 means no scaling, and the result is the same file byte for byte.
    ASSERT_TRUE(ResizeBitmap(FromOSPath(dir + "/a.bmp"), FromOSPath(dir + "/copy.bmp"), 0, 0));
    EXPECT_EQ(Read(dir + "/a.bmp"), Read(dir + "/copy.bmp"));
    // The size is a box to fit into with the proportions kept: 40x20 into 10x10 scales by a
    // quarter and gives 10x5. A box larger than the picture does not enlarge it, so 100x100 leaves
    // the width at 40.
    ASSERT_TRUE(ResizeBitmap(FromOSPath(dir + "/a.bmp"), FromOSPath(dir + "/small.bmp"), 10, 10));
    TBitmap s;
    s.LoadFromFile(FromOSPath(dir + "/small.bmp"));
    EXPECT_EQ(s.Width(), 10);
    EXPECT_EQ(s.Height(), 5);
    ASSERT_TRUE(ResizeBitmap(FromOSPath(dir + "/a.bmp"), FromOSPath(dir + "/same.bmp"), 100, 100));
    s.LoadFromFile(FromOSPath(dir + "/same.bmp"));
    EXPECT_EQ(s.Width(), 40);
}

} // namespace
