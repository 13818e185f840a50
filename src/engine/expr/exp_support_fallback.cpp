// Until the engine foundation's numeric, literal and text helpers are part of this tree, these private
// versions stand in for them (locale 0 only). Each group compiles to nothing once its header exists.

#include "engine/expr/exp_support_fallback.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/expr/exp_support.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/sysutils.h"

namespace detail {

#if !TARVELIX_EXPR_HAVE_NUMERIC
// Byte 0 holds the precision, byte 1 the sign in its top bit and the decimals in its low six bits,
// and the digits follow two to a byte, high half first. Digits 1234 with two decimals become 1234
// x 10^2 = 123400, the fixed-point form of 12.34. With more than four decimals the scale is
// negative and RoundToInt64 rounds the rest.
Int64 TBCDToCurr(const Byte* bcd) {
    if (bcd[0] == 0) return 0;
    // Sixty-four digits fill 32 bytes, so the loop reads no further than byte 33 whatever the
    // precision byte says.
    Integer precision = std::min<Integer>(bcd[0], 64);
    Integer decimals = bcd[1] & 0x3F;
    bool negative = (bcd[1] & 0x80) != 0;
    // The digits as an integer, then scaled to four decimals.
    long double digits = 0;
    for (Integer i = 0; i < precision; ++i) {
        Byte b = bcd[2 + i / 2];
        Integer digit = (i % 2 == 0) ? (b >> 4) : (b & 0x0F);
        // A half byte above 9 is no decimal digit and counts as zero, but still takes up its
        // place.
        digits = digits * 10 + (digit > 9 ? 0 : digit);
    }
    long double scaled = digits * std::pow(10.0L, 4 - decimals);
    return RoundToInt64(negative ? -scaled : scaled);
}

// Writes a record of precision 32 with the requested decimals, collecting the digits from the
// lowest upwards and then placing them from the right.
void CurrToTBCD(Byte decimals, Int64 value, Byte* bcd) {
    std::memset(bcd, 0, BCDRecordSize);
    Integer d = std::min<Integer>(decimals, 32);
    // The number times 10^d as an unsigned digit string.
    bool negative = value < 0;
    UInt64 magnitude = negative ? UInt64(0) - UInt64(value) : UInt64(value);
    char digits[80];
    Integer count = 0;
    if (d < 4) {
        UInt64 divisor = 1;
        for (Integer i = d; i < 4; ++i)
            divisor *= 10;
        UInt64 q = magnitude / divisor, r = magnitude % divisor;
        // Rounds to nearest with ties to even: for two decimals 12350 leaves quotient 123 and
        // remainder 50, so the odd quotient rises to 124, while 12250 stays at 122.
        if (r * 2 > divisor || (r * 2 == divisor && (q & 1))) ++q;
        magnitude = q;
        for (UInt64 m = magnitude; m > 0; m /= 10)
            digits[count++] = static_cast<char>(m % 10);
    } else {
        // The value carries four decimals already, so each further one is a zero below its lowest
        // digit. At most 28 zeros and 19 value digits are stored, which fits the array.
        for (Integer i = 4; i < d; ++i)
            digits[count++] = 0;
        for (UInt64 m = magnitude; m > 0; m /= 10)
            digits[count++] = static_cast<char>(m % 10);
    }
    if (count > 32) count = 32;
    bcd[0] = 32;
    // The sign is set only if something is left after rounding, so -4 at three decimals becomes
    // plain zero and not a negative zero.
    bcd[1] = static_cast<Byte>(d) | ((negative && magnitude != 0) ? 0x80 : 0);
    // Right-aligned in 32 digits: digit k from the right goes to position 31 - k.
    for (Integer k = 0; k < count; ++k) {
        // With digits 123, the 3 goes to position 31, the low half of byte 17, the 2 to the high
        // half of that byte and the 1 to the low half of byte 16.
        Integer position = 31 - k;
        Byte& b = bcd[2 + position / 2];
        if (position % 2 == 0)
            b = static_cast<Byte>((b & 0x0F) | (digits[k] << 4));
        else
            b = static_cast<Byte>((b & 0xF0) | digits[k]);
    }
}

namespace {

// Plain repeated multiplication for n of zero or more; both callers handle zero and negative
// decimals before they get here.
long double PowerFloat(Integer n, long double x) {
    if (n == 0) return 1;
    if (x == 0 || n == 1) return x;
    long double r = 1;
    for (Integer i = 0; i < n; ++i)
        r *= x;
    return r;
}

} // namespace

// Halves move away from zero: -2.5 with no decimals gives -3. With one decimal 1.26 is divided by
// 0.1, raised by 0.5 to about 13.1, cut to 13 and scaled back to 1.3. Negative decimals act as
// zero, and more than 20 act as 20.
long double RoundFloat(Integer decimals, long double value) {
    if (value == 0) return 0;
    Integer d = std::min(decimals, 20);
    if (d <= 0) return value > 0 ? std::trunc(value + 0.5L) : std::trunc(value - 0.5L);
    long double t = PowerFloat(d, 0.1L);
    return value > 0 ? std::trunc(value / t + 0.5L) * t : std::trunc(value / t - 0.5L) * t;
}

// Cuts toward zero, so -1.29 with one decimal gives -1.2. With decimals the scaled value passes
// through TruncToInt64, which raises EInvalidOperation if it does not fit 64 bits; without
// decimals no such limit applies.
long double TruncateFloat(Integer decimals, long double value) {
    if (value == 0) return 0;
    Integer d = std::min(decimals, 20);
    if (d <= 0) return std::trunc(value);
    long double p = PowerFloat(d, 10.0L);
    return static_cast<long double>(TruncToInt64(value * p)) / p;
}

// Clears the decimals beyond the requested count but keeps the scale of 10,000. Halves move away
// from zero, unlike in CurrToTBCD: 12250 at two decimals is 122.5, becomes 123 and returns as
// 12300.
Int64 RoundCurr(Integer decimals, Int64 value) {
    if (value == 0) return 0;
    Integer d = std::min(std::max(decimals, 0), 4);
    Int64 f = 1;
    for (Integer i = d; i < 4; ++i)
        f *= 10;
    long double q = static_cast<long double>(value) / f;
    q += value > 0 ? 0.5L : -0.5L;
    return TruncToInt64(q) * f;
}

Int64 TruncateCurr(Integer decimals, Int64 value) {
    if (value == 0) return 0;
    Integer d = std::min(std::max(decimals, 0), 4);
    Int64 f = 1;
    for (Integer i = d; i < 4; ++i)
        f *= 10;
    // Integer division drops the remainder toward zero for both signs: -12399 at two decimals
    // gives -12300.
    return (value / f) * f;
}

#endif

#if !TARVELIX_EXPR_HAVE_CONVERSIONS
namespace {

// The format must hold exactly one %s. The quoted text is limited to 255 characters so that the
// whole message fits the buffer.
[[noreturn]] void ConvertError(const char* format, const AnsiString& text) {
    char buffer[600];
    std::snprintf(buffer, sizeof buffer, format, text.substr(0, 255).c_str());
    throw EConvertError(buffer);
}

// Trimming each part lets blanks stand around the separators of a date or time.
bool ReadInt(const AnsiString& text, Integer& value) {
    return TryStrToInt(Trim(text), value);
}

} // namespace

// Expects year, month and day in that order, and takes the year literally, so "24-03-05" lies in
// year 24. The ranges are tested before the casts to Word, since year 67560 would otherwise wrap
// to 2024. TryEncodeDate then refuses days the month lacks, such as 30 February.
TDateTime StrToAnsiDate(const AnsiString& text) {
    size_t first = text.find('-');
    size_t second = first == AnsiString::npos ? AnsiString::npos : text.find('-', first + 1);
    Integer y, m, d;
    TDateTime result;
    if (second == AnsiString::npos || !ReadInt(text.substr(0, first), y) ||
        !ReadInt(text.substr(first + 1, second - first - 1), m) || !ReadInt(text.substr(second + 1), d) ||
        y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31 ||
        !TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), result))
        ConvertError("'%s' is not a valid date", text);
    return result;
}

// Removes an AM or PM mark, splits the rest at its colons and requires at least hours and minutes.
// Failures collect in ok, so one test near the end decides for all parts.
TDateTime StrToAnsiTime(const AnsiString& text) {
    AnsiString rest = text;
    AnsiString upper = UpperCase(rest);
    int clock = 0; // 0 24-hour, 1 morning, 2 afternoon
    size_t at = upper.find("AM");
    if (at != AnsiString::npos) {
        clock = 1;
    } else if ((at = upper.find("PM")) != AnsiString::npos) {
        clock = 2;
    }
    // The position found in the upper-case copy is valid here because both texts have the same
    // length.
    if (clock) rest.erase(at, 2);
    rest = Trim(rest);
    size_t c1 = rest.find(':');
    if (c1 == AnsiString::npos) ConvertError("'%s' is not a valid time", text);
    Integer h = 0, mi = 0, s = 0, ms = 0;
    bool ok = ReadInt(rest.substr(0, c1), h);
    size_t c2 = rest.find(':', c1 + 1);
    if (c2 != AnsiString::npos) {
        ok = ok && ReadInt(rest.substr(c1 + 1, c2 - c1 - 1), mi);
        AnsiString tail = rest.substr(c2 + 1);
        size_t dot = tail.find('.');
        // The digits after the point are read as a count of milliseconds, so ".5" means 5 ms;
        // AnsiTimeToStr writes them the same way.
        if (dot != AnsiString::npos)
            ok = ok && ReadInt(tail.substr(0, dot), s) && ReadInt(tail.substr(dot + 1), ms);
        else
            ok = ok && ReadInt(tail, s);
    } else {
        ok = ok && ReadInt(rest.substr(c1 + 1), mi);
    }
    // Twelve is the first hour of each half day: 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes
    // 13.
    if (clock == 1 && h == 12)
        h = 0;
    else if (clock == 2 && h != 12)
        h += 12;
    TDateTime result;
    if (!ok || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 || ms < 0 || ms > 999 ||
        !TryEncodeTime(static_cast<Word>(h), static_cast<Word>(mi), static_cast<Word>(s),
                       static_cast<Word>(ms), result))
        ConvertError("'%s' is not a valid time", text);
    return result;
}

// A blank separates date from time; without one, a colon marks a time and anything else is taken
// as a date. Errors from the two part parsers are caught so that the message quotes the whole
// text.
TDateTime StrToAnsiDateTime(const AnsiString& text) {
    try {
        size_t blank = text.find(' ');
        if (blank != AnsiString::npos) {
            TDateTime date = StrToAnsiDate(text.substr(0, blank));
            TDateTime time = StrToAnsiTime(text.substr(blank + 1));
            // In a negative date-time the fraction still counts forward from midnight, so it must
            // be subtracted: 29 December 1899 at 06:00 is -1 - 0.25 = -1.25.
            return date >= 0 ? date + time : date - time;
        }
        if (text.find(':') != AnsiString::npos) return StrToAnsiTime(text);
        return StrToAnsiDate(text);
    } catch (const EConvertError&) {
        ConvertError("'%s' is not a valid date and time", text);
    }
}

// Case is ignored, but no other spelling is accepted: "1", "yes" or surrounding blanks raise the
// error.
bool StrToAnsiBoolean(const AnsiString& text) {
    if (SameText(text, "TRUE")) return true;
    if (SameText(text, "FALSE")) return false;
    ConvertError("'%s' is not a valid boolean", text);
}

namespace {

// A decimal number: optional sign, digits with an optional point, optional exponent; surrounding
// blanks allowed.
bool ScanFloat(const AnsiString& text, long double& value) {
    // The form is checked by hand before the conversion, because strtold alone would also take
    // hexadecimal numbers, "inf", "nan" or just the leading part of "12abc". Both "5." and ".5"
    // pass; a lone point or an exponent without digits fails.
    AnsiString t = Trim(text);
    size_t i = 0, n = t.size();
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9')
        ++i, ++digits;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && t[i] >= '0' && t[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < n && t[i] >= '0' && t[i] <= '9')
            ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != n) return false;
    value = std::strtold(t.c_str(), nullptr);
    return std::isfinite(value);
}

} // namespace

// The bound is the largest finite double. It is tested before the cast because long double may be
// wider, in which case 1e400 would scan as finite.
double StrToAnsiFloat(const AnsiString& text) {
    long double value;
    if (!ScanFloat(text, value) || std::fabs(value) > 1.7976931348623157e308L)
        ConvertError("'%s' is not a valid floating point value", text);
    return static_cast<double>(value);
}

// The system's decimal separator is turned into the point ScanFloat expects; a point itself is
// accepted too. The limit is 2^63 / 10,000, so the scaled value stays in range. "12.5" gives
// 125000, and the error quotes the text as it was passed.
Int64 StrToAnsiCurr(const AnsiString& text) {
    AnsiString t = text;
    char separator = FormatSettings().DecimalSeparator;
    if (separator != '.')
        for (char& c : t)
            if (c == separator) c = '.';
    long double value;
    if (!ScanFloat(t, value) || std::fabs(value) >= 922337203685477.5808L)
        ConvertError("'%s' is not a valid floating point value", text);
    return RoundToInt64(value * 10000.0L);
}

// The year is padded to four digits, and StrToAnsiDate can read the result back.
AnsiString AnsiDateToStr(TDateTime value) {
    Word y, m, d;
    DecodeDate(value, y, m, d);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", unsigned(y), unsigned(m), unsigned(d));
    return buffer;
}

// The variable n tracks the write position as the parts are appended. On the 12-hour clock hour 0
// shows as 12 AM and hour 13 as 1 PM; the mark is chosen from the original hour, not the shown
// one.
AnsiString AnsiTimeToStr(TDateTime value, bool twentyFourHour) {
    Integer total = DateTimeToTimeMSecs(value);
    Integer h = total / 3600000, mi = total / 60000 % 60, s = total / 1000 % 60, ms = total % 1000;
    Integer shown = h;
    if (!twentyFourHour) shown = h == 0 ? 12 : (h > 12 ? h - 12 : h);
    char buffer[48];
    Integer n = std::snprintf(buffer, sizeof buffer, "%02d:%02d", shown, mi);
    if (s != 0) {
        n += std::snprintf(buffer + n, sizeof buffer - n, ":%02d", s);
        if (ms != 0) n += std::snprintf(buffer + n, sizeof buffer - n, ".%d", ms);
    }
    if (!twentyFourHour) std::snprintf(buffer + n, sizeof buffer - n, h >= 12 ? " PM" : " AM");
    return buffer;
}

// StrToAnsiDateTime splits at the first blank, so the second one before AM or PM does no harm.
AnsiString AnsiDateTimeToStr(TDateTime value, bool twentyFourHour) {
    return AnsiDateToStr(value) + " " + AnsiTimeToStr(value, twentyFourHour);
}

AnsiString AnsiBooleanToStr(bool value) {
    return value ? "True" : "False";
}

AnsiString AnsiFloatToStr(double value) {
    // The general form with 15 significant digits: plain digits while the exponent lies in -5..14,
    // otherwise mantissa, "E" and the exponent without a plus sign or leading zeros.
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    AnsiString text = buffer;
    size_t e = text.find('E');
    if (e == AnsiString::npos) return text;
    AnsiString mantissa = text.substr(0, e);
    // atoi drops the plus sign and leading zeros, so "1E+20" becomes "1E20" and "1E-07" becomes
    // "1E-7".
    Integer exponent = std::atoi(text.c_str() + e + 1);
    return mantissa + "E" + IntToStr(exponent);
}

// For other data types the buffer stays as it is and the answer is true. The text is copied out
// first because the result overwrites the same bytes: a 4-byte day number or millisecond count, or
// an 8-byte double for a timestamp. Day 2 at 01:00 is stored as 172,800,000 + 3,600,000 =
// 176,400,000.
bool ConvertStringToDateTime(Byte* buffer, Integer capacity, Byte dataType) {
    if (dataType != ntDate && dataType != ntTime && dataType != ntTimestamp) return true;
    AnsiString text(reinterpret_cast<const char*>(buffer),
                    strnlen(reinterpret_cast<const char*>(buffer), std::min(capacity, 255)));
    bool ok = true;
    Integer day = 0, msecs = 0;
    double stamp = 0;
    try {
        if (dataType == ntDate) {
            day = DateTimeToDayNumber(StrToAnsiDate(text));
        } else if (dataType == ntTime) {
            msecs = DateTimeToTimeMSecs(StrToAnsiTime(text));
        } else {
            TDateTime value = StrToAnsiDateTime(text);
            stamp =
                static_cast<double>(DateTimeToDayNumber(value)) * MSecsPerDay + DateTimeToTimeMSecs(value);
        }
    } catch (const EConvertError&) {
        // A text that cannot be read still leaves a defined value: the day DateDelta for a date,
        // midnight of that day for a timestamp and zero for a time. Only the return value tells
        // this from a real result.
        ok = false;
        day = DateDelta;
        stamp = DateDelta * MSecsPerDay;
    }
    std::memset(buffer, 0, std::min(capacity, 8));
    if (dataType == ntDate)
        std::memcpy(buffer, &day, 4);
    else if (dataType == ntTime)
        std::memcpy(buffer, &msecs, 4);
    else
        std::memcpy(buffer, &stamp, 8);
    return ok;
}

#endif

#if !TARVELIX_EXPR_HAVE_TEXT
// The directory goes first, so a dot in a folder name is not mistaken for the extension. The
// extension is given with its dot and compared without regard to case: "C:\data\orders.DAT" with
// ".dat" gives "orders". Another extension stays, while an empty argument removes whichever one is
// there.
AnsiString StripFilePathAndExtension(const AnsiString& path, const AnsiString& extension) {
    AnsiString result = path;
    size_t cut = result.find_last_of("\\:");
    if (cut != AnsiString::npos) result = result.substr(cut + 1);
    size_t dot = result.rfind('.');
    if (dot != AnsiString::npos && (extension.empty() || SameText(result.substr(dot), extension)))
        result.erase(dot);
    return result;
}

// --- ISO calendar ----------------------------------------------------------------------------------

Integer ISODayOfWeek(TDateTime value) {
    // Moves Sunday from the front of the week to its end: Sunday 1 becomes 7 and Monday 2 becomes
    // 1.
    Integer dow = DayOfWeek(value); // 1 = Sunday
    return dow == 1 ? 7 : dow - 1;
}

Integer ISODayOfYear(TDateTime value) {
    Word y, m, d;
    DecodeDate(value, y, m, d);
    // Adding one makes 1 January day 1, so 1 February is 31 + 1 = 32.
    return static_cast<Integer>(std::floor(value) - EncodeDate(y, 1, 1)) + 1;
}

namespace {

// Finds the Monday that begins ISO week 1, the week containing 4 January. In 2021 the first Monday
// is 4 January and is used as it is; in 2020 it is 6 January, so the week began seven days
// earlier, on 30 December 2019.
TDateTime WeekOneStart(Integer year) {
    TDateTime jan1 = EncodeDate(static_cast<Word>(year), 1, 1);
    TDateTime monday = jan1;
    while (ISODayOfWeek(monday) != 1)
        monday += 1;
    Word y, m, d;
    DecodeDate(monday, y, m, d);
    return d <= 4 ? monday : monday - 7;
}

} // namespace

// Counts days from the start of week 1 of the ISO year the date belongs to, which may differ from
// its calendar year. 30 December 2024 already starts week 1 of 2025. 1 January 2021 comes before
// that year's week 1, so it counts from 30 December 2019: day 369, and (369 + 6) / 7 = 53.
Integer ISOWeekNumber(TDateTime value) {
    TDateTime date = std::floor(value);
    Word y, m, d;
    DecodeDate(date, y, m, d);
    TDateTime s = WeekOneStart(y);
    TDateTime base = s;
    // The year tests keep WeekOneStart within years 1 to 9999, the range that can be encoded.
    if (y < 9999 && date >= WeekOneStart(y + 1))
        base = WeekOneStart(y + 1);
    else if (date < s && y > 1)
        base = WeekOneStart(y - 1);
    Integer days = static_cast<Integer>(date - base) + 1;
    return (days + 6) / 7;
}

// --- LIKE ------------------------------------------------------------------------------------------

bool LikeString(Cardinal locale, const char* text, const char* pattern, char escape) {
    const char* t = text;
    const char* p = pattern;
    const char* starP = nullptr;
    const char* starT = nullptr;
    for (;;) {
        if (p[0] == '%' && p[1] == 0) return true;
        if (*t == 0 && *p == 0) return true;
        bool matched = false;
        if (*t != 0 && *p != 0) {
            // After the escape character the next pattern character is compared literally, so an
            // escaped "%" or "_" loses its special meaning. An escape of zero switches this off,
            // and one at the very end of the pattern is treated as an ordinary character.
            if (escape != 0 && *p == escape && p[1] != 0) {
                if (CompareChar(locale, *t, p[1]) == 0) {
                    ++t;
                    p += 2;
                    matched = true;
                }
            } else if (*p == '%') {
                // The "%" is first assumed to cover nothing; each later restart lets it cover one
                // more character. Overwriting an earlier "%" loses no match, since the part before
                // the new one has already matched at its earliest place.
                starP = p;
                starT = t;
                ++p;
                continue;
            } else if (*p == '_' || CompareChar(locale, *t, *p) == 0) {
                ++t;
                ++p;
                matched = true;
            }
        }
        if (matched) continue;
        // Restart after the last "%" with the text one character further on.
        if (starP && *starT != 0) {
            ++starT;
            t = starT;
            p = starP + 1;
            continue;
        }
        return false;
    }
}

#endif

} // namespace detail
