#pragma once
// The table component: one engine table reached by name in the database named by DatabaseName. It keeps
// the table's field and index definitions, selects the active index by name or by field names, searches
// by key, applies ranges, follows a master dataset, and offers table and record locks and numbered
// semaphores.

#include <memory>

#include "engine/access/vantor_dataset.h"
#include "engine/access/vantor_defs.h"

class TVANTORTable : public TVANTORDBDataSet {
public:
    explicit TVANTORTable(TComponent* owner = nullptr);
    ~TVANTORTable() override;

    AnsiString EngineVersion() const { return VANTOREngineVersion; }
    void SetEngineVersion(const AnsiString&) {}
    const AnsiString& TableName() const { return fTableName; }
    // A name with a folder puts the folder (with its trailing backslash) into DatabaseName.
    void SetTableName(const AnsiString& name);
    bool Exclusive() const { return fExclusive; }
    void SetExclusive(bool value);
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool value);
    bool StoreDefs() const { return fStoreDefs; }
    void SetStoreDefs(bool value) { fStoreDefs = value; }
    TVANTORFieldDefs& FieldDefs() { return *fFieldDefs; }
    TVANTORIndexDefs& IndexDefs() { return *fIndexDefs; }
    void SetFieldDefs(const TVANTORFieldDefs& value) { fFieldDefs->Assign(value); }
    void SetIndexDefs(const TVANTORIndexDefs& value) { fIndexDefs->Assign(value); }

    // --- Index selection ---------------------------------------------------------------------------
    AnsiString GetIndexName() const { return fIndexByFields ? AnsiString() : fIndexText; }
    void SetIndexName(const AnsiString& name);
    AnsiString GetIndexFieldNames() const { return fIndexByFields ? fIndexText : AnsiString(); }
    void SetIndexFieldNames(const AnsiString& names);
    void GetIndexNames(TStrings& list);
    // The index name for an index text: the text itself, or the index found for the field names.
    AnsiString GetIndexParams(const AnsiString& indexText, bool byFields);

    // --- Key search --------------------------------------------------------------------------------
    bool FindKey(const std::vector<Variant>& keyValues);
    void FindNearest(const std::vector<Variant>& keyValues);
    void SetKey();
    void EditKey();
    bool GotoKey();
    void GotoNearest();

    // --- Ranges ------------------------------------------------------------------------------------
    void SetRange(const std::vector<Variant>& startValues, const std::vector<Variant>& endValues);
    void SetRangeStart();
    void SetRangeEnd();
    void EditRangeStart();
    void EditRangeEnd();
    void ApplyRange();
    void CancelRange();
    bool GetRanged() const;

    // --- Master and detail -------------------------------------------------------------------------
    const AnsiString& MasterFields() const { return fMasterLink->FieldNames(); }
    void SetMasterFields(const AnsiString& names);
    TDataSource* MasterSource() const { return fMasterLink->DataSource(); }
    void SetMasterSource(TDataSource* source);
    void GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields) override;

    // Stands on the record on which another component of the same table stands.
    void GotoCurrent(TVANTORTable* other);

    // --- Locks ---------------------------------------------------------------------------------------
    void LockTable();
    void UnlockTable();
    bool RecordIsLocked();
    bool TableIsLocked() const;
    bool LockSemaphore(Integer number);
    bool UnlockSemaphore(Integer number);

    void InitFieldDefs() override;
    void UpdateIndexDefs() override;
    void AddFieldDefinition(TVANTORFieldInfo& info) override;
    // Adds an item to IndexDefs from an engine index definition of the slot.
    void AddIndexDefinition(const TIndexDefinition& definition, Integer slot);

protected:
    void DataEvent(TDataEvent event, std::intptr_t info) override;
    void DefChanged(TDefCollection* sender) override;
    void DoOnNewRecord() override;
    bool GetCanModify() const override;
    TDataSource* GetDataSource() const override { return fMasterLink->DataSource(); }
    TDataCursor* CreateHandle() override;
    void DestroyHandle() override;
    void PrepareCursor() override;
    void InternalClearFieldDefs() override;
    void SaveRangeAndFilterData() override;
    void RestoreRangeAndFilterData() override;

private:
    void SetIndex(const AnsiString& text, bool byFields);
    void MasterChanged();
    void MasterDisabled();
    void CheckMasterRange();
    // A cursor for definitions and information: the open one, or a closed table's opened briefly
    // (shared); the caller frees what `temporary` says it made.
    TDataCursor* InfoCursor(bool& temporary);
    // The field names of an engine index definition's keys.
    AnsiString IndexFieldNames(const TIndexDefinition& definition, bool descendingOnly) const;

    bool fStoreDefs = false;
    bool fFilling = false;
    bool fClearing = false;
    std::unique_ptr<TVANTORFieldDefs> fFieldDefs;
    std::unique_ptr<TVANTORIndexDefs> fIndexDefs;
    std::unique_ptr<TMasterDataLink> fMasterLink;
    bool fExclusive = false;
    bool fReadOnly = false;
    bool fIndexByFields = false;
    AnsiString fTableName;
    AnsiString fIndexText;
    TDataSource* fSavedMasterSource = nullptr;
    AnsiString fSavedMasterFields;
};
