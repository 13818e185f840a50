// The query component and update SQL.

#include "engine/access/vantor_query.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/access/access_messages.h"
#include "engine/access/vantor_database.h"
#include "engine/cursor/field_mapping.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "platform/rtl/sysutils.h"

namespace {

// The engine's statement kinds as the component reports them.
TSQLStatementType StatementTypeOf(Byte kind) {
    // A kind without a case here comes out as stUnknown, so a new engine kind needs its own line
    // before the component can report it.
    switch (kind) {
    case skSelect: return stSelect;
    case skInsert: return stInsert;
    case skUpdate: return stUpdate;
    case skDelete: return stDelete;
    case skCreateTable: return stCreateTable;
    case skAlterTable: return stAlterTable;
    case skEmptyTable: return stEmptyTable;
    case skOptimizeTable: return stOptimizeTable;
    case skExportTable: return stExportTable;
    case skImportTable: return stImportTable;
    case skVerifyTable: return stVerifyTable;
    case skRepairTable: return stRepairTable;
    case skUpgradeTable: return stUpgradeTable;
    case skDropTable: return stDropTable;
    case skRenameTable: return stRenameTable;
    case skCreateIndex: return stCreateIndex;
    case skDropIndex: return stDropIndex;
    case skStartTransaction: return stStartTransaction;
    case skRollback: return stRollbackTransaction;
    case skCommit: return stCommitTransaction;
    case skBackup: return stBackup;
    case skRestore: return stRestore;
    default: return stUnknown;
    }
}

// Everything up to and including the space character counts as blank, so a text of tabs and line
// breaks is blank, and so is an empty one. The unsigned cast keeps characters above 127 from
// turning negative and passing as blanks.
bool Blank(const AnsiString& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > ' ') return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Data link

TDataSet* TVANTORQueryDataLink::GetDetailDataSet() const {
    return fQuery;
}

void TVANTORQueryDataLink::ActiveChanged() {
    // RefreshParams looks at the master itself: when the master has just closed it does nothing,
    // and this query keeps the rows it shows.
    if (fQuery->Active()) fQuery->RefreshParams();
}

void TVANTORQueryDataLink::CheckBrowseMode() {
    // Edits still pending in the detail are settled before the master leaves the record they
    // belong to.
    if (fQuery->Active()) fQuery->CheckBrowseMode();
}

void TVANTORQueryDataLink::RecordChanged(TField* field) {
    // A move to another record, not a change of a field of the same one.
    if (!field && fQuery->Active()) fQuery->RefreshParams();
}

// ---------------------------------------------------------------------------------------------------
// Construction

TVANTORQuery::TVANTORQuery(TComponent* owner)
    : TVANTORDBDataSet(owner), fPlan(std::make_unique<TStringList>()), fSQL(std::make_unique<TStringList>()),
      fParams(std::make_unique<TVANTORParams>(this)), fProviderParams(std::make_unique<TParams>(this)),
      fDataLink(std::make_unique<TVANTORQueryDataLink>(this)) {
    // Any edit of the lines, through SetQuery or directly on the list, reaches QueryChanged, which
    // keeps fText, fStatementText and the parameters in step with the list.
    fSQL->OnChange = [this](TObject*) { QueryChanged(); };
}

TVANTORQuery::~TVANTORQuery() {
    // Closing can raise, and an exception must not leave a destructor. FreeStatement is called
    // once more at the end for the case where Disconnect stopped halfway.
    try {
        Disconnect();
    } catch (...) {
    }
    // The handler captures this query, so it comes off before the members are destroyed.
    fSQL->OnChange = nullptr;
    fDataLink->SetDataSource(nullptr);
    FreeStatement();
}

// ---------------------------------------------------------------------------------------------------
// Text and parameters

void TVANTORQuery::SetQuery(const TStrings& lines) {
    // Setting the same text again costs nothing: the open result and the prepared statement both
    // survive.
    if (fSQL->Text() == lines.Text()) return;
    Disconnect();
    // The update bracket turns the clearing and filling of the list into one change, so the text
    // is parsed once and not in a half-filled state. EndUpdate has to run on the failing path too,
    // or the list would stay silent from then on.
    fSQL->BeginUpdate();
    try {
        fSQL->Assign(lines);
    } catch (...) {
        fSQL->EndUpdate();
        throw;
    }
    fSQL->EndUpdate();
}

void TVANTORQuery::SetSQLText(const AnsiString& text) {
    TStringList lines;
    lines.SetText(text);
    SetQuery(lines);
}

bool TVANTORQuery::CreateParamsRule() const {
    // At design time the parameter list follows the text even when fParamCheck is off.
    return fParamCheck || ComponentState().Contains(csDesigning);
}

void TVANTORQuery::QueryChanged() {
    // Parsing starts over at the first statement of the new text, and field definitions made from
    // the old text no longer count as current.
    fPosition = {};
    fFieldDefsMade = false;
    // While the component is being loaded, the text is parsed against the existing parameter list
    // without building a new one, and nothing is disconnected or announced.
    if (ComponentState().Contains(csReading)) {
        ParseParams(false);
        return;
    }
    Disconnect();
    ParseParams(CreateParamsRule());
    DataEvent(dePropertyChange, 0);
}

void TVANTORQuery::ParseParams(bool create) {
    // ParseSQL takes one statement from fPosition and moves fPosition past it. The place where it
    // began is kept, so RunText can go back to it for a retry.
    fSavedPosition = fPosition;
    fText = fSQL->Text();
    if (create) {
        // The new list takes over the values of the old one before that is cleared, so parameters
        // that occur in both texts keep what the user set.
        TVANTORParams fresh(this);
        fStatementText = fresh.ParseSQL(fText, fPosition, true);
        fresh.AssignValues(*fParams);
        fParams->Clear();
        fParams->Assign(fresh);
    } else {
        fStatementText = fParams->ParseSQL(fText, fPosition, false);
    }
}

// ---------------------------------------------------------------------------------------------------
// Preparing

void TVANTORQuery::Prepare() {
    // The flag comes first because it holds the database while SetPrepared asks for its handle. If
    // preparing fails, the flag is dropped again, so a failed call does not keep the database
    // held.
    SetDBFlag(dbfPrepared, true);
    try {
        SetPrepared(true);
    } catch (...) {
        SetDBFlag(dbfPrepared, false);
        throw;
    }
}

void TVANTORQuery::UnPrepare() {
    SetPrepared(false);
    SetDBFlag(dbfPrepared, false);
}

void TVANTORQuery::SetPrepare(bool value) {
    if (value)
        Prepare();
    else
        UnPrepare();
}

void TVANTORQuery::SetPrepared(bool value) {
    // The check comes before the comparison, so the call raises on an open dataset even when the
    // state would not change. This is why Disconnect closes before it unprepares.
    CheckInactive();
    if (value == fPrepared) return;
    if (!value) {
        FreeStatement();
        return;
    }
    if (Blank(fStatementText)) DatabaseError(SNoSQLStatement, this);
    TDataDirectory* directory = GetDBHandle();
    if (!directory) DatabaseError(SDatabaseClosed, this);
    // The statement is built in a local pointer and stored only after PrepareStatement succeeds.
    // If that raises, fStatement stays empty and fPrepared stays false.
    auto statement = std::make_unique<TQueryStatement>(*directory);
    statement->RequestLive = fRequestLive;
    statement->SetMaxNumOfRows(fMaxRowCount);
    // Positions in the engine's messages point into the whole text.
    statement->PrepareStatement(fStatementText, fPosition.StartLine, fPosition.StartColumn);
    fStatement = std::move(statement);
    fPrepared = true;
}

void TVANTORQuery::FreeStatement() {
    // fStatement and fPrepared change together, here and in SetPrepared; code that tests one
    // relies on the other agreeing.
    fStatement.reset();
    fPrepared = false;
}

bool TVANTORQuery::SetDBFlag(int flag, bool value) {
    if (!value && DBFlag(flag)) {
        // With flags 0 and 2 set the mask is 5. Clearing flag 2 leaves 5 & ~4 = 1, so the
        // statement stays; clearing flag 0 after that leaves 0, and the statement is freed while
        // the base class still holds the database.
        const bool others = (DBFlags() & ~(1u << flag)) != 0;
        // The last reason to hold the database ends: the statement goes first.
        if (!others) FreeStatement();
    }
    return TVANTORDBDataSet::SetDBFlag(flag, value);
}

void TVANTORQuery::Disconnect() {
    Close();
    UnPrepare();
}

void TVANTORQuery::SetMaxRowCount(Integer value) {
    fMaxRowCount = value;
    // A statement already prepared gets the new limit at once; otherwise SetPrepared passes it on
    // when it makes one.
    if (fStatement) fStatement->SetMaxNumOfRows(value);
}

void TVANTORQuery::SetReadOnly(bool value) {
    // Setting the value it already has is allowed on an open dataset; only a real change needs it
    // closed.
    if (value == fReadOnly) return;
    CheckInactive();
    fReadOnly = value;
}

bool TVANTORQuery::GetCanModify() const {
    return TVANTORDBDataSet::GetCanModify() && !fReadOnly;
}

TSQLStatementType TVANTORQuery::GetStatementType() const {
    // The kind is known only while a statement is held. Before preparing, and after FreeStatement,
    // the answer is stUnknown; the table name and the live flag below follow the same rule.
    return fStatement ? StatementTypeOf(fStatement->StatementKind) : stUnknown;
}

AnsiString TVANTORQuery::GetTableName() const {
    return fStatement ? fStatement->TableName : AnsiString();
}

bool TVANTORQuery::GetResultIsLive() const {
    return fStatement && fStatement->ResultIsLive;
}

// ---------------------------------------------------------------------------------------------------
// Running

void TVANTORQuery::AttachCallbacks(bool& progressWanted, bool& dataLostWanted, bool& logWanted,
                                   bool& startedTransaction) {
    TQueryStatement& statement = *fStatement;
    auto progress = [&](const TProgressEvent& event) {
        if (!event) return;
        progressWanted = true;
        statement.SetProgressCallback(nullptr, [this, &event](void*, Word percent) { event(this, percent); });
    };
    auto dataLost = [&]() {
        if (!OnDataLost) return;
        dataLostWanted = true;
        statement.SetDataLostCallback(nullptr, [this](void*, Byte cause, const AnsiString& context,
                                                      bool& continueWork, bool& stopAsking) {
            // A cause above the last one known here is reported as dlUnknown instead of being cast
            // to a value the enumeration does not have.
            const TDataLossCause kind = cause <= dlFieldConversion ? TDataLossCause(cause) : dlUnknown;
            OnDataLost(this, kind, context, continueWork, stopAsking);
        });
    };
    auto stepped = [&](const TSteppedProgressEvent& event, const TLogEvent& log) {
        if (event) {
            progressWanted = true;
            statement.SetSteppedProgressCallback(
                nullptr, [this, &event](void*, const AnsiString& step, Word percent) { event(this, step, percent); });
        }
        if (log) {
            logWanted = true;
            statement.SetLogCallback(nullptr, [this, &log](void*, const AnsiString& line) { log(this, line); });
        }
    };
    switch (statement.StatementKind) {
    case skSelect:
    case skInsert:
    case skUpdate:
    case skDelete:
        // Only these four kinds get the callback with an abort flag; the events of the other kinds
        // report progress but cannot stop the work.
        if (OnQueryProgress) {
            progressWanted = true;
            statement.SetAbortProgressCallback(
                nullptr, [this](void*, Word percent, bool& abort) { OnQueryProgress(this, percent, abort); });
        }
        // The handler runs before the master's values are fetched. SetParamsFromCursor skips bound
        // parameters, so one the handler leaves bound keeps its value.
        if (fParams->Count() > 0 && OnGetParams) OnGetParams(this);
        if (GetDataSource()) SetParamsFromCursor();
        break;
    case skAlterTable:
        progress(OnAlterProgress);
        dataLost();
        break;
    case skOptimizeTable:
        progress(OnOptimizeProgress);
        break;
    case skExportTable:
        progress(OnExportProgress);
        break;
    case skImportTable:
        progress(OnImportProgress);
        break;
    case skVerifyTable:
        stepped(OnVerifyProgress, OnVerifyLog);
        break;
    case skRepairTable:
        stepped(OnRepairProgress, OnRepairLog);
        break;
    case skUpgradeTable:
        stepped(OnUpgradeProgress, OnUpgradeLog);
        break;
    case skCreateIndex:
        progress(OnIndexProgress);
        dataLost();
        break;
    case skStartTransaction:
        // The flag belongs to RunText and outlives this statement, so an error in a later
        // statement of the script can roll the transaction back. It is set before the statement
        // has run, which is why rollBackStarted also asks the database whether a transaction is
        // open.
        startedTransaction = true;
        break;
    case skRollback:
    case skCommit:
        startedTransaction = false;
        break;
    default:
        break;
    }
}

TDataCursor* TVANTORQuery::RunText() {
    // The totals are reset once and then added up over the whole script. The cursor is not
    // collected that way: the last statement executed decides it, so a SELECT followed by an
    // UPDATE returns null.
    fRowsAffected = 0;
    fExecutionTime = 0;
    TAbortAction action = aaContinue;
    // Every change of the lines parses them again, which takes their text.
    const Integer length = Integer(fText.size());
    // Set as soon as text remains behind a statement. A text used up by its first statement needs
    // no parsing again at the end, and its parameters stay untouched.
    bool several = false;
    bool startedTransaction = false;
    TDataCursor* result = nullptr;
    const bool designing = ComponentState().Contains(csDesigning);

    // After a script the parameters show the first statement again.
    struct TBackToFirst {
        TVANTORQuery* Query;
        bool& Several;
        ~TBackToFirst() {
            // Only the text position, the statement text and the parameters go back to the first
            // statement. fStatement remains the last one run, and ExecSQL asks it for its kind
            // after this returns.
            if (!Several) return;
            Query->fPosition = {};
            try {
                Query->ParseParams(Query->CreateParamsRule());
            } catch (...) {
            }
        }
    } backToFirst{this, several};

    auto rollBackStarted = [&]() {
        TVANTORDatabase* database = Database();
        // A transaction that was already open before the script is left alone unless the script
        // itself issued a start.
        if (startedTransaction && database && database->GetInTransaction()) database->Rollback();
    };

    while (action != aaAbort) {
        try {
            try {
                // On the first pass the statement may already be prepared by Prepare, and then
                // this returns at once. On later passes the line at the end of the loop has freed
                // the old one, so the new text is prepared.
                SetPrepared(true);
            } catch (...) {
                // Noted on the failing path as well, so that a script whose statement does not
                // prepare still gets its first parameters back.
                if (fPosition.Position <= length) several = true;
                throw;
            }
            if (fPosition.Position <= length) several = true;

            bool progressWanted = false, dataLostWanted = false, logWanted = false;
            // Every callback attached marks its event wanted; a run that wants none has none to take off.
            struct TDetach {
                TQueryStatement* Statement;
                const bool& Progress;
                const bool& DataLost;
                const bool& Log;
                ~TDetach() {
                    // The callbacks capture this query and belong to one run only, while the
                    // statement may stay prepared for many.
                    if (!Progress && !DataLost && !Log) return;
                    Statement->SetAbortProgressCallback(nullptr, nullptr);
                    Statement->SetProgressCallback(nullptr, nullptr);
                    Statement->SetSteppedProgressCallback(nullptr, nullptr);
                    Statement->SetDataLostCallback(nullptr, nullptr);
                    Statement->SetLogCallback(nullptr, nullptr);
                }
            } detach{fStatement.get(), progressWanted, dataLostWanted, logWanted};
            // The detach object already exists here and reads the flags by reference, so callbacks
            // attached before OnGetParams or a missing master field raises are taken off too.
            AttachCallbacks(progressWanted, dataLostWanted, logWanted, startedTransaction);
            // The handler runs before the parameters are packed, so values it changes still take
            // part in this execution.
            if (BeforeExecute) BeforeExecute(this);
            fPlan->Clear();

            // The packed form is rebuilt in place on every execution (its buffers are kept).
            TParamRecord& packed = fPacked;
            fParams->GetNativeBuffer(packed, TVANTORParams::MaxNativeParams, true);
            struct TFreeBlobs {
                TParamRecord& Packed;
                // Only the blobs are dropped after the run, also on an error; the definitions and
                // the record keep their buffers for the next execution.
                ~TFreeBlobs() { Packed.Blobs.clear(); }
            } freeBlobs{packed};
            // A prepared statement run again may still carry the blobs of its previous run, so
            // they are removed before the new ones are added.
            fStatement->ClearParameterBlobs();
            for (const AnsiString& blob : packed.Blobs)
                fStatement->AddParameterBlob(reinterpret_cast<const Byte*>(blob.data()), Integer(blob.size()));
            AnsiString plan;
            TDataCursor* cursor = nullptr;
            fStatement->ExecuteStatement(cursor, packed.Count(), packed.Definitions.data(),
                                         Integer(packed.Record.size()), packed.Record.data(), fGeneratePlan, &plan,
                                         progressWanted, dataLostWanted, logWanted);
            fRowsAffected += fStatement->RowsAffected;
            fExecutionTime += fStatement->ExecutionTime;
            if (fGeneratePlan) fPlan->SetText(plan);
            // Only a SELECT hands on a cursor. Whatever an earlier statement of the script
            // returned is replaced here.
            result = fStatement->StatementKind == skSelect ? cursor : nullptr;
        } catch (const std::exception& error) {
            result = nullptr;
            // At design time, without a handler, or for an EAbort, the error goes straight to the
            // caller, after a transaction started by the script is rolled back.
            if (designing || !OnQueryError || dynamic_cast<const EAbort*>(&error)) {
                rollBackStarted();
                throw;
            }
            // A handler that leaves the action alone makes the script go on with the next
            // statement.
            action = aaContinue;
            OnQueryError(this, error, action);
            if (action == aaAbort) {
                rollBackStarted();
                Abort();
            }
            // Going back makes the ParseParams below read the same statement again. If it began at
            // 30 and ended at 54, fPosition stands at 55; it returns to 30 and the statement is
            // prepared anew.
            if (action == aaRetry) fPosition = fSavedPosition;
        }
        // This also runs after an error that the handler chose to continue or retry.
        if (AfterExecute) AfterExecute(this);
        // Positions count from 1: in a text of 20 characters, 21 means that everything has been
        // read.
        if (fPosition.Position > length) break;
        ParseParams(CreateParamsRule());
        // Blank space behind the last statement ends the script quietly; otherwise SetPrepared
        // would raise for the missing statement. Leaving before the next line also keeps the last
        // statement prepared.
        if (Blank(fStatementText)) break;
        SetPrepared(false);
    }
    if (result && result->ReadOnly) fReadOnly = true;
    return result;
}

// A statement run again gives a result of the fields it gave before: the definitions made from the last
// result are kept when each visible field of the new one has the same number, name, type, size and
// required flag, in the same order, and nobody has changed the definitions since they were made.
bool TVANTORQuery::FieldDefsCurrent() {
    TFieldDefs& defs = TDataSet::FieldDefs();
    // Without an open cursor, or with definitions that are out of date, there is nothing to
    // compare and they have to be made again.
    if (!fFieldDefsMade || !defs.Updated() || !fHandle) return false;
    int kept = 0;
    for (Integer position = 1; position <= fHandle->FieldCount(); ++position) {
        const TFieldDefinition& definition = fHandle->GetFieldDefinitionByPos(position);
        if (field_mapping::Hidden(definition)) continue;
        TFieldType type;
        int size;
        FieldTypeAndSize(definition, type, size);
        // A field of no framework type gets no definition.
        if (type == ftUnknown) continue;
        if (kept >= defs.Count()) return false;
        const TFieldDef* def = defs.Items(kept++);
        // An auto-increment field is expected to be not required, whatever the cursor says, so the
        // comparison has to apply the same exception.
        const bool required = definition.Required != 0 && type != ftAutoInc;
        if (def->FieldNo() != definition.FieldNumber || def->DataType() != type || def->Size() != size ||
            def->Required() != required)
            return false;
        // The engine's name carries its length in the first byte and its characters after it: "ID"
        // is 2, I, D, and two bytes are compared from offset 1. The comparison is exact, so "Id"
        // counts as a different field.
        const std::size_t length = std::min<std::size_t>(definition.FieldName[0], MaxFieldNameLength);
        const AnsiString& name = def->Name();
        if (name.size() != length || std::memcmp(name.data(), definition.FieldName + 1, length) != 0) return false;
    }
    // Definitions left over mean that the new result has fewer fields than the old one.
    return kept == defs.Count();
}

void TVANTORQuery::DefChanged(TDefCollection* sender) {
    // Changes in other collections pass through here too and do not affect the field definitions.
    if (sender == &TDataSet::FieldDefs()) fFieldDefsMade = false;
    TVANTORDBDataSet::DefChanged(sender);
}

TDataCursor* TVANTORQuery::CreateHandle() {
    fHandleAtBegin = false;
    // ExecSQL has already run the text and only opens the dataset on its cursor; running it again
    // here would execute the statement twice.
    if (fExecutedCursorFlag) return fExecutedCursor;
    if (fSQL->Count() == 0) DatabaseError(SNoSQLStatement, this);
    TDataCursor* cursor = RunText();
    // A local statement hands its result over standing before the first row; the dataset's own filter,
    // activated on the way, moves it.
    fHandleAtBegin = cursor && !cursor->GetIsRemote() && !Filtered();
    return cursor;
}

void TVANTORQuery::ExecSQL() {
    CheckInactive();
    // Holding this flag keeps the database, and with it the statement, through the run even if
    // Prepare was never called.
    SetDBFlag(dbfOpened, true);
    try {
        TDataCursor* cursor = RunText();
        // A SELECT stays open as this dataset's result and keeps the flag. Anything else lets go
        // of it, which also frees the statement when no other flag is set.
        if (fStatement && fStatement->StatementKind == skSelect && cursor) {
            fExecutedCursor = cursor;
            fExecutedCursorFlag = true;
            try {
                Open();
            } catch (...) {
                // The flag and the cursor are cleared on both paths, so that a later Open runs the
                // text again instead of taking an old cursor.
                fExecutedCursorFlag = false;
                fExecutedCursor = nullptr;
                throw;
            }
            fExecutedCursorFlag = false;
            fExecutedCursor = nullptr;
        } else {
            SetDBFlag(dbfOpened, false);
        }
    } catch (...) {
        if (!Active()) SetDBFlag(dbfOpened, false);
        throw;
    }
}

void TVANTORQuery::SaveToTable(const AnsiString& databaseName, const AnsiString& tableName) {
    // Without a prepared statement and an open result the call returns silently and saves nothing.
    if (!fStatement || !fHandle) return;
    // An empty name is this query's database (a result may live in a database of its own).
    const AnsiString database =
        DestinationDirectory((databaseName.empty() ? DatabaseName() : databaseName).substr(0, 255));
    if (OnSaveProgress)
        fStatement->SetProgressCallback(nullptr, [this](void*, Word percent) { OnSaveProgress(this, percent); });
    try {
        fStatement->SaveResultToTable(database, tableName.substr(0, 255), bool(OnSaveProgress));
    } catch (...) {
        // The statement outlives this call, so the callback is removed whether saving succeeds or
        // fails.
        fStatement->SetProgressCallback(nullptr, nullptr);
        throw;
    }
    fStatement->SetProgressCallback(nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Master and detail

TDataSource* TVANTORQuery::GetDataSource() const {
    return fDataLink->DataSource();
}

void TVANTORQuery::SetDataSource(TDataSource* source) {
    // A source that leads back to this query would make each refresh trigger the next. A null
    // source is accepted and ends the link.
    if (source && IsLinkedTo(source)) DatabaseError(SCircularDataLink, this);
    fDataLink->SetDataSource(source);
}

void TVANTORQuery::GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields) {
    masterFields.clear();
    detailFields.clear();
    TDataSource* source = GetDataSource();
    TDataSet* master = source ? source->DataSet() : nullptr;
    if (!master) return;
    for (int i = 0; i < fParams->Count(); ++i) {
        const AnsiString& name = fParams->Item(i)->Name();
        // Fields are linked by parameter name. The two lists can differ in length: with parameters
        // CustNo and Region, both in the master but only CustNo in this result, there are two
        // master fields and one detail field.
        if (TField* field = master->FindField(name)) {
            masterFields.push_back(field);
            if (TField* own = FindField(name)) detailFields.push_back(own);
        }
    }
}

void TVANTORQuery::SetParamsFromCursor() {
    TDataSource* source = GetDataSource();
    TDataSet* master = source ? source->DataSet() : nullptr;
    if (!master) return;
    master->FieldDefs().Update();
    for (int i = 0; i < fParams->Count(); ++i) {
        TVANTORParam* param = fParams->Items(i);
        // A value bound by the user or by OnGetParams takes precedence over the master record.
        if (param->Bound()) continue;
        // FieldByName raises when the master has no such field, so an unbound parameter without a
        // match stops the run before anything executes.
        param->AssignField(master->FieldByName(param->Name()));
        // The next master record supplies the value anew.
        param->SetBound(false);
    }
}

void TVANTORQuery::RefreshParams() {
    // Closing and opening happen with the controls disabled, so they do not show the empty state
    // in between. The calls are counted, so EnableControls must follow on the failing path too.
    DisableControls();
    try {
        TDataSource* source = GetDataSource();
        TDataSet* master = source ? source->DataSet() : nullptr;
        // In dsSetKey the master's fields hold search values, not a record, so the detail is not
        // run with them.
        if (master && master->Active() && master->State() != dsSetKey) {
            Close();
            Open();
        }
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

// ---------------------------------------------------------------------------------------------------
// Provider

TParams& TVANTORQuery::PSGetParams() {
    // The provider gets a copy that is rebuilt on each call. Changes made to it reach the query
    // only through PSSetParams.
    fProviderParams->Clear();
    fParams->AssignTo(*fProviderParams);
    return *fProviderParams;
}

void TVANTORQuery::PSSetParams(const TParams& params) {
    // An empty list leaves the current values alone. The query is closed either way, so the next
    // Open runs with the values now set.
    if (params.Count() > 0) fParams->AssignValues(params);
    Close();
}

void TVANTORQuery::PSSetCommandText(const AnsiString& text) {
    if (!text.empty()) SetSQLText(text);
}

namespace {

// The words of an SQL text outside quotes, brackets and comments, upper-cased; names in brackets or
// double quotes are one word without their delimiters.
std::vector<AnsiString> SqlWords(const AnsiString& text) {
    std::vector<AnsiString> words;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            // A comment that is never closed swallows the rest of the text; the quotes below treat
            // a missing end in the same way.
            const std::size_t end = text.find("*/", i + 2);
            i = end == AnsiString::npos ? n : end + 2;
        } else if (c == '\'') {
            // A doubled quote needs no case of its own: 'it''s' is read as the two neighbouring
            // literals 'it' and 's', and both are skipped.
            const std::size_t end = text.find('\'', i + 1);
            i = end == AnsiString::npos ? n : end + 1;
        } else if (c == '"' || c == '[') {
            const char close = c == '"' ? '"' : ']';
            const std::size_t end = text.find(close, i + 1);
            // A delimited name keeps its spelling, and only plain words are upper-cased. SELECT
            // [Name], id FROM "My Table" gives SELECT, Name, a comma, ID, FROM, My Table.
            words.push_back(text.substr(i + 1, (end == AnsiString::npos ? n : end) - i - 1));
            i = end == AnsiString::npos ? n : end + 1;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.') {
            std::size_t start = i;
            while (i < n && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' || text[i] == '.'))
                ++i;
            AnsiString word = text.substr(start, i - start);
            // The cast is needed because toupper is undefined for negative values, which a plain
            // char above 127 may be.
            for (char& ch : word) ch = char(std::toupper(static_cast<unsigned char>(ch)));
            words.push_back(word);
        } else if (c == ',') {
            words.push_back(",");
            ++i;
        } else {
            ++i;
        }
    }
    return words;
}

} // namespace

AnsiString TVANTORQuery::PSGetTableName() const {
    const std::vector<AnsiString> words = SqlWords(fSQL->Text());
    // The word after the first FROM is the table. Testing i + 1 avoids an underflow on an empty
    // list and leaves a FROM at the very end without a result.
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "FROM") return words[i + 1];
    return {};
}

std::unique_ptr<TIndexDef> TVANTORQuery::PSGetDefaultOrder() const {
    const std::vector<AnsiString> words = SqlWords(fSQL->Text());
    AnsiString fields;
    AnsiString descending;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] != "ORDER" || words[i + 1] != "BY") continue;
        // ORDER BY c.Name DESC, Id arrives as C.NAME, DESC, a comma, ID. With dataset fields Name
        // and Id, the key fields become "Name;Id" and the descending ones "Name".
        for (std::size_t j = i + 2; j < words.size(); ++j) {
            const AnsiString& word = words[j];
            if (word == ",") continue;
            if (word == "ASC") continue;
            if (word == "DESC") {
                if (!fields.empty()) {
                    // DESC belongs to the field added last, which is whatever follows the last
                    // semicolon, or the whole list if there is only one field.
                    const std::size_t last = fields.rfind(';');
                    descending += (descending.empty() ? "" : ";") +
                                  fields.substr(last == AnsiString::npos ? 0 : last + 1);
                }
                continue;
            }
            if (word == "LIMIT" || word == "UNION" || word == "FOR" || word == "TOP") break;
            // The last part of a qualified name is the field.
            const std::size_t dot = word.rfind('.');
            const AnsiString name = dot == AnsiString::npos ? word : word.substr(dot + 1);
            // Names are matched against the dataset's fields with their own spelling.
            AnsiString field = name;
            if (const TField* found = FindField(name)) field = found->FieldName();
            fields += (fields.empty() ? "" : ";") + field;
        }
        break;
    }
    // Null tells the caller that the text gives no order.
    if (fields.empty()) return nullptr;
    auto index = std::make_unique<TIndexDef>(nullptr, "", fields, TIndexOptions());
    index->SetDescFields(descending);
    return index;
}

// ---------------------------------------------------------------------------------------------------
// Update SQL

TVANTORUpdateSQL::TVANTORUpdateSQL(TComponent* owner) : TVANTORSQLUpdateObject(owner) {
    // The update kinds serve as indexes into fSQL and fQueries, so they must stay consecutive from
    // ukModify to ukDelete. The handler captures the kind by value, which lets each list report
    // its own.
    for (int kind = ukModify; kind <= ukDelete; ++kind) {
        fSQL[std::size_t(kind)] = std::make_unique<TStringList>();
        fSQL[std::size_t(kind)]->OnChange = [this, kind](TObject*) { SQLChanged(TUpdateKind(kind)); };
    }
}

TVANTORUpdateSQL::~TVANTORUpdateSQL() {
    // The dataset must not keep a pointer to an update object that is going away.
    if (fDataSet && fDataSet->UpdateObject() == this) fDataSet->SetUpdateObject(nullptr);
    for (auto& lines : fSQL) lines->OnChange = nullptr;
}

TVANTORQuery& TVANTORUpdateSQL::GetQuery(TUpdateKind kind) {
    // The reference stands for the slot itself, so the new query is remembered there. It is made
    // on first use, is owned by this component, and takes its session and database names from the
    // dataset at that moment.
    TVANTORQuery*& query = fQueries[std::size_t(kind)];
    if (!query) {
        query = new TVANTORQuery(this);
        query->SQL().Assign(*fSQL[std::size_t(kind)]);
        if (auto* dataSet = dynamic_cast<TVANTORDBDataSet*>(fDataSet)) {
            query->SetSessionName(dataSet->SessionName());
            query->SetDatabaseName(dataSet->DatabaseName());
        }
    }
    return *query;
}

void TVANTORUpdateSQL::SQLChanged(TUpdateKind kind) {
    TVANTORQuery* query = fQueries[std::size_t(kind)];
    // Nothing has to be synchronised yet: GetQuery copies the lines when it makes the query.
    if (!query) return;
    // The parameters are cleared before the text changes, because parsing the new text would
    // otherwise carry the old values over to parameters of the same name.
    query->Params().Clear();
    query->SQL().Assign(*fSQL[std::size_t(kind)]);
}

void TVANTORUpdateSQL::SetParams(TUpdateKind kind) {
    if (!fDataSet) return;
    TVANTORQuery& query = GetQuery(kind);
    for (int i = 0; i < query.Params().Count(); ++i) {
        TVANTORParam* param = query.Params().Items(i);
        AnsiString name = param->Name();
        // The prefix is matched without regard to case. OLD_ID takes the old value of field ID,
        // while NAME takes the new value of NAME, or its old one when the field was not changed.
        const bool old = name.size() >= 4 && SameText(name.substr(0, 4), "OLD_");
        if (old) name = name.substr(4);
        TField* field = fDataSet->FindField(name);
        // A parameter without a matching field keeps the value it has, so it can be set by hand.
        if (!field) continue;
        Variant value;
        if (old) {
            value = field->OldValue();
        } else {
            value = field->NewValue();
            if (value.IsClear()) value = field->OldValue();
        }
        param->AssignFieldValue(field, value);
    }
}

void TVANTORUpdateSQL::ExecSQL(TUpdateKind kind) {
    TVANTORQuery& query = GetQuery(kind);
    // Prepare holds the statement beyond this run, so applying many records prepares the text
    // once; later calls find it prepared and return early.
    query.Prepare();
    query.ExecSQL();
    // The statement must hit exactly one row. None means that the record was not found as
    // expected, and more than one that the condition was too wide.
    if (query.RowsAffected() != 1) DatabaseError(SUpdateFailed);
}

void TVANTORUpdateSQL::Apply(TUpdateKind kind) {
    // The values must be in place first, since running the query packs whatever the parameters
    // hold at that moment.
    SetParams(kind);
    ExecSQL(kind);
}

// ---------------------------------------------------------------------------------------------------
// Statements run for a database and for the provider interface

Integer TVANTORDatabase::Execute(const AnsiString& sql, const TVANTORParams* params, TVANTORQuery* query) {
    Open();
    std::unique_ptr<TVANTORQuery> own;
    // Without a query from the caller a temporary one is used and destroyed on return. With one, a
    // SELECT leaves its result open in the caller's query.
    if (!query) {
        own = std::make_unique<TVANTORQuery>();
        query = own.get();
    }
    query->Close();
    query->SetSessionName(SessionName());
    query->SetDatabaseName(DatabaseName());
    // The text comes before the values: parsing it creates the parameters that AssignValues then
    // fills.
    query->SetSQLText(sql);
    if (params) query->Params().AssignValues(*params);
    query->ExecSQL();
    return query->RowsAffected();
}

Integer TVANTORDBDataSet::PSExecuteStatement(const AnsiString& sql, const TParams* params,
                                             std::unique_ptr<TDataSet>* resultSet) {
    return WithDBFlag(dbfProvider, [&] {
        // Execute takes this component's own parameter class, so the provider's list is copied
        // item by item. A null list stays null, and then no values are assigned.
        std::unique_ptr<TVANTORParams> copied;
        if (params) {
            copied = std::make_unique<TVANTORParams>();
            for (int i = 0; i < params->Count(); ++i) {
                const TParam& source = *params->Items(i);
                copied->CreateParam(source.DataType(), source.Name())->Assign(source);
            }
        }
        TVANTORQuery* query = nullptr;
        if (resultSet) {
            // The caller owns the query that shows the result.
            auto owned = std::make_unique<TVANTORQuery>();
            // The plain pointer stays good after ownership moves to the caller. Since that happens
            // before the statement runs, the caller owns the query even if running it raises.
            query = owned.get();
            *resultSet = std::move(owned);
        }
        return Database()->Execute(sql, copied.get(), query);
    });
}

bool TVANTORDBDataSet::PSUpdateRecord(TUpdateKind kind, TDataSet& delta) {
    // The base class gets the first chance. False from this method means that nothing was applied,
    // either because there is no suitable update object or because it has no SQL for this kind.
    if (TVANTORDataSet::PSUpdateRecord(kind, delta)) return true;
    auto* updateObject = dynamic_cast<TVANTORSQLUpdateObject*>(UpdateObject());
    if (!updateObject) return false;
    const AnsiString sql = updateObject->GetSQL(kind).Text();
    if (Blank(sql)) return false;
    // The text is parsed here only to learn the parameter names; the values then come from the
    // delta by the same OLD_ rule that the update object's SetParams uses.
    TVANTORParams parsed;
    parsed.ParseSQL(sql, true);
    TParams params;
    parsed.AssignTo(params);
    for (int i = 0; i < params.Count(); ++i) {
        TParam& param = *params.Items(i);
        const AnsiString& name = param.Name();
        if (name.size() >= 4 && SameText(name.substr(0, 4), "OLD_")) {
            if (TField* field = delta.FindField(name.substr(4))) param.SetValue(field->OldValue());
        } else if (TField* field = delta.FindField(name)) {
            Variant value = field->NewValue();
            param.SetValue(value.IsClear() ? field->OldValue() : value);
        }
    }
    // No row hit means that the record is no longer as the delta knew it. Unlike
    // TVANTORUpdateSQL::ExecSQL, this accepts more than one row.
    if (PSExecuteStatement(sql, &params, nullptr) == 0) DatabaseError(SRecordChanged, this);
    return true;
}
