/*
 * Turns field values into byte strings that sort as the values do, and compares such strings.
 * MakeKeyLayout resolves an index against the field definitions; BuildRecordKey then writes an
 * indicator byte and the transformed value for each key field, and CompareLayoutKeys walks two
 * keys by the same layout. Both advance by the indexed size plus one per field, so they must
 * change together. Descending order and locale order are not in the key bytes: the comparison
 * applies them.
 */
#include "engine/storage/sort_keys.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/engine_numeric.h"
#include "engine/storage/field_helpers.h"
#include "engine/storage/os_layer.h"

namespace {

void PutBigEndian(UInt64 bits, Integer width, Byte* destination) {
    for (Integer i = width - 1; i >= 0; --i) {
        destination[i] = static_cast<Byte>(bits);
        bits >>= 8;
    }
}

template <typename T> T LoadValue(const Byte* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

void FlipIntegerBits(Integer value, Byte* destination) {
    // Inverting the sign bit puts negatives below positives: -1 becomes 7F FF FF FF, 0 becomes 80
    // 00 00 00 and 1 becomes 80 00 00 01.
    PutBigEndian(static_cast<UInt64>(static_cast<Cardinal>(value) ^ 0x80000000u), 4, destination);
}

void FlipSmallIntBits(SmallInt value, Byte* destination) {
    PutBigEndian(static_cast<Word>(static_cast<Word>(value) ^ 0x8000u), 2, destination);
}

void FlipLargeIntBits(Int64 value, Byte* destination) {
    PutBigEndian(static_cast<UInt64>(value) ^ 0x8000000000000000ull, 8, destination);
}

void FlipCurrencyBits(Int64 value, Byte* destination) {
    FlipLargeIntBits(value, destination);
}

void FlipWordBits(Word value, Byte* destination) {
    PutBigEndian(value, 2, destination);
}

void FlipFloatBits(double value, Byte* destination) {
    UInt64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Setting the sign bit lifts positives above negatives. Negatives are inverted whole because a
    // larger magnitude must sort lower. So 1.0 (3FF0...) starts with BFF0 and -1.0 (BFF0...) with
    // 400F. Both zeros get the same bits, as they compare equal.
    if (value >= 0.0)
        bits = value == 0.0 ? 0x8000000000000000ull : bits | 0x8000000000000000ull;
    else
        bits = ~bits;
    PutBigEndian(bits, 8, destination);
}

Int64 BCDToFixedPoint(const Byte* bcd) {
    // Byte 0 is the number of digits; byte 1 has the sign in its top bit and the decimal places in
    // its low six. The digits follow from byte 2, two to a byte, high half first. The cap of 64
    // digits keeps the reads within 34 bytes.
    const Integer precision = std::min<Integer>(bcd[0], 64);
    const Integer places = bcd[1] & 0x3F;
    const bool negative = (bcd[1] & 0x80) != 0;
    if (precision == 0) return 0;
    __int128 digits = 0;
    for (Integer i = 0; i < precision; ++i) {
        const Byte pair = bcd[2 + i / 2];
        const Integer d = i % 2 == 0 ? pair >> 4 : pair & 0x0F;
        if (d > 9) return 0;
        if (digits < (__int128(1) << 100)) digits = digits * 10 + d;
    }
    // Scale from the stored number of places to four, rounding half away from zero.
    Integer scale = 4 - places;
    while (scale > 0) {
        digits *= 10;
        --scale;
    }
    if (scale < 0) {
        // The digits stay below 10^32, so dividing by 10^33 or more leaves nothing even after rounding;
        // stopping there also keeps the divisor inside 128 bits for the decimals of many places.
        if (scale < -33) return 0;
        __int128 divisor = 1;
        for (; scale < 0; ++scale)
            divisor *= 10;
        // Works on the magnitude, with the sign applied last, so halves round away from zero on
        // both sides. For 1.23455 the digits are 123455 and the divisor 10: (123455 + 5) / 10
        // gives 12346, and -1.23455 gives -12346.
        digits = (digits + divisor / 2) / divisor;
    }
    const __int128 limit = __int128(0x7FFFFFFFFFFFFFFFll);
    // A magnitude too large for 64 bits stops at the limit instead of wrapping in the cast.
    digits = std::min(digits, limit);
    return static_cast<Int64>(negative ? -digits : digits);
}

namespace {

// Wide text (UTF-16, two bytes a character, low byte first) as a key: the characters up to and with the
// first zero character, each written high byte first so that the bytes order as the characters do, and
// upper-cased one by one for a case-insensitive index. The bytes after the text stay as they were (zero).
void PrepareWideText(const Byte* value, Integer size, Byte* out, bool caseInsensitive) {
    const Integer length = WideTextLength(value, size);
    for (Integer i = 0; i < length; i += 2) {
        const char16_t c = caseInsensitive ? UpperWideChar(WideCharAt(value, i)) : WideCharAt(value, i);
        out[i] = Byte(c >> 8);
        out[i + 1] = Byte(c);
    }
    if (length + 1 < size) out[length] = out[length + 1] = 0;
}

} // namespace

bool IsWideText(const TFieldDefinition& definition) {
    return definition.DataType == ntString && definition.SubType == sbWide;
}

void PrepareDataForIndex(const TFieldDefinition& definition, const Byte* value, Byte* keyPosition,
                         Cardinal locale, bool caseInsensitive) {
    Byte* out = keyPosition + 1;
    switch (definition.DataType) {
    case ntString: {
        if (definition.SubType == sbWide) {
            PrepareWideText(value, definition.DataSize, out, caseInsensitive);
            break;
        }
        const Integer size = definition.DataSize;
        // Copies only up to and including the first zero, so leftover bytes behind a shorter text
        // stay out of the key and equal texts get equal keys. "ab" in a field of 20 bytes copies
        // three. A text that fills the field has no zero and is copied whole.
        const Byte* end = static_cast<const Byte*>(std::memchr(value, 0, static_cast<std::size_t>(size)));
        const Integer length = end ? static_cast<Integer>(end - value) + 1 : size;
        std::memcpy(out, value, static_cast<std::size_t>(length));
        if (caseInsensitive) {
            // Upper-casing needs a terminated text, which a full field does not provide, so it
            // runs on a copy with a zero appended. Only the original length goes back into the
            // key.
            std::vector<char> text(value, value + length);
            text.push_back('\0');
            OSUpperString(locale, text.data());
            std::memcpy(out, text.data(), static_cast<std::size_t>(length));
        }
        break;
    }
    case ntDate:
    case ntInteger:
    case ntTime:
        FlipIntegerBits(LoadValue<Integer>(value), out);
        break;
    case ntBoolean:
    case ntWord:
        FlipWordBits(LoadValue<Word>(value), out);
        break;
    case ntSmallInt:
        FlipSmallIntBits(LoadValue<SmallInt>(value), out);
        break;
    case ntFloat:
    case ntTimeStamp:
        FlipFloatBits(LoadValue<double>(value), out);
        break;
    case ntBCD:
        FlipCurrencyBits(BCDToFixedPoint(value), out);
        break;
    case ntLargeInt:
        FlipLargeIntBits(LoadValue<Int64>(value), out);
        break;
    default:
        std::memcpy(out, value, definition.DataSize);
        break;
    }
}

TKeyLayout MakeKeyLayout(const TIndexDefinition& index, const TFieldDefinition* fields, Integer fieldCount,
                         Cardinal locale, bool fullText) {
    TKeyLayout layout;
    layout.KeySize = index.KeySize;
    layout.Unique = index.Unique != 0;
    layout.CaseInsensitive = index.CaseInsensitive != 0;
    layout.FullText = fullText;
    layout.Locale = locale;
    // A full-text layout has no fields and leaves PlainBytes false, which sends CompareKeys to
    // CompareLayoutKeys and its fixed positions.
    if (fullText) return layout;
    for (Integer i = 0; i < MaxIndexFields && index.KeyFields[i] != 0; ++i) {
        const TFieldDefinition* f = FindFieldByNumber(fields, fieldCount, index.KeyFields[i]);
        if (!f) break;
        const bool wide = IsWideText(*f);
        // The layout points to the definitions and does not copy them, so they must outlive it.
        layout.Fields.push_back({f, GetIndexedSize(*f), index.DescendingFields[i] != 0,
                                 locale != 0 && f->DataType == ntString && !wide, locale != 0 && wide});
    }
    layout.PlainBytes = std::none_of(layout.Fields.begin(), layout.Fields.end(), [](const TKeyField& field) {
        return field.Descending || field.LocaleString || field.LocaleWideString;
    });
    return layout;
}

void BuildRecordKey(const TKeyLayout& layout, const Byte* record, Byte* key) {
    // The string transforms write only the bytes of the text, so the padding behind it relies on
    // this clearing.
    std::memset(key, 0, static_cast<std::size_t>(layout.KeySize));
    Integer position = 0;
    for (const TKeyField& field : layout.Fields) {
        const TFieldDefinition& d = *field.Definition;
        // A field that does not fit whole ends the key: with a KeySize of 10, a field of size 5 at
        // position 5 would need 11 bytes.
        if (position + field.IndexedSize + 1 > layout.KeySize) break;
        const bool pseudo = d.FieldNumber == RecordIDFieldNumber || d.FieldNumber == RecordHashFieldNumber;
        // A zero indicator sorts before a set one. The two pseudo fields count as set whatever
        // byte stands at their offset.
        key[position] = pseudo || record[d.Offset] ? 1 : 0;
        PrepareDataForIndex(d, record + d.Offset + 1, key + position, layout.Locale, layout.CaseInsensitive);
        position += field.IndexedSize + 1;
    }
    // The record ID breaks ties in a non-unique index, so records with equal fields still get
    // distinct keys, ordered by ID. It is left out when fewer than four bytes remain.
    if (!layout.Unique && position + 4 <= layout.KeySize) {
        Integer id;
        std::memcpy(&id, record + offsetof(TRecordHeader, RecordID), sizeof id);
        FlipIntegerBits(id, key + position);
    }
}

namespace {

// Locale comparison of two zero-ended texts of at most length characters.
int CompareLocaleTexts(Cardinal locale, const Byte* a, const Byte* b, Integer length) {
    if (length <= 0) return 0;
    // Terminated copies; those of the texts of keys (up to a few hundred characters) on the stack, as a
    // search compares many of them.
    constexpr std::size_t StackText = 512;
    // Strictly less, to leave room for the terminator.
    if (std::size_t(length) < StackText) {
        char sa[StackText], sb[StackText];
        std::memcpy(sa, a, static_cast<std::size_t>(length));
        std::memcpy(sb, b, static_cast<std::size_t>(length));
        sa[length] = sb[length] = 0;
        return OSCompareStrings(locale, sa, sb, length, false);
    }
    std::string sa(reinterpret_cast<const char*>(a), static_cast<std::size_t>(length));
    std::string sb(reinterpret_cast<const char*>(b), static_cast<std::size_t>(length));
    return OSCompareStrings(locale, sa.c_str(), sb.c_str(), length, false);
}

// Locale comparison of two wide key texts (characters high byte first, ending at a zero character) of
// at most length bytes.
int CompareLocaleWideTexts(Cardinal locale, const Byte* a, const Byte* b, Integer length) {
    auto units = [length](const Byte* text) {
        std::u16string result;
        for (Integer i = 0; i + 1 < length; i += 2) {
            // The key stores the high byte first, so the characters are put together again before
            // the locale function sees them.
            const char16_t unit = char16_t((text[i] << 8) | text[i + 1]);
            if (unit == 0) break;
            result.push_back(unit);
        }
        return result;
    };
    const std::u16string ua = units(a), ub = units(b);
    return OSCompareWideStrings(locale, ua.data(), ua.size(), ub.data(), ub.size());
}

} // namespace

int CompareLayoutKeys(const TKeyLayout& layout, const Byte* a, const Byte* b, Integer n) {
    if (layout.FullText) {
        // The key is compared in three stretches: bytes 0 to 2 plainly, the text in bytes 3 to 63
        // through the locale, and the rest plainly up to FullTextKeySize. With n = 70 these are 3,
        // 61 and 6 bytes.
        if (int r = CompareBytes(a, b, std::min(n, 3), false)) return r;
        if (n > 3)
            if (int r = CompareLocaleTexts(layout.Locale, a + 3, b + 3, std::min(n, 64) - 3))
                return r < 0 ? -1 : 1;
        return n > 64 ? CompareBytes(a + 64, b + 64, std::min(n, FullTextKeySize) - 64, false) : 0;
    }
    Integer offset = 0;
    for (const TKeyField& field : layout.Fields) {
        // n may cover only the leading part of a key; keys that agree that far count as equal.
        if (offset >= n) return 0;
        int r;
        if (field.LocaleString || field.LocaleWideString) {
            // The indicator decides first, and the texts go through the locale only when it is the
            // same in both keys.
            r = CompareBytes(a + offset, b + offset, 1, false);
            if (r == 0) {
                const Integer length = std::min(field.IndexedSize, n - offset - 1);
                r = field.LocaleString ? CompareLocaleTexts(layout.Locale, a + offset + 1, b + offset + 1, length)
                                       : CompareLocaleWideTexts(layout.Locale, a + offset + 1, b + offset + 1, length);
                r = r < 0 ? -1 : (r > 0 ? 1 : 0);
            }
        } else {
            r = CompareBytes(a + offset, b + offset, std::min(field.IndexedSize + 1, n - offset), false);
        }
        // The reversal includes the indicator byte, so in a descending field the keys with a zero
        // indicator come last.
        if (r != 0) return field.Descending ? -r : r;
        offset += field.IndexedSize + 1;
    }
    // What follows the fields, such as the record ID of a non-unique index, is compared ascending
    // even when the fields descend.
    return offset >= n ? 0 : CompareBytes(a + offset, b + offset, n - offset, false);
}
