/*
 * Tests input masks in two layers: the engine alone, which lays out text, judges characters and
 * extracts the stored value, and an edit control driven by simulated keys. Positions are
 * zero-based and count literals, so the first slash of a date is position 2.
 */
#include <gtest/gtest.h>

#include "platform/vcl/forms.h"
#include "platform/vcl/mask.h"
#include "platform/vcl/testing.h"

namespace {

TEST(Mask, EngineLaysOutValuesAndValidates) {
    TEditMaskEngine date("!99/99/9999;1;_");
    EXPECT_EQ(date.Length(), 10);
    EXPECT_EQ(date.EmptyText(), "__/__/____");
    EXPECT_TRUE(date.IsLiteral(2));
    EXPECT_EQ(date.FormatText("12/03/2026"), "12/03/2026");
    EXPECT_EQ(date.ValueOf("12/03/2026"), "12/03/2026");
    EXPECT_EQ(date.ValueOf("__/__/____"), "");
    int pos = 0;
    EXPECT_TRUE(date.Validate("1_/03/2026", pos)); // 9 is optional

    TEditMaskEngine code(">LL 000;0;*");
    EXPECT_EQ(code.EmptyText(), "** ***");
    EXPECT_EQ(code.FormatText("ab123"), "AB 123");
    EXPECT_EQ(code.ValueOf("AB 123"), "AB123"); // literals not saved
    EXPECT_FALSE(code.Validate("AB 1*3", pos));
    // The first required position still blank is reported: A, B, the space and 1 fill 0 to 3, so
    // the * stands at 4.
    EXPECT_EQ(pos, 4);
    char stored;
    EXPECT_TRUE(code.Accepts(0, 'q', stored));
    EXPECT_EQ(stored, 'Q');
    EXPECT_FALSE(code.Accepts(3, 'x', stored));
    EXPECT_FALSE(code.Accepts(2, ' ', stored)); // a literal position
    EXPECT_EQ(code.NextInput(2), 3);
    EXPECT_EQ(code.PriorInput(3), 1);

    // Input fed through the mask: letters leave digit positions blank, a literal passes its own place.
    TEditMaskEngine time("00:00;1;_");
    int end = 0;
    EXPECT_EQ(time.Feed("__:__", 0, "1230", end), "12:30");
    EXPECT_EQ(end, 5);
    // The 1 takes position 0, the colon jumps to its own place at 2 leaving 1 blank, then 3 and 0
    // fill 3 and 4.
    EXPECT_EQ(time.Feed("__:__", 0, "1:30", end), "1_:30");
    EXPECT_EQ(time.Feed("__:__", 0, "12:3", end), "12:3_");
    EXPECT_EQ(end, 4);
    EXPECT_EQ(time.Feed("12:30", 3, "abc", end), "12:__");
    EXPECT_EQ(time.FindLiteral(0, ':'), 2);
    EXPECT_EQ(time.FindLiteral(3, ':'), -1);
    // "C" takes a blank as a filled position; "L" does not.
    TEditMaskEngine anyChar("CL;0;_");
    EXPECT_TRUE(anyChar.Validate(" a", pos));
    EXPECT_FALSE(anyChar.Validate("a ", pos));
    EXPECT_EQ(pos, 1);

    TEditMaskEngine escaped("\\(000\\);1; ");
    EXPECT_EQ(escaped.EmptyText(), "(   )");
    EXPECT_EQ(FormatMaskText("!99:99;1;_", "9:5"), "9_:5_");
}

TEST(Mask, TypingFillsInputPositionsAndSkipsLiterals) {
    TForm form(nullptr);
    auto* e = new TMaskEdit(&form);
    e->SetParent(&form);
    e->SetEditMask("!00/00/0000;1;_");
    form.Show();
    e->SetFocus();
    e->SetSelStart(0);
    // The x leaves no trace and no slash is typed: input steps over the literals, so eight digits
    // fill ten positions.
    SimulateText(&form, "12x032026");
    EXPECT_EQ(e->EditText(), "12/03/2026");
    EXPECT_EQ(e->Text(), "12/03/2026");
    EXPECT_TRUE(e->Modified());
    SimulateKey(&form, VK_BACK);
    EXPECT_EQ(e->EditText(), "12/03/202_");
    // A 0 in the mask demands a digit, where 9 would accept the blank, so the erased last digit
    // makes validation throw.
    EXPECT_THROW(e->ValidateEdit(), EDBEditError);
    e->SetText("01/01/2027");
    EXPECT_EQ(e->EditText(), "01/01/2027");
    EXPECT_NO_THROW(e->ValidateEdit());
    form.Hide();
}

} // namespace
