#pragma once
// Money as a fixed-point count of 1/10,000 units in a signed 64-bit integer. Arithmetic is exact where it
// can be and rounds to the nearest 1/10,000 (ties to even) where it cannot, the way the program's
// stored money behaves. There is no implicit conversion from double: a double becomes money only through
// FromDouble, which rounds deliberately.

#include <compare>
#include <cstdint>

#include "platform/rtl/exceptions.h"

class Currency {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Currency() = default;
    // Whole units.
    constexpr explicit Currency(int units) : fRaw(static_cast<std::int64_t>(units) * kScale) {}
    explicit Currency(long units);
    explicit Currency(long long units);

    // A value given as its count of 1/10,000.
    static constexpr Currency FromRaw(std::int64_t raw) {
        Currency c;
        c.fRaw = raw;
        return c;
    }
    // The double rounded to the nearest 1/10,000, ties to even. NaN raises EInvalidOperation; a value
    // outside the range raises EOverflow.
    static Currency FromDouble(double value);
    static constexpr Currency MinValue() { return FromRaw(INT64_MIN); }
    static constexpr Currency MaxValue() { return FromRaw(INT64_MAX); }

    constexpr std::int64_t Raw() const { return fRaw; }
    double ToDouble() const;
    // Whole units toward zero.
    constexpr std::int64_t Trunc() const { return fRaw / kScale; }
    // Whole units, ties to even.
    std::int64_t Round() const;

    // Rounded to 0..4 decimals (other counts raise ERangeError).
    Currency RoundHalfEven(int decimals) const;
    Currency RoundHalfAway(int decimals) const;
    Currency Truncate(int decimals) const;

    Currency Abs() const;

    Currency operator-() const;
    constexpr Currency operator+() const { return *this; }
    Currency& operator+=(Currency other);
    Currency& operator-=(Currency other);
    Currency& operator*=(Currency other);
    Currency& operator/=(Currency other);
    Currency& operator*=(std::int64_t factor);
    Currency& operator/=(std::int64_t divisor);

    friend Currency operator+(Currency a, Currency b) { return a += b; }
    friend Currency operator-(Currency a, Currency b) { return a -= b; }
    // Exact product and quotient rounded to 1/10,000, ties to even. Division by zero raises EZeroDivide.
    friend Currency operator*(Currency a, Currency b) { return a *= b; }
    friend Currency operator/(Currency a, Currency b) { return a /= b; }
    friend Currency operator*(Currency a, std::int64_t b) { return a *= b; }
    friend Currency operator*(std::int64_t a, Currency b) { return b *= a; }
    friend Currency operator/(Currency a, std::int64_t b) { return a /= b; }

    friend constexpr auto operator<=>(Currency a, Currency b) = default;
    friend constexpr bool operator==(Currency a, Currency b) = default;

private:
    std::int64_t fRaw = 0;
};

inline constexpr Currency MinCurrency = Currency::MinValue();
inline constexpr Currency MaxCurrency = Currency::MaxValue();

inline Currency Abs(Currency c) {
    return c.Abs();
}

// a * b / c with a 64-bit intermediate, rounded half away from zero; -1 when c is 0 or the result does
// not fit in 32 bits.
int MulDiv(int a, int b, int c);
