#pragma once
// The index file of a table: the 512-byte index header, the 32 index definitions and the pages of every
// index's B-tree (and the full-text index's data pages), with the definitions' bookkeeping.

#include <array>
#include <functional>
#include <memory>

#include "engine/storage/index_format.h"
#include "engine/storage/index_page.h"
#include "engine/storage/buffered_file.h"
#include "engine/storage/unpack_item.h"

class TDataTable;
class TIndexFile;

// One index page in the cache: the page contents with the cache's bookkeeping. The kind it is fetched
// with is the slot it belongs to (128 and 255: no index).
class TPage : public TBuffer, public TPageData {
public:
    explicit TPage(TIndexFile* owner);
    void SetModified(bool modified) override { SetDirty(modified); }
    bool Modified() const override { return Dirty(); }
    void Copy(const TBuffer& other) override;
    void Initialize(Byte kind) override;
    // Deciphers a copy of the raw page when the table is encrypted and expands it; a page that does not
    // decode raises the index corrupt error.
    void Read(const Byte* image) override;
    // Renders the page; while a write collects, a page last rendered in an earlier write that reached the
    // files is rendered from its first changed entry, the entries before it copied from the file.
    void Write(Byte* image) override;
    // The same for a journal that takes changed stretches: a page rendered from its first changed entry
    // renders only its header and what follows that entry, and gives those two stretches.
    Integer WriteChanged(Byte* image, TStretch* stretches) override;

private:
    // The write of the table's journal the page was last rendered in (0: none, or outside a write), and
    // the block it was rendered as.
    Int64 fRenderedIn = 0;
    Integer fRenderedNumber = 0;
};

class TIndexFile : public TBufferedFile {
public:
    explicit TIndexFile(TDataTable* table);
    TDataTable& Table() const { return *fTable; }
    // Set before OpenFile: the open for a repair skips the check of the definitions.
    bool ForRepair = false;

    Integer PageSize() const;
    // Copies count bytes from offset of page number as the file holds them, through the file's map;
    // false when the file is not mapped there.
    bool ReadMappedPage(Integer number, Integer offset, Byte* to, Integer count) const;
    TBuffer* CreateBuffer() override;
    [[noreturn]] void CorruptError() override;
    void CheckMaxBuffers() override { CheckFileSizeLimit(); }
    void IncNextBuffer() override;
    Integer CalculateCapacity() override;
    Integer CalculateReadAhead() override { return 1; }
    Integer GetIOBlockSize() const override { return PageSize(); }
    Integer GetBufferSize() const override { return PageSize() - PageHeaderSize; }
    Int64 GetHeaderSize() const override { return IndexFileHeaderSize; }
    Integer GetIOBlocksUsed() const override { return fHeader.NextPage - 1; }
    Integer GetLastUpdateStamp() const override { return fHeader.UpdateStamp; }
    Integer GetMRUBuffers() const override { return 2; }
    Integer GetBufferExpand() const override { return 4; }
    // The definition a page of the kind is initialised for; none for the kinds beyond the slots.
    const TIndexDefinition* SlotForKind(Byte kind) const {
        return kind < IndexSlotCount ? &fSlots[kind] : nullptr;
    }

    // Checks version, signature, secondary count and (unless ForRepair) the definitions against the
    // table's fields and page size.
    void OpenFile() override;
    void CreateFile() override;
    void CloseFile() override;

    void ReadHeader() override;
    bool WriteHeader(bool force) override;
    void UpdateHeaderStamp() override;
    bool CheckForChanges() override;
    void ClearHeader() override;
    void CheckHeader() override;
    // A table opened through a database server: header and definitions from the server's reply, checked.
    void UnpackStaticTableInfo(const TUnpackItem& unpack);
    bool RepairHeader(TDataCursor* cursor, bool verifyOnly) override;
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
    // Marks a slot whose index a restructure is building from the records (0 clears the mark).
    void SetRebuildMark(Integer slot, Byte mark);
    // Whether the definition keys a wide text field.
    bool HasWideKeyField(const TIndexDefinition& d) const;
    // The slot's keys hold wide text as an older engine built them (cut at the text's first zero byte):
    // the index must be built again before it is used. MarkWideKeysRebuilt records that it was.
    bool HasOldWideKeys(Integer slot) const;
    void MarkWideKeysRebuilt(Integer slot);
    void AddPrimaryIndex(const TIndexDefinition& definition);
    void AddSecondaryIndex(const TIndexDefinition& definition);
    void DeleteIndex(Integer slot, bool shift);
    bool IndexExists(const AnsiString& name) const;

private:
    void MarkHeader() { fHeader.HeaderModified = 1; }
    void CheckKeyFields(const TIndexDefinition& definition) const;

    TDataTable* fTable;
    TIndexHeader fHeader{};
    std::array<TIndexDefinition, IndexSlotCount> fSlots{};
    bool fDefinitionsModified = false;
};
