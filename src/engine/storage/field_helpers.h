#pragma once
// Sizes of field values by native type, and the check of defaults, minimums and maximums written as text.

#include "platform/rtl/types.h"

// The physical size of a field in a record from its declared size (a string keeps its terminator, a
// wide string two bytes per character).
Integer PhysicalFieldSize(Byte dataType, Byte subType, Integer declaredSize);
// The size of a value of the type in an expression.
Integer GetDefaultDataSize(Byte dataType, Byte subType);
// Whether a default, minimum or maximum written as text suits a field type.
bool VerifyBasicExpression(const AnsiString& text, Byte dataType);
// Wide text (UTF-16, two bytes a character, low byte first) ends at its first zero character, two zero
// bytes at an even offset. The number of bytes before it, within at most maxBytes.
Integer WideTextLength(const Byte* text, Integer maxBytes);
// The character of wide text at a byte offset, and its upper and lower case, one character at a time
// (a surrogate half keeps its case).
char16_t WideCharAt(const Byte* text, Integer offset);
char16_t UpperWideChar(char16_t c);
char16_t LowerWideChar(char16_t c);
// Changes the case of the wide text's characters up to its first zero character (at most bytes bytes).
void ChangeWideTextCase(Byte* text, Integer bytes, bool upper);

// Frees a block made with malloc and clears the reference, also when freeing raises.
void DeAllocMem(void*& block);

// Comparisons with which the engine keeps its lists sorted: -1, 0, 1.
inline int CompareRecordIDs(Integer a, Integer b) {
    return a < b ? -1 : a > b ? 1 : 0;
}
inline int CompareBlockOffsets(Integer a, Integer b) {
    return CompareRecordIDs(a, b);
}
