/*
 * Answers questions about field values by their native type code: how many bytes they take and
 * whether a written text suits them. Below that it handles UTF-16 text as raw bytes in a record,
 * where the length is found first and characters are then changed in place. Nothing is kept
 * between calls.
 */
#include "engine/storage/field_helpers.h"

#include <algorithm>
#include <cstdlib>

#include <unicode/uchar.h>

#include "engine/storage/engine_conversions.h"
#include "engine/storage/engine_numeric.h"
#include "platform/rtl/sysutils.h"

namespace {

// The codes must agree with the bare numbers in NativeDataTypeToSQLString, which names the same
// types.
enum : Byte {
    ftString = 1,
    ftDate = 2,
    ftBlob = 3,
    ftBoolean = 4,
    ftSmallInt = 5,
    ftInteger = 6,
    ftFloat = 7,
    ftBCD = 8,
    ftBytes = 9,
    ftTime = 10,
    ftTimeStamp = 11,
    ftWord = 12,
    ftVarBytes = 15,
    ftLargeInt = 18,
};
constexpr Byte kWideSubType = 32;
constexpr Byte kGuidSubType = 50;

} // namespace

Integer PhysicalFieldSize(Byte dataType, Byte subType, Integer declaredSize) {
    switch (dataType) {
    case ftString:
        // A declared size of 20 takes 41 bytes as wide text and 21 otherwise. Types with a fixed
        // size ignore the declared one, and byte fields use it as it is.
        return subType == kWideSubType ? 2 * declaredSize + 1 : declaredSize + 1;
    case ftDate:
    case ftInteger:
    case ftTime:
        return 4;
    case ftBlob:
    case ftFloat:
    case ftTimeStamp:
    case ftLargeInt:
        return 8;
    case ftBoolean:
    case ftSmallInt:
    case ftWord:
        return 2;
    case ftBCD:
        return 34;
    default:
        return declaredSize;
    }
}

// No declared length is at hand here, so types of varying length get a fixed size. An unknown type
// gives 0, whereas PhysicalFieldSize falls back on the declared size.
Integer GetDefaultDataSize(Byte dataType, Byte subType) {
    switch (dataType) {
    case ftString:
        return subType == kWideSubType ? 256 : subType == kGuidSubType ? 39 : 513;
    case ftBlob:
    case ftBytes:
    case ftVarBytes:
        return 513;
    case ftDate:
    case ftInteger:
    case ftTime:
        return 4;
    case ftBoolean:
    case ftSmallInt:
    case ftWord:
        return 2;
    case ftFloat:
    case ftTimeStamp:
    case ftLargeInt:
        return 8;
    case ftBCD:
        return 34;
    default:
        return 0;
    }
}

bool VerifyBasicExpression(const AnsiString& text, Byte dataType) {
    // This comes before the choice by type, so an empty text suits even a blob, which accepts
    // nothing else.
    if (text.empty()) return true;
    auto is = [&](const char* keyword) { return SameText(text, keyword); };
    switch (dataType) {
    case ftString:
    case ftBytes:
    case ftVarBytes:
        return true;
    case ftBlob:
        return false;
    case ftDate:
        return is("CURRENT_DATE") || IsADate(text);
    case ftTime:
        return is("CURRENT_TIME") || IsATime(text);
    case ftTimeStamp:
        // A date or a time alone also suits a timestamp, by keyword or by value.
        return is("CURRENT_TIMESTAMP") || is("CURRENT_DATE") || is("CURRENT_TIME") || IsADate(text) ||
               IsADateTime(text) || IsATime(text);
    case ftBoolean:
        return IsABoolean(text);
    case ftSmallInt:
        return IsASmallInt(text);
    case ftInteger:
        return IsAnInteger(text);
    case ftFloat:
        return IsAFloat(text);
    case ftBCD:
        return IsABCD(text);
    case ftWord:
        return IsAWord(text);
    case ftLargeInt:
        return IsALargeInt(text);
    default:
        return true;
    }
}

void DeAllocMem(void*& block) {
    // The caller's pointer is null before free runs. A null block is allowed, so a second call
    // does nothing.
    void* freeing = block;
    block = nullptr;
    std::free(freeing);
}

// --- Wide text --------------------------------------------------------------------------------------

Integer WideTextLength(const Byte* text, Integer maxBytes) {
    Integer length = 0;
    // Moves by whole characters, so zero bytes from two neighbours do not end the text: 41 00 00
    // 01 is two characters. The test of length + 1 keeps both bytes inside the limit, and an odd
    // last byte is not counted.
    while (length + 1 < maxBytes && (text[length] != 0 || text[length + 1] != 0))
        length += 2;
    return std::min(length, std::max<Integer>(maxBytes, 0));
}

char16_t WideCharAt(const Byte* text, Integer offset) {
    // Putting the character together from bytes works at odd addresses and in either byte order of
    // the machine.
    return char16_t(text[offset] | (text[offset + 1] << 8));
}

namespace {

char16_t MapWideChar(char16_t c, UChar32 (*map)(UChar32)) {
    // Half of a surrogate pair has no case by itself, and changing it would break the pair.
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    const UChar32 mapped = map(UChar32(c));
    // A result that does not fit in 16 bits is dropped in favour of the original, so a character
    // never outgrows its two bytes.
    return mapped <= 0xFFFF ? char16_t(mapped) : c;
}

} // namespace

char16_t UpperWideChar(char16_t c) {
    return MapWideChar(c, u_toupper);
}

char16_t LowerWideChar(char16_t c) {
    return MapWideChar(c, u_tolower);
}

void ChangeWideTextCase(Byte* text, Integer bytes, bool upper) {
    // The length is taken once and is even, so i + 1 stays inside the text, and bytes after the
    // zero character are left alone.
    const Integer length = WideTextLength(text, bytes);
    for (Integer i = 0; i < length; i += 2) {
        const char16_t c = upper ? UpperWideChar(WideCharAt(text, i)) : LowerWideChar(WideCharAt(text, i));
        // Written low byte first, the order in which WideCharAt reads.
        text[i] = Byte(c);
        text[i + 1] = Byte(c >> 8);
    }
}
