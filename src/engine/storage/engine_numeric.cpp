/*
 * Converts numbers between the fixed-point Currency, floating point, the packed TBCD and the comp
 * form, an integer whose last digit tells how many of the digits before it are decimals. Currency
 * is handled through its raw count of ten-thousandths, so its rounding and cutting are plain
 * integer arithmetic. The comp form goes through text: a value is rounded, formatted, stripped of
 * its separator and given the scale digit, and the way back puts a point in and parses the result.
 * The text tests answer false where the conversions would raise. Nothing is kept between calls,
 * but the runtime's current format settings take part in building the comp form.
 */
#include "engine/storage/engine_numeric.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/storage/engine_conversions.h"
#include "engine/storage/os_layer.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

namespace {

using UInt128 = unsigned __int128;

// The result fits 64 bits up to n = 18; zero or a negative n gives 1.
Int64 PowerOfTen(int n) {
    Int64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Format settings whose decimal separator is the point, for texts this unit builds itself.
TFormatSettings PointSettings() {
    TFormatSettings settings = FormatSettings();
    settings.DecimalSeparator = '.';
    return settings;
}

// A formatted number with its decimal separator taken out and exactly `decimals` digits after where it
// stood, followed by the scale digit: the comp form as text.
Int64 DigitsToComp(const AnsiString& formatted, Integer decimals) {
    AnsiString text = formatted;
    // The formatting in FloatToComp and CurrToComp uses the same current settings, so the
    // separator looked for here has to come from them and not from PointSettings.
    std::size_t sep = text.find(FormatSettings().DecimalSeparator);
    AnsiString fraction;
    if (sep != AnsiString::npos) {
        fraction = text.substr(sep + 1);
        text.erase(sep);
    }
    if (Integer(fraction.size()) < decimals)
        fraction.append(std::size_t(decimals - Integer(fraction.size())), '0');
    // 12.5 with 2 decimals arrives as "12.50" and becomes "12" + "50" + "2", so 12502. The way
    // back reads a single scale digit, so decimals has to lie in 0 to 9.
    return StrToInt64(text + fraction + IntToStr(int(decimals)));
}

// The comp form's text as a plain decimal with a point.
AnsiString CompToDecimalText(Int64 comp) {
    AnsiString text;
    try {
        text = IntToStr(static_cast<long long>(comp));
    } catch (...) {
        // Reads as the digit 0 with scale 4, so the result is "0.0000".
        text = "04";
    }
    bool negative = !text.empty() && text[0] == '-';
    // The sign comes off first so that padding zeros land behind it and not in front.
    if (negative) text.erase(0, 1);
    int decimals = text.back() - '0';
    text.pop_back();
    // Padding makes room for the point: 52 has scale 2 and digit "5", which becomes "05", then
    // ".05" and finally "0.05".
    if (int(text.size()) < decimals) text.insert(0, std::size_t(decimals - int(text.size())), '0');
    if (decimals > 0) text.insert(text.size() - std::size_t(decimals), ".");
    if (text.empty() || text[0] == '.') text.insert(0, "0");
    return negative ? "-" + text : text;
}

// A decimal integer text (leading blanks, an optional sign, then digits only) whose signed value lies in
// low..high. Hexadecimal forms, which the runtime's reading takes as unsigned bit patterns, are refused.
bool IntegerInRange(const AnsiString& text, Int64 low, Int64 high) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size()) return false;
    UInt128 magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        magnitude = magnitude * 10 + UInt128(text[i] - '0');
        // Stops long before the 128-bit product could wrap; a magnitude this large fits no 64-bit
        // bound anyway, while leading zeros do no harm.
        if (magnitude > (UInt128(1) << 64)) return false;
    }
    // Zero, "-0" included, belongs to neither side, and the tests below each demand a bound on
    // their own side of zero.
    if (magnitude == 0) return low <= 0 && high >= 0;
    // The bounds as magnitudes on the value's side of zero (-(low + 1) + 1 keeps the lowest 64-bit value).
    if (negative)
        return low < 0 && magnitude <= UInt128(-(low + 1)) + 1 && (high >= 0 || magnitude >= UInt128(-high));
    return high > 0 && magnitude <= UInt128(high) && (low <= 0 || magnitude >= UInt128(low));
}

// Just the runtime's Exception family counts as a refusal; anything else thrown passes through to
// the caller.
template <class TFunc> bool Accepts(TFunc read) {
    try {
        read();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// Single-byte code pages have no lead bytes.
bool IsLeadByte(char) {
    return false;
}

} // namespace

// --- BCD and the fixed-point value ---------------------------------------------------------------------

TBCD CurrToTBCD(Integer decimals, Currency value) {
    TBCD bcd;
    std::memset(&bcd, 0, sizeof bcd);
    if (decimals < 0) decimals = 0;
    // Rounding first leaves only zeros in the digits cut below: 1.25 with 1 decimal goes to the
    // even 1.2, raw 12000, and losing the last 3 digits leaves "12".
    if (decimals < 4) value = value.RoundHalfEven(decimals);
    Int64 raw = value.Raw();
    // Negating as unsigned also works for the lowest 64-bit value, which has no positive
    // counterpart.
    UInt64 magnitude = raw < 0 ? UInt64(0) - UInt64(raw) : UInt64(raw);
    AnsiString digits = std::to_string(magnitude);
    if (decimals < 4)
        digits.erase(digits.size() > std::size_t(4 - decimals) ? digits.size() - std::size_t(4 - decimals)
                                                               : 0);
    else
        digits.append(std::size_t(decimals - 4), '0');
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    // A raw value has at most 19 digits, so this can happen only from 18 decimals on, when 14 or
    // more zeros were appended.
    if (digits.size() > 32) throw EInvalidOperation("Invalid BCD operation");
    digits.insert(0, 32 - digits.size(), '0');
    bcd.Precision = 32;
    bcd.SignSpecialPlaces = Byte(decimals & 0x3F) | (raw < 0 ? 0x80 : 0);
    // Two digits share a byte, the first in the high half. The 32 digits fill the first 16 bytes
    // right-aligned, so "12" ends up as 0x12 in Fraction[15]; the other bytes stay zero from the
    // memset.
    for (int i = 0; i < 32; ++i) {
        Byte digit = Byte(digits[std::size_t(i)] - '0');
        bcd.Fraction[i / 2] |= (i % 2 == 0) ? Byte(digit << 4) : digit;
    }
    return bcd;
}

Currency TBCDToCurr(const TBCD& bcd) {
    if (bcd.Precision == 0) return Currency();
    // 64 half-bytes are all that Fraction holds, so a larger precision must not read past it.
    int precision = std::min<int>(bcd.Precision, 64);
    int decimals = bcd.SignSpecialPlaces & 0x3F;
    UInt128 value = 0;
    // Dividing by 100 leaves room for one more multiplication by 10 plus a digit after the check
    // has passed.
    const UInt128 limit = ~UInt128(0) / 100;
    for (int i = 0; i < precision; ++i) {
        Byte b = bcd.Fraction[i / 2];
        Byte digit = (i % 2 == 0) ? Byte(b >> 4) : Byte(b & 15);
        if (digit > 9 || value > limit) throw EInvalidOperation("Invalid BCD operation");
        value = value * 10 + digit;
    }
    if (decimals <= 4) {
        for (int i = decimals; i < 4; ++i) {
            if (value > limit) throw EInvalidOperation("Invalid BCD operation");
            value *= 10;
        }
    } else {
        UInt128 divisor = 1;
        for (int i = 4; i < decimals; ++i)
            divisor *= 10;
        UInt128 quotient = value / divisor, rest = value % divisor;
        // Ties go to the even neighbour: with 5 decimals, 1.00005 gives quotient 10000 and rest 5
        // of 10 and stays at 1.0000, while 1.00015 gives the odd 10001 and rises to 1.0002.
        if (rest * 2 > divisor || (rest * 2 == divisor && (quotient & 1))) ++quotient;
        value = quotient;
    }
    bool negative = (bcd.SignSpecialPlaces & 0x80) != 0;
    // The negative side reaches one further, to the lowest 64-bit value.
    if (value > UInt128(INT64_MAX) + (negative ? 1 : 0)) throw EInvalidOperation("Invalid BCD operation");
    Int64 raw = negative ? Int64(UInt64(0) - UInt64(value)) : Int64(value);
    return Currency::FromRaw(raw);
}

AnsiString MakeBCDDisplayFormat(Integer decimals) {
    AnsiString format = "##############0";
    if (decimals > 0) format += "." + AnsiString(std::size_t(decimals), '0');
    return format;
}

Int64 FloatToComp(double value, Integer decimals) {
    AnsiString text;
    try {
        text = FormatFloat(MakeBCDDisplayFormat(decimals), double(RoundFloat(decimals, value)));
    } catch (const Exception&) {
        // A value that cannot be rounded or formatted is stored as zero with its scale digit;
        // errors from DigitsToComp still reach the caller.
        text = "0";
    }
    return DigitsToComp(text, decimals);
}

Int64 CurrToComp(Integer decimals, Currency value) {
    AnsiString text;
    try {
        text = FormatCurr(MakeBCDDisplayFormat(decimals), RoundCurr(decimals, value));
    } catch (const Exception&) {
        // This also catches the range error of RoundCurr, so a value too large for it becomes zero
        // here.
        text = "0";
    }
    return DigitsToComp(text, decimals);
}

double CompToFloat(Int64 comp) {
    return StrToFloat(CompToDecimalText(comp), PointSettings());
}

Currency CompToCurr(Int64 comp) {
    return StrToCurr(CompToDecimalText(comp), PointSettings());
}

// --- Rounding and powers ---------------------------------------------------------------------------------

long double PowerFloat(Integer n, long double x) {
    if (n == 0) return 1;
    if (x == 0 || n == 1) return x;
    long double result = 1;
    for (Integer i = 0; i < n; ++i)
        result *= x;
    return result;
}

long double FloorFloat(long double x) {
    // Cuts toward zero, so -1.5 gives -1, not -2. RoundFloat relies on this: -2.5 less 0.5 is -3,
    // which puts halves away from zero on both sides.
    return std::truncl(x);
}

long double RoundFloat(Integer decimals, long double x) {
    if (x == 0) return 0;
    decimals = std::min(decimals, 20);
    if (decimals <= 0) return x > 0 ? FloorFloat(x + 0.5L) : FloorFloat(x - 0.5L);
    long double t = PowerFloat(decimals, 0.1L);
    return (x > 0 ? FloorFloat(x / t + 0.5L) : FloorFloat(x / t - 0.5L)) * t;
}

long double TruncateFloat(Integer decimals, long double x) {
    if (x == 0) return 0;
    decimals = std::min(decimals, 20);
    if (decimals <= 0) return std::truncl(x);
    long double power = PowerFloat(decimals, 10);
    long double scaled = x * power;
    // Converting a value outside the 64-bit range to Int64 is undefined, so it is refused first.
    // In this negated form the test also catches NaN, for which both comparisons are false.
    if (!(scaled < 9223372036854775808.0L && scaled > -9223372036854775809.0L))
        throw EInvalidOperation("Invalid floating point operation");
    return (long double)(Int64(scaled)) / power;
}

Currency PowerCurr(Integer n, Currency c) {
    if (n == 0) return Currency(1);
    if (c == Currency() || n == 1) return c;
    Currency result(1);
    for (Integer i = 0; i < n; ++i)
        result = result * c;
    return result;
}

Currency FloorCurr(Currency c) {
    // Integer division drops the four decimals toward zero: -1.5 is raw -15000 and gives -10000,
    // that is -1.
    return Currency::FromRaw(c.Raw() / 10000 * 10000);
}

Currency RoundCurr(Integer decimals, Currency c) {
    if (c == Currency()) return c;
    decimals = std::clamp(decimals, 0, 4);
    Int64 raw = c.Raw();
    // The accepted range shrinks as decimals grow: with 4 decimals the raw value may reach
    // 922337203685477, which is 92233720368.5477.
    if (decimals > 0 && (raw > INT64_MAX / PowerOfTen(decimals) || raw < -(INT64_MAX / PowerOfTen(decimals))))
        throw EInvalidOperation("Invalid floating point operation");
    // Halves go away from zero.
    Int64 unit = PowerOfTen(4 - decimals);
    Int64 quotient = raw / unit, rest = raw % unit;
    // 1.2350 to 2 decimals: raw 12350 by unit 100 gives 123 rest 50, and twice 50 reaches the
    // unit, so 124 and raw 12400. The rest carries the sign of raw, hence the abs.
    if (rest != 0 && std::abs(rest) * 2 >= unit) quotient += raw > 0 ? 1 : -1;
    return Currency::FromRaw(quotient * unit);
}

Currency TruncateCurr(Integer decimals, Currency c) {
    if (c == Currency()) return c;
    Int64 unit = PowerOfTen(4 - std::clamp(decimals, 0, 4));
    return Currency::FromRaw(c.Raw() / unit * unit);
}

// --- Text tests --------------------------------------------------------------------------------------

bool IsAChar(const AnsiString& text) {
    return IntegerInRange(text, -127, 127);
}
bool IsAByte(const AnsiString& text) {
    return IntegerInRange(text, 0, 255);
}
bool IsAWord(const AnsiString& text) {
    return IntegerInRange(text, 0, 65535);
}
bool IsASmallInt(const AnsiString& text) {
    return IntegerInRange(text, -32768, 32767);
}
bool IsAnInteger(const AnsiString& text) {
    return IntegerInRange(text, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max());
}
bool IsALargeInt(const AnsiString& text) {
    return IntegerInRange(text, std::numeric_limits<Int64>::min(), std::numeric_limits<Int64>::max());
}
bool IsABoolean(const AnsiString& text) {
    return Accepts([&] { StrToAnsiBoolean(text); });
}
bool IsAFloat(const AnsiString& text) {
    return Accepts([&] { StrToAnsiFloat(text); });
}
bool IsABCD(const AnsiString& text) {
    return Accepts([&] { StrToAnsiCurr(text); });
}
bool IsADate(const AnsiString& text) {
    return Accepts([&] { StrToAnsiDate(text); });
}
bool IsATime(const AnsiString& text) {
    return Accepts([&] { StrToAnsiTime(text); });
}
bool IsADateTime(const AnsiString& text) {
    return Accepts([&] { StrToAnsiDateTime(text); });
}
bool IsADateNonAnsi(const AnsiString& text) {
    TDateTime value;
    return TryStrToDate(text, value);
}
bool IsATimeNonAnsi(const AnsiString& text) {
    TDateTime value;
    return TryStrToTime(text, value);
}
bool IsADateTimeNonAnsi(const AnsiString& text) {
    TDateTime value;
    return TryStrToDateTime(text, value);
}

AnsiString IntToString(Integer value) {
    return IntToStr(int(value));
}
// Goes by the runtime's reading, which takes hexadecimal forms that IsAnInteger refuses, and
// raises on text it cannot read.
Integer StrToInteger(const AnsiString& text) {
    return StrToInt(text);
}
AnsiString FloatToString(double value) {
    return FloatToStr(value);
}

// --- Byte runs ----------------------------------------------------------------------------------------

Integer GetDuplicateCount(const Byte* a, const Byte* b, Integer n) {
    Integer limit = std::min(n, 254);
    Integer count = 0;
    while (count < limit && a[count] == b[count])
        ++count;
    return count;
}

Integer GetTrailingCount(const Byte* p, Integer n) {
    Integer limit = std::min(n, 254);
    Integer count = 0;
    // Walks down from p, so the n bytes have to end at p: for 5, 0, 0 with p on the last byte the
    // count is 2.
    while (count < limit && *(p - count) == 0)
        ++count;
    return count;
}

void FillTrail(Byte* p, Integer n) {
    std::memset(p, 0, std::size_t(n & 0xFF));
}

// --- Characters ---------------------------------------------------------------------------------------

int CompareChar(Cardinal locale, char a, char b) {
    return OSCompareCharNoAccent(locale, a, b);
}

int CompareMBCSChar(Cardinal locale, const char* a, const char* b) {
    int result = OSCompareCharNoAccent(locale, a[0], b[0]);
    if (result != 0 || locale == 0 || !IsLeadByte(a[0])) return result;
    if (a[1] == 0 && b[1] == 0) return 0;
    if (a[1] == 0) return -1;
    if (b[1] == 0) return 1;
    return OSCompareCharNoAccent(locale, a[1], b[1]);
}

void MBCSInc(bool multiByte, const char*& position) {
    bool lead = multiByte && IsLeadByte(*position);
    ++position;
    if (lead && *position) ++position;
}

void CopyList(const TList& source, TList& target) {
    // Source and target have to be different lists, or this would empty the source before it is
    // copied.
    target.Clear();
    target.SetCapacity(source.Capacity());
    for (int i = 0; i < source.Count(); ++i)
        target.Add(source[i]);
}

int CompareBytes(const Byte* a, const Byte* b, Integer n, bool descending) {
    // Comes before the other tests, so a null a gives 1 even for n = 0 and is not reversed by
    // descending.
    if (!a) return 1;
    if (n <= 0) return 0;
    const int order = std::memcmp(a, b, std::size_t(n)); // bytes compare as unsigned
    if (order == 0) return 0;
    // memcmp promises only a sign, so the result is brought to 1 or -1 before it may be reversed.
    const int result = order > 0 ? 1 : -1;
    return descending ? -result : result;
}
