// The dataset services: kinds, record state, transactions, sessions and folders, indexes and ranges, table
// files and queries.

#include "data/dat.h"

#include "data/dat_fields.h"
#include "data/dat_sum.h"
#include "engine/access/vantor_database.h"
#include "engine/access/vantor_query.h"
#include "engine/access/vantor_session.h"
#include "engine/access/vantor_table.h"
#include "engine/cursor/data_directory.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "foundation/fn_dates.h"
#include "foundation/fn_messages.h"
#include "foundation/fn_paths.h"
#include "foundation/fn_random.h"
#include "foundation/fn_text.h"
#include "platform/dataset/client_dataset.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

namespace Dat {

// Offers the program one set of calls on a plain TDataSet and finds out by casts whether an engine
// table, an engine query or a client dataset is behind it; a kind that a service does not handle
// gets a neutral answer or no action. Many engine exceptions end here as a false result with a
// text in LastJixError. Transactions go through DatabaseOf to the database component. Changes of a
// table's index, range or master end in Refresh, which posts a pending edit before reading again.
// AllowDelete is a shared switch that these services do not consult themselves.
bool AllowDelete = true;

namespace {

// Casting a null pointer gives null, so callers of these helpers cover a missing dataset and one
// of the wrong kind with a single test.
TVANTORTable* AsTable(TDataSet* dataSet) {
    return dynamic_cast<TVANTORTable*>(dataSet);
}
TVANTORQuery* AsQuery(TDataSet* dataSet) {
    return dynamic_cast<TVANTORQuery*>(dataSet);
}
// Reaches the level where the session and database names live, for services that do not need a
// table in particular.
TVANTORDBDataSet* AsDBDataSet(TDataSet* dataSet) {
    return dynamic_cast<TVANTORDBDataSet*>(dataSet);
}
TClientDataSet* AsClient(TDataSet* dataSet) {
    return dynamic_cast<TClientDataSet*>(dataSet);
}

// The database component of an engine dataset: the one it holds while open, else the session's component
// of its database name; null when there is none.
TVANTORDatabase* DatabaseOf(TDataSet* dataSet) {
    TVANTORDBDataSet* db = AsDBDataSet(dataSet);
    if (!db) return nullptr;
    if (db->Database()) return db->Database();
    // The session lookup can raise; callers then get null, just as when no component has that
    // name.
    try {
        TVANTORSession* session = db->GetDBSession();
        return session ? session->FindDatabase(db->DatabaseName()) : nullptr;
    } catch (const Exception&) {
        return nullptr;
    }
}

// Null passes through, so the result of DatabaseOf can be handed to the connection overloads
// without a check.
TVANTORDatabase* AsDatabase(TCustomConnection* database) {
    return dynamic_cast<TVANTORDatabase*>(database);
}

} // namespace

// ------------------------------------------------------------------------------ database and dataset kind

TDatabaseType GetDbType(const AnsiString& fileName) {
    // The given extension is replaced, so a name with or without one will do. When both files
    // exist, the .DAT file decides.
    if (FileExists(ChangeFileExt(fileName, ".DAT"))) return dtVANTOR;
    if (FileExists(ChangeFileExt(fileName, ".DB"))) return dtBDE;
    return dtNone;
}

int GetTbType(const TDataSet* dataSet) {
    // TTableStruct casts this number straight to TDatabaseType, so the values must stay in step
    // with that enumeration.
    if (dynamic_cast<const TVANTORTable*>(dataSet) || dynamic_cast<const TVANTORQuery*>(dataSet)) return 2;
    return 0;
}

bool TableExists(TDataSet* dataSet) {
    TVANTORTable* table = AsTable(dataSet);
    if (!table) return false;
    // A table whose existence cannot be determined is reported as absent.
    try {
        return table->Exists();
    } catch (const Exception&) {
        return false;
    }
}

bool TableExists(const AnsiString& fileName) {
    // Looks for files on disk without a table component, and a .DB file counts as well as a .DAT
    // file.
    return GetDbType(fileName) != dtNone;
}

// --------------------------------------------------------------------------------------------- record state

bool IsEdit(const TDataSet* dataSet) {
    // Insert counts as editing too, so a new record is posted or cancelled by the same calls as a
    // changed one.
    return dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
}

bool Edit(TDataSet* dataSet) {
    if (!dataSet) return false;
    // A record already in edit or insert is a success and is left alone, so what was entered so
    // far stays.
    if (IsEdit(dataSet)) return true;
    try {
        dataSet->Edit();
        return true;
    } catch (const Exception&) {
        // The message names the table and leaves out the engine's own text. For a query the name
        // is empty, as only tables have one here.
        LastJixError = Format(_CannotRecLock, {GetTableName(dataSet)});
        return false;
    }
}

bool Post(TDataSet* dataSet) {
    // Nothing to store is a success, also for a null dataset, so callers can post before any move
    // without asking for the state first.
    if (!IsEdit(dataSet)) return true;
    try {
        dataSet->Post();
        return true;
    } catch (const Exception& e) {
        // The record is not cancelled here; whether to correct it or give it up is left to the
        // caller.
        LastJixError = Format(_CannotPost, {e.Message()});
        return false;
    }
}

bool Cancel(TDataSet* dataSet) {
    // Unlike Post, this answers false when there was nothing to do. An exception from the cancel
    // itself reaches the caller.
    if (!IsEdit(dataSet)) return false;
    dataSet->Cancel();
    return true;
}

void Refresh(TDataSet* dataSet) {
    if (!dataSet || !dataSet->Active()) return;
    if (TVANTORTable* table = AsTable(dataSet)) {
        // The pending edit goes first because the reading that follows would otherwise meet an
        // unfinished record. Code that wants to drop an edit must call Cancel before Refresh.
        Post(table);
        table->Refresh();
    } else if (TVANTORQuery* query = AsQuery(dataSet)) {
        // A query's result is renewed by running it again, which also puts the cursor back at its
        // start. Client datasets match neither branch and stay as they are.
        query->Close();
        query->Open();
    }
}

bool DeleteRecord(TDataSet* dataSet) {
    try {
        // The dataset is used unchecked, so the caller must rule out null, as the record windows'
        // service does. AllowDelete is not looked at here either.
        dataSet->Delete();
        return true;
    } catch (const Exception& e) {
        LastJixError = FmtECode("DAT-2405", e.Message());
        return false;
    }
}

int LastAutoIncValue(TDataSet* dataSet) {
    if (TVANTORTable* table = AsTable(dataSet)) {
        try {
            return table->GetLastAutoIncValue();
        } catch (const Exception&) {
        }
    }
    // A random number takes the place of a value the engine could not give, so the result does not
    // prove that such a record exists.
    return Random(2147483647);
}

void DefValueIfEmpty(TField* field, const AnsiString& defaultText) {
    // Text made only of blanks counts as empty, while "0" does not. The field's dataset must be in
    // edit or insert state for the assignment.
    if (field && Trim(field->AsString()).empty()) field->SetAsString(defaultText);
}

TField* FindFieldByDisplayName(TDataSet* dataSet, const AnsiString& text) {
    if (!dataSet) return nullptr;
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        if (dataSet->Fields(i)->DisplayName() == text) return dataSet->Fields(i);
    return nullptr;
}

AnsiString MakeFileNameFromTableField(TField* field, const AnsiString& suffix) {
    if (!field || !field->DataSet()) return "field" + suffix;
    // Table "visits.DAT", field NOTE and suffix ".txt" give "visits-NOTE.txt". For a query the
    // table part is empty and the name starts with the hyphen.
    return ChangeFileExt(GetTableName(field->DataSet()), "") + "-" + field->FieldName() + suffix;
}

// --------------------------------------------------------------------------------------------- transactions

bool InTransaction(TDataSet* dataSet) {
    // Other dataset kinds have no engine database, so they are never in a transaction.
    if (!AsDBDataSet(dataSet)) return false;
    return InTransaction(DatabaseOf(dataSet));
}

bool InTransaction(TCustomConnection* database) {
    TVANTORDatabase* db = AsDatabase(database);
    if (!db) return false;
    // A state that cannot be read counts as no transaction; Commit and Rollback then do nothing
    // and return false.
    try {
        return db->GetInTransaction();
    } catch (const Exception&) {
        return false;
    }
}

bool StartTransaction(TDataSet* dataSet) {
    if (!AsDBDataSet(dataSet)) return false;
    return StartTransaction(DatabaseOf(dataSet), dataSet);
}

bool StartTransaction(TCustomConnection* database, TDataSet* dataSet) {
    TVANTORDatabase* db = AsDatabase(database);
    // Transactions are not nested: a second start on the same database returns false and leaves
    // LastJixError as it was. Callers that may run inside another transaction ask InTransaction
    // first, as TRowRewrite does.
    if (!db || InTransaction(db)) return false;
    try {
        // With a dataset given, the transaction is started for its table alone instead of for the
        // whole database.
        if (dataSet)
            db->StartTransaction({GetTableName(dataSet)});
        else
            db->StartTransaction();
        return true;
    } catch (const Exception& e) {
        LastJixError = FmtECode("DAT-2620", e.Message());
        return false;
    }
}

bool CommitTransaction(TDataSet* dataSet, bool forceFlush) {
    return CommitTransaction(DatabaseOf(dataSet), forceFlush);
}

bool CommitTransaction(TCustomConnection* database, bool forceFlush) {
    TVANTORDatabase* db = AsDatabase(database);
    if (!db || !InTransaction(db)) return false;
    try {
        db->Commit(forceFlush);
        return true;
    } catch (const Exception& e) {
        // The text is saved and put into LastJixError only after the rollback, because a failing
        // rollback writes its own error there and would hide why the commit failed.
        const AnsiString message = e.Message();
        Rollback(db);
        LastJixError = FmtECode("DAT-2630", message);
        return false;
    }
}

bool Rollback(TDataSet* dataSet) {
    return Rollback(DatabaseOf(dataSet));
}

bool Rollback(TCustomConnection* database) {
    TVANTORDatabase* db = AsDatabase(database);
    // Without a running transaction this is a plain false and no error, so a second rollback does
    // no harm.
    if (!db || !InTransaction(db)) return false;
    try {
        db->Rollback();
        return true;
    } catch (const Exception& e) {
        LastJixError = FmtECode("DAT-2640", e.Message());
        return false;
    }
}

// ---------------------------------------------------------------------- sessions, databases, tables, folders

bool IsSessionRemote(TDataSet* dataSet) {
    TVANTORDBDataSet* db = AsDBDataSet(dataSet);
    if (!db) return false;
    try {
        TVANTORSession* session = db->GetDBSession();
        // A session that is missing or cannot be reached counts as local.
        return session && session->SessionType() == stRemote;
    } catch (const Exception&) {
        return false;
    }
}

AnsiString DatabaseFold(TDataSet* dataSet) {
    TVANTORDatabase* db = DatabaseOf(dataSet);
    if (!db) return AnsiString();
    // A remote session is answered with the name of its database there, since the local directory
    // says nothing about it.
    if (IsSessionRemote(dataSet)) return db->RemoteDatabase();
    return GetDbFold(db->Directory());
}

AnsiString GetSessionName(TDataSet* dataSet) {
    TVANTORDBDataSet* db = AsDBDataSet(dataSet);
    return db ? db->SessionName() : AnsiString();
}

void SetSessionName(TDataSet* dataSet, const AnsiString& name) {
    if (TVANTORDBDataSet* db = AsDBDataSet(dataSet)) db->SetSessionName(name);
}

AnsiString GetDatabaseName(TDataSet* dataSet) {
    TVANTORDBDataSet* db = AsDBDataSet(dataSet);
    return db ? db->DatabaseName() : AnsiString();
}

void SetDatabaseName(TDataSet* dataSet, const AnsiString& name) {
    if (TVANTORDBDataSet* db = AsDBDataSet(dataSet)) db->SetDatabaseName(name);
}

AnsiString GetDatabaseDirectory(TDataSet* dataSet) {
    TVANTORDBDataSet* db = AsDBDataSet(dataSet);
    if (!db) return AnsiString();
    // The engine keeps directories with backslashes; the program works with their Linux form.
    if (TVANTORDatabase* database = DatabaseOf(dataSet)) return LinuxPath(database->Directory());
    // Without a database component the name itself is taken as the folder, which suits tables
    // opened by path, such as those TTableStruct sets up.
    return LinuxPath(db->DatabaseName());
}

AnsiString GetTableName(const TDataSet* dataSet) {
    const auto* table = dynamic_cast<const TVANTORTable*>(dataSet);
    // Only engine tables have a name here; queries and client datasets give an empty text, which
    // callers building messages or file names must allow for.
    return table ? table->TableName() : AnsiString();
}

void SetTableName(TDataSet* dataSet, const AnsiString& name) {
    if (TVANTORTable* table = AsTable(dataSet)) table->SetTableName(name);
}

AnsiString GetTableFileName(TDataSet* dataSet) {
    if (!AsTable(dataSet)) return AnsiString();
    // The extension is set rather than appended, so the table names "visits" and "visits.DAT" both
    // lead to "visits.DAT".
    return AddSlash(GetDatabaseDirectory(dataSet)) + ChangeFileExt(GetTableName(dataSet), ".DAT");
}

AnsiString GetTableDescription(TDataSet* dataSet) {
    TVANTORTable* table = AsTable(dataSet);
    if (!table) return AnsiString();
    // A description that cannot be read looks the same as none, and LastJixError is not touched.
    try {
        return table->GetDescription();
    } catch (const Exception&) {
        return AnsiString();
    }
}

AnsiString GetTableVersion(TDataSet* dataSet) {
    TVANTORTable* table = AsTable(dataSet);
    if (!table) return AnsiString();
    try {
        const int major = table->GetUserMajorVersion();
        const int minor = table->GetUserMinorVersion();
        return Format(_TBL_VER_FORMAT, {major, minor});
    } catch (const Exception& e) {
        // In contrast to the description, a failed read leaves its reason behind; the empty result
        // alone does not tell it from a dataset that is no table.
        LastJixError = FmtECode("DAT-2670", e.Message());
        return AnsiString();
    }
}

namespace {
bool HomeFolder(const AnsiString& name, AnsiString& path) {
    // The path is handed out before the folder is checked, so the caller has it for a message even
    // when the result is false.
    path = MeFname(name);
    if (DirectoryExists(path)) return true;
    return ForceDir(path);
}
} // namespace

bool GetPrivateDir(AnsiString& path) {
    return HomeFolder("PrivateDir", path);
}

bool GetCacheImagesDir(AnsiString& path) {
    return HomeFolder("Cache Images", path);
}

// ------------------------------------------------------------------------------ indexes, keys and ranges

TDefCollection* GetIndexDefs(TDataSet* dataSet) {
    // The pointer leads into the dataset's own collection: it must not be deleted and is good only
    // as long as the dataset lives.
    if (TVANTORTable* table = AsTable(dataSet)) return &table->IndexDefs();
    if (TClientDataSet* client = AsClient(dataSet)) return &client->IndexDefs();
    return nullptr;
}

void AssignIndexDefs(TDataSet* source, TDataSet* target) {
    // Definitions are copied only between datasets of the same kind, as the two kinds keep them in
    // different classes. A mixed pair leaves the target unchanged.
    if (AsTable(source) && AsTable(target))
        AsTable(target)->IndexDefs().Assign(AsTable(source)->IndexDefs());
    else if (AsClient(source) && AsClient(target))
        AsClient(target)->IndexDefs().Assign(AsClient(source)->IndexDefs());
}

void AddIndexDefs(TDataSet* dataSet, const AnsiString& name, const AnsiString& fields, TIndexOptions options) {
    if (TVANTORTable* table = AsTable(dataSet))
        table->IndexDefs().Add(name, fields, options);
    else if (TClientDataSet* client = AsClient(dataSet))
        client->IndexDefs().Add(name, fields, options);
}

void UpdateIndexDefs(TDataSet* dataSet) {
    if (TVANTORTable* table = AsTable(dataSet))
        table->IndexDefs().Update();
    else if (TClientDataSet* client = AsClient(dataSet))
        client->IndexDefs().Update();
}

TNamedItem* GetIndexDef(TDataSet* dataSet, int index) {
    TDefCollection* defs = GetIndexDefs(dataSet);
    // An index outside 0 to Count - 1 gives null, so callers may pass a position without checking
    // it.
    if (!defs || index < 0 || index >= defs->Count()) return nullptr;
    return defs->ItemAt(index);
}

bool IsIndex(TDataSet* dataSet, const AnsiString& name) {
    TDefCollection* defs = GetIndexDefs(dataSet);
    return defs && defs->IndexOf(name) >= 0;
}

void SetIndexName(TDataSet* dataSet, int index) {
    // With no definition at that position the current order stays in force.
    if (TNamedItem* def = GetIndexDef(dataSet, index)) SetIndexName(dataSet, def->Name());
}

void SetIndexName(TDataSet* dataSet, const AnsiString& name) {
    if (TVANTORTable* table = AsTable(dataSet)) {
        table->SetIndexName(name);
        // The table is read again in its new order; a pending edit is posted on the way. A client
        // dataset is only told the name.
        Refresh(table);
    } else if (TClientDataSet* client = AsClient(dataSet)) {
        client->SetIndexName(name);
    }
}

namespace {
bool SetFieldNames(TDataSet* dataSet, const AnsiString& fields) {
    if (TVANTORTable* table = AsTable(dataSet)) {
        table->SetIndexFieldNames(fields);
        Refresh(table);
    } else if (TClientDataSet* client = AsClient(dataSet)) {
        client->SetIndexFieldNames(fields);
    }
    // True also for datasets of neither kind, so in the public overloads false means an exception
    // or, when chosen by position, a missing definition.
    return true;
}
} // namespace

bool SetIndexFieldNames(TDataSet* dataSet, int index) {
    try {
        TNamedItem* def = GetIndexDef(dataSet, index);
        // This false comes without a text in LastJixError; only an exception leaves one.
        if (!def) return false;
        AnsiString fields;
        // The engine and the client dataset describe an index by unrelated classes, so each is
        // tried in turn for its field list.
        if (auto* engine = dynamic_cast<TVANTORIndexDef*>(def))
            fields = engine->Fields();
        else if (auto* plain = dynamic_cast<TIndexDef*>(def))
            fields = plain->Fields();
        return SetFieldNames(dataSet, fields);
    } catch (const Exception& e) {
        LastJixError = FmtECode("DAT-2740", e.Message());
        return false;
    }
}

bool SetIndexFieldNames(TDataSet* dataSet, const AnsiString& fields) {
    try {
        return SetFieldNames(dataSet, fields);
    } catch (const Exception& e) {
        LastJixError = FmtECode("DAT-2741", e.Message());
        return false;
    }
}

bool FindKey(TDataSet* dataSet, const std::vector<Variant>& keyValues) {
    TVANTORTable* table = AsTable(dataSet);
    // The values are matched in order against the fields of the table's current index, so that
    // index has to be chosen beforehand. Engine exceptions are passed on.
    return table && table->FindKey(keyValues);
}

void SetRange(TDataSet* dataSet, const std::vector<Variant>& startValues, const std::vector<Variant>& endValues) {
    if (TVANTORTable* table = AsTable(dataSet)) {
        // The limits apply to the fields of the current index. Client datasets are not served
        // here; the range hooks handle those before calling this function.
        table->SetRange(startValues, endValues);
        Refresh(table);
    }
}

void CancelRange(TDataSet* dataSet) {
    if (TVANTORTable* table = AsTable(dataSet)) {
        table->CancelRange();
        // Read again so that the rows the range had hidden come back into view.
        Refresh(table);
    }
}

TDataSource* GetMasterSource(TDataSet* dataSet) {
    if (TVANTORTable* table = AsTable(dataSet)) return table->MasterSource();
    if (TVANTORQuery* query = AsQuery(dataSet)) return query->GetDataSource();
    return nullptr;
}

void ConnectToMaster(TDataSet* dataSet, const AnsiString& indexFieldNames, TDataSource* masterSource,
                     const AnsiString& masterFields) {
    TVANTORTable* table = AsTable(dataSet);
    if (!table) return;
    // The index comes first because the master fields are matched against its fields. All three
    // settings are made before the single Refresh, so the table is read once, with the link
    // complete.
    table->SetIndexFieldNames(indexFieldNames);
    table->SetMasterSource(masterSource);
    table->SetMasterFields(masterFields);
    Refresh(table);
}

bool IsReadOnly(TDataSet* dataSet) {
    if (TVANTORTable* table = AsTable(dataSet)) return table->ReadOnly();
    if (TClientDataSet* client = AsClient(dataSet)) return client->ReadOnly();
    // Other kinds, engine queries among them, are reported as writable, so a false answer does not
    // prove that an edit will succeed.
    return false;
}

void SetReadOnly(TDataSet* dataSet, bool readOnly) {
    if (TVANTORTable* table = AsTable(dataSet))
        table->SetReadOnly(readOnly);
    else if (TClientDataSet* client = AsClient(dataSet))
        client->SetReadOnly(readOnly);
}

void RefreshFieldsDateFormat(TDataSet* dataSet, TDateFormat format) {
    if (!dataSet) return;
    // The format text is fetched once for the whole loop. Only date fields and classes derived
    // from them take it; the other fields keep their format.
    const AnsiString text = FetchDateFormat(format);
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        if (auto* date = dynamic_cast<TDateField*>(dataSet->Fields(i))) date->SetDisplayFormat(text);
}

TEnabledTotals EnabledTotals(TDataSet* dataSet, TEnabledTotals mode) {
    auto* sum = dynamic_cast<TSumDataSet*>(dataSet);
    if (!sum) return etDisabled;
    // The former mode is returned so that the caller can hand it back later, as TRowRewrite does:
    // it sets etDisabled, keeps for example etAuto, and restores that at the end. A dataset
    // without totals answers etDisabled, and restoring it does nothing.
    const TEnabledTotals previous = sum->EnabledTotals();
    sum->WEnabledTotals(mode);
    return previous;
}

void RenewTotals(TDataSet* dataSet) {
    auto* sum = dynamic_cast<TSumDataSet*>(dataSet);
    if (!sum) return;
    sum->InitTotals();
    // The totals are set up anew in any case but computed only for an open dataset in automatic
    // mode, so a rewrite that switched them off does not start a calculation.
    if (dataSet->Active() && sum->EnabledTotals() == etAuto) sum->CalculateTotals();
}

bool HoltCalculation(TDataSet* dataSet, bool hold) {
    auto* sum = dynamic_cast<TSumDataSet*>(dataSet);
    if (!sum) return false;
    // Returned for the same save and restore pattern as EnabledTotals, so that nested holds do not
    // release an outer one.
    const bool previous = sum->Hold();
    sum->SetHold(hold);
    return previous;
}

// ------------------------------------------------------------------------------ table files and components

bool CreateTable(TDataSet* dataSet, Word userMajorVersion, Word userMinorVersion, const AnsiString& description) {
    TVANTORTable* table = AsTable(dataSet);
    if (!table) return false;
    try {
        table->CreateTable(0, userMajorVersion, userMinorVersion, false, AnsiString(), description, 4096, 512, -1);
        // Success is judged by the table being there afterwards, not merely by the absence of an
        // exception.
        return table->Exists();
    } catch (const Exception& e) {
        LastJixError = FmtECode("DAT-2800", e.Message());
        return false;
    }
}

bool DeleteTable(TDataSet* dataSet) {
    // A table that is already absent counts as deleted. The same answer is given for a dataset
    // that is no engine table, since TableExists is false for it.
    if (!TableExists(dataSet)) return true;
    try {
        AsTable(dataSet)->DeleteTable();
        return true;
    } catch (const Exception& e) {
        LastJixError = FmtECode("DAT-2801", e.Message());
        return false;
    }
}

bool RenameTable(TDataSet* dataSet, const AnsiString& newName) {
    TVANTORTable* table = AsTable(dataSet);
    if (!table) return false;
    try {
        table->RenameTable(newName);
        return true;
    } catch (const Exception& e) {
        LastJixError = FmtECode("DAT-2802", e.Message());
        return false;
    }
}

TVANTORTable* TableCreate(TComponent* owner, TDatabaseType type) {
    // Other database types give null, which the caller must test. The owner frees the component,
    // and session, database and table name are still to be set.
    return type == dtVANTOR ? new TVANTORTable(owner) : nullptr;
}

TSumVantorTable* SumTableCreate(TComponent* owner, TDatabaseType type) {
    return type == dtVANTOR ? new TSumVantorTable(owner) : nullptr;
}

TDataSet* CloneTable(TDataSet* dataSet) {
    TVANTORTable* table = AsTable(dataSet);
    if (!table) return nullptr;
    // The clone is of the summing kind when the source is, so totals remain available, and it
    // shares the source's owner, which will free it.
    TVANTORTable* clone = dynamic_cast<TSumVantorTable*>(table) ? new TSumVantorTable(table->Owner())
                                                                : new TVANTORTable(table->Owner());
    // Only the names that locate the table are carried over. Index, range, filter and master link
    // are not, and the clone is returned without being opened.
    clone->SetSessionName(table->SessionName());
    clone->SetDatabaseName(table->DatabaseName());
    clone->SetTableName(table->TableName());
    return clone;
}

TVANTORQuery* QueryCreate(TComponent* owner, TDatabaseType type, const AnsiString& sql) {
    if (type != dtVANTOR) return nullptr;
    auto* query = new TVANTORQuery(owner);
    // The text is only assigned; opening or executing the query is up to the caller.
    query->SetSQLText(sql);
    return query;
}

TVANTORQuery* QueryCreate(TComponent* owner, TDatabaseType type, const TStrings& sql) {
    if (type != dtVANTOR) return nullptr;
    auto* query = new TVANTORQuery(owner);
    query->SetQuery(sql);
    return query;
}

void SetSQL(TDataSet* dataSet, const AnsiString& sql) {
    if (TVANTORQuery* query = AsQuery(dataSet)) query->SetSQLText(sql);
}

bool ExecSQL(TDataSet* dataSet) {
    TVANTORQuery* query = AsQuery(dataSet);
    if (!query) return false;
    try {
        // Runs the statement whatever it is. IsReadOnlySelect is a separate check that the caller
        // has to make beforehand.
        query->ExecSQL();
        return true;
    } catch (const Exception& e) {
        LastJixError = FmtECode("DAT-2900", e.Message());
        return false;
    }
}

bool IsReadOnlySelect(TDataSet* dataSet) {
    // Gives each refusal the same code and returns false, so that every exit below can be one
    // statement.
    auto refuse = [](const AnsiString& why) {
        LastJixError = FmtECode("DAT-2910", why);
        return false;
    };
    TVANTORQuery* query = AsQuery(dataSet);
    if (!query) return refuse("The query cannot be read.");
    const AnsiString text = query->SQL().Text();
    // The component's own splitting of a script: the first statement, then whatever follows its semicolon.
    TVANTORParams markers(nullptr);
    TVANTORParams::TParsePosition position;
    const AnsiString first = markers.ParseSQL(text, position, false);
    // Blank remains are accepted, so "SELECT * FROM A; " passes, while "SELECT * FROM A; DELETE
    // FROM A" yields a second statement and is refused. The loop ends when the position has passed
    // the last character.
    while (position.Position <= Integer(text.size())) {
        const AnsiString next = markers.ParseSQL(text, position, false);
        if (!Trim(next).empty())
            return refuse("The query holds more than one statement; only a single SELECT statement may be run.\r"
                          "Nothing has been run.");
    }
    Byte kind = 0;
    bool into = false;
    try {
        // The statement is only parsed, not run, but parsing needs the open database. The flag
        // keeps the handle available while the lambda runs.
        query->WithDBFlag(dbfTableInfo, [&] {
            TDataDirectory* directory = query->GetDBHandle();
            // Thrown so that a missing handle takes the same way out as a parse error: the
            // handlers below turn both into a refusal.
            if (!directory) throw Exception("The diary's database is not open");
            TQueryStatement statement(*directory);
            statement.ParseStatement(first);
            // The results are copied out because the parsed statement ends with the lambda.
            kind = statement.StatementKind;
            // A SELECT with a target table has the kind of a SELECT but writes, so the kind alone
            // would let it through.
            into = statement.Query() && !statement.Query()->TargetTableName.empty();
        });
    } catch (const Exception& e) {
        return refuse(e.Message() + "\rNothing has been run.");
    } catch (const std::exception& e) {
        return refuse(AnsiString(e.what()) + "\rNothing has been run.");
    }
    if (kind != skSelect)
        return refuse("The query's statement is " + TDataQuery::InternalStatementTypeToString(kind) +
                      ", not SELECT; only a single SELECT statement may be run.\rNothing has been run.");
    if (into)
        return refuse("The query writes its result into a table (SELECT ... INTO); only a SELECT statement that "
                      "reads may be run.\rNothing has been run.");
    return true;
}

} // namespace Dat
