/*
 * Tests a fixed-point money type that holds an amount as a 64-bit count of 1/10,000 units,
 * together with the integer helper MulDiv. Most checks build amounts from raw counts and compare
 * raw counts, so no floating-point value blurs the expected result. Conversions, products and
 * quotients round ties to even, whereas MulDiv rounds them away from zero. Currency raises when a
 * result does not fit, and MulDiv answers -1.
 */
#include <gtest/gtest.h>

#include "platform/rtl/currency.h"

namespace {

// Takes the count of 1/10,000 units as it is: Raw(12345) is 1.2345, while Currency(12345) would be
// scaled to 123450000.
Currency Raw(std::int64_t raw) {
    return Currency::FromRaw(raw);
}

TEST(Currency, ConstructionAndAccessors) {
    EXPECT_EQ(Currency().Raw(), 0);
    EXPECT_EQ(Currency(12).Raw(), 120000);
    EXPECT_EQ(Currency(-3LL).Raw(), -30000);
    EXPECT_EQ(Raw(12345).ToDouble(), 1.2345);
    // Trunc cuts towards zero on both sides, so -1.9999 gives -1 and not -2.
    EXPECT_EQ(Raw(-19999).Trunc(), -1);
    EXPECT_EQ(Raw(19999).Trunc(), 1);
    // Scaled by 10,000 this would be 10^19, above the 64-bit limit of about 9.22 * 10^18.
    EXPECT_THROW(Currency(1000000000000000LL), EOverflow);
    EXPECT_EQ(MaxCurrency.Raw(), INT64_MAX);
    EXPECT_EQ(MinCurrency.Raw(), INT64_MIN);
}

TEST(Currency, FromDoubleRoundsToNearestTiesToEven) {
    struct Case {
        double value;
        std::int64_t raw;
    };
    // The rounding sees the binary value: 0.00005 is slightly above the half and 0.00015 below it;
    // 0.03125 and 0.09375 are exact ties and go to the even neighbour.
    const Case cases[] = {
        {1.2345, 12345},  {-1.2345, -12345}, {0.00005, 1},
        {0.00015, 1},     {-0.00015, -1},    {0.03125, 312},
        {0.09375, 938},   {-0.03125, -312},  {-0.09375, -938},
        {1.03125, 10312}, {1.23456, 12346},  {-1.23454, -12345},
        {0.1, 1000},      {19.99, 199900},   {922337203685477.0, 9223372036854770000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Currency::FromDouble(c.value).Raw(), c.raw) << c.value;
    EXPECT_THROW(Currency::FromDouble(1e15), EOverflow);
    EXPECT_THROW(Currency::FromDouble(-1e300), EOverflow);
    // NaN has its own exception, separate from the overflow of values that are too large.
    EXPECT_THROW(Currency::FromDouble(std::numeric_limits<double>::quiet_NaN()), EInvalidOperation);
}

TEST(Currency, WholeUnitRoundingIsHalfEven) {
    struct Case {
        std::int64_t raw;
        std::int64_t rounded;
    };
    // 1.5 and 2.5 both give 2, the even neighbour; one unit more, 2.5001, is no tie and gives 3.
    const Case cases[] = {{5000, 0},    {15000, 2}, {25000, 2},   {-5000, 0}, {-15000, -2},
                          {-25000, -2}, {25001, 3}, {-25001, -3}, {4999, 0},  {-4999, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Raw(c.raw).Round(), c.rounded) << c.raw;
}

TEST(Currency, NamedRoundingsToDecimals) {
    struct Case {
        std::int64_t raw;
        int decimals;
        std::int64_t halfEven, halfAway, truncated;
    };
    // The results stay raw counts. With 2 decimals the step is 100: 12350 is 123.5 steps, so
    // half-even gives 124, or 12400, and truncating gives 12300. With 4 decimals the step is 1 and
    // nothing changes.
    const Case cases[] = {
        {12350, 2, 12400, 12400, 12300},     // 1.2350 -> tie, 3 is odd
        {12250, 2, 12200, 12300, 12200},     // 1.2250 -> tie, 2 is even
        {-12250, 2, -12200, -12300, -12200}, // negative tie
        {-12350, 2, -12400, -12400, -12300},
        {-12251, 2, -12300, -12300, -12200},
        {5000, 0, 0, 10000, 0},
        {-5000, 0, 0, -10000, 0},
        {15000, 0, 20000, 20000, 10000},
        {12345, 4, 12345, 12345, 12345},
        {12345, 3, 12340, 12350, 12340},
        {-12345, 1, -12000, -12000, -12000},
        {-12500, 1, -12000, -13000, -12000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Raw(c.raw).RoundHalfEven(c.decimals).Raw(), c.halfEven) << c.raw << " " << c.decimals;
        EXPECT_EQ(Raw(c.raw).RoundHalfAway(c.decimals).Raw(), c.halfAway) << c.raw << " " << c.decimals;
        EXPECT_EQ(Raw(c.raw).Truncate(c.decimals).Raw(), c.truncated) << c.raw << " " << c.decimals;
    }
    // Decimals run from 0 to 4, the digits the type holds.
    EXPECT_THROW(Raw(1).RoundHalfEven(5), ERangeError);
    EXPECT_THROW(Raw(1).Truncate(-1), ERangeError);
    EXPECT_THROW(MaxCurrency.RoundHalfAway(0), EOverflow);
    // At the ends of the range: a rounding away from zero overflows, one towards zero does not.
    EXPECT_THROW(MaxCurrency.RoundHalfEven(0), EOverflow);
    EXPECT_THROW(MaxCurrency.RoundHalfEven(1), EOverflow);
    EXPECT_THROW(MinCurrency.RoundHalfAway(3), EOverflow);
    // The largest count ends in 5807. To 2 decimals the last 07 is dropped, but to 1 decimal 807
    // rounds up past the limit, which is why the line above raises.
    EXPECT_EQ(MaxCurrency.RoundHalfEven(2).Raw(), MaxCurrency.Raw() - 7);
    EXPECT_EQ(MinCurrency.RoundHalfEven(2).Raw(), MinCurrency.Raw() + 8);
    EXPECT_EQ(MinCurrency.RoundHalfEven(4).Raw(), MinCurrency.Raw());
}

TEST(Currency, ArithmeticIsExactAndChecked) {
    EXPECT_EQ((Raw(12345) + Raw(55)).Raw(), 12400);
    EXPECT_EQ((Raw(12345) - Raw(22345)).Raw(), -10000);
    EXPECT_EQ((-Raw(5)).Raw(), -5);
    EXPECT_EQ(Raw(-7).Abs().Raw(), 7);
    EXPECT_THROW(MaxCurrency + Raw(1), EOverflow);
    EXPECT_THROW(MinCurrency - Raw(1), EOverflow);
    // The range has one more negative count than positive ones, so the smallest amount has no
    // opposite.
    EXPECT_THROW(-MinCurrency, EOverflow);
    EXPECT_THROW(MaxCurrency * std::int64_t{2}, EOverflow);

    // Products and quotients round to 1/10,000, ties to even.
    EXPECT_EQ((Currency(3) * Raw(12345)).Raw(), 37035);
    // Raw counts multiply to 25000 and are divided by 10,000 once: 2.5 goes to the even 2, while
    // 7.5 in the next line goes to 8.
    EXPECT_EQ((Raw(5) * Raw(5000)).Raw(), 2);  // 0.0005 * 0.5 = 0.00025 -> 0.0002
    EXPECT_EQ((Raw(15) * Raw(5000)).Raw(), 8); // 0.00075 -> 0.0008
    EXPECT_EQ((Raw(-15) * Raw(5000)).Raw(), -8);
    EXPECT_EQ((Currency(10) / Currency(3)).Raw(), 33333);
    EXPECT_EQ((Currency(-20) / Currency(3)).Raw(), -66667);
    EXPECT_EQ((Raw(1) / Currency(2)).Raw(), 0); // 0.00005 -> 0
    EXPECT_EQ((Raw(3) / Currency(2)).Raw(), 2); // 0.00015 -> 0.0002
    // An integer operand is a plain number and is not scaled: 25 / 10 = 2.5 gives 2, and 35 / 10 =
    // 3.5 gives 4.
    EXPECT_EQ((Raw(25) / std::int64_t{10}).Raw(), 2);
    EXPECT_EQ((Raw(35) / std::int64_t{10}).Raw(), 4);
    EXPECT_EQ((std::int64_t{3} * Raw(7)).Raw(), 21);
    // Large operands stay exact through the wide intermediate.
    EXPECT_EQ((Currency(900000000000LL) * Raw(10000)).Raw(), Currency(900000000000LL).Raw());
    EXPECT_EQ((Currency(900000000000LL) / Currency(1)).Raw(), Currency(900000000000LL).Raw());
    EXPECT_THROW(Currency(1) / Currency(), EZeroDivide);
    EXPECT_THROW(Currency(1) / std::int64_t{0}, EZeroDivide);
    // Here the result itself is too large: 9 * 10^16 units against a limit of about 9.2 * 10^14.
    EXPECT_THROW(Currency(900000000000LL) * Currency(100000), EOverflow);
}

TEST(Currency, Comparisons) {
    EXPECT_LT(Raw(-1), Raw(0));
    EXPECT_GT(Raw(10000), Raw(9999));
    // A whole number and a raw count compare by the amount they stand for.
    EXPECT_EQ(Currency(1), Raw(10000));
    EXPECT_NE(Currency(1), Raw(10001));
    EXPECT_LE(MinCurrency, MaxCurrency);
}

TEST(MulDiv, RoundsHalfAwayFromZero) {
    struct Case {
        int a, b, c, expected;
    };
    // 255 * 3 / 10 = 76.5 gives 77, and -0.5 gives -1. Two thousand million times 2 exceeds 32
    // bits but is divided before the range check. Both a zero divisor and a result that does not
    // fit give -1, which is also an ordinary result, so a caller cannot tell them apart by the
    // value.
    const Case cases[] = {
        {1, 1, 2, 1},
        {-1, 1, 2, -1},
        {1, -1, 2, -1},
        {-1, -1, 2, 1},
        {1, 1, -2, -1},
        {5, 3, 4, 4},
        {7, 1, 2, 4},
        {10, 96, 120, 8},
        {3, 1, 4, 1},
        {1, 1, 4, 0},
        {-3, 1, 4, -1},
        {255, 3, 10, 77},
        {2000000000, 2, 4, 1000000000},
        {2000000000, 3, 1, -1}, // does not fit
        {5, 5, 0, -1},
        {0, 5, 7, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

} // namespace
