/*
 * Puts a Variant through construction, conversion, text access, reuse, failure and comparison,
 * each test building its own values. The fixture assigns British English format settings before
 * each test, because expected texts such as 1.2345 and 01/01/1900 depend on separators and date
 * order. Quiet results and raised errors are checked in separate tests, so a change to one
 * conversion may need both read.
 */
#include "platform/dataset/variant.h"

#include <gtest/gtest.h>

#include "platform/rtl/format_settings.h"

namespace {

class VariantTest : public ::testing::Test {
protected:
    void SetUp() override { FormatSettings() = TFormatSettings::EnglishGB(); }
};

TEST_F(VariantTest, KindsOfConstructedValues) {
    struct Case {
        Variant v;
        TVarType type;
    };
    // The C++ type of the argument picks the kind: a plain 1 is an int and gives varInteger, so
    // varSmallint and varInt64 need the casts.
    const Case cases[] = {
        {Variant(), varEmpty},
        {Variant::Null(), varNull},
        {Variant(true), varBoolean},
        {Variant(static_cast<short>(1)), varSmallint},
        {Variant(1), varInteger},
        {Variant(static_cast<long long>(1)), varInt64},
        {Variant(1.5), varDouble},
        {Variant("x"), varString},
        {Variant(Currency::FromRaw(10000)), varCurrency},
        {Variant::FromDateTime(1), varDate},
        {VarArrayOf({1, 2}), varArray},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.v.Type(), c.type) << Variant::TypeName(c.type);
}

TEST_F(VariantTest, ConversionsFollowThePlatform) {
    EXPECT_EQ(Variant(true).AsString(), "True");
    EXPECT_EQ(Variant(true).AsInteger(), -1);
    EXPECT_EQ(Variant(2.5).AsInteger(), 2); // banker's rounding
    // A half goes to the even neighbour. With 2.5 giving 2 and 3.5 giving 4, neither truncation
    // nor rounding halves up would pass both lines.
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant("42").AsInteger(), 42);
    EXPECT_EQ(Variant(" 7 ").AsInt64(), 7);
    EXPECT_DOUBLE_EQ(Variant("1.25").AsDouble(), 1.25);
    EXPECT_TRUE(Variant("true").AsBoolean());
    EXPECT_FALSE(Variant("0").AsBoolean());
    // The raw value counts ten-thousandths, so 12345 stands for 1.2345 and 25000 below for 2.5,
    // which again rounds to the even 2.
    EXPECT_EQ(Variant(Currency::FromRaw(12345)).AsString(), "1.2345");
    EXPECT_EQ(Variant(Currency::FromRaw(25000)).AsInteger(), 2);
    EXPECT_EQ(Variant(1.5).AsCurrency().Raw(), 15000);
    EXPECT_EQ(Variant(0.1).AsString(), "0.1");
    EXPECT_EQ(Variant(1e20).AsString(), "1E20");
    // Day 0 is 30 December 1899, so day 2 is 1 January 1900.
    EXPECT_EQ(Variant::FromDateTime(2).AsString(), "01/01/1900");
    EXPECT_DOUBLE_EQ(Variant("01/01/1900").AsDateTime(), 2.0);
    // An empty variant converts quietly to "" or 0. Null raises in AsString and AsInteger, and
    // VarToStr is the call that turns it into "".
    EXPECT_EQ(Variant().AsString(), "");
    EXPECT_EQ(Variant().AsInteger(), 0);
    EXPECT_EQ(VarToStr(Variant::Null()), "");
}

TEST_F(VariantTest, StringRefShowsOnlyHeldText) {
    Variant text(AnsiString(40, 'q'));
    const Variant copy = text;
    // An assertion, since the next line dereferences the pointer.
    ASSERT_NE(text.StringRef(), nullptr);
    EXPECT_EQ(*text.StringRef(), AnsiString(40, 'q'));
    // A copy refers to its own text, not to the source's.
    EXPECT_NE(copy.StringRef(), text.StringRef());
    text = Variant(12);
    EXPECT_EQ(text.StringRef(), nullptr);
    EXPECT_EQ(*copy.StringRef(), AnsiString(40, 'q'));
    for (const Variant& other : {Variant(), Variant::Null(), Variant(1.5), Variant(true), VarArrayOf({"a"})})
        EXPECT_EQ(other.StringRef(), nullptr) << Variant::TypeName(other.Type());
}

// One variant given value after value, as a parameter's value is reused, by assignment and by
// AssignText: each time it is the value given, with nothing left of the one before.
TEST_F(VariantTest, ReusedVariantTakesEachValueWhole) {
    const AnsiString longText(40, 't');
    // Neighbours differ in kind, so each assignment has to drop one sort of content and take up
    // another.
    const Variant values[] = {Variant(longText), Variant(7),     VarArrayOf({1, "x"}), Variant(""),
                              Variant::Null(),   Variant(2.5),   Variant("short"),     Variant(),
                              VarArrayOf({2}),   Variant(longText)};
    auto same = [](const Variant& got, const Variant& want) {
        // Equality alone would not do: Variant(1) equals Variant(1.0), so the type is compared as
        // well.
        EXPECT_EQ(got.Type(), want.Type());
        EXPECT_TRUE(got == want);
        EXPECT_EQ(got.StringRef() == nullptr, want.StringRef() == nullptr);
        if (got.StringRef() && want.StringRef()) EXPECT_EQ(*got.StringRef(), *want.StringRef());
        if (got.IsArray() && want.IsArray()) EXPECT_EQ(got.ArrayCount(), want.ArrayCount());
    };
    // Declared outside the loop so that it still holds the previous value when the next one
    // arrives.
    Variant reused;
    for (const Variant& value : values) {
        SCOPED_TRACE(Variant::TypeName(value.Type()));
        reused = value;
        same(reused, value);
        Variant text = value;
        text.AssignText("abc");
        same(text, Variant("abc"));
        text.AssignText(longText);
        same(text, Variant(longText));
    }
}

TEST_F(VariantTest, FailedConversionsRaise) {
    try {
        Variant::Null().AsInteger();
        // Reached only if the conversion returned instead of raising.
        FAIL();
    } catch (const EVariantTypeCastError& e) {
        EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (Integer)");
    }
    EXPECT_THROW(Variant("abc").AsInteger(), EVariantTypeCastError);
    EXPECT_THROW(Variant("abc").AsDouble(), EVariantTypeCastError);
    EXPECT_THROW(Variant("abc").AsDateTime(), EVariantTypeCastError);
    EXPECT_THROW(Variant::Null().AsString(), EVariantTypeCastError);
    // 5e9 is above 2147483647, the largest 32-bit integer.
    EXPECT_THROW(Variant(5e9).AsInteger(), EVariantError);
    // The array's only element has index 0, so index 1 is already past the end.
    EXPECT_THROW(VarArrayOf({1})[1], EVariantError);
}

TEST_F(VariantTest, ComparisonAndArrays) {
    EXPECT_EQ(Variant(1), Variant(1.0));
    EXPECT_EQ(Variant(Currency::FromRaw(10000)), Variant(1));
    EXPECT_NE(Variant(1), Variant("1"));
    EXPECT_EQ(Variant::Null(), Variant::Null());
    EXPECT_NE(Variant::Null(), Variant());
    EXPECT_EQ(VarCompareValues(Variant::Null(), 0), -1);
    // With case ignored, a comes before B. By character code B (66) would come before a (97) and
    // the answer would be 1.
    EXPECT_EQ(VarCompareValues("a", "B", true), -1);
    EXPECT_EQ(VarCompareValues("b", "a", false), 1);
    EXPECT_NE(VarCompareValues("a", "A", false), 0);
    Variant a = VarArrayOf({1, "two", Variant::Null()});
    // The bound is the last index, not the count: three elements give 2.
    EXPECT_EQ(VarArrayHighBound(a, 1), 2);
    Variant b = a; // copies are independent
    b[0] = 5;
    EXPECT_EQ(a[0].AsInteger(), 1);
    EXPECT_NE(a, b);
}

} // namespace
