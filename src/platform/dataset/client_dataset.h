#pragma once
// TClientDataSet: a dataset that keeps all its records in memory. It is made from FieldDefs
// (CreateDataSet) or loaded from an XML data packet, sorts by IndexFieldNames or an index
// definition, filters by a filter text of its own (comparisons, AND, OR, NOT, LIKE, IS NULL) or
// OnFilterRecord, limits to a key range or to the records of a master's current record, and keeps a
// log of changes until MergeChangeLog.

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/dataset/db.h"
#include "platform/rtl/streams.h"

namespace detail {
class TFilterExpression;
}

class TClientDataSet : public TDataSet {
public:
    explicit TClientDataSet(TComponent* owner = nullptr);
    ~TClientDataSet() override;

    // Makes an empty dataset from FieldDefs (or, when there are none, from the data fields) and
    // opens it.
    void CreateDataSet();
    // Removes every record.
    void EmptyDataSet();

    TIndexDefs& IndexDefs() { return *fIndexDefs; }
    // ";"-separated fields to sort by; clears IndexName.
    const AnsiString& IndexFieldNames() const { return fIndexFieldNames; }
    void SetIndexFieldNames(const AnsiString& names);
    // The IndexDefs entry to sort by; clears IndexFieldNames.
    const AnsiString& IndexName() const { return fIndexName; }
    void SetIndexName(const AnsiString& name);
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool v);

    // Master-detail: the detail shows the records whose index fields equal the master's
    // MasterFields, and follows every move of the master at once.
    TDataSource* MasterSource() const;
    void SetMasterSource(TDataSource* source);
    const AnsiString& MasterFields() const;
    void SetMasterFields(const AnsiString& names);

    // Limits the records to those whose leading index fields lie between the two keys (inclusive);
    // fewer values than index fields compare the leading fields only; an empty key leaves that end
    // open.
    void SetRange(const std::vector<Variant>& startValues, const std::vector<Variant>& endValues);
    void CancelRange();

    bool LogChanges() const { return fLogChanges; }
    void SetLogChanges(bool v) { fLogChanges = v; }
    int ChangeCount() const;
    // Accepts every change: the records become the unchanged original data.
    void MergeChangeLog();
    // Drops every change since the last merge.
    void CancelUpdates();
    TUpdateStatus UpdateStatus() const;

    // The XML data packet.
    void LoadFromFile(const AnsiString& fileName);
    void SaveToFile(const AnsiString& fileName);
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream);
    AnsiString XMLData();
    void SetXMLData(const AnsiString& xml);

    bool IsSequenced() const override { return true; }
    void SetRecNo(int value) override;
    bool BookmarkValid(const TBookmark& bookmark) override;
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
    bool GetFieldData(TField* field, void* buffer) override;
    using TDataSet::GetFieldData;
    void SetFieldData(TField* field, const void* buffer) override;
    using TDataSet::SetFieldData;
    int GetBlobFieldData(int fieldNo, TBlobByteData& buffer) override;
    void SetBlobFieldData(TField* field, const AnsiString& data) override;
    void SetFiltered(bool value) override;
    void SetFilterOptions(TFilterOptions value) override;
    void SetFilterText(const AnsiString& value) override;
    void SetOnFilterRecord(const TFilterRecordEvent& handler) override;
    void GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields) override;
    bool GetIsIndexField(const TField* field) const override;
    void Notification(TComponent* component, TOperation operation) override;

protected:
    // One record: its image (per field definition a null flag and the field buffer), its BLOBs and
    // its place among the visible records.
    struct Row {
        std::int32_t id = 0;
        std::vector<Byte> image;
        std::vector<AnsiString> blobs;
        int viewPos = -1;
        TUpdateStatus status = usUnmodified;
        // The record as it was before its first change since the last merge.
        std::unique_ptr<std::pair<std::vector<Byte>, std::vector<AnsiString>>> original;
    };

    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    Word GetRecordSize() const override { return static_cast<Word>(fRecordSize); }
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void InternalGotoBookmark(const void* bookmark) override;
    void InternalAddRecord(const void* buffer, bool append) override;
    void InternalInitRecord(TRecordBuffer buffer) override;
    void InternalEdit() override;
    void InternalInsert() override;
    void InternalPost() override;
    void InternalCancel() override;
    void InternalDelete() override;
    void InternalRefresh() override;
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    bool FindRecord(bool restart, bool goForward) override;
    bool IsCursorOpen() const override { return fCursorOpen; }
    void GetBookmarkData(TRecordBuffer buffer, void* data) override;
    void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override;
    void ClearCalcFields(TRecordBuffer buffer) override;
    bool GetCanModify() const override { return !fReadOnly; }
    int GetRecNo() const override;
    int GetRecordCount() const override;
    TDataSource* GetDataSource() const override { return MasterSource(); }
    bool GetActiveRecBuf(TRecordBuffer& buffer) const override;
    void DoOnNewRecord() override;

private:
    struct Info;
    struct IndexKey {
        int offset;
        TFieldType type;
        int size;
        bool descending;
        bool caseInsensitive;
    };

    std::size_t InfoOffset() const;
    Info* InfoOf(TRecordBuffer buffer) const;
    Row* RowOf(TRecordBuffer buffer) const;
    Row* FindRow(std::int32_t id) const;
    void FreeRows();
    void FillBuffer(TRecordBuffer buffer, const Row* row);
    void ComputeLayout();
    void BuildIndexKeys();
    int CompareImages(const Byte* a, const Byte* b, const std::vector<IndexKey>& keys, size_t keyCount) const;
    bool RowPassesFilter(Row* row);
    bool RowInRange(const Row* row) const;
    // Rebuilds the list of visible records in index order; keeps `keep` current when it is visible.
    void RebuildView(const Row* keep = nullptr);
    void RefreshView();
    // Keeps the visible list in step with one changed record without rebuilding it.
    void RemoveFromView(Row* row);
    void PlaceInView(Row* row);
    void Renumber(size_t from);
    bool IndexLess(const Row* a, const Row* b) const;
    void WriteKey(std::vector<Byte>& key, const std::vector<int>& fieldNos,
                  const std::vector<Variant>& values, size_t& count);
    // Takes the master's current values as the key the detail records must have; false when the
    // link has no fields.
    bool LoadMasterKey();
    void MasterChanged(TDataLink* link);
    void MasterDisabled(TDataLink* link);
    void CheckUniqueKeys(const Row* row, const Byte* image);
    std::unique_ptr<detail::TFilterExpression> BuildFilter(const AnsiString& text, TFilterOptions options);
    void SaveOriginal(Row* row);

    friend class TClientDataSetPacket;

    std::unique_ptr<TIndexDefs> fIndexDefs;
    std::unique_ptr<TMasterDataLink> fMasterLink;
    std::vector<std::unique_ptr<Row>> fRows;    // physical order
    std::vector<std::unique_ptr<Row>> fDeleted; // deleted since the last merge
    std::vector<Row*> fView;                    // visible records in index order
    std::unordered_map<std::int32_t, Row*> fById;
    std::vector<int> fOffsets;   // per field definition: offset of its null flag in the record image
    std::vector<int> fBlobIndex; // per field definition: its slot among the BLOBs, or -1
    std::vector<IndexKey> fKeys;
    std::vector<int> fKeyFieldNos;
    std::vector<IndexKey> fMasterKeys;
    std::vector<int> fMasterFieldNos;
    std::unique_ptr<detail::TFilterExpression> fFilterExpr;
    std::vector<Byte> fRangeStart, fRangeEnd, fMasterKey;
    size_t fRangeStartCount = 0, fRangeEndCount = 0, fMasterKeyCount = 0;
    bool fRanged = false, fMasterRanged = false;
    std::vector<AnsiString> fEditBlobs;
    std::vector<bool> fEditBlobSet;
    TRecordBuffer fScratch = nullptr;
    int fRecordSize = 0;
    int fBlobCount = 0;
    int fCursor = -1;
    std::int32_t fNextId = 1;
    Int64 fAutoIncValue = 0;
    AnsiString fIndexFieldNames, fIndexName;
    bool fReadOnly = false;
    bool fLogChanges = true;
    bool fCursorOpen = false;
    bool fOpened = false;  // InternalOpen completed; closing then discards the records
    bool fHasData = false; // records exist to open (created or loaded)
};
