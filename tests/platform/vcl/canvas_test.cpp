/*
 * Draws on small bitmaps and on a control and checks the outcome pixel by pixel, often by counting
 * the pixels of one exact colour. Pen, brush, font and clip are state of the canvas, so a setting
 * made in a test holds for the drawing calls after it. Where the pixels cannot be told beforehand,
 * as with text, the same thing is drawn by two routes and the pictures are compared with SameAs.
 * The last tests write pictures to the temporary folder and read them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/vcl/graphics.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testing.h"

namespace {

// Hands each test a bitmap of 40 by 30 pixels filled with white, so that a count of another colour
// finds just what the test itself drew.
class Canvas : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        bmp.SetSize(40, 30);
        c = bmp.Canvas();
        c->Brush()->SetColor(clWhite);
        c->FillRect(Rect(0, 0, 40, 30));
    }
    // Adds 1 for each pixel that equals the colour exactly; a blended shade at the edge of a shape
    // would not count.
    int Count(TColor color) const {
        int n = 0;
        for (int y = 0; y < bmp.Height(); ++y)
            for (int x = 0; x < bmp.Width(); ++x)
                n += bmp.Pixel(x, y) == color;
        return n;
    }
    TBitmap bmp;
    TCanvas* c = nullptr;
};

// The right and bottom coordinates are exclusive: 2..10 by 3..8 covers 8 by 5 = 40 pixels, of
// which 22 are outline and the 6 by 3 = 18 inside it are fill.
TEST_F(Canvas, RectangleCoversLeftTopButNotRightBottom) {
    c->Pen()->SetColor(clBlack);
    c->Brush()->SetColor(clRed);
    c->Rectangle(2, 3, 10, 8);
    EXPECT_EQ(bmp.Pixel(2, 3), clBlack);
    EXPECT_EQ(bmp.Pixel(9, 7), clBlack); // last column and row of the outline
    EXPECT_EQ(bmp.Pixel(10, 7), clWhite);
    EXPECT_EQ(bmp.Pixel(9, 8), clWhite);
    EXPECT_EQ(bmp.Pixel(3, 4), clRed);
    EXPECT_EQ(bmp.Pixel(8, 6), clRed);
    EXPECT_EQ(Count(clBlack), 2 * 8 + 2 * 3);
    EXPECT_EQ(Count(clRed), 6 * 3);
}

TEST_F(Canvas, FillRectAndFrameRectAreExclusive) {
    c->Brush()->SetColor(clBlue);
    c->FillRect(Rect(5, 5, 8, 7));
    EXPECT_EQ(Count(clBlue), 3 * 2);
    c->Brush()->SetColor(clGreen);
    // The frame is one pixel wide and takes the brush's colour, not the pen's. Of the 4 by 3 = 12
    // pixels only the 2 in the middle stay free.
    c->FrameRect(Rect(10, 10, 14, 13));
    EXPECT_EQ(Count(clGreen), 4 * 3 - 2);
    EXPECT_EQ(bmp.Pixel(13, 12), clGreen);
    EXPECT_EQ(bmp.Pixel(14, 12), clWhite);
}

TEST_F(Canvas, LineToLeavesOutTheEndPoint) {
    struct Case {
        TPoint from, to;
        int pixels;
    } cases[] = {{{1, 1}, {11, 1}, 10}, {{5, 2}, {5, 12}, 10}, {{0, 0}, {7, 7}, 7}, {{20, 20}, {10, 15}, 10}};
    for (const auto& k : cases) {
        c->Brush()->SetColor(clWhite);
        c->FillRect(Rect(0, 0, 40, 30));
        c->Pen()->SetColor(clBlack);
        c->MoveTo(k.from.X, k.from.Y);
        c->LineTo(k.to.X, k.to.Y);
        EXPECT_EQ(Count(clBlack), k.pixels);
        EXPECT_EQ(bmp.Pixel(k.from.X, k.from.Y), clBlack);
        EXPECT_EQ(bmp.Pixel(k.to.X, k.to.Y), clWhite);
        // The pen stands on the end point although that pixel is not painted, so a line drawn on
        // from here begins with it and no pixel is drawn twice.
        EXPECT_EQ(c->PenPos(), k.to);
    }
}

// The line crosses white and yellow ground, so the second pass has to bring back two different
// colours, not just white.
TEST_F(Canvas, XorLineDrawnTwiceVanishes) {
    c->Brush()->SetColor(clYellow);
    c->FillRect(Rect(0, 10, 40, 20));
    std::unique_ptr<TBitmap> before = std::make_unique<TBitmap>();
    before->Assign(bmp);
    c->Pen()->SetMode(pmXor);
    c->Pen()->SetColor(clWhite);
    for (int pass = 0; pass < 2; ++pass) {
        c->MoveTo(0, 5);
        c->LineTo(39, 25);
        if (pass == 0) {
            EXPECT_FALSE(bmp.SameAs(*before));
            EXPECT_EQ(bmp.Pixel(0, 5), clBlack); // white xor white
        }
    }
    EXPECT_TRUE(bmp.SameAs(*before));
    // With the pen back in copy mode the focus rectangle still vanishes when drawn again: it
    // inverts by itself, whatever the pen's mode.
    c->Pen()->SetMode(pmCopy);
    c->DrawFocusRect(Rect(3, 3, 20, 12));
    EXPECT_FALSE(bmp.SameAs(*before));
    c->DrawFocusRect(Rect(3, 3, 20, 12));
    EXPECT_TRUE(bmp.SameAs(*before));
}

TEST_F(Canvas, DottedPenAndClearPen) {
    c->Pen()->SetStyle(psDot);
    c->Pen()->SetColor(clBlack);
    c->MoveTo(0, 0);
    // The end point is left out, so the line covers columns 0 to 11: 0..2 and 6..8 are black,
    // which makes 6.
    c->LineTo(12, 0);
    EXPECT_EQ(Count(clBlack), 6); // three on, three off
    c->Pen()->SetStyle(psClear);
    c->Brush()->SetColor(clRed);
    c->Rectangle(0, 5, 5, 10);
    EXPECT_EQ(Count(clRed), 4 * 4); // without a pen the fill is one smaller
}

// The brush's colour is that of the hatch lines. One line falls in each 8 rows, so an 8 by 8
// square gets 8 black pixels; once a background is given, the other 7 rows take it.
TEST_F(Canvas, HatchBrushLeavesBackgroundUnlessGiven) {
    c->Brush()->SetColor(clBlack);
    c->Brush()->SetStyle(bsHorizontal);
    c->FillRect(Rect(0, 0, 8, 8));
    EXPECT_EQ(Count(clBlack), 8);
    c->Brush()->SetHatchBackground(clLime);
    c->FillRect(Rect(8, 0, 16, 8));
    EXPECT_EQ(Count(clLime), 7 * 8);
}

TEST_F(Canvas, DrawTextCalcRectWrapsAndCentres) {
    c->Font()->SetName("DejaVu Sans");
    c->Font()->SetHeight(-12);
    int lh = c->TextHeight("Ag");
    TRect r = Rect(0, 0, 1000, 0);
    int h = c->DrawText("one", r, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(h, lh);
    EXPECT_EQ(r.Width(), c->TextWidth("one"));
    // A rectangle one pixel narrower than "alpha beta" has room for a single word on a line, so
    // the three words take three lines.
    int wordWidth = c->TextWidth("alpha beta");
    TRect narrow = Rect(0, 0, wordWidth - 1, 0);
    c->DrawText("alpha beta gamma", narrow, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(narrow.Height(), 3 * lh);
    TRect lines = Rect(0, 0, 1000, 0);
    // Without DT_SINGLELINE the line ends count, and "\r\n" is one line end, not two: three lines
    // come out, not four.
    c->DrawText("a\r\nb\nc", lines, DT_CALCRECT);
    EXPECT_EQ(lines.Height(), 3 * lh);
    // "&&" shows one ampersand; a single "&" is not shown; DT_NOPREFIX keeps both.
    TRect amp = Rect(0, 0, 1000, 0), plain = amp, raw = amp;
    // DT_CALCRECT draws nothing but sets the rectangle to the size of the text, so its width tells
    // which characters would have been shown.
    c->DrawText("a&&b", amp, DT_CALCRECT | DT_SINGLELINE);
    c->DrawText("a&b", plain, DT_CALCRECT | DT_SINGLELINE);
    c->DrawText("a&&b", raw, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(amp.Width(), c->TextWidth("a&b"));
    EXPECT_EQ(plain.Width(), c->TextWidth("ab"));
    EXPECT_EQ(raw.Width(), c->TextWidth("a&&b"));
}

TEST_F(Canvas, DrawTextCentresInTheRectangle) {
    TBitmap big(200, 40);
    TCanvas* bc = big.Canvas();
    bc->Brush()->SetColor(clWhite);
    bc->FillRect(Rect(0, 0, 200, 40));
    bc->Font()->SetName("DejaVu Sans");
    bc->Font()->SetHeight(-14);
    bc->Font()->SetColor(clBlack);
    bc->Brush()->SetStyle(bsClear);
    TRect r = Rect(0, 0, 200, 40);
    bc->DrawText("MMMM", r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The limits start inside out, so the first black pixel sets all four; if no text was drawn,
    // maxX stays -1 and the check below stops the test.
    int minX = 200, maxX = -1, minY = 40, maxY = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            if (big.Pixel(x, y) == clBlack) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0);
    EXPECT_NEAR((minX + maxX) / 2.0, 100, 3);
    EXPECT_NEAR((minY + maxY) / 2.0, 20, 4);
}

// A control that draws one line of text in each of its bands when it paints.
class TTextBands : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    // Paint calls this without a check, so it has to be set before the control is first shown; an
    // empty function would throw.
    std::function<void(TCanvas&)> Draw;

protected:
    void Paint() override {
        // The white ground wipes the text of the paint before and matches the ground of the bitmap
        // that the picture is compared with.
        Canvas()->Brush()->SetColor(clWhite);
        Canvas()->FillRect(ClientRect());
        Draw(*Canvas());
    }
};

// One line of text drawn by a control as it paints (the road of grid cells, which sets the text's pixels
// straight in the control's picture) gives the pixels that the same text drawn on a bitmap gets: a text
// drawn for the first time and drawn again, whole or cut by its rectangle on either side.
TEST_F(Canvas, OneLineTextOfAPaintSetsThePixelsOfTheGeneralRoad) {
    struct Font {
        const char* name;
        int height;
        TFontStyles style;
    } fonts[] = {{"Tahoma", -11, 0}, {"Tahoma", -13, fsBold}, {"Courier New", -12, fsItalic}, {"Verdana", -9, 0}};
    const char* texts[] = {"R00417 C3", "Wg|jy_", "Booked Lessons", "14:30"};
    const Cardinal aligns[] = {0, DT_CENTER, DT_RIGHT};
    // Each text in two bands that cut it, a narrow one and a low one (its first draw and its second), then
    // in three whole bands.
    constexpr int kBands = 4 * 5;
    TForm form(nullptr);
    // Four texts in five bands each make 20 bands of 30 pixels, 600 high; the form is 40 higher so
    // that the control fits inside it.
    form.SetBounds(0, 0, 200, kBands * 30 + 40);
    auto* bands = new TTextBands(&form);
    bands->SetParent(&form);
    bands->SetBounds(0, 0, 160, kBands * 30);
    // The control and the bitmap both run this same function, so a difference between the pictures
    // can only come from the road the text took, not from other calls.
    auto drawAll = [&](TCanvas& c) {
        int band = 0;
        c.Font()->SetColor(TColor(0x3060C0));
        for (const char* text : texts) {
            c.Brush()->SetStyle(bsClear);
            TRect narrow = Rect(5, band * 30 + 1, 27, band * 30 + 27);
            c.DrawText(text, narrow, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            ++band;
            TRect low = Rect(5, band * 30 + 10, 150, band * 30 + 15);
            c.DrawText(text, low, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_CENTER);
            ++band;
            for (Cardinal align : aligns) {
                // The left edge moves with the band number: the first text's whole bands are 2, 3
                // and 4, which start at 5, 3 and 4. So a text is not always drawn at the same
                // offset.
                TRect r = Rect(3 + band % 3, band * 30 + 1, 150 + band % 3, band * 30 + 27);
                c.DrawText(text, r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | align);
                ++band;
            }
            // The brush is left solid, so that it is not a clear one when the next paint fills its
            // background.
            c.Brush()->SetStyle(bsSolid);
        }
    };
    bands->Draw = drawAll;
    form.Show();
    for (const Font& f : fonts) {
        bands->Font()->SetName(f.name);
        bands->Font()->SetHeight(f.height);
        bands->Font()->SetStyle(f.style);
        TBitmap drawn;
        drawn.SetSize(160, kBands * 30);
        drawn.Canvas()->Font()->Assign(*bands->Font());
        drawn.Canvas()->Brush()->SetColor(clWhite);
        drawn.Canvas()->FillRect(Rect(0, 0, 160, kBands * 30));
        drawAll(*drawn.Canvas());
        // The font has just changed, so the first round draws these texts in it for the first time
        // on the control; the second repeats them. Invalidate makes each round a real paint
        // instead of a look at the kept picture.
        for (const char* paint : {"first paint", "second paint"}) {
            bands->Invalidate();
            auto painted = GrabControl(bands);
            EXPECT_TRUE(painted->SameAs(drawn)) << f.name << ", " << paint;
            int inked = 0;
            for (int y = 0; y < drawn.Height(); ++y)
                for (int x = 0; x < drawn.Width(); ++x)
                    inked += painted->Pixel(x, y) == TColor(0x3060C0);
            // Two pictures without text would also be the same, so some ink in the exact text
            // colour is required as well.
            EXPECT_GT(inked, 12 * 10) << f.name << ", " << paint;
        }
        // The first text's narrow band holds ink, none of it outside its rectangle.
        int narrowInk = 0;
        // Rows 0 to 29 are band 0, where the first text was drawn into columns 5 to 26 and rows 1
        // to 26.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < drawn.Width(); ++x)
                if (drawn.Pixel(x, y) == TColor(0x3060C0)) {
                    ++narrowInk;
                    EXPECT_TRUE(x >= 5 && x < 27 && y >= 1 && y < 27) << f.name << " " << x << "," << y;
                }
        EXPECT_GT(narrowInk, 0) << f.name;
    }
}

TEST_F(Canvas, EndEllipsisShortensToTheWidth) {
    c->Font()->SetName("DejaVu Sans");
    c->Font()->SetHeight(-12);
    int limit = c->TextWidth("abcdefgh");
    TRect r = Rect(0, 0, limit, 20);
    TRect calc = r;
    // The limit is the width of eight letters and the text has sixteen, so it has to be cut; the
    // calculated rectangle must then not be wider than the one passed in.
    c->DrawText("abcdefghijklmnop", calc, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_LE(calc.Width(), limit);
}

TEST_F(Canvas, PixelsOutsideAreInvalidAndSetPixelWrites) {
    EXPECT_EQ(c->Pixels(-1, 0), CLR_INVALID);
    EXPECT_EQ(c->Pixels(40, 0), CLR_INVALID);
    c->SetPixel(3, 4, clPurple);
    EXPECT_EQ(c->Pixels(3, 4), clPurple);
}

// A pixel set on a picture gives what a one-pixel fill of the colour gives, in each pixel format, for a
// system colour too; one outside the picture or the clip changes nothing.
TEST_F(Canvas, SetPixelSetsWhatAOnePixelFillSets) {
    for (const TPixelFormat format : {pf24bit, pf32bit}) {
        for (const TColor colour : {clPurple, TColor(0x00123456), clBtnFace, clBlack, clWhite}) {
            TBitmap set(6, 5), filled(6, 5);
            set.SetPixelFormat(format);
            filled.SetPixelFormat(format);
            for (TBitmap* b : {&set, &filled}) {
                b->Canvas()->Brush()->SetColor(clYellow);
                b->Canvas()->FillRect(Rect(0, 0, 6, 5));
            }
            set.Canvas()->SetPixel(2, 3, colour);
            filled.Canvas()->Brush()->SetColor(colour);
            filled.Canvas()->FillRect(Rect(2, 3, 3, 4));
            // Left of, right of and below the picture, which is 6 wide and 5 high: none of these
            // may wrap round into another row or write at all.
            set.Canvas()->SetPixel(-1, 2, colour);
            set.Canvas()->SetPixel(6, 0, colour);
            set.Canvas()->SetPixel(0, 5, colour);
            set.Canvas()->SetClipRect(Rect(0, 0, 2, 2));
            set.Canvas()->SetPixel(4, 4, colour);
            set.Canvas()->SetPixel(1, 1, colour);
            set.Canvas()->ClearClip();
            // The brush still holds the colour. Only 1,1 lay inside the clip of 2 by 2, so it
            // alone needs a counterpart here; the other four pixels set since must have changed
            // nothing.
            filled.Canvas()->FillRect(Rect(1, 1, 2, 2));
            EXPECT_TRUE(set.SameAs(filled)) << int(format) << " " << std::hex << colour;
            EXPECT_EQ(set.Canvas()->Pixels(2, 3), filled.Canvas()->Pixels(2, 3));
        }
    }
}

TEST_F(Canvas, ClipRectLimitsDrawing) {
    c->SetClipRect(Rect(0, 0, 5, 5));
    c->Brush()->SetColor(clNavy);
    c->FillRect(Rect(0, 0, 40, 30));
    EXPECT_EQ(Count(clNavy), 25);
    c->ClearClip();
}

TEST_F(Canvas, TransparentBitmapSkipsItsKeyColour) {
    TBitmap sprite(4, 4);
    sprite.Canvas()->Brush()->SetColor(clFuchsia);
    sprite.Canvas()->FillRect(Rect(0, 0, 4, 4));
    sprite.Canvas()->Brush()->SetColor(clGreen);
    sprite.Canvas()->FillRect(Rect(1, 1, 3, 3));
    sprite.SetTransparent(true);
    // No key colour is named anywhere: the fuchsia round the 2 by 2 green square is taken as the
    // key, so 4 of the 16 pixels arrive.
    c->Draw(10, 10, &sprite);
    EXPECT_EQ(Count(clGreen), 4);
    EXPECT_EQ(Count(clFuchsia), 0);
}

TEST_F(Canvas, BitmapSavesAndLoadsBmp) {
    c->SetPixel(1, 2, clRed);
    std::string path = ::testing::TempDir() + "/canvas_test.bmp";
    bmp.SaveToFile(path);
    TBitmap back;
    back.LoadFromFile(path);
    EXPECT_TRUE(back.SameAs(bmp));
    // A file that cannot be loaded is reported by an exception, not by an empty picture.
    EXPECT_THROW(back.LoadFromFile(path + ".missing"), EInvalidGraphic);
}

// The program names files with '\' as separator (a picture beside a diary, a cache copy): the picture is
// written where the system's name says, and read back under that name in other letter case too.
TEST_F(Canvas, PicturesTakeTheProgramsNamesOfFiles) {
    c->SetPixel(3, 4, clBlue);
    const std::string folder = ::testing::TempDir() + "/canvas_names";
    std::filesystem::create_directories(folder + "/Images");
    AnsiString stored = folder.c_str();
    std::replace(stored.begin(), stored.end(), '/', '\\');
    bmp.SaveToFile(stored + "\\Images\\7.png");
    // Looks under the system's own name: a file whose name merely contained backslashes would not
    // be found here.
    EXPECT_TRUE(std::filesystem::exists(folder + "/Images/7.png"));
    TPicture picture;
    picture.LoadFromFile(stored + "\\images\\7.PNG");
    EXPECT_TRUE(picture.Bitmap()->SameAs(bmp));
    picture.SaveToFile(stored + "\\Images\\copy.png");
    TBitmap copy;
    copy.LoadFromFile(stored + "\\Images\\copy.png");
    EXPECT_TRUE(copy.SameAs(bmp));
    // Cleared away so that a 7.png left from this run cannot satisfy the existence check of a
    // later one.
    std::filesystem::remove_all(folder);
}

} // namespace
