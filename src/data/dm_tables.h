#pragma once
// The table framework: every table of a diary and every common table is reached through a table object
// that owns one engine table component and layers the program's rules on it, one concern per class:
//
//   TKernelTable    the five operations through which code that knows no concrete table drives any table
//   TTableRepair    opening, creating when missing, checking and repairing the table's files
//   TTableApe       the edit protocol with its silent mode, the rights check, the busy cursor, the
//                   dataset's events hooked to overridable operations, and the dataset's error handlers
//   TTableBase      caption and options, the dataset on the diary's session, fields and indexes, the table
//                   file, finding records by SID, bulk walks
//   TAutoIDTable    SID and Counter for every new record; records under another computer's lock refused
//   TEventTable     VER up on every post, missing keys, trimmed memo, the kind of change, the values before
//                   an edit, the change count
//   TLookupTable    a sorted cache from record keys to display names
//   TServerTable    refreshes of shown tables (deferred while editing), change broadcasts
//   TAuditTable     an audit record for every posted and deleted record
//   TNetTable       a change record for the other diaries after each post; waiting updates refuse edits
//   TPeriodTable    a remembered date period and the notice for records outside it
//
// Everything runs on the main thread.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "data/dat.h"
#include "data/net_seam.h"
#include "foundation/fn_strlists.h"
#include "foundation/glob.h"
#include "platform/dataset/db.h"

class TPrintStrings;
class TVANTORQuery;
class TVANTORTable;

// The version that the tables the program creates carry, as text "%.02d%.02d".
constexpr Word TableVersionMajor = 4;
constexpr Word TableVersionMinor = 2;
constexpr const char* CurrentTableVersion = "0402";

// ---------------------------------------------------------------------------------------------- kernel

class TKernelTable {
public:
    virtual ~TKernelTable() = default;
    TKernelTable(const TKernelTable&) = delete;
    TKernelTable& operator=(const TKernelTable&) = delete;

    // The engine table component the object owns (a totalling table for tables with totals); null before
    // the dataset is created and after the table closed.
    TVANTORTable* DataSet() const { return fDataSet; }
    // The table's file name without extension ("Lessons").
    const AnsiString& TableName() const { return fTableName; }

    // The table's audit writer, or none.
    virtual TAudit* Snapshot() { return nullptr; }
    virtual bool Edit(bool silent) = 0;
    virtual bool Post(bool silent) = 0;
    virtual bool Delete(bool silent) = 0;
    virtual bool AppendNew(bool silent) = 0;

protected:
    TKernelTable() = default;
    TVANTORTable* fDataSet = nullptr;
    AnsiString fTableName;
};

// ---------------------------------------------------------------------------------------------- repair

class TTableRepair : public TKernelTable {
public:
    // When the dataset exists: an active one is posted silently and closed; then it is freed.
    virtual void CloseTable();
    // Activates the dataset; "T-730; Table: name" when that fails.
    virtual bool OpenTable();
    // Opens an existing table after CheckAndRepair, or creates a missing one under the maintenance gate.
    virtual bool Initialize();
    // Checks the files (on folders) and the version, repairs under the maintenance gate, then OpenTable.
    virtual bool CheckAndRepair();
    // Called after a table was created and opened.
    virtual void AfterCreate() {}

    // The folder of the table's database: the common tables' for datasets of the common-tables module,
    // else the diary's.
    AnsiString GetDatabaseFolder() const;
    bool IsBlobFileMissing() const;
    bool IsIndexFileMissing() const;
    bool IsVersionOutdated() const;
    bool HasBlobFields() const;
    // Builds a new empty BLOB file from a temporary table "blob" and repairs the table.
    bool RecreateBlobFile();
    // Copies every record into a freshly created "<name>-new" and swaps it in. A clean rebuild keeps the
    // previous table as "_<name>" (an older copy of that name is dropped); when records could not be
    // copied, the previous table is kept under the first free name "_<name>_2", "_<name>_3" ... instead,
    // named in the error line, so that a later rebuild cannot drop the records that live only there.
    bool RebuildTable();
    // Copies every record of the source into the target (appending each), with progress; bad records are
    // counted and the first 20 reported. Answers the number of bad records; a copy that an error stopped
    // counts every source record it did not reach as bad too, so that the caller keeps the previous table.
    int CopyRecords(TDataSet* source, TDataSet* target, const TStrings* fieldMap);

    // Set: the dataset's edit events reach the object's operations.
    bool EventsFlag() const { return fEvents; }

protected:
    TTableRepair() = default;
    bool fEvents = false;

private:
    bool IsFileMissing(const char* extension) const;
    // The table's file of the extension in the database folder.
    AnsiString TableFile(const AnsiString& name, const char* extension) const;
};

// ---------------------------------------------------------------------------------------------- edit protocol

class TTableApe : public TTableRepair {
public:
    // The table's file name, with or without extension.
    explicit TTableApe(const AnsiString& fileName);
    // Closes the table. The framework's own post rules of the most derived class no longer run here: the
    // data module closes its tables (CloseTable) before it frees them.
    ~TTableApe() override;

    bool Edit(bool silent) override;
    bool Post(bool silent) override;
    bool Delete(bool silent) override;
    bool AppendNew(bool silent) override;

    // The concrete table creates its fields on the dataset.
    virtual void DefineFields() = 0;
    virtual void DefineCalcFields() {}
    // Connects the dataset's events to the operations below (the edit events only with the events flag).
    virtual void HookEvents();
    // Whether the current database user may change data; otherwise the dataset is cancelled and "Access
    // Denied" shown unless silent.
    virtual bool CanModify();
    virtual void BeforeEdit(TDataSet* dataSet);
    virtual void BeforePost(TDataSet* dataSet);
    virtual void BeforeDelete(TDataSet* dataSet);
    virtual void AfterEdit(TDataSet* dataSet);
    virtual void AfterPost(TDataSet* dataSet);
    virtual void AfterCancel(TDataSet* dataSet);
    virtual void AfterDelete(TDataSet* dataSet);
    virtual void OnNewRecord(TDataSet* /*dataSet*/) {}
    virtual void OnDeleteError(TDataSet* dataSet, EDatabaseError& e, TDataAction& action);
    virtual void OnEditError(TDataSet* dataSet, EDatabaseError& e, TDataAction& action);
    virtual void OnPostError(TDataSet* dataSet, EDatabaseError& e, TDataAction& action);
    virtual bool Refresh();
    virtual void AfterRefresh() {}
    // Refresh, and AfterRefresh when it returned true.
    virtual bool RefreshNotify();

    bool Silent() const { return fSilent; }

protected:
    // The hourglass while the screen shows the default cursor, and back.
    static void ShowBusy();
    static void HideBusy();
    // Delete and edit errors when not silent: messages, retry or abort.
    void HandleEngineError(TDataSet* dataSet, EDatabaseError& e, TDataAction& action);
    // An edit refused because another computer saved the record since it was read: the record is read
    // again and true when the edit may be tried once more on it (it is still there).
    bool RetryEditOnNewerRecord(TDataSet* dataSet, EDatabaseError& e);
    // Runs a dataset operation with the silent flag set as asked (cleared afterwards); false when it raised.
    // The operation is a plain function given the dataset, which it calls through the dataset's own type.
    bool RunSilently(bool silent, void (*operation)(TDataSet& dataSet));

    bool fSilent = false;
    // Set while an edit refused because another computer saved the record meanwhile is tried once more.
    bool fEditRetried = false;
};

// ---------------------------------------------------------------------------------------------- definition

// A field description of the optional plug-in library, as its loader hands it over.
struct TPbmFieldDesc {
    Cardinal Kind = 0; // 0 integer, 1 small integer, 2 enumeration, 3 flags, 4 date, 5 currency, 6 string,
                       // 7 pick list, 8 memo
    AnsiString Name;
    AnsiString Caption;
    Cardinal Size = 0;
    Integer MinValue = 0;
    Integer MaxValue = 0;
    AnsiString Items; // ";"-separated
    AnsiString PickList;
};

class TTableBase : public TTableApe {
public:
    TTableBase(const AnsiString& fileName, const AnsiString& caption);

    // Stored once by the concrete table's constructor.
    void SetOptions(Byte totalsKind, bool events, SmallInt tableNumber, char lockKind, char keyPrefix);
    // Creates and binds the dataset on the diary database (empty name) or on the named database.
    bool CreateDataset(const AnsiString& databaseName);
    // The dataset on the diary database and the table file (user version 4.2, a new UUID).
    virtual bool CreateTableFile();
    // Creates the dataset and, when asked, initializes the table.
    virtual bool Open(bool initialize, const AnsiString& databaseName);
    bool Initialize() override;
    // Also forgets the dataset's fields.
    void CloseTable() override;
    // Moves to the record with that SID; true at once when the current record has it.
    virtual bool LocateSID(const AnsiString& sid);
    virtual void DefineIndexes() {}
    virtual void CreateHelpers() {}
    // Refreshes a shown table whose refresh was deferred; false at this level.
    virtual bool RefreshIfPending() { return false; }
    // Sets the lookup source and answers its key field; none at this level.
    virtual TField* LookupSource() { return nullptr; }
    virtual void BuildLookup() {}
    virtual void LinkToMaster(bool /*link*/) {}
    // Refused while another computer holds a logical lock on the record.
    bool Delete(bool silent) override;

    // Bulk walks: controls, scroll events and totals off; no deferred refreshes, broadcasts or lookups.
    void BeginUpdate(bool rememberPosition);
    bool EndUpdate(bool returnToPosition);
    void SuspendScrollEvents(bool restore);
    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const { return fDataSource; }
    void CalculateTotals();
    // Adds a field described by the plug-in library (nothing when the dataset has one of that name).
    void AddCustomField(const TPbmFieldDesc& description);

    const AnsiString& Caption() const { return fCaption; }
    Byte TotalsKind() const { return fTotalsKind; }
    char KeyPrefix() const { return fKeyPrefix; }
    char LockKind() const { return fLockKind; }
    SmallInt TableNumber() const { return fTableNumber; }
    bool InBulkUpdate() const { return fBulkUpdate; }
    // The bulk-update flag set or cleared directly, without the walk's controls, scroll events and totals:
    // an operation that writes several rows sends their notice and change record itself once it is done.
    void SetBulkUpdateFlag(bool on) { fBulkUpdate = on; }
    // The kind the next change record is made with ('N' a new record, 'A' a changed one); every insert
    // and edit sets it again.
    void SetChangeKind(char kind) { fChangeKind = kind; }
    char ChangeKind() const { return fChangeKind; }
    TField* LookupKeyField() const { return fLookupKeyField; }

    // Set by the concrete table's DefineFields.
    TStringField* SIDField = nullptr;
    TIntegerField* CounterField = nullptr;
    TIntegerField* VERField = nullptr;

protected:
    TField* fLookupKeyField = nullptr;
    AnsiString fCaption;
    Byte fTotalsKind = 0;
    TEnabledTotals fSavedTotals = etDisabled;
    char fKeyPrefix = 0;
    char fLockKind = '$';
    SmallInt fTableNumber = -1;
    bool fBulkUpdate = false;
    TBookmark fSavedBookmark;
    TDataSetNotifyEvent fSavedBeforeScroll, fSavedAfterScroll;
    TDataSource* fDataSource = nullptr;
    char fChangeKind = 'A';
};

class TAutoIDTable : public TTableBase {
public:
    using TTableBase::TTableBase;
    bool CanModify() override;
    // A key from the record-key service for the table's slot and prefix; 0 on failure.
    Integer MakeRecordID(AnsiString& sid);
    // Makes a key, appends a record and stores SID and Counter in it; 0 and an empty SID on failure.
    Integer AppendWithID(AnsiString& sid, bool silent);
    bool AppendNew(bool silent) override;
};

class TEventTable : public TAutoIDTable {
public:
    using TAutoIDTable::TAutoIDTable;
    virtual void BeforeInsert(TDataSet* dataSet);
    void HookEvents() override;
    void BeforeEdit(TDataSet* dataSet) override;
    void BeforePost(TDataSet* dataSet) override;
    void AfterPost(TDataSet* dataSet) override;
    void AfterDelete(TDataSet* dataSet) override;
    void CloseTable() override;

    const AnsiString& ValuesBeforeEdit() const { return fValuesBeforeEdit; }
    // The free-text memo field trimmed on post, when the table has one.
    TMemoField* MemoField = nullptr;

protected:
    AnsiString fValuesBeforeEdit;
};

// The lookup cache: pairs of a record key and a display name, sorted by key in byte order (so letter case
// counts), a key present once. Keys compare in place, without copying them out of their items.
//
// A large cache searched often also keeps a hash index from each key to its item's place, so that a key
// present is found with one or two probes instead of a bisection whose every probe waits for the one
// before it (a dozen and more scattered items at some thousands of pupils). The index is built on a find,
// once enough finds came since the list last changed, and answers only while the list is as it was then:
// every change of the list (adds, deletes, exchanges, sorts, clears, loads) passes through Changed, which
// counts it. It is used only over keys in strictly ascending byte order, where a key present has one
// place and the bisection lands on it; an absent key is still bisected for the place it belongs.
class TLookupCache : public TStr2List {
public:
    static constexpr char Separator = '\x01';
    TLookupCache();
    // Marks the list sorted without sorting it: the caller added its items in key order already.
    void SetSortedInOrder();
    void Sort() override;
    // A key present through the hash index when it is current; else, and for an absent key, Bisect.
    bool Find(const AnsiString& s, int& index) const override;
    // Bisects the keys in place, with no copy of an item and no call per probe.
    bool Bisect(std::string_view key, int& index) const;
    // The name part of an item: the bytes after the separator (empty without one).
    AnsiString Name(int index) const;
    // True while finds of present keys go through the hash index (built and the list unchanged since).
    bool Indexed() const { return fIndexChanges == fChanges && fIndexUsable; }

protected:
    void Changed() override;
    int SortCompareStrings(const AnsiString& s1, const AnsiString& s2) const override;
    int FindCompareStrings(const AnsiString& item, const AnsiString& s) const override;

private:
    // One slot of the index: the high half of the key's hash, and the item's place plus one (0: empty).
    struct TSlot {
        std::uint32_t Tag = 0;
        std::uint32_t Place = 0;
    };
    // Builds the index over the current items; false (and the index unused until the next change) when
    // the keys are not in strictly ascending order.
    bool BuildIndex() const;
    // The place of a key present, from the index; -1 when it holds no such key.
    int IndexedPlace(std::string_view key) const;

    bool fInOrder = false;
    std::uint64_t fChanges = 0;
    mutable std::uint64_t fIndexChanges = ~std::uint64_t(0); // fChanges when the index was built
    mutable bool fIndexUsable = false;
    mutable int fFindsSinceChange = 0;
    mutable std::vector<TSlot> fSlots; // a power of two of them, at least twice the items
};

class TLookupTable : public TEventTable {
public:
    using TEventTable::TEventTable;
    // The display name of the lookup source's current record; empty at this level.
    virtual AnsiString LookupText() { return AnsiString(); }
    virtual void BeginLookup() {}
    virtual void EndLookup() {}
    void BuildLookup() override;
    // The display name for a key ("<Lookup table is busy>", "<Name not found>").
    AnsiString LookupName(const AnsiString& key);
    // -1 not found (or no cache), -2 busy; else the cache index of the name loaded.
    int LoadLookupName(const AnsiString& key);
    // The name "first second" ("second first" with the last-name-first order); -1 without a cache or key.
    int AddLookupName(const AnsiString& key, const AnsiString& firstName, const AnsiString& secondName);
    void RemoveLookupName(const AnsiString& key);
    void CloseTable() override;

    TLookupCache* LookupCache() const { return fLookupCache.get(); }
    TDataSet* LookupSourceDataSet() const { return fLookupSource; }

protected:
    std::unique_ptr<TLookupCache> fLookupCache;
    TDataSet* fLookupSource = nullptr;
};

// ---------------------------------------------------------------------------------------------- server

// View flags of a server table.
constexpr Word vfShown = 1;
constexpr Word vfStale = 2;
constexpr Word vfDeferred = 4;

class TServerTable : public TLookupTable {
public:
    using TLookupTable::TLookupTable;
    // Refreshes and returns to the same SID, or defers while editing or in a bulk walk. When the refresh
    // fails midway, controls, the cursor and the position are restored before the error goes on.
    bool Refresh() override;
    void SetViewFlags(Word bits, bool set);
    Word ViewFlags() const { return fViewFlags; }
    // A change notice from another computer: refresh when shown, else mark a refresh due.
    void RefreshOrMarkStale();
    // A change notice about a date: refresh, and reload the diary week when it shows that date, unless a
    // window of the program waits for an answer over it; then the week reloads when the main window comes
    // to the front again (TDM::ShowRemoteChanges).
    void RefreshOnRemoteChange(TDateTime date);
    bool RefreshIfStale();
    bool RefreshIfPending() override;
    // Tells the other computers of the local network about a change; nothing at this level.
    virtual void BroadcastChange() {}
    // A change the user makes holds the record for this computer by name (other computers are told who
    // holds it) until it is saved or given up.
    void AfterEdit(TDataSet* dataSet) override;
    void AfterCancel(TDataSet* dataSet) override;
    void AfterPost(TDataSet* dataSet) override;
    void AfterDelete(TDataSet* dataSet) override;

protected:
    Word fViewFlags = 0;

private:
    void ReleaseEditHold();
    AnsiString fEditHold;
};

class TAuditTable : public TServerTable {
public:
    using TServerTable::TServerTable;
    TAudit* Snapshot() override { return fAudit.get(); }
    void CreateHelpers() override;
    void AfterPost(TDataSet* dataSet) override;
    // The deleted record's audit line is made while the record is still current and written once the
    // delete has been done: a delete the engine refuses (a row another computer holds) leaves no line
    // that a restore of the trail would replay.
    void BeforeDelete(TDataSet* dataSet) override;
    void AfterDelete(TDataSet* dataSet) override;
    virtual bool SendNetRecord(bool /*byHand*/) { return false; }
    virtual bool ReplicateUI() { return false; }
    virtual bool ReplicateRecord(AnsiString& message) {
        message.clear();
        return false;
    }
    // Adds the current record to a report as "name=value" lines.
    virtual void PrintRecord(TPrintStrings* report, char flag);
    // The audit writer goes with the dataset.
    void CloseTable() override;

    const AnsiString& LastChangeRecord() const { return fLastChangeRecord; }

protected:
    std::unique_ptr<TAudit> fAudit;
    AnsiString fLastChangeRecord;

private:
    AnsiString fPendingDeleteRecord;
};

class TNetTable : public TAuditTable {
public:
    using TAuditTable::TAuditTable;
    // The owner of the current record: "" and "0" at this level.
    virtual void GetNetOwner(AnsiString& account, AnsiString& ovuID);
    virtual TNetType NetType() { return Netrec::ntTable; }
    void BeforeEdit(TDataSet* dataSet) override;
    void AfterPost(TDataSet* dataSet) override;
    bool SendNetRecord(bool byHand) override;
    bool SaveNetRecord(const AnsiString& sid, const AnsiString& record, const AnsiString& version);
    // At the live-data mode: how many updates for the record's owner wait on the Switchboard.
    int CheckRemoteLock();
    bool ReplicateUI() override;
    bool ReplicateRecord(AnsiString& message) override;
};

class TPeriodTable : public TNetTable {
public:
    // Reads the table's period from local.ini section "Period" (the current calendar year by default).
    TPeriodTable(const AnsiString& fileName, const AnsiString& caption);
    // Writes the period back.
    ~TPeriodTable() override;
    void BeforePost(TDataSet* dataSet) override;
    void CloseTable() override;

    TField* DateField = nullptr;
    TPeriod Period;
};
