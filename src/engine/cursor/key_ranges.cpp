// Key pairs from a comparison of an index field with a constant: the lowest and highest keys between
// which exactly the matching entries lie, the next greater and smaller keys (under the table's locale
// for strings), and the walks that mark or count the entries between two keys.

#include <algorithm>
#include <cstring>

#include "engine/cursor/cursor_internal.h"
#include "engine/cursor/data_session.h"
#include "engine/storage/os_layer.h"

// The key field holding the byte position: its layout entry (none beyond the last field) and whether the
// position is the field's null flag.
const TKeyField* TDataCursor::KeyFieldAt(Integer position, bool& flag) const {
    Integer offset = 0;
    for (const TKeyField& field : fLayout.Fields) {
        if (position < offset + field.IndexedSize + 1) {
            flag = position == offset;
            return &field;
        }
        offset += field.IndexedSize + 1;
    }
    flag = false;
    return nullptr;
}

Byte TDataCursor::GetIndexFieldDataType(Integer position) const {
    bool flag;
    const TKeyField* field = KeyFieldAt(position, flag);
    return field ? field->Definition->DataType : 0;
}

bool TDataCursor::GetIndexFieldDescending(Integer position) const {
    bool flag;
    const TKeyField* field = KeyFieldAt(position, flag);
    return field && field->Descending;
}

// --- Character map helpers ---------------------------------------------------------------------------

bool TDataCursor::SameChar(Byte a, Byte b) const {
    return OSCompareCharNoAccent(fLayout.Locale, char(a), char(b)) == 0;
}

Integer TDataCursor::GetCharMapPos(Byte c) const {
    const TLocaleCharMap& map = Session().Engine().GetLocaleCharMap(fLayout.Locale);
    for (Integer i = 0; i < 256; ++i)
        if (map[std::size_t(i)] == c)
            return i;
    return 0;
}

Byte TDataCursor::GetNextChar(Byte c) const {
    const TLocaleCharMap& map = Session().Engine().GetLocaleCharMap(fLayout.Locale);
    Integer i = GetCharMapPos(c) + 1;
    for (; i < 256; ++i)
        if (!SameChar(map[std::size_t(i)], c))
            return map[std::size_t(i)];
    return map[255];
}

Byte TDataCursor::GetPriorChar(Byte c) const {
    const TLocaleCharMap& map = Session().Engine().GetLocaleCharMap(fLayout.Locale);
    Integer i = GetCharMapPos(c) - 1;
    for (; i >= 0; --i)
        if (!SameChar(map[std::size_t(i)], c))
            return map[std::size_t(i)];
    return map[0];
}

bool TDataCursor::EqualToFirstChar(Byte c) const {
    return SameChar(c, Session().Engine().GetLocaleCharMap(fLayout.Locale)[0]);
}

bool TDataCursor::EqualToLastChar(Byte c) const {
    return SameChar(c, Session().Engine().GetLocaleCharMap(fLayout.Locale)[255]);
}

// --- Steps of a key ----------------------------------------------------------------------------------

// One step up (or down) of the key read as a number whose last digit is at position, digit order
// following each field's direction; an overflow gives the extreme key over the fill length.
bool TDataCursor::StepLastByte(Byte* key, Integer& position, Integer fill, bool up) const {
    const TLocaleCharMap& map = Session().Engine().GetLocaleCharMap(fLayout.Locale);
    auto stringByte = [&](Integer at) {
        bool flag;
        const TKeyField* field = KeyFieldAt(at, flag);
        return field && !flag && field->LocaleString;
    };
    // Whether the byte at the position cannot move further in this step's direction.
    auto atLimit = [&](Integer at, bool towardsHigh) {
        if (stringByte(at))
            return towardsHigh ? EqualToLastChar(key[at]) : EqualToFirstChar(key[at]);
        return key[at] == (towardsHigh ? 255 : 0);
    };
    auto wrap = [&](Integer at, bool towardsHigh) {
        if (stringByte(at))
            key[at] = towardsHigh ? map[0] : map[255];
        else
            key[at] = towardsHigh ? 0 : 255;
    };
    // The carry stays within the value: it never reaches the first field's null flag (byte 0), whose step
    // would turn a value into NULL or into no key at all.
    while (position > 1) {
        const bool towardsHigh = up != GetIndexFieldDescending(position);
        if (!atLimit(position, towardsHigh))
            break;
        wrap(position, towardsHigh);
        --position;
    }
    const bool towardsHigh = up != GetIndexFieldDescending(position);
    if (atLimit(position, towardsHigh)) {
        // Overflow: the extreme key in the step's direction.
        if (up)
            GetIndexFieldDescending(position) ? SetLowBytes(key, fill) : SetHighBytes(key, fill);
        else
            GetIndexFieldDescending(position) ? SetHighBytes(key, fill) : SetLowBytes(key, fill);
        if (!stringByte(position))
            std::memset(key, towardsHigh ? 255 : 0, std::size_t(std::min(fill, fLayout.KeySize)));
        return true;
    }
    if (stringByte(position))
        key[position] = towardsHigh ? GetNextChar(key[position]) : GetPriorChar(key[position]);
    else
        key[position] = Byte(key[position] + (towardsHigh ? 1 : -1));
    return false;
}

void TDataCursor::IncLastByte(Byte* key, Integer& position, Integer fill) const {
    StepLastByte(key, position, fill, true);
}

void TDataCursor::DecLastByte(Byte* key, Integer& position, Integer fill) const {
    StepLastByte(key, position, fill, false);
}

bool TDataCursor::StepKeyBuffer(Byte* key, const Byte* before, Integer length, Byte dataType, bool up) const {
    const bool string = dataType == ntString;
    if (fLayout.Locale == 0 || !string) {
        Integer position = string ? length - 1 : length;
        return StepLastByte(key, position, string ? length : length + 1, up);
    }
    // Under a locale a byte step can land on a character that collates equal to the old one.
    for (int attempt = 0; attempt < 256; ++attempt) {
        Integer position = length - 1;
        if (StepLastByte(key, position, length, up))
            return true;
        int order = CompareKeys(fLayout, key, before, fLayout.KeySize);
        if (up ? order > 0 : order < 0)
            return false;
    }
    return false;
}

void TDataCursor::IncKeyBuffer(Byte* key, const Byte* before, Integer length, Byte dataType) const {
    StepKeyBuffer(key, before, length, dataType, true);
}

void TDataCursor::DecKeyBuffer(Byte* key, const Byte* before, Integer length, Byte dataType) const {
    StepKeyBuffer(key, before, length, dataType, false);
}

// --- Ranges from constants ---------------------------------------------------------------------------

void TDataCursor::BuildRangeFromConstant(TExpOperator expOperator, Byte dataType, Integer indexedSize,
                                         Integer partialLength, Byte* low, Byte* high, bool noValue,
                                         bool keepNulls) const {
    TExpOperator op = expOperator == eoNOTBETWEEN ? eoBETWEEN : expOperator;
    const Integer size = fLayout.KeySize;
    const Integer n = partialLength > 0 ? partialLength + 1 : indexedSize;
    const bool firstDescending = !fLayout.Fields.empty() && fLayout.Fields.front().Descending;
    const bool string = dataType == ntString;
    if (!string && noValue && (op == eoGE || op == eoLE))
        op = eoEQ;
    if (op == eoBETWEEN) {
        if (firstDescending)
            std::swap_ranges(low, low + size, high);
    } else if (op == eoGT || op == eoLT || op == eoGE || op == eoLE) {
        // On a descending first field the key order runs against the value order.
        if (firstDescending)
            op = op == eoGT ? eoLT : op == eoLT ? eoGT : op == eoGE ? eoLE : eoGE;
        std::vector<Byte> before(low, low + size);
        bool overflow = false;
        if (op == eoGT) {
            if (noValue && !firstDescending)
                low[0] = 1;
            if (!noValue)
                overflow = StepKeyBuffer(low, before.data(), n, dataType, true);
        } else if (op == eoLT) {
            if (noValue && firstDescending)
                low[0] = 1;
            if (!noValue)
                overflow = StepKeyBuffer(low, before.data(), n, dataType, false);
        }
        if (overflow && !string) {
            // No value lies beyond the constant (the type's extreme): below it only NULL, when kept.
            const bool valueBelow = expOperator == eoLT;
            std::memset(low, 0, std::size_t(size));
            std::memset(high, 0, std::size_t(size));
            if (keepNulls && valueBelow) {
                SetLowBytes(low, 1);
                SetHighBytes(high, 1);
            } else {
                FillAllHighBytes(low);
                FillAllLowBytes(high);
            }
            return;
        }
        if (op == eoLT || op == eoLE) {
            std::memcpy(high, low, std::size_t(size));
            FillAllLowBytes(low);
        } else {
            FillAllHighBytes(high);
        }
        // NULL keys stay outside the range of a comparison.
        if (!keepNulls && !string && (op == eoGT || op == eoLT || !noValue))
            low[0] = high[0] = 1;
    } else if (op == eoEQ || op == eoNE) {
        std::memcpy(high, low, std::size_t(size));
        if (op == eoNE && noValue)
            low[0] = high[0] = 1;
    } else {
        return;
    }
    const Integer significant = noValue ? 1 : partialLength > 0 ? partialLength + 1 : indexedSize + 1;
    SetLowBytes(low, significant);
    SetHighBytes(high, significant);
}

Integer TDataCursor::CountIndexedRecords(const Byte* low, const Byte* high) {
    CheckOpen();
    if (fIndexSlot == PhysicalOrder || fIndexSlot == NoIndexYet)
        return 0;
    return Reading(false, [&] {
        Integer first = 0, last = 0;
        auto access = Tree(fIndexSlot);
        KeyOrdinals(access.Tree, low, high, first, last);
        return first > 0 && last >= first ? last - first + 1 : 0;
    });
}

void TDataCursor::NavigateIndexedRecords(const Byte* low, const Byte* high,
                                         const std::function<void(Integer)>& mark) {
    CheckOpen();
    if (fIndexSlot == PhysicalOrder || fIndexSlot == NoIndexYet)
        return;
    Reading(false, [&] { WalkRange(low, high, mark); });
}

// Hands over the record numbers of the current index's entries from low to high, in key order.
void TDataCursor::WalkRange(const Byte* low, const Byte* high, const std::function<void(Integer)>& mark) {
    auto access = Tree(fIndexSlot);
    // At most one entry a record (the full-text index: one a word of a record): a longer walk means a
    // damaged chain.
    Integer budget = fLayout.FullText ? -1 : fTable->DataFile().GetPhysicalRecords() + 1;
    access.Tree.WalkKeys(low, high, fLayout.KeySize, [&](Integer number) {
        mark(number);
        if (budget >= 0 && --budget < 0)
            RaiseError(VANTOR_INDEXCORRUPT);
    });
}

// The ordinals of the first key not below low and the last key not above high; 0 when there is none.
void TDataCursor::KeyOrdinals(TIndexTree& tree, const Byte* low, const Byte* high, Integer& first,
                              Integer& last) {
    tree.RangeOrdinals(low, high, fLayout.KeySize, first, last);
}
