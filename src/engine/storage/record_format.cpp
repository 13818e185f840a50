/*
 * Turns field definitions into the packed record layout and checks a header and its definitions
 * against the same arithmetic. Layout and check both start after the record header, advance by
 * each field's physical size plus one null byte, and round the end up to a multiple of 8. A change
 * to that rule must therefore be made in LayoutFields, ComputeRecordSize and ValidateDataStructure
 * together. The derived DataSize and DataDecimals come from the two update functions, which need
 * the type and declared values set first.
 */
#include "engine/storage/record_format.h"

#include <algorithm>

#include "engine/storage/field_helpers.h"
#include "platform/rtl/format.h"

AnsiString GetShortText(const Byte* field, Integer capacity) {
    const Integer length = std::min<Integer>(field[0], capacity);
    return AnsiString(reinterpret_cast<const char*>(field + 1), static_cast<std::size_t>(length));
}

void SetShortText(Byte* field, Integer capacity, const AnsiString& text) {
    // The length has to fit its single byte, hence the 255; longer text is cut without notice.
    const Integer length = std::min<Integer>(static_cast<Integer>(text.size()), std::min(capacity, 255));
    // Zeroing the whole field, length byte included, keeps the tail of a longer earlier text out
    // of the file image.
    std::memset(field, 0, static_cast<std::size_t>(capacity) + 1);
    field[0] = static_cast<Byte>(length);
    std::memcpy(field + 1, text.data(), static_cast<std::size_t>(length));
}

TFieldDefinition MakeFieldDefinition(Word number, const AnsiString& name, Byte dataType, Byte subType,
                                     Word declaredSize, Byte decimals) {
    TFieldDefinition d;
    std::memset(&d, 0, sizeof d);
    d.FieldNumber = number;
    d.SetName(name);
    d.DataType = dataType;
    d.SubType = subType;
    d.DeclaredSize = declaredSize;
    d.DeclaredDecimals = decimals;
    // Both updates read the type and declared values, so they come after those assignments.
    UpdateFieldSize(d);
    UpdateFieldDecimals(d);
    return d;
}

bool IsKnownDataType(Byte dataType) {
    switch (dataType) {
    case ntString:
    case ntDate:
    case ntBlob:
    case ntBoolean:
    case ntSmallInt:
    case ntInteger:
    case ntFloat:
    case ntBCD:
    case ntBytes:
    case ntTime:
    case ntTimeStamp:
    case ntWord:
    case ntVarBytes:
    case ntLargeInt:
        return true;
    default:
        return false;
    }
}

bool IsKnownSubType(Byte dataType, Byte subType) {
    // Accepted before the type is looked at, so an unknown type passes here too;
    // ValidateDataStructure tests the type first.
    if (subType == sbNone) return true;
    switch (dataType) {
    case ntString:
        return subType == sbFixed || subType == sbWide || subType == sbGUID;
    case ntBlob:
        return subType == sbMemo || subType == sbGraphic;
    case ntInteger:
        return subType == sbAutoInc;
    case ntFloat:
        return subType == sbMoney;
    case ntBytes:
        return subType == sbRecordHash;
    default:
        return false;
    }
}

// A result of 0 also tells ValidateDataStructure that the type takes no declared size.
Word MaxDeclaredSize(Byte dataType, Byte subType) {
    if (dataType == ntString || dataType == ntBytes || dataType == ntVarBytes)
        return subType == sbWide ? 256 : 512;
    return 0;
}

void UpdateFieldSize(TFieldDefinition& definition) {
    definition.DataSize = static_cast<Word>(
        PhysicalFieldSize(definition.DataType, definition.SubType, definition.DeclaredSize));
}

void UpdateFieldDecimals(TFieldDefinition& definition) {
    definition.DataDecimals = definition.DataType == ntBCD ? definition.DeclaredDecimals : 0;
}

static Integer RoundUpTo8(Integer n) {
    // 25 becomes 32, 32 stays 32 and 33 becomes 40.
    return (n + 7) / 8 * 8;
}

// Two stored fields with DataSize 4 get offsets 25 and 30; the end at 35 rounds up to a record
// size of 40.
Integer LayoutFields(std::vector<TFieldDefinition>& definitions) {
    Integer offset = RecordHeaderSize;
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        TFieldDefinition& d = definitions[i];
        d.FieldNumber = static_cast<Word>(i + 1);
        UpdateFieldSize(d);
        UpdateFieldDecimals(d);
        // A calculated field still uses up a field number, but its Offset is left as it was.
        if (d.Calculated) continue;
        // Offset holds 16 bits while the running sum is wider, so the offsets are usable only if
        // the returned size is within MaxRecordSize.
        d.Offset = static_cast<Word>(offset);
        offset += d.DataSize + 1;
    }
    return RoundUpTo8(offset);
}

// Relies on DataSize being up to date already; LayoutFields recomputes it, this does not.
Integer ComputeRecordSize(const TFieldDefinition* definitions, Integer count) {
    Integer offset = RecordHeaderSize;
    for (Integer i = 0; i < count; ++i)
        if (!definitions[i].Calculated) offset += definitions[i].DataSize + 1;
    return RoundUpTo8(offset);
}

const TFieldDefinition& RecordIDDefinition() {
    static const TFieldDefinition d = [] {
        TFieldDefinition r = MakeFieldDefinition(RecordIDFieldNumber, "RecordID", ntInteger);
        // Data starts one byte after Offset, so 4 leads to RecordID at byte 5. Byte 4 itself is
        // the last byte of NextOrOriginal, not a real null byte.
        r.Offset = 4;
        return r;
    }();
    return d;
}

const TFieldDefinition& RecordHashDefinition() {
    static const TFieldDefinition d = [] {
        TFieldDefinition r =
            MakeFieldDefinition(RecordHashFieldNumber, "RecordHash", ntBytes, sbRecordHash, 16);
        // Byte 8 is likewise the last byte of RecordID; the hash fills bytes 9 to 24.
        r.Offset = 8;
        return r;
    }();
    return d;
}

// Stops at the first mismatch. The field count is tested before the loop because it bounds how
// many definitions are read.
AnsiString ValidateDataStructure(const TDataHeader& header, const TFieldDefinition* definitions,
                                 Int64 fileSize, Integer maxRecordCount) {
    if (header.FieldCount > MaxFieldCount) return "field count above the maximum";
    if (header.BlobFieldCount > MaxBlobFieldCount) return "BLOB field count above the maximum";
    Integer offset = RecordHeaderSize;
    Integer blobFields = 0;
    for (Integer p = 0; p < header.FieldCount; ++p) {
        const TFieldDefinition& d = definitions[p];
        if (d.FieldNumber != p + 1) return Format("field number of field %d", {p + 1});
        if (!IsKnownDataType(d.DataType) || !IsKnownSubType(d.DataType, d.SubType))
            return Format("data type of field %d", {p + 1});
        const Word maxDeclared = MaxDeclaredSize(d.DataType, d.SubType);
        // Sized types may declare anything from 0 to their maximum; the others must declare
        // exactly 0.
        if (maxDeclared ? d.DeclaredSize > maxDeclared : d.DeclaredSize != 0)
            return Format("declared size of field %d", {p + 1});
        if (d.DataSize != PhysicalFieldSize(d.DataType, d.SubType, d.DeclaredSize))
            return Format("physical size of field %d", {p + 1});
        if (d.Calculated) return Format("calculated flag of field %d", {p + 1});
        // The expected offset is built only from sizes already verified in earlier rounds, so
        // gaps, overlaps and reordered fields all show up here.
        if (d.Offset != offset) return Format("offset of field %d", {p + 1});
        offset += d.DataSize + 1;
        if (d.DataType == ntBlob) ++blobFields;
    }
    if (blobFields != header.BlobFieldCount) return "BLOB field count";
    const Integer recordSize = RoundUpTo8(offset);
    if (recordSize > MaxRecordSize || header.RecordSize != recordSize) return "record size";
    if (header.IndexPageSize < MinIndexPageSize || header.IndexPageSize > MaxIndexPageSize ||
        header.IndexPageSize % 8 != 0)
        return "index page size";
    if (header.BlobFieldCount > 0 &&
        (header.BlobBlockSize < MinBlobBlockSize || header.BlobBlockSize > MaxBlobBlockSize ||
         header.BlobBlockSize % 8 != 0))
        return "BLOB block size";
    // The header stores the count plus one: an empty table holds 1, and a stored 0 gives -1 and is
    // refused.
    const Integer records = header.PhysicalRecords - 1;
    if (records < 0 || records > maxRecordCount) return "physical record count";
    if (header.RecordCount < 0 || header.RecordCount > records) return "record count";
    if (header.NextFreeRecord < 0 || header.NextFreeRecord > records) return "next free record";
    if (fileSize >= 0) {
        // Computed in 64 bits, as records times record size can exceed 32. Three fields and ten
        // records of 40 bytes need 512 + 2304 + 400 = 3216 bytes.
        const Int64 headerSize = DataHeaderSize + Int64(FieldDefinitionSize) * header.FieldCount;
        // Blocks are always written before the header that counts them, so the file may run ahead of
        // the header but never behind it.
        if (fileSize < headerSize + Int64(records) * recordSize) return "file shorter than its records";
    }
    return "";
}
