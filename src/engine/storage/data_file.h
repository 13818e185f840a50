#pragma once
// The data file of a table: the 512-byte data header (never enciphered), the field definitions and the
// records, with the record, table and semaphore locks that lie in its lock space.

#include <functional>
#include <memory>
#include <vector>

#include "engine/storage/crypto.h"
#include "engine/storage/record_format.h"
#include "engine/storage/table_file.h"

// One record in the cache: the record image of record size bytes.
class TRecord : public TTableBuffer {
public:
    explicit TRecord(Integer size) : fData(static_cast<std::size_t>(size), 0) {}
    bool IsDirty() const override { return fDirty; }
    void SetDirty(bool dirty) override { fDirty = dirty; }

    Byte* Data() { return fData.data(); }
    const Byte* Data() const { return fData.data(); }
    Integer Size() const { return static_cast<Integer>(fData.size()); }
    void Initialize() {
        std::fill(fData.begin(), fData.end(), 0);
        fDirty = false;
    }
    void Copy(const TRecord& other);

    Byte GetStatus() const { return fData[0]; }
    void SetStatus(Byte status);
    Integer GetNextFreeNumber() const { return GetStatus() == RecordFree ? GetOriginalNumber() : 0; }
    void SetNextFreeNumber(Integer n);
    Integer GetOriginalNumber() const;
    void SetOriginalNumber(Integer n); // does not mark the record dirty
    Integer GetID() const;
    void SetID(Integer id);
    const Byte* GetHash() const { return fData.data() + 9; }
    void SetHash(const Byte* hash);

private:
    std::vector<Byte> fData;
    bool fDirty = false;
};

class TDataFile : public TTableFile {
public:
    using TTableFile::TTableFile;

    // --- Geometry ---
    Integer GetIOBlockSize() const override { return fHeader.RecordSize; }
    Int64 GetHeaderSize() const override {
        return DataHeaderSize + Int64(FieldDefinitionSize) * fHeader.FieldCount;
    }
    Integer GetIOBlocksUsed() const override { return fHeader.PhysicalRecords - 1; }
    void IncNextBuffer() override;
    Word CorruptCode() const override;
    Integer CalculateCapacity() const override;
    void CheckMaxBuffers() override;
    std::unique_ptr<TTableBuffer> CreateBuffer() override;
    void InitializeBuffer(TTableBuffer& buffer, Byte kind) override;
    bool ReadBuffer(TTableBuffer& buffer, Byte* image) override;
    void WriteBuffer(TTableBuffer& buffer, Byte* image) override;

    // --- Open, create, close ---
    // Checks version, signature, field count and (unless forRepair) the whole structure against the
    // limits table creation keeps; the encrypted flag has the owner verify a password.
    void OpenFile(bool exclusive, bool readOnly, bool forRepair = false);
    void CreateFile(bool exclusive);
    void CloseFile();

    // --- Header protocol ---
    void ReadHeader();
    bool WriteHeader(bool force);
    void UpdateHeaderStamp();
    bool CheckForChanges();
    void ClearHeader();
    // The full check used when a table is opened with verification: every failure raises 8961.
    void CheckHeader();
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
    void MarkChanged() { fHeaderChanged = true; }

    TDataHeader fHeader{};
    bool fHeaderChanged = false;
    std::vector<TFieldDefinition> fFields;
    bool fFieldsChanged = false;
};
