#pragma once
// Clamping and rounding of integers and the bit-set helpers of the option sets and flag fields.

#include <vector>

#include "platform/rtl/types.h"

// The value clamped to low..high when low < high; otherwise the value unchanged.
int MinMax(int value, int low, int high);
double MinMax(double value, double low, double high);
// The multiple of step nearest to value: with r = value % step (the sign of value), value - r when
// r < step / 2, else value - r + step. For a step of 5 the remainders 2, 3 and 4 round up.
int RoundInt(int value, int step);
// The position of the highest set bit plus one (0 for 0).
int BitCount(DWord value);

// Bit i is 1 << (i mod 32).
bool GetBit(DWord word, int index);
DWord SetBit(DWord word, int index, bool on);
// The highest / lowest index below count whose bit is set; -1 when none.
int MaxBitIndex(DWord word, int count);
int MinBitIndex(DWord word, int count);
// Every bit of a is also set in b.
bool Flags1_In_Flags2(DWord a, DWord b);
// The names whose bits are set, in index order, joined by sep.
AnsiString FlagsToString(DWord flags, const std::vector<AnsiString>& names, const AnsiString& sep);
// The bits as '0' and '1', most significant first, 32, 16 or 8 characters long.
AnsiString IntToBinary(DWord value);
AnsiString IntToBinary(Word value);
AnsiString IntToBinary(Byte value);
