#pragma once
// The engine's datasets over the dataset framework:
// - TVANTORBaseDataSet: a dataset with an engine cursor handle and the conversion of engine field values
//   and definitions into the framework's forms;
// - TVANTORRecordDataSet and TVANTORRecord: a dataset of exactly one record handed in as a buffer (the
//   record a trigger, an error or a cached-update event is about), readable and writable by field name;
// - TVANTORDataSet: the dataset over one table cursor: record buffers, bookmarks, editing, key buffers,
//   ranges, Locate and Lookup;
// - TVANTORDBDataSet: the cursor dataset bound to a database component by name.
//
// Record buffer of TVANTORDataSet: the engine record image (the cursor's record size), the calculated
// area (per calculated or lookup field a null-flag byte and its data), the record information (record
// number and bookmark flag) and the cursor's bookmark of the record.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "engine/access/vantor_engine.h"
#include "engine/cursor/data_cursor.h"

class TVANTORDatabase;
class TVANTORSession;

// The program's exception handler: an exception raised by an event handler that the engine calls on the
// dataset's behalf (a record filter's OnFilterRecord) is handed to it, and the operation goes on. The
// program sets it at start-up; while it is empty such an exception is dropped.
extern std::function<void(const std::exception& error)> ApplicationHandleException;

// The error of one change that a provider could not apply: the message and context of the failure, its
// error code (an engine error's code, else 0), the code of the change's previous error (0 for none) and
// the exception it stands for.
class EUpdateError : public EDatabaseError {
public:
    EUpdateError(AnsiString message, AnsiString context, int errorCode, int previousError,
                 std::exception_ptr originalException)
        : EDatabaseError(std::move(message)), fContext(std::move(context)), fErrorCode(errorCode),
          fPreviousError(previousError), fOriginalException(std::move(originalException)) {}
    const char* ClassName() const noexcept override { return "EUpdateError"; }
    const AnsiString& Context() const { return fContext; }
    int ErrorCode() const { return fErrorCode; }
    int PreviousError() const { return fPreviousError; }
    const std::exception_ptr& OriginalException() const { return fOriginalException; }

private:
    AnsiString fContext;
    int fErrorCode;
    int fPreviousError;
    std::exception_ptr fOriginalException;
};

// ---------------------------------------------------------------------------------------------------
// Base dataset

class TVANTORBaseDataSet : public TDataSet {
public:
    explicit TVANTORBaseDataSet(TComponent* owner = nullptr);

    TDataCursor* Handle() const { return fHandle; }
    // A field's value in a record the cursor handed over (TDataCursor::ReadRangeRecords), in the form of
    // the field's buffer; true when the value is not null. A null buffer asks whether it is null only.
    bool RecordFieldValue(int fieldNo, const Byte* record, void* buffer) const {
        return ReadRecordField(fieldNo, record, buffer);
    }
    // Adds the framework's field definition for an engine field (nothing for an unknown type).
    virtual void AddFieldDefinition(TVANTORFieldInfo& info);
    // The engine's date and time forms are this dataset's native forms; a BCD value is zeroed first.
    void DataConvert(TField* field, const void* source, void* dest, bool toNative) override;
    // A stream on the BLOB value in the active record (TVANTORBlobStream).
    TStream* CreateBlobStream(TField* field, TBlobStreamMode mode) override;

protected:
    friend class TVANTORBlobStream;
    // How the cursor's BLOB calls name a field: its logical position, or (physical) its number.
    bool BlobFieldReference(int fieldNo, Integer& field, bool& physical) const;
    // Called in a handler: the exception being handled goes to ApplicationHandleException.
    static void PassExceptionToApplication();
    // Reads a BLOB field's whole value from an engine record: open for reading, read, freed again.
    int ReadRecordBlob(int fieldNo, Byte* record, TBlobByteData& buffer);
    // How a field number reaches its value in an engine record.
    struct TFieldAccess {
        Integer Position = 0; // logical position in the cursor (0: not a field of the cursor)
        const TFieldDefinition* Definition = nullptr;
        // The definition's place in a record, kept here so that a read does not touch the definition.
        Word Offset = 0;
        Word DataSize = 0;
        Byte DataType = 0;
        int FrameworkSize = 0; // size of the framework's field buffer
        bool Direct = false;   // the engine's value has the framework's form and size
    };
    // Builds the access of every field of the framework's definitions: through the cursor's logical
    // fields, or (physical) straight at the table's stored field definitions.
    void BuildFieldAccess(bool physical);
    void ClearFieldAccess() { fFieldAccess.clear(); }
    const TFieldAccess* AccessOf(int fieldNo) const {
        return fieldNo > 0 && std::size_t(fieldNo) < fFieldAccess.size() && fFieldAccess[std::size_t(fieldNo)].Definition
                   ? &fFieldAccess[std::size_t(fieldNo)]
                   : nullptr;
    }
    // Reads (true when not null) or writes (null for a null buffer) a field of an engine record in the
    // framework's field-buffer form.
    bool ReadRecordField(int fieldNo, const Byte* record, void* buffer) const;
    void WriteRecordField(int fieldNo, Byte* record, const void* buffer) const;

    TDataCursor* fHandle = nullptr;

private:
    std::vector<TFieldAccess> fFieldAccess; // by field number
    bool fPhysicalAccess = false;
};

// ---------------------------------------------------------------------------------------------------
// Record dataset and record object

class TVANTORRecordDataSet : public TVANTORBaseDataSet {
public:
    explicit TVANTORRecordDataSet(TComponent* owner = nullptr);
    ~TVANTORRecordDataSet() override;

    void SetHandle(TDataCursor* cursor, bool physicalFields);
    void SetRecordNumber(Integer number) { fRecordNumber = number; }
    void SetRecordBuffer(Byte* buffer) { fRecordBuffer = buffer; }
    void SetOldRecordBuffer(Byte* buffer) { fOldRecordBuffer = buffer; }
    Integer GetRecordID() const;
    AnsiString GetRecordHash() const;
    TField* GetIndexField(int index) const;
    void SetIndexField(int index, TField* field);
    int GetIndexFieldCount() const { return fIndexFieldCount; }

    using TDataSet::GetFieldData;
    using TDataSet::SetFieldData;
    bool GetFieldData(TField* field, void* buffer) override;
    bool GetFieldData(int fieldNo, void* buffer) override;
    void SetFieldData(TField* field, const void* buffer) override;
    int GetBlobFieldData(int fieldNo, TBlobByteData& buffer) override;
    bool GetIsIndexField(const TField* field) const override;
    void SetStateFieldValue(TDataSetState state, TField* field, const Variant& value) override;

protected:
    virtual void InternalClearFieldDefs();
    void GetIndexInfo();

    // Field access always uses the record handed in (GetActiveRecBuf); the framework's buffers only
    // carry its position.
    TRecordBuffer AllocRecordBuffer() override { return new Byte[1]{}; }
    void FreeRecordBuffer(TRecordBuffer& buffer) override {
        delete[] buffer;
        buffer = nullptr;
    }
    Word GetRecordSize() const override;
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) override;
    // The position moves before, after or onto the one record.
    void InternalFirst() override { fRecordPosition = 0; }
    void InternalLast() override { fRecordPosition = 2; }
    void InternalSetToRecord(TRecordBuffer) override { fRecordPosition = 1; }
    void InternalGotoBookmark(const void*) override {}
    void InternalAddRecord(const void*, bool) override {}
    void InternalInitRecord(TRecordBuffer) override {}
    void InternalDelete() override {}
    void InternalPost() override {}
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    void InternalHandleException() override;
    bool IsCursorOpen() const override { return fHandle != nullptr; }
    void GetBookmarkData(TRecordBuffer, void*) override {}
    void SetBookmarkData(TRecordBuffer, const void*) override {}
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer) override;
    void SetBookmarkFlag(TRecordBuffer, TBookmarkFlag) override {}
    bool GetCanModify() const override { return true; }
    int GetRecNo() const override { return fRecordNumber; }
    int GetRecordCount() const override { return 1; }
    bool GetActiveRecBuf(TRecordBuffer& buffer) const override;

private:
    bool fPhysicalFields = false;
    Integer fRecordPosition = 0;
    std::array<Word, MaxIndexFields> fIndexFieldMap{};
    bool fCaseInsIndex = false;
    SmallInt fKeySize = 0;
    Integer fRecordNumber = 0;
    Byte* fRecordBuffer = nullptr;
    Byte* fOldRecordBuffer = nullptr;
    int fIndexFieldCount = 0;
};

// The record an engine event is about, readable and writable by field name.
class TVANTORRecord {
public:
    TVANTORRecord();
    ~TVANTORRecord();
    TVANTORRecord(const TVANTORRecord&) = delete;
    TVANTORRecord& operator=(const TVANTORRecord&) = delete;

    void Initialize(TDataCursor* cursor, Integer recordNumber, Byte* recordBuffer, Byte* oldRecordBuffer,
                    bool physicalFields);
    // Edit state for a handler that may change the record; the end posts when a field was modified.
    void StartUpdateableTrigger();
    void EndUpdateableTrigger();
    bool Updating() const;
    int GetFieldCount() const;
    TFields& GetFields();
    Variant GetFieldValue(const AnsiString& name) const;
    void SetFieldValue(const AnsiString& name, const Variant& value);
    TField* FieldByName(const AnsiString& name) const;
    TField* FindField(const AnsiString& name) const;
    void GetFieldNames(TStrings& list) const;
    bool GetModified() const;
    Integer GetRecNo() const;
    Integer GetRecordID() const;
    Integer GetRecordSize() const;
    AnsiString GetRecordHash() const;
    TStream* CreateBlobStream(TField* field, TBlobStreamMode mode);
    int GetBlobFieldData(int fieldNo, TBlobByteData& buffer);
    TVANTORRecordDataSet& DataSet() const { return *fDataSet; }

private:
    std::unique_ptr<TVANTORRecordDataSet> fDataSet;
};

// ---------------------------------------------------------------------------------------------------
// Cursor dataset

enum TKeyIndex { kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave };
constexpr int KeyBufferCount = 6;

// The header of a key buffer, followed by one record image of the cursor's record size.
struct TKeyBufferHeader {
    Byte Modified;  // the buffer holds key values
    Byte Exclusive; // never set: ranges always include their bounds
    Byte Reserved[2];
    Integer FieldCount; // leading index fields the key uses
};

enum TFilterOptimizeLevel { foNone, foPartial, foFull };

enum TUpdateType { utInsert, utUpdate, utDelete };
class TVANTORDataSet;
using TUpdateRecordEvent = std::function<void(TDataSet* dataSet, TUpdateKind kind, TUpdateAction& action)>;
using TCachedUpdateErrorEvent = std::function<void(TObject* sender, TVANTORRecord& currentRecord,
                                                   const std::exception& error, TUpdateType updateType,
                                                   TUpdateAction& action)>;

// An object that applies the cached changes of a dataset (TVANTORUpdateSQL).
class TVANTORDataSetUpdateObject : public TComponent {
public:
    explicit TVANTORDataSetUpdateObject(TComponent* owner = nullptr) : TComponent(owner) {}
    virtual TVANTORDataSet* GetDataSet() const = 0;
    virtual void SetDataSet(TVANTORDataSet* dataSet) = 0;
    virtual void Apply(TUpdateKind kind) = 0;
};

// An update object with one SQL text per kind of change.
class TVANTORSQLUpdateObject : public TVANTORDataSetUpdateObject {
public:
    using TVANTORDataSetUpdateObject::TVANTORDataSetUpdateObject;
    virtual TStrings& GetSQL(TUpdateKind kind) = 0;
};

class TVANTORDataSet : public TVANTORBaseDataSet {
public:
    explicit TVANTORDataSet(TComponent* owner = nullptr);
    ~TVANTORDataSet() override;

    // The engine's record ID and record hash (as text) of the active record.
    Integer GetRecordID();
    AnsiString GetRecordHash();
    // The cursor's record count under the range and filters, whatever FilterRecordCounts says.
    virtual Integer GetFilterRecordCount();
    TFilterOptimizeLevel GetFilterOptimizeLevel() const;
    Integer RemoteReadSize() const { return fRemoteReadSize; }
    void SetRemoteReadSize(Integer value);
    // Writes an exclusive cursor's buffers and asks the system to flush the table's files.
    void FlushBuffers();
    bool AutoDisplayLabels() const { return fAutoDisplayLabels; }
    void SetAutoDisplayLabels(bool value);
    bool CopyOnAppend() const { return fCopyOnAppend; }
    void SetCopyOnAppend(bool value);

    // --- Filling a table with many new records ---------------------------------------------------------
    // Between BeginAppendRows and EndAppendRows the dataset stays in insert mode: the fields fill a blank
    // record and KeepAppendRow takes it as a finished new record (its required fields checked as a post
    // checks them) and starts the next blank one (OnNewRecord runs for it as for an Append). The kept
    // records are written a few thousand at a time through the cursor's AppendRecords, which on a table
    // in a transaction stores them together (each index's keys added in key order) instead of one write
    // per record. No post events run for the kept records and the dataset shows none of them until
    // EndAppendRows, which writes the rest, drops the blank record and stands on the last record
    // written; it also ends a fill that failed. A record given a BLOB value is posted as it comes.
    void BeginAppendRows();
    void KeepAppendRow();
    void EndAppendRows();

    // Hands the records of the active index from the key of startValues to the key of endValues (leading
    // index fields, as SetRange takes them) to each, in index order, without moving the dataset or changing
    // its range, its key buffers or its buffers: one descent and a walk of the keys. start runs before the
    // first record, again when another process's change makes the read start over. False, with nothing
    // handed over, where the cursor cannot read so (no index, a filter, calculated engine fields, remote).
    bool ReadKeyRange(const std::vector<Variant>& startValues, const std::vector<Variant>& endValues,
                      const std::function<void()>& start, const std::function<void(const Byte*)>& each);
    // ReadKeyRange for several ranges in one read (startValues[i] to endValues[i]), each record handed over
    // with its range's place in the lists, range after range: the pages and records of all the ranges are
    // asked for together, which a table larger than the processor's caches reads faster than range by range.
    // fieldsRead, when given, are the numbers of the fields each reads from a record: only the memory that
    // holds them is asked for ahead.
    bool ReadKeyRanges(const std::vector<std::vector<Variant>>& startValues,
                       const std::vector<std::vector<Variant>>& endValues, const std::function<void()>& start,
                       const std::function<void(std::size_t, const Byte*)>& each,
                       const std::vector<int>& fieldsRead = {});

    // --- Events of long engine operations ------------------------------------------------------------
    TProgressEvent OnIndexProgress, OnCopyProgress, OnOptimizeProgress, OnAlterProgress;
    TProgressEvent OnImportProgress, OnExportProgress, OnLoadFromStreamProgress, OnSaveToStreamProgress;
    TSteppedProgressEvent OnVerifyProgress, OnRepairProgress, OnUpgradeProgress;
    TLogEvent OnVerifyLog, OnRepairLog, OnUpgradeLog;
    TDataLostEvent OnDataLost;

    // Points a cursor's callbacks at this dataset's events for one operation. A callback is set only
    // while its event is assigned, so that the cursor reports only to listeners; all are taken away
    // again at the end.
    class TRelayScope {
    public:
        TRelayScope(TVANTORDataSet& dataSet, TDataCursor& cursor) : fDataSet(dataSet), fCursor(cursor) {}
        ~TRelayScope();
        TRelayScope(const TRelayScope&) = delete;
        TRelayScope& operator=(const TRelayScope&) = delete;
        void Progress(const TProgressEvent& event);
        void SteppedProgress(const TSteppedProgressEvent& event);
        void Log(const TLogEvent& event);
        void DataLost();

    private:
        TVANTORDataSet& fDataSet;
        TDataCursor& fCursor;
    };

    // --- Delimited text (on the open cursor; the table component also works closed) -------------------
    // Dates, times and numbers go by the formats and the decimal separator. Import: with readHeaders the
    // file's first line names the fields; otherwise the field names (or every field) in file order, a
    // name the table lacks being a column that is skipped. Export: every name must be a field (engine
    // error 9985 before the file is made); readHeaders writes a first line of names.
    virtual void ImportTable(const AnsiString& fileName, char delimiter = ',', bool readHeaders = true,
                             const TStrings* fieldNames = nullptr, const AnsiString& dateFormat = "yyyy-mm-dd",
                             const AnsiString& timeFormat = "hh:mm:ss.zzz ampm", char decimalSeparator = '.');
    virtual void ExportTable(const AnsiString& fileName, char delimiter = ',', bool readHeaders = true,
                             const TStrings* fieldNames = nullptr, const AnsiString& dateFormat = "yyyy-mm-dd",
                             const AnsiString& timeFormat = "hh:mm:ss.zzz ampm", char decimalSeparator = '.');

    // --- Table streams (the engine's plain stream form, on the open cursor) --------------------------
    // Loading adds the stream's records, read from its start; saving replaces the stream's whole content.
    virtual void LoadFromStream(TStream& stream);
    virtual void SaveToStream(TStream& stream);

    // --- Cached updates ------------------------------------------------------------------------------
    // Edits go to a private copy of the records under the range and filters until they are applied to the
    // table (each failing change going to OnCachedUpdateError) or cancelled; caching ends either way.
    void BeginCachedUpdates();
    void ApplyCachedUpdates();
    void CancelCachedUpdates();
    bool CachingUpdates() const { return fCaching; }

    // --- Update object and provider operations ---------------------------------------------------
    TVANTORDataSetUpdateObject* UpdateObject() const { return fUpdateObject; }
    // Attaches the object to this dataset (detaching it from another one).
    void SetUpdateObject(TVANTORDataSetUpdateObject* value);
    TUpdateRecordEvent OnUpdateRecord;
    TCachedUpdateErrorEvent OnCachedUpdateError;
    // OnUpdateRecord with the delta dataset; true when it answered applied.
    virtual bool PSUpdateRecord(TUpdateKind kind, TDataSet& delta);
    // The update error for a change that failed with `error`: an engine error's code is kept; the previous
    // error's code (none: 0) goes with it.
    virtual EUpdateError PSGetUpdateException(std::exception_ptr error, const EUpdateError* previous) const;
    bool PSIsSQLSupported() const { return true; }
    // The cursor refreshes.
    void PSReset();
    // The engine action code of an update action: fail 0, abort 1, retry 2, skip and applied 3.
    static Byte UpdateActionToByte(TUpdateAction action);

    // --- The framework's dataset operations ----------------------------------------------------------
    void Post() override;
    void Cancel() override;
    void SetRecNo(int value) override;
    bool IsSequenced() const override;
    bool GetCurrentRecord(TRecordBuffer buffer) override;
    bool BookmarkValid(const TBookmark& bookmark) override;
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
    bool Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) override;
    Variant Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields) override;
    using TDataSet::GetFieldData;
    using TDataSet::SetFieldData;
    // While browsing, the data fields whose engine values have the framework's form are read by the
    // fields straight from the active buffer (SetBrowseSlot), as this reads them; a descendant that
    // changes what browsing reads must override SetBrowseSlots as well.
    bool GetFieldData(TField* field, void* buffer) override;
    bool GetFieldData(int fieldNo, void* buffer) override;
    void SetFieldData(TField* field, const void* buffer) override;
    Variant GetStateFieldValue(TDataSetState state, TField* field) override;
    void SetStateFieldValue(TDataSetState state, TField* field, const Variant& value) override;
    bool GetIsIndexField(const TField* field) const override;
    void SetBlockReadSize(int value) override;
    // The whole value of a BLOB field of the active record; its size (0 without a record).
    int GetBlobFieldData(int fieldNo, TBlobByteData& buffer) override;
    void CloseBlob(TField* field) override;
    // Replaces a BLOB field's value in the record being edited; it is written with the record.
    void SetBlobFieldData(TField* field, const AnsiString& data) override;
    // Filters: Filter and OnFilterRecord become cursor filters, which the cursor's optimiser answers from
    // indexes where it can.
    void SetFiltered(bool value) override;
    void SetFilterText(const AnsiString& value) override;
    void SetFilterOptions(TFilterOptions value) override;
    void SetOnFilterRecord(const TFilterRecordEvent& handler) override;
    // The owner of OnFilterRecord vouches that its answers change only with the records or when it sets
    // the handler again: the cursor then keeps the record filter's result until the table changes or the
    // dataset is refreshed, instead of asking the handler again at every move to the start, walk and
    // count. Read when the record filter is built (switching Filtered on, setting the handler).
    bool KeepRecordFilterResult = false;

    // --- Index fields and key buffers ------------------------------------------------------------------
    // The i-th field (from 0) of the active index; "Field index out of range" or "Cannot access index
    // field '%s'" when there is none.
    TField* GetIndexField(int index) const;
    void SetIndexField(int index, TField* field);
    int GetIndexFieldCount() const { return fIndexFieldCount; }
    int GetKeyFieldCount() const;
    void SetKeyFieldCount(int value);
    TKeyBufferHeader* GetKeyBuffer(TKeyIndex index) const;

protected:
    // --- Handle ----------------------------------------------------------------------------------------
    virtual TDataCursor* CreateHandle() { return nullptr; }
    // Set by a CreateHandle whose cursor stands before its first row already (a statement's fresh
    // result): the open's first move leaves the cursor where it is. Taken by that move.
    bool fHandleAtBegin = false;
    virtual void DestroyHandle();
    // Whether the dataset owns its cursor (a query statement's result cursor is somebody else's).
    virtual bool OwnsHandle() const { return true; }
    virtual void PrepareCursor() {}
    virtual void InternalClearFieldDefs();
    virtual void SetFieldDisplayLabels();
    virtual void SetFieldOrigins();
    // Copies the active index's information; answers the key size.
    SmallInt GetIndexInfo();
    // Tells each data field whose value the record keeps in the framework's form where it lies, so
    // that reads while browsing go straight to the active buffer (TDataSet::SetBrowseSlot), and each
    // number and Boolean that the cursor stores as it is where its setters may store it
    // (TDataSet::SetStoreSlot). A descendant that changes what SetFieldData does overrides this too.
    virtual void SetBrowseSlots();

    // --- Filters ---------------------------------------------------------------------------------------
    void ActivateFilters();
    void DeactivateFilters();
    // Switches the cursor's filters on or off without changing Filtered (a find switches them on).
    void InternalSetFiltered(bool on);
    // A new inactive cursor filter (0 without a cursor): from a filter text, or calling RecordFilter.
    Cardinal CreateExprFilter(const AnsiString& text, TFilterOptions options);
    Cardinal CreateFuncFilter();
    // Puts a new filter into a slot, dropping the old one; active at once while filters are on.
    void SetFilterHandle(Cardinal& slot, Cardinal handle);
    void SetFilterData(const AnsiString& text, TFilterOptions options);
    // The record test of the function filter: OnFilterRecord on the record in the filter state.
    bool RecordFilter(const Byte* record);

    // --- Transfer through a cursor (the dataset's own or a temporary one) --------------------------------
    void ImportData(TDataCursor& cursor, const AnsiString& fileName, char delimiter, bool readHeaders,
                    const TStrings* fieldNames, const AnsiString& dateFormat, const AnsiString& timeFormat,
                    char decimalSeparator);
    void ExportData(TDataCursor& cursor, const AnsiString& fileName, char delimiter, bool writeHeaders,
                    const TStrings* fieldNames, const AnsiString& dateFormat, const AnsiString& timeFormat,
                    char decimalSeparator);
    void LoadDataFromStream(TDataCursor& cursor, TStream& stream);
    void SaveDataToStream(TDataCursor& cursor, TStream& stream);
    // The table's own cursor: the one kept aside while the dataset works on its cached copy.
    TDataCursor* BaseCursor() const { return fCaching ? fBaseCursor : fHandle; }
    // The base cursor becomes the dataset's cursor again.
    void EndCachedUpdates();
    // The cursor's question about a change that failed while cached updates were applied: the record
    // object shows the change to OnCachedUpdateError, whose answer becomes the engine action code.
    bool CacheErrorCallback(Integer recordNumber, Byte* record, Byte* oldRecord, const std::exception& failure,
                            Byte updateType, bool keep, Byte& action);
    // After an operation on the cursor: the position is marked changed, the cursor brought to the active
    // record and (resync) the buffers read again; nothing on a closed dataset.
    void FollowCursorOperation(bool resync);

    // Whether the field definitions an earlier open made from the handle still describe its fields, so
    // that an open keeps them instead of making them again (a query run again on its statement).
    virtual bool FieldDefsCurrent() { return false; }
    // Called when an open has made the field definitions from the handle.
    virtual void FieldDefsMade() {}
    // Whether a close keeps the default fields for the next open, which takes them back when the field
    // definitions are still current and nothing was set on the fields (TDataSet::KeepDefaultFields).
    virtual bool FieldsKeptForReopen() const { return false; }

    // --- Range and filter state ---------------------------------------------------------------------
    virtual void SaveRangeAndFilterData();
    virtual void ClearRangeAndFilterData();
    virtual void RestoreRangeAndFilterData();

    // --- Key buffers and ranges ---------------------------------------------------------------------
    void AllocKeyBuffers();
    void FreeKeyBuffers();
    void SaveKeyBuffers();
    void RestoreKeyBuffers();
    TKeyBufferHeader* InitKeyBuffer(TKeyBufferHeader* buffer);
    Byte* KeyRecord(TKeyBufferHeader* buffer) const { return reinterpret_cast<Byte*>(buffer) + sizeof(TKeyBufferHeader); }
    void SetKeyBuffer(TKeyIndex index, bool clear);
    void PostKeyBuffer(bool commit);
    void CheckSetKeyMode() const;
    // Fills a key buffer from values in index order; the dataset's state and the buffer are as before
    // when a value is refused.
    void SetKeyFields(TKeyIndex index, const std::vector<Variant>& values);
    void SetKeyFields(TKeyBufferHeader* buffer, const std::vector<Variant>& values);
    // The same from `count` values in a row, however the caller holds them.
    void SetKeyFields(TKeyIndex index, const Variant* values, std::size_t count);
    void SetKeyFields(TKeyBufferHeader* buffer, const Variant* values, std::size_t count);
    // Fills a key buffer in the set-key state by fill(buffer); on failure the buffer and the state are
    // as before. Defined beside its callers in vantor_keys.cpp.
    template <class TFill> void FillKeyBuffer(TKeyBufferHeader* buffer, TFill&& fill);
    // Stores an Integer into a plain integer key field of the buffer being filled, as its setter would,
    // where nothing but the dataset hears the store; false, with nothing done, for any other field.
    bool PutIntegerKey(TField& field, Integer value, TKeyBufferHeader& buffer);
    // Gives the key buffers' range to the cursor when it differs from the one applied; false when it
    // does not. A caller that moves to the range's first record next passes refind false: the cursor
    // then does not look for the current record in the new range first.
    bool SetCursorRange(bool refind = true);
    bool ResetCursorRange();
    // A range on the active index from the master fields' values to the same values.
    void SetLinkRanges(const std::vector<TField*>& masterFields);
    SmallInt SwitchToIndex(const AnsiString& indexName);
    bool LocateRecord(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options);

    // --- The framework's hooks ---------------------------------------------------------------------
    void OpenCursor(bool infoQuery = false) override;
    void CloseCursor() override;
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    void FreeSpareBuffers();
    Word GetRecordSize() const override { return Word(fRecordSize); }
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void InternalGotoBookmark(const void* bookmark) override;
    void InternalAddRecord(const void* buffer, bool append) override;
    void InternalInitRecord(TRecordBuffer buffer) override;
    // A step forward from the current record, the last one held, while no new record is posted: the
    // cursor's next record is read into the spare buffer without the general road of GetRecord.
    bool GetNextRecord() override;
    // A remote cursor fetches at least a screenful while the buffers fill.
    int GetNextRecords() override;
    int GetPriorRecords() override;

    void InternalPost() override;
    // Runs the cursor move put off while a new record was being posted (see fInsertMove).
    void TakeInsertMove();
    // GetRecord's read once a search's record and a put-off move are dealt with (taken: the search's
    // record is in the buffer already).
    TGetResult ReadRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck, bool taken);
    void InternalEdit() override;
    void InternalCancel() override;
    void InternalDelete() override;
    void InternalRefresh() override;
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    void InternalHandleException() override;
    bool IsCursorOpen() const override { return fHandle != nullptr; }
    void GetBookmarkData(TRecordBuffer buffer, void* data) override;
    void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override;
    void InitRecord(TRecordBuffer buffer) override;
    void ClearCalcFields(TRecordBuffer buffer) override;
    bool GetCanModify() const override { return fCanModify; }
    int GetRecNo() const override;
    int GetRecordCount() const override;
    bool FindRecord(bool restart, bool goForward) override;
    bool GetActiveRecBuf(TRecordBuffer& buffer) const override;
    void DoBeforeClose() override;
    void DoBeforeDelete() override;
    void DoBeforeInsert() override;
    void DoOnNewRecord() override;

    // The record information behind the record data and the calculated area.
    struct TRecordInfo {
        Integer RecordNumber; // PendingRecordNumber: looked up by GetRecNo from the bookmark
        Byte BookmarkFlag;
    };
    static constexpr Integer PendingRecordNumber = -1;
    TRecordInfo& InfoOf(TRecordBuffer buffer) const {
        return *reinterpret_cast<TRecordInfo*>(buffer + fRecordInfoOffset);
    }
    // Lets go of the values that SetBlobFieldData opened for writing (a cancelled edit).
    void FreeWrittenBlobs();
    // Buffer layout from the cursor's record and bookmark sizes and the calculated area.
    void ComputeBufferLayout();
    // Resynchronises on the cursor's record, exact and centred: false when the cursor has no current
    // record (engine error 8709); other errors propagate. A search that has just read the cursor's
    // record into TempBuffer() passes it as `read`: the resync then takes it instead of reading it again.
    bool ResyncOnCursor(TRecordBuffer read = nullptr);

    bool fFiltersActive = false;
    std::array<Word, MaxIndexFields> fIndexFieldMap{};
    bool fCaseInsIndex = false;
    bool fCanModify = false;
    SmallInt fKeySize = 0;
    std::vector<Byte> fOldRecord;
    std::array<std::vector<Byte>, KeyBufferCount> fKeyBuffers;
    std::array<std::vector<Byte>, KeyBufferCount> fSavedKeyBuffers;
    // The size of a key buffer while the dataset is open (none are made before they are asked for),
    // zero while it is closed.
    std::size_t fKeyBufferBytes = 0;
    // Scratch kept between calls: a key buffer as it was before a fill (put back when the fill fails).
    std::vector<Byte> fKeyUndo;
    TKeyBufferHeader* fKeyBuffer = nullptr;
    int fIndexFieldCount = 0;
    Integer fRecordSize = 0;
    Integer fBookmarkOffset = 0;
    Integer fRecordInfoOffset = 0;
    Integer fRecordBufferSize = 0;
    // Record buffers given back by a close, lent to the next open that asks for buffers of their size (a
    // query run again on its statement); each carries its size just before its first byte.
    std::vector<TRecordBuffer> fSpareBuffers;

    Cardinal fExprFilter = 0;
    Cardinal fFuncFilter = 0;
    // The filter state put aside by SaveRangeAndFilterData; the record filter's handler is kept with it,
    // so that the restored function filter finds the handler it calls.
    struct TSavedFilterState {
        bool Saved = false;
        bool Filtered = false;
        bool FiltersActive = false;
        AnsiString Filter;
        TFilterOptions Options;
        Cardinal ExprFilter = 0;
        Cardinal FuncFilter = 0;
        TFilterRecordEvent OnFilterRecord;
    } fSavedFilter;

private:
    void EndCacheRecord();

    TVANTORDataSetUpdateObject* fUpdateObject = nullptr;
    bool fCaching = false;
    // A new record is written by its key wherever the cursor stands, and the cursor then stands on
    // it: the framework's move onto the record's place before the post (the end of the table for an
    // appended record) is work thrown away. While a post of a new record runs, that move is noted
    // here instead, and made only when something reads from the cursor before the write or the write
    // fails, so that a failed post leaves the cursor where it stood before.
    enum class TInsertMove : Byte { None, Armed, ToEnd, ToRecord };
    TInsertMove fInsertMove = TInsertMove::None;
    TRecordBuffer fInsertMoveBuffer = nullptr;
    // The buffer holding the cursor's record as a search has just read it, taken by the next read of
    // the current record into that buffer (see ResyncOnCursor); any other read forgets it.
    TRecordBuffer fReadRecord = nullptr;
    // The fields and engine field numbers that LocateRecord last looked up for a list of names, kept
    // from the open to the close (see LocateRecord); Busy while a search fills its values and runs.
    // Openings counts the opens and closes, so that a search during which the dataset closed keeps nothing.
    struct TLocateFields {
        bool Valid = false;
        bool Busy = false;
        unsigned Openings = 0;
        AnsiString Names;
        std::vector<TField*> Fields;
        std::vector<Word> Numbers;
    } fLocateFields;
    void ForgetLocateFields() {
        fLocateFields.Valid = false;
        ++fLocateFields.Openings;
        if (fLocateFields.Busy) return; // the running search still reads them
        fLocateFields.Names.clear();
        fLocateFields.Fields.clear();
        fLocateFields.Numbers.clear();
    }
    TDataCursor* fBaseCursor = nullptr;
    std::unique_ptr<TVANTORRecord> fCacheRecord;
    bool fAutoDisplayLabels = false;
    bool fCopyOnAppend = false;
    // The record active when an insert began, copied into the new record under CopyOnAppend.
    TBookmark fCopySource;
    // The new records KeepAppendRow took and has not written yet, one after the other.
    void WriteKeptRows();
    bool fKeepingRows = false;
    std::vector<Byte> fKeptRows;
    Integer fKeptRowCount = 0;
    Integer fRemoteReadSize = 1;
};

// ---------------------------------------------------------------------------------------------------
// Database-bound dataset

// Reasons for holding the database.
enum TDBFlag {
    dbfOpened = 0,   // the cursor is open (or a query's statements run)
    dbfPrepared = 1, // a query was prepared by the user
    dbfTableInfo = 3, // an operation on table information or maintenance runs
    dbfFieldDefs = 4, // the table reads its field definitions
    dbfIndexDefs = 5, // the table reads or changes its index definitions
    dbfProvider = 6,  // a provider transaction or statement runs
};

class TVANTORDBDataSet : public TVANTORDataSet {
public:
    explicit TVANTORDBDataSet(TComponent* owner = nullptr);
    ~TVANTORDBDataSet() override;

    const AnsiString& DatabaseName() const { return fDatabaseName; }
    void SetDatabaseName(const AnsiString& name);
    const AnsiString& SessionName() const { return fSessionName; }
    void SetSessionName(const AnsiString& name);
    TVANTORDatabase* Database() const { return fDatabase; }
    TDataDirectory* GetDBHandle() const;
    TVANTORSession* GetDBSession() const;
    // Sets or clears a reason for holding the database; answers whether it was set before.
    virtual bool SetDBFlag(int flag, bool value);
    bool DBFlag(int flag) const { return (fDBFlags >> flag) & 1u; }
    // Every reason held, one bit a flag.
    Word DBFlags() const { return fDBFlags; }
    // Closes the dataset (the database is going).
    virtual void Disconnect();
    // Runs an operation with a database flag held; released afterwards (also on failure) unless it
    // was held before.
    template <class F> decltype(auto) WithDBFlag(int flag, F&& operation);

    // --- Provider transactions -------------------------------------------------------------------
    bool PSInTransaction() const;
    void PSStartTransaction();
    void PSEndTransaction(bool commit);
    char PSGetQuoteChar() const { return '"'; }
    bool PSIsSQLBased() const { return false; }
    // Runs a statement on the database (with a copy of the parameters); a result query, when asked
    // for, goes to the caller. Answers the rows affected.
    Integer PSExecuteStatement(const AnsiString& sql, const TParams* params, std::unique_ptr<TDataSet>* resultSet);
    // OnUpdateRecord first; otherwise the SQL update object's statement for the kind, its parameters
    // filled from the delta ("OLD_" names with old values); no row changed raises "Record not found or
    // changed by another user".
    bool PSUpdateRecord(TUpdateKind kind, TDataSet& delta) override;

protected:
    // A query lets its prepared statement go when the database or session name changes.
    virtual void UnPrepareStatement() {}
    // The folder a copy goes to: a database component of the session stands for its folder; any other
    // name (a folder, the in-memory database, empty for this database) is the engine's own.
    AnsiString DestinationDirectory(const AnsiString& databaseName) const;
    void CheckDBSessionName();
    TVANTORDatabase* OpenDatabase();
    void CloseDatabase(TVANTORDatabase* database);
    void OpenCursor(bool infoQuery = false) override;
    void CloseCursor() override;

private:
    Word fDBFlags = 0;
    TVANTORDatabase* fDatabase = nullptr;
    AnsiString fDatabaseName;
    AnsiString fSessionName;
};

template <class F> decltype(auto) TVANTORDBDataSet::WithDBFlag(int flag, F&& operation) {
    const bool held = SetDBFlag(flag, true);
    struct TRelease {
        TVANTORDBDataSet* DataSet;
        int Flag;
        bool Held;
        ~TRelease() {
            if (Held) return;
            try {
                DataSet->SetDBFlag(Flag, false);
            } catch (...) {
            }
        }
    } release{this, flag, held};
    return operation();
}
