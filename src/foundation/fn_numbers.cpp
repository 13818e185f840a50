// Integer clamping, rounding and bit sets.

#include "foundation/fn_numbers.h"

#include <algorithm>
#include <bit>

int MinMax(int value, int low, int high) {
    // Equal bounds count as no range: MinMax(9, 5, 5) answers 9.
    if (low < high) return value < low ? low : value > high ? high : value;
    return value;
}

double MinMax(double value, double low, double high) {
    if (low < high) return value < low ? low : value > high ? high : value;
    return value;
}

int RoundInt(int value, int step) {
    if (step == 0) return value;
    const int r = value % step;
    // The half is an integer division. With step 5 it is 2, so 11 (remainder 1) gives 10 and 12
    // (remainder 2) gives 15.
    return r < step / 2 ? value - r : value - r + step;
}

int BitCount(DWord value) {
    // This is not the number of set bits: 8 and 15 both give 4.
    return static_cast<int>(std::bit_width(value));
}

namespace {
DWord Mask(int index) {
    // Masking the index keeps the shift below 32, beyond which it would be undefined. Index 33
    // therefore means bit 1, and -1 means bit 31.
    return DWord(1) << (static_cast<unsigned>(index) & 31u);
}

template <class T> AnsiString Binary(T value) {
    constexpr int bits = static_cast<int>(sizeof(T) * 8);
    AnsiString out(bits, '0');
    for (int i = 0; i < bits; ++i)
        if ((static_cast<UInt64>(value) >> i) & 1u) out[bits - 1 - i] = '1';
    return out;
}
} // namespace

bool GetBit(DWord word, int index) {
    return (word & Mask(index)) != 0;
}
DWord SetBit(DWord word, int index, bool on) {
    return on ? word | Mask(index) : word & ~Mask(index);
}

int MaxBitIndex(DWord word, int count) {
    // The cap at 32 matters because GetBit wraps: index 32 would report bit 0 again. A count of 0
    // or less gives -1.
    for (int i = std::min(count, 32) - 1; i >= 0; --i)
        if (GetBit(word, i)) return i;
    return -1;
}

int MinBitIndex(DWord word, int count) {
    for (int i = 0; i < std::min(count, 32); ++i)
        if (GetBit(word, i)) return i;
    return -1;
}

bool Flags1_In_Flags2(DWord a, DWord b) {
    // An a of 0 is contained in every b.
    return (a & b) == a;
}

AnsiString FlagsToString(DWord flags, const std::vector<AnsiString>& names, const AnsiString& sep) {
    AnsiString out;
    // A flag is kept rather than testing out for emptiness, so an empty first name is still
    // followed by its separator.
    bool first = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!GetBit(flags, static_cast<int>(i))) continue;
        if (!first) out += sep;
        out += names[i];
        first = false;
    }
    return out;
}

AnsiString IntToBinary(DWord value) {
    return Binary(value);
}
AnsiString IntToBinary(Word value) {
    return Binary(value);
}
AnsiString IntToBinary(Byte value) {
    return Binary(value);
}
