// Money truncation, display and parsing, and the fee rules.

#include "foundation/fn_money.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/sysutils.h"

namespace {

using Int128 = __int128;

// A zero or negative n gives 1. The largest n used here is 30, and 10^30 still fits in 128 bits.
Int128 Pow10(int n) {
    Int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// The comparison runs in 128 bits before the narrowing cast, so a product too big for Int64 ends
// at MoneyMax or MoneyMin instead of wrapping to a wrong amount.
Currency ClampRaw(Int128 raw) {
    if (raw > MoneyMax.Raw()) return MoneyMax;
    if (raw < MoneyMin.Raw()) return MoneyMin;
    return Currency::FromRaw(static_cast<Int64>(raw));
}

} // namespace

Currency TruncHalfpenny(Currency amount) {
    return amount.Truncate(2);
}

Currency FloatToCurrency(double value) {
    if (!std::isfinite(value) || value == 0) return Currency();
    // The value as 15 significant digits: d.dddddddddddddde+X.
    char buf[40];
    // Printing rounds to 15 digits, which turns 1.56, held as 1.55999..., back into
    // 1.56000000000000e+00 before anything is truncated.
    std::snprintf(buf, sizeof buf, "%.14e", value);
    const bool negative = buf[0] == '-';
    const char* p = buf + (negative ? 1 : 0);
    Int128 mantissa = 0;
    // Only digits are taken, so the decimal point drops out and the mantissa becomes a 15-digit
    // integer. The loop stops on the 'e', from which the exponent is read.
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') mantissa = mantissa * 10 + (*p - '0');
    const int exponent = std::atoi(p + 1);
    // value = mantissa * 10^(exponent - 14); thousandths = mantissa * 10^(exponent - 11), truncated.
    const int shift = exponent - 11;
    Int128 thousandths;
    // For 1.56 the mantissa is 156000000000000 and shift is -11, giving 1560 thousandths. The caps
    // keep Pow10 within 128 bits without changing the result: above 20 the amount is far past the
    // money range anyway, and below -30 a 15-digit mantissa has long become 0.
    if (shift >= 0)
        thousandths = shift > 20 ? Pow10(20) * mantissa : mantissa * Pow10(shift);
    else
        thousandths = -shift > 30 ? 0 : mantissa / Pow10(-shift);
    const Int128 raw = thousandths * 10;
    // Truncation is repeated after the clamp because the raw values of MoneyMax and MoneyMin are
    // not themselves whole thousandths.
    return ClampRaw(negative ? -raw : raw).Truncate(3);
}

Currency TrimMoney(double value) {
    const double limit = MoneyMax.ToDouble();
    if (std::isnan(value)) return Currency();
    // Clamping first turns an infinity into the end of the range; passed straight to
    // FloatToCurrency it would become 0.
    return FloatToCurrency(std::clamp(value, -limit, limit));
}

AnsiString ValToMoney(Currency value, int digits) {
    const TFormatSettings& fs = FormatSettings();
    return CurrToStrF(value, ffCurrency, digits < 0 ? fs.CurrencyDecimals : digits, fs);
}

AnsiString ValToMoney(double value, int digits) {
    return ValToMoney(TrimMoney(value), digits);
}

AnsiString StrToMoney(const AnsiString& text) {
    return ValToMoney(NumToFloatDef(text, 0), -1);
}

AnsiString FormatNumber(Int64 value) {
    // The subtraction is unsigned because the lowest Int64 has no positive counterpart and
    // negating it as signed would overflow.
    const UInt64 magnitude = value < 0 ? UInt64(0) - static_cast<UInt64>(value) : static_cast<UInt64>(value);
    const AnsiString abs = IntToStr(static_cast<unsigned long long>(magnitude));
    const char sep = FormatSettings().ThousandSeparator;
    AnsiString out;
    for (std::size_t i = 0; i < abs.size(); ++i) {
        // A separator goes in wherever the digits still to come are a multiple of three: 1234567
        // gets one with 6 and one with 3 digits left. A zero separator character means no
        // grouping.
        if (i > 0 && (abs.size() - i) % 3 == 0 && sep) out += sep;
        out += abs[i];
    }
    return value < 0 ? "-" + out : out;
}

AnsiString DeformatNum(const AnsiString& text) {
    const TFormatSettings& fs = FormatSettings();
    AnsiString out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != fs.ThousandSeparator) out += c;
    if (!fs.CurrencyString.empty()) {
        const std::size_t p = out.find(fs.CurrencyString);
        if (p != AnsiString::npos) out.erase(p, fs.CurrencyString.size());
    }
    return out;
}

double NumToFloatDef(const AnsiString& text, double def) {
    if (text.empty()) return 0;
    double value = 0;
    return TryStrToFloat(DeformatNum(text), value) ? value : def;
}

Currency NumToMoneyDef(const AnsiString& text, Currency def) {
    if (text.empty()) return Currency();
    double value = 0;
    if (TryStrToFloat(DeformatNum(text), value)) return TrimMoney(value);
    // The default is trimmed like a typed amount, on its exact value: clamped to the money range,
    // then truncated toward zero to three decimals.
    const Int64 raw = std::clamp(def.Raw(), MoneyMin.Raw(), MoneyMax.Raw());
    // The remainder carries the sign of raw, so this truncates toward zero on both sides: -12345
    // becomes -12340.
    return Currency::FromRaw(raw - raw % 10);
}

Currency TheFee(Currency rate, int minutes) {
    // rate.Raw() * minutes / 60 in ten-thousandths; truncate at thousandths: divide by 600, scale by 10.
    const Int128 thousandths = static_cast<Int128>(rate.Raw()) * minutes / 600;
    return ClampRaw(thousandths * 10);
}

Currency HourRate(Currency fee, int minutes) {
    if (fee.Raw() == 0 || minutes == 0) return Currency();
    Int128 num = static_cast<Int128>(fee.Raw()) * 60;
    Int128 den = minutes;
    // The sign moves to the numerator so that den is positive in the rounding test below.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    Int128 q = num / den;
    const Int128 r = num % den;
    // Nearest ten-thousandth, ties to even.
    const Int128 twice = (r < 0 ? -r : r) * 2;
    // A raw fee of 1 over 40 minutes is 60 / 40 = 1.5; q is 1, odd, and goes to 2. Over 24 minutes
    // it is 2.5; q is 2, even, and stays.
    if (twice > den || (twice == den && (q % 2 != 0))) q += num < 0 ? -1 : 1;
    return ClampRaw(q);
}

int DurationFromFee(Currency rate, Currency fee) {
    if (rate.Raw() == 0 || fee.Raw() == 0) return 0;
    // minutes = fee * 60 / rate; (2 * fee * 60 + rate) / (2 * rate) truncated is value + 1/2 truncated.
    Int128 num = static_cast<Int128>(fee.Raw()) * 120 + rate.Raw();
    // Rounding makes up for the truncation in TheFee: a fee of 20.833 at 25.00 gives 25249600 /
    // 500000 = 50.49, so 50 minutes again.
    Int128 den = static_cast<Int128>(rate.Raw()) * 2;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const Int128 minutes = num / den;
    if (minutes > INT32_MAX) return INT32_MAX;
    if (minutes < INT32_MIN) return INT32_MIN;
    return static_cast<int>(minutes);
}
