#pragma once
// The table cursor: the engine's unit of work on one table. It opens the table through its database,
// walks one index at a time (or the records in physical order), reads, appends, modifies and deletes
// records under the table's locks, and creates, deletes and renames tables. It belongs to the database
// it was made on, which frees it when it goes first.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "engine/cursor/cursor_filter.h"
#include "engine/cursor/index_tree.h"
#include "engine/expr/exp_evaluate.h"
#include "engine/expr/exp_token.h"
#include "engine/storage/crypto.h"
#include "engine/storage/engine_text.h"
#include "engine/storage/open_table.h"
#include "engine/storage/records_bitmap.h"
#include "platform/rtl/types.h"

class TDataDirectory;
class TDataSession;
class TDirectoryTable;
class TBlobBuffer;
class TExpressionParser;
class TExpressionVerifier;
class TLocaleStringList;

// Slot numbers beyond the indexes: physical record order and "not positioned yet".
constexpr Byte PhysicalOrder = 255;
constexpr Byte NoIndexYet = 128;
// How a BLOB value is opened: for reading, for reading and writing, or as a snapshot never written back.
constexpr Byte BlobOpenRead = 1;
constexpr Byte BlobOpenReadWrite = 2;
constexpr Byte BlobOpenCopy = 3;
// A BLOB field's entry in a field stream: flag, length, address of the bytes.
constexpr Integer BlobStreamEntrySize = 1 + 4 + Integer(sizeof(const Byte*));
// The longest BLOB value a cursor keeps in memory.
constexpr Int64 MaxBlobValueSize = 0x7FFFFFF0;
// Ordinary ends of navigation, returned rather than raised.
constexpr Word ResultOK = 0;
// Field positions of the record header's ID and hash, readable like fields.
constexpr Integer RecordIDPosition = -1;
constexpr Integer RecordHashPosition = -2;

// The word-splitting parameters of a new table's full-text index: stop words replace the defaults when
// given, a non-empty character set replaces its default.
struct TTextIndexParams {
    bool HasStopWords = false;
    std::vector<AnsiString> StopWords;
    TCharSet SpaceChars;
    TCharSet IncludeChars;
};

class TDataCursor {
public:
    explicit TDataCursor(TDataDirectory& database);
    ~TDataCursor();
    TDataCursor(const TDataCursor&) = delete;
    TDataCursor& operator=(const TDataCursor&) = delete;

    TDataDirectory& Database() const { return *fDatabase; }
    TDataSession& Session() const;
    // Closes the cursor, discarding, and drops what the cursor made for itself.
    void Reset();

    // --- Names and modes (set while closed) ------------------------------------------------------
    const AnsiString& TableName() const { return fTableName; }
    void SetTableName(const AnsiString& name);
    void SetErrorTableName(const AnsiString& name);
    AnsiString GetProperTableName() const { return fDisplayName.empty() ? fTableName : fDisplayName; }
    AnsiString GetProperDataDirectoryName() const;
    bool Exclusive = false;
    bool ReadOnly = false;
    bool Temporary = false;
    bool Internal = false;
    bool LiveResult = false;
    bool SourceCursor = false;
    bool KeepRecordIDs = false;
    // AppendRecords builds an empty index from the bottom up (TIndexTree::BuildKeys), its pages full, where
    // insertions one after the other would leave them half full: for a table nobody else has open whose
    // pages' fill nobody compares, as a statement's result while it fills.
    bool BuildKeysFull = false;
    bool NoTriggers = false;
    // The cursor works on a cached-updates table: appended and changed records are marked as such,
    // deleted ones stay out of the free chain, and every record keeps the original number it was
    // loaded with.
    bool CachedUpdates = false;
    bool NoLock() const { return fNoLock; }
    bool Active() const { return fOpen; }
    TDataTable* Table() const { return fTable; }

    // --- Opening and closing ---------------------------------------------------------------------
    void OpenCursor();
    void CloseCursor(bool discard = false);
    // Takes and releases the table read lock, which brings the cursor up to date with other writers.
    void Refresh();

    // --- Table creation and structure --------------------------------------------------------------
    // Creates the cursor's table: the structure's fields, then slot 0 the primary index (no key fields:
    // the automatic RecordID index) and the secondary indexes. The definitions are checked and completed
    // in place; page and block sizes are rounded up to multiples of 8.
    void CreateTable(TTableStructure& structure, bool overwrite = false, bool openAfterwards = true,
                     const TTextIndexParams* textParams = nullptr);
    void DeleteTable();
    void RenameTable(const AnsiString& newName);
    // Keeping a table's old files while a risky rewrite runs: the files under the backup names, a work
    // table renamed into place, and a copy of the index file.
    void InternalBackupTable();
    void InternalRestoreTable(TDataDirectory& target, const AnsiString& name);
    void InternalBackupIndex(TDataDirectory& database);
    void InternalRestoreIndex(TDataDirectory& database, bool doNotCopyBack, bool deleteBackup);
    // The checks of a new structure; each rule raises its engine error naming the table.
    void VerifyFieldInformation(bool assignOffsets, std::vector<TFieldDefinition>& fields, bool allowCalculated);
    void VerifyIndexInformation(Integer indexPageSize, const std::vector<TFieldDefinition>& fields,
                                std::vector<TIndexDefinition>& indexes);
    void VerifyFullTextIndex(const std::vector<TFieldDefinition>& fields, TIndexDefinition& index);
    // Password, locale, counts and sizes, then the fields (offsets assigned) and the indexes.
    void VerifyStructureInformation(Cardinal localeID, bool encrypted, const AnsiString& password,
                                    Integer indexPageSize, Integer blobBlockSize,
                                    std::vector<TFieldDefinition>& fields,
                                    std::vector<TIndexDefinition>& indexes, bool allowCalculated);
    // 4096, 8192 or 16384: the smallest page size for the largest key of the indexes.
    Integer GetMaxPageSize(const std::vector<TFieldDefinition>& fields,
                           const std::vector<TIndexDefinition>& indexes) const;
    void CheckExclusive() const;
    void CheckNotReadOnly() const;
    void CheckNotOpen() const;
    void CheckTransaction();

    // --- Full-text indexes ---------------------------------------------------------------------------
    // Whether the field is one of the full-text index's fields.
    bool IsTextIndexed(Word fieldNumber) const;
    // Splits a text into words by the table's rules (refreshed first): in search mode an asterisk is kept
    // as a word character; in count mode each word carries its number of occurrences, else the offset of
    // its first one.
    void CreateWordsList(const AnsiString& tableName, const AnsiString& fieldName, const char* text, Integer length,
                         TLocaleStringList& list, bool countMode, bool searchMode);
    bool IsTextStopWord(const AnsiString& word);
    // Whether the field text holds every search word (a word ending in "*" as a prefix); stop words are
    // not looked for. Works on memory only.
    bool TextSearch(Word fieldNumber, const AnsiString& fieldName, const char* search, Integer searchLength,
                    const char* text, Integer textLength);
    // Adds the entries of a stored record (rebuilding the index), or checks that they all exist.
    void CreateTextIndexes(const Byte* record);
    bool VerifyTextIndexes(const Byte* record);
    // The number of occurrences of the search words in the field text.
    Integer TextOccurs(Word fieldNumber, const AnsiString& fieldName, const char* search, Integer searchLength,
                       const char* text, Integer textLength);

    // --- Full-text word splitting -------------------------------------------------------------------
    // Loaded once from the table (or the engine's defaults); a change is written when the cursor closes.
    const std::vector<AnsiString>& GetTextStopWords();
    TCharSet GetTextSpaceChars();
    TCharSet GetTextIncludeChars();
    // No stop-word list means an empty one.
    void SetTextIndexParams(const std::vector<AnsiString>* stopWords, const TCharSet& spaceChars,
                            const TCharSet& includeChars);

    // --- Table information (read from the data header while closed) ------------------------------
    Integer GetLastAutoIncID();
    void SetLastAutoIncID(Integer value);
    Integer GetBlobBlockSize();
    Integer GetBlobBlockBufferSize();
    Integer GetIndexPageSize();
    Integer GetIndexPageBufferSize();
    Cardinal GetLocaleID();
    Word GetUserMajorVersion();
    Word GetUserMinorVersion();
    AnsiString GetVersionNum();
    // True when another cursor or process changed the table since this cursor last looked.
    bool PerformChangeDetection() const;
    // Catches up with the table (range, position) whether or not it changed.
    void ForceRefresh();
    // Takes the table's update stamps as seen: the cursor's own committed writes do not make it read its
    // buffers again.
    void TakeOverUpdateStamps() { SynchLastUpdateStamps(); }

    // --- Fields ------------------------------------------------------------------------------------
    Integer FieldCount() const { return Integer(fFields.size()); }
    Integer RecordSize() const { return fRecordSize; }
    const TFieldDefinition& GetFieldDefinitionByPos(Integer position) const;
    const TFieldDefinition& GetFieldDefinitionByName(const AnsiString& name) const;
    bool FieldExists(const AnsiString& name) const;
    const TFieldDefinition& GetFieldDefinitionByNumber(Integer number) const;
    const TFieldDefinition* GetPhysicalFieldDefinitionForFieldName(const AnsiString& name) const;
    // Replaces the logical field list (checked; calculated fields allowed and placed behind the physical
    // record), or completes the present one with places and origins.
    void SetFieldMapping(std::vector<TFieldDefinition> fields);
    void SetDefaultFieldMapping();
    bool HasCalculatedFields() const { return fHasCalculated; }
    // Field values in a record buffer of RecordSize bytes: the field's data (its physical size) and its
    // null flag. A string is copied up to its closing zero and cut to the declared size. The pseudo-fields
    // RecordIDPosition and RecordHashPosition read the header's ID and hash and are never written.
    bool GetField(Integer position, const Byte* record, void* value) const;
    // A calculated field is written only when internal is set; writing any other field recalculates the
    // calculated fields of the record.
    void PutField(Integer position, Byte* record, const void* value, bool internal = false) const;
    // The same by physical field number (from 1): the table's own field definitions, whatever fields the
    // cursor maps. Writing a physical field recalculates the calculated fields of the record.
    Integer PhysicalFieldCount() const;
    const TFieldDefinition& GetPhysicalFieldDefinition(Integer number) const;
    bool GetPhysicalField(Integer number, const Byte* record, void* value) const;
    void PutPhysicalField(Integer number, Byte* record, const void* value) const;
    void CalculateExpressionFields(Byte* record) const;
    // A BLOB field's whole value into a field node, for an expression (a memo with a closing zero; NULL:
    // empty). The field is one of the table's physical fields.
    void BlobFieldValue(const TFieldDefinition& field, const Byte* record, TExpToken* node);

    // --- Index selection, position and ranges --------------------------------------------------
    Integer GetIndexCount() const;
    const TIndexDefinition& GetIndexDefinition(Integer slot) const;
    Byte IndexPos() const { return fIndexSlot; }
    void SetIndexPos(Byte slot);
    void SetIndexName(const AnsiString& name);
    Integer KeySize() const { return fLayout.KeySize; }
    // The key of a record for the current index.
    void GetKeyValues(const Byte* record, Byte* key) const;
    // The leading bytes of such a key that ExactFind compares (a non-unique key without its record-ID
    // suffix).
    Integer ExactKeyLength() const { return fLayout.Unique ? fLayout.KeySize : fLayout.KeySize - 4; }
    void SetToBegin();
    void SetToEnd();
    bool Bof() const { return fBof; }
    bool Eof() const { return fEof; }
    // Nearest-key search; true when an equal key was found.
    bool FindIndexKey(const Byte* key, bool nearest, bool keepEnds = false);
    bool SetToRecordNumber(Integer n);
    Integer GetRecordCount();
    Integer GetRecordNumber();
    // Whether GetRecordNumber must search the index first: the cursor stands on a kept key of a filter's
    // small result, whose ordinal it has not looked up yet. RecordNumberOfBookmark gives the number
    // GetRecordNumber gives for a record of that bookmark (0 when its key is no longer in the index).
    bool RecordNumberPending() const {
        return fOpen && !fRemote && fPosition.Detached() && fPosition.Ordinal == 0;
    }
    Integer RecordNumberOfBookmark(const Byte* bookmark);
    Integer GetPhysicalRecordNumber() const;
    // The key of the current entry (zeros when there is none).
    void GetKey(Byte* key) const;
    // The record with that physical number becomes the current record, whatever the index.
    void SetCurrentRecord(Integer number);
    // Physical order only: to the record in use nearest at or after the number.
    void GotoPhysicalRecordNumber(Integer number);
    // start and end are keys (isKey) or record buffers; count 0 means every key field. The current record
    // is found again in the new range, unless the caller moves to one of its ends next (refind false):
    // the cursor then stands before the range's first record and after its last, as on an empty range.
    void SetRange(bool isKey, const Byte* start, Integer startFieldCount, const Byte* end, Integer endFieldCount,
                  bool refind = true);
    void ResetRange();
    bool RangeActive() const { return fRangeActive; }

    // --- Reading -----------------------------------------------------------------------------------
    void ClearRecord(Byte* record) const;
    void InitRecord(Byte* record) const;
    Word GetCurrentRecord(Byte* record, bool lock = false);
    Word GetNextRecord(Byte* record) { return StepRecord(record, true); }
    Word GetPriorRecord(Byte* record) { return StepRecord(record, false); }
    // SetToBegin and GetNextRecord in one read: the cursor stands on the first record, as the two leave
    // it, having gone down the index and read the record once instead of twice.
    Word FirstRecord(Byte* record);
    Word CloneCurrentRecord(Byte* record);
    // A walk of every record of the table in file order, for work that takes them all in no order
    // (copying a table's rows): copies the stored records in use from record `next` on into `records`
    // (one after another, RecordSize bytes each), at most `count`, and sets `copied` to how many; `next`
    // moves past the last record looked at. The records come from the file in windows of images, one read
    // lock and change check each, left out of the cache; where the cache may hold newer copies (exclusive
    // use, a transaction that wrote the table) those win. The cursor's position stays. False, with nothing
    // copied, when the cursor shows a part of the table only (a filter or a range), has calculated fields
    // or is remote.
    bool ReadStoredRecords(Integer& next, Byte* records, Integer count, Integer& copied);
    // The same for a cursor that walks in file order through its filters: the records of the filters' set
    // from record number `next` on, in the order a walk record by record shows them, at most `count`, one
    // read lock and change check a call. False, with nothing copied, when no filter is active, the cursor
    // walks along an index, shows a range, has calculated fields, has a callback filter that is asked
    // again for each record, or is remote.
    bool ReadFilteredStoredRecords(Integer& next, Byte* records, Integer count, Integer& copied);
    // Hands every record of the active range to each, in the order of the index, without moving the cursor;
    // start runs before the first (again when another process's change makes the read start over). The
    // record is the one the table's cache holds, to be read and not kept: it is valid until each returns,
    // and each must not use this cursor or table meanwhile. False, with nothing handed over, when no range
    // is set, or the cursor filters, has calculated fields or is remote.
    bool ReadRangeRecords(const std::function<void()>& start, const std::function<void(const Byte*)>& each);
    // Hands every record the active filters leave (within the range, where one is set) to each, in the order
    // of the file, without moving the cursor: for work that takes them all in no order (sums). start runs
    // before the first, again when another process's change makes the read start over. False, with nothing
    // handed over, when no filter is active, or the cursor has calculated fields or is remote.
    bool ReadFilteredRecords(const std::function<void()>& start, const std::function<void(const Byte*)>& each);
    // The same for the records of the index between two bounds given as SetRange takes them (record
    // images, a null start: from the first key), whatever range the cursor shows: one descent to the low
    // bound and a walk of the keys up to the high one, each record handed over in place as ReadRangeRecords
    // hands it. The cursor's range and position stay as they are. False, with nothing handed over, on the
    // file order, or when the cursor filters, has calculated fields or is remote.
    bool ReadKeyRange(const Byte* low, Integer lowFieldCount, const Byte* high, Integer highFieldCount,
                      const std::function<void()>& start, const std::function<void(const Byte*)>& each);
    // One pair of bounds of ReadKeyRanges, each as ReadKeyRange takes it.
    struct TKeyBounds {
        const Byte* Low = nullptr;
        Integer LowFieldCount = 0;
        const Byte* High = nullptr;
        Integer HighFieldCount = 0;
    };
    // ReadKeyRange for several ranges in one read, each record handed over with the place of its range in
    // the list, range after range, each range's records in the order of the index. The descents of all the
    // ranges go side by side and the records of all of them are asked for ahead as one list, so that the
    // memory of scattered pages and records arrives together instead of one after another. start runs
    // before the first record, again when the read starts over. False as ReadKeyRange. readOffsets, when
    // given, are the record offsets that each reads (the status byte is always read): only their lines of
    // a record are asked for ahead instead of the whole record.
    bool ReadKeyRanges(const std::vector<TKeyBounds>& ranges, const std::function<void()>& start,
                       const std::function<void(std::size_t, const Byte*)>& each,
                       const std::vector<Integer>& readOffsets = {});
    const Byte* GetCurrentRecordBuffer() const { return fCurrent.data(); }
    void CalcRecordHash(const Byte* record, TMD5Digest& digest) const;
    void CheckRecordValidity(const Byte* record) const;
    // Whether a stored field value respects a minimum (feMinimum) or maximum (feMaximum) text, read as
    // the field's type; a limit that does not read as the type restricts nothing.
    bool CheckField(const AnsiString& limit, TFieldExpressionType kind, const Byte* value,
                    const TFieldDefinition& field) const;

    // --- Record blocks ---------------------------------------------------------------------------------
    // records: count x RecordSize bytes; bookmarks: count x GetBookmarkSize bytes. Reads take count as
    // the slots wanted and give the slots filled, in key order, ending with 8706 (8705 backward) when
    // the table ends first.
    Word ReadFirstRecordBlock(Integer& count, Byte* records, Byte* bookmarks);
    Word ReadNextRecordBlock(Integer& count, Byte* records, Byte* bookmarks);
    Word ReadPriorRecordBlock(Integer& count, Byte* records, Byte* bookmarks);
    Word ReadLastRecordBlock(Integer& count, Byte* records, Byte* bookmarks);
    Word ReadAbsoluteRecordBlock(Integer recordNumber, Integer& count, Byte* records, Byte* bookmarks);
    Word ReadBookmarkRecordBlock(Integer offset, const Byte* bookmark, bool stay, Integer& count,
                                 Byte* records, Byte* bookmarks);
    // Per-slot results in each record's header: status byte 0 done, 1 gone (8708 in the record-number
    // field), 2 failed (the error code there).
    void RefreshRecordBlock(Integer count, Byte* records, Byte* bookmarks);
    // The field stream: per logical field its null byte and data (data size + 1 bytes); a BLOB field
    // BlobStreamEntrySize bytes: a flag (non-zero: a value), the length (32 bits) and the address of the
    // value's bytes. count gives 1 when the record was written; bookmark and record receive the written
    // one.
    void AddRecordBlock(Integer& count, const Byte* stream, Byte* bookmark, Byte* record);
    void UpdateRecordBlock(Integer& count, const Byte* stream, Byte* bookmark, Byte* record);
    void DeleteRecordBlock(Integer& count, Byte* bookmarks, Byte* records);
    Integer FieldStreamSize() const;
    // Read-ahead: how many records (BLOB blocks) from the one being read are worth reading in one go.
    Integer GetNumReadAheadRecords(Integer maximum, Byte direction);
    Integer CountSequentialPhysicalRecords(Integer maximum, Byte direction,
                                           const std::function<bool(Integer)>& passes = {});
    Integer CountSequentialRecords(const TPageData& leaf, Integer limit, Integer entry, Byte direction);
    // The smaller of the maximum and the read-ahead limit last given to GetBlock.
    Integer GetNumReadAheadBlocks(Integer maximum) const;
    Integer GetBlockCount(Int64 length, Int64 offset) const;
    Integer ReadAheadRequests() const { return fReadAheadRequests; }
    Int64 ReadAheadRecords() const { return fReadAheadRecords; }

    // --- The table's blocks --------------------------------------------------------------------------
    // The table's record of that number copied into a buffer of RecordSize bytes (zeros for a number
    // outside the file); readAhead with a direction (1 forward, 2 backward) lets a cache miss read the
    // following records as well. With originalNumber a record in use shows its own number as its
    // original number, except on a cached-updates cursor, whose records show the one they were loaded
    // with. False when the table's cache found the table changed by another process: start again.
    bool GetRecord(Integer number, bool readAhead, Byte direction, bool originalNumber, Byte* record);
    // A BLOB block of the table (hand it back with the table's PutBlock); readAheadLimit is how many
    // blocks of the value being read lie ahead. False as for GetRecord.
    bool GetBlock(Integer number, Integer readAheadLimit, TBlock*& block);

    // --- Writing -----------------------------------------------------------------------------------
    // keepOriginalNumber: the new record keeps the original number the buffer carries (else 0).
    void AppendRecord(Byte* record, bool reposition = true, bool computeHash = true, bool skipKeyCheck = false,
                      bool keepAutoInc = false, bool keepOriginalNumber = false);
    // Appends count records of RecordSize bytes each (one after the other from records), as AppendRecord
    // without repositioning would one by one; where nothing can tell the difference (see
    // AppendsTogether) they are stored together: their digests computed side by side, each index's keys
    // added in key order, the buffers written once. Each buffer takes its stored record (a buffer whose
    // record was not stored, the write having failed before it, may have its header changed).
    // inKeyOrder: stored together, the records take their places in the file in the order of the first
    // index rather than the order they came in (a result that is read along that index then lies in
    // the file in the order it is read).
    void AppendRecords(Byte* records, Integer count, bool computeHash = true, bool skipKeyCheck = false,
                       bool inKeyOrder = false);
    void ModifyRecord(Byte* record, bool unlock = true, bool reposition = true, bool skipKeyCheck = false);
    void DeleteRecord(Byte* record, bool reposition = true);
    // Between these, DeleteRecord leaves the index keys of the records it deletes to be removed together,
    // each index's in key order, so that removals that share a leaf find it at hand. For a walk in file
    // order inside the table's transaction that nothing reads through the indexes meanwhile: a local
    // table without cached updates, BLOBs or word index, whose deletes call no hook (false, nothing
    // begun, otherwise). FlushKeyRemovals removes the keys waiting (before a commit); EndKeyRemovals
    // does so and ends the batch, or drops them when a failed write has already condemned the
    // transaction.
    bool BeginKeyRemovals();
    void FlushKeyRemovals();
    void EndKeyRemovals();
    void CancelRecord();
    // Total bytes of the data, index and BLOB files; 0 while closed.
    Int64 GetTableSize() const;
    Int64 GetDataFileSize() const;
    Int64 GetIndexFileSize() const;
    Int64 GetBlobFileSize() const;
    void FlushOSBuffers();
    // Drops the table's cached buffers without writing them.
    void FreeBuffers();
    void SetToDataCursor(TDataCursor& other);
    // For tests of failure handling: called between the steps of a write after the record slot was
    // written, with the step's name; throwing from it fails the write there.
    std::function<void(const char* step)> WriteProbe;

    // --- Remote cursors --------------------------------------------------------------------------
    // A cursor of a database on a database server is a proxy of the server's cursor: each operation is
    // one request, and the cursor's position, counts and table information mirror the replies.
    bool GetIsRemote() const { return fRemote != nullptr; }
    Cardinal ServerHandle() const;
    // Records asked for per next or prior request; the rest of a reply is served from memory.
    Integer RemoteReadSize() const;
    void SetRemoteReadSize(Integer count);

    // --- Lookups -------------------------------------------------------------------------------------
    // Search by key (isKey) or by the key of a record buffer; fieldCount and partialLength select a
    // prefix. The cursor stands where the search left it.
    bool Find(bool isKey, const Byte* keyOrRecord, Integer fieldCount, bool nearest, Integer partialLength,
              Byte* result);
    bool ExactFind(const Byte* record, Byte* result);
    bool CompareFind(const Byte* record, Integer fieldCount);
    bool CompareCurrentRecordToKey(const Byte* key, Integer length);
    bool Locate(Integer fieldCount, const Word* fieldNumbers, Byte* result, bool caseInsensitive,
                Integer partialLength, const Byte* search);
    // The record whose key in the unique index of the slot is the key of the given record, when the
    // cursor's filters and range let it through: it becomes the current record, in the cursor's own
    // order, and is copied into result. False when there is none (the position then says nothing). The
    // index's leaf is read in the cache, without the slot becoming current.
    bool FindUniqueRecord(Byte slot, const Byte* record, Byte* result);
    bool IndexLocate(Byte slot, const Byte* search, Byte* result, Integer partialLength, bool nearest,
                     Integer fieldCount);
    bool IndexAvailableForFields(Integer fieldCount, const Word* fieldNumbers, Integer& slot,
                                 bool checkDescending, bool caseInsensitive) const;
    bool CompareIndexDefinitions(const TIndexDefinition& wanted, const TIndexDefinition& candidate,
                                 bool checkDescending, bool prefixAllowed) const;
    bool CheckForKeyViolation(const Byte* key);
    bool IsUniqueIndex(Byte slot) const;
    bool SearchIndexKeys(const Byte* key);
    static int CompareNumbers(Integer a, Integer b);
    [[noreturn]] void RaiseKeyViolationError() const;
    [[noreturn]] void RaiseKeyViolationError(const TIndexDefinition& index) const;

    // --- Key ranges from constants -----------------------------------------------------------------
    // On entry low holds the constant's key image (zeros without a value); on return low and high bound
    // the entries of the current index that match the comparison.
    void BuildRangeFromConstant(TExpOperator op, Byte dataType, Integer indexedSize, Integer partialLength,
                                Byte* low, Byte* high, bool noValue, bool keepNulls) const;
    // Hands over (counts) the record numbers whose keys lie between low and high inclusive, in key order.
    void NavigateIndexedRecords(const Byte* low, const Byte* high, const std::function<void(Integer)>& mark);
    Integer CountIndexedRecords(const Byte* low, const Byte* high);
    void SetLowBytes(Byte* key, Integer position) const { FillKeyBytes(key, position, false); }
    void SetHighBytes(Byte* key, Integer position) const { FillKeyBytes(key, position, true); }
    void FillAllLowBytes(Byte* key) const { FillKeyBytes(key, -1, false); }
    void FillAllHighBytes(Byte* key) const { FillKeyBytes(key, -1, true); }
    void IncKeyBuffer(Byte* key, const Byte* before, Integer length, Byte dataType) const;
    void DecKeyBuffer(Byte* key, const Byte* before, Integer length, Byte dataType) const;
    void IncLastByte(Byte* key, Integer& position, Integer fill) const;
    void DecLastByte(Byte* key, Integer& position, Integer fill) const;
    Byte GetIndexFieldDataType(Integer position) const;
    bool GetIndexFieldDescending(Integer position) const;
    bool EqualToFirstChar(Byte c) const;
    bool EqualToLastChar(Byte c) const;
    Byte GetPriorChar(Byte c) const;
    Byte GetNextChar(Byte c) const;
    Integer GetCharMapPos(Byte c) const;

    // --- Filters -------------------------------------------------------------------------------
    // Adds an inactive filter and returns its handle: exactly one of an expression text (parsed and
    // checked here; caseInsensitive and noPartialCompare are the dataset's filter options), a tree the
    // caller prepared (used as it is; owned by the filter with ownsExpression) or a callback. A chained
    // filter stays behind the unchained ones and, unless indexes answer it whole, is tested only on the
    // records that pass the active filters ahead of it. estimateCosts lets the optimiser count index keys
    // to order AND terms. At most 64 filters (9482). levelsFound: the caller has just passed the tree
    // through GetExpressionOptimizeLevel without estimates over this cursor, and its levels stand.
    Cardinal AddFilter(void* userData, const AnsiString& expression, TExpToken* token, bool ownsExpression,
                       TFilterCallback callback, bool chained, bool estimateCosts, bool caseInsensitive,
                       bool noPartialCompare, bool levelsFound = false);
    // Handle 0 stands for every filter; an unknown handle raises 10050.
    void DropFilter(Cardinal handle, bool localOnly = false);
    void ActivateFilter(Cardinal handle);
    void DeactivateFilter(Cardinal handle);
    // Computes again the constants of a prepared tree that depend on outside values (their ValueSource)
    // with the given record, locale, field callback and context, and rebuilds the filter's result.
    void ResetFilter(Cardinal handle, const Byte* record, Cardinal locale, const TExpFieldCallback& fieldCallback,
                     void* context);
    void DropAllFilters();
    void ActivateAllFilters() { ActivateFilter(0); }
    void DeactivateAllFilters() { DeactivateFilter(0); }
    // At least one filter is active, or the cursor walks in physical record order.
    bool Filtered() const { return fFilterActive || fIndexSlot == PhysicalOrder; }
    bool HasCallbackFilters() const;
    // Keeps a callback filter's result while the table is unchanged (TFilter::KeepsResult).
    void KeepFilterResult(Cardinal handle, bool keep = true);
    const TFilter* GetFilter(Cardinal handle) const;
    // The handles in the order the filters are applied.
    std::vector<Cardinal> GetFilterHandles() const;
    // The AND combination of every filter's level; olNone without filters.
    TOptimizeLevel GetFilterOptimizeLevel() const;
    // Seconds spent evaluating filters in the last activation (0 when too short to measure).
    double FilterTime() const { return fFilterTime; }
    // The sorted keys of a small filtered set, used for index-order moves (empty when not kept).
    Integer FilterKeyCount() const { return Integer(fFilterKeys.size()); }
    // When false, filters added afterwards are evaluated record by record, as if no index could answer
    // any of their conditions (for comparing the two ways of evaluation).
    bool OptimizeFilters = true;

    // --- Filter optimiser ----------------------------------------------------------------------
    // Marks the node and everything below it with the level the indexes give it (and, asked for, the
    // estimated records and bytes); the current index is the same afterwards.
    TOptimizeLevel GetExpressionOptimizeLevel(TExpToken* node, bool estimateCosts);
    static TOptimizeLevel EvaluateAndOptimizeLevels(TOptimizeLevel a, TOptimizeLevel b);
    static TOptimizeLevel EvaluateOrOptimizeLevels(TOptimizeLevel a, TOptimizeLevel b);
    // Moves the cheapest term of every AND chain to the left; true when the tree changed.
    bool RewriteExpression(TExpToken* node, bool estimateCosts);
    // The index a comparison of the field is answered through: the smallest key that starts with it
    // (of the comparison's letter case for a text field unless forced); -1 when there is none.
    Integer IndexSlotForField(Word fieldNumber, bool caseInsensitive, bool forced) const;
    // Makes the best index whose first field is the field current (true), without refreshing range or
    // filters.
    bool ChangeToIndexForFields(Word fieldNumber, bool caseInsensitive, bool forced);
    Integer GetOptimizationCount(TExpOperator op, const TExpToken* field, Integer partialLength,
                                 const TExpToken* constant);
    Integer GetTextSearchOptimizationCount(Word fieldNumber, const AnsiString& fieldName, Integer length,
                                           const char* text);

    // --- BLOB values -----------------------------------------------------------------------------
    // Field numbers are the cursor's logical positions, or with physical the table's own. OpenBlob loads
    // the field's value of the record buffer (or counts one more open of a value already open) and puts
    // the negated handle of the open value into the field; it answers the value's size. At most 128
    // values are open at once (9494). The others raise 10030 for a field that holds no open value.
    Integer OpenBlob(Integer field, Byte* record, Byte mode, bool physical = false, bool temporary = false,
                     bool noRequest = false);
    // Releases one open; the last puts the chain's first block number back into the field.
    void FreeBlob(Integer field, Byte* record, bool physical = false, bool temporary = false);
    // Copies up to count bytes from the offset; answers the bytes copied.
    Integer GetBlob(Integer field, const Byte* record, Int64 offset, void* destination, Integer count,
                    bool physical = false);
    // Writes into a value opened for writing (others are left alone), growing it with zeros as needed; an
    // empty value is NULL.
    void PutBlob(Integer field, Byte* record, Int64 offset, const void* source, Integer count, bool physical = false);
    void TruncateBlob(Integer field, Byte* record, Integer size, bool physical = false);
    Integer GetBlobSize(Integer field, const Byte* record, bool physical = false);
    bool ValidBlobHandle(Integer field, const Byte* record, bool physical = false) const;
    bool ValidBlobBufferHandle(Integer handle, Integer& index) const;
    // Frees the open values of the record's fields that need no writing (all of the engine's own): the
    // end of a cancelled edit. Changed values the caller opened stay open.
    void CancelAllBlobs(Byte* record);
    // Frees the engine's own open values, or every one.
    void FreeAllBlobs(bool all, bool localOnly = false);
    // Snapshots of every BLOB field of a record for trigger and error handlers, and their release.
    void CreateBlobCopies(Byte* record, bool physical = false);
    void FreeBlobCopies(Byte* record, bool physical = false);
    Integer OpenBlobCount() const { return Integer(fBlobs.size()); }
    // A value that a client changed, for its record write: the value open under the handle takes the
    // bytes and the client's temporary mark, counts as changed, and the record's field names it. 11308
    // for a handle that is not one of the cursor's open values.
    void PutBlobValue(Integer handle, Byte* record, bool temporary, const Byte* bytes, Integer size);

    // --- Bookmarks -----------------------------------------------------------------------------
    Integer GetBookmarkSize() const { return fIndexSlot == PhysicalOrder ? 4 : fLayout.KeySize; }
    void GetBookmark(Byte* bookmark) const;
    // The current record's bookmark, and its number as GetRecordNumber gives it, or `pending` where
    // RecordNumberPending holds: the two marks a dataset keeps with each record it reads, in one call.
    // A position in an index, as every step of a walk, is answered here: its key and its ordinal, in a
    // range counted from the range's first key (known from the count, or from a move to the range's
    // start while the count waits); the other positions ask the general road.
    Integer GetPositionMarks(Byte* bookmark, Integer pending) {
        if (fOpen && !fRemote && !fFilterActive && fIndexSlot != PhysicalOrder && !fPosition.Detached() &&
            fPosition.Valid() && !(fRangeActive && fOrdinalsPending && fRangeStartOrdinal <= 0)) {
            CopyKey(bookmark, fPosition.Key(), fLayout.KeySize);
            if (!fRangeActive) return fTable->DataFile().GetRecordCount() == 0 ? 0 : std::max<Integer>(fPosition.Ordinal, 0);
            if (fOrdinalsPending)
                return fPosition.Ordinal >= fRangeStartOrdinal ? fPosition.Ordinal - fRangeStartOrdinal + 1 : 0;
            if (fFirstOrdinal <= 0 || fLastOrdinal < fFirstOrdinal) return 0;
            return fPosition.Ordinal > 0 ? fPosition.Ordinal - fFirstOrdinal + 1 : 0;
        }
        return PositionMarks(bookmark, pending);
    }
    void ClearBookmark(Byte* bookmark) const;
    bool SetToBookmark(const Byte* bookmark, bool acceptNearest = false);
    int CompareBookmarks(const Byte* a, const Byte* b) const;
    // A server's cursor follows its client's position: cleared when the server reads ahead for the client,
    // VerifyBookmarkPosition brings the cursor back to the client's bookmark and ends.
    bool InStep() const { return fInStep; }
    void SetInStep(bool value) { fInStep = value; }
    void VerifyBookmarkPosition(const Byte* bookmark, bool bof, bool eof);

    // --- Locks ---------------------------------------------------------------------------------
    void LockRecord(Integer number = 0);
    void UnlockRecord(Integer number = 0);
    bool RecordIsLocked() const;
    void LockTable();
    // LockTable in one attempt: false, with nothing locked, where it would have to wait or fail (record
    // locks held here or elsewhere, a remote cursor).
    bool TryLockTable();
    void UnlockTable();
    bool TableIsLocked() const;
    bool LockSemaphore(Integer number);
    bool UnlockSemaphore(Integer number);
    // Keeps the table read lock over many reads (a statement's run): the reads in between take none of
    // their own. The lock is taken as a read takes it (catching up with others' changes) and goes at
    // ReleaseReadLock, at the close, or when a write lock replaces it; nothing when it was held already.
    void HoldReadLock();
    void ReleaseReadLock();
    // Lets waiting writers in while a hold lasts: the lock is given up and taken again.
    void PauseReadLock();
    void FlushBuffers(bool evenIfExclusive, bool adjust, bool dataChanged, bool indexChanged, bool blobChanged);

    // --- Index maintenance ---------------------------------------------------------------------
    void AddPrimaryIndex(TIndexDefinition& definition, bool removeDuplicates = false);
    void AddSecondaryIndex(TIndexDefinition& definition, bool removeDuplicates = false);
    void DeleteIndex(const AnsiString& name);
    void DeleteIndexByPos(Byte slot, bool rebuildAutoPrimary, bool shift);
    void DeleteAllIndexes();
    // Checks every index of the table against its records (repair check).
    bool VerifyIndexes();
    // Repair checks of the active index: one key and its record; the whole tree and its key count.
    bool VerifyIndexKey(const Byte* key, Integer recordNumber);
    bool VerifyIndexPages(Integer expectedCount);
    // Replace a slot's definition in the table (the key information follows when the slot is active).
    void SetIndexDefinition(Byte slot, const TIndexDefinition& definition);
    void UpdateIndexDefinition(Byte slot, const TIndexDefinition& definition);
    // A text dump of the slot's index pages, depth-first from the root (empty without a root).
    AnsiString DumpIndex(Byte slot);
    // The space the slot's index pages use and leave free, summed over all pages from the root.
    void GetIndexSpaceStats(Byte slot, Integer& nodePages, Int64& leafKeys, Int64& leafBytes,
                            Integer& leafPages, Int64& nodeBytes);
    void GetIndexFreeSpaceStats(Byte slot, Integer& nodePages, Int64& leafFreeBytes, Integer& leafPages,
                                Int64& nodeFreeBytes);

    // --- Table maintenance -------------------------------------------------------------------------
    // Rewrites the table (closed cursor, exclusive) in the order of the named index into new files that
    // replace the old ones in one step; the old files keep the backup names unless suppressed. Answers
    // the records written.
    Integer OptimizeTable(const AnsiString& indexName, bool suppressBackups, bool progressWanted = false);
    // Copies the records the cursor shows (hidden fields left out, calculated ones stored) into a new
    // table of the destination database (a folder, an in-memory database's name, or empty for this one).
    void CopyTable(const AnsiString& destination, const AnsiString& tableName, bool copyIndexes,
                   bool progressWanted = false);
    // Removes every record (open, exclusive cursor); the cursor stands before the first record.
    void EmptyTable();
    // Removes every index key and full-text entry, keeping the definitions (for rebuilding them).
    void EmptyIndex();
    // Verifies (verifyOnly) or repairs the closed table: headers, record IDs, hashes, BLOB chains, indexes,
    // full-text entries and counters, each finding a log line. True when nothing was found wrong. A
    // verification writes nothing. recoverDeleted brings deleted records back.
    bool RepairTable(bool verifyOnly, bool renewBlobSignatures = false, bool steppedProgressWanted = false,
                     bool logWanted = false, bool forceIndexRebuild = false, bool recoverDeleted = false);
    // The repair's work lists: record IDs met so far (position: match or insertion point) and BLOB
    // blocks held by the chains met so far.
    bool FindRecordID(Integer id, Integer& position) const;
    bool FindBlockOffset(Integer block, Integer& position) const;
    void RepairHeaders(bool verifyOnly, bool& dataValid, bool& indexValid, bool& blobValid);
    // Checks (and repairs) the chain of one BLOB value; true when it is sound. firstBlock becomes 0 when
    // the value is cut off.
    bool RepairBlob(bool verifyOnly, Integer& firstBlock, bool renewSignatures, Integer recordID,
                    Integer physicalNumber, Integer expectedSignature);
    // Bytes of the BLOB blocks the values of the records use.
    Int64 GetBlobSpaceUsed();
    // The data header of the table, open or not, and the password that opens it (empty when none).
    void GetDataHeader(TDataHeader& header, AnsiString& password);
    // The open table's headers; false (nothing copied) while closed.
    bool GetIndexHeader(TIndexHeader& header) const;
    bool GetBlobHeader(TBlobHeader& header) const;
    void UpdateDataHeader(Cardinal localeID, Word userMajorVersion, Word userMinorVersion, Integer lastAutoIncValue,
                          const AnsiString& description, const AnsiString& password, bool encrypted,
                          Integer indexPageSize);
    Integer GetPhysicalRecordsUsed() const;
    Integer GetPhysicalPagesUsed() const;
    Integer GetPhysicalBlocksUsed() const;
    AnsiString GetDescription();
    TDateTime GetLastUpdated();
    bool GetEncrypted();
    AnsiString GetPassword();

    // --- Restructuring ---------------------------------------------------------------------------
    // Gives the closed table (exclusive cursor) new fields, indexes and options. A new field carries the
    // old field of the same number (new fields take numbers no old field has); a last auto-increment value
    // of -1 keeps the table's; text gives the word-splitting parameters (none, or empty sets, keep the
    // table's). Records are rewritten when a field or the options that shape them change, else only the
    // changed indexes are built; either way new files replace the table's in one switch. Lost data goes
    // to the data-lost callback; without one any loss but a dropped field stops the restructure with its
    // error, the table untouched. The wanted flags only ask a server to relay its callbacks.
    void AlterTable(TTableStructure structure, const TTextIndexParams* text = nullptr, bool suppressBackups = false,
                    bool progressWanted = false, bool dataLostWanted = false);
    static bool FieldDefinitionHasChanged(const TFieldDefinition& old, const TFieldDefinition& now);
    // now's field numbers are those of the new field list.
    bool IndexDefinitionHasChanged(const TIndexDefinition& old, const TIndexDefinition& now,
                                   const std::vector<TFieldDefinition>& fields);
    // Renumbers the table's fields by position, the index field lists with them (open cursor).
    void ResetFieldNumbers();
    void ResetIndexFieldNumbers(TIndexDefinition& definition);
    // Takes a record that broke the unique index of the slot out of the table and of every index.
    void RemoveDuplicateRecord(Byte* record, Byte slot);

    // --- Older table formats ---------------------------------------------------------------------
    // Rewrites a closed table of format version 0 to 5 into the current format (exclusive cursor): new
    // files made and repaired beside it, then switched in whole, the old files kept under the upgrade
    // extensions. A table already current (or newer) is left alone with a log line. The wanted flags only
    // ask a server to relay its callbacks.
    void UpgradeTable(bool steppedProgressWanted = false, bool logWanted = false);
    // An old default, minimum or maximum text in the current literal form (dates, times and numbers read
    // in the engine's present locale formats).
    void ConvertExpressionToAnsi(const AnsiString& text, Byte dataType, AnsiString& result);

    // --- Delimited text ------------------------------------------------------------------------
    // The fields are logical fields of the cursor (found by name); an import slot may be empty (its
    // column is read and ignored). Lines end with CR LF; values are plain or in single or double quotes.
    // Import appends one record per line and answers their number (a first line of names replaces the
    // list); export writes the records the cursor shows and answers their number. Dates and times go
    // by the formats, numbers by the decimal separator. The wanted flag only asks a server to relay.
    Integer ImportTable(const AnsiString& fileName, char delimiter, const std::vector<const TFieldDefinition*>& fields,
                        const AnsiString& dateFormat, const AnsiString& timeFormat, char decimalSeparator,
                        bool firstLineHasNames, bool progressWanted = false);
    Integer ExportTable(const AnsiString& fileName, char delimiter, const std::vector<const TFieldDefinition*>& fields,
                        const AnsiString& dateFormat, const AnsiString& timeFormat, char decimalSeparator,
                        bool writeNames, bool progressWanted = false);

    // --- Table streams ---------------------------------------------------------------------------
    // Mode 0: the records the cursor shows, values only; 1: the same with their headers (an exact copy);
    // 2: the changed slots of a cached-updates table (a change set). Loading matches fields by name,
    // converts values whose type or size differ, and in mode 2 modifies, deletes and appends, giving each
    // failing record to CacheError. The wanted flags only ask a server to relay its callbacks.
    void SaveToStream(std::vector<Byte>& stream, Byte mode, bool progressWanted = false);
    void LoadFromStream(const Byte* buffer, Integer size, Byte mode, bool progressWanted = false,
                        bool cacheErrorWanted = false);

    // --- Cached updates --------------------------------------------------------------------------
    // The callback of a record that failed while a change set was applied: the record's number (0 for an
    // insert), its new and old values, the failure, the update type (0 insert, 1 modify, 2 delete) and
    // whether it was retried; action (starting at 0) answers 0 fail, 1 abort silently, 2 retry with the
    // new values as left, any other value skip.
    using TCacheErrorCallback =
        std::function<void(void* userData, Integer recordNumber, Word recordSize, Byte* newValues, Byte* oldValues,
                           const std::exception& failure, Byte updateType, bool retry, Byte& action)>;
    void SetCacheErrorCallback(TCacheErrorCallback callback, void* userData);
    void CacheError(Integer recordNumber, Byte* newValues, Byte* oldValues, const std::exception& failure,
                    Byte updateType, bool retry, Byte& action);

    // The cache of cached updates: a cursor on a temporary in-memory table of a private session holding a
    // copy of the records this cursor shows (its fields that are not hidden); made on the first call and
    // filled anew on every call. Changes made through it are applied with ApplyCachedUpdatesToCursor,
    // called on the cache cursor with this cursor as target. Closing this cursor frees the cache.
    TDataCursor* GetCachedUpdatesCursor();
    void PopulateCachedUpdates();
    void ApplyCachedUpdatesToCursor(TDataCursor& target);
    void FreeCachedUpdates();

    // --- Callbacks -----------------------------------------------------------------------------
    using TSteppedProgressCallback = std::function<void(void* userData, const AnsiString& message, Word percent)>;
    using TLogCallback = std::function<void(void* userData, const AnsiString& message)>;
    using TProgressCallback = std::function<void(void* userData, Word percent)>;
    using TDataLostCallback = std::function<void(void* userData, Byte cause, const AnsiString& message,
                                                 bool& stopAsking, bool& continueWork)>;
    void SetSteppedProgressCallback(TSteppedProgressCallback cb, void* userData);
    void SetLogCallback(TLogCallback cb, void* userData);
    void SetProgressCallback(TProgressCallback cb, void* userData);
    void SetDataLostCallback(TDataLostCallback cb, void* userData);
    void DoSteppedProgress(const AnsiString& message, Word percent);
    void DoLog(const AnsiString& message);
    void DoProgress(Word percent);
    void DoDataLost(Byte cause, const AnsiString& message, bool& stopAsking, bool& continueWork);
    bool HasDataLostCallback() const { return bool(fDataLost.Function); }
    // Replaces the user data of every set callback.
    void CheckCallbacks(void* userData);

    [[noreturn]] void RaiseError(Word code, const AnsiString& field = "", const AnsiString& index = "") const;

private:
    template <class F>
    struct TCallback {
        F Function;
        void* UserData = nullptr;
    };
    class TPages;
    class TReadLock;
    class TWriteGuard;

    void ClearCallbacks();
    void CheckReadyForRewrite();
    TDataDirectory* OpenRewriteDatabase();
    // Restructure internals.
    struct TLossState;
    struct TAlterWork {
        TDataDirectory& Work;
        bool SuppressBackups;
        TTextIndexParams Words;
        bool WordsChanged;
    };
    void DataLost(TLossState& state, Byte cause, const AnsiString& context, std::exception_ptr error,
                  bool askAlways = false);
    void RewriteForAlter(TTableStructure structure, const TAlterWork& job);
    void RebuildForAlter(const TTableStructure& structure, const TAlterWork& job);
    void RebuildIndexesForAlter(const TTableStructure& structure, const TAlterWork& job, TLossState& loss);
    class TStreamReader;
    // Repair and rewrite internals.
    struct TRepairPass;
    void RepairRecordPass(TRepairPass& pass);
    void RepairRecordBlobs(TRepairPass& pass, Byte* record, Integer number, Integer id, bool& changed);
    void RebuildIndexes(TRepairPass& pass);
    void RepairBlobFreeChain(TRepairPass& pass);
    // The table as a repair sees it after its header repair: fields, sizes and layouts read again.
    void ReattachForRepair();
    Integer CopyRecordsTo(TDataCursor& target, bool carryHash, bool skipDeleted,
                          const std::vector<Integer>& sourcePositions, Integer total);
    void CurrentStructure(TTableStructure& structure, TTextIndexParams& text);
    void CopyStructure(TTableStructure& structure, TTextIndexParams& text, std::vector<Integer>& positions,
                       bool copyIndexes);
    TDataDirectory* CopyDestination(const AnsiString& destination, bool& opened);
    void ReadClosedDataHeader(TDataHeader& header, AnsiString& password);
    // The header of a table of an older format version, as the current header its upgrade will have.
    void ConvertOldDataHeader(const Byte* image, Integer length, TDataHeader& header);
    // Maintenance requests of a cursor on a database server's table are refused (11308) until the remote
    // client carries them.
    [[noreturn]] void RaiseRemoteNotBuilt() const;
    [[noreturn]] void RaiseMessageError(Word code, const AnsiString& message, const AnsiString& field = "") const;
    std::vector<Integer> TextFieldPositions(const std::vector<const TFieldDefinition*>& fields) const;
    AnsiString ExportValueText(Integer position, const Byte* record, char delimiter, const AnsiString& dateFormat,
                               const AnsiString& timeFormat, char decimalSeparator);
    void CheckOpen() const;
    void CheckWritable() const;
    void GetPhysicalFields();
    void MapFieldNumbers();
    void StoreWideText(const TFieldDefinition& field, Byte* data, const Byte* text) const;
    void StoreField(const TFieldDefinition& field, Byte* record, const void* value) const;
    TDataHeader TableHeader();
    AnsiString OriginDatabaseName() const;
    void SetFieldOrigins();
    void PlaceCalculatedFields();
    void RefreshKeyInformation(Byte slot);
    void UnderWriteLock(const std::function<void()>& work);
    template <class F>
    bool CheckActiveIndex(F&& check);
    void GetTextIndexParams();
    void ReadTextIndexParams();
    void WriteTextIndexParams();
    void SynchLastUpdateStamps();
    bool StampsChanged() const;
    void CheckForChangeDetection(TReadLock& lock);
    void RefreshAfterChange();
    // RefreshAfterChange, started again while the table's cache reports changes.
    void CatchUp();
    template <class F>
    decltype(auto) Reading(bool step, F&& body);
    void RefreshLayouts();
    // The B-tree of a slot; the page source lives as long as the returned holder.
    struct TTreeAccess;
    TTreeAccess Tree(Byte slot);
    void InternalSetIndexPos(Byte slot);
    void RebuildMissingIndex();
    void RebuildOldWideIndexes();
    // Takes the open table's structure and makes the record buffers (the table is attached).
    void AttachTable();
    void FinishStoredRecord(Byte* record, Integer number, bool indexChanged, bool blobChanged);
    void StoreSlot(Integer number, const Byte* image);
    bool WriteRecordBlobs(Integer number, Byte* record, const std::vector<Integer>& handles);
    void AddAutoPrimaryIndex();
    void AddIndex(TIndexDefinition& definition, bool primary, bool removeDuplicates);
    struct TIndexSpace {
        Integer NodePages = 0, LeafPages = 0;
        Int64 LeafKeys = 0, LeafBytes = 0, NodeBytes = 0, LeafFreeBytes = 0, NodeFreeBytes = 0;
    };
    TIndexSpace IndexSpace(Byte slot);
    void WalkIndexPages(Byte slot, const std::function<void(const TPageData&, Integer)>& visit,
                        const std::function<void(Integer)>& visitFailed);

    // Navigation.
    void ResetIndexPosition();
    bool KeyVisible(const Byte* key) const;
    void GotoEndIndexPosition(bool last);
    void GotoFirstIndexPosition() { GotoEndIndexPosition(false); }
    void GotoLastIndexPosition() { GotoEndIndexPosition(true); }
    bool SkipIndexKeys(Integer n);
    bool GotoRecordNumber(Integer n);
    bool GotoFilteredRecordNumber(Integer n);
    void UpdateRange();
    // Counts the range's ordinals when the range changed since they were last counted.
    void CountRangeOrdinals();
    // readAhead: the records of the keys that follow on the leaf, when they follow each other in the
    // file, come with it (a few).
    void RefreshCurrentRecord(bool readAhead = false);
    void RepositionCurrentRecord();
    void FillKeyBytes(Byte* key, Integer position, bool high) const;
    const TKeyField* KeyFieldAt(Integer position, bool& flag) const;
    bool SameChar(Byte a, Byte b) const;
    // True when the step overflowed (no key lies beyond); the key is then the extreme one.
    bool StepLastByte(Byte* key, Integer& position, Integer fill, bool up) const;
    bool StepKeyBuffer(Byte* key, const Byte* before, Integer length, Byte dataType, bool up) const;
    void KeyOrdinals(TIndexTree& tree, const Byte* low, const Byte* high, Integer& first, Integer& last);
    Integer PrefixLength(Integer fieldCount, Integer partialLength) const;
    // direction (1 forward, 2 backward): the record is read as part of a walk that way.
    bool PhysicalRecordInUse(Integer number, Byte direction = 0);
    // A walk's record, read with read-ahead the walk's way counted from that record (entry: its key's
    // entry in the current leaf; 0 in physical order). Hand it back with the table's PutRecord.
    TRecord* FetchWalkRecord(Integer number, Integer entry, Byte direction);
    Integer NextPhysical(Integer from, Integer step);

    Word StepRecord(Byte* record, bool forward);
    bool FillSlot(bool forward, Byte* record, Byte* bookmark);
    Word PopulateRecordBlockForward(Integer start, Integer& count, Byte* records, Byte* bookmarks);
    Word PopulateRecordBlockBackward(Integer start, Integer& count, Byte* records, Byte* bookmarks);
    void PutFieldStream(const Byte* stream, Byte* record);
    bool FilterLocate(Integer fieldCount, const Word* fieldNumbers, Byte* result, Integer partialLength,
                      bool caseInsensitive, const Byte* search);

    // BLOB values.
    struct TOpenBlob {
        Integer Handle;
        bool Temporary;
        std::unique_ptr<TBlobBuffer> Buffer;
    };
    const TFieldDefinition& BlobField(Integer field, bool physical) const;
    TOpenBlob& VerifyBlobHandle(Integer reference, Integer& index);
    TOpenBlob& OpenBlobOf(Integer field, const Byte* record, bool physical);
    void LoadBlob(TBlobBuffer& buffer, Byte* record);
    Integer AddOpenBlob(const TFieldDefinition& definition, Byte* record, Integer firstBlock, Byte mode,
                        bool temporary);
    void ReleaseBlob(Integer index, Byte* record);
    void ReadBlob(TBlobBuffer& buffer, bool& retry);
    void WriteBlob(TBlobBuffer& buffer);
    void RemoveBlob(TBlobBuffer& buffer);
    void CopyBlobBlocks(const Byte* source, Byte* destination, bool physical) const;
    // The steps of a record write touch only the open values of the record written: the handles its
    // fields name (other records' values may be open on the cursor as well).
    std::vector<Integer> BlobHandlesOf(const Byte* record) const;
    void UpdateBlobBlocks(Byte* record, bool takeMissing, const std::vector<Integer>& handles);
    void UpdateBlobSignatures(Byte* record, const std::vector<Integer>& handles);
    bool FlushBlobBuffers(const std::vector<Integer>& handles);
    void DeleteAllBlobs(Byte* record);
    // Full-text maintenance.
    void AddTextIndexes(const Byte* record, Integer number);
    bool ModifyTextIndexes(const Byte* newRecord, const Byte* oldRecord, Integer number);
    void RemoveTextIndexes(const Byte* record);
    bool HasTextIndex() const;
    void ForEachTextField(const std::function<void(const TFieldDefinition&)>& visit) const;
    static AnsiString StringFieldText(const TFieldDefinition& field, const Byte* record);
    void TextWords(const TFieldDefinition& field, const AnsiString& text, TLocaleStringList& words);
    bool ChangeTextEntries(const TFieldDefinition& field, const TLocaleStringList& words, Integer recordID,
                           Integer number, bool add);
    void ForEachIndexedText(const Byte* record, bool saved,
                            const std::function<void(const TFieldDefinition&, const AnsiString&)>& visit);
    void StoredTexts(const Byte* record, const std::function<void(const TFieldDefinition&, const AnsiString&)>& visit);

    // Filters.
    struct TIndexSwitch;
    class TFilterServices;
    TFilter* FindFilter(Cardinal handle) const;
    // The filters a handle names (all for 0); 10050 for an unknown handle.
    std::vector<TFilter*> FiltersOf(Cardinal handle);
    void CheckForActiveFilters();
    // An active callback filter whose result is not kept: it is asked again at every read lock.
    bool AsksCallbacksAgain() const;
    [[noreturn]] void RaiseFilterError(const AnsiString& message, Integer line, Integer column) const;
    TExpToken* ParseFilter(const AnsiString& text);
    void VerifyFilter(TExpToken* tree);
    void NormalizeFilter(TExpToken* tree);
    bool VerifyFilterFieldData(TExpToken* field);
    static bool EvaluateFilterFieldData(void* cursor, const Byte* record, TExpToken* field);
    static const TExpFieldCallback& FilterFieldCallback();
    const TFieldDefinition* FilterField(Word number) const;
    void OptimizeFilter(TFilter& filter, bool estimateCosts);
    void KeepFoundLevels(TFilter& filter);
    // Rebuilds the bitmaps of the filters (all built first, then taken over, so that a failure leaves
    // every filter as it was).
    void UpdateFilters(const std::vector<TFilter*>& filters);
    bool ResetUniqueKeyFilter(TFilter& filter);
    // True when the bitmap was built within the range.
    bool BuildFilterBitmap(TFilter& filter, TRecordsBitmap& bitmap, const std::vector<TFilter*>& ahead,
                           const std::vector<TRecordsBitmap*>& aheadBitmaps);
    void UpdateRangeBitmap();
    void RebuildFilterBitmap();
    void RebuildFilterKeys();
    void RebuildFilterResult();
    // newIndex: after a change of index that dropped the range; the bitmaps that do not depend on the
    // index are kept (FiltersForNewIndex).
    void RefreshRangeAndFilters(bool newIndex = false);
    std::vector<TFilter*> FiltersForNewIndex() const;
    void RefreshRangeAndFilterUpdate(Integer number, const Byte* oldRecord, const Byte* newRecord);
    void RefreshRangeAndFilterDelete(Integer number, const Byte* record);
    void UpdateRecordInBitmap(Integer number, const Byte* record);
    void UpdateRecordFilterKey(Integer number, const Byte* newRecord, const Byte* oldRecord);
    void DeleteRecordInBitmap(Integer number);
    void DeleteRecordFilterKey(const Byte* record);
    bool VerifyRecordInSet(Integer number, const Byte* record);
    bool RangeTest(const Byte* record) const;
    void SizeFilterBitmaps();
    void EvaluateFilter(TFilter& filter, TRecordsBitmap& bitmap, TExpToken* token, TExpOperator parent);
    void NavigateNonIndexedRecords(TRecordsBitmap& bitmap, TExpToken* token, const TFilterCallback* callback,
                                   void* callbackData, TExpOperator parent);
    void NavigateNonDeletedRecords(TRecordsBitmap& bitmap);
    bool EvaluateFilterForRecord(const Byte* record, Integer number, const TFilterCallback* callback,
                                 void* callbackData, TExpToken* token);
    void BuildIndexedBitmap(TRecordsBitmap& bitmap, TExpOperator op, Integer partialLength,
                            const TExpToken* constant, const TFieldDefinition& field);
    // The records of a comparison of the current index's first field with a constant, when they are one
    // range of keys: irNone (no record), irRange (the keys from low to high), irOther (two ranges).
    enum TIndexedRange { irNone, irRange, irOther };
    TIndexedRange IndexedRange(TExpOperator op, Integer partialLength, const TExpToken* constant,
                               const TFieldDefinition& field, Byte* low, Byte* high,
                               TExpOperator* adjusted = nullptr);
    // Under a named locale texts of other bytes may sort as one, and no key lies between them and the
    // texts just above (or below) them: a strict comparison of such a text with a value is its inclusive
    // one without the keys that sort as the value.
    bool StrictLocaleText(TExpOperator op, const TFieldDefinition& field, Integer partialLength) const;
    // The keys of a one-sided comparison with the value whose key image is given; for a strict comparison
    // of a text under a named locale those of the inclusive one, and true: the keys from equalLow to
    // equalHigh, which sort as the value, are still to be left out.
    bool ComparisonKeys(TExpOperator op, const TFieldDefinition& field, const Byte* image, bool keepNulls, Byte* low,
                        Byte* high, Byte* equalLow, Byte* equalHigh);
    // The records (or the number of keys) of a one-sided comparison (eoGT, eoLT, eoGE, eoLE) of the
    // current index's first field with the value whose key image is given.
    void CollectComparison(TExpOperator op, const TFieldDefinition& field, const Byte* image, bool keepNulls,
                           TRecordsBitmap& bitmap);
    Integer CountComparison(TExpOperator op, const TFieldDefinition& field, const Byte* image, bool keepNulls);
    // Both sides of an AND compare the same field with constants, each answered by one range of its
    // index: the records are the keys the two ranges share, collected in one walk (false: not such an AND).
    bool EvaluateRangePair(TRecordsBitmap& bitmap, const TExpToken* token);
    // ANDed comparisons of the leading fields of a compound index with constants (equalities on a prefix,
    // then at most a range on the next field) answered by one key range of that index.
    struct TCompoundRange {
        Byte Slot = 0;
        // Equalities, one a prefix field in key order, then the range terms of the next field.
        std::vector<const TExpToken*> Equal;
        std::vector<const TExpToken*> Range;
        // The terms the range answers exactly; the others are tested on the range's records.
        std::vector<const TExpToken*> Covered;
        bool IsCovered(const TExpToken* term) const;
    };
    // The best compound range for the terms of an AND chain (from the index definitions alone; no page
    // is read): the most key fields bounded, then the shortest key, then the lowest slot.
    bool FindCompoundRange(const TExpToken* chain, TCompoundRange& range) const;
    // The range's low and high keys in the current index (the range's own); false when no key can match.
    bool BuildCompoundKeys(const TCompoundRange& range, Byte* low, Byte* high) const;
    // Evaluates an AND chain through its compound range (false: the chain has none).
    bool EvaluateCompoundRange(TFilter& filter, TRecordsBitmap& bitmap, TExpToken* chain);
    // Marks the terms of an AND chain its compound range answers, with the range's estimates.
    void OptimizeCompoundRange(TExpToken* chain, bool estimateCosts);
    void BuildIndexedRangeBitmap(TRecordsBitmap& bitmap, TExpOperator op, const TExpToken* high,
                                 const TExpToken* low, const TFieldDefinition& field);
    void BuildTextSearchBitmap(TRecordsBitmap& bitmap, Word fieldNumber, const AnsiString& fieldName,
                               const char* text, Integer length);
    void ForEachSearchWordRange(Word fieldNumber, const AnsiString& fieldName, const char* text, Integer length,
                                const std::function<void(const Byte*, const Byte*)>& visit);
    // The key image of a constant for the current index's first field (false: no value).
    bool ConstantKey(const TExpToken* constant, const TFieldDefinition& field, bool ordering, Byte* key) const;
    void CollectRange(const Byte* low, const Byte* high, TRecordsBitmap& bitmap);
    void WalkRange(const Byte* low, const Byte* high, const std::function<void(Integer)>& mark);
    // The key image of one end of a range (low: its start) from a bound as SetRange takes it; into holds
    // at least the current key's length.
    void MakeRangeBound(bool isKey, const Byte* given, Integer count, Byte* into, bool low);
    // Inside a read: hands the records of the keys from low to high to each, in the order of the index,
    // each where the table's cache holds it.
    void ReadKeysRecords(const Byte* low, const Byte* high, const std::function<void()>& start,
                         const std::function<void(const Byte*)>& each);
    // Inside a read: hands the records of the numbers to each with their place in the list, each where the
    // table's cache holds it, the memory of those a few places on asked for meanwhile (the lines of the
    // offsets that each reads, or the whole record when none are given).
    void ReadNumberedRecords(const std::vector<Integer>& numbers, const std::function<void(std::size_t, const Byte*)>& each,
                             const std::vector<Integer>& readOffsets = {});
    std::vector<TFilter*> ChainedBehind(const std::vector<TFilter*>& leaving) const;
    void RebuildWithout(const std::vector<TFilter*>& retest);
    Integer CountRange(const Byte* low, const Byte* high);
    void ResetNextFilterToken(TExpToken* token, const Byte* record, Cardinal locale,
                              const TExpFieldCallback& fieldCallback, void* context);
    // Optimiser internals.
    void SetFullScanEstimates(TExpToken* node) const;
    Int64 IndexRangeBytes(Integer count) const;
    TExpToken* GetSmallestCost(TExpToken* parent, TExpToken* node, bool estimateCosts);
    static TExpToken* CompareCosts(TExpToken* a, TExpToken* b, bool estimateCosts);
    // Filtered navigation.
    bool RecordVisible(Integer number) const {
        return !fFilterActive ||
               (number >= 1 && number <= fFilterBitmap.NumOfBits() && fFilterBitmap.IsBitSet(number));
    }
    bool FilterKeysInUse() const {
        return fFilterActive && !fFilterKeys.empty() && fFilterKeysIndex == fIndexSlot &&
               fIndexSlot != PhysicalOrder;
    }
    bool StandOnFilterKey(Integer index, bool attach = false);
    void AttachPosition();
    // The ordinal of a detached position's key, kept in the position while it stays detached (it reads
    // the index without a copy of the leaf); false when the key is no longer in the index.
    bool OrdinalOfDetachedKey();
    Integer SearchFilterKeys(const Byte* key, bool& found) const;
    Integer FilterKeyPlace(const Byte* key, bool& found) const;
    // Steps to the next (previous) key that is visible; false at the end, the position unchanged.
    bool StepVisible(TIndexTree& tree, bool forward);
    void SettleOnVisibleKey(TIndexTree& tree, bool forward);
    void VerifyCurrentRecord(Byte direction);

    // Writing.
    void ReadTableRecord(Integer number, std::vector<Byte>& into, bool readAhead = false);
    void PrefetchLeafRecords(bool forward);
    void PrefetchAheadInLeaf(bool forward);
    // Sets fFound to the look ahead's finding for the record a step has just moved to, if any.
    void TakeAheadFinding();
    void RunWrite(Integer triggerBefore, Integer triggerAfter, Integer errorKind, Integer recordNumber,
                  Byte* newRecord, const std::function<void()>& body);
    void AfterWrite(bool reposition, const std::function<void()>& followRecord);
    bool StandsOnAppended() const;
    void SetAutoIncFields(Byte* record, bool afterStore);
    void SetRecordID(Byte* record, bool afterStore);
    void CheckUniqueKeys(const Byte* record, const Byte* oldRecord);
    bool AppendsTogether() const;
    bool StoreTogether(Byte* records, Integer count, bool computeHash, bool skipKeyCheck, bool inKeyOrder);

public:
    struct TAppendBatch;

private:
    std::unique_ptr<TAppendBatch> fAppendBatch;
    void RemovePendingKeys(TAppendBatch& batch);
    bool fKeysTogether = false;              // DeleteRecord leaves its keys in fPendingKeys
    std::vector<std::vector<Byte>> fPendingKeys; // by index slot, the keys laid one after another
    void Probe(const char* step);

    TDataDirectory* fDatabase;
    TDirectoryTable* fShared = nullptr;
    TDataTable* fTable = nullptr;
    AnsiString fTableName;
    AnsiString fDisplayName;
    bool fOpen = false;
    bool fNoLock = false;
    // The records this cursor locked itself (an edit begun with a lock, or a lock asked for), of the
    // table's locked records, which all its cursors share: a delete may go on under a lock of its own
    // cursor but never under another cursor's.
    std::set<Integer> fHeldLocks;
    std::unique_ptr<TReadLock> fReadHold;
    // The cursor opens its table for a repair (read-only for a verification); set by RepairTable.
    bool fRepairing = false;
    bool fRepairReadOnly = false;
    std::vector<Integer> fRepairIDs;
    TRecordsBitmap fRepairBlocks;
    // An exclusive cursor's writes left changed buffers in memory (written at the next write's start).
    bool fUnflushedWrites = false;
    Cardinal fStamps[3] = {0, 0, 0};

    std::vector<TFieldDefinition> fFields;
    Integer fRecordSize = 0;
    bool fHasConstraints = false;
    bool fHasDefaults = false;
    bool fHasAutoInc = false;
    bool fHasCalculated = false;
    std::vector<AnsiString> fStopWords;
    std::unique_ptr<TLocaleStringList> fStopWordList;
    TCharSet fSpaceChars;
    TCharSet fIncludeChars;
    bool fTextParamsLoaded = false;
    bool fTextParamsModified = false;
    mutable bool fComputing = false;
    bool fInStep = true; // a calculated field is being evaluated

    std::vector<Byte> fCurrent;
    std::vector<Byte> fOriginal;
    std::vector<Byte> fWork;

    Byte fIndexSlot = NoIndexYet;
    TIndexDefinition fIndex{};
    TKeyLayout fLayout;
    // A key's bytes: the usual short keys of one integer, with or without the record number that makes
    // a key of a non-unique index unique, are copied without a library call.
    static void CopyKey(Byte* to, const Byte* from, Integer size) {
        if (size == 4)
            std::memcpy(to, from, 4);
        else if (size == 8)
            std::memcpy(to, from, 8);
        else
            std::memcpy(to, from, std::size_t(size));
    }
    Integer PositionMarks(Byte* bookmark, Integer pending);
    std::vector<TKeyLayout> fSlotLayouts;
    TIndexPosition fPosition;
    // The leaf copy of a position given up, for the next search to fill instead of a new one.
    std::unique_ptr<TPageData> fSpareLeaf;
    std::vector<Integer> fLeafBatch; // record numbers a walk loads in one go
    // What a walk's look ahead found in the data cache: the buffer of the record eight steps on, with the
    // cache's removal stamp of the moment, in a ring by the place in the walk (the key's entry in its leaf,
    // or the record number in file order). A step takes its record's finding (fFound) when the numbers
    // match, and its read hands the buffer over without a second look-up while nothing has left the cache.
    struct TAheadFinding {
        TBuffer* Buffer = nullptr;
        std::uint64_t Stamp = 0;
        Integer Number = 0; // 0: none
    };
    static constexpr std::size_t AheadRing = 16;
    std::array<TAheadFinding, AheadRing> fAheadFound{};
    TAheadFinding fFound;
    // A filtered walk in file order: the member its hints were last found for (0: none, or backward), and
    // the hints, four and eight members on (0: none).
    Integer fAheadFrom = 0;
    Integer fAheadNear = 0;
    Integer fAheadFar = 0;
    Integer fReadAheadRequests = 0;
    Int64 fReadAheadRecords = 0;
    // The walk position a read with read-ahead is made for when it is not the current one (0: current).
    Integer fReadAheadNumber = 0;
    Integer fReadAheadEntry = 0;
    // At most this many records are read ahead when set (0: as many as the cache allows).
    Integer fReadAheadCap = 0;
    // The record the last search stood on: the next one standing on the record after it reads ahead.
    Integer fLastFound = 0;
    Integer fBlobReadAheadLimit = 1;
    bool fLeafFresh = false; // the copy of the current leaf is known to match the table's page
    std::vector<Byte> fFoundRecord; // FindUniqueRecord's reading of the record found
    Integer fPhysical = 0;
    bool fBof = true;
    bool fEof = true;
    bool fRangeActive = false;
    std::vector<Byte> fRangeBegin;
    std::vector<Byte> fRangeEnd;
    Integer fFirstOrdinal = 0;
    Integer fLastOrdinal = 0;
    // The range changed since its ordinals were last counted.
    bool fOrdinalsPending = false;
    // While the count waits: the ordinal of the range's first key once a move to the range's start has
    // stood on it (0 until then), which a position's record number is counted from.
    Integer fRangeStartOrdinal = 0;
    // Set for the length of a read (Reading), which lets go at its end of the read lock a cache miss took.
    bool fInRead = false;
    // Counts the cursor's reads, writes, catch-ups and moves made outside a read; SetToBegin notes the
    // count it ended at, and a step forward that finds nothing counted since (its own read aside) takes
    // the first record SetToBegin stood on and read instead of going down the index and reading it again.
    std::uint64_t fMoveSerial = 0;
    std::uint64_t fBeginSerial = ~std::uint64_t(0);

    std::vector<TOpenBlob> fBlobs;
    // Block images read past the cache; kept for the next value, so that it is neither allocated nor
    // cleared again.
    std::vector<Byte> fBlobImages;
    // Filters (in the order they apply: the unchained ones first).
    std::vector<std::unique_ptr<TFilter>> fFilters;
    bool fFilterActive = false;
    TRecordsBitmap fFilterBitmap;
    TRecordsBitmap fRangeBitmap;
    Integer fFilterRecordCount = 0;
    std::vector<std::vector<Byte>> fFilterKeys;
    Byte fFilterKeysIndex = NoIndexYet;
    Integer fFilterKeyPos = 0;
    double fFilterTime = 0;
    // The bitmap whose records a scan visits (read-ahead follows it); none outside scans.
    const TRecordsBitmap* fScanBitmap = nullptr;
    bool fScanning = false;
    bool fUpdatingFilters = false;
    // The node being optimised or evaluated is a term of an AND chain (its AND parent heads the chain).
    bool fAndChainTerm = false;
    bool fFilterCommand = false;
    std::unique_ptr<TExpressionParser> fFilterParser;
    std::unique_ptr<TExpressionVerifier> fFilterVerifier;
    std::unique_ptr<TFilterServices> fFilterServices;
    std::vector<const TFieldDefinition*> fFieldsByNumber;

    TCallback<TSteppedProgressCallback> fSteppedProgress;
    TCallback<TLogCallback> fLog;
    TCallback<TProgressCallback> fProgress;
    TCallback<TDataLostCallback> fDataLost;
    TCallback<TCacheErrorCallback> fCacheError;
    TDataSession* fCacheSession = nullptr;
    TDataDirectory* fCacheDatabase = nullptr;
    TDataCursor* fCacheCursor = nullptr;
    // A stream saved for the cache leaves out the hidden fields, which the cache does not hold.
    bool fStreamSkipsHidden = false;

    // The remote half: the server's handle and the mirrored state; none for a local cursor.
    friend class TRemoteCursor;
    friend class TCursorExchange;
    struct TRemoteState;
    std::unique_ptr<TRemoteState> fRemote;
};
