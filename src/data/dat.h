#pragma once
// Module Dat: one set of free operations over datasets, so that table objects, data modules and windows
// never talk to a dataset class directly when they edit, post, lock, open, create, rename or query. Each
// operation looks at the kind of the dataset it is handed and forwards to the matching component: the
// engine's table, query and database components, or the in-memory client dataset. Operations that can
// fail catch the exception, leave an error text in LastJixError and answer false; a few show the text at
// once, and two run a retry box. The module also holds the record lock (TRecordLock), the numbered
// semaphores and the whole-table locks through which operations keep other computers out of a record, an
// operation or a table.
//
// The older desktop tables of the earliest diaries are not handled here: every such case answers as "any
// other dataset" does.

#include <vector>

#include "foundation/fn_paths.h"
#include "foundation/glob.h"
#include "platform/dataset/db.h"

class TCustomConnection;
class TVANTORDatabase;
class TVANTORQuery;
class TVANTORTable;
class TSumVantorTable;

// Texts of the module.
inline constexpr const char* _AbortDbOp = "Operation aborted";
inline constexpr const char* _FailedTbLock = "Failed to lock table '%s'";
inline constexpr const char* _FailedSemaphore =
    "Failed to lock table '%s'\rPlease wait a few seconds and then click OK to try again";
inline constexpr const char* _CannotRecLock =
    "Cannot lock record in the table '%s'\rPlease wait a few seconds and then click OK to try again";
inline constexpr const char* _CannotPost =
    "%s\r\rClick OK to try again\rIf you click Cancel then any changes to the record will be lost";
inline constexpr const char* _TBL_VER_FORMAT = "%.02d%.02d";
inline constexpr const char* _SLockedMaintenance = "The diary is already locked for maintenance. Please wait a few "
                                                   "minutes or contact your database administrator.";
inline constexpr const char* _FailedRecLock = "Failed to lock record in the table '%s'";
inline constexpr const char* _FailedInit = "Failed to initialize Application\rPlease restart Diary";
inline constexpr const char* _OpFailed = "Operation Failed";
inline constexpr const char* _BadHMTimeRange = "%s is not a valid value for field '%s'.\rThe allowed range is %s to %s";

// The totals mode of a totalling dataset: no totals (the field lists stay empty), totals only when the
// owner calls CalculateTotals, or totals recomputed after every open, post, delete, refresh, filter
// change and master move.
enum TEnabledTotals : Byte { etDisabled, etManual, etAuto };

namespace Dat {

// ------------------------------------------------------------------------------ database and dataset kind

// dtVANTOR when the file with its extension replaced by ".DAT" exists, else dtBDE when it exists with
// ".DB", else dtNone.
TDatabaseType GetDbType(const AnsiString& fileName);
// 2 for an engine table or query, 1 for the older desktop tables, 0 for anything else.
int GetTbType(const TDataSet* dataSet);
// The table component's Exists for an engine table; false otherwise.
bool TableExists(TDataSet* dataSet);
// GetDbType of the name is not dtNone.
bool TableExists(const AnsiString& fileName);

// --------------------------------------------------------------------------------------------- record state

// True at once in edit or insert state; otherwise the dataset's Edit. A refused edit leaves _CannotRecLock
// with the table name in LastJixError (the exception's own text is dropped) and answers false.
bool Edit(TDataSet* dataSet);
// True at once unless editing or inserting; otherwise the dataset's Post. A failure leaves _CannotPost with
// the exception's message in LastJixError and answers false.
bool Post(TDataSet* dataSet);
// In edit or insert state: the dataset's Cancel and true; otherwise false.
bool Cancel(TDataSet* dataSet);
bool IsEdit(const TDataSet* dataSet);
// Only when active: an engine table is posted and refreshed in place; an engine query is closed and opened
// again; other datasets are left alone.
void Refresh(TDataSet* dataSet);
// The dataset's Delete; "DAT-2405" on failure.
bool DeleteRecord(TDataSet* dataSet);
// Whether record windows offer their Delete commands; a window reads it when it is made. On while the
// program runs, off while a dialog is up whose record windows must not delete.
extern bool AllowDelete;
// An engine table's last auto-increment value; for every other dataset a pseudo-random number from 0 to
// 2147483646.
int LastAutoIncValue(TDataSet* dataSet);
// When the field is given and its trimmed text is empty, its text becomes the default.
void DefValueIfEmpty(TField* field, const AnsiString& defaultText);
// The first field whose display name equals the text exactly (letter case counts), or null.
TField* FindFieldByDisplayName(TDataSet* dataSet, const AnsiString& text);
// The dataset's table name without extension, "-", the field name and the suffix; "field" and the suffix for
// a field without a dataset (or no field).
AnsiString MakeFileNameFromTableField(TField* field, const AnsiString& suffix);

// --------------------------------------------------------------------------------------------- transactions
// A "database" is the engine's database component; any other connection answers false.

bool InTransaction(TDataSet* dataSet);
bool InTransaction(TCustomConnection* database);
// The dataset's database, then StartTransaction (database, dataset).
bool StartTransaction(TDataSet* dataSet);
// Already in a transaction: false, LastJixError untouched. Otherwise a transaction restricted to the
// dataset's table (over all tables when none is given); "DAT-2620" on failure.
bool StartTransaction(TCustomConnection* database, TDataSet* dataSet);
// Before maintenance that needs the whole diary: retries with a warning box until a transaction over the
// whole database starts (true) or the user cancels (false).
bool TryTransaction(TCustomConnection* database);
bool CommitTransaction(TDataSet* dataSet, bool forceFlush = true);
// Not in a transaction: false. Otherwise commits, by default with a forced flush (without it the changes
// reach the files but the disk is not made to hold them before the call returns); a failed commit is
// rolled back and leaves "DAT-2630".
bool CommitTransaction(TCustomConnection* database, bool forceFlush = true);
bool Rollback(TDataSet* dataSet);
// Not in a transaction: false; otherwise rolls back; "DAT-2640" on failure.
bool Rollback(TCustomConnection* database);

// ---------------------------------------------------------------------- sessions, databases, tables, folders

// An engine dataset whose session is remote.
bool IsSessionRemote(TDataSet* dataSet);
// The database's RemoteDatabase when the session is remote, else the last folder name of its Directory.
AnsiString DatabaseFold(TDataSet* dataSet);
AnsiString GetSessionName(TDataSet* dataSet);
void SetSessionName(TDataSet* dataSet, const AnsiString& name);
AnsiString GetDatabaseName(TDataSet* dataSet);
void SetDatabaseName(TDataSet* dataSet, const AnsiString& name);
// The Directory of the database component the dataset is attached to, or its DatabaseName when it is
// attached to none; empty for other datasets.
AnsiString GetDatabaseDirectory(TDataSet* dataSet);
AnsiString GetTableName(const TDataSet* dataSet);
void SetTableName(TDataSet* dataSet, const AnsiString& name);
// The database directory with a trailing backslash and the table name with the extension ".DAT"; empty for
// other datasets.
AnsiString GetTableFileName(TDataSet* dataSet);
AnsiString GetTableDescription(TDataSet* dataSet);
// _TBL_VER_FORMAT of the engine table's user version ("0402" for 4.2); empty otherwise, and empty with
// "DAT-2670" when reading the version fails.
AnsiString GetTableVersion(TDataSet* dataSet);
// "PrivateDir" and "Cache Images" in the program home; true when the folder exists or could be made.
bool GetPrivateDir(AnsiString& path);
bool GetCacheImagesDir(AnsiString& path);

// ------------------------------------------------------------------------------ indexes, keys and ranges
// Engine tables and client datasets; other datasets are left alone and give null, false or empty.

// The index definitions of an engine table (TVANTORIndexDefs) or a client dataset (TIndexDefs).
TDefCollection* GetIndexDefs(TDataSet* dataSet);
// Both engine tables or both client datasets: the target's index definitions become a copy of the source's.
void AssignIndexDefs(TDataSet* source, TDataSet* target);
void AddIndexDefs(TDataSet* dataSet, const AnsiString& name, const AnsiString& fields, TIndexOptions options);
void UpdateIndexDefs(TDataSet* dataSet);
// The index definition at that position (TVANTORIndexDef or TIndexDef), or null.
TNamedItem* GetIndexDef(TDataSet* dataSet, int index);
bool IsIndex(TDataSet* dataSet, const AnsiString& name);
// Makes the index at that position, or of that name, active, then Refresh.
void SetIndexName(TDataSet* dataSet, int index);
void SetIndexName(TDataSet* dataSet, const AnsiString& name);
// IndexFieldNames from the index at that position ("DAT-2740" on failure) or the given list ("DAT-2741"),
// then Refresh.
bool SetIndexFieldNames(TDataSet* dataSet, int index);
bool SetIndexFieldNames(TDataSet* dataSet, const AnsiString& fields);
bool FindKey(TDataSet* dataSet, const std::vector<Variant>& keyValues);
void SetRange(TDataSet* dataSet, const std::vector<Variant>& startValues, const std::vector<Variant>& endValues);
void CancelRange(TDataSet* dataSet);
TDataSource* GetMasterSource(TDataSet* dataSet);
// IndexFieldNames, master source, MasterFields, in this order; then Refresh.
void ConnectToMaster(TDataSet* dataSet, const AnsiString& indexFieldNames, TDataSource* masterSource,
                     const AnsiString& masterFields);
bool IsReadOnly(TDataSet* dataSet);
void SetReadOnly(TDataSet* dataSet, bool readOnly);
// Every date field (the data layer's own date field included) gets the display format of that member.
void RefreshFieldsDateFormat(TDataSet* dataSet, TDateFormat format);
// For the totalling datasets: answers the current mode and sets the new one; other datasets give etDisabled.
TEnabledTotals EnabledTotals(TDataSet* dataSet, TEnabledTotals mode);
// For the totalling datasets whose fields had their totals switched on or off: lists the totalling fields
// again and, in etAuto, computes the totals at once (a mode that stays the same rebuilds nothing).
void RenewTotals(TDataSet* dataSet);
// For the totalling datasets: answers the hold flag and sets it; other datasets give false.
bool HoltCalculation(TDataSet* dataSet, bool hold);

// ------------------------------------------------------------------------------ table files and components

// Creates an engine table from its definitions: locale 0, the user version, unencrypted, the description,
// index pages of 4096 and BLOB blocks of 512 bytes. Answers Exists afterwards; "DAT-2800" on failure.
bool CreateTable(TDataSet* dataSet, Word userMajorVersion, Word userMinorVersion, const AnsiString& description);
// A missing table gives true; "DAT-2801" on failure.
bool DeleteTable(TDataSet* dataSet);
// "DAT-2802" on failure.
bool RenameTable(TDataSet* dataSet, const AnsiString& newName);
// Opens the dataset, showing "DAT-2850" (or "DAT-2851" when even that fails) on failure; answers Active.
bool Open(TDataSet* dataSet);
// A new engine table component for dtVANTOR; null for the older desktop tables.
TVANTORTable* TableCreate(TComponent* owner, TDatabaseType type);
// A new totalling engine table for dtVANTOR; null otherwise.
TSumVantorTable* SumTableCreate(TComponent* owner, TDatabaseType type);
// A second, closed table component on the same table (a totalling table for a totalling table), owned by the
// given dataset's owner, with its session, database and table names; null for other datasets.
TDataSet* CloneTable(TDataSet* dataSet);
// A new engine query with its SQL text for dtVANTOR; null otherwise.
TVANTORQuery* QueryCreate(TComponent* owner, TDatabaseType type, const AnsiString& sql);
TVANTORQuery* QueryCreate(TComponent* owner, TDatabaseType type, const TStrings& sql);
void SetSQL(TDataSet* dataSet, const AnsiString& sql);
// The query's ExecSQL; "DAT-2900" on failure.
bool ExecSQL(TDataSet* dataSet);
// Whether the query's SQL text is exactly one SELECT statement that only reads. The text is split as the
// query splits a script and its statement read with the engine's own parser, never prepared (preparing
// SELECT ... INTO already makes its table); a second statement, SELECT ... INTO, any other kind of
// statement and a statement the engine cannot read are refused with the reason in LastJixError
// ("DAT-2910"). Nothing runs either way.
bool IsReadOnlySelect(TDataSet* dataSet);

// ---------------------------------------------------------------------------------------------------- locks

// An engine table's semaphore; when refused (and for other datasets) _FailedSemaphore is shown.
bool LockSemaphore(TDataSet* dataSet, Integer number);
// Retries with an OK/Cancel box until the semaphore is granted (true) or the user cancels (false); other
// datasets get _FailedTbLock shown and false at once.
bool TrySemaphore(TDataSet* dataSet, Integer number);
bool UnlockSemaphore(TDataSet* dataSet, Integer number);
// The exclusive lock of a whole engine table: "DAT-2241" for a null dataset, "DAT-2242" for an inactive
// one, "DAT-2243" when refused, each shown with Exclaim when show is set; other datasets answer false.
bool LockTable(TDataSet* dataSet, bool show);
// True at once for a null or inactive dataset; "DAT-2290" (shown when asked) when the release fails.
bool UnlockTable(TDataSet* dataSet, bool show);

} // namespace Dat

// A lock held on one record for as long as the object lives: a clone of the field's table stands on the
// record whose field holds the field's current value and keeps it in edit state, so that the engine's
// record lock keeps other computers from editing it. When the record cannot be found or cannot be put into
// edit state, no clone is held.
class TRecordLock {
public:
    explicit TRecordLock(TField* field);
    ~TRecordLock();
    TRecordLock(const TRecordLock&) = delete;
    TRecordLock& operator=(const TRecordLock&) = delete;

    // Posts the clone's changes; false when no clone is held.
    bool Post();
    // Cancels the clone's edit, which releases the record lock.
    void Unlock();
    // A clone is held and is editing.
    bool rIsLocked() const;
    // The clone standing on the locked record (its fields may be changed before Post); null when none.
    TDataSet* Clone() const { return fClone; }

private:
    TDataSet* fClone = nullptr;
};
