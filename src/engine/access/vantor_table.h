#pragma once
// The table component: one engine table reached by name in the database named by DatabaseName. It keeps
// the table's field and index definitions, selects the active index by name or by field names, searches
// by key, applies ranges, follows a master dataset, and offers table and record locks and numbered
// semaphores.

#include <initializer_list>
#include <memory>
#include <typeinfo>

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
    // The key values written in the call (`FindKey({Variant(id)})`), searched for without a vector made
    // for them.
    bool FindKey(std::initializer_list<Variant> keyValues);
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

    // --- Creating and restructuring (from FieldDefs and IndexDefs) ------------------------------------
    // The table must be closed; an existing table raises engine error 13060. Field definitions are
    // numbered 1, 2, 3 ...; the primary index definition goes to slot 0 (without one the table gets the
    // automatic primary index on RecordID); textIndexFields (";"-separated) make the full-text index.
    void CreateTable(Cardinal localeID = 0, Word userMajorVersion = 1, Word userMinorVersion = 0,
                     bool encrypted = false, const AnsiString& password = AnsiString(),
                     const AnsiString& description = AnsiString(), Integer indexPageSize = 4096,
                     Integer blobBlockSize = 512, Integer lastAutoIncValue = -1,
                     const AnsiString& textIndexFields = AnsiString(), const TStrings* textIndexStopWords = nullptr,
                     const AnsiString& textIndexSpaceChars = AnsiString(),
                     const AnsiString& textIndexIncludeChars = AnsiString());
    // Gives the closed table the structure of FieldDefs and IndexDefs: items keep their field numbers (so
    // that renamed or moved fields keep their data) and new items are numbered after the largest; a last
    // auto-increment value of -1 keeps the table's. Progress goes to OnAlterProgress, lost data to
    // OnDataLost.
    void AlterTable(Cardinal localeID = 0, Word userMajorVersion = 1, Word userMinorVersion = 0,
                    bool encrypted = false, const AnsiString& password = AnsiString(),
                    const AnsiString& description = AnsiString(), Integer indexPageSize = 4096,
                    Integer blobBlockSize = 512, Integer lastAutoIncValue = -1,
                    const AnsiString& textIndexFields = AnsiString(), const TStrings* textIndexStopWords = nullptr,
                    const AnsiString& textIndexSpaceChars = AnsiString(),
                    const AnsiString& textIndexIncludeChars = AnsiString(), bool suppressBackups = false);
    void AddIndex(const AnsiString& name, const AnsiString& fields, TIndexOptions options,
                  const AnsiString& descFields = AnsiString(), TIndexCompression compression = icNone,
                  bool noKeyStatistics = false);
    void DeleteIndex(const AnsiString& name);
    void DeleteAllIndexes();
    // Adds an item to IndexDefs.
    void AddIndexDefinition(const AnsiString& name, const AnsiString& fields, TIndexOptions options,
                            const AnsiString& descFields = AnsiString(), TIndexCompression compression = icNone,
                            bool noKeyStatistics = false);
    // The engine definition records of a FieldDefs item and of an index.
    TFieldDefinition EncodeFieldDefinition(const TVANTORFieldDef& definition) const;
    TIndexDefinition EncodeIndexDefinition(const AnsiString& name, const AnsiString& fields, TIndexOptions options,
                                           const AnsiString& descFields, TIndexCompression compression,
                                           bool noKeyStatistics) const;
    // With no FieldDefs: one item per persistent data field, else a copy of the framework's definitions.
    void CheckForEmptyFieldDefs();

    // --- Table maintenance and information ---------------------------------------------------------
    void DeleteTable();
    void RenameTable(const AnsiString& newName);
    // Removes every record (an open table must be exclusive and stays open).
    void EmptyTable();
    // Copies the records into a new table of another database (a database component's name, a folder,
    // or empty for this database), with the indexes.
    void CopyTable(const AnsiString& databaseName, const AnsiString& tableName);
    // Rewrites the closed table in the order of the index; the old files stay as backups unless
    // suppressed.
    void OptimizeTable(const AnsiString& indexName = AnsiString(), bool suppressBackups = false);
    // Checks the closed table (writing nothing); true when sound. The steps and findings go to
    // OnVerifyProgress and OnVerifyLog.
    bool VerifyTable();
    // Repairs the closed table; true when nothing had to be repaired.
    bool RepairTable(bool forceIndexRebuild = false);
    // Rewrites the closed table of an older file format into the current one, the old files kept under
    // the engine's upgrade extensions; a current table is left alone with a log line. The steps and
    // findings go to OnUpgradeProgress and OnUpgradeLog.
    void UpgradeTable();
    AnsiString GetDescription();
    TDateTime GetLastUpdated();
    bool GetEncrypted();
    AnsiString GetPassword();
    // Open or closed: on the open cursor or a temporary one.
    void ImportTable(const AnsiString& fileName, char delimiter = ',', bool readHeaders = true,
                     const TStrings* fieldNames = nullptr, const AnsiString& dateFormat = "yyyy-mm-dd",
                     const AnsiString& timeFormat = "hh:mm:ss.zzz ampm", char decimalSeparator = '.') override;
    void ExportTable(const AnsiString& fileName, char delimiter = ',', bool readHeaders = true,
                     const TStrings* fieldNames = nullptr, const AnsiString& dateFormat = "yyyy-mm-dd",
                     const AnsiString& timeFormat = "hh:mm:ss.zzz ampm", char decimalSeparator = '.') override;
    // Open or closed, as ImportTable.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // True for an open table; false without TableName (the database is not touched); otherwise asks
    // the database.
    bool GetExists();
    bool Exists() { return GetExists(); }
    Integer GetIndexPageSize();
    Integer GetBlobBlockSize();
    Integer GetLastAutoIncValue();
    AnsiString GetVersionNum();
    Word GetUserMajorVersion();
    Word GetUserMinorVersion();
    Cardinal GetLocaleID();
    AnsiString GetTextIndexFields();
    // The table's own list, filled anew on every call.
    TStrings& GetTextIndexStopWords();
    AnsiString GetTextIndexSpaceChars();
    AnsiString GetTextIndexIncludeChars();
    // Open table only.
    Integer GetPhysicalRecordCount();
    Int64 GetTableSize();
    AnsiString GetFullTableName();

    // --- Provider support ------------------------------------------------------------------------
    AnsiString PSGetTableName() const { return fTableName; }
    void PSSetCommandText(const AnsiString& text);
    // The index definitions of the wanted kinds (none: all), copied into the framework's form.
    void PSGetIndexDefs(TIndexDefs& target, TIndexOptions types = {});
    // The index that orders the table by default (owned by the caller), or null.
    std::unique_ptr<TIndexDef> PSGetDefaultOrder();
    AnsiString PSGetKeyFields();
    // A range from the parameters (named ones to their fields, unnamed ones by position in the index),
    // or none without parameters.
    void PSSetParams(const TParams& params);

    void InitFieldDefs() override;
    void UpdateIndexDefs() override;
    void AddFieldDefinition(TVANTORFieldInfo& info) override;
    // Adds an item to IndexDefs from an engine index definition of the slot.
    void AddIndexDefinition(const TIndexDefinition& definition, Integer slot);

protected:
    // The link through which the table follows its master; a descendant may chain its own handler to the
    // link's master-change event.
    TMasterDataLink& MasterLink() const { return *fMasterLink; }
    void DataEvent(TDataEvent event, std::intptr_t info) override;
    // The table's DataEvent acts on property changes only.
    bool PassesMoveNotices() const override { return typeid(*this) == typeid(TVANTORTable); }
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
    void InternalCreateTable(Cardinal localeID, Word userMajorVersion, Word userMinorVersion, bool encrypted,
                             const AnsiString& password, const AnsiString& description, Integer indexPageSize,
                             Integer blobBlockSize, Integer lastAutoIncValue, const AnsiString& textIndexFields,
                             const TStrings* textIndexStopWords, const AnsiString& textIndexSpaceChars,
                             const AnsiString& textIndexIncludeChars);
    // In the form designer on the in-memory database (the table lives while the component is open).
    bool DesignMemoryTable() const;
    // A cursor on TableName of the held database, not open; the caller opens it when needed.
    std::unique_ptr<TDataCursor> NewTempCursor(bool exclusive);
    // The open cursor, or a temporary one (opened when asked) that `temporary` keeps.
    TDataCursor& TableOrTempCursor(std::unique_ptr<TDataCursor>& temporary, bool open, bool exclusive);
    // Runs an operation with database flag 3 held (released also on failure).
    template <class F> decltype(auto) WithTableInfo(F&& operation);
    // Reads from the open cursor or from a temporary one (opened when asked), under database flag 3.
    template <class F> decltype(auto) ReadTableInfo(bool open, F&& read) {
        return WithTableInfo([&]() -> decltype(auto) {
            std::unique_ptr<TDataCursor> temporary;
            return read(TableOrTempCursor(temporary, open, false));
        });
    }
    // The structure and full-text settings handed to the cursor's create or alter.
    void FillStructure(TTableStructure& structure, TTextIndexParams& text, bool alter, Cardinal localeID,
                       Word userMajorVersion, Word userMinorVersion, bool encrypted, const AnsiString& password,
                       const AnsiString& description, Integer indexPageSize, Integer blobBlockSize,
                       Integer lastAutoIncValue, const AnsiString& textIndexFields,
                       const TStrings* textIndexStopWords, const AnsiString& textIndexSpaceChars,
                       const AnsiString& textIndexIncludeChars);
    // The table's structure from FieldDefs and IndexDefs (checked counts; primary first).
    // Altering, new items are numbered after largestNumber (the table's largest) and the items' own.
    void BuildStructure(TTableStructure& structure, bool alter, const AnsiString& textIndexFields,
                        int largestNumber = 0);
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
    std::unique_ptr<TStringList> fTextIndexStopWords;
};

template <class F> decltype(auto) TVANTORTable::WithTableInfo(F&& operation) {
    return WithDBFlag(dbfTableInfo, std::forward<F>(operation));
}
