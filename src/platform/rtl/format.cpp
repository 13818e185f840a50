/*
 * Turns floating-point and currency values into text and back, and expands format strings holding
 * '%' directives. For writing, a value becomes a Number with its exact decimal digits, is cut to
 * the meaningful ones, rounded as a Decimal and laid out in general, exponent, fixed or picture
 * form. For reading, the text is first split into sign, digits and exponent, from which a double
 * or an amount scaled by 10,000 is built. Formatter walks the format string and the argument list
 * together and hands numbers to the same layout helpers. The public overloads without a settings
 * parameter pass on what FormatSettings() returns.
 */
#include "platform/rtl/format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

namespace {

// A decimal value 0.D1D2D3... x 10^exponent. Digits carry no leading or trailing zeros; an empty digit
// string is zero.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;

    bool IsZero() const { return digits.empty(); }

    // Restores the rule that digits start and end with a nonzero digit. Dropping a leading zero
    // lowers the exponent by one, so "075" with exponent 1 becomes "75" with exponent 0, still
    // 0.75; trailing zeros go without touching the exponent.
    void Normalise() {
        std::size_t first = digits.find_first_not_of('0');
        if (first == std::string::npos) {
            digits.clear();
            exponent = 0;
            // Zero carries no sign, so a negative value that rounds away to nothing is later
            // written without a minus.
            negative = false;
            return;
        }
        digits.erase(0, first);
        exponent -= static_cast<int>(first);
        digits.erase(digits.find_last_not_of('0') + 1);
    }

    // Keeps `keep` significant digits, rounding half away from zero (all digits go when keep < 0).
    void RoundAt(int keep) {
        // Nothing lies beyond the kept digits, so the value stays as it is; callers may ask for
        // more digits than are stored.
        if (keep >= static_cast<int>(digits.size())) return;
        if (keep < 0) {
            digits.clear();
            Normalise();
            return;
        }
        // The first dropped digit alone decides, which is enough for half away from zero. With
        // keep 0 this is the leading digit: 0.006 to two decimals has exponent -2, so keep is 0,
        // and the 6 rounds it up to 0.01.
        bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            // The carry runs left through the nines. If it passes the first digit, a new leading 1
            // is put in front and the exponent grows: "999" kept to 2 becomes "100" with exponent
            // + 1, which Normalise trims to "1".
            int i = keep - 1;
            while (i >= 0 && digits[i] == '9')
                digits[i--] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                digits.insert(digits.begin(), '1');
                ++exponent;
            }
        }
        Normalise();
    }
    void RoundSignificant(int count) { RoundAt(count); }
    // Digits before the point number `exponent`, so adding the decimals gives the count to keep:
    // 12.345 has exponent 2, and two decimals keep 4 digits. For small values the sum can be zero
    // or negative, which RoundAt handles.
    void RoundDecimals(int decimals) { RoundAt(exponent + decimals); }

    // The digit at 10^(exponent - 1 - index), '0' outside the stored digits.
    char DigitAt(int index) const {
        return index >= 0 && index < static_cast<int>(digits.size()) ? digits[index] : '0';
    }
};

// A value to format: its exact decimal digits and how many leading significant digits of it are
// meaningful when it is rounded to a number of decimals.
struct Number {
    // Left without digits for NaN and infinity, so IsZero() is true for them as well; the text
    // functions test the two flags before they look at the digits.
    Decimal exact;
    int meaningfulDigits = 15;
    bool isNaN = false;
    bool isInfinite = false;
};

// Gets the exact decimal expansion by working out how many decimals the binary value needs,
// printing it with std::to_chars and collecting the digits from that text.
template <typename F> Number NumberFromFloating(F value, int meaningfulDigits) {
    Number n;
    n.meaningfulDigits = meaningfulDigits;
    if (std::isnan(value)) {
        n.isNaN = true;
        return n;
    }
    if (std::isinf(value)) {
        n.isInfinite = true;
        n.exact.negative = value < 0;
        return n;
    }
    // Covers negative zero too, which thus loses its sign. It must come before the mantissa step,
    // because a zero mantissa has no lowest set bit to count from.
    if (value == 0) return n;
    // Every binary fraction has a finite decimal expansion, so the digits below are exact and the later
    // half-away rounding sees the true value. A value m x 2^k with m odd and k < 0 has exactly -k decimal
    // places, and one with k >= 0 is a whole number: written in fixed form with that many places, the
    // text holds the whole expansion and no more, a few dozen digits for the values programs hold.
    // Values whose expansion is longer (the extremes of the range) take the scientific form with 770
    // significant digits, which holds all of a double's.
    constexpr int Bits = std::numeric_limits<F>::digits;
    static_assert(Bits <= 64, "the mantissa is read as one 64-bit word");
    int binaryExponent = 0;
    const F fraction = std::frexp(std::fabs(value), &binaryExponent);
    // The fraction lies in [0.5, 1), so scaling by 2^Bits gives a whole number that holds the full
    // mantissa.
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, Bits));
    // Trailing zero bits need no decimals. For the double 0.75 the binary exponent is 0 and the
    // mantissa is 3 x 2^51, so 53 - 0 - 51 = 2 places.
    const int places = std::max(0, Bits - binaryExponent - std::countr_zero(mantissa));
    // Decimal digits before the point: about 0.30103 a binary digit.
    const int wholeDigits = std::max(1, binaryExponent * 30103 / 100000 + 1);
    // Room for the longest text of either form: fewer than 770 digits in fixed form or 771 in
    // scientific form, plus sign, point and exponent.
    char buf[800];
    std::to_chars_result res;
    const bool fixed = places + wholeDigits < 770;
    if (fixed)
        res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, places);
    else
        res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 770);
    std::string_view text(buf, res.ptr - buf);
    // End of the mantissa part; the exponent's own digits must not be collected with the value's.
    std::size_t e = fixed ? text.size() : text.find('e');
    // Number of digits seen before the point, which stays npos when the text has none, as for a
    // whole number printed with zero places.
    std::size_t point = std::string_view::npos;
    n.exact.digits.reserve(e);
    for (std::size_t i = 0; i < e; ++i) {
        char ch = text[i];
        if (ch == '-')
            n.exact.negative = true;
        else if (ch >= '0' && ch <= '9')
            n.exact.digits += ch;
        else
            point = n.exact.digits.size();
    }
    if (fixed) {
        // 0.D1D2... x 10^exponent: the digits before the point give the exponent.
        n.exact.exponent = point == std::string_view::npos ? int(n.exact.digits.size()) : int(point);
    } else {
        int exp10 = 0;
        std::string_view expText = text.substr(e + 1);
        // std::from_chars does not accept a leading plus sign, but std::to_chars writes one for
        // exponents that are not negative.
        if (!expText.empty() && expText[0] == '+') expText.remove_prefix(1);
        std::from_chars(expText.data(), expText.data() + expText.size(), exp10);
        // Scientific text has one digit before the point while Decimal has none, so D.DDD x 10^X
        // becomes 0.DDDD x 10^(X + 1).
        n.exact.exponent = exp10 + 1;
    }
    bool negative = n.exact.negative;
    n.exact.Normalise();
    n.exact.negative = negative;
    return n;
}

Number NumberFromDouble(double v) {
    // A double holds any decimal of 15 significant digits faithfully; the digits beyond these are
    // mostly the binary approximation showing through.
    return NumberFromFloating(v, 15);
}
Number NumberFromLongDouble(long double v) {
    return NumberFromFloating(v, 18);
}

// The raw value counts units of 1/10,000, so its decimal digits are already exact and just the
// exponent has to be set.
Number NumberFromCurrency(Currency c) {
    Number n;
    // The largest raw magnitude, 9223372036854775808, has 19 digits, so reducing to the meaningful
    // digits drops nothing from an amount.
    n.meaningfulDigits = 19;
    std::int64_t raw = c.Raw();
    // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose magnitude does
    // not fit the signed type.
    std::uint64_t mag = raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    n.exact.digits = std::to_string(mag);
    // Four of the digits are decimals. Raw 12345 gets exponent 1 and reads 1.2345; raw 5 gets
    // exponent -3 and reads 0.0005.
    n.exact.exponent = static_cast<int>(n.exact.digits.size()) - 4;
    n.exact.Normalise();
    n.exact.negative = raw < 0;
    return n;
}

AnsiString ZeroPadded(std::uint64_t value, int minDigits) {
    AnsiString s = std::to_string(value);
    // The size is compared as an int so that a negative minimum, which Format passes when no
    // precision was given, means no padding.
    if (static_cast<int>(s.size()) < minDigits) s.insert(0, minDigits - s.size(), '0');
    return s;
}

// The integer digits of d (at least one), grouped by three with `separator` when it is not NUL.
AnsiString IntegerText(const Decimal& d, char separator) {
    AnsiString s;
    // A value below 1 has exponent 0 or less, yet one digit is still written; its index then comes
    // out negative and DigitAt supplies '0'.
    int count = std::max(d.exponent, 1);
    for (int i = 0; i < count; ++i) {
        s += d.DigitAt(i - (count - d.exponent));
        // Digits still to come decide the grouping, so the groups line up from the units: in
        // 1234567 the separator follows the 1, with six left, and the 4, with three left.
        int left = count - 1 - i;
        if (separator != '\0' && left > 0 && left % 3 == 0) s += separator;
    }
    return s;
}

// Exactly `count` decimals of d.
AnsiString FractionText(const Decimal& d, int count) {
    AnsiString s;
    for (int i = 0; i < count; ++i)
        s += d.DigitAt(d.exponent + i);
    return s;
}

AnsiString ExponentText(int exponent, int minDigits, bool alwaysSign) {
    AnsiString s = "E";
    if (exponent < 0)
        s += '-';
    else if (alwaysSign)
        s += '+';
    // The exponent is padded to at most four digits, whatever the caller asks; a longer one is
    // never cut.
    s += ZeroPadded(static_cast<std::uint64_t>(exponent < 0 ? -exponent : exponent),
                    std::clamp(minDigits, 0, 4));
    return s;
}

// Places the currency symbol (S) and the number (N) by the settings' positive or negative form.
AnsiString ApplyCurrencyForm(const AnsiString& number, bool negative, const TFormatSettings& fs) {
    static const char* const positiveForms[] = {"SN", "NS", "S N", "N S"};
    static const char* const negativeForms[] = {"(SN)", "-SN",  "S-N",   "SN-",  "(NS)", "-NS",
                                                "N-S",  "NS-",  "-N S",  "-S N", "N S-", "S N-",
                                                "S -N", "N- S", "(S N)", "(N S)"};
    // A setting beyond the end of its table picks the last form.
    const char* form = negative ? negativeForms[std::min<int>(fs.NegCurrFormat, 15)]
                                : positiveForms[std::min<int>(fs.CurrencyFormat, 3)];
    AnsiString s;
    for (const char* p = form; *p; ++p) {
        if (*p == 'S')
            s += fs.CurrencyString;
        else if (*p == 'N')
            s += number;
        else
            s += *p;
    }
    return s;
}

constexpr int kMaxFloatPrecision = 18;

// Upper bound for a requested precision: 18 for a double, 19 for a Currency, whose meaningful
// digit count is larger than the constant.
int MaxPrecision(const Number& n) {
    return std::max(n.meaningfulDigits, kMaxFloatPrecision);
}

// The value every form starts from: its exact digits reduced to the meaningful ones, so that a double
// rounds the same way whichever form writes it (1.005 is 1.005, not 1.00499999999999989...).
Decimal Meaningful(const Number& n) {
    Decimal d = n.exact;
    d.RoundSignificant(n.meaningfulDigits);
    return d;
}

AnsiString SpecialText(const Number& n) {
    if (n.isNaN) return "NAN";
    return n.exact.negative ? "-INF" : "INF";
}

// Shortest of the forms: no trailing zeros, no grouping and no plus sign on the exponent.
// `expDigits` matters just when the scientific layout is chosen.
AnsiString GeneralText(const Number& n, int precision, int expDigits, const TFormatSettings& fs) {
    if (n.isNaN || n.isInfinite) return SpecialText(n);
    precision = std::clamp(precision, 1, MaxPrecision(n));
    Decimal d = Meaningful(n);
    d.RoundSignificant(precision);
    // Zero has no first digit, so it has to leave before the scientific branch reads digits[0].
    if (d.IsZero()) return "0";
    AnsiString s = d.negative ? "-" : "";
    // With precision 15, 1e14 has exponent 15 and is written out in full, while 1e15 has exponent
    // 16 and becomes "1E15". At the small end 0.00001 has exponent -4 and stays plain, but
    // 0.000001 becomes "1E-6".
    if (d.exponent > precision || d.exponent < -4) {
        s += d.digits[0];
        if (d.digits.size() > 1) {
            s += fs.DecimalSeparator;
            s += d.digits.substr(1);
        }
        s += ExponentText(d.exponent - 1, expDigits, false);
        return s;
    }
    s += IntegerText(d, '\0');
    // Stored digits beyond the integer part. 12.5 has 3 digits and exponent 2, hence one decimal;
    // 1200 is stored as "12" with exponent 4, gives -2 and gets no separator.
    int decimals = static_cast<int>(d.digits.size()) - d.exponent;
    if (decimals > 0) {
        s += fs.DecimalSeparator;
        s += FractionText(d, decimals);
    }
    return s;
}

// Writes exactly `precision` digits, filling up with zeros, and a sign on the exponent in each
// case: 1234.5 with precision 3 and 3 exponent digits gives "1.23E+003".
AnsiString ExponentFormText(const Number& n, int precision, int expDigits, const TFormatSettings& fs) {
    if (n.isNaN || n.isInfinite) return SpecialText(n);
    precision = std::clamp(precision, 1, MaxPrecision(n));
    Decimal d = Meaningful(n);
    d.RoundSignificant(precision);
    AnsiString s = d.negative ? "-" : "";
    s += d.DigitAt(0);
    if (precision > 1) {
        s += fs.DecimalSeparator;
        for (int i = 1; i < precision; ++i)
            s += d.DigitAt(i);
    }
    // Zero is stored with exponent 0, which would print as -1 after the shift by one, so it gets 0
    // directly.
    s += ExponentText(d.IsZero() ? 0 : d.exponent - 1, expDigits, true);
    return s;
}

// Fixed, number and currency forms: the value reduced to its meaningful digits, then rounded once, to
// `decimals` or to `precision` significant digits, whichever keeps fewer. More integer digits than
// `precision` falls back to the general form.
AnsiString FixedText(const Number& n, TFloatFormat format, int precision, int decimals,
                     const TFormatSettings& fs) {
    if (n.isNaN || n.isInfinite) return SpecialText(n);
    precision = std::clamp(precision, 1, MaxPrecision(n));
    decimals = std::clamp(decimals, 0, kMaxFloatPrecision);
    Decimal d = Meaningful(n);
    // Taking the smaller count rounds once; rounding to the precision and then to the decimals
    // could push a value up twice.
    d.RoundAt(std::min(precision, d.exponent + decimals));
    // Tested after the rounding, because a carry can add an integer digit.
    if (d.exponent > precision) return GeneralText(n, precision, 0, fs);
    char separator = format == ffFixed ? '\0' : fs.ThousandSeparator;
    AnsiString s = IntegerText(d, separator);
    if (decimals > 0) {
        s += fs.DecimalSeparator;
        s += FractionText(d, decimals);
    }
    // The currency form places the minus itself, so the plain sign below must not be added first.
    if (format == ffCurrency) return ApplyCurrencyForm(s, d.negative, fs);
    return d.negative ? "-" + s : s;
}

// `digits` has two meanings: the minimum number of exponent digits for ffGeneral and ffExponent,
// and the number of decimals for the other formats.
AnsiString NumberText(const Number& n, TFloatFormat format, int precision, int digits,
                      const TFormatSettings& fs) {
    switch (format) {
    case ffGeneral:
        return GeneralText(n, precision, digits, fs);
    case ffExponent:
        return ExponentFormText(n, precision, digits, fs);
    default:
        return FixedText(n, format, precision, digits, fs);
    }
}

// ---- Picture formats ----

// One ';' section of a picture format, analysed for its digit layout.
struct Picture {
    // A view into the caller's format string, which has to outlive the Picture.
    std::string_view text;
    int intPlaces = 0;     // '0' and '#' before the decimal point
    int minIntDigits = 0;  // integer places from the first '0' on
    int fracPlaces = 0;    // '0' and '#' after the decimal point
    int minFracDigits = 0; // fraction places up to the last '0'
    bool hasPoint = false;
    bool thousands = false;
    bool scientific = false;
};

// Returns one to three sections in the order positive, negative, zero. A ';' inside quotes does
// not split, and after two splits a further ';' stays in the third section as text.
std::vector<std::string_view> SplitSections(std::string_view fmt) {
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        char ch = fmt[i];
        if (quote) {
            if (ch == quote) quote = 0;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == ';' && sections.size() < 2) {
            sections.push_back(fmt.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(fmt.substr(start));
    return sections;
}

// An E counts as an exponent mark when a sign follows directly; otherwise it is literal text. The
// analysis and the rendering both use this test, so they agree on where the exponent starts.
bool IsExponentMark(std::string_view s, std::size_t i) {
    return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

// Counts the digit places ahead of rendering, because rounding and padding need the totals.
// RenderPicture walks the same text again and must skip quotes in the same way, or places and
// digits would drift apart.
Picture AnalysePicture(std::string_view text) {
    Picture p;
    p.text = text;
    int firstZero = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == '"' || ch == '\'') {
            std::size_t close = text.find(ch, i + 1);
            i = close == std::string_view::npos ? text.size() : close;
        } else if (ch == '0' || ch == '#') {
            if (p.hasPoint) {
                ++p.fracPlaces;
                // The count so far becomes the minimum, so a later '0' also makes earlier '#'
                // places compulsory: "0.0#" has two places and a minimum of one, "0.#0" a minimum
                // of two.
                if (ch == '0') p.minFracDigits = p.fracPlaces;
            } else {
                if (ch == '0' && firstZero < 0) firstZero = p.intPlaces;
                ++p.intPlaces;
            }
        } else if (ch == '.') {
            p.hasPoint = true;
        } else if (ch == ',') {
            // One comma anywhere before the point switches on grouping for the whole integer part;
            // its position has no effect.
            if (!p.hasPoint) p.thousands = true;
        } else if (IsExponentMark(text, i)) {
            p.scientific = true;
            break;
        }
    }
    // Places from the first '0' to the point are always filled. "#,##0" has 4 places with the
    // first '0' at index 3, so the minimum is 1; "0##" has a minimum of 3.
    if (firstZero >= 0) p.minIntDigits = p.intPlaces - firstZero;
    return p;
}

// The digits of the value laid out for a picture: integer digits and exactly fracPlaces decimals.
struct PictureDigits {
    std::string integer;
    std::string fraction;
    int exponent = 0;
    bool zero = true;
};

PictureDigits LayOut(const Number& n, const Picture& p) {
    PictureDigits out;
    Decimal d = Meaningful(n);
    if (p.scientific) {
        // The picture's places are the significant digits to keep, and at least one digit is kept
        // even when it has none.
        d.RoundSignificant(std::max(p.intPlaces + p.fracPlaces, 1));
        if (!d.IsZero()) {
            // Shifts the value so that its leading digits fill the integer places. 1234.5 in
            // "0.00E+00" is rounded to 0.123 x 10^4, so the exponent is 4 - 1 = 3 and the result
            // "1.23E+03". Doing this after rounding picks up a carry: 9.999 becomes "1.00E+01".
            out.exponent = d.exponent - p.intPlaces;
            d.exponent = p.intPlaces;
        }
    } else {
        d.RoundDecimals(p.fracPlaces);
    }
    out.zero = d.IsZero();
    // Adds nothing for a value below 1, so "#.##" writes 0.5 without a leading zero, while the
    // minimum below restores it for "0.##".
    for (int i = 0; i < d.exponent; ++i)
        out.integer += d.DigitAt(i);
    if (static_cast<int>(out.integer.size()) < p.minIntDigits)
        out.integer.insert(0, p.minIntDigits - out.integer.size(), '0');
    out.fraction = FractionText(d, p.fracPlaces);
    // Optional places lose their trailing zeros: 1.5 in "0.0##" starts as "500" and ends as "5".
    while (static_cast<int>(out.fraction.size()) > p.minFracDigits && out.fraction.back() == '0')
        out.fraction.pop_back();
    return out;
}

// Walks the picture and fills its places from the prepared digits. Quoted text and other
// characters are copied, so a section without digit places or a point writes just its literal
// text.
AnsiString RenderPicture(const Picture& p, const PictureDigits& digits, bool minus,
                         const TFormatSettings& fs) {
    AnsiString s = minus ? "-" : "";
    const std::string& intDigits = digits.integer;
    const int intCount = static_cast<int>(intDigits.size());
    char separator = p.thousands ? fs.ThousandSeparator : '\0';
    // The separator follows a digit whose distance from the units is a multiple of three. That
    // keeps the grouping right even when the number has more digits than the picture has places.
    auto emitIntDigit = [&](int position) { // position counted from the units digit
        s += intDigits[intCount - 1 - position];
        if (separator != '\0' && position > 0 && position % 3 == 0) s += separator;
    };
    auto emitLeadingDigits = [&](int fromPosition) {
        for (int pos = intCount - 1; pos >= fromPosition; --pos)
            emitIntDigit(pos);
    };
    std::string_view text = p.text;
    int intPlace = 0;
    int fracPlace = 0;
    bool afterPoint = false;
    bool afterExponent = false; // everything after the exponent digits is literal text
    for (std::size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == '"' || ch == '\'') {
            std::size_t close = text.find(ch, i + 1);
            std::size_t end = close == std::string_view::npos ? text.size() : close;
            s.append(text.substr(i + 1, end - i - 1));
            i = end;
        } else if (afterExponent) {
            s += ch;
        } else if (ch == '0' || ch == '#') {
            if (afterPoint) {
                if (fracPlace < static_cast<int>(digits.fraction.size())) s += digits.fraction[fracPlace];
                ++fracPlace;
            } else {
                int position = p.intPlaces - 1 - intPlace;
                // The first place also writes the digits the picture has no room for: 12345 in
                // "0-00" starts with "12", then fills the three places, giving "123-45".
                if (intPlace == 0) emitLeadingDigits(p.intPlaces);
                // A position past the number's digits belongs to an unused '#' and writes nothing;
                // '0' places always have a digit because LayOut padded the integer part.
                if (position < intCount) emitIntDigit(position);
                ++intPlace;
            }
        } else if (ch == '.') {
            if (afterPoint) continue;
            afterPoint = true;
            // With no integer place to trigger them, the integer digits are written before the
            // point: 12.5 in ".00" gives "12.50".
            if (p.intPlaces == 0) emitLeadingDigits(0);
            // The separator is dropped when no decimals survived the trimming, so 5 in "0.##"
            // gives "5".
            if (!digits.fraction.empty()) s += fs.DecimalSeparator;
        } else if (ch == ',') {
            // Commas have done their work in AnalysePicture, and the separators are written with
            // the digits.
            continue;
        } else if (p.scientific && IsExponentMark(text, i)) {
            bool plus = text[i + 1] == '+';
            std::size_t j = i + 2;
            // The zeros after the sign set the minimum number of exponent digits, so they are
            // counted and consumed, not copied.
            while (j < text.size() && text[j] == '0')
                ++j;
            int expDigits = static_cast<int>(j - (i + 2));
            int e = digits.exponent;
            s += ch;
            if (e < 0)
                s += '-';
            else if (plus)
                s += '+';
            s += ZeroPadded(static_cast<std::uint64_t>(e < 0 ? -e : e), std::min(expDigits, 4));
            i = j - 1;
            afterExponent = true;
        } else {
            s += ch;
        }
    }
    return s;
}

// Chooses the section by the sign of the value, lays the digits out for it and renders them. NaN,
// infinity and an empty format never reach the picture code.
AnsiString PictureText(std::string_view fmt, const Number& n, const TFormatSettings& fs) {
    if (n.isNaN || n.isInfinite) return SpecialText(n);
    if (fmt.empty()) return GeneralText(n, 15, 0, fs);
    std::vector<std::string_view> sections = SplitSections(fmt);
    auto sectionFor = [&](std::size_t index, bool& own) {
        // A missing or empty section falls back on the first one, and `own` tells the caller that
        // this happened.
        own = index < sections.size() && !sections[index].empty();
        return AnalysePicture(own ? sections[index] : sections[0]);
    };
    bool own = false;
    std::size_t index = n.exact.IsZero() ? 2 : n.exact.negative ? 1 : 0;
    Picture picture = sectionFor(index, own);
    // From 10^18 upwards a plain picture gives way to the general form; scientific pictures can
    // show such values.
    if (!picture.scientific && n.exact.exponent > 18) return GeneralText(n, 15, 0, fs);
    PictureDigits digits = LayOut(n, picture);
    if (digits.zero && index != 2) {
        // A value that rounds to zero is written with the zero section and without a minus sign.
        index = 2;
        picture = sectionFor(index, own);
        digits = LayOut(n, picture);
    }
    // A negative section of its own must show the sign itself: -1.5 in "0.00;(0.00)" gives
    // "(1.50)". When the first section stands in, the minus is added and "0.00" gives "-1.50".
    bool minus = index == 1 && !own;
    return RenderPicture(picture, digits, minus, fs);
}

// ---- Parsing ----

// The pieces of a number written as [sign] digits [separator digits] [E [sign] digits].
struct ParsedNumber {
    bool negative = false;
    std::string digits; // integer and fraction digits together
    int pointShift = 0; // value = digits x 10^(exponent - pointShift)
    long exponent = 0;
};

// Adds to `out`, so the caller must pass a fresh ParsedNumber. Blanks and control characters
// around the number are skipped, but thousand separators are refused.
bool ParseNumberText(const AnsiString& text, char decimalSeparator, ParsedNumber& out) {
    std::size_t i = 0, end = text.size();
    while (i < end && static_cast<unsigned char>(text[i]) <= ' ')
        ++i;
    while (end > i && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    if (i < end && (text[i] == '+' || text[i] == '-')) out.negative = text[i++] == '-';
    bool anyDigit = false;
    while (i < end && text[i] >= '0' && text[i] <= '9') {
        out.digits += text[i++];
        anyDigit = true;
    }
    if (i < end && text[i] == decimalSeparator) {
        ++i;
        while (i < end && text[i] >= '0' && text[i] <= '9') {
            out.digits += text[i++];
            // Counts the decimals and keeps the digits as one whole number: "12.50" becomes "1250"
            // with a shift of 2.
            ++out.pointShift;
            anyDigit = true;
        }
    }
    // One digit on either side of the separator is enough, so "5." and ".5" pass while a lone
    // separator or sign does not.
    if (!anyDigit) return false;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < end && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
        if (i >= end || text[i] < '0' || text[i] > '9') return false;
        while (i < end && text[i] >= '0' && text[i] <= '9') {
            // The exponent stops growing at six digits, which keeps it from overflowing; the rest
            // of its digits are still consumed.
            if (out.exponent < 100000) out.exponent = out.exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (expNegative) out.exponent = -out.exponent;
    }
    // Anything left over, such as a unit or a second separator, makes the text invalid.
    return i == end;
}

bool TextToDouble(const AnsiString& text, char decimalSeparator, double& value) {
    ParsedNumber parsed;
    if (!ParseNumberText(text, decimalSeparator, parsed)) return false;
    // Rebuilt without a decimal separator, so the one in the settings need not match what
    // std::from_chars expects: "12,5" read with ',' becomes "125e-1".
    std::string normal = parsed.digits + "e" + std::to_string(parsed.exponent - parsed.pointShift);
    double result = 0;
    auto res = std::from_chars(normal.data(), normal.data() + normal.size(), result);
    // This error code covers both ends of the range, so the decimal magnitude tells them apart:
    // "1e400" gives 401 and is refused, "1e-400" gives -399 and becomes zero.
    if (res.ec == std::errc::result_out_of_range) {
        // Too small to hold is zero; too large is not a value.
        std::size_t first = parsed.digits.find_first_not_of('0');
        if (first != std::string::npos) {
            long magnitude =
                static_cast<long>(parsed.digits.size() - first) + parsed.exponent - parsed.pointShift;
            if (magnitude > 0) return false;
        }
        result = 0;
    } else if (res.ec != std::errc() || res.ptr != normal.data() + normal.size()) {
        return false;
    }
    // Written just on success, so a failed parse leaves the caller's variable unchanged.
    value = parsed.negative ? -result : result;
    return true;
}

// Works on the decimal digits and never goes through a double, so amounts are read without binary
// rounding.
bool TextToCurrency(const AnsiString& text, char decimalSeparator, Currency& value) {
    ParsedNumber parsed;
    if (!ParseNumberText(text, decimalSeparator, parsed)) return false;
    std::string digits = parsed.digits;
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        value = Currency();
        return true;
    }
    digits.erase(0, first);
    // Scale to units of 1/10,000: shift = decimal places to move right.
    long shift = 4 + parsed.exponent - parsed.pointShift;
    // The sum is the digit count of the scaled amount. More than 19 digits cannot fit in 64 bits,
    // and refusing them here also bounds the zeros appended below.
    if (static_cast<long>(digits.size()) + shift > 19) return false;
    std::string kept;
    bool roundUp = false;
    if (shift >= 0) {
        kept = digits + std::string(shift, '0');
    } else {
        long keepCount = static_cast<long>(digits.size()) + shift;
        std::string tail;
        if (keepCount > 0) {
            kept = digits.substr(0, keepCount);
            tail = digits.substr(keepCount);
        } else {
            // The value is smaller than one unit. The zeros put its digits at their true distance,
            // so "0.000005" has the tail "05" and rounds to nothing.
            tail = std::string(-keepCount, '0') + digits;
        }
        // Half to even on the dropped digits.
        if (tail[0] > '5')
            roundUp = true;
        else if (tail[0] == '5') {
            bool beyond = tail.find_first_not_of('0', 1) != std::string::npos;
            int last = kept.empty() ? 0 : kept.back() - '0';
            // A tie goes to the even neighbour: "1.00025" stays at 1.0002 and "1.00035" becomes
            // 1.0004. Any nonzero digit after the 5 means it is no tie and rounds up.
            roundUp = beyond || (last % 2 == 1);
        }
    }
    // Nineteen digits can exceed the signed 64-bit range, so the sum is built wider and checked
    // afterwards.
    unsigned __int128 magnitude = 0;
    for (char ch : kept)
        magnitude = magnitude * 10 + static_cast<unsigned>(ch - '0');
    if (roundUp) ++magnitude;
    // The negative side reaches one unit further than the positive one.
    unsigned __int128 limit = parsed.negative ? static_cast<unsigned __int128>(INT64_MAX) + 1 : INT64_MAX;
    if (magnitude > limit) return false;
    __int128 signedValue =
        parsed.negative ? -static_cast<__int128>(magnitude) : static_cast<__int128>(magnitude);
    value = Currency::FromRaw(static_cast<std::int64_t>(signedValue));
    return true;
}

// ---- Format ----

class Formatter {
public:
    // Keeps references and a pointer, not copies, so the settings, the format string and the
    // argument list must live until Run returns.
    Formatter(const TFormatSettings& fs, const AnsiString& fmt, std::initializer_list<TFormatArg> args)
        : fFs(fs), fFmt(fmt), fArgs(args.begin()), fCount(args.size()) {}

    AnsiString Run() {
        AnsiString out;
        const std::size_t n = fFmt.size();
        std::size_t i = 0;
        while (i < n) {
            std::size_t pct = fFmt.find('%', i);
            if (pct == AnsiString::npos) {
                out.append(fFmt, i, AnsiString::npos);
                break;
            }
            out.append(fFmt, i, pct - i);
            i = pct + 1;
            // "%%" stands for one percent sign and uses up no argument. A '%' at the very end goes
            // on to Directive, which throws.
            if (i < n && fFmt[i] == '%') {
                out += '%';
                ++i;
                continue;
            }
            // Directive moves `i` past its type letter, so the loop goes on with the text behind
            // it.
            out += Directive(i);
        }
        return out;
    }

private:
    [[noreturn]] void Invalid() const {
        throw EConvertError("Format '" + fFmt + "' invalid or incompatible with argument");
    }
    [[noreturn]] void Missing() const { throw EConvertError("No argument for format '" + fFmt + "'"); }

    const TFormatArg& Next() {
        // The one place where the argument index is checked, including an index set by an "n:"
        // prefix.
        if (fNext >= fCount) Missing();
        return fArgs[fNext++];
    }

    // Lies far outside the limits ReadCount puts on a count, so it cannot be mistaken for a real
    // one, not even a negative one from "*".
    static constexpr long kAbsent = std::numeric_limits<long>::min();

    // A number written in the format or "*" taken from the arguments; kAbsent when there is none.
    long ReadCount(std::size_t& i) {
        if (i < fFmt.size() && fFmt[i] == '*') {
            ++i;
            // A "*" takes its argument before the value does, so "%*.*f" reads width, precision
            // and value in that order.
            const TFormatArg& a = Next();
            if (a.GetKind() == TFormatArg::Kind::Signed)
                return static_cast<long>(std::clamp<std::int64_t>(a.AsSigned(), -1000000, 1000000));
            if (a.GetKind() == TFormatArg::Kind::Unsigned)
                return static_cast<long>(std::min<std::uint64_t>(a.AsUnsigned(), 1000000));
            Invalid();
        }
        if (i >= fFmt.size() || fFmt[i] < '0' || fFmt[i] > '9') return kAbsent;
        long v = 0;
        while (i < fFmt.size() && fFmt[i] >= '0' && fFmt[i] <= '9') {
            // Capping at each step keeps a long run of digits from overflowing.
            v = std::min(v * 10 + (fFmt[i] - '0'), 1000000L);
            ++i;
        }
        return v;
    }

    // One conversion after its '%': [index ":"] ["-"] [width] ["." precision] type.
    AnsiString Directive(std::size_t& i) {
        // The first number may be an index or a width; just a ':' after it shows which.
        long width = ReadCount(i);
        if (i < fFmt.size() && fFmt[i] == ':') {
            ++i;
            if (width < 0) Invalid();
            // The index moves the shared position, so later directives continue from there: in
            // "%1:s %s" the second one takes argument 2.
            fNext = static_cast<std::size_t>(width);
            width = kAbsent;
        }
        bool left = false;
        // If the first number was already the width, there is neither a '-' nor another number to
        // look for.
        if (width == kAbsent) {
            if (i < fFmt.size() && fFmt[i] == '-') {
                left = true;
                ++i;
            }
            width = ReadCount(i);
        }
        if (width == kAbsent) {
            width = 0;
        } else if (width < 0) { // a negative width from "*" justifies left
            left = true;
            width = -width;
        }
        long precision = -1;
        if (i < fFmt.size() && fFmt[i] == '.') {
            ++i;
            // Here -1 means no precision, which also covers a '.' without a number and a negative
            // value from "*".
            precision = std::max(ReadCount(i), -1L);
        }
        if (i >= fFmt.size()) Invalid();
        char type = fFmt[i++];
        if (type >= 'a' && type <= 'z') type = static_cast<char>(type - 'a' + 'A');
        AnsiString text = Convert(type, precision);
        // The width is a minimum, so longer text is never cut.
        long pad = width - static_cast<long>(text.size());
        if (pad > 0) {
            if (left)
                text.append(pad, ' ');
            else
                text.insert(0, pad, ' ');
        }
        return text;
    }

    // Integer arguments are not converted for the floating-point types; they raise the same error
    // as text would.
    Number FloatArgument(const TFormatArg& a) const {
        switch (a.GetKind()) {
        case TFormatArg::Kind::Double:
            return NumberFromDouble(a.AsDouble());
        case TFormatArg::Kind::LongDouble:
            return NumberFromLongDouble(a.AsLongDouble());
        case TFormatArg::Kind::Money:
            return NumberFromCurrency(a.AsCurrency());
        default:
            Invalid();
        }
    }

    // Takes the next argument and checks its kind against the type letter, throwing on a mismatch.
    // Each type gives its own meaning to a precision of -1.
    AnsiString Convert(char type, long precision) {
        using Kind = TFormatArg::Kind;
        const TFormatArg& a = Next();
        switch (type) {
        case 'D': {
            if (a.GetKind() != Kind::Signed && a.GetKind() != Kind::Unsigned) Invalid();
            bool negative = a.GetKind() == Kind::Signed && a.AsSigned() < 0;
            // The negation is done unsigned so that the lowest 64-bit value keeps its correct
            // magnitude.
            std::uint64_t mag = a.GetKind() == Kind::Unsigned ? a.AsUnsigned()
                                : negative                    ? 0 - static_cast<std::uint64_t>(a.AsSigned())
                                                              : static_cast<std::uint64_t>(a.AsSigned());
            return (negative ? "-" : "") + ZeroPadded(mag, static_cast<int>(precision));
        }
        case 'U':
        case 'X': {
            std::uint64_t bits = 0;
            if (a.GetKind() == Kind::Signed) {
                bits = static_cast<std::uint64_t>(a.AsSigned());
                // Without the mask a 32-bit -1 would show its sign extension; with it, %x gives
                // FFFFFFFF.
                if (!a.IsWide()) bits &= 0xFFFFFFFFu; // a negative 32-bit value reads as its 32-bit pattern
            } else if (a.GetKind() == Kind::Unsigned) {
                bits = a.AsUnsigned();
            } else {
                Invalid();
            }
            if (type == 'U') return ZeroPadded(bits, static_cast<int>(precision));
            return HexText(bits, static_cast<int>(precision));
        }
        case 'E':
            return ExponentFormText(FloatArgument(a), precision < 0 ? 15 : static_cast<int>(precision), 3,
                                    fFs);
        case 'F':
        case 'N':
        case 'M': {
            TFloatFormat ff = type == 'F' ? ffFixed : type == 'N' ? ffNumber : ffCurrency;
            int decimals = precision >= 0 ? static_cast<int>(precision)
                           : type == 'M'  ? fFs.CurrencyDecimals
                                          : 2;
            // Every digit the argument holds counts: a Currency keeps all 19 of its exact value.
            const Number value = FloatArgument(a);
            return FixedText(value, ff, MaxPrecision(value), decimals, fFs);
        }
        case 'G':
            return GeneralText(FloatArgument(a), precision < 0 ? 15 : static_cast<int>(precision), 0, fFs);
        case 'P': {
            if (a.GetKind() != Kind::Pointer) Invalid();
            // Padded to the full pointer width, two hex digits a byte, so 16 digits where pointers
            // have 8 bytes.
            return HexText(reinterpret_cast<std::uintptr_t>(a.AsPointer()),
                           static_cast<int>(sizeof(void*) * 2));
        }
        case 'S': {
            AnsiString s;
            if (a.GetKind() == Kind::Text)
                s = AnsiString(a.AsText());
            else if (a.GetKind() == Kind::Char)
                s = AnsiString(1, a.AsChar());
            else
                Invalid();
            // For text the precision is a maximum length: "%.3s" with "abcdef" gives "abc".
            if (precision >= 0 && static_cast<std::size_t>(precision) < s.size()) s.resize(precision);
            return s;
        }
        default:
            Invalid();
        }
    }

    static AnsiString HexText(std::uint64_t value, int minDigits) {
        // A 64-bit value needs at most 16 hex digits; std::to_chars writes no terminator, so the
        // string is built from the end pointer it returns.
        char buf[17];
        auto res = std::to_chars(buf, buf + sizeof buf, value, 16);
        AnsiString s(buf, res.ptr);
        for (char& ch : s) {
            if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
        }
        if (static_cast<int>(s.size()) < minDigits) s.insert(0, minDigits - s.size(), '0');
        return s;
    }

    // Borrowed from the caller, like the two members below.
    const TFormatSettings& fFs;
    const AnsiString& fFmt;
    const TFormatArg* fArgs;
    std::size_t fCount;
    // Index of the next argument to use, advanced by Next and reset by an "n:" prefix.
    std::size_t fNext = 0;
};

} // namespace


AnsiString Format(const AnsiString& fmt, std::initializer_list<TFormatArg> args) {
    return Format(FormatSettings(), fmt, args);
}

AnsiString Format(const TFormatSettings& settings, const AnsiString& fmt,
                  std::initializer_list<TFormatArg> args) {
    return Formatter(settings, fmt, args).Run();
}

AnsiString FloatToStr(double value) {
    return FloatToStr(value, FormatSettings());
}

AnsiString FloatToStr(double value, const TFormatSettings& settings) {
    // Fifteen digits hide binary noise, so 0.1 + 0.2 is written as 0.3; the text may therefore not
    // read back as exactly the same double.
    return GeneralText(NumberFromDouble(value), 15, 0, settings);
}

AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    return FloatToStrF(value, format, precision, digits, FormatSettings());
}

AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& settings) {
    return NumberText(NumberFromDouble(value), format, precision, digits, settings);
}

double StrToFloat(const AnsiString& text) {
    return StrToFloat(text, FormatSettings());
}

double StrToFloat(const AnsiString& text, const TFormatSettings& settings) {
    double value = 0;
    if (!TextToDouble(text, settings.DecimalSeparator, value))
        throw EConvertError("'" + text + "' is not a valid floating point value");
    return value;
}

bool TryStrToFloat(const AnsiString& text, double& value) {
    return TryStrToFloat(text, value, FormatSettings());
}

bool TryStrToFloat(const AnsiString& text, double& value, const TFormatSettings& settings) {
    // On failure `value` keeps what the caller had in it.
    return TextToDouble(text, settings.DecimalSeparator, value);
}

double StrToFloatDef(const AnsiString& text, double defaultValue) {
    return StrToFloatDef(text, defaultValue, FormatSettings());
}

double StrToFloatDef(const AnsiString& text, double defaultValue, const TFormatSettings& settings) {
    double value = 0;
    return TextToDouble(text, settings.DecimalSeparator, value) ? value : defaultValue;
}

AnsiString FormatFloat(const AnsiString& fmt, double value) {
    return FormatFloat(fmt, value, FormatSettings());
}

AnsiString FormatFloat(const AnsiString& fmt, double value, const TFormatSettings& settings) {
    return PictureText(fmt, NumberFromDouble(value), settings);
}

AnsiString FormatCurr(const AnsiString& fmt, Currency value) {
    return FormatCurr(fmt, value, FormatSettings());
}

AnsiString FormatCurr(const AnsiString& fmt, Currency value, const TFormatSettings& settings) {
    return PictureText(fmt, NumberFromCurrency(value), settings);
}

AnsiString CurrToStr(Currency value) {
    return CurrToStr(value, FormatSettings());
}

AnsiString CurrToStr(Currency value, const TFormatSettings& settings) {
    // Nineteen digits show an amount completely, down to its four decimals.
    return GeneralText(NumberFromCurrency(value), 19, 0, settings);
}

AnsiString CurrToStrF(Currency value, TFloatFormat format, int digits) {
    return CurrToStrF(value, format, digits, FormatSettings());
}

AnsiString CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& settings) {
    // The precision is fixed at 19, which an amount cannot exceed, so the fixed forms never fall
    // back to the general form here.
    return NumberText(NumberFromCurrency(value), format, 19, digits, settings);
}

Currency StrToCurr(const AnsiString& text) {
    return StrToCurr(text, FormatSettings());
}

Currency StrToCurr(const AnsiString& text, const TFormatSettings& settings) {
    Currency value;
    if (!TextToCurrency(text, settings.DecimalSeparator, value))
        throw EConvertError("'" + text + "' is not a valid floating point value");
    return value;
}

bool TryStrToCurr(const AnsiString& text, Currency& value) {
    return TryStrToCurr(text, value, FormatSettings());
}

bool TryStrToCurr(const AnsiString& text, Currency& value, const TFormatSettings& settings) {
    return TextToCurrency(text, settings.DecimalSeparator, value);
}

Currency StrToCurrDef(const AnsiString& text, Currency defaultValue) {
    return StrToCurrDef(text, defaultValue, FormatSettings());
}

Currency StrToCurrDef(const AnsiString& text, Currency defaultValue, const TFormatSettings& settings) {
    Currency value;
    return TextToCurrency(text, settings.DecimalSeparator, value) ? value : defaultValue;
}

bool TryTextToMoney(const AnsiString& text, Currency& value) {
    return TryTextToMoney(text, value, FormatSettings());
}

// Accepts what people write for money: a minus and the currency symbol in either order, and
// grouped thousands. It strips these, checks the grouping and leaves the conversion to
// TextToCurrency, so "-1,234.5" with ',' and '.' as separators becomes "-1234.5".
bool TryTextToMoney(const AnsiString& text, Currency& value, const TFormatSettings& settings) {
    auto digitsOnly = [](const AnsiString& s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const AnsiString& symbol = settings.CurrencyString;
    AnsiString s = text;
    bool negative = false;
    // Two passes allow both orders. With '$' as symbol, "-$5" is done in the first pass, while
    // "$-5" loses the symbol in the first and the minus in the second.
    for (int pass = 0; pass < 2; ++pass) {
        if (!s.empty() && s[0] == '-' && !negative) {
            negative = true;
            s = TrimLeft(s.substr(1));
        }
        if (!symbol.empty() && s.compare(0, symbol.size(), symbol) == 0) s = TrimLeft(s.substr(symbol.size()));
    }
    const std::size_t point = s.find(settings.DecimalSeparator);
    const AnsiString whole = point == AnsiString::npos ? s : s.substr(0, point);
    const AnsiString decimals = point == AnsiString::npos ? AnsiString() : s.substr(point + 1);
    // A separator must be followed by one to four digits, so more decimals are refused here, not
    // rounded as StrToCurr does.
    if (point != AnsiString::npos && (!digitsOnly(decimals) || decimals.size() > 4)) return false;
    if (whole.empty() && decimals.empty()) return false;
    AnsiString digits;
    if (!whole.empty()) {
        // Groups split at the thousand separator: the first of one to three digits, every other of three.
        std::vector<AnsiString> groups;
        std::size_t from = 0;
        for (std::size_t at; (at = whole.find(settings.ThousandSeparator, from)) != AnsiString::npos; from = at + 1)
            groups.push_back(whole.substr(from, at - from));
        groups.push_back(whole.substr(from));
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const AnsiString& g = groups[i];
            // Also refuses an empty group, which two separators in a row or one at either end
            // would leave.
            if (!digitsOnly(g)) return false;
            // The size rule applies once a separator was found: "1234" is fine as a single group,
            // "1,23" and "1234,567" are not.
            if (groups.size() > 1 && (i == 0 ? g.size() > 3 : g.size() != 3)) return false;
            digits += g;
        }
    }
    // The plain number left is read as money, which refuses an amount outside the money range.
    AnsiString plain = negative ? "-" : "";
    // Text such as ".5" has no whole part and gets a zero in its place.
    plain += digits.empty() ? AnsiString("0") : digits;
    if (!decimals.empty()) plain += settings.DecimalSeparator + decimals;
    return TextToCurrency(plain, settings.DecimalSeparator, value);
}
