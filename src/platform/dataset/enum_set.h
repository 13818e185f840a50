/*
 * Each member's ordinal picks one bit of a single 64-bit word, so union, difference and
 * intersection come down to one or two bitwise operations and can run at compile time.
 */
#pragma once
// A small set over an enumeration of at most 64 members, used for option and state sets
// (component state, filter options, locate options, index options ...).

#include <cstdint>
#include <initializer_list>

template <class E> class TEnumSet {
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> items) {
        for (E e : items)
            fBits |= Bit(e);
    }

    constexpr bool Contains(E e) const { return (fBits & Bit(e)) != 0; }
    constexpr bool Empty() const { return fBits == 0; }
    constexpr TEnumSet& Include(E e) {
        fBits |= Bit(e);
        return *this;
    }
    constexpr TEnumSet& Exclude(E e) {
        fBits &= ~Bit(e);
        return *this;
    }
    constexpr void Set(E e, bool on) { on ? Include(e) : Exclude(e); }
    constexpr std::uint64_t Bits() const { return fBits; }
    // Takes the word as it stands; a bit that matches no member is kept and counts in Empty and in
    // comparisons.
    static constexpr TEnumSet FromBits(std::uint64_t bits) {
        TEnumSet s;
        s.fBits = bits;
        return s;
    }

    friend constexpr TEnumSet operator+(TEnumSet a, TEnumSet b) { return FromBits(a.fBits | b.fBits); }
    friend constexpr TEnumSet operator-(TEnumSet a, TEnumSet b) { return FromBits(a.fBits & ~b.fBits); }
    friend constexpr TEnumSet operator*(TEnumSet a, TEnumSet b) { return FromBits(a.fBits & b.fBits); }
    friend constexpr bool operator==(TEnumSet a, TEnumSet b) { return a.fBits == b.fBits; }

private:
    // Ordinals must lie in 0 to 63, as a wider shift is undefined; ordinal 3 gives 8. The one is
    // 64 bits wide so that members past 31 get a bit too.
    static constexpr std::uint64_t Bit(E e) { return std::uint64_t{1} << static_cast<unsigned>(e); }
    std::uint64_t fBits = 0;
};
