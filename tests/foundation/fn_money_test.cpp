/*
 * Checks the money arithmetic and its text forms. Amounts are held as whole ten-thousandths, and
 * the tests insist on exact equality, since the point is that no error from binary floating point
 * may reach a fee. The fixture sets English number formats for the text tests and puts the
 * previous ones back.
 */
#include <gtest/gtest.h>

#include "foundation/fn_money.h"
#include "platform/rtl/format_settings.h"

namespace {

Currency C(double v) {
    return Currency::FromDouble(v);
}

class MoneyFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings are shared by the whole process, and the expected commas, points and pound
        // signs depend on them.
        saved = FormatSettings();
        FormatSettings() = TFormatSettings::EnglishGB();
    }
    void TearDown() override { FormatSettings() = saved; }
    TFormatSettings saved;
};

TEST_F(MoneyFixture, Truncation) {
    EXPECT_EQ(TruncHalfpenny(C(12.3456)), C(12.34));
    // Digits are cut off towards zero, so a negative amount becomes -1.23 and not -1.24.
    EXPECT_EQ(TruncHalfpenny(C(-1.239)), C(-1.23));
    EXPECT_EQ(TruncHalfpenny(C(0.999)), C(0.99));
    EXPECT_EQ(FloatToCurrency(12.3456), C(12.345));
    EXPECT_EQ(FloatToCurrency(-12.3456), C(-12.345));
    // Values that binary floating point holds just below what was typed keep their typed thousandths.
    EXPECT_EQ(FloatToCurrency(1.56), C(1.56));
    EXPECT_EQ(FloatToCurrency(0.3), C(0.3));
    // A value too large for the type ends at the limit, itself cut to thousandths, instead of
    // overflowing.
    EXPECT_EQ(FloatToCurrency(1e20), MoneyMax.Truncate(3));
    EXPECT_EQ(TrimMoney(1e300), MoneyMax.Truncate(3));
    EXPECT_EQ(TrimMoney(-1e300), MoneyMin.Truncate(3));
}

struct FeeCase {
    double rate;
    int minutes;
    double fee;
};

TEST_F(MoneyFixture, FeesAreExact) {
    // The fee is the hourly rate times minutes divided by 60, cut to thousandths: 25.00 for 50
    // minutes is 20.8333 and gives 20.833.
    const FeeCase cases[] = {
        {30.00, 90, 45.00},  {1.04, 90, 1.56}, // the floating-point product gives 1.559 after truncation
        {25.00, 50, 20.833}, {20.00, 1, 0.333}, {-30.00, 30, -15.00}, {0.07, 60, 0.07},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(TheFee(C(c.rate), c.minutes), C(c.fee));
    }
    // Every rate in pence up to 100.00 for common durations keeps whole pence when the fee is whole.
    for (int pence = 1; pence <= 10000; ++pence)
        for (int minutes : {30, 60, 90, 120}) {
            const Int64 exact = Int64(pence) * 100 * minutes; // ten-thousandths * 60
            // Skips fees that are not whole pence. A rate of 1 penny for 30 minutes gives 3000 /
            // 60 = 50 ten-thousandths, half a penny, and is left out; 104 pence for 90 minutes
            // gives 15600, which is 1.56, and is checked.
            if (exact % 60 != 0 || (exact / 60) % 100 != 0) continue;
            ASSERT_EQ(TheFee(Currency::FromRaw(Int64(pence) * 100), minutes).Raw(), exact / 60)
                << pence << " pence for " << minutes;
        }
    EXPECT_EQ(HourRate(C(45.00), 90), C(30.00));
    EXPECT_EQ(HourRate(C(0), 90), C(0));
    // No duration, and likewise no rate further down, gives 0 instead of a division by zero.
    EXPECT_EQ(HourRate(C(10), 0), C(0));
    EXPECT_EQ(DurationFromFee(C(30.00), C(45.00)), 90);
    EXPECT_EQ(DurationFromFee(C(30.00), C(10.00)), 20);
    EXPECT_EQ(DurationFromFee(C(1.04), C(1.56)), 90);
    EXPECT_EQ(DurationFromFee(C(30.00), C(0.25)), 1) << "0.5 minutes rounds up";
    EXPECT_EQ(DurationFromFee(C(0), C(10)), 0);
}

TEST_F(MoneyFixture, TextForms) {
    EXPECT_EQ(FormatNumber(1234567), "1,234,567");
    EXPECT_EQ(FormatNumber(-1234), "-1,234");
    EXPECT_EQ(FormatNumber(999), "999");
    // The smallest number has no positive counterpart in the same type, so formatting cannot
    // simply drop the sign and negate.
    EXPECT_EQ(FormatNumber(INT64_MIN), "-9,223,372,036,854,775,808");
    EXPECT_EQ(DeformatNum("\xA3"
                          "1,234.50"),
              "1234.50");
    // Blanks and commas are removed wherever they stand, but just one pound sign is, so the second
    // stays and the text will not pass as a number.
    EXPECT_EQ(DeformatNum(" 1 000 \xA3\xA3"), "1000\xA3");
    // An empty text means 0; the default is for text that is not a number.
    EXPECT_DOUBLE_EQ(NumToFloatDef("", 5), 0);
    EXPECT_DOUBLE_EQ(NumToFloatDef("abc", 5), 5);
    EXPECT_DOUBLE_EQ(NumToFloatDef("\xA3"
                                   "1,234.50",
                                   5),
                     1234.5);
    EXPECT_EQ(NumToMoneyDef("12.3456", C(1)), C(12.345));
    EXPECT_EQ(NumToMoneyDef("x", C(1)), C(1));
    EXPECT_EQ(NumToMoneyDef("x", C(1.2345)), C(1.234)); // the default is trimmed too
    // Text that starts like a number is refused as a whole, so the default is used, cut towards
    // zero.
    EXPECT_EQ(NumToMoneyDef("1.5x", C(-1.2399)), C(-1.239));
    EXPECT_EQ(NumToMoneyDef("x", MaxCurrency), Currency::FromRaw(MoneyMax.Raw() - MoneyMax.Raw() % 10));
    // The remainder of a negative number is negative as well, so subtracting it moves the limit
    // towards zero and stays within the range.
    EXPECT_EQ(NumToMoneyDef("x", MinCurrency), Currency::FromRaw(MoneyMin.Raw() - MoneyMin.Raw() % 10));
    EXPECT_EQ(NumToMoneyDef("", C(1)), C(0));
    EXPECT_EQ(ValToMoney(12.5), "\xA3"
                                "12.50");
    // Without decimals the amount is rounded, not cut, and a half goes up: 1234.50 becomes 1,235.
    EXPECT_EQ(ValToMoney(C(1234.5), 0), "\xA3"
                                        "1,235");
    EXPECT_EQ(StrToMoney("1,234.5"), "\xA3"
                                     "1,234.50");
}

} // namespace
