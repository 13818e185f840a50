#pragma once
// The remote half of the table cursor (inside the cursor layer only): each operation of a cursor on a
// database server becomes one request through the session's remote link, and the reply's cursor
// information block keeps the cursor's position, counts and bookmark in step with the server's cursor.

#include <functional>
#include <set>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/remote_link.h"

class TExpToken;
class TRemoteTable;

struct TDataCursor::TRemoteState {
    Cardinal Handle = 0;
    // Mirrored from the last cursor information block.
    Integer RecordNumber = 0;
    Integer PhysicalRecordNumber = 0;
    Integer RecordCount = 0;
    std::vector<Byte> Bookmark;
    // The last request that moved the cursor; buffered next or prior records belong to it.
    Word LastRequestCode = 0;
    // The last reply of a next or prior request with the entries not handed out yet.
    std::vector<Byte> Reply;
    TFieldReader Buffered;
    bool HasBuffered = false;
    Integer ReadSize = 1;
    // The locks the server holds for this cursor, as the client knows them.
    std::set<Integer> LockedRecords;
    bool TableLocked = false;
    // The cursor reads a statement's result: the server's cursor belongs to the statement, so neither a
    // close nor a free goes out for it.
    bool StatementResult = false;
    // A result's records were read since its last execution; the next execution reads the first ones
    // ahead.
    bool ResultRead = false;
    // The cursor stands where the last execution left it, before the first record: going to the
    // beginning asks nothing of the server.
    bool AtResultStart = false;
    // A read that went out behind an execution may have moved the server's cursor without the client
    // taking its records: reads that go on from the server's place first bring it back.
    bool ServerAhead = false;
    // The expressions of the result's computed fields, as the server sent them; freed with the state.
    std::vector<TExpToken*> Expressions;

    TRemoteState() = default;
    TRemoteState(const TRemoteState&) = delete;
    TRemoteState& operator=(const TRemoteState&) = delete;
    ~TRemoteState();
};

class TRemoteCursor {
public:
    static void Create(TDataCursor& cursor);
    static void Free(TDataCursor& cursor);
    static void Open(TDataCursor& cursor);
    static void Close(TDataCursor& cursor);
    static void Refresh(TDataCursor& cursor);
    // A statement's result on the server, opened from the prepare reply after its cursor handle: the
    // rest of the result-set information, the table's information when no other cursor of the session
    // brought it, the cursor information, the index and, with fields, the result's own field list.
    static void OpenResult(TDataCursor& cursor, TFieldReader& reply, bool live, bool withFields);
    // The table's information when withStatic (else it must be there already), the cursor attached to
    // the table, then the cursor information; with markHidden the fields keep the hidden marks sent.
    static void AttachTable(TDataCursor& cursor, TRemoteTable& table, TFieldReader& reply, bool withStatic,
                            bool markHidden);
    // Table operations carried out by the server (see cursor_remote_tables.cpp).
    static void CreateTable(TDataCursor& cursor, const TTableStructure& structure, bool overwrite,
                            const TTextIndexParams* text);
    static void AlterTable(TDataCursor& cursor, const TTableStructure& structure, const TTextIndexParams* text,
                           bool suppressBackups, bool progressWanted, bool dataLostWanted);
    static bool RepairTable(TDataCursor& cursor, bool verifyOnly, bool renewBlobSignatures,
                            bool steppedProgressWanted, bool logWanted, bool forceIndexRebuild);
    static void UpgradeTable(TDataCursor& cursor, bool steppedProgressWanted, bool logWanted);
    static void DeleteTable(TDataCursor& cursor);
    static void RenameTable(TDataCursor& cursor, const AnsiString& newName);
    static void OptimizeTable(TDataCursor& cursor, const AnsiString& indexName, bool suppressBackups,
                              bool progressWanted);
    static void EmptyTable(TDataCursor& cursor);
    // The table's data header, and its password when the server's session knows it.
    static void GetDataHeader(TDataCursor& cursor, TDataHeader& header, AnsiString& password);
    static void CopyTable(TDataCursor& cursor, const AnsiString& destination, const AnsiString& tableName,
                          bool copyIndexes, bool progressWanted);
    // Import (560) or export (570) of a delimited text file of the server's database folder.
    static void TextFile(TDataCursor& cursor, Word code, const AnsiString& fileName, char delimiter,
                         const std::vector<const TFieldDefinition*>& fields, const AnsiString& dateFormat,
                         const AnsiString& timeFormat, char decimalSeparator, bool names, bool progressWanted);
    static void SaveToStream(TDataCursor& cursor, std::vector<Byte>& stream, Byte mode, bool progressWanted);
    static void LoadFromStream(TDataCursor& cursor, const Byte* buffer, Integer size, Byte mode,
                               bool progressWanted, bool cacheErrorWanted);
    // Adds (600, 610) or deletes (620, 630) indexes; the cursor is opened anew with the new definitions.
    static void ChangeIndexes(TDataCursor& cursor, Word code, const TIndexDefinition* definition,
                              const AnsiString& name);
    // After each execution: the cursor information of the filled result.
    static void ResetResult(TDataCursor& cursor, TFieldReader& reply);
    // The read of a result's first records that goes out right behind its execution (see remote_result.h).
    static bool WantsReadAhead(const TDataCursor& cursor);
    static void PackReadAhead(TDataCursor& cursor, TRemoteLink& link);
    static void AcceptReadAhead(TDataCursor& cursor, TRemoteLink& link, bool received);

    static void SetIndexName(TDataCursor& cursor, const AnsiString& name);
    static void SetIndexPos(TDataCursor& cursor, Byte slot);
    static void SetToBegin(TDataCursor& cursor);
    static void SetToEnd(TDataCursor& cursor);
    static bool SetToRecordNumber(TDataCursor& cursor, Integer n);
    static bool SetToBookmark(TDataCursor& cursor, const Byte* bookmark, bool acceptNearest);
    static void GetBookmark(const TDataCursor& cursor, Byte* bookmark);
    static void SetRange(TDataCursor& cursor, bool isKey, const Byte* start, Integer startFieldCount, const Byte* end,
                         Integer endFieldCount);
    static void ResetRange(TDataCursor& cursor);
    static void SetToDataCursor(TDataCursor& cursor, TDataCursor& other);

    static Word GetCurrentRecord(TDataCursor& cursor, Byte* record, bool lock);
    static Word CloneCurrentRecord(TDataCursor& cursor, Byte* record);
    static Word Step(TDataCursor& cursor, Byte* record, bool forward);
    static Word ReadRecordBlock(TDataCursor& cursor, Word code, Integer recordNumber, Integer offset,
                                const Byte* bookmark, bool stay, Integer& count, Byte* records, Byte* bookmarks);
    static void RefreshRecordBlock(TDataCursor& cursor, Integer count, Byte* records, Byte* bookmarks);
    static void ChangeRecordBlock(TDataCursor& cursor, Word code, Integer& count, const Byte* stream, Byte* bookmark,
                                  Byte* record);
    static void DeleteRecordBlock(TDataCursor& cursor, Integer& count, Byte* bookmarks, Byte* records);

    static void AppendRecord(TDataCursor& cursor, Byte* record, bool reposition);
    static void ModifyRecord(TDataCursor& cursor, Byte* record, bool unlock, bool reposition);
    static void DeleteRecord(TDataCursor& cursor, Byte* record, bool reposition);
    static void CancelRecord(TDataCursor& cursor);
    static void FlushBuffers(TDataCursor& cursor, bool evenIfExclusive, bool adjust, bool dataChanged,
                             bool indexChanged, bool blobChanged);
    static void FlushOSBuffers(TDataCursor& cursor);
    static void LockTable(TDataCursor& cursor);
    static void UnlockTable(TDataCursor& cursor);
    static void UnlockRecord(TDataCursor& cursor, Integer number);
    static bool LockSemaphore(TDataCursor& cursor, Integer number, bool lock);
    static Int64 GetTableSize(const TDataCursor& cursor);

    static bool Find(TDataCursor& cursor, bool isKey, const Byte* keyOrRecord, Integer fieldCount, bool nearest,
                     Integer partialLength, Byte* result);
    static bool Locate(TDataCursor& cursor, Integer fieldCount, const Word* fieldNumbers, Byte* result,
                       bool caseInsensitive, Integer partialLength, const Byte* search);
    static void GetTextIndexParams(TDataCursor& cursor);

    // BLOB values: the server opens a value and sends it whole (add builds the cursor's own open value
    // while the reply is read), the last release lets the server's go, and the changed values travel
    // inside the record write.
    static Integer OpenBlob(TDataCursor& cursor, Integer field, Byte* record, Byte mode, bool physical,
                            bool temporary, const std::function<Integer()>& add);
    static void ReadBlob(TDataCursor& cursor, TBlobBuffer& buffer);
    static void FreeBlob(TDataCursor& cursor, Integer field, const Byte* record, bool physical, bool temporary);
    static void FreeAllBlobs(TDataCursor& cursor, bool all);
    static bool PackBlobValues(TDataCursor& cursor, const std::vector<Integer>& handles);
    // The record as the server knows it: a field that names one of the cursor's open values names the
    // server's value instead.
    static std::vector<Byte> ServerRecord(const TDataCursor& cursor, const Byte* record);

    // Filters live on the server; the client's filter objects keep the server's handles and callbacks.
    static void AddFilter(TDataCursor& cursor, TFilter& filter, bool estimateCosts);
    static void DropFilter(TDataCursor& cursor, Cardinal handle, bool localOnly);
    static void SwitchFilter(TDataCursor& cursor, Cardinal handle, bool activate);
};
