/*
 * Folds rows directly into the result record of their group, working on raw record bytes instead
 * of evaluated expressions. Prepare turns the query's columns into key fields and a list of
 * operations with byte offsets, or returns false when a column cannot be handled this way. For a
 * row, FindGroup or FindGroupOf builds the key and looks it up in a hash table, and Apply or
 * ApplyFrom then adds the row to the group's record. When the lookup gives null, Remember files a
 * group under the key and hash the lookup left behind, so it has to come before another key is
 * built. The table holds bare pointers to group records, so a remembered record has to stay at its
 * address.
 */
#include "engine/sql/sql_aggregates.h"

#include <cstring>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/source_table.h"

namespace sql_detail {

namespace {

// Types whose equal values have equal bytes and compare as their bytes say: a group's first value of
// such a field is the value of every row of the group.
bool Exact(Byte type) {
    // Floats fall to the default because 0 and -0 compare equal with different bytes. Leaving a
    // type out here refuses nothing; Prepare only clears fAnyOrder for it.
    switch (type) {
    case ntSmallInt:
    case ntInteger:
    case ntWord:
    case ntLargeInt:
    case ntDate:
    case ntTime:
    case ntBoolean:
        return true;
    default:
        return false;
    }
}

// The type a SUM or AVG keeps its running value in for a source type (SMALLINT and WORD widened to
// INTEGER, INTEGER to LARGEINT), or 0 where the running value is not kept directly.
Byte SumType(Byte source) {
    // Prepare compares this type with that of the result field, and 0 makes it refuse the column.
    switch (source) {
    case ntSmallInt:
    case ntWord:
        return ntInteger;
    case ntInteger:
    case ntLargeInt:
        return ntLargeInt;
    case ntFloat:
        return ntFloat;
    default:
        return 0;
    }
}

// The multiplication carries differences only towards the high bits, while a slot is chosen from
// the low ones; the final shift brings the high bits back down.
std::uint64_t Mix(std::uint64_t h, std::uint64_t word) {
    h ^= word;
    h *= 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 29);
}

} // namespace

// Starts from scratch, dropping groups remembered for an earlier run. After false the lists may be
// half filled, so the other methods may be used only after true. Without keyed there are no key
// fields and the whole input is one group, held in fOnly.
bool TDirectAggregates::Prepare(TDataQuery& query, bool keyed) {
    fOperations.clear();
    fKeyFields.clear();
    fKeyBytes = 0;
    // The number of slots must stay a power of two, because a hash is turned into an index by
    // masking with the size less one. Remember keeps this by doubling.
    fSlots.assign(64, TSlot{});
    fUsed = 0;
    fKeys.clear();
    fKeyLength = 0;
    fOnly = nullptr;
    // Cleared below for a column that keeps its first row's value without being an exact key, and
    // for MIN or MAX of floats and timestamps.
    fAnyOrder = true;
    TDataCursor& result = *query.ResultCursor;
    for (Integer i = 1; i <= result.FieldCount(); ++i)
        if (result.GetFieldDefinitionByPos(i).Calculated) return false;
    std::vector<TResultField*> keys;
    if (keyed) {
        if (query.GroupByFields.Empty()) return false;
        for (TGroupByField* item : query.GroupByFields) {
            TResultField* found = nullptr;
            for (TResultField* column : query.ResultFields)
                if (column->ResultFieldNumber == item->ColumnPosition) found = column;
            // The key is read at a fixed offset of a table's record, so a grouping column must be
            // a plain field of a table with a cursor.
            if (!found || found->IsExpression || found->Calculation != rcNone || !found->SourceTable ||
                !found->SourceTable->Cursor)
                return false;
            const TFieldDefinition& field = found->SourceTable->Field(found->SourceFieldNumber);
            if (field.DataType == ntBlob) return false;
            fKeyFields.push_back({found->SourceTable, field.Offset, field.DataSize});
            // The extra byte is the null byte. An INTEGER and a SMALLINT key give 5 + 3 = 8 bytes
            // at most; a NULL field takes only its null byte, so the actual key can be shorter.
            fKeyBytes += std::size_t(field.DataSize) + 1;
            keys.push_back(found);
        }
    }
    // Room for the longest key and the zeros that pad it to whole words.
    fKey.assign((fKeyBytes + 7) / 8 * 8 + 8, 0);
    for (TResultField* column : query.ResultFields) {
        if (column->AggregateExpression) {
            // Worked out from the group's running values after the rows.
            if (column->Calculation != rcNone) return false;
            continue;
        }
        if (column->IsExpression) return false;
        TSourceTable* table = column->SourceTable;
        if (column->Calculation == rcNone) {
            // The group keeps its first row's value.
            bool key = false;
            // Only a column that is itself a grouping key of an exact type has the same bytes in
            // each row of its group. For another column the first row decides. Either way no
            // operation is recorded, so Apply does not touch the field.
            for (TResultField* k : keys)
                if (k == column) key = true;
            if (!key || !table || !table->Cursor || !Exact(table->Field(column->SourceFieldNumber).DataType))
                fAnyOrder = false;
            continue;
        }
        // A column without a source table keeps its value NULL in every row: nothing to add.
        if (!table || !table->Cursor) continue;
        const TFieldDefinition& target = result.GetFieldDefinitionByPos(column->ResultFieldNumber);
        TOperation operation{};
        operation.Table = table;
        operation.TargetOffset = target.Offset;
        operation.TargetSize = target.DataSize;
        if (column->CountAll || column->Calculation == rcCount) {
            if (target.DataType != ntInteger) return false;
            operation.Kind = column->CountAll ? TKind::CountOne : TKind::CountField;
            // CountOne leaves the offset at 0, since it never looks at the field's value.
            if (!column->CountAll) operation.SourceOffset = table->Field(column->SourceFieldNumber).Offset;
            fOperations.push_back(operation);
            continue;
        }
        const TFieldDefinition& source = table->Field(column->SourceFieldNumber);
        operation.SourceOffset = source.Offset;
        operation.SourceType = source.DataType;
        switch (column->Calculation) {
        case rcSum:
        case rcAvg: {
            const Byte type = SumType(source.DataType);
            // The running value lives in the result field itself, so the field must have exactly
            // the widened type: a SMALLINT sum needs an INTEGER target.
            if (type == 0 || type != target.DataType) return false;
            operation.Kind = type == ntInteger   ? TKind::AddInteger
                             : type == ntLargeInt ? TKind::AddLargeInt
                                                  : TKind::AddFloat;
            // For AVG the target collects the sum and the hidden field the number of values added;
            // Apply itself does not divide.
            if (column->Calculation == rcAvg) {
                if (column->HiddenCountField == 0) return false;
                operation.Counted = true;
                operation.CountOffset = result.GetFieldDefinitionByPos(column->HiddenCountField).Offset;
            }
            break;
        }
        case rcMin:
        case rcMax:
            // A better value is copied byte for byte with the target's size, so both fields must
            // have the same type and size.
            if (source.DataType != target.DataType || source.DataSize != target.DataSize) return false;
            operation.Max = column->Calculation == rcMax;
            switch (target.DataType) {
            case ntInteger:
            case ntDate:
            case ntTime:
                operation.Kind = TKind::MinMaxInteger;
                break;
            case ntSmallInt:
                operation.Kind = TKind::MinMaxSmallInt;
                break;
            case ntLargeInt:
                operation.Kind = TKind::MinMaxLargeInt;
                break;
            case ntFloat:
            case ntTimeStamp:
                // Values that compare equal may differ in their bytes (0 and -0).
                operation.Kind = TKind::MinMaxFloat;
                fAnyOrder = false;
                break;
            default:
                return false;
            }
            break;
        default:
            return false;
        }
        fOperations.push_back(operation);
    }
    return true;
}

// FindGroupOf and ApplyFrom use the one record they are given for every field, whatever table the
// field belongs to. They give the right values only when this is true for that record's table.
bool TDirectAggregates::FromOneTable(const TSourceTable* table) const {
    for (const TKeyField& field : fKeyFields)
        if (field.Table != table) return false;
    for (const TOperation& operation : fOperations)
        if (operation.Table != table) return false;
    return true;
}

// A table whose record buffer is empty yields a null record, and its fields then count as NULL.
void TDirectAggregates::Apply(Byte* group) const {
    ApplyWith(group, [](TSourceTable* table) -> const Byte* { return table->CurrentRecord(); });
}

void TDirectAggregates::ApplyFrom(Byte* group, const Byte* record) const {
    ApplyWith(group, [record](TSourceTable*) { return record; });
}

// A field is a null byte, 0 for NULL, followed by its value. While the group's field is NULL the
// first value is stored rather than added, so a SUM, MIN or MAX that meets only NULLs stays NULL.
template <class TRecordOf> void TDirectAggregates::ApplyWith(Byte* group, const TRecordOf& recordOf) const {
    for (const TOperation& operation : fOperations) {
        const Byte* record = recordOf(operation.Table);
        const Byte* value = record ? record + operation.SourceOffset : nullptr;
        Byte* running = group + operation.TargetOffset;
        const bool groupNull = running[0] == 0;
        Byte* accumulator = running + 1;
        switch (operation.Kind) {
        case TKind::CountOne:
        case TKind::CountField: {
            // A NULL counts 0, which still makes the count a value.
            const Integer incoming = operation.Kind == TKind::CountOne || (value && value[0] != 0) ? 1 : 0;
            // The addition is done unsigned so that an overflow wraps round instead of being
            // undefined signed arithmetic.
            WriteValue<Integer>(accumulator,
                           groupNull ? incoming : Integer(Cardinal(ReadValue<Integer>(accumulator)) + Cardinal(incoming)));
            running[0] = 1;
            continue;
        }
        default:
            break;
        }
        // A NULL changes neither the running value nor the count of an average: 4, NULL and 8
        // leave the sum 12 and the count 2.
        if (!value || value[0] == 0) continue;
        const Byte* incoming = value + 1;
        switch (operation.Kind) {
        case TKind::AddInteger: {
            // SumType gives INTEGER only for these two source types, and the sign matters: two
            // bytes of FF are -1 as SMALLINT but 65535 as WORD.
            const Integer v = operation.SourceType == ntSmallInt ? Integer(ReadValue<SmallInt>(incoming))
                                                                 : Integer(ReadValue<Word>(incoming));
            WriteValue<Integer>(accumulator, groupNull ? v : Integer(Cardinal(ReadValue<Integer>(accumulator)) + Cardinal(v)));
            break;
        }
        case TKind::AddLargeInt: {
            const Int64 v = operation.SourceType == ntInteger ? Int64(ReadValue<Integer>(incoming)) : ReadValue<Int64>(incoming);
            WriteValue<Int64>(accumulator, groupNull ? v : Int64(UInt64(ReadValue<Int64>(accumulator)) + UInt64(v)));
            break;
        }
        case TKind::AddFloat: {
            const double v = ReadValue<double>(incoming);
            WriteValue<double>(accumulator, groupNull ? v : ReadValue<double>(accumulator) + v);
            break;
        }
        case TKind::MinMaxInteger:
        case TKind::MinMaxSmallInt:
        case TKind::MinMaxLargeInt:
        case TKind::MinMaxFloat: {
            bool better = groupNull;
            if (!better) {
                // Two comparisons give -1, 0 or 1; a subtraction could overflow for values far
                // apart.
                int order = 0;
                switch (operation.Kind) {
                case TKind::MinMaxInteger:
                    order = (ReadValue<Integer>(incoming) > ReadValue<Integer>(accumulator)) -
                            (ReadValue<Integer>(incoming) < ReadValue<Integer>(accumulator));
                    break;
                case TKind::MinMaxSmallInt:
                    order = (ReadValue<SmallInt>(incoming) > ReadValue<SmallInt>(accumulator)) -
                            (ReadValue<SmallInt>(incoming) < ReadValue<SmallInt>(accumulator));
                    break;
                case TKind::MinMaxLargeInt:
                    order = (ReadValue<Int64>(incoming) > ReadValue<Int64>(accumulator)) -
                            (ReadValue<Int64>(incoming) < ReadValue<Int64>(accumulator));
                    break;
                default:
                    order = (ReadValue<double>(incoming) > ReadValue<double>(accumulator)) -
                            (ReadValue<double>(incoming) < ReadValue<double>(accumulator));
                    break;
                }
                // A tie keeps the bytes already there, so of 0 and -0 the one met first stays.
                better = operation.Max ? order > 0 : order < 0;
            }
            if (better) std::memcpy(accumulator, incoming, operation.TargetSize);
            break;
        }
        default:
            break;
        }
        // Set only after the old null state has been used above; for MIN and MAX the memcpy covers
        // the value bytes alone.
        running[0] = 1;
        if (operation.Counted) {
            Byte* count = group + operation.CountOffset;
            const Integer current = count[0] != 0 ? ReadValue<Integer>(count + 1) : 0;
            WriteValue<Integer>(count + 1, current + 1);
            count[0] = 1;
        }
    }
}

// --- The groups by key ----------------------------------------------------------------------------------

namespace {

// A field's null byte and value bytes copied; the common sizes as fixed copies, which the compiler makes
// a load and a store each.
inline void CopyFieldBytes(Byte* to, const Byte* from, std::size_t bytes) {
    // The sizes include the null byte, so 3, 5 and 9 stand for values of 2, 4 and 8 bytes.
    switch (bytes) {
    case 2:
        std::memcpy(to, from, 2);
        break;
    case 3:
        std::memcpy(to, from, 3);
        break;
    case 5:
        std::memcpy(to, from, 5);
        break;
    case 9:
        std::memcpy(to, from, 9);
        break;
    default:
        std::memcpy(to, from, bytes);
        break;
    }
}

} // namespace

// Each grouping field as its null byte and, for a value, all its bytes: rows with the same key bytes
// have the same grouping values and so belong to one group. (Rows whose values compare equal with other
// bytes are found through the result's index.)
template <class TRecordOf> void TDirectAggregates::BuildKey(const TRecordOf& recordOf) {
    Byte* const start = fKey.data();
    // An INTEGER key takes 5 bytes and goes this way; an 8-byte value makes 9 with its null byte
    // and takes the general path. The hash is the one the loop below would give for a single word.
    if (fKeyFields.size() == 1 && fKeyBytes <= 8) {
        // One field of at most 8 bytes with its null byte: the key is one word, built in a register.
        const TKeyField& field = fKeyFields.front();
        const Byte* record = recordOf(field.Table);
        const Byte* value = record ? record + field.Offset : nullptr;
        // Starting from zero clears the bytes past the key. A NULL gives word 0 with length 1,
        // while the INTEGER 0 has null byte 1 and length 5, so the two stay apart.
        std::uint64_t word = 0;
        fKeyLength = 1;
        if (value && value[0] != 0) {
            fKeyLength = std::size_t(field.Size) + 1;
            CopyFieldBytes(reinterpret_cast<Byte*>(&word), value, fKeyLength);
        }
        WriteValue<std::uint64_t>(start, word);
        fHash = Mix(Mix(fKeyLength, word), 0x2545F4914F6CDD1DULL);
        return;
    }
    Byte* to = start;
    for (const TKeyField& field : fKeyFields) {
        const Byte* record = recordOf(field.Table);
        const Byte* value = record ? record + field.Offset : nullptr;
        // Dropping the value of a NULL is unambiguous because the null byte says whether value
        // bytes follow. Two INTEGER fields holding NULL and 7 give 1 + 5 = 6 bytes, padded to 8.
        if (!value || value[0] == 0) {
            *to++ = 0;
            continue;
        }
        CopyFieldBytes(to, value, std::size_t(field.Size) + 1);
        to += std::size_t(field.Size) + 1;
    }
    fKeyLength = std::size_t(to - start);
    // Hashing and comparing read whole words, so bytes left from an earlier, longer key must be
    // cleared or equal keys would look different.
    for (std::size_t at = fKeyLength; at % 8 != 0; ++at)
        start[at] = 0;
    std::uint64_t h = fKeyLength;
    for (std::size_t at = 0; at < fKeyLength; at += 8)
        h = Mix(h, ReadValue<std::uint64_t>(start + at));
    fHash = Mix(h, 0x2545F4914F6CDD1DULL);
}

// The group of the key just built, or null.
Byte* TDirectAggregates::Lookup() {
    // Linear probing: an empty slot proves the key is absent. The loops end because Remember keeps
    // at least half of the slots empty and no slot is ever emptied singly.
    const std::size_t mask = fSlots.size() - 1;
    const std::size_t words = (fKeyLength + 7) / 8;
    if (words == 1) {
        const std::uint64_t word = ReadValue<std::uint64_t>(fKey.data());
        for (std::size_t i = std::size_t(fHash) & mask;; i = (i + 1) & mask) {
            const TSlot& slot = fSlots[i];
            if (!slot.Group) return nullptr;
            if (slot.Hash == fHash && slot.KeyLength == fKeyLength &&
                ReadValue<std::uint64_t>(fKeys.data() + slot.KeyAt) == word)
                return slot.Group;
        }
    }
    for (std::size_t i = std::size_t(fHash) & mask;; i = (i + 1) & mask) {
        const TSlot& slot = fSlots[i];
        if (!slot.Group) return nullptr;
        // The stored hash and length rule out nearly all other keys before their bytes are read;
        // equal lengths also mean an equal number of words to compare.
        if (slot.Hash != fHash || slot.KeyLength != fKeyLength) continue;
        const Byte* known = fKeys.data() + slot.KeyAt;
        bool same = true;
        for (std::size_t w = 0; w < words && same; ++w)
            same = ReadValue<std::uint64_t>(known + 8 * w) == ReadValue<std::uint64_t>(fKey.data() + 8 * w);
        if (same) return slot.Group;
    }
}

Byte* TDirectAggregates::FindGroup() {
    // Without key fields this is null until Remember has been given the only group.
    if (fKeyFields.empty()) return fOnly;
    BuildKey([](TSourceTable* table) -> const Byte* { return table->CurrentRecord(); });
    return Lookup();
}

Byte* TDirectAggregates::FindGroupOf(const Byte* record) {
    if (fKeyFields.empty()) return fOnly;
    BuildKey([record](TSourceTable*) { return record; });
    return Lookup();
}

// Uses the key and hash of the latest FindGroup or FindGroupOf. If that key is already known, the
// earlier group stays and the one passed is ignored.
void TDirectAggregates::Remember(Byte* group) {
    if (fKeyFields.empty()) {
        fOnly = group;
        return;
    }
    if (Lookup()) return;
    // Keeps the table at most half full: with 64 slots the 32nd group still fits, and the 33rd (2
    // * 33 = 66) doubles it to 128.
    if (2 * (fUsed + 1) > fSlots.size()) {
        std::vector<TSlot> old(2 * fSlots.size());
        old.swap(fSlots);
        const std::size_t mask = fSlots.size() - 1;
        // After the swap old holds the filled slots. Each is placed anew by its stored hash, since
        // the wider mask can change its index; the key bytes in fKeys need not move.
        for (const TSlot& slot : old) {
            if (!slot.Group) continue;
            std::size_t i = std::size_t(slot.Hash) & mask;
            while (fSlots[i].Group)
                i = (i + 1) & mask;
            fSlots[i] = slot;
        }
    }
    const std::size_t mask = fSlots.size() - 1;
    std::size_t i = std::size_t(fHash) & mask;
    while (fSlots[i].Group)
        i = (i + 1) & mask;
    const std::size_t padded = (fKeyLength + 7) / 8 * 8;
    // The key is recorded by its offset, not a pointer, because fKeys may move its storage as it
    // grows. The offset is taken before the insert, which appends the padded key exactly there.
    fSlots[i] = {fHash, fKeys.size(), std::uint32_t(fKeyLength), group};
    fKeys.insert(fKeys.end(), fKey.begin(), fKey.begin() + std::ptrdiff_t(padded));
    ++fUsed;
}

} // namespace sql_detail
