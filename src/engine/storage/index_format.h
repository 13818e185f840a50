#pragma once
// The index file's byte layout: the 512-byte index header, the 32 index definitions of 768 bytes, the
// page geometry, and the structural check of header and definitions that every open runs.

#include <cstddef>

#include "engine/storage/record_format.h"
#include "platform/rtl/types.h"

enum TIndexCompression : Byte { icNone = 0, icDuplicateByte = 1, icTrailingByte = 2, icFull = 3 };

constexpr Integer IndexHeaderSize = 512;
constexpr Integer IndexDefinitionSize = 768;
constexpr Integer IndexSlotCount = 32;
constexpr Integer IndexFileHeaderSize = IndexHeaderSize + IndexSlotCount * IndexDefinitionSize; // 0x6200
constexpr Integer MaxSecondaryIndexes = 30;
constexpr Integer FullTextSlot = 31;
constexpr Integer MaxIndexFields = 128;
constexpr Integer MaxKeySize = 4106;
constexpr Integer PageHeaderSize = 13;
constexpr Integer FullTextKeySize = 68;
constexpr Word RecordIDKeyField = 0xFFFF;
constexpr Word RecordHashKeyField = 0xFFFE;
extern const char* const FullTextIndexName; // "Sys Text"

enum TPageType : Byte { ptRootNode = 0, ptNode = 1, ptLeaf = 2, ptRootLeaf = 3, ptData = 4 };

#pragma pack(push, 1)
struct TIndexHeader {
    Integer UpdateStamp;
    Integer Unused1;
    Byte Version;
    Byte Signature[16];
    Integer FreePage;
    Integer NextPage; // pages in use + 1
    Byte IndexCount;  // secondary indexes
    Integer Roots[IndexSlotCount];
    Integer DataRoots[IndexSlotCount];
    Byte HeaderModified;
    Byte Unused2[221];
};

// The mark of an index definition whose wide-text keys end at the text's first zero character and are
// upper-cased character by character.
constexpr Byte WideKeysByCharacter = 1;

struct TIndexDefinition {
    Byte IndexName[61];
    Word KeySize;
    // WideKeysByCharacter when the index's keys hold wide text as this engine builds them; an older
    // engine wrote 0 here (and keys cut at the text's first zero byte).
    Byte WideKeyFormat;
    Byte Reserved1[62];
    Byte Descending;
    Byte CaseInsensitive;
    Byte Unique;
    Byte Compression;
    Byte FieldCount;
    Byte DescendingFields[MaxIndexFields];
    Word KeyFields[MaxIndexFields];
    Byte NoKeyStatistics;
    Byte RebuildMark;
    Byte DropMark;
    Byte Reserved2[250];

    AnsiString Name() const { return GetShortText(IndexName, MaxFieldNameLength); }
    void SetName(const AnsiString& s) { SetShortText(IndexName, MaxFieldNameLength, s); }
};

struct TPageHeader {
    Byte PageType;
    Word KeyCount;
    Integer LeftPage;
    Integer RightPage;
    Word CompressedSize;
};
#pragma pack(pop)

static_assert(sizeof(TIndexHeader) == IndexHeaderSize);
static_assert(offsetof(TIndexHeader, Roots) == 34 && offsetof(TIndexHeader, DataRoots) == 162);
static_assert(offsetof(TIndexHeader, HeaderModified) == 290);
static_assert(sizeof(TIndexDefinition) == IndexDefinitionSize);
static_assert(offsetof(TIndexDefinition, WideKeyFormat) == 63);
static_assert(offsetof(TIndexDefinition, Descending) == 126 && offsetof(TIndexDefinition, KeyFields) == 259);
static_assert(offsetof(TIndexDefinition, NoKeyStatistics) == 515);
static_assert(sizeof(TPageHeader) == PageHeaderSize);

// The automatic primary index: unique, one key field RecordID, key size 5.
TIndexDefinition MakeAutoPrimaryIndex();
// The full-text slot with its fixed parameters and the given text-indexed fields.
TIndexDefinition MakeFullTextIndex(const Word* fields = nullptr, Integer fieldCount = 0);
bool IsAutoPrimaryIndex(const TIndexDefinition& definition);

// The definition of a table field by number, the pseudo-fields included; null when there is none.
const TFieldDefinition* FindFieldByNumber(const TFieldDefinition* fields, Integer count, Word number);
// 8 for BCD fields, else the physical size (4 for RecordID, 16 for RecordHash).
Integer GetIndexedSize(const TFieldDefinition& definition);
// Sum of (indexed size + 1) over the key fields up to the first 0, not counting the 4-byte suffix of a
// non-unique index; -1 when a field number is unknown, a gap follows a 0, or a key field is a BLOB field.
Integer ComputeKeyFieldsSize(const TIndexDefinition& definition, const TFieldDefinition* fields,
                             Integer count);
// The key fields up to the first 0.
Integer CountKeyFields(const TIndexDefinition& definition);

// A page number p is valid when it is 0 or names a page in use.
inline bool ValidPageNumber(const TIndexHeader& header, Integer p) {
    return p == 0 || (header.NextPage != 1 && p >= 1 && p <= header.NextPage - 1);
}

// The check of header and definitions: free list head, secondary count, names, field lists and key sizes
// against the table's fields, the full-text slot's fixed parameters, roots. Returns an empty text when
// sound, else what is wrong. pageSize is the data header's index page size; a negative file size skips
// the test that the file holds every page the header counts.
AnsiString ValidateIndexStructure(const TIndexHeader& header, const TIndexDefinition* slots,
                                  const TFieldDefinition* fields, Integer fieldCount, Integer pageSize,
                                  Int64 fileSize);
