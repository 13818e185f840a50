// Theme bitmaps: the built-in strips, the state image a control paints, and the "Classic" look.

#include "face_fixture.h"

namespace {

// A strip whose rows are solid colours, so one pixel tells which row a control got.
const TColor kRowColours[5] = {clRed, clLime, clBlue, clYellow, clFuchsia};

void PaintRows(TBitmap& b, int rows) {
    const int h = b.Height() / rows;
    for (int r = 0; r < rows; ++r) {
        b.Canvas()->Brush()->SetColor(kRowColours[r]);
        b.Canvas()->FillRect(TRect{0, r * h, b.Width(), (r + 1) * h});
    }
}

} // namespace

TEST_F(FaceTest, BuiltInStripsHaveTheSizesOfTheMap) {
    for (int i = 0; i < THEME->BitmapCount(); ++i) {
        TFaceBitmap* b = THEME->Bitmaps(i);
        EXPECT_EQ(b->Width(), b->Map().Width) << b->Map().FileName;
        EXPECT_EQ(b->Height(), b->Map().Height) << b->Map().FileName;
    }
    EXPECT_EQ(THEME->Bitmaps(0), THEME->bkbBtn97x33);
    EXPECT_EQ(THEME->Bitmaps(9), THEME->bkeDate);
    EXPECT_TRUE(THEME->bkmRadio->Transparent());
    EXPECT_EQ(THEME->bkbBtn97x24->RImageHeight(), 24);
}

TEST_F(FaceTest, DrawImageTakesTheRowOfTheControlsState) {
    struct Case {
        bool enabled, first;
        int mode;
        bool second;
        int row5; // row on a strip of five
        int row4; // row on a strip of four
    };
    const Case cases[] = {
        {false, true, 1, true, 1, 1}, // disabled wins
        {true, false, 1, false, 3, 3},  {true, true, -1, false, 4, 3}, {true, true, 0, false, 2, 2},
        {true, false, 0, true, 4, 3},   {true, false, 0, false, 0, 0},
    };
    TBtnBitmap* five = THEME->bkbCheck;
    TBtnBitmap* four = THEME->bkeCombo;
    PaintRows(*five, 5);
    PaintRows(*four, 4);
    auto* control = new TForm(nullptr);
    for (const Case& c : cases) {
        control->SetEnabled(c.enabled);
        auto img5 = five->GetDrawImage(control, c.first, c.mode, c.second);
        auto img4 = four->GetDrawImage(control, c.first, c.mode, c.second);
        EXPECT_EQ(img5->Height(), 13);
        EXPECT_EQ(img4->Height(), 20);
        EXPECT_EQ(img5->Pixel(6, 6) & 0xFFFFFF, kRowColours[c.row5]) << c.mode << c.first << c.second;
        EXPECT_EQ(img4->Pixel(6, 6) & 0xFFFFFF, kRowColours[c.row4]) << c.mode << c.first << c.second;
    }
    delete control;
}

TEST_F(FaceTest, ClassicDrawsStripsAndAPresetLoadTakesTheLoadedTransparencyAgain) {
    EXPECT_TRUE(THEME->bkbBtn97x33->TransparentFlag());
    const TColor formBk = THEME->cFormBk;
    THEME->ChangeTheme(tiW98);
    EXPECT_EQ(ThemeID, tiW98);
    EXPECT_FALSE(THEME->bkbBtn97x33->TransparentFlag());
    EXPECT_TRUE(THEME->bkbRadio->TransparentFlag());
    EXPECT_EQ(THEME->bkbRadio->Pixel(0, 0) & 0xFFFFFF, clYellow); // the drawn radio strip's corner
    EXPECT_EQ(THEME->cFormBk, formBk); // "Classic" carries no text: the faces stay
    THEME->ChangeTheme(tiDEF);
    EXPECT_TRUE(THEME->bkbBtn97x33->TransparentFlag());
    EXPECT_TRUE(THEME->bkbBtn97x24->TransparentFlag());
    EXPECT_NE(THEME->bkbRadio->Pixel(0, 0) & 0xFFFFFF, clYellow);
}
