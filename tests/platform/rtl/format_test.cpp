/*
 * Pins, table by table, the text that numbers and money turn into and the text that is read back
 * as numbers. Tests hand over a fresh British or Continental settings value, so cases do not
 * depend on process-wide state; the exception is the pair at the end, where one test replaces the
 * current settings and restores them and the other copies them. Formatting rounds ties away from
 * zero, whereas reading money rounds them to even, so expectations cannot be carried from one
 * direction to the other. Money is compared through its raw integer to keep floating point error
 * out of the check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/format.h"

namespace {

// The raw integer counts ten-thousandths, so 10000 is 1.0 and Raw(12350) is 1.235. Building
// amounts this way avoids passing through a double, which could not hold all 19 digits of the
// largest ones.
Currency Raw(std::int64_t raw) {
    return Currency::FromRaw(raw);
}

TFormatSettings British() {
    return TFormatSettings::EnglishGB();
}

// Continental separators: decimal comma, dot between thousands.
TFormatSettings Continental() {
    // Fields not set here keep their British values, so the currency string is still the pound
    // sign.
    TFormatSettings fs = TFormatSettings::EnglishGB();
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    return fs;
}

// The argument list is a view, not a container: the array behind it lives only as long as the
// braces it was written in. Use a case within the call that receives it and do not store it for
// later.
struct FormatCase {
    const char* fmt;
    std::initializer_list<TFormatArg> args;
    const char* expected;
};

// The format string is added to the failure message because rows share this one assertion and
// could not otherwise be told apart.
void ExpectFormats(const TFormatSettings& fs, std::initializer_list<FormatCase> cases) {
    for (const FormatCase& c : cases)
        EXPECT_EQ(Format(fs, c.fmt, c.args), c.expected) << c.fmt;
}

// Precision sets a minimum count of digits and ignores the sign, so -5 with .4 gives -0005, while
// width pads with blanks. A leading zero in the width is just part of the number: %05d gives four
// blanks and a 3. The argument's own size matters for %u and %x: an int of -1 shows as 32 bits,
// 4294967295, but an int64 of -1 as 64 bits.
TEST(Format, IntegersAndHex) {
    ExpectFormats(
        British(),
        {
            {"%d", {42}, "42"},
            {"%D", {-42}, "-42"},
            {"[%5d]", {42}, "[   42]"},
            {"[%-5d]", {42}, "[42   ]"},
            {"%.4d", {-5}, "-0005"},
            {"[%6.3d]", {7}, "[   007]"},
            {"[%05d]", {3}, "[    3]"},
            {"%d", {std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808"},
            {"%d", {std::uint64_t{18446744073709551615u}}, "18446744073709551615"},
            {"%d", {static_cast<Byte>(200)}, "200"},
            {"%u", {-1}, "4294967295"},
            {"%u", {std::int64_t{-1}}, "18446744073709551615"},
            {"%x", {255}, "FF"},
            {"%X", {255}, "FF"},
            {"%.4x", {255}, "00FF"},
            {"%x", {-1}, "FFFFFFFF"},
            {"%x", {std::int64_t{-2}}, "FFFFFFFFFFFFFFFE"},
            {"%.4d-%.2d-%.2d %.2d.%.2d.%.2d(%d)", {2026, 3, 9, 7, 5, 0, 12}, "2026-03-09 07.05.00(12)"},
        });
}

// An explicit index also moves the running position: in "%1:s %0:s %s" the last specifier follows
// index 0 and so takes argument 1, giving "b a b". Each star uses up an argument before the value:
// 5 then 3 prints 3 in width 5. A negative star width aligns left, as -4 with "ab" shows. For
// text, precision cuts the length before width pads it.
TEST(Format, TextIndexWidthAndStar) {
    AnsiString name = "Smith";
    ExpectFormats(British(), {
                                 {"%s", {"abc"}, "abc"},
                                 {"[%5s]", {"abc"}, "[  abc]"},
                                 {"[%-5s]", {"abc"}, "[abc  ]"},
                                 {"%.2s", {"abcdef"}, "ab"},
                                 {"[%4.2s]", {"abcdef"}, "[  ab]"},
                                 {"%s!", {name}, "Smith!"},
                                 {"%s%s", {'z', "\xA3"}, "z\xA3"},
                                 {"100%% of %s", {"it"}, "100% of it"},
                                 {"%1:s %0:s %s", {"a", "b"}, "b a b"},
                                 {"%0:s-%0:s", {"x"}, "x-x"},
                                 {"[%*d|%-*d|%.*f]", {5, 3, 4, 9, 3, 3.14159}, "[    3|9   |3.142]"},
                                 {"[%*s]", {-4, "ab"}, "[ab  ]"},
                                 {"no specifiers", {}, "no specifiers"},
                                 {"Computer %d (%s)", {3, "a@b"}, "Computer 3 (a@b)"},
                             });
}

// Two decimals are the default for %f, while in %e the precision counts all significant digits, so
// .3 gives 1.23 and not 1.230. The double nearest 1.005 lies slightly below it, yet 1.01 is
// expected: at 15 significant digits it reads as an exact tie, which goes away from zero. A result
// that rounds to nothing loses its sign, as -0.0004 does at three decimals.
TEST(Format, FloatingForms) {
    ExpectFormats(British(), {
                                 {"%f", {1234.5}, "1234.50"},
                                 {"%.0f", {2.5}, "3"},
                                 {"%.0f", {-2.5}, "-3"},
                                 {"%.3f", {-0.0004}, "0.000"},
                                 {"%.2f", {1.005}, "1.01"},
                                 {"%.2f", {12345678.125}, "12345678.13"},
                                 {"%f", {Raw(12350)}, "1.24"},
                                 {"%.4f", {Raw(-12345)}, "-1.2345"},
                                 {"%f", {2.5L}, "2.50"},
                                 {"%n", {1234567.891}, "1,234,567.89"},
                                 {"%.0n", {-1234.5}, "-1,235"},
                                 {"%n", {999.999}, "1,000.00"},
                                 {"%n", {12.0}, "12.00"},
                                 {"%e", {1234.5}, "1.23450000000000E+003"},
                                 {"%.3e", {-0.00012345}, "-1.23E-004"},
                                 {"%e", {0.0}, "0.00000000000000E+000"},
                                 {"%g", {1e20}, "1E20"},
                                 {"%g", {0.1 + 0.2}, "0.3"},
                                 {"%g", {123.456}, "123.456"},
                                 {"%.3g", {1234.5}, "1.23E3"},
                                 {"%m",
                                  {1234.5},
                                  "\xA3"
                                  "1,234.50"},
                                 {"%m",
                                  {-0.5},
                                  "-\xA3"
                                  "0.50"},
                                 {"%.0m",
                                  {Raw(25000)},
                                  "\xA3"
                                  "3"},
                                 {"[%10.1f]", {-3.14}, "[      -3.1]"},
                                 // Ties of the value as shown round the same in every form.
                                 {"%.2f", {2.675}, "2.68"},
                                 {"%.2n", {0.285}, "0.29"},
                                 {"%.3g", {1.005}, "1.01"},
                                 {"%.2g", {0.285}, "0.29"},
                                 {"%.3e", {2.675}, "2.68E+000"},
                                 {"%.4e", {-0.00012345}, "-1.235E-004"},
                                 // A Currency keeps all 19 of its digits.
                                 {"%.4f", {MaxCurrency}, "922337203685477.5807"},
                                 {"%.4f", {MinCurrency}, "-922337203685477.5808"},
                                 {"%.4f", {Raw(1234567890123456789)}, "123456789012345.6789"},
                                 {"%.4n", {Raw(1234567890123456789)}, "123,456,789,012,345.6789"},
                                 {"%.4n", {MinCurrency}, "-922,337,203,685,477.5808"},
                                 {"%.4m",
                                  {Raw(1234567890123456789)},
                                  "\xA3"
                                  "123,456,789,012,345.6789"},
                                 {"%.3f", {MaxCurrency}, "922337203685477.581"},
                                 {"%d=%.2f", {60, 2.5}, "60=2.50"},
                             });
    // The decimal separator from the settings must reach the exponent form as well as the fixed
    // and grouped ones.
    ExpectFormats(Continental(), {
                                     {"%.2f", {1.5}, "1,50"},
                                     {"%n", {1234.5}, "1.234,50"},
                                     {"%e", {1.5}, "1,50000000000000E+000"},
                                 });
}

TEST(Format, PointersAreFixedWidthHex) {
    const void* p = reinterpret_cast<const void*>(std::uintptr_t{0xAB12});
    // Two hex digits per pointer byte, less the four already in AB12. With 8-byte pointers that is
    // 12 zeros and then AB12, 16 digits in total.
    AnsiString expected = AnsiString(sizeof(void*) * 2 - 4, '0') + "AB12";
    EXPECT_EQ(Format(British(), "%p", {p}), expected);
}

TEST(Format, MoneyFollowsCurrencyForms) {
    TFormatSettings fs = British();
    fs.CurrencyString = "$";
    // The position in this table is the CurrencyFormat value, so the order of the entries is part
    // of the test.
    const char* positive[] = {"$1,234.50", "1,234.50$", "$ 1,234.50", "1,234.50 $"};
    for (int form = 0; form < 4; ++form) {
        fs.CurrencyFormat = static_cast<Byte>(form);
        EXPECT_EQ(Format(fs, "%m", {1234.5}), positive[form]) << form;
    }
    // Indexed by NegCurrFormat from 0 to 15. Each entry fixes where sign or brackets, symbol and
    // blank go; moving one would test the wrong form.
    const char* negative[] = {"($1,234.50)", "-$1,234.50",  "$-1,234.50",   "$1,234.50-",
                              "(1,234.50$)", "-1,234.50$",  "1,234.50-$",   "1,234.50$-",
                              "-1,234.50 $", "-$ 1,234.50", "1,234.50 $-",  "$ 1,234.50-",
                              "$ -1,234.50", "1,234.50- $", "($ 1,234.50)", "(1,234.50 $)"};
    for (int form = 0; form < 16; ++form) {
        fs.NegCurrFormat = static_cast<Byte>(form);
        EXPECT_EQ(Format(fs, "%m", {-1234.5}), negative[form]) << form;
        // Raw(-12345000) is the same -1234.5 as the double above, so both the floating point and
        // the exact money route must agree on each form.
        EXPECT_EQ(CurrToStrF(Raw(-12345000), ffCurrency, 2, fs), negative[form]) << form;
    }
    // With no precision in the format, %m takes its decimals from the settings, so -1234.5 is a
    // tie that becomes 1,235. An explicit precision wins over the setting, as %.3m shows below.
    fs.CurrencyDecimals = 0;
    fs.CurrencyFormat = 0;
    fs.NegCurrFormat = 1;
    EXPECT_EQ(Format(fs, "%m", {-1234.5}), "-$1,235");
    EXPECT_EQ(Format(fs, "%.3m", {1.25}), "$1.250");
    // An amount that rounds to nothing is not negative.
    EXPECT_EQ(Format(fs, "%m", {-0.4}), "$0");
}

TEST(Format, MismatchedOrMissingArgumentsRaise) {
    TFormatSettings fs = British();
    struct Bad {
        const char* fmt;
        std::initializer_list<TFormatArg> args;
    };
    // Conversions between kinds are not made: an integer is refused by %f and %s, a double by %d,
    // and money by %d. A star needs an integer, so the text "w" fails before the value is looked
    // at. Unknown letters and a percent sign at the end of the string raise the same error.
    const Bad invalid[] = {{"%d", {1.5}}, {"%f", {1}}, {"%s", {1}},    {"%x", {"a"}},     {"%d", {Raw(1)}},
                           {"%p", {1}},   {"%k", {1}}, {"abc %", {1}}, {"%*d", {"w", 1}}, {"%m", {"1"}}};
    for (const Bad& b : invalid) {
        try {
            Format(fs, b.fmt, b.args);
            // Reached only when nothing was thrown. It records a failure without leaving the loop,
            // so the remaining formats are still tried.
            ADD_FAILURE() << b.fmt;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(),
                      AnsiString("Format '") + b.fmt + "' invalid or incompatible with argument");
        }
    }
    // Running out of arguments has a message of its own, which quotes the whole format string and
    // not just the specifier that found nothing.
    try {
        Format(fs, "%d %d", {1});
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "No argument for format '%d %d'");
    }
    // Indexes count from 0, so 2 is one past the end of a two-argument list. In the next check the
    // list is empty and already the star for the width has nothing to take.
    EXPECT_THROW(Format(fs, "%2:d", {1, 2}), EConvertError);
    EXPECT_THROW(Format(fs, "%*d", {}), EConvertError);
}

// The value is rounded to 15 significant digits before the layout is chosen. That is why
// 999999999999999.9 becomes 1E15: rounding carries it to 16 integer digits, one more than the
// plain form allows, while 1e14 with its 15 digits stays plain. On the small side 0.00001 is still
// plain and 0.0000099 switches to an exponent.
TEST(FloatToStr, GeneralFormWithFifteenDigits) {
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {0.0, "0"},
        {1.5, "1.5"},
        {-1.5, "-1.5"},
        {100.0, "100"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {1e14, "100000000000000"},
        {1e15, "1E15"},
        {1.5e20, "1.5E20"},
        {123456789012345678.0, "1.23456789012346E17"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000015, "0.000015"},
        {0.0000099, "9.9E-6"},
        {1.5e-7, "1.5E-7"},
        {-1e-10, "-1E-10"},
        {999999999999999.9, "1E15"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStr(c.value, British()), c.expected) << c.value;
    EXPECT_EQ(FloatToStr(-2.75, Continental()), "-2,75");
}

// The meaning of digits depends on the format: decimals for ffFixed, ffNumber and ffCurrency, but
// the least number of exponent digits for ffExponent and ffGeneral. So -0.012 with ffExponent, 3
// and 4 gives three significant digits and a four-digit exponent, -1.20E-0002.
struct FloatFormCase {
    double value;
    TFloatFormat format;
    int precision, digits;
    const char* expected;
};

// Taking the array by reference lets the compiler deduce its length, so a table can grow without a
// count to keep in step.
template <std::size_t N> void ExpectFloatForms(const FloatFormCase (&cases)[N]) {
    for (const FloatFormCase& c : cases)
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, British()), c.expected) << c.expected;
}

TEST(FloatToStr, FixedNumberCurrencyAndExponentForms) {
    const FloatFormCase cases[] = {
        {1234.5678, ffFixed, 15, 2, "1234.57"},
        {1234.5678, ffNumber, 15, 2, "1,234.57"},
        {-1234.5678, ffCurrency, 15, 2,
         "-\xA3"
         "1,234.57"},
        {1234.5678, ffExponent, 15, 2, "1.23456780000000E+03"},
        {1234.5678, ffExponent, 1, 0, "1E+3"},
        {-0.012, ffExponent, 3, 4, "-1.20E-0002"},
        {1234.5678, ffGeneral, 4, 0, "1235"},
        {1234.5678, ffGeneral, 3, 2, "1.23E03"},
        {1234.5678, ffFixed, 3, 2, "1.23E3"}, // more integer digits than the precision
        {1.2346, ffFixed, 4, 2, "1.23"},       // rounded once, not at 4 digits and again at 2 decimals
        {1.005, ffGeneral, 3, 0, "1.01"},
        {1.005, ffExponent, 3, 0, "1.01E+0"},
        {1.005, ffFixed, 15, 2, "1.01"},
        {0.285, ffGeneral, 2, 0, "0.29"},
        {0.285, ffNumber, 15, 2, "0.29"},
        {2.675, ffExponent, 3, 2, "2.68E+00"},
        {2.675, ffCurrency, 15, 2,
         "\xA3"
         "2.68"},
        {-0.00012345, ffExponent, 4, 3, "-1.235E-004"},
        {-0.00012345, ffGeneral, 4, 0, "-0.0001235"},
        {0.5, ffFixed, 15, 0, "1"},
        {-0.5, ffNumber, 15, 0, "-1"},
        {1e6, ffNumber, 15, 0, "1,000,000"},
        {0.0, ffCurrency, 15, 2,
         "\xA3"
         "0.00"},
    };
    ExpectFloatForms(cases);
}

// The digits a value is rounded from are its whole exact expansion, whether it is short (read in fixed
// form) or runs to hundreds of digits at the ends of the range (read in scientific form).
TEST(FloatToStrF, ExactDigitsAcrossTheRange) {
    // These sit at the limits of double: the smallest subnormal, the smallest normal and the
    // largest value, then powers of two with long expansions. One plus 2 to the power -52 is the
    // next double after 1 and must still show as 1, since the difference lies beyond 15 digits.
    const FloatFormCase cases[] = {
        {std::numeric_limits<double>::denorm_min(), ffExponent, 15, 3, "4.94065645841247E-324"},
        {std::numeric_limits<double>::min(), ffExponent, 15, 3, "2.22507385850720E-308"},
        {-std::numeric_limits<double>::max(), ffExponent, 15, 3, "-1.79769313486232E+308"},
        {std::ldexp(1.0, -60), ffExponent, 15, 3, "8.67361737988404E-019"},
        {std::ldexp(1.0, 63), ffGeneral, 15, 0, "9.22337203685478E18"},
        {1e23, ffGeneral, 15, 0, "1E23"},
        {0.1, ffFixed, 15, 15, "0.100000000000000"},
        {1.0 + std::ldexp(1.0, -52), ffGeneral, 15, 0, "1"},
        {-std::ldexp(1.0, -30), ffGeneral, 15, 0, "-9.31322574615479E-10"},
    };
    ExpectFloatForms(cases);
    // The literal 1e-4000L needs a long double with a wider range than double; where the two types
    // are the same it would be zero and this row would fail. Its exponent also shows that the
    // three digits of %e are a minimum and can grow to four.
    ExpectFormats(British(), {
                                 {"%.4e", {1e-4000L}, "1.000E-4000"},
                                 {"%.0f", {2.5L}, "3"},
                                 {"%.2f", {0.125L}, "0.13"},
                             });
}

// Sections are split by semicolons into positive, negative and zero. A negative section supplies
// its own sign, so -5 gives (5.00); if it is empty the first one is used with a minus. A value
// that rounds to nothing in its section, such as -0.001 at two decimals, goes to the zero section.
// Surplus integer digits are kept, so "0" prints 123456 whole, and "00.0E+0" puts two digits
// before the point: 1234 becomes 12.3E+2.
TEST(FormatFloat, PictureSections) {
    struct Case {
        const char* fmt;
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {"0.00", 1.005, "1.01"},
        {"0.00", 2.675, "2.68"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"#,##0.00", 0.0, "0.00"},
        {"#,##0", 999.5, "1,000"},
        {"#.##", 0.5, ".5"},
        {"0.0#", 1.5, "1.5"},
        {"0.0#", 1.256, "1.26"},
        {"0.0#", 1.0, "1.0"},
        {"000", 7.0, "007"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"00-00", 1234.0, "12-34"},
        {"0", 123456.0, "123456"},
        {".00", 12.5, "12.50"},
        {"#,##0.00;(#,##0.00);Zero", -5.0, "(5.00)"},
        {"#,##0.00;(#,##0.00);Zero", 0.0, "Zero"},
        {"#,##0.00;(#,##0.00);Zero", 0.001, "Zero"},
        {"#,##0.00;(#,##0.00);Zero", -0.001, "Zero"},
        {"0.00;;Nil", -5.0, "-5.00"},
        {"0.00;;Nil", 0.0, "Nil"},
        {"0.00;'minus '0.00", -5.0, "minus 5.00"},
        {"0.00", -0.001, "0.00"},
        {"0.00E+00", 1234.0, "1.23E+03"},
        {"0.00E-00", 1234.0, "1.23E03"},
        {"0.00e-00", 0.00123, "1.23e-03"},
        {"0.###E+0", 0.000123, "1.23E-4"},
        {"00.0E+0", 1234.0, "12.3E+2"},
        {"0.0E+0", 0.0, "0.0E+0"},
        {"0.0E+00 'm' 0", 1500.0, "1.5E+03 m 0"},
        {"0.00E+00", 1.005, "1.01E+00"},
        {"0.0E+00", 2.675, "2.7E+00"},
        {"0.00E+00", 2.675, "2.68E+00"},
        {"0.00", 0.285, "0.29"},
        {"0.0E+0", 0.285, "2.9E-1"},
        {"0.000E+0", -0.00012345, "-1.235E-4"},
        {"'Total: '0.00", 3.0, "Total: 3.00"},
        {"0.00 \"kg\"", 2.5, "2.50 kg"},
        {"\xA3#,##0.00", 1234.5,
         "\xA3"
         "1,234.50"},
        {"'a;b' 0", 7.0, "a;b 7"},
        {"", 1.5, "1.5"},
        {"0", 1e20, "1E20"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(c.fmt, c.value, British()), c.expected) << c.fmt << " " << c.value;
    // The comma and point in a picture are fixed marks for grouping and decimals; the characters
    // printed come from the settings.
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, Continental()), "1.234,50");
}

// The largest amounts have 19 digits, more than a double can carry, so a detour through floating
// point would show in the last places. Raw 12350 is exactly 1.235 and goes up to 1.24, 12349 stays
// at 1.23, and -49, which is -0.0049, prints without a minus.
TEST(FormatCurr, ExactOnTheCurrencyValue) {
    struct Case {
        const char* fmt;
        std::int64_t raw;
        const char* expected;
    };
    const Case cases[] = {
        {"0.00", 12350, "1.24"}, // exact tie rounds away from zero
        {"0.00", -12350, "-1.24"},
        {"0.00", 12349, "1.23"},
        {"0.00", -49, "0.00"},
        {"#,##0.0000", INT64_MAX, "922,337,203,685,477.5807"},
        {"#,##0.0000", INT64_MIN, "-922,337,203,685,477.5808"},
        {"0", 9223372036854775807, "922337203685478"},
        {"#,##0.00;(#,##0.00)", -10000, "(1.00)"},
        {"0.00E+00", 12345, "1.23E+00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatCurr(c.fmt, Raw(c.raw), British()), c.expected) << c.raw;
}

TEST(CurrToStr, ExactTexts) {
    TFormatSettings fs = British();
    EXPECT_EQ(CurrToStr(Raw(15000), fs), "1.5");
    EXPECT_EQ(CurrToStr(Raw(1), fs), "0.0001");
    EXPECT_EQ(CurrToStr(Raw(-120000), fs), "-12");
    EXPECT_EQ(CurrToStr(Raw(0), fs), "0");
    EXPECT_EQ(CurrToStr(MaxCurrency, fs), "922337203685477.5807");
    EXPECT_EQ(CurrToStr(MinCurrency, fs), "-922337203685477.5808");
    EXPECT_EQ(CurrToStr(Raw(15000), Continental()), "1,5");
    EXPECT_EQ(CurrToStrF(Raw(-12345678), ffCurrency, 2, fs), "-\xA3"
                                                             "1,234.57");
    // Raw -12345678 is -1234.5678, so zero decimals round it to -1235.
    EXPECT_EQ(CurrToStrF(Raw(-12345678), ffFixed, 0, fs), "-1235");
    EXPECT_EQ(CurrToStrF(Raw(-12345678), ffNumber, 4, fs), "-1,234.5678");
    // The general form ignores the request for 0 digits and shows the decimals the amount has.
    EXPECT_EQ(CurrToStrF(Raw(12345678), ffGeneral, 0, fs), "1234.5678");
}

TEST(StrToCurr, ParsesExactlyWithHalfEvenBeyondFourDecimals) {
    struct Case {
        const char* text;
        std::int64_t raw;
    };
    const Case cases[] = {
        {"1.0001", 10001},
        {"-0.00005", 0},
        {"0.00015", 2},
        {"0.00025", 2},
        {"-0.00025", -2},
        {"0.000250001", 3},
        {"19.99", 199900},
        {" 12.5 ", 125000},
        {"+.5", 5000},
        {"5.", 50000},
        {"1e2", 1000000},
        {"1.5E-3", 15},
        {"000000000000000000000001", 10000},
        {"0.00000000000000000000000000001", 0},
        {"922337203685477.5807", INT64_MAX},
        {"-922337203685477.5808", INT64_MIN},
        {"922337203685477.58074", INT64_MAX},
    };
    TFormatSettings fs = British();
    for (const Case& c : cases)
        EXPECT_EQ(StrToCurr(c.text, fs).Raw(), c.raw) << c.text;
    // The point just past the maximum is covered twice: ...58075 is a tie whose even neighbour,
    // ...5808, no longer fits, although the same digits with a minus sign are the valid minimum.
    // Grouping commas and currency symbols are refused here, unlike in TryTextToMoney.
    const char* invalid[] = {"",
                             " ",
                             "abc",
                             "1,5",
                             "1 000",
                             ".",
                             "1e",
                             "--1",
                             "1.2.3",
                             "\xA3"
                             "5",
                             "922337203685477.5808",
                             "922337203685477.58075",
                             "1e15"};
    for (const char* text : invalid) {
        // 77 is a marker: a failed attempt must leave the caller's variable as it was, not zero it
        // or store a partial result.
        Currency c = Raw(77);
        EXPECT_FALSE(TryStrToCurr(text, c, fs)) << text;
        EXPECT_EQ(c.Raw(), 77) << text;
        EXPECT_EQ(StrToCurrDef(text, Raw(5), fs).Raw(), 5) << text;
    }
    EXPECT_EQ(StrToCurr("1,5", Continental()).Raw(), 15000);
    try {
        StrToCurr("x1", fs);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x1' is not a valid floating point value");
    }
}

TEST(StrToFloat, ReadsWithTheSettingsSeparator) {
    TFormatSettings fs = British();
    EXPECT_EQ(StrToFloat("1.5", fs), 1.5);
    EXPECT_EQ(StrToFloat(" -2.25 ", fs), -2.25);
    EXPECT_EQ(StrToFloat("1e3", fs), 1000.0);
    EXPECT_EQ(StrToFloat("0.1", fs), 0.1);
    // Too small a value is accepted and becomes zero, while 1e400 in the list below is refused as
    // too large.
    EXPECT_EQ(StrToFloat("1e-400", fs), 0.0);
    EXPECT_EQ(StrToFloat("1,5", Continental()), 1.5);
    EXPECT_EQ(StrToFloatDef("x", 7.0, fs), 7.0);
    // One variable serves all the failing texts and is checked once after the loop, so a write by
    // any of them would show, though not which one made it.
    double v = 3;
    // The words nan and inf are refused even though FloatToStr writes NAN and INF, so those values
    // do not survive a round trip.
    for (const char* text : {"", "1,5", "abc", "1e400", "1e", "nan", "inf", "1 2"}) {
        EXPECT_FALSE(TryStrToFloat(text, v, fs)) << text;
    }
    EXPECT_EQ(v, 3.0);
    try {
        StrToFloat("abc", fs);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'abc' is not a valid floating point value");
    }
    // FloatToStr and StrToFloat agree on the shown digits.
    EXPECT_EQ(StrToFloat(FloatToStr(1.0 / 3.0, fs), fs), 0.333333333333333);
}

TEST(FormatSettingsUse, DefaultsComeFromTheCurrentSettings) {
    // A copy is needed because FormatSettings() gives access to the live object that calls without
    // a settings argument read.
    TFormatSettings saved = FormatSettings();
    FormatSettings() = Continental();
    EXPECT_EQ(FloatToStr(1.5), "1,5");
    EXPECT_EQ(Format("%.1f", {1.25}), "1,3");
    EXPECT_EQ(FormatFloat("0.0", 0.25), "0,3");
    // Later code in the same process sees whatever is left here. Keep the checks above as EXPECT:
    // a failing ASSERT would return before this line and leave the Continental separators in
    // force.
    FormatSettings() = saved;
}

} // namespace

namespace {

// Typed money: a grouping comma only between groups of three, the symbol and sign in either order, at
// most four decimals, and nothing outside the money range.
TEST(TryTextToMoney, TakesWholeAmountsOnlyAndStaysInRange) {
    // Starts from the current settings, so the three fields the cases rely on are set outright and
    // the outcome does not hang on what was in force before.
    TFormatSettings fs = FormatSettings();
    fs.DecimalSeparator = '.';
    fs.ThousandSeparator = ',';
    fs.CurrencyString = "\xA3";
    // For refused texts raw is only a filler and is not compared. Unlike StrToCurr, which rounds
    // extra decimals, this function turns 1.23456 down. 999999999999999 has few enough digits but
    // would need about 9.99e18 raw units, above the int64 limit of about 9.22e18.
    struct Case {
        const char* text;
        bool taken;
        std::int64_t raw;
    } const cases[] = {
        {"12.50", true, 125000},     {"1,250.00", true, 12500000}, {"-\xA3" "3.5", true, -35000},
        {"\xA3-3.5", true, -35000},  {".75", true, 7500},          {"0.0001", true, 1},
        {"12,50", false, 0},         {"1,2500", false, 0},         {"abc", false, 0},
        {"", false, 0},              {"1.23456", false, 0},        {"1,234,567.89", true, 12345678900},
        {"922337203685477.5807", true, INT64_MAX}, {"999999999999999", false, 0},
        {"922,337,203,685,478", false, 0},
    };
    for (const Case& c : cases) {
        Currency value;
        // ASSERT ends the test at the first wrong verdict, so value is not compared after an
        // unexpected refusal.
        ASSERT_EQ(TryTextToMoney(c.text, value, fs), c.taken) << c.text;
        if (c.taken) EXPECT_EQ(value.Raw(), c.raw) << c.text;
    }
}

} // namespace
