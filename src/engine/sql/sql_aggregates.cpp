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

std::uint64_t Mix(std::uint64_t h, std::uint64_t word) {
    h ^= word;
    h *= 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 29);
}

} // namespace

bool TDirectAggregates::Prepare(TDataQuery& query, bool keyed) {
    fOperations.clear();
    fKeyFields.clear();
    fKeyBytes = 0;
    fSlots.assign(64, TSlot{});
    fUsed = 0;
    fKeys.clear();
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
            if (!found || found->IsExpression || found->Calculation != rcNone || !found->SourceTable ||
                !found->SourceTable->Cursor)
                return false;
            const TFieldDefinition& field = found->SourceTable->Field(found->SourceFieldNumber);
            if (field.DataType == ntBlob) return false;
            fKeyFields.push_back({found->SourceTable, field.Offset, field.DataSize});
            fKeyBytes += std::size_t(field.DataSize) + 1;
            keys.push_back(found);
        }
    }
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
            if (type == 0 || type != target.DataType) return false;
            operation.Kind = type == ntInteger   ? TKind::AddInteger
                             : type == ntLargeInt ? TKind::AddLargeInt
                                                  : TKind::AddFloat;
            if (column->Calculation == rcAvg) {
                if (column->HiddenCountField == 0) return false;
                operation.Counted = true;
                operation.CountOffset = result.GetFieldDefinitionByPos(column->HiddenCountField).Offset;
            }
            break;
        }
        case rcMin:
        case rcMax:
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

void TDirectAggregates::Apply(Byte* group) const {
    for (const TOperation& operation : fOperations) {
        const Byte* record = operation.Table->CurrentRecord();
        const Byte* value = record ? record + operation.SourceOffset : nullptr;
        Byte* running = group + operation.TargetOffset;
        const bool groupNull = running[0] == 0;
        Byte* accumulator = running + 1;
        switch (operation.Kind) {
        case TKind::CountOne:
        case TKind::CountField: {
            // A NULL counts 0, which still makes the count a value.
            const Integer incoming = operation.Kind == TKind::CountOne || (value && value[0] != 0) ? 1 : 0;
            WriteValue<Integer>(accumulator,
                           groupNull ? incoming : Integer(Cardinal(ReadValue<Integer>(accumulator)) + Cardinal(incoming)));
            running[0] = 1;
            continue;
        }
        default:
            break;
        }
        if (!value || value[0] == 0) continue;
        const Byte* incoming = value + 1;
        switch (operation.Kind) {
        case TKind::AddInteger: {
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
                better = operation.Max ? order > 0 : order < 0;
            }
            if (better) std::memcpy(accumulator, incoming, operation.TargetSize);
            break;
        }
        default:
            break;
        }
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

// Each grouping field as its null byte and, for a value, all its bytes: rows with the same key bytes
// have the same grouping values and so belong to one group. (Rows whose values compare equal with other
// bytes are found through the result's index.)
void TDirectAggregates::BuildKey() {
    fKey.resize(fKeyBytes);
    Byte* to = fKey.data();
    for (const TKeyField& field : fKeyFields) {
        const Byte* record = field.Table->CurrentRecord();
        const Byte* value = record ? record + field.Offset : nullptr;
        if (!value || value[0] == 0) {
            *to++ = 0;
            continue;
        }
        std::memcpy(to, value, std::size_t(field.Size) + 1);
        to += std::size_t(field.Size) + 1;
    }
    fKey.resize(std::size_t(to - fKey.data()));
    std::uint64_t h = fKey.size();
    std::size_t at = 0;
    for (; at + 8 <= fKey.size(); at += 8)
        h = Mix(h, ReadValue<std::uint64_t>(fKey.data() + at));
    std::uint64_t tail = 0;
    std::memcpy(&tail, fKey.data() + at, fKey.size() - at);
    fHash = Mix(Mix(h, tail), 0x2545F4914F6CDD1DULL);
}

Byte* TDirectAggregates::FindGroup() {
    BuildKey();
    const std::size_t mask = fSlots.size() - 1;
    for (std::size_t i = std::size_t(fHash) & mask;; i = (i + 1) & mask) {
        const TSlot& slot = fSlots[i];
        if (!slot.Group) return nullptr;
        if (slot.Hash == fHash && slot.KeyLength == fKey.size() &&
            std::memcmp(fKeys.data() + slot.KeyAt, fKey.data(), fKey.size()) == 0)
            return slot.Group;
    }
}

void TDirectAggregates::Remember(Byte* group) {
    if (2 * (fUsed + 1) > fSlots.size()) {
        std::vector<TSlot> old(2 * fSlots.size());
        old.swap(fSlots);
        const std::size_t mask = fSlots.size() - 1;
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
    while (fSlots[i].Group) {
        if (fSlots[i].Hash == fHash && fSlots[i].KeyLength == fKey.size() &&
            std::memcmp(fKeys.data() + fSlots[i].KeyAt, fKey.data(), fKey.size()) == 0)
            return;
        i = (i + 1) & mask;
    }
    fSlots[i] = {fHash, fKeys.size(), std::uint32_t(fKey.size()), group};
    fKeys.insert(fKeys.end(), fKey.begin(), fKey.end());
    ++fUsed;
}

} // namespace sql_detail
