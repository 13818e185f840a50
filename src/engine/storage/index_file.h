#pragma once
// The index file of a table: the 512-byte index header, the 32 index definitions and the pages of every
// index's B-tree (and the full-text index's data pages), with the definitions' bookkeeping.

#include <array>
#include <functional>
#include <memory>

#include "engine/storage/index_format.h"
#include "engine/storage/index_page.h"
#include "engine/storage/table_file.h"

class TIndexFile : public TTableFile {
public:
    using TTableFile::TTableFile;

    Integer PageSize() const;
    Integer GetIOBlockSize() const override { return PageSize(); }
    Int64 GetHeaderSize() const override { return IndexFileHeaderSize; }
    Integer GetIOBlocksUsed() const override { return fHeader.NextPage - 1; }
    void IncNextBuffer() override;
    Word CorruptCode() const override;
    Integer CalculateCapacity() const override;
    std::unique_ptr<TTableBuffer> CreateBuffer() override;
    // kind is the slot the page is for; 128 and 255 initialise a page for no index.
    void InitializeBuffer(TTableBuffer& buffer, Byte kind) override;
    bool ReadBuffer(TTableBuffer& buffer, Byte* image) override;
    void WriteBuffer(TTableBuffer& buffer, Byte* image) override;

    // Checks version, signature, secondary count and (unless forRepair) the definitions against the
    // table's fields and page size.
    void OpenFile(bool exclusive, bool readOnly, bool forRepair = false);
    void CreateFile(bool exclusive);
    void CloseFile();

    void ReadHeader();
    bool WriteHeader(bool force);
    void UpdateHeaderStamp();
    bool CheckForChanges();
    void ClearHeader();
    void CheckHeader();
    bool RepairHeader(const std::function<void(const AnsiString&)>& log, bool verifyOnly);
    void ReadIndexes();
    bool WriteIndexes(bool force);
    void FreeIndexDefinitions() { fSlots.fill(TIndexDefinition{}); }
    // The definitions of a table without declared indexes: the automatic primary index and an empty
    // full-text slot.
    void SetDefaultDefinitions();

    const TIndexHeader& Header() const { return fHeader; }
    bool HeaderModified() const { return fHeader.HeaderModified != 0; }
    bool DefinitionsModified() const { return fDefinitionsModified; }

    Integer GetRootPageNumber(Integer slot) const { return fHeader.Roots[slot]; }
    void SetRootPageNumber(Integer slot, Integer page);
    Integer GetDataRootPageNumber(Integer slot) const { return fHeader.DataRoots[slot]; }
    void SetDataRootPageNumber(Integer slot, Integer page);
    Integer GetNextFreePageNumber() const {
        return fHeader.FreePage != 0 ? fHeader.FreePage : fHeader.NextPage;
    }
    Integer GetFreeChainHead() const { return fHeader.FreePage; }
    void SetNextFreePageNumber(Integer page);
    Integer GetIndexCount() const { return fHeader.IndexCount; }
    void SetIndexCount(Integer count);
    bool GetAutoPrimaryIndex() const { return IsAutoPrimaryIndex(fSlots[0]); }
    const TIndexDefinition& GetIndexDefinition(Integer slot) const {
        return fSlots[static_cast<std::size_t>(slot)];
    }
    void SetIndexDefinition(Integer slot, const TIndexDefinition& definition);
    void UpdateIndexDefinition(Integer slot, const TIndexDefinition& definition);
    void AddPrimaryIndex(const TIndexDefinition& definition);
    void AddSecondaryIndex(const TIndexDefinition& definition);
    void DeleteIndex(Integer slot, bool shift);
    bool IndexExists(const AnsiString& name) const;

private:
    void MarkHeader() { fHeader.HeaderModified = 1; }
    void CheckKeyFields(const TIndexDefinition& definition) const;

    TIndexHeader fHeader{};
    std::array<TIndexDefinition, IndexSlotCount> fSlots{};
    bool fDefinitionsModified = false;
};
