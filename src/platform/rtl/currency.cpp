#include "platform/rtl/currency.h"

#include <cmath>

#include "platform/rtl/exceptions.h"

namespace {

using Int128 = __int128;

[[noreturn]] void RaiseOverflow() {
    throw EOverflow("Floating point overflow");
}
[[noreturn]] void RaiseZeroDivide() {
    throw EZeroDivide("Floating point division by zero");
}

std::int64_t Checked(Int128 v) {
    if (v < INT64_MIN || v > INT64_MAX) RaiseOverflow();
    return static_cast<std::int64_t>(v);
}

// n / d rounded to the nearest integer, ties to even (d != 0).
Int128 DivHalfEven(Int128 n, Int128 d) {
    if (d < 0) {
        n = -n;
        d = -d;
    }
    Int128 q = n / d;
    Int128 r = n % d; // same sign as n
    Int128 twice = (r < 0 ? -r : r) * 2;
    if (twice > d || (twice == d && (q & 1) != 0)) q += (n < 0) ? -1 : 1;
    return q;
}

// n / d rounded to the nearest integer, ties away from zero (d != 0).
Int128 DivHalfAway(Int128 n, Int128 d) {
    if (d < 0) {
        n = -n;
        d = -d;
    }
    Int128 q = n / d;
    Int128 r = n % d;
    if ((r < 0 ? -r : r) * 2 >= d) q += (n < 0) ? -1 : 1;
    return q;
}

std::int64_t StepFor(int decimals) {
    static constexpr std::int64_t steps[] = {10000, 1000, 100, 10, 1};
    if (decimals < 0 || decimals > 4) throw ERangeError("Currency decimals must be 0 to 4");
    return steps[decimals];
}

} // namespace

Currency::Currency(long units) : Currency(static_cast<long long>(units)) {}

Currency::Currency(long long units) : fRaw(Checked(static_cast<Int128>(units) * kScale)) {}

Currency Currency::FromDouble(double value) {
    if (std::isnan(value)) throw EInvalidOperation("Invalid floating point operation");
    // The product is taken in extended precision and rounded to an integer in the current rounding
    // mode (to nearest, ties to even), which is how the platform stores a floating value as money. rint
    // rounds as nearbyint does but leaves the floating-point environment alone, which makes it many times
    // faster (totals convert every row).
    long double scaled = static_cast<long double>(value) * 10000.0L;
    if (!(scaled >= -9223372036854775808.0L && scaled < 9223372036854775808.0L)) RaiseOverflow();
    long double rounded = std::rint(scaled);
    if (rounded >= 9223372036854775808.0L) RaiseOverflow();
    return FromRaw(static_cast<std::int64_t>(rounded));
}

double Currency::ToDouble() const {
    return static_cast<double>(static_cast<long double>(fRaw) / 10000.0L);
}

std::int64_t Currency::Round() const {
    return static_cast<std::int64_t>(DivHalfEven(fRaw, kScale));
}

// The two roundings to a number of decimals divide in 64 bits (the step is at most 10,000, so the
// remainder and its double stay small); only the rounded quotient times the step can leave the range.
Currency Currency::RoundHalfEven(int decimals) const {
    const std::int64_t step = StepFor(decimals);
    std::int64_t q = fRaw / step;
    const std::int64_t r = fRaw % step;
    const std::int64_t twice = (r < 0 ? -r : r) * 2;
    if (twice > step || (twice == step && (q & 1) != 0)) q += fRaw < 0 ? -1 : 1;
    return FromRaw(Checked(static_cast<Int128>(q) * step));
}

Currency Currency::RoundHalfAway(int decimals) const {
    const std::int64_t step = StepFor(decimals);
    std::int64_t q = fRaw / step;
    const std::int64_t r = fRaw % step;
    if ((r < 0 ? -r : r) * 2 >= step) q += fRaw < 0 ? -1 : 1;
    return FromRaw(Checked(static_cast<Int128>(q) * step));
}

Currency Currency::Truncate(int decimals) const {
    std::int64_t step = StepFor(decimals);
    return FromRaw(fRaw / step * step);
}

Currency Currency::Abs() const {
    return fRaw < 0 ? -*this : *this;
}

Currency Currency::operator-() const {
    return FromRaw(Checked(-static_cast<Int128>(fRaw)));
}

Currency& Currency::operator+=(Currency other) {
    fRaw = Checked(static_cast<Int128>(fRaw) + other.fRaw);
    return *this;
}

Currency& Currency::operator-=(Currency other) {
    fRaw = Checked(static_cast<Int128>(fRaw) - other.fRaw);
    return *this;
}

Currency& Currency::operator*=(Currency other) {
    fRaw = Checked(DivHalfEven(static_cast<Int128>(fRaw) * other.fRaw, kScale));
    return *this;
}

Currency& Currency::operator/=(Currency other) {
    if (other.fRaw == 0) RaiseZeroDivide();
    fRaw = Checked(DivHalfEven(static_cast<Int128>(fRaw) * kScale, other.fRaw));
    return *this;
}

Currency& Currency::operator*=(std::int64_t factor) {
    fRaw = Checked(static_cast<Int128>(fRaw) * factor);
    return *this;
}

Currency& Currency::operator/=(std::int64_t divisor) {
    if (divisor == 0) RaiseZeroDivide();
    fRaw = Checked(DivHalfEven(fRaw, divisor));
    return *this;
}

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    Int128 q = DivHalfAway(static_cast<Int128>(a) * b, c);
    if (q < INT32_MIN || q > INT32_MAX) return -1;
    return static_cast<int>(q);
}
