/*
 * Builds the automatic primary and full-text index definitions, measures the key a definition
 * describes, and checks a header with its slots against the table's fields. Field numbers are
 * looked up to sizes, the sizes are added into a key size, and the check compares that sum with
 * the stored KeySize. The check goes from the header to slots 0 to IndexCount and then to the
 * full-text slot, and returns at the first mismatch. That order matters: the secondary count is
 * bounded before it is used to walk the slots.
 */
#include "engine/storage/index_format.h"

#include <cstring>

#include "engine/storage/wildcard.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

const char* const FullTextIndexName = "Sys Text";

TIndexDefinition MakeAutoPrimaryIndex() {
    TIndexDefinition d;
    // The zeros carry meaning: the first 0 in KeyFields ends the list, and the empty name is what
    // ValidateIndexStructure demands of slot 0.
    std::memset(&d, 0, sizeof d);
    d.Unique = 1;
    d.FieldCount = 1;
    d.KeyFields[0] = RecordIDKeyField;
    d.KeySize = 5;
    return d;
}

TIndexDefinition MakeFullTextIndex(const Word* fields, Integer fieldCount) {
    TIndexDefinition d;
    std::memset(&d, 0, sizeof d);
    d.SetName(FullTextIndexName);
    d.KeySize = FullTextKeySize;
    d.Compression = icFull;
    d.NoKeyStatistics = 1;
    d.FieldCount = static_cast<Byte>(fieldCount);
    for (Integer i = 0; i < fieldCount && i < MaxIndexFields; ++i)
        d.KeyFields[i] = fields[i];
    return d;
}

bool IsAutoPrimaryIndex(const TIndexDefinition& definition) {
    return definition.KeyFields[0] == RecordIDKeyField;
}

const TFieldDefinition* FindFieldByNumber(const TFieldDefinition* fields, Integer count, Word number) {
    if (number == RecordIDFieldNumber) return &RecordIDDefinition();
    if (number == RecordHashFieldNumber) return &RecordHashDefinition();
    // Tries the position the field has when numbers run 1, 2, 3 in table order, so number 3 is
    // looked for at index 2. The scan below finds it when numbers and positions differ.
    if (number >= 1 && number <= count && fields[number - 1].FieldNumber == number)
        return &fields[number - 1];
    for (Integer i = 0; i < count; ++i)
        if (fields[i].FieldNumber == number) return &fields[i];
    return nullptr;
}

Integer GetIndexedSize(const TFieldDefinition& definition) {
    return definition.DataType == ntBCD ? 8 : definition.DataSize;
}

Integer CountKeyFields(const TIndexDefinition& definition) {
    Integer n = 0;
    while (n < MaxIndexFields && definition.KeyFields[n] != 0)
        ++n;
    return n;
}

Integer ComputeKeyFieldsSize(const TIndexDefinition& definition, const TFieldDefinition* fields,
                             Integer count) {
    const Integer n = CountKeyFields(definition);
    // After the first 0 the rest must be 0 too: fields 3, 0, 7 count as one field, and the 7 makes
    // the result -1.
    for (Integer i = n; i < MaxIndexFields; ++i)
        if (definition.KeyFields[i] != 0) return -1;
    Integer size = 0;
    for (Integer i = 0; i < n; ++i) {
        const TFieldDefinition* f = FindFieldByNumber(fields, count, definition.KeyFields[i]);
        if (!f || f->DataType == ntBlob) return -1;
        size += GetIndexedSize(*f) + 1;
    }
    return size;
}

AnsiString ValidateIndexStructure(const TIndexHeader& header, const TIndexDefinition* slots,
                                  const TFieldDefinition* fields, Integer fieldCount, Integer pageSize,
                                  Int64 fileSize) {
    if (header.NextPage < 1) return "next page number";
    if (!ValidPageNumber(header, header.FreePage)) return "free page pointer";
    if (header.IndexCount > MaxSecondaryIndexes) return "secondary index count";
    // Computed in 64 bits so a large page count cannot overflow. With 4096-byte pages and NextPage
    // 6, the file needs 25088 + 5 * 4096 = 45568 bytes.
    if (fileSize >= 0 && pageSize > 0 &&
        fileSize < IndexFileHeaderSize + Int64(header.NextPage - 1) * pageSize)
        return "file shorter than its pages";
    for (Integer slot = 0; slot <= header.IndexCount; ++slot) {
        const TIndexDefinition& d = slots[slot];
        const AnsiString name = d.Name();
        if (slot == 0) {
            if (!name.empty() || !d.Unique || d.KeyFields[0] == 0) return "primary index definition";
        } else {
            if (name.empty() || !IsAlpha(name[0]) || d.IndexName[0] > MaxFieldNameLength)
                return Format("name of index %d", {slot});
            for (Integer other = 1; other <= header.IndexCount; ++other)
                if (other != slot && SameText(name, Trim(slots[other].Name())))
                    return Format("duplicate name of index %d", {slot});
        }
        const Integer n = CountKeyFields(d);
        if (d.FieldCount < 1 || d.FieldCount > MaxIndexFields || d.FieldCount != n)
            return Format("field count of index %d", {slot});
        const Integer size = ComputeKeyFieldsSize(d, fields, fieldCount);
        // The -1 for an unusable field list fails here as well. The key fields may take a third of
        // a page's entry area at most: (4096 - 13) / 3 = 1361 bytes.
        if (size < 1 || size > MaxKeySize || size > (pageSize - PageHeaderSize) / 3)
            return Format("key fields of index %d", {slot});
        // Fields that add up to 21 bytes need KeySize 21 in a unique index and 25 in another,
        // which has the 4-byte suffix.
        if (d.KeySize != size + (d.Unique ? 0 : 4)) return Format("key size of index %d", {slot});
        if (d.Compression > icFull) return Format("compression of index %d", {slot});
        if (!ValidPageNumber(header, header.Roots[slot]) || !ValidPageNumber(header, header.DataRoots[slot]))
            return Format("root page of index %d", {slot});
    }
    const TIndexDefinition& text = slots[FullTextSlot];
    // Checked whatever IndexCount says, since the slot lies outside the secondary range. Unlike
    // the other indexes it may have no fields.
    if (!SameText(text.Name(), FullTextIndexName) || text.KeySize != FullTextKeySize ||
        text.Compression != icFull || !text.NoKeyStatistics || text.FieldCount > MaxIndexFields ||
        text.FieldCount != CountKeyFields(text))
        return "full-text index definition";
    for (Integer i = 0; i < text.FieldCount; ++i) {
        const TFieldDefinition* f = FindFieldByNumber(fields, fieldCount, text.KeyFields[i]);
        if (!f || !(f->DataType == ntString || (f->DataType == ntBlob && f->SubType == sbMemo)))
            return "full-text index field";
    }
    if (!ValidPageNumber(header, header.Roots[FullTextSlot]) ||
        !ValidPageNumber(header, header.DataRoots[FullTextSlot]))
        return "full-text root page";
    return "";
}
