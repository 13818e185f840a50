#pragma once
// The data file's byte layout: the 512-byte data header, the 768-byte field definitions, the native
// data types with their physical sizes, the 25-byte record header, and the structural checks that every
// open runs before trusting a header read from disk. All integers are little-endian; the structures are
// packed so that they are the file images themselves.

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/rtl/types.h"

// Native data type codes (byte 164 of a field definition).
enum TNativeType : Byte {
    ntUnknown = 0,
    ntString = 1,
    ntDate = 2,
    ntBlob = 3,
    ntBoolean = 4,
    ntSmallInt = 5,
    ntInteger = 6,
    ntFloat = 7,
    ntBCD = 8,
    ntBytes = 9,
    ntTime = 10,
    ntTimeStamp = 11,
    ntWord = 12,
    ntVarBytes = 15,
    ntLargeInt = 18,
};

// The integer types a value of which is read straight from its bytes.
inline bool IsPlainIntegerType(Byte type) {
    return type == ntSmallInt || type == ntInteger || type == ntWord || type == ntLargeInt;
}

// The value of a plain integer type stored at data (native byte order, as a record holds it).
inline Int64 PlainIntegerAt(Byte type, const Byte* data) {
    switch (type) {
    case ntSmallInt: {
        SmallInt v;
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    case ntWord: {
        Word v;
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    case ntInteger: {
        Integer v;
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    default: {
        Int64 v;
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    }
}

// Subtypes (byte 165); 0 is none.
enum TNativeSubType : Byte {
    sbNone = 0,
    sbMoney = 21,
    sbMemo = 22,
    sbGraphic = 26,
    sbAutoInc = 29,
    sbFixed = 31,
    sbWide = 32,
    sbGUID = 50,
    sbRecordHash = 100,
};

constexpr Byte TableFormatVersion = 6;
constexpr Integer DataHeaderSize = 512;
constexpr Integer FieldDefinitionSize = 768;
constexpr Integer RecordHeaderSize = 25;
constexpr Word MaxFieldCount = 1024;
constexpr Word MaxBlobFieldCount = 128;
constexpr Integer MaxRecordSize = 65534;
constexpr Integer MaxFieldNameLength = 60;
constexpr Integer MaxDescriptionLength = 100;
constexpr Integer MaxExpressionLength = 100;
constexpr Word RecordIDFieldNumber = 65535;
constexpr Word RecordHashFieldNumber = 65534;
// Days between 1 January of year 1 and 30 December 1899: the stored last-updated value is shifted by it.
constexpr double LastUpdatedShift = 693594.0;
// Record header status byte.
constexpr Byte RecordInUse = 0;
constexpr Byte RecordFree = 1;
constexpr Byte RecordCached = 3;

// Length-prefixed text in a fixed field of capacity + 1 bytes: a length byte and at most capacity
// characters; unused bytes zero. Reading clamps a stored length above the capacity.
AnsiString GetShortText(const Byte* field, Integer capacity);
void SetShortText(Byte* field, Integer capacity, const AnsiString& text);

#pragma pack(push, 1)
struct TDataHeader {
    Cardinal UpdateStamp;
    Cardinal Reserved1;
    Byte Version;
    Byte Signature[16];
    Integer NextFreeRecord;
    Integer PhysicalRecords; // records in the file + 1
    Integer LastRecordID;
    Integer LastAutoIncID;
    Integer RecordCount;
    Word RecordSize;
    Word FieldCount;
    Word BlobFieldCount;
    Integer BlobBlockSize;
    Integer LastBlobSignature;
    Integer IndexPageSize;
    double LastUpdated; // days since 30/12/1899 minus 693,594
    Byte Description[101];
    Byte Encrypted;
    Byte PasswordCheck[16];
    Cardinal LocaleID;
    Word UserMajorVersion;
    Word UserMinorVersion;
    Byte HeaderChanged;
    Byte Reserved2[314];
};

struct TFieldDefinition {
    Word FieldNumber;
    Byte FieldName[61];
    Byte Description[101];
    Byte DataType;
    Byte SubType;
    Word DeclaredSize;
    Byte DeclaredDecimals;
    Word DataSize; // physical size in the record
    Byte DataDecimals;
    Word Offset; // of the field's null byte in the record
    Byte Required;
    Byte CharCase;
    Byte MinValue[101];
    Byte MaxValue[101];
    Byte DefaultValue[101];
    Byte CompressionLevel;
    Byte Calculated;    // 0 in every file; a cursor's own calculated fields take no record room
    Byte InMemory[287]; // the cursor's own information; not interpreted in files

    AnsiString Name() const { return GetShortText(FieldName, MaxFieldNameLength); }
    void SetName(const AnsiString& s) { SetShortText(FieldName, MaxFieldNameLength, s); }
    AnsiString GetDescription() const { return GetShortText(Description, MaxDescriptionLength); }
    void SetDescription(const AnsiString& s) { SetShortText(Description, MaxDescriptionLength, s); }
    AnsiString MinValueText() const { return GetShortText(MinValue, MaxExpressionLength); }
    AnsiString MaxValueText() const { return GetShortText(MaxValue, MaxExpressionLength); }
    AnsiString DefaultValueText() const { return GetShortText(DefaultValue, MaxExpressionLength); }
    void SetMinValueText(const AnsiString& s) { SetShortText(MinValue, MaxExpressionLength, s); }
    void SetMaxValueText(const AnsiString& s) { SetShortText(MaxValue, MaxExpressionLength, s); }
    void SetDefaultValueText(const AnsiString& s) { SetShortText(DefaultValue, MaxExpressionLength, s); }
};

struct TRecordHeader {
    Byte Status;
    Integer NextOrOriginal; // next free record when free, else the original record number
    Integer RecordID;
    Byte Hash[16];
};
#pragma pack(pop)

static_assert(sizeof(TDataHeader) == DataHeaderSize);
static_assert(offsetof(TDataHeader, LastUpdated) == 63 && offsetof(TDataHeader, Encrypted) == 172);
static_assert(offsetof(TDataHeader, LocaleID) == 189 && offsetof(TDataHeader, HeaderChanged) == 197);
static_assert(sizeof(TFieldDefinition) == FieldDefinitionSize);
static_assert(offsetof(TFieldDefinition, DataType) == 164 && offsetof(TFieldDefinition, Offset) == 172);
static_assert(offsetof(TFieldDefinition, CompressionLevel) == 479);
static_assert(sizeof(TRecordHeader) == RecordHeaderSize);

// A zeroed definition.
TFieldDefinition MakeFieldDefinition(Word number, const AnsiString& name, Byte dataType, Byte subType = 0,
                                     Word declaredSize = 0, Byte decimals = 0);

// True for the type codes of the table files.
bool IsKnownDataType(Byte dataType);
// True when the subtype belongs to the type (0 always does).
bool IsKnownSubType(Byte dataType, Byte subType);
// The largest declared size of a sized type (strings, bytes, varbytes); 0 for the other types.
Word MaxDeclaredSize(Byte dataType, Byte subType);
// Recomputes the definition's physical size and decimals from its type, declared size and decimals.
void UpdateFieldSize(TFieldDefinition& definition);
void UpdateFieldDecimals(TFieldDefinition& definition);
// Assigns number (position) and null-byte offset to each stored definition, as table creation does, and
// returns the record size: 25 + sum of (physical size + 1), rounded up to 8 (may exceed the maximum).
Integer LayoutFields(std::vector<TFieldDefinition>& definitions);
// The record size the definitions occupy, without changing them.
Integer ComputeRecordSize(const TFieldDefinition* definitions, Integer count);

// The two pseudo-definitions that describe the record header: RecordID (data at byte 5, null byte at 4)
// and RecordHash (data at byte 9, null byte at 8). They are not stored and field writes ignore them.
const TFieldDefinition& RecordIDDefinition();
const TFieldDefinition& RecordHashDefinition();

// Header limits of a table's companion files.
constexpr Integer MinIndexPageSize = 1024;
constexpr Integer MaxIndexPageSize = 16384;
constexpr Integer MinBlobBlockSize = 64;
constexpr Integer MaxBlobBlockSize = 65536;

// The structural check run at every open, before anything is sized from the header: field and BLOB field
// counts, known types and subtypes, declared and physical sizes, numbers, offsets and the record size as
// creation makes them, the index page size and (with BLOB fields) the BLOB block size within their ranges
// and multiples of 8, and the record counters consistent with each other and with the file size (pass a
// negative size to skip the file size test). Returns an empty text when sound, else what is wrong.
AnsiString ValidateDataStructure(const TDataHeader& header, const TFieldDefinition* definitions,
                                 Int64 fileSize, Integer maxRecordCount);
