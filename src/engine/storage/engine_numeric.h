#pragma once
// Numeric helpers of the engine: the BCD record form and the fixed-point value, rounding and truncation
// to a number of decimals, the old packed-decimal integer form, validity tests of texts per data type,
// larger and smaller of two values, the byte runs of index page compression, character comparison and
// whole-file copies.

#include <cstddef>

#include "platform/rtl/currency.h"
#include "platform/rtl/types.h"

// The 34-byte packed decimal of a record: precision, decimals (bit 7 = negative), 32 digit bytes.
struct TBCD {
    Byte Precision;
    Byte SignSpecialPlaces;
    Byte Fraction[32];
};
static_assert(sizeof(TBCD) == 34);

TBCD CurrToTBCD(Integer decimals, Currency value);
Currency TBCDToCurr(const TBCD& bcd);
AnsiString MakeBCDDisplayFormat(Integer decimals);
Int64 FloatToComp(double value, Integer decimals);
Int64 CurrToComp(Integer decimals, Currency value);
double CompToFloat(Int64 comp);
Currency CompToCurr(Int64 comp);

long double PowerFloat(Integer n, long double x);
long double FloorFloat(long double x);
long double RoundFloat(Integer decimals, long double x);
long double TruncateFloat(Integer decimals, long double x);
Currency PowerCurr(Integer n, Currency c);
Currency FloorCurr(Currency c);
Currency RoundCurr(Integer decimals, Currency c);
Currency TruncateCurr(Integer decimals, Currency c);

bool IsAChar(const AnsiString& text);
bool IsAByte(const AnsiString& text);
bool IsAWord(const AnsiString& text);
bool IsASmallInt(const AnsiString& text);
bool IsAnInteger(const AnsiString& text);
bool IsALargeInt(const AnsiString& text);
bool IsABoolean(const AnsiString& text);
bool IsAFloat(const AnsiString& text);
bool IsABCD(const AnsiString& text);
bool IsADate(const AnsiString& text);
bool IsATime(const AnsiString& text);
bool IsADateTime(const AnsiString& text);
bool IsADateNonAnsi(const AnsiString& text);
bool IsATimeNonAnsi(const AnsiString& text);
bool IsADateTimeNonAnsi(const AnsiString& text);

AnsiString IntToString(Integer value);
Integer StrToInteger(const AnsiString& text);
AnsiString FloatToString(double value);

inline Integer MaximumInteger(Integer a, Integer b) {
    return a > b ? a : b;
}
inline Integer MinimumInteger(Integer a, Integer b) {
    return a < b ? a : b;
}
inline Int64 MaximumLargeInt(Int64 a, Int64 b) {
    return a > b ? a : b;
}
inline Int64 MinimumLargeInt(Int64 a, Int64 b) {
    return a < b ? a : b;
}
inline SmallInt MaximumSmallInt(SmallInt a, SmallInt b) {
    return a > b ? a : b;
}
inline SmallInt MinimumSmallInt(SmallInt a, SmallInt b) {
    return a < b ? a : b;
}
inline Word MaximumWord(Word a, Word b) {
    return a > b ? a : b;
}
inline Word MinimumWord(Word a, Word b) {
    return a < b ? a : b;
}
inline Byte MaximumByte(Byte a, Byte b) {
    return a > b ? a : b;
}
inline Byte MinimumByte(Byte a, Byte b) {
    return a < b ? a : b;
}
inline long double MaximumFloat(long double a, long double b) {
    return a > b ? a : b;
}
inline long double MinimumFloat(long double a, long double b) {
    return a < b ? a : b;
}
inline Currency MaximumBCD(Currency a, Currency b) {
    return a > b ? a : b;
}
inline Currency MinimumBCD(Currency a, Currency b) {
    return a < b ? a : b;
}
inline Int64 MaximumComp(Int64 a, Int64 b) {
    return (long double)a > (long double)b ? a : b;
}
inline Int64 MinimumComp(Int64 a, Int64 b) {
    return (long double)a < (long double)b ? a : b;
}
inline bool WithinBounds(Int64 value, Int64 low, Int64 high) {
    return low <= value && value <= high;
}

// Leading bytes in which a and b agree, at most min(n, 254).
Integer GetDuplicateCount(const Byte* a, const Byte* b, Integer n);
// Zero bytes ending at p (the last byte, counting backward), at most min(n, 254).
Integer GetTrailingCount(const Byte* p, Integer n);
// Zero-fills n bytes, n taken modulo 256.
void FillTrail(Byte* p, Integer n);

int CompareChar(Cardinal locale, char a, char b);
int CompareMBCSChar(Cardinal locale, const char* a, const char* b);
// Moves the position one character on (past a lead byte and its trail byte in a multi-byte code page).
void MBCSInc(bool multiByte, const char*& position);
class TList;
// The target becomes an item-for-item copy of the source (same capacity and count).
void CopyList(const TList& source, TList& target);
// 1 when a is null; otherwise the first differing unsigned byte decides (reversed when descending).
int CompareBytes(const Byte* a, const Byte* b, Integer n, bool descending = false);

// Whole-file copies: 0 on success; otherwise the invalid handle of the failing open or create, or -1 when a
// read or a write failed (OSLastError tells why), the target then cut back to its former length.
Integer CopyDiskFile(const AnsiString& sourceName, const AnsiString& targetName);
Integer AppendDiskFile(const AnsiString& sourceName, const AnsiString& targetName);
