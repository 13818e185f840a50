/*
 * Exercises a hint window through its whole life: measuring short and wrapped text, showing at
 * given bounds, painting frame and background, and hiding when its handle is released.
 */
#include <gtest/gtest.h>

#include "platform/vcl/forms.h"
#include "platform/vcl/hints.h"
#include "platform/vcl/testing.h"

namespace {

TEST(Hints, HintWindowMeasuresWrapsAndShows) {
    Application->Initialize();
    THintWindow hw(nullptr);
    hw.Font()->SetName("DejaVu Sans");
    TRect one = hw.CalcHintRect(500, "Short");
    TRect wrapped = hw.CalcHintRect(60, "A longer hint that has to wrap");
    // With the same font, only extra lines of text can make the narrower hint taller.
    EXPECT_GT(wrapped.Height(), one.Height());
    EXPECT_LE(wrapped.Width(), 60 + 6 + 40);
    EXPECT_FALSE(hw.IsShowing());
    hw.ActivateHint(Bounds(100, 120, one.Width(), one.Height()), "Short");
    EXPECT_TRUE(hw.IsShowing());
    EXPECT_EQ(hw.Left(), 100);
    auto pic = GrabControl(&hw);
    EXPECT_EQ(pic->Pixel(0, 0), ColorToRGB(clWindowFrame));
    EXPECT_EQ(pic->Pixel(1, one.Height() - 2), ColorToRGB(clInfoBk));
    hw.ReleaseHandle();
    EXPECT_FALSE(hw.IsShowing());
}

} // namespace
