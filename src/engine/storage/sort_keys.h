#pragma once
// Index keys as byte strings whose plain unsigned comparison gives the order of the values: the
// per-type transforms, the key of a record for an index, and the comparison of two keys (which needs
// the locale only for string fields of a table with a locale, and for the full-text index).

#include <cstring>
#include <vector>

#include "engine/storage/engine_numeric.h"
#include "engine/storage/index_format.h"
#include "engine/storage/record_format.h"
#include "platform/rtl/types.h"

// Each writes the value most significant byte first.
void FlipIntegerBits(Integer value, Byte* destination);
void FlipSmallIntBits(SmallInt value, Byte* destination);
void FlipLargeIntBits(Int64 value, Byte* destination);
void FlipCurrencyBits(Int64 value, Byte* destination); // fixed point: value x 10,000
void FlipWordBits(Word value, Byte* destination);
void FlipFloatBits(double value, Byte* destination);

inline Integer FlipIntegerSign(Integer n) {
    return -n;
}
inline Int64 FlipCurrencySign(Int64 value) {
    return -value;
}
// n + 1, wrapping from the largest 32-bit integer to 1.
inline Integer WrapIncInteger(Integer n) {
    return n == 0x7FFFFFFF ? 1 : n + 1;
}

// The 34-byte decimal of a record as a fixed-point value (x 10,000, rounded to nearest); 0 for a
// precision of 0 and for digits that are not decimal.
Int64 BCDToFixedPoint(const Byte* bcd);

// A string field of wide (two-byte) characters.
bool IsWideText(const TFieldDefinition& definition);

// Writes the transformed value at keyPosition + 1 (after the indicator byte).
void PrepareDataForIndex(const TFieldDefinition& definition, const Byte* value, Byte* keyPosition,
                         Cardinal locale, bool caseInsensitive);

// One key field resolved against the table's definitions.
struct TKeyField {
    const TFieldDefinition* Definition;
    Integer IndexedSize;
    bool Descending;
    bool LocaleString;     // compared through the locale
    bool LocaleWideString; // wide text compared through the locale
};

// An index's key layout for a table: resolved once when a cursor selects the index.
struct TKeyLayout {
    std::vector<TKeyField> Fields;
    Integer KeySize = 0;
    bool Unique = true;
    bool CaseInsensitive = false;
    bool FullText = false;
    Cardinal Locale = 0;
    // No descending field, no locale string, no full text: keys order as plain bytes.
    bool PlainBytes = false;
};

// Resolves the index's key fields; raises nothing: an unknown field number ends the list (the index
// check at open refuses such definitions).
TKeyLayout MakeKeyLayout(const TIndexDefinition& index, const TFieldDefinition* fields, Integer fieldCount,
                         Cardinal locale, bool fullText = false);

// Builds the key of a record (record header included) into key (layout.KeySize bytes).
void BuildRecordKey(const TKeyLayout& layout, const Byte* record, Byte* key);

// -1, 0 or 1: order of a relative to b over their first n bytes (fields compare bytewise through
// CompareBytes, strings of a table with a locale through the locale).
int CompareLayoutKeys(const TKeyLayout& layout, const Byte* a, const Byte* b, Integer n);
// Keys of plain bytes (the usual case) are compared here, inline: searches call this for every key
// they pass.
inline int CompareKeys(const TKeyLayout& layout, const Byte* a, const Byte* b, Integer n) {
    if (!layout.PlainBytes) return CompareLayoutKeys(layout, a, b, n);
    if (n <= 0) return 0;
    const int order = std::memcmp(a, b, std::size_t(n));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
