// The drawing elements: limits, their blocks in the theme text and how they paint.

#include <gtest/gtest.h>

#include "face/face_elements.h"
#include "face/face_text.h"

namespace {

// Feeds small theme-text blocks to brushes, pens, shades, borders and fonts, then checks what they
// hold, write back or paint. Most tests follow one path: Init reads the named block into an
// element, and getters, Collect or a painted bitmap show the result. Painting is judged by single
// pixels, with the top byte masked off here so that a pixel compares equal to a plain colour
// constant. Elements are built fresh in each test; the font density is the one global changed, and
// its test sets it back.
TColor At(TBitmap& b, int x, int y) {
    return b.Pixel(x, y) & 0xFFFFFF;
}

} // namespace

TEST(Elements, ReadingClampsEveryValueThroughItsSetter) {
    TBkground brush;
    // Out-of-range values are pulled to the nearest limit, not refused: direction 9 ends at
    // gdDown, depth 300 at 255, and red -7 at -1, the lowest a gradient component goes. Hatch 1 is
    // different, because it lies inside the range but is still turned into bsSolid.
    brush.Init("<Brush>GGradDirection:9;iGradDepth:300;iGradRed:-7;iGradGreen:256;BHatch:1;</Brush>", "Brush");
    EXPECT_EQ(brush.GradDirection(), gdDown);
    EXPECT_EQ(brush.GradDepth(), 255);
    EXPECT_EQ(brush.GradRed(), -1);
    EXPECT_EQ(brush.GradGreen(), 255);
    EXPECT_EQ(brush.Hatch(), bsSolid);

    TExtPen pen;
    pen.Init("<Pen>iWidth:250;BHatch:1;PPenStyle:-2;EEndCap:5;</Pen>", "Pen");
    EXPECT_EQ(pen.Width(), 100);
    EXPECT_EQ(pen.Hatch(), bsSolid);
    EXPECT_EQ(pen.PenStyle(), psSolid);
    EXPECT_EQ(pen.EndCap(), ecFlat);

    TShade shade;
    // A shade has narrower limits than a brush: direction 4, which a brush accepts as gdDown,
    // becomes gdRight here. Depth is limited on both sides, so -999 stops at -255.
    shade.Init("<Shade>iWidth:-3;SGradShadeDir:4;iGradDepth:-999;</Shade>", "Shade");
    EXPECT_EQ(shade.Width(), 0);
    EXPECT_EQ(shade.GradDirection(), gdRight);
    EXPECT_EQ(shade.GradDepth(), -255);
}

TEST(Elements, AbsentBlockOrValueLeavesTheElementAlone) {
    TExtPen pen;
    pen.SetColor(clRed);
    pen.SetWidth(3);
    // The text holds a Brush block only, so asking for "Pen" finds nothing and iWidth:7 must not
    // leak into the pen. The next Init does find a Pen block, but without a colour, so only the
    // width moves.
    pen.Init("<Brush>cColor:Blue;iWidth:7;</Brush>", "Pen");
    EXPECT_EQ(pen.Color(), clRed);
    EXPECT_EQ(pen.Width(), 3);
    pen.Init("<Pen>iWidth:7;</Pen>", "Pen");
    EXPECT_EQ(pen.Color(), clRed);
    EXPECT_EQ(pen.Width(), 7);

    TBorder border;
    border.Init("<Border>cILT:Navy;</Border>", "Border");
    EXPECT_EQ(border.OutLT, clSkyBlue);
    EXPECT_EQ(border.InsLT, clNavy);
}

TEST(Elements, PatternFillsAnEightByEightBitmap) {
    struct Case {
        int entries;
        int whiteFrom; // first pixel index left white
    };
    // The counts sit around the 64 pixels of the bitmap: 10 entries leave pixels 10 to 63 white,
    // 63 leave just the last one white, and of 70 the final six are dropped. Entries run row by
    // row, so entry 10 would land at x 2, y 1.
    for (const Case c : {Case{10, 10}, Case{63, 63}, Case{70, 64}}) {
        AnsiString text;
        for (int i = 0; i < c.entries; ++i)
            text += (i ? "," : "") + AnsiString("FF0000"); // red, written red-green-blue
        TBkground brush;
        brush.WPattern(text);
        TBitmap* bmp = brush.GetPatternBmpForEdit();
        ASSERT_EQ(bmp->Width(), 8);
        ASSERT_EQ(bmp->Height(), 8);
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(At(*bmp, i % 8, i / 8), i < c.whiteFrom ? clRed : clWhite) << c.entries << " at " << i;
    }
    TBkground bad;
    // An unreadable entry still uses up its place and comes out white, so the third colour stays
    // at x 2 instead of sliding to x 1.
    bad.WPattern("0000FF,zz,00FF00");
    TBitmap* bmp = bad.GetPatternBmpForEdit();
    EXPECT_EQ(At(*bmp, 0, 0), clBlue);
    EXPECT_EQ(At(*bmp, 1, 0), clWhite);
    EXPECT_EQ(At(*bmp, 2, 0), clLime);
}

TEST(Elements, PatternInTheBlockTurnsTheGradientOff) {
    TBkground brush;
    brush.Init("<Brush>GGradDirection:3;iGradDepth:-40;cColor:White;pPattern:0000FF;</Brush>", "Brush");
    EXPECT_EQ(brush.GradDirection(), gdNone);
    TBitmap canvas(8, 8);
    brush.Paint(*canvas.Canvas(), TRect{0, 0, 8, 8});
    EXPECT_EQ(At(canvas, 0, 0), clBlue); // the pattern's first pixel
    EXPECT_EQ(At(canvas, 1, 0), clWhite);
}

TEST(Elements, GradientBrushPaintsItsRampAndAnOverrideFillsPlainly) {
    TBkground brush;
    brush.Init("<Brush>GGradDirection:4;iGradDepth:-40;iGradRed:-1;iGradGreen:-1;iGradBlue:-1;</Brush>", "Brush");
    TBitmap bmp(20, 40);
    brush.Paint(*bmp.Canvas(), TRect{0, 0, 20, 40});
    // Downwards with a negative depth: from 255 - 40 at the top to nearly 255 at the bottom.
    EXPECT_EQ(At(bmp, 5, 0), RGB(215, 215, 215));
    // The ramp climbs 40 levels over 40 rows, one per row, so row 39 has reached 215 + 39 = 254
    // and 255 itself is never painted.
    EXPECT_EQ(At(bmp, 5, 39), RGB(254, 254, 254));
    // The colour passed as the last argument replaces the ramp for this one call, so the top and
    // bottom rows come out alike.
    brush.Paint(*bmp.Canvas(), TRect{0, 0, 20, 40}, clNavy);
    EXPECT_EQ(At(bmp, 5, 0), clNavy);
    EXPECT_EQ(At(bmp, 5, 39), clNavy);
}

// A hatched pen (2 to 7) draws its lines in its hatch, the colour over HatchColor; a solid one in its
// colour alone. Restore gives the canvas its own pen back.
TEST(Elements, AHatchedPenDrawsItsHatchInItsColourOverItsHatchColour) {
    for (int hatch = bsSolid; hatch <= bsDiagCross; ++hatch) {
        TExtPen pen;
        pen.SetColor(clBlack);
        pen.SetHatchColor(clRed);
        pen.SetWidth(12);
        pen.SetHatch(TBrushStyle(hatch));
        TBitmap bmp(64, 40);
        TCanvas& c = *bmp.Canvas();
        pen.SetTo(c);
        c.MoveTo(10, 20);
        c.LineTo(54, 20);
        pen.Restore(c);
        int black = 0, red = 0, other = 0;
        // Samples only the inside of the line: 12 pixels wide around y 20, and short of both ends
        // at x 10 and 54. Edges and end caps therefore can't add stray pixels, and any third
        // colour means the hatch was blended.
        for (int y = 15; y < 26; ++y)
            for (int x = 12; x < 52; ++x) {
                const TColor px = At(bmp, x, y);
                (px == clBlack ? black : px == clRed ? red : other)++;
            }
        SCOPED_TRACE(hatch);
        EXPECT_EQ(other, 0);
        EXPECT_GT(black, 0);
        // bsClear lies below the hatched range, so such a pen draws like a solid one and its hatch
        // colour must not show.
        if (hatch == bsSolid || hatch == bsClear)
            EXPECT_EQ(red, 0);
        else
            EXPECT_GT(red, black) << "the hatch lines are thin";
        EXPECT_EQ(c.Pen()->Width(), 1);
        EXPECT_FALSE(c.Pen()->Hatched());
    }
    // A pen of one pixel follows its hatch too: a horizontal hatch is on every eighth row.
    TExtPen thin;
    thin.SetColor(clBlack);
    thin.SetHatchColor(clRed);
    thin.SetHatch(bsHorizontal);
    TBitmap bmp(40, 20);
    thin.SetTo(*bmp.Canvas());
    // The hatch is tied to the canvas rows, not to the start of the line: row 8 is a multiple of
    // eight and gets the pen's colour, while row 9 falls between hatch lines and gets the hatch
    // colour.
    for (int y : {8, 9}) {
        bmp.Canvas()->MoveTo(0, y);
        bmp.Canvas()->LineTo(40, y);
    }
    thin.Restore(*bmp.Canvas());
    EXPECT_EQ(At(bmp, 5, 8), clBlack);
    EXPECT_EQ(At(bmp, 5, 9), clRed);
}

// The ends of a wide pen's line are as its end caps say: a half circle, a half square, or none.
TEST(Elements, APensEndCapsShapeTheEndsOfItsLines) {
    struct Case {
        TExtPenEndCap cap;
        bool beyondEnd; // a pixel on the line's axis, 4 past its start
        bool corner;    // a pixel diagonally past the start, outside the half circle
    };
    // Half the width is 6. The pixel at x 16 is 4 before the start, within reach of both the round
    // and the square cap. The one at (15, 15) is 5 away on each axis, about 7.1 in a straight
    // line: outside the half circle, inside the half square.
    const Case cases[] = {{ecRound, true, false}, {ecSquare, true, true}, {ecFlat, false, false}};
    for (const Case& c : cases) {
        TExtPen pen;
        pen.SetColor(clNavy);
        pen.SetWidth(12);
        pen.SetEndCap(c.cap);
        TBitmap bmp(64, 40);
        pen.SetTo(*bmp.Canvas());
        bmp.Canvas()->MoveTo(20, 20);
        bmp.Canvas()->LineTo(40, 20);
        pen.Restore(*bmp.Canvas());
        SCOPED_TRACE(c.cap);
        EXPECT_EQ(At(bmp, 30, 20), clNavy);
        EXPECT_EQ(At(bmp, 16, 20) == clNavy, c.beyondEnd);
        EXPECT_EQ(At(bmp, 15, 15) == clNavy, c.corner);
        EXPECT_EQ(At(bmp, 44, 20) == clNavy, c.beyondEnd);
    }
}

TEST(Elements, SquareShadeDrawsLinesRightAndBelow) {
    TShade shade;
    shade.WWidth(2);
    shade.WColor(clNavy);
    TBitmap bmp(30, 30);
    shade.SquareShade(*bmp.Canvas(), TRect{0, 0, 20, 20});
    EXPECT_EQ(At(bmp, 20, 10), clNavy);
    // The shade lies outside the rectangle, whose right edge is 20: column 22 is still coloured
    // and column 23 is not. The inside stays untouched.
    EXPECT_EQ(At(bmp, 22, 12), clNavy);
    EXPECT_EQ(At(bmp, 10, 21), clNavy);
    EXPECT_EQ(At(bmp, 23, 12), clWhite);
    EXPECT_EQ(At(bmp, 10, 10), clWhite);

    TShade none;
    none.WWidth(0);
    TBitmap untouched(30, 30);
    none.SquareShade(*untouched.Canvas(), TRect{0, 0, 20, 20});
    none.RoundShade(*untouched.Canvas(), 20, 20, 6);
    EXPECT_EQ(At(untouched, 20, 10), clWhite);
    EXPECT_EQ(At(untouched, 10, 10), clWhite);
}

TEST(Elements, WidthAndColourShadeReadsOneColour) {
    TShade shade;
    // These bits select the short form, where a single cColor stands for the three gradient
    // components. Navy is read as 0, 0, 128, and Collect joins them into one colour name again.
    shade.OwnerBits = ebShade | ebShadeWidthColor;
    shade.Init("<Shade>iWidth:5;cColor:Navy;</Shade>", "Shade");
    EXPECT_EQ(shade.Width(), 5);
    EXPECT_EQ(shade.GradRed(), 0);
    EXPECT_EQ(shade.GradGreen(), 0);
    EXPECT_EQ(shade.GradBlue(), 128);
    EXPECT_EQ(shade.Collect("Shade"), "  <Shade>\r\n   iWidth:5;\r\n   cColor:Navy;\r\n  </Shade>\r\n");
}

TEST(Elements, FontKeepsUnknownFamiliesAndClampsItsSize) {
    TExtFont font;
    font.SetName("Tahoma");
    // The last two arguments are the largest and smallest size allowed, so 40 becomes 12 and,
    // below, 2 becomes 6. An unknown family is ignored on its own; the size in the same block is
    // still taken.
    font.Init("<Font>fName:No Such Family 1234;iSize:40;</Font>", "Font", 12, 6);
    EXPECT_EQ(font.Name(), "Tahoma");
    EXPECT_EQ(font.Size(), 12);
    font.Init("<Font>fName:Courier New;iSize:2;bBold:1;bUnder:1;</Font>", "Font", 12, 6);
    EXPECT_EQ(font.Name(), "Courier New"); // named by the built-in preset: kept as data
    EXPECT_EQ(font.Size(), 6);
    EXPECT_TRUE(font.RBold());
    EXPECT_TRUE(font.RUnder());
    EXPECT_FALSE(font.RItalic());
}

TEST(Elements, FontsKeepTheirSizeThroughLoadsAndSavesAwayFrom96Dpi) {
    ThemeFontDensity = 120;
    TExtFont font;
    font.OwnerBits = ebFont;
    AnsiString text = "<Font>fName:Verdana;iSize:8;</Font>";
    // Each round reads what the previous one wrote, so a rounding error of one point in either
    // direction would show by the next round.
    for (int round = 0; round < 3; ++round) {
        font.Init(text, "Font", 12, 6);
        // Drawn at the pixel height size 8 has at 96 dpi (scaled from its 120-dpi height).
        EXPECT_EQ(font.Height(), -10); // -13 at 120 dpi, times 96 / 120
        text = font.Collect("Font");
        EXPECT_NE(text.find("iSize:8;"), AnsiString::npos) << text;
    }
    // This test has no fixture to restore the global, so it does so itself. It uses only EXPECT
    // checks, which don't leave the function on failure, so this line is still reached.
    ThemeFontDensity = 0;
}

TEST(Elements, ColourOnlyBitsShortenTheWrittenBlock) {
    TBkground brush;
    // OwnerBits decides what Collect writes: with the colour-only bit the brush gives one line,
    // while the pen below, with ebPen alone, writes all six of its values, defaults included.
    brush.OwnerBits = ebBrush | ebBrushColorOnly;
    brush.SetColor(clYellow);
    EXPECT_EQ(brush.Collect("Brush"), "  <Brush>\r\n   cColor:Yellow;\r\n  </Brush>\r\n");
    TExtPen pen;
    pen.OwnerBits = ebPen;
    EXPECT_EQ(pen.Collect("Pen"),
              "  <Pen>\r\n   cColor:Black;\r\n   iWidth:1;\r\n   cHatchColor:White;\r\n   PPenStyle:0;\r\n"
              "   BHatch:0;\r\n   EEndCap:0;\r\n  </Pen>\r\n");
}
