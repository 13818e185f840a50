// Reading and writing the value lines and blocks of the theme text.

#include <gtest/gtest.h>

#include "face/face_text.h"
#include "platform/rtl/classes.h"

TEST(ThemeText, BlocksAreFoundByTheirFirstOpeningTag) {
    const AnsiString text = "<A>one</A><A>two</A><B>cut short";
    EXPECT_TRUE(HasThemeBlock(text, "A"));
    EXPECT_EQ(ThemeBlock(text, "A"), "one");
    // A block without its closing tag runs to the end of the text, so a cut file still loads.
    EXPECT_EQ(ThemeBlock(text, "B"), "cut short");
    EXPECT_FALSE(HasThemeBlock(text, "C"));
    EXPECT_EQ(ThemeBlock(text, "C"), "");
}

TEST(ThemeText, ValueFormsReadOrKeepTheValue) {
    struct Case {
        const char* block;
        TColor start;
        TColor expected;
    };
    const Case cases[] = {
        {"cColor:BtnFace;", 1, clBtnFace},       // a colour name without "cl"
        {"cColor:00EEF5F7;", 1, 0x00EEF5F7},     // hexadecimal without "$"
        {"cColor:$00EEF5F7;", 1, 0x00EEF5F7},    //
        {"cColor:255;", 1, 255},                  // decimal first
        {"cColor: Navy ;", 1, clNavy},            // trimmed
        {"cColor:Sunset;", 7, 7},                 // no colour: the value stays
        {"cColor:Red", 7, 7},                     // no ";" follows: the value stays
        {"cHatchColor:Red;", 7, 7},               // another tag
        {"cColor:;", 7, 7},                       // empty
    };
    for (const Case& c : cases) {
        TColor v = c.start;
        ReadThemeColor(c.block, "cColor", v);
        EXPECT_EQ(v, c.expected) << c.block;
    }
    int i = 5;
    EXPECT_TRUE(ReadThemeInt("iWidth:$1E;", "iWidth", i));
    EXPECT_EQ(i, 30);
    EXPECT_FALSE(ReadThemeInt("iWidth:wide;", "iWidth", i));
    EXPECT_EQ(i, 30);
    bool b = false;
    EXPECT_TRUE(ReadThemeBool("bBold:2;", "bBold", b));
    EXPECT_TRUE(b);
    int e = 0;
    EXPECT_TRUE(ReadThemeEnum("BHatch:12;", "BHatch", 0, 7, e));
    EXPECT_EQ(e, 7);
}

TEST(ThemeText, WriterIndentsAndMarksEditorLines) {
    EXPECT_EQ(ThemeColorLine(3, "cColor", clSilver), "   cColor:Silver;\r\n");
    EXPECT_EQ(ThemeColorLine(2, "cFormBk", 0x00EEF5F7), "  cFormBk:$00EEF5F7;\r\n");
    EXPECT_EQ(ThemeBlockText(1, "General", "  x:1;\r\n"), " <General>\r\n  x:1;\r\n </General>\r\n");
    ThemeEditorMode = true;
    EXPECT_EQ(ThemeIntLine(3, "iGradDepth", -15), "   Gradient depth/iGradDepth:-15;\r\n");
    ThemeEditorMode = false;
    TStringList list;
    AddThemeEditorLines(list, "Font.", "  <Font>\r\n   Name/fName:Tahoma;\r\n\r\n  </Font>\r\n");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], "Font.Name/fName:Tahoma;");
}
