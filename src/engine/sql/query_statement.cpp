// The statement front: a local statement owns the parser, the verifier, the query and the parameter list
// and prepares and executes its text in the process; a remote one forwards the same operations to the
// server through the forwarded half. Callbacks, parameters and the plan text pass through here either way.

#include "engine/sql/query_statement.h"

#include <cstring>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/expr/exp_parser.h"
#include "engine/expr/exp_support.h"
#include "engine/expr/exp_verifier.h"
#include "engine/sql/data_query.h"
#include "engine/sql/source_table.h"
#include "engine/sql/statement_remote_seam.h"
#include "engine/storage/engine_errors.h"
#include "platform/rtl/sysutils.h"

namespace {

// The stand-in forwarded half: a statement on a server's database cannot run until the remote client
// installs its own.
class TRefusingStatements : public TRemoteStatements {
public:
    // Refuse is declared noreturn, so the overrides that promise a result need no return statement
    // after calling it.
    Cardinal CreateStatement(TDataDirectory& database) override { Refuse(database); }
    TRemotePrepareReply PrepareStatement(TQueryStatement& statement, const AnsiString&, Integer,
                                         Integer) override {
        Refuse(statement.Database());
    }
    TRemoteExecuteReply ExecuteStatement(TQueryStatement& statement, Integer, const TFieldDefinition*,
                                         Integer, const Byte*, bool, bool, bool, bool) override {
        Refuse(statement.Database());
    }
    void SaveResultToTable(TQueryStatement& statement, const AnsiString&, const AnsiString&, bool) override {
        Refuse(statement.Database());
    }
    // Does nothing instead of refusing, because Reset reaches it from the destructor, where an
    // exception must not escape.
    void FreeStatement(TQueryStatement&) noexcept override {}

private:
    // The session is taken from the database because the error names the server's location as well
    // as the database.
    [[noreturn]] static void Refuse(TDataDirectory& database) {
        TDataSession& session = database.Session();
        session.Engine().RaiseError(VANTOR_REMOTEINVREQUEST, session.GetRemoteLocation(), "",
                                    database.GetProperDataDirectoryName());
    }
};

TRemoteStatements* InstalledStatements = nullptr;

} // namespace

// Callers ask again for every operation, so a newly installed half also serves statements that
// already exist.
TRemoteStatements& RemoteStatements() {
    static TRefusingStatements standIn;
    return InstalledStatements ? *InstalledStatements : standIn;
}

void InstallRemoteStatements(TRemoteStatements* statements) {
    InstalledStatements = statements;
}

// On a remote database the server handle is obtained at once. If that raises, construction fails
// and the destructor does not run, so there is no handle to give back.
TQueryStatement::TQueryStatement(TDataDirectory& database) : TDirectoryStatement(database) {
    if (database.GetIsRemote()) fRemoteHandle = RemoteStatements().CreateStatement(database);
}

TQueryStatement::~TQueryStatement() {
    Reset();
}

// Drops everything a preparation builds, and the parameter BLOBs with it. The same routine serves
// a new preparation, a failed one and Reset, so it must work on a statement that is empty or half
// set up.
void TQueryStatement::FreeLocal() {
    fPrepared = false;
    fQuery.reset();
    fParameters.clear();
    fParser.reset();
    fVerifier.reset();
    PlanLines.clear();
    fParameterBlobs.clear();
}

void TQueryStatement::Reset() {
    if (GetIsRemote()) {
        // FreeStatement is given the statement and not the handle, so the handle is zeroed only
        // after the call. The zero then keeps a second Reset, such as the destructor's, from
        // freeing it twice.
        if (fRemoteHandle != 0) RemoteStatements().FreeStatement(*this);
        fRemoteHandle = 0;
        fRemoteResult = nullptr;
    }
    FreeLocal();
}

TDataSession& TQueryStatement::GetDataSession() const {
    return Database().Session();
}

AnsiString TQueryStatement::GetProperDataDirectoryName() const {
    return Database().GetProperDataDirectoryName();
}

Word TQueryStatement::GetProgressPercent() const {
    return GetDataSession().GetProgressPercent();
}

bool TQueryStatement::GetIsRemote() const {
    return Database().GetIsRemote();
}

bool TQueryStatement::GetIsEncrypted() const {
    return GetDataSession().IsEncrypted();
}

bool TQueryStatement::GetConnected() const {
    return GetDataSession().Connected;
}

Int64 TQueryStatement::GetRemoteEngineVersion() const {
    return GetDataSession().RemoteEngineVersion;
}

// The limit is kept for later preparations and also passed to a query that already exists, so no
// new preparation is needed for the query to receive it.
void TQueryStatement::SetMaxNumOfRows(Integer rows) {
    if (rows == MaxRows) return;
    MaxRows = rows;
    if (fQuery) fQuery->MaxRows = rows;
}

// Line and column are passed as 0 because an execution error has no position in the text. Callers
// count on this not returning: they use the query or the checked pointer right after it.
void TQueryStatement::ExecuteError(const AnsiString& message) const {
    detail::RaiseExprError(VANTOR_SQLEXEC, GetProperDataDirectoryName(), "", message, 0, 0);
}

// --- Preparing -----------------------------------------------------------------------------------------

void TQueryStatement::SetupParser(const AnsiString& text, Integer firstLine, Integer firstColumn) {
    // The previous query, parser and parameters go first, so nothing from an earlier text mixes
    // with the new one.
    FreeLocal();
    fQuery = std::make_unique<TDataQuery>(this);
    fParser = std::make_unique<TExpressionParser>(this, this);
    fVerifier = std::make_unique<TExpressionVerifier>(this);
    fParser->ErrorCode = VANTOR_SQLPARSE;
    fParser->DatabaseName = GetProperDataDirectoryName();
    fParser->ErrorTableName = "";
    fParser->ContextName = "SQL statement";
    // Set before the first token is read, so the parser already knows which query it is working
    // for.
    fParser->CurrentQuery = static_cast<TExpQuery*>(fQuery.get());
    fParser->SetExpression(text, firstLine, firstColumn);
    // Reads the first token, so ParseQuery starts with a current token to look at.
    fParser->NextToken();
    fVerifier->ErrorCode = VANTOR_SQLPARSE;
    fVerifier->DatabaseName = GetProperDataDirectoryName();
    fVerifier->ErrorTableName = "";
    fVerifier->ContextName = "SQL statement";
    fParameters.clear();
    // Each text starts at depth zero, since ParseSubQuery counts nesting from here.
    fSubQueryDepth = 0;
}

// Parses without preparing. StatementKind comes from the parsed query and decides which settings
// apply: a select takes the caller's RequestLive and MaxRows, while other kinds get fixed values
// instead.
void TQueryStatement::ParseStatement(const AnsiString& text, Integer firstLine, Integer firstColumn) {
    SetupParser(text, firstLine, firstColumn);
    fQuery->ParseQuery(nullptr);
    StatementKind = fQuery->StatementKind;
    if (StatementKind == skSelect) {
        fQuery->RequestLive = RequestLive;
        fQuery->MaxRows = MaxRows;
    } else {
        fQuery->RequestLive = true;
        fQuery->MaxRows = -1;
    }
}

// Both branches fill the same public fields, so callers read StatementKind, ParameterCount and the
// rest without asking where the statement runs. fPrepared is set by the local branch alone; remote
// execution does not consult it.
void TQueryStatement::PrepareStatement(const AnsiString& text, Integer firstLine, Integer firstColumn) {
    if (GetIsRemote()) {
        // Forgotten before the request, so that if it fails GetResultTable does not return the
        // cursor of the previous text.
        fRemoteResult = nullptr;
        TRemotePrepareReply reply = RemoteStatements().PrepareStatement(*this, text, firstLine, firstColumn);
        StatementKind = reply.StatementKind;
        ResultIsLive = reply.ResultIsLive;
        SharedResult = reply.SharedResult;
        SingleStar = reply.SingleStar;
        ParameterCount = reply.ParameterCount;
        TableName = reply.TableName;
        return;
    }
    // A preparation that fails or is refused leaves the statement unprepared: what it had set up is
    // half made, and running it would run past its checks.
    try {
        ParseStatement(text, firstLine, firstColumn);
        fQuery->PrepareQuery();
    } catch (...) {
        FreeLocal();
        // The public fields are cleared too, otherwise they would still describe the previously
        // prepared text. The bare throw then passes the original exception on.
        StatementKind = 0;
        ResultIsLive = SharedResult = SingleStar = false;
        ParameterCount = 0;
        TableName.clear();
        throw;
    }
    // Set after both parsing and preparing have succeeded; ExecuteStatement and SaveResultToTable
    // test it before they use the query.
    fPrepared = true;
    ResultIsLive = fQuery->LiveResult;
    SharedResult = fQuery->SharedResultCursor;
    SingleStar = fQuery->SingleStar;
    ParameterCount = Integer(fParameters.size());
    TableName.clear();
    // The range tests rely on the order of the kind constants: a kind inserted between skInsert
    // and skDelete, or between skCreateTable and skDropIndex, would be treated like its
    // neighbours. For other kinds TableName stays empty.
    if (StatementKind >= skInsert && StatementKind <= skDelete) {
        if (TSourceTable* master = fQuery->GetMasterSourceTable()) TableName = master->TableName;
    } else if (StatementKind >= skCreateTable && StatementKind <= skDropIndex) {
        TableName = fQuery->TargetTableName;
    }
}

// The cast is unchecked, so outerQuery must be a TDataQuery. The new query is marked as a
// sub-select before it is added to the outer one.
TExpQuery* TQueryStatement::CreateSubQuery(TExpQuery* outerQuery) {
    auto* outer = static_cast<TDataQuery*>(outerQuery);
    auto* sub = new TDataQuery(this);
    sub->SubSelectType = stSubSelect;
    outer->AddSubQuery(sub);
    return sub;
}

// Parses a sub-query with the statement's depth count raised for the duration. With a limit of N,
// the Nth level passes because the count is still N - 1, and the next is refused. Sub-queries side
// by side do not add up, as each one lowers the count when it ends.
void TQueryStatement::ParseSubQuery(TExpQuery* subQuery, TExpQuery* outerQuery, TExpressionParser& parser) {
    // A server parses the texts of its clients: sub-selects nested without bound would exhaust the stack.
    if (fSubQueryDepth >= MaxParseDepth)
        detail::RaiseExprError(parser.ErrorCode, parser.DatabaseName, parser.ErrorTableName,
                               "Sub-queries nested too deeply in " + parser.ContextName, parser.Line(),
                               parser.GetCurColumn());
    ++fSubQueryDepth;
    // The destructor lowers the count even when parsing raises. The limit check stands before the
    // increment, so a refusal leaves the count as it was.
    struct TDepth {
        Integer& Depth;
        ~TDepth() { --Depth; }
    } depth{fSubQueryDepth};
    static_cast<TDataQuery*>(subQuery)->ParseQuery(static_cast<TDataQuery*>(outerQuery));
}

// --- Parameters
// ----------------------------------------------------------------------------------------------

Cardinal TQueryStatement::AddParameterBlob(const Byte* bytes, Integer length) {
    if (length < 0 || (length > 0 && !bytes)) ExecuteError("Invalid BLOB parameter value");
    fParameterBlobs.emplace_back(bytes, bytes + length);
    return Cardinal(fParameterBlobs.size());
}

// Turns a handle back into its BLOB, or null for 0 and for numbers not handed out. The pointer
// refers into the statement's own list and must not be kept beyond ClearParameterBlobs.
const std::vector<Byte>* TQueryStatement::ParameterBlob(Cardinal handle) const {
    if (handle == 0 || handle > fParameterBlobs.size()) return nullptr;
    return &fParameterBlobs[handle - 1];
}

void TQueryStatement::ClearParameterBlobs() {
    fParameterBlobs.clear();
}

// Copies the values of a parameter record into the tokens that the parsed text left in
// fParameters, matched by position. Each field begins with a presence byte at its offset, zero
// meaning null, and the value follows. Offsets, sizes and types are checked before use, because
// the record and its definitions come from the caller.
void TQueryStatement::SetStatementParameters(Integer parameterCount,
                                             const TFieldDefinition* parameterDefinitions,
                                             Integer parameterRecordSize, const Byte* parameterRecord) {
    // The smaller count wins: surplus definitions are ignored, and tokens without a definition are
    // left untouched.
    Integer count = std::min<Integer>(parameterCount, Integer(fParameters.size()));
    if (count <= 0) return;
    if (!parameterDefinitions || !parameterRecord || parameterRecordSize <= 0)
        ExecuteError("Invalid parameter record");
    // The sums are done in 64 bits so that a huge offset cannot wrap round and pass. In a record
    // of 10 bytes, 8 bytes at 2 end exactly at 10 and fit, while 8 bytes at 3 would end at 11 and
    // do not.
    auto fits = [&](Int64 at, Int64 length) {
        return at >= 0 && length >= 0 && at + length <= parameterRecordSize;
    };
    for (Integer i = 0; i < count; ++i) {
        const TFieldDefinition& definition = parameterDefinitions[i];
        TExpToken* token = fParameters[size_t(i)];
        Integer offset = definition.Offset;
        // The parameter's number, for a message only.
        auto fail = [this, i](const char* what) { ExecuteError(AnsiString(what) + " of parameter " + IntToStr(i + 1)); };
        if (!IsKnownDataType(definition.DataType) ||
            !IsKnownSubType(definition.DataType, definition.SubType) || definition.DataType == ntUnknown)
            fail("Invalid data type");
        // The presence byte must itself lie inside the record before it is read.
        if (!fits(offset, 1)) fail("Invalid offset");
        bool present = parameterRecord[offset] != 0;
        token->DataType = definition.DataType;
        token->SubType = definition.SubType;
        token->Decimals = 0;
        token->IsNull = !present;
        if (definition.DataType == ntBlob) {
            // A BLOB field holds no data of its own: after the presence byte come a 4-byte length
            // and a 4-byte handle.
            if (!fits(Int64(offset) + 1, 8)) fail("Invalid offset");
            Cardinal length, handle;
            // Copied bytewise because the field may start at an address that is not aligned for a
            // Cardinal.
            std::memcpy(&length, parameterRecord + offset + 1, 4);
            std::memcpy(&handle, parameterRecord + offset + 5, 4);
            bool memo = definition.SubType == sbMemo;
            // A null BLOB is settled before its handle is looked up, so the handle may hold
            // anything. A memo still counts its terminator, giving size 1 where other BLOBs have
            // 0.
            if (!present) {
                token->EnsureCapacity(1);
                token->Value()[0] = 0;
                token->DataSize = memo ? 1 : 0;
                continue;
            }
            const std::vector<Byte>* bytes = ParameterBlob(handle);
            if (!bytes) fail("Invalid BLOB handle");
            // The length may be smaller than the stored BLOB, in which case its beginning is used,
            // but never larger, as the copy would read past its end.
            if (length > bytes->size()) fail("Invalid BLOB length");
            token->EnsureCapacity(Integer(length) + 1);
            if (length > 0) std::memcpy(token->Value(), bytes->data(), length);
            token->Value()[length] = 0;
            // A terminator is written in either case but counted for memos alone: 5 bytes need a
            // capacity of 6 and give a DataSize of 6 for a memo and 5 otherwise.
            token->DataSize = Integer(length) + (memo ? 1 : 0);
            continue;
        }
        Integer size = definition.DataSize;
        Integer largest = definition.DataType == ntBCD ? 34 : 513;
        // The size sets both the capacity and the length of the copy, so it is bounded before
        // either.
        if (size <= 0 || size > largest) fail("Invalid size");
        // The value starts after the presence byte: at offset 10 with size 4 it fills bytes 11 to
        // 14, so the record needs at least 15 bytes.
        if (!fits(Int64(offset) + 1, size)) fail("Invalid offset");
        token->EnsureCapacity(size + 1);
        std::memcpy(token->Value(), parameterRecord + offset + 1, size_t(size));
        token->Value()[size] = 0;
        token->DataSize = size;
        token->Decimals = definition.DataDecimals;
        if (definition.DataType == ntString) {
            // The size of a string includes its terminator, so the last byte is forced to zero:
            // size 21 leaves room for 20 characters. A null string is made empty as well.
            token->Value()[size - 1] = 0;
            if (!present) token->Value()[0] = 0;
        }
    }
}

// --- Executing
// ------------------------------------------------------------------------------------------------

bool TQueryStatement::ExecuteStatement(TDataCursor*& resultCursor, Integer parameterCount,
                                       const TFieldDefinition* parameterDefinitions,
                                       Integer parameterRecordSize, const Byte* parameterRecord,
                                       bool generatePlan, AnsiString* planText, bool progressWanted,
                                       bool dataLostWanted, bool logWanted) {
    // The outputs are cleared first, so a caller that catches an error finds no cursor or plan
    // from an earlier run.
    resultCursor = nullptr;
    if (planText) planText->clear();
    if (GetIsRemote()) {
        TRemoteExecuteReply reply = RemoteStatements().ExecuteStatement(
            *this, parameterCount, parameterDefinitions, parameterRecordSize, parameterRecord, generatePlan,
            progressWanted, dataLostWanted, logWanted);
        ExecutionTime = reply.ExecutionTime;
        RowsAffected = reply.RowsAffected;
        if (planText && generatePlan) *planText = reply.PlanText;
        if (StatementKind == skSelect) {
            fRemoteResult = reply.ResultCursor;
            resultCursor = fRemoteResult;
        }
        // The local database object follows the server's transaction state.
        TDataDirectory& database = Database();
        // Each branch also looks at the local state, so a transaction is not started twice, nor
        // ended when none is open here.
        if (StatementKind == skStartTransaction && !database.InTransaction())
            database.StartTransaction(true, reply.TransactionTables);
        else if (StatementKind == skRollback && database.InTransaction())
            database.RollbackTransaction(true);
        else if (StatementKind == skCommit && database.InTransaction())
            database.CommitTransaction(false, true, true);
        return true;
    }
    // A query can exist without being prepared, so both are tested.
    if (!fQuery || !fPrepared) ExecuteError("The statement has not been prepared");
    (void)progressWanted;
    (void)dataLostWanted;
    (void)logWanted;
    GeneratePlan = generatePlan;
    // Each execution has a plan of its own.
    PlanLines.clear();
    // Releases the BLOBs on every way out from here, including an error while parameters are set.
    // Handles therefore last for one local execution and must be added again for the next.
    struct TBlobs {
        TQueryStatement& Statement;
        ~TBlobs() { Statement.ClearParameterBlobs(); }
    } blobs{*this};
    // Without parameters in the text the caller's record is not looked at, so null pointers are
    // accepted then.
    if (ParameterCount > 0)
        SetStatementParameters(parameterCount, parameterDefinitions, parameterRecordSize, parameterRecord);
    bool completed = fQuery->ExecuteQuery(resultCursor);
    ExecutionTime = fQuery->ExecutionTime;
    RowsAffected = fQuery->RowsAffected;
    // PlanLines was emptied before the run, so the text holds the lines of this execution alone.
    if (planText && generatePlan)
        for (const AnsiString& line : PlanLines)
            *planText += line + "\r\n";
    return completed;
}

void TQueryStatement::SaveResultToTable(const AnsiString& databaseName, const AnsiString& tableName,
                                        bool progressWanted) {
    if (GetIsRemote()) {
        RemoteStatements().SaveResultToTable(*this, databaseName, tableName, progressWanted);
        return;
    }
    if (!fQuery || !fPrepared) ExecuteError("The statement has not been prepared");
    fQuery->SaveResultToTable(databaseName, tableName, progressWanted);
}

// Gives the cursor of the last result, or null when there is none, for instance before a query
// exists.
TDataCursor* TQueryStatement::GetResultTable() const {
    if (GetIsRemote()) return fRemoteResult;
    return fQuery ? fQuery->ResultCursor : nullptr;
}

// --- Callbacks
// ------------------------------------------------------------------------------------------------

void TQueryStatement::SetAbortProgressCallback(void* userData, TAbortProgressCallback callback) {
    fAbortProgress = {std::move(callback), userData};
}

void TQueryStatement::SetProgressCallback(void* userData, TStatementProgressCallback callback) {
    fProgress = {std::move(callback), userData};
}

void TQueryStatement::SetSteppedProgressCallback(void* userData, TStatementSteppedProgressCallback callback) {
    fSteppedProgress = {std::move(callback), userData};
}

void TQueryStatement::SetDataLostCallback(void* userData, TStatementDataLostCallback callback) {
    fDataLost = {std::move(callback), userData};
}

void TQueryStatement::SetLogCallback(void* userData, TStatementLogCallback callback) {
    fLog = {std::move(callback), userData};
}

// Gives one user data pointer to all callbacks that are set. Those without a function keep what
// they had.
void TQueryStatement::CheckCallbacks(void* userData) {
    if (fAbortProgress.Function) fAbortProgress.UserData = userData;
    if (fProgress.Function) fProgress.UserData = userData;
    if (fSteppedProgress.Function) fSteppedProgress.UserData = userData;
    if (fDataLost.Function) fDataLost.UserData = userData;
    if (fLog.Function) fLog.UserData = userData;
}

// Without a callback abort is left as it came, so the caller must give it a value beforehand.
void TQueryStatement::DoAbortProgress(Word percentDone, bool& abort) {
    if (fAbortProgress.Function) fAbortProgress.Function(fAbortProgress.UserData, percentDone, abort);
}

void TQueryStatement::DoProgress(Word percentDone) {
    if (fProgress.Function) fProgress.Function(fProgress.UserData, percentDone);
}

void TQueryStatement::DoSteppedProgress(const AnsiString& step, Word percentDone) {
    if (fSteppedProgress.Function) fSteppedProgress.Function(fSteppedProgress.UserData, step, percentDone);
}

// The two answers are likewise untouched when no callback is set, so the values passed in act as
// the default decision.
void TQueryStatement::DoDataLost(Byte cause, const AnsiString& contextInfo, bool& continueWork,
                                 bool& stopAsking) {
    if (fDataLost.Function)
        fDataLost.Function(fDataLost.UserData, cause, contextInfo, continueWork, stopAsking);
}

void TQueryStatement::DoLog(const AnsiString& message) {
    if (fLog.Function) fLog.Function(fLog.UserData, message);
}
