/*
 * Checks that colours turn into text and back, both as names or numbers and in the HTML form, with
 * a fallback for text that cannot be read.
 */
#include <gtest/gtest.h>

#include "foundation/fn_drawing.h"

namespace {

TEST(ColorTextTest, NamesAndNumbersRoundTrip) {
    EXPECT_EQ(ColorToStr(clRed), "Red");
    EXPECT_EQ(ColorToStr(clBtnFace), "BtnFace");
    EXPECT_EQ(StrToColor("Red", clNone), clRed);
    EXPECT_EQ(StrToColor("btnface", clNone), clBtnFace);
    const TColor odd = 0x00A0B0C1;
    EXPECT_EQ(ColorToStr(odd), "$00A0B0C1");
    EXPECT_EQ(StrToColor(ColorToStr(odd), clNone), odd);
    // Red is the lowest byte of a colour, so decimal 255 is pure red.
    EXPECT_EQ(StrToColor("255", clNone), clRed);
    EXPECT_EQ(StrToColor("FF", clNone), clRed); // read as "$FF"
    EXPECT_EQ(StrToColor("Crimson", 7), 7u);
    EXPECT_EQ(StrToColor("", 7), 7u);
    EXPECT_EQ(InvertColor(clRed), 0xFFFF00u);
    EXPECT_EQ(InvertColor(clWhite), clBlack);
}

TEST(ColorTextTest, HtmlForms) {
    EXPECT_EQ(ColorToHtml(clRed), "#FF0000");
    EXPECT_EQ(ColorToHtml(RGB(1, 0x23, 0xAB)), "#0123AB");
    EXPECT_EQ(ColorToHtml(clWhite), "#FFFFFF");
    // Short HTML text is filled with zeros on the right, so "#F" reads as F00000, and digits after
    // the sixth are dropped. Spaces around the text are ignored, but one inside makes it invalid.
    const struct {
        const char* text;
        TColor want;
    } cases[] = {
        {"#F", RGB(0xF0, 0, 0)},
        {" #0123AB ", RGB(1, 0x23, 0xAB)},
        {"0123ab", RGB(1, 0x23, 0xAB)},
        {"#0123AB99", RGB(1, 0x23, 0xAB)},
        {"", clNone},
        {"#", clNone},
        {"#GG0000", clNone},
        {"12 456", clNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlToColor(c.text, clNone), c.want) << c.text;
}

} // namespace
