#pragma once
// The data file of a table: the 512-byte data header (never enciphered), the field definitions and the
// records, with the record, table and semaphore locks that lie in its lock space.

#include <functional>
#include <memory>
#include <vector>

#include "engine/storage/crypto.h"
#include "engine/storage/record_format.h"
#include "engine/storage/buffered_file.h"
#include "engine/storage/unpack_item.h"

class TDataTable;

// One record in the cache: the record image of record size bytes, deciphered in memory.
class TRecord : public TBuffer {
public:
    explicit TRecord(TBufferedFile* owner) : TBuffer(owner) {}
    TRecord(TBufferedFile* owner, TBlockSlab* slab, Byte* bytes, Integer size) : TBuffer(owner, slab, bytes, size) {}
    // Deciphers a copy of the image when the table is encrypted, then takes it.
    void Read(const Byte* image) override;
    // Renders the image and enciphers it when the table is encrypted.
    void Write(Byte* image) override;
    // A plain table's record is its own image.
    Integer ImagePieces(TOSWritePiece* pieces) const override;

    Byte GetStatus() const { return Data()[0]; }
    void SetStatus(Byte status);
    Integer GetNextFreeNumber() const { return GetStatus() == RecordFree ? GetOriginalNumber() : 0; }
    void SetNextFreeNumber(Integer n);
    Integer GetOriginalNumber() const;
    void SetOriginalNumber(Integer n); // does not mark the record dirty
    Integer GetID() const;
    void SetID(Integer id);
    const Byte* GetHash() const { return Data() + 9; }
    void SetHash(const Byte* hash);
};

class TDataFile : public TBufferedFile {
public:
    explicit TDataFile(TDataTable* table);
    TDataTable& Table() const { return *fTable; }
    // Set before OpenFile: the open for a repair skips the structural check.
    bool ForRepair = false;

    // --- The block file ---
    TBuffer* CreateBuffer() override;
    std::size_t BufferObjectSize() const override { return sizeof(TRecord); }
    TBuffer* CreateBufferIn(void* object, TBlockSlab* slab, Byte* bytes) override;
    bool RoomForBlocks(Integer count) const override;
    [[noreturn]] void CorruptError() override;
    void CheckMaxBuffers() override;
    void IncNextBuffer() override;
    Integer CalculateCapacity() override;
    Integer CalculateReadAhead() override;
    // The cursor's count of records in sequence, at most the read-ahead limit.
    Integer GetReadAheadBuffers(TDataCursor* cursor, Byte direction) override;
    Integer GetIOBlockSize() const override { return fHeader.RecordSize; }
    Integer GetBufferSize() const override { return fHeader.RecordSize; }
    Int64 GetHeaderSize() const override {
        return DataHeaderSize + Int64(FieldDefinitionSize) * fHeader.FieldCount;
    }
    Integer GetIOBlocksUsed() const override { return fHeader.PhysicalRecords - 1; }
    Integer GetLastUpdateStamp() const override { return static_cast<Integer>(fHeader.UpdateStamp); }
    Integer GetMRUBuffers() const override { return 4; }
    Integer GetBufferExpand() const override { return 64; }

    // --- Open, create, close ---
    // Checks version, signature, field count and (unless ForRepair) the whole structure against the
    // limits table creation keeps; the encrypted flag has the table verify a password.
    void OpenFile() override;
    void CreateFile() override;
    void CloseFile() override;

    // --- Header protocol ---
    void ReadHeader() override;
    bool WriteHeader(bool force) override;
    void UpdateHeaderStamp() override;
    bool CheckForChanges() override;
    // Whether the update stamp on disk differs from the one in memory: the stamp alone is read, nothing
    // is taken from it (without the read lock another process may be writing the header).
    bool StampMovedOnDisk();
    void ClearHeader() override;
    // The full check used when a table is opened with verification: every failure raises 8961.
    void CheckHeader() override;
    // A table opened through a database server: the header, the table password (when asked for) and the
    // definitions come from the server's reply, checked as those of a file at open.
    void UnpackStaticTableInfo(const TUnpackItem& unpack, bool withPassword, AnsiString& password);
    void SetVariableTableInfo(Integer physicalRecords, Integer lastAutoIncID, TDateTime lastUpdated,
                              Integer recordCount);
    // Reports the findings through the table's log for the cursor.
    bool RepairHeader(TDataCursor* cursor, bool verifyOnly) override;
    // Reports every finding through log; unless verifyOnly, fixes what can be fixed in memory (the next
    // header and definitions write stores it). True when nothing was found.
    bool RepairHeader(const std::function<void(const AnsiString&)>& log, bool verifyOnly);

    const TDataHeader& Header() const { return fHeader; }
    bool HeaderChanged() const { return fHeaderChanged; }

    // --- Header fields ---
    Integer GetRecordCount() const { return fHeader.RecordCount; }
    void SetRecordCount(Integer n);
    void IncRecordCount() { SetRecordCount(fHeader.RecordCount + 1); }
    void DecRecordCount() { SetRecordCount(fHeader.RecordCount - 1); }
    Integer GetFieldCount() const { return fHeader.FieldCount; }
    Integer GetBlobFieldCount() const { return fHeader.BlobFieldCount; }
    Integer GetRecordSize() const { return fHeader.RecordSize; }
    Integer GetLastRecordID() const { return fHeader.LastRecordID; }
    void SetLastRecordID(Integer n);
    Integer GetNextRecordID();
    Integer GetLastAutoIncID() const { return fHeader.LastAutoIncID; }
    void SetLastAutoIncID(Integer n);
    Integer GetLastBlobSignature() const { return fHeader.LastBlobSignature; }
    void SetLastBlobSignature(Integer n);
    Integer GetNextBlobSignature();
    Integer GetBlobBlockSize() const { return fHeader.BlobBlockSize; }
    Integer GetIndexPageSize() const { return fHeader.IndexPageSize; }
    Cardinal GetLocaleID() const { return fHeader.LocaleID; }
    Word GetUserMajorVersion() const { return fHeader.UserMajorVersion; }
    Word GetUserMinorVersion() const { return fHeader.UserMinorVersion; }
    Byte GetVersionNum() const { return fHeader.Version; }
    AnsiString GetDescription() const { return GetShortText(fHeader.Description, MaxDescriptionLength); }
    TDateTime GetLastUpdated() const { return fHeader.LastUpdated + LastUpdatedShift; }
    bool GetEncrypted() const { return fHeader.Encrypted != 0; }
    Integer GetPhysicalRecords() const { return fHeader.PhysicalRecords - 1; }
    // The head of the free chain, else the number the next appended record gets.
    Integer GetNextFreeRecordNumber() const {
        return fHeader.NextFreeRecord != 0 ? fHeader.NextFreeRecord : fHeader.PhysicalRecords;
    }
    Integer GetFreeChainHead() const { return fHeader.NextFreeRecord; }
    void SetNextFreeRecordNumber(Integer n);
    void UpdateHeader(Cardinal localeID, Word userMajor, Word userMinor, bool encrypted,
                      const TMD5Digest& check, const AnsiString& description, Integer indexPageSize,
                      Integer blobBlockSize, Integer lastAutoInc);

    // --- Field definitions ---
    void AddFields(Integer count, const TFieldDefinition* definitions);
    void ReadFields();
    bool WriteFields();
    bool FieldsChanged() const { return fFieldsChanged; }
    // Position -1 and -2 give the RecordID and RecordHash pseudo-definitions; null outside the table.
    const TFieldDefinition* GetFieldDefinitionByPos(Integer position) const;
    const TFieldDefinition* GetFieldDefinitionByNumber(Word number) const;
    const TFieldDefinition* GetFieldDefinitionByName(const AnsiString& name) const;
    Integer GetFieldNumber(const AnsiString& name) const;
    void UpdateFieldDefinitionByPos(Integer position, const TFieldDefinition& definition);
    const std::vector<TFieldDefinition>& Fields() const { return fFields; }

    // --- Locks in the data file's lock space (one attempt each) ---
    bool LockRecord(Integer n);
    bool UnlockRecord(Integer n);
    bool LockTable();
    bool UnlockTable();
    bool LockSemaphore(Integer s);
    bool UnlockSemaphore(Integer s);

private:
    // The structural checks of the header and definitions; a size below 0 skips those of the file size.
    void CheckStructure(Int64 size);
    void MarkChanged() { fHeaderChanged = true; }

    TDataTable* fTable;
    TDataHeader fHeader{};
    bool fHeaderChanged = false;
    std::vector<TFieldDefinition> fFields;
    bool fFieldsChanged = false;
};
