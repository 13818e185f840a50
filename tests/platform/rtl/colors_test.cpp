/*
 * Checks the conversions between colour values, their identifiers and their numeric text in both
 * directions, and the resolution of system colours to RGB. Values keep red in the lowest byte, and
 * system colours have the top bit set. Text is tried as an identifier or a number, and anything
 * else raises a conversion error.
 */
#include "platform/rtl/colors.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

namespace {

TEST(ColorsTest, NamesAndValuesBothWays) {
    struct Case {
        TColor color;
        const char* name;
    };
    const Case cases[] = {
        {0x000000, "clBlack"},
        {0x000080, "clMaroon"},
        {0x808080, "clGray"},
        {0xC0C0C0, "clSilver"},
        {0x0000FF, "clRed"},
        {0xFF0000, "clBlue"},
        {0xFFFFFF, "clWhite"},
        {0xC0DCC0, "clMoneyGreen"},
        {0xF0CAA6, "clSkyBlue"},
        {0xF0FBFF, "clCream"},
        {0xA4A0A0, "clMedGray"},
        {0x1FFFFFFF, "clNone"},
        {0x20000000, "clDefault"},
        {0x80000000, "clScrollBar"},
        {0x80000005, "clWindow"},
        {0x80000008, "clWindowText"},
        {0x8000000D, "clHighlight"},
        {0x8000000F, "clBtnFace"},
        {0x80000014, "clBtnHighlight"},
        {0x80000015, "cl3DDkShadow"},
        {0x80000018, "clInfoBk"},
        {0x8000001A, "clHotLight"},
        {0x8000001B, "clGradientActiveCaption"},
        {0x8000001E, "clMenuBar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ColorToString(c.color), c.name);
        EXPECT_EQ(StringToColor(c.name), c.color);
        // Starts at a value that no case uses, so a lookup that reports success without writing
        // the result is caught.
        TColor color = 1;
        EXPECT_TRUE(IdentToColor(AnsiString(c.name), color));
        EXPECT_EQ(color, c.color);
    }
    TColor color;
    EXPECT_TRUE(IdentToColor("CLBTNFACE", color));
    EXPECT_EQ(color, clBtnFace);
    // The "cl" prefix is part of the identifier, while its case does not matter.
    EXPECT_FALSE(IdentToColor("BtnFace", color));
    AnsiString ident = "unchanged";
    // A colour without a name leaves the caller's text untouched.
    EXPECT_FALSE(ColorToIdent(0x123456, ident));
    EXPECT_EQ(ident, "unchanged");
}

TEST(ColorsTest, HexTextAndNumbers) {
    // Red 12 sits in the low byte, so the eight digits read blue, green, red: 00 56 34 12.
    EXPECT_EQ(ColorToString(RGB(0x12, 0x34, 0x56)), "$00563412");
    // One past the last named system colour, so it falls back to hex.
    EXPECT_EQ(ColorToString(0x8000001F), "$8000001F");
    EXPECT_EQ(StringToColor("$00563412"), RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(StringToColor("$ff"), clRed);
    EXPECT_EQ(StringToColor("16777215"), clWhite);
    // The signed form of the same 32 bits: 4294967296 - 2147483633 = 2147483663, which is
    // 0x8000000F.
    EXPECT_EQ(StringToColor("-2147483633"), clBtnFace);
    for (TColor c : {0x00ABCDEFu, 0x00000001u, 0x02000000u, 0xFF000000u}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(StringToColor(ColorToString(c)), c);
    }
    for (const char* bad : {"", "clNothing", "$", "12x", "$GG"}) {
        SCOPED_TRACE(bad);
        try {
            StringToColor(bad);
            FAIL();
        } catch (const EConvertError& e) {
            // An unknown colour name gets the integer message too, since text that is no
            // identifier is read as a number.
            EXPECT_EQ(e.Message(), "'" + AnsiString(bad) + "' is not a valid integer value");
        }
    }
}

TEST(ColorsTest, SystemColoursResolveToTheFixedScheme) {
    EXPECT_EQ(ColorToRGB(clWindow), RGB(255, 255, 255));
    EXPECT_EQ(ColorToRGB(clWindowText), RGB(0, 0, 0));
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(212, 208, 200));
    EXPECT_EQ(ColorToRGB(clHighlight), RGB(10, 36, 106));
    EXPECT_EQ(ColorToRGB(clInfoBk), RGB(255, 255, 225));
    EXPECT_EQ(ColorToRGB(clGrayText), RGB(128, 128, 128));
    // Plain colours and clNone pass through unchanged; only values standing for system colours are
    // looked up.
    EXPECT_EQ(ColorToRGB(clRed), clRed);
    EXPECT_EQ(ColorToRGB(clNone), clNone);
    EXPECT_EQ(GetRValue(RGB(1, 2, 3)), 1);
    EXPECT_EQ(GetGValue(RGB(1, 2, 3)), 2);
    EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
}

} // namespace
