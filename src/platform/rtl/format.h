#pragma once
// Number, money and printf-like text formatting with the platform's semantics, always driven by a
// TFormatSettings (the current FormatSettings() when none is passed).
//
// Rounding: decimal digits are rounded half away from zero. A double is first reduced to the 15
// significant digits it reliably holds (what FloatToStr shows) before it is rounded to a number of
// decimals, so FormatFloat("0.00", 1.005) gives "1.01", the value the user sees as 1.005. A long
// double keeps 18 digits and a Currency is formatted from its exact value.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>

#include "platform/rtl/currency.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/types.h"

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// One argument of Format. Built implicitly from integers, floating values, Currency, text, a single
// char (formatted by %s) and pointers (%p). bool is refused at compile time: the platform has no
// specifier for it.
class TFormatArg {
public:
    enum class Kind { Signed, Unsigned, Double, LongDouble, Money, Text, Char, Pointer };

    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) TFormatArg(T v) : fWide(sizeof(T) > 4) {
        if constexpr (std::is_signed_v<T>) {
            fKind = Kind::Signed;
            fValue.i = v;
        } else {
            fKind = Kind::Unsigned;
            fValue.u = v;
        }
    }
    TFormatArg(bool) = delete;
    TFormatArg(char c) : fKind(Kind::Char) { fValue.c = c; }
    TFormatArg(float v) : fKind(Kind::Double) { fValue.d = v; }
    TFormatArg(double v) : fKind(Kind::Double) { fValue.d = v; }
    TFormatArg(long double v) : fKind(Kind::LongDouble) { fValue.ld = v; }
    TFormatArg(Currency v) : fKind(Kind::Money) { fValue.i = v.Raw(); }
    TFormatArg(const char* s) : TFormatArg(std::string_view(s ? s : "")) {}
    TFormatArg(const AnsiString& s) : TFormatArg(std::string_view(s)) {}
    TFormatArg(std::string_view s) : fKind(Kind::Text) {
        fValue.text.data = s.data();
        fValue.text.size = s.size();
    }
    template <typename T>
    requires(!std::same_as<std::remove_cv_t<T>, char>) TFormatArg(T* p) : fKind(Kind::Pointer) {
        fValue.p = p;
    }

    Kind GetKind() const { return fKind; }
    bool IsWide() const { return fWide; }
    std::int64_t AsSigned() const { return fValue.i; }
    std::uint64_t AsUnsigned() const { return fValue.u; }
    double AsDouble() const { return fValue.d; }
    long double AsLongDouble() const { return fValue.ld; }
    Currency AsCurrency() const { return Currency::FromRaw(fValue.i); }
    std::string_view AsText() const { return {fValue.text.data, fValue.text.size}; }
    char AsChar() const { return fValue.c; }
    const void* AsPointer() const { return fValue.p; }

private:
    Kind fKind;
    bool fWide = false;
    union {
        std::int64_t i;
        std::uint64_t u;
        double d;
        long double ld;
        char c;
        const void* p;
        struct {
            const char* data;
            std::size_t size;
        } text;
    } fValue;
};

// printf-like formatting: "%" [index ":"] ["-"] [width] ["." precision] type, with type one of
// d u e f g n m p s x (either case; %x always writes upper-case hex), width and precision may be "*"
// (taken from the argument list) and "%%" writes "%". A missing or mismatched argument raises
// EConvertError.
AnsiString Format(const AnsiString& fmt, std::initializer_list<TFormatArg> args = {});
AnsiString Format(const TFormatSettings& settings, const AnsiString& fmt,
                  std::initializer_list<TFormatArg> args = {});

// Floating values as text. Precision counts significant digits (at most 18); Digits is the minimum
// exponent digits for ffGeneral/ffExponent and the number of decimals for ffFixed/ffNumber/ffCurrency.
AnsiString FloatToStr(double value);
AnsiString FloatToStr(double value, const TFormatSettings& settings);
AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits);
AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& settings);

// Text to double: optional blanks around, optional sign, digits with the settings' decimal separator,
// optional exponent. No thousand separators.
double StrToFloat(const AnsiString& text);
double StrToFloat(const AnsiString& text, const TFormatSettings& settings);
bool TryStrToFloat(const AnsiString& text, double& value);
bool TryStrToFloat(const AnsiString& text, double& value, const TFormatSettings& settings);
double StrToFloatDef(const AnsiString& text, double defaultValue);
double StrToFloatDef(const AnsiString& text, double defaultValue, const TFormatSettings& settings);

// Picture formats: up to three ';'-separated sections (positive; negative; zero) of "0" (digit), "#"
// (optional digit), "." (decimal point), "," (thousand separators), "E+00"/"E-00" (scientific) and
// quoted literals. An empty format gives the general form.
AnsiString FormatFloat(const AnsiString& fmt, double value);
AnsiString FormatFloat(const AnsiString& fmt, double value, const TFormatSettings& settings);
AnsiString FormatCurr(const AnsiString& fmt, Currency value);
AnsiString FormatCurr(const AnsiString& fmt, Currency value, const TFormatSettings& settings);

// Money as text, from its exact value.
AnsiString CurrToStr(Currency value);
AnsiString CurrToStr(Currency value, const TFormatSettings& settings);
AnsiString CurrToStrF(Currency value, TFloatFormat format, int digits);
AnsiString CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& settings);

// Text to money, parsed exactly as a decimal; digits past the fourth decimal round half to even.
Currency StrToCurr(const AnsiString& text);
Currency StrToCurr(const AnsiString& text, const TFormatSettings& settings);
bool TryStrToCurr(const AnsiString& text, Currency& value);
bool TryStrToCurr(const AnsiString& text, Currency& value, const TFormatSettings& settings);
Currency StrToCurrDef(const AnsiString& text, Currency defaultValue);
Currency StrToCurrDef(const AnsiString& text, Currency defaultValue, const TFormatSettings& settings);

// Money as a user types it: an optional minus sign and currency symbol (in either order), whole units
// whose thousand separators stand between groups of exactly three digits ("1,250.00", never "12,50"),
// and at most four decimals. False for anything else; blanks around are the caller's to trim.
bool TryTextToMoney(const AnsiString& text, Currency& value);
bool TryTextToMoney(const AnsiString& text, Currency& value, const TFormatSettings& settings);

inline Currency FloatToCurr(double value) {
    return Currency::FromDouble(value);
}
inline double CurrToFloat(Currency value) {
    return value.ToDouble();
}
