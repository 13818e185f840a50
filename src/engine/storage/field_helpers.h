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
// Frees a block made with malloc and clears the reference, also when freeing raises.
void DeAllocMem(void*& block);

// Comparisons with which the engine keeps its lists sorted: -1, 0, 1.
inline int CompareRecordIDs(Integer a, Integer b) {
    return a < b ? -1 : a > b ? 1 : 0;
}
inline int CompareBlockOffsets(Integer a, Integer b) {
    return CompareRecordIDs(a, b);
}
