/*
 * Checks the engine's numeric helpers against fixed values: rounding and powers, conversion of
 * Currency to BCD records and to the compact comp form, tests of whether text fits a type, and
 * byte and list utilities. Most checks work from literal inputs or tables of cases, which print
 * the input on failure. The comp test changes the global format settings and puts them back at its
 * end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/storage/engine_numeric.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/format_settings.h"

namespace {

// Takes the amount in ten-thousandths, so C(11250) is 1.125. Raw integers keep the expected values
// free of floating-point error.
Currency C(Int64 raw) {
    return Currency::FromRaw(raw);
}

TEST(Numeric, FloatRoundingAndTruncation) {
    // Rows hold digits, input and expected result. Ties go away from zero: 2.5 becomes 3 and -2.5
    // becomes -3. The input 1.005 is a double lying slightly below that decimal value, so it
    // rounds to 1.00, not 1.01.
    const std::tuple<Integer, long double, long double> rounds[] = {
        {0, 2.5L, 3}, {0, -2.5L, -3}, {2, 1.005, 1.0L}, {1, 0.25L, 0.3L}, {1, -0.25L, -0.3L}, {0, 0, 0},
    };
    for (auto [d, x, expected] : rounds)
        EXPECT_NEAR(double(RoundFloat(d, x)), double(expected), 1e-12) << d << " " << double(x);
    EXPECT_NEAR(double(RoundFloat(25, 1.0L / 3)), double(RoundFloat(20, 1.0L / 3)), 0);
    EXPECT_NEAR(double(TruncateFloat(1, -2.77L)), -2.7, 1e-12);
    // FloorFloat cuts toward zero, so negative input gives -2 here and not the -3 of a
    // mathematical floor. FloorCurr below follows the same rule.
    EXPECT_EQ(FloorFloat(-2.5L), -2);
    EXPECT_EQ(FloorFloat(-2.7L), -2);
    // Scaling 1e18 by ten to the tenth gives 1e28, far beyond a 64-bit integer, and must raise an
    // error rather than return a wrong number.
    EXPECT_THROW(TruncateFloat(10, 1e18L), EInvalidOperation);
    // The exponent comes first: PowerFloat(3, 2) is 2 cubed, 8.
    EXPECT_EQ(PowerFloat(0, 5), 1);
    EXPECT_EQ(PowerFloat(3, 2), 8);
    EXPECT_EQ(PowerFloat(1, 7), 7);
}

TEST(Numeric, FixedPointRoundingAndTruncation) {
    // The values are raw ten-thousandths: at two digits 11250 (1.125) becomes 11300 (1.13). Six
    // digits exceed the four that Currency stores, so 12345 stays unchanged.
    const std::tuple<Integer, Int64, Int64> rounds[] = {
        {2, 11250, 11300},   {2, -11250, -11300}, {6, 12345, 12345}, {0, 25000, 30000},
        {0, -25000, -30000}, {3, 12344, 12340},   {1, 94999, 95000},
    };
    for (auto [d, raw, expected] : rounds)
        EXPECT_EQ(RoundCurr(d, C(raw)), C(expected)) << d << " " << raw;
    EXPECT_EQ(TruncateCurr(1, C(99900)), C(99000));
    EXPECT_EQ(TruncateCurr(0, C(-27000)), C(-20000));
    EXPECT_EQ(FloorCurr(C(-27000)), C(-20000));
    // The raw value is 9.3e14. Scaled by another ten to the fourth it would be 9.3e18, just above
    // the Int64 limit of about 9.22e18.
    EXPECT_THROW(RoundCurr(4, C(Int64(93000000000) * 10000)), EInvalidOperation);
    EXPECT_EQ(PowerCurr(0, C(50000)), C(10000));
    EXPECT_EQ(PowerCurr(2, C(15000)), C(22500));
    EXPECT_EQ(PowerCurr(3, C(0)), C(0));
}

TEST(Numeric, BcdRecords) {
    // 1.125 to two decimals: ties go to the even digit, unlike RoundCurr.
    TBCD bcd = CurrToTBCD(2, C(11250));
    EXPECT_EQ(bcd.Precision, 32);
    // The low bits hold the number of decimals; bit 0x80, tested further down, marks a negative
    // value.
    EXPECT_EQ(bcd.SignSpecialPlaces, 2);
    // Each byte packs two decimal digits, aligned to the right across 32 digits. The final digits
    // 0112 with two places read as 1.12.
    const Byte expected[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x12};
    EXPECT_EQ(std::memcmp(bcd.Fraction, expected, 16), 0);
    for (int i = 16; i < 32; ++i)
        EXPECT_EQ(bcd.Fraction[i], 0);
    EXPECT_EQ(TBCDToCurr(bcd), C(11200));

    // The smallest value is INT64_MIN + 1, whose magnitude still fits in Int64. No row with fewer
    // than four digits is a tie, because there RoundCurr and the BCD conversion would differ.
    const std::pair<Integer, Int64> roundTrips[] = {
        {4, 123456789}, {4, -1}, {0, -50000}, {6, 9999}, {2, 0}, {4, INT64_MAX}, {4, INT64_MIN + 1}};
    for (auto [d, raw] : roundTrips) {
        TBCD b = CurrToTBCD(d, C(raw));
        EXPECT_EQ(TBCDToCurr(b), d >= 4 ? C(raw) : RoundCurr(d, C(raw))) << raw;
        // The sign bit must match a negative result, and zero must never carry it.
        EXPECT_EQ((b.SignSpecialPlaces & 0x80) != 0, raw < 0 && TBCDToCurr(b) != C(0));
    }
    TBCD zero{};
    EXPECT_EQ(TBCDToCurr(zero), C(0));
    // Thirty-two nines with no decimals far exceed the Currency range, so the conversion has to
    // throw.
    TBCD huge{};
    huge.Precision = 32;
    std::memset(huge.Fraction, 0x99, 16);
    EXPECT_THROW(TBCDToCurr(huge), EInvalidOperation);
    EXPECT_EQ(MakeBCDDisplayFormat(0), "##############0");
    EXPECT_EQ(MakeBCDDisplayFormat(2), "##############0.00");
}

TEST(Numeric, CompForm) {
    // The settings are global, so a copy is kept for the other tests. A failed EXPECT doesn't
    // leave the function, so the restore at the end is still reached.
    TFormatSettings saved = FormatSettings();
    FormatSettings() = TFormatSettings::EnglishGB();
    // The last digit stores the number of decimals and the digits before it the value: 12.34 with
    // two places is 1234 followed by 2. For negatives the sign covers the whole number, so -0.5
    // becomes -51.
    EXPECT_EQ(FloatToComp(12.34, 2), 12342);
    EXPECT_EQ(FloatToComp(-0.5, 1), -51);
    EXPECT_EQ(FloatToComp(7, 0), 70);
    EXPECT_EQ(CurrToComp(2, C(123400)), 12342);
    EXPECT_DOUBLE_EQ(CompToFloat(12342), 12.34);
    // A lone 5 has no value digits before its places digit, so it reads as 0.
    EXPECT_DOUBLE_EQ(CompToFloat(5), 0);
    EXPECT_DOUBLE_EQ(CompToFloat(70), 7);
    EXPECT_EQ(CompToCurr(-51), C(-5000));
    // The comp form must not depend on the decimal separator, so a comma gives the same results.
    FormatSettings().DecimalSeparator = ',';
    EXPECT_DOUBLE_EQ(CompToFloat(12342), 12.34);
    EXPECT_EQ(FloatToComp(12.34, 2), 12342);
    FormatSettings() = saved;
}

TEST(Numeric, TextTests) {
    struct TCase {
        bool (*Test)(const AnsiString&);
        const char* Text;
        bool Expected;
    };
    // The limits are tested on both sides. IsAChar starts at -127, although a signed byte could
    // hold -128. Leading blanks and a plus sign are accepted, but a trailing blank is not.
    const TCase cases[] = {
        {IsAChar, "-128", false},
        {IsAChar, "-127", true},
        {IsAByte, "255", true},
        {IsAByte, "256", false},
        {IsASmallInt, "-32768", true},
        {IsASmallInt, "32768", false},
        {IsAWord, "65536", false},
        {IsAWord, "65535", true},
        {IsAnInteger, "2147483648", false},
        {IsAnInteger, "-2147483648", true},
        {IsALargeInt, "9223372036854775807", true},
        {IsALargeInt, "9223372036854775808", false},
        {IsABoolean, "TRUE", true},
        {IsABoolean, "yes", false},
        {IsAFloat, "1.5", true},
        {IsAFloat, "1.5x", false},
        {IsABCD, "12.3456", true},
        {IsADate, "2010-11-02", true},
        {IsADate, "2010-13-02", false},
        {IsATime, "23:59:59.999", true},
        {IsATime, "24:00", false},
        {IsADateTime, "2010-11-02 10:00", true},
        {IsAnInteger, "", false},
        // Decimal only: hexadecimal forms would be read as unsigned bit patterns and wrap to negatives.
        {IsAnInteger, "$FFFFFFFF", false},
        {IsAnInteger, "0x80000000", false},
        {IsAnInteger, "$10", false},
        {IsALargeInt, "$FFFFFFFFFFFFFFFF", false},
        {IsALargeInt, "-9223372036854775808", true},
        {IsALargeInt, "-9223372036854775809", false},
        {IsALargeInt, "18446744073709551616", false},
        {IsAByte, "$FF", false},
        {IsAnInteger, " +17", true},
        {IsAnInteger, "-", false},
        {IsAnInteger, "1 ", false},
        {IsAWord, "-0", true},
        {IsAWord, "-1", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.Test(c.Text), c.Expected) << c.Text;
    EXPECT_EQ(IntToString(-42), "-42");
    EXPECT_EQ(StrToInteger("17"), 17);
}

TEST(Numeric, ByteRunsAndComparisons) {
    std::vector<Byte> a(300, 5), b(300, 5);
    // Runs are capped at 254 even when more bytes match. Otherwise the count ends at the first
    // difference or at the given length.
    EXPECT_EQ(GetDuplicateCount(a.data(), b.data(), 300), 254);
    b[10] = 6;
    EXPECT_EQ(GetDuplicateCount(a.data(), b.data(), 300), 10);
    EXPECT_EQ(GetDuplicateCount(a.data(), b.data(), 4), 4);
    std::vector<Byte> z(300, 0);
    z[0] = 1;
    // The pointer addresses the last byte and the count runs backwards over zeros. From z[5] it
    // finds five and stops at the nonzero z[0], before the length of 10 would lead outside the
    // buffer.
    EXPECT_EQ(GetTrailingCount(&z[299], 300), 254);
    EXPECT_EQ(GetTrailingCount(&z[5], 10), 5);
    std::vector<Byte> fill(300, 9);
    FillTrail(fill.data(), 260); // 260 mod 256 = 4
    EXPECT_EQ(fill[3], 0);
    EXPECT_EQ(fill[4], 9);
    const Byte ab[] = {'a', 'b'}, ac[] = {'a', 'c'};
    EXPECT_EQ(CompareBytes(ab, ac, 2, false), -1);
    // The last argument reverses the order, turning -1 into 1.
    EXPECT_EQ(CompareBytes(ab, ac, 2, true), 1);
    EXPECT_EQ(CompareBytes(ab, ac, 1, false), 0);
    EXPECT_EQ(CompareBytes(nullptr, ac, 2, false), 1);
    EXPECT_EQ(CompareChar(0, 'a', 'b'), -1);
    // As unsigned bytes, 0xE9 is 233 and 'e' is 101. Compared as signed chars, 0xE9 would be -23
    // and the result would flip.
    EXPECT_EQ(CompareMBCSChar(0, "\xE9", "e"), 1);
    const char* text = "ab";
    const char* p = text;
    MBCSInc(true, p);
    EXPECT_EQ(p, text + 1);
    TList source, target;
    int items[3];
    target.Add(&items[2]);
    source.SetCapacity(10);
    source.Add(&items[0]);
    source.Add(&items[1]);
    // Copying replaces the target's earlier item rather than appending, and the target's capacity
    // grows to at least the source's 10.
    CopyList(source, target);
    EXPECT_EQ(target.Count(), 2);
    EXPECT_EQ(target[1], &items[1]);
    EXPECT_GE(target.Capacity(), 10);
    EXPECT_EQ(MaximumComp(3, -4), 3);
    // Read as a signed 16-bit number, 65535 would be -1 and wrongly win the minimum.
    EXPECT_EQ(MinimumWord(3, 65535), 3);
    // The value comes first, then the bounds, and the lower bound itself counts as inside.
    EXPECT_TRUE(WithinBounds(5, 5, 6));
    EXPECT_FALSE(WithinBounds(7, 5, 6));
}

} // namespace
