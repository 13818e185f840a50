// Group boxes, form bands, boxes and the image: pixels at chosen points.

#include "face_fixture.h"
#include "picture.h"
#include "stage.h"

#include "face/fcctrl_boxes.h"

using picture::At;
using picture::InkBox;

namespace {
// TColor holds blue in the high byte and red in the low one, so Pen is a blue and Text a red. The
// four colours differ, which lets one pixel tell which part of the box was drawn there.
constexpr TColor Pen = 0x00A00000, Fill = 0x00F0F0F0, ShadeColor = 0x00606060, Text = 0x000000C0;

// The group box face in plain colours: a pen, a fill, a caption colour and a shade of the given width.
void PlainGroupFace(int shade, int radius) {
    TFaceSet* f = THEME->GroupBox;
    f->Pen()->SetColor(Pen);
    f->Pen()->SetWidth(1);
    f->Brush()->SetColor(Fill);
    f->Brush()->SetGradDirection(gdNone);
    f->Font()->SetColor(Text);
    // A face may have no shade object; its width and colour are then left out and the rest of the
    // face is still set.
    if (f->Shade()) {
        f->Shade()->WWidth(shade);
        f->Shade()->WColor(ShadeColor);
    }
    f->WCorners(radius);
}
} // namespace

TEST_F(FaceTest, GroupBoxCaptionSitsInAGapOfTheTopLine) {
    PlainGroupFace(0, 0);
    TStage stage(nullptr);
    auto* left = stage.Put<TfcGroupBox>(10, 10, 140, 80, "Pupil");
    auto* right = stage.Put<TfcGroupBox>(160, 10, 140, 80, "Car");
    right->SetCaptionAlign(aRight);
    stage.Put<TfcWinGroupBox>(10, 100, 140, 80);
    stage.Show();
    ProcessPendingEvents();
    auto pic = stage.Picture();
    const TRect ink = InkBox(*pic, Area(left), Text, 60);
    ASSERT_FALSE(ink.IsEmpty());
    // The top line: broken under the caption, whole beside it; the caption starts 16 pixels in.
    TCanvas measure;
    measure.Font()->Assign(*THEME->GroupBox->Font());
    const int cy = measure.TextHeight("Pupil"), cx = measure.TextWidth("Pupil");
    // The top line runs at half the caption's height and one pixel lower: a text height of 13
    // gives 10 + 6 + 1 = 17.
    const int line = 10 + cy / 2 + 1;
    EXPECT_EQ(At(*pic, 10 + 5, line), Pen);
    EXPECT_EQ(At(*pic, 10 + 16 + cx / 2, line), Fill);
    EXPECT_EQ(At(*pic, 10 + 16 + cx + 2, line), Pen);
    EXPECT_NEAR(ink.Left, 10 + 16, 2);
    // Right-aligned: the caption's right end 16 pixels from the right edge.
    const TRect rink = InkBox(*pic, Area(right), Text, 60);
    EXPECT_NEAR(rink.Right, 160 + 140 - 16, 2);
    // No caption: an unbroken line.
    const int bareLine = 100 + measure.TextHeight("Wg") / 2 + 1;
    // The probes run from 12 to 147 in steps of 9, inside a box that covers 10 to 149, so the
    // corners are left out.
    for (int x = 12; x < 148; x += 9)
        EXPECT_EQ(At(*pic, x, bareLine), Pen) << x;
}

TEST_F(FaceTest, GroupBoxShadeAndClassicFrame) {
    PlainGroupFace(3, 8);
    TStage stage(nullptr);
    auto* box = stage.Put<TfcGroupBox>(20, 20, 150, 100);
    stage.Show();
    ProcessPendingEvents();
    auto pic = stage.Picture();
    // The frame stops 3 pixels short of the right and bottom edges; the shade shows there.
    EXPECT_EQ(At(*pic, 20 + 150 - 3 - 1, 70), Pen);
    // With a shade of 3 the frame's right side is at x 166 and the shade takes columns 167 to 169;
    // this probe is at 168.
    EXPECT_EQ(At(*pic, 20 + 150 - 2, 70), ShadeColor);
    EXPECT_EQ(At(*pic, 90, 20 + 100 - 2), ShadeColor);
    EXPECT_EQ(At(*pic, 90, 20 + 100 - 3 - 1), Pen);

    // "Classic" draws the etched frame whatever Corners says.
    THEME->ChangeTheme(tiW98);
    box->SetCorners(12);
    ProcessPendingEvents();
    pic = stage.Picture();
    // ColorToRGB turns the system colour into a plain one, and the mask drops the top byte so that
    // it compares with a pixel. The left side is a shadow column with a highlight column inside
    // it.
    EXPECT_EQ(At(*pic, 20, 70), ColorToRGB(clBtnShadow) & 0xFFFFFF);
    EXPECT_EQ(At(*pic, 21, 70), ColorToRGB(clBtnHighlight) & 0xFFFFFF);
    EXPECT_EQ(At(*pic, 20 + 149, 70), ColorToRGB(clBtnHighlight) & 0xFFFFFF);
}

TEST_F(FaceTest, HeaderAndFooterBandsDrawTheirLines) {
    for (TFaceSet* f : {THEME->FormHeader, THEME->FormFooter}) {
        f->Brush()->SetColor(Fill);
        f->Brush()->SetGradDirection(gdNone);
        f->Pen()->SetColor(Pen);
        f->Pen()->SetWidth(1);
    }
    TStage stage(nullptr);
    // The width of 0 does not matter: a band aligned to the top or bottom takes its width from the
    // form.
    auto* head = stage.Put<THead>(0, 0, 0, 30, "Pupil profile");
    auto* foot = stage.Put<TFoot>(0, 0, 0, 30);
    stage.Show();
    ProcessPendingEvents();
    auto pic = stage.Picture();
    EXPECT_EQ(head->Align(), alTop);
    EXPECT_EQ(foot->Align(), alBottom);
    // The header's line is its last row and the footer's is its first. For a header at 0 with a
    // height of 30 the line is at y 29 and the fill at 28.
    const int hb = head->Top() + head->Height(), ft = foot->Top();
    EXPECT_EQ(At(*pic, 200, hb - 1), Pen);
    EXPECT_EQ(At(*pic, 200, hb - 2), Fill);
    EXPECT_EQ(At(*pic, 200, ft), Pen);
    EXPECT_EQ(At(*pic, 200, ft + 1), Fill);
    EXPECT_FALSE(InkBox(*pic, Area(head), THEME->FormHeader->Font()->Color(), 40).IsEmpty());
    head->SetLine(false);
    foot->SetLine(false);
    ProcessPendingEvents();
    pic = stage.Picture();
    EXPECT_EQ(At(*pic, 200, hb - 1), Fill);
    EXPECT_EQ(At(*pic, 200, ft), Fill);
}

TEST_F(FaceTest, ImageWithoutAPictureSaysNoImage) {
    TStage stage(nullptr);
    auto* image = stage.Put<TImageEx>(20, 20, 120, 80);
    stage.Show();
    ProcessPendingEvents();
    auto pic = stage.Picture();
    // The search area is 2 pixels smaller on each side, because the border has the same grey as
    // the text and would be counted as ink.
    const TRect ink = InkBox(*pic, TRect{22, 22, 138, 98}, 0xC0C0C0, 10);
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_NEAR((ink.Left + ink.Right) / 2, 80, 3);
    EXPECT_NEAR((ink.Top + ink.Bottom) / 2, 60, 3);
    EXPECT_EQ(At(*pic, 20, 50), 0xC0C0C0u);
    EXPECT_EQ(At(*pic, 139, 50), 0xC0C0C0u);
    // The photo has the size of the control, so it must also cover the column where the grey
    // border was.
    TBitmap photo(120, 80);
    photo.Canvas()->Brush()->SetColor(0x00336699);
    photo.Canvas()->FillRect(TRect{0, 0, 120, 80});
    image->Picture()->Assign(&photo);
    image->Invalidate();
    ProcessPendingEvents();
    pic = stage.Picture();
    EXPECT_EQ(At(*pic, 20, 50), 0x00336699u);
    EXPECT_EQ(At(*pic, 80, 60), 0x00336699u);
}
