// The data port's statement requests: a client makes a statement on one of its databases, prepares it
// with SQL text, executes it with its parameter list and frees it. The statement lives in its database,
// so closing the database or removing the session frees it too.

#include <algorithm>
#include <cstring>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/field_mapping.h"
#include "engine/expr/exp_token.h"
#include "engine/cursor/remote_requests.h"
#include "engine/remote/param_wire.h"
#include "engine/server/data_server.h"
#include "engine/server/server_config.h"
#include "engine/server/server_thread.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"

// Serves the requests that create, prepare, execute, save and free SQL statements, each run inside
// Serve, which takes the work as a lambda. The session's handle table ties them together: creating
// files a statement there, and later requests find it again by the number the client sends.
// Preparing comes before executing, because for a SELECT it opens the result cursor and registers
// its handle, and executing accepts that same cursor only. Request fields are read strictly in
// wire order, with some present only from certain client versions. Callbacks that report to the
// client are attached for one execute or save and removed when it ends.
TQueryStatement& TServerThread::UnpackStatement(TServerSession& session) {
    // The kind is part of the lookup, and the cast below relies on it: the entry's object is an
    // untyped pointer, so a handle of another kind must not get through.
    const THandleEntry* entry = session.Handles.Find(Request().UnpackCardinal(), THandleKind::Statement);
    if (!entry)
        RaiseInvalidRequest();
    return *static_cast<TQueryStatement*>(entry->Object);
}

void TServerThread::DoCreateStatement(TServerSession& session) {
    Serve([&] {
        TDataDirectory& database = UnpackDatabase(session);
        // The smart pointer owns the statement until the handle table has accepted it, so a
        // refused handle or an exception frees it here.
        auto statement = std::make_unique<TQueryStatement>(database);
        Cardinal handle = session.Handles.Add({THandleKind::Statement, statement.get(), &database, nullptr, 0},
                                              std::size_t(fServer->Limits.MaxHandlesPerSession));
        // Zero means that no handle was given, so it can never serve as a real handle number.
        if (handle == 0)
            RaiseInvalidRequest();
        // From here on the handle entry holds the statement, and DoFreeStatement deletes it.
        // Releasing before the check above would leak it on refusal.
        statement.release();
        BeginReply();
        fCodec.PackCardinal(handle);
    });
}

void TServerThread::DoPrepareStatement(TServerSession& session) {
    // Declared outside the lambda because Serve takes it as a separate argument; the lambda fills
    // it once the text has been read. A request refused before that leaves it empty.
    AnsiString logged;
    Serve(
        [&] {
            TQueryStatement& statement = UnpackStatement(session);
            TFieldReader& request = Request();
            Cardinal length = request.UnpackCardinal();
            // The text is read from its own field: a length beyond that field would read past the frame.
            Integer fieldLength = 0;
            const Byte* bytes = request.UnpackView(fieldLength);
            // With a field of 20 bytes, a length of 12 takes the first 12 and a length of 25 is
            // refused. A missing view is refused even for length 0.
            if (!bytes || length > Cardinal(fieldLength))
                RaiseInvalidRequest();
            AnsiString text(reinterpret_cast<const char*>(bytes), length);
            // The result of the last prepare goes with it, also when this one fails.
            DropStatementResult(session, statement);
            // Only the first 255 bytes are kept for the log; the whole text still goes to the
            // prepare.
            logged = text.substr(0, 255);
            // The live flag and the row limit must be on the statement before PrepareStatement,
            // since a SELECT's result is already open when that call returns.
            statement.RequestLive = request.UnpackBool();
            Cardinal maxRows = request.UnpackCardinal();
            // The all-ones value becomes -1; other values pass through, so 500 stays 500.
            statement.MaxRows = maxRows == 0xFFFFFFFFu ? -1 : Integer(maxRows);
            Integer line = 1;
            Integer column = 1;
            if (ClientVersion() >= 40900) {
                line = Integer(request.UnpackCardinal());
                column = Integer(request.UnpackCardinal());
            }
            statement.PrepareStatement(text, line, column);
            BeginReply();
            fCodec.PackByte(statement.StatementKind);
            fCodec.PackBool(statement.ResultIsLive);
            fCodec.PackBool(statement.SharedResult);
            fCodec.PackBool(statement.SingleStar);
            // The comparison is strict, unlike the other version checks here: a client of exactly
            // 40300 gets no parameter count.
            if (ClientVersion() > 40300)
                fCodec.PackCardinal(Cardinal(statement.ParameterCount));
            // The reply's tail depends on the kind packed above: a SELECT is followed by its
            // result set, anything else by a table name alone.
            if (statement.StatementKind == skSelect)
                PackStatementResult(session, statement);
            else
                fCodec.PackText(statement.TableName);
        },
        logged);
}

void TServerThread::DoExecuteStatement(TServerSession& session) {
    Serve([&] {
        TQueryStatement& statement = UnpackStatement(session);
        TFieldReader& request = Request();
        TParamRecord params;
        UnpackParams(request, params);
        // BLOB values reach the statement by its own handles.
        for (Integer i = 0; i < params.Count(); ++i) {
            // Null BLOBs are left alone, so their place in the record stays as the client sent it.
            if (params.Definitions[std::size_t(i)].DataType != ntBlob || !params.HasValue(i))
                continue;
            AnsiString value;
            if (!params.BlobValue(i, value))
                RaiseBadMessage();
            Cardinal handle = statement.AddParameterBlob(reinterpret_cast<const Byte*>(value.data()),
                                                         Integer(value.size()));
            // The record carries the BLOB's handle in place of its data. For a field at offset 10
            // the four bytes 15 to 18 are overwritten; this must happen before the record is
            // passed to ExecuteStatement.
            std::memcpy(params.Record.data() + params.Definitions[std::size_t(i)].Offset + 5, &handle, 4);
        }
        // The version test comes first so that nothing is read for older clients. Swapping the
        // operands would take their progress flag for the plan flag and shift every flag after it.
        bool plan = ClientVersion() >= 41100 && request.UnpackBool();
        bool progress = request.UnpackBool();
        bool dataLost = request.UnpackBool();
        bool log = request.UnpackBool();
        SetStatementCallbacks(statement, progress, dataLost, log);
        // The callbacks capture this connection's thread, while the statement lives on after the
        // request. The destructor clears them on normal return and on an exception alike.
        struct TClear {
            TServerThread& Thread;
            TQueryStatement& Statement;
            ~TClear() { Thread.SetStatementCallbacks(Statement, false, false, false); }
        } clear{*this, statement};
        TDataCursor* result = nullptr;
        AnsiString planText;
        statement.ExecuteStatement(result, params.Count(), params.Definitions.data(), Integer(params.Record.size()),
                                   params.Record.data(), plan, &planText, progress, dataLost, log);
        BeginReply();
        fCodec.PackDouble(statement.ExecutionTime);
        fCodec.PackCardinal(Cardinal(statement.RowsAffected));
        // The plan is packed only when asked for, as a length and then the bytes, so the client
        // must remember whether it asked.
        if (plan) {
            fCodec.PackCardinal(Cardinal(planText.size()));
            fCodec.Pack(planText.data(), Integer(planText.size()));
        }
        if (statement.StatementKind == skSelect) {
            TDataCursor* own = statement.GetResultTable();
            Cardinal handle = own ? session.Handles.HandleOf(THandleKind::Cursor, own) : 0;
            // The client already holds the cursor handle from the prepare reply, so none is sent
            // here. The execution must therefore have used that very cursor, still registered in
            // this session; a closed or different one is refused.
            if (!own || handle == 0 || own != result)
                RaiseInvalidRequest();
            GrantResultRights(session, *own);
            // The client takes the result's position from this reply: both stand in step.
            own->SetInStep(true);
            PackCursorInfo(*own);
        }
        // A client of 40600 or later always gets a count here, 0 when the statement has no table
        // list, so its reading of the reply stays in step.
        if (statement.StatementKind == skStartTransaction && ClientVersion() >= 40600) {
            std::vector<AnsiString> tables;
            if (statement.Query() && statement.Query()->TransactionTables)
                tables = *statement.Query()->TransactionTables;
            fCodec.PackCardinal(Cardinal(tables.size()));
            for (const AnsiString& table : tables)
                fCodec.PackText(table);
        }
    });
}

void TServerThread::DoFreeStatement(TServerSession& session) {
    Serve([&] {
        // The handle number is kept, instead of going through UnpackStatement, because Remove
        // needs it below.
        Cardinal handle = Request().UnpackCardinal();
        const THandleEntry* entry = session.Handles.Find(handle, THandleKind::Statement);
        if (!entry)
            RaiseInvalidRequest();
        auto* statement = static_cast<TQueryStatement*>(entry->Object);
        // The result goes first, as it is reached through the statement; then the handle, so that
        // no entry points to a deleted object.
        DropStatementResult(session, *statement);
        session.Handles.Remove(handle);
        delete statement;
        BeginReply();
    });
}

void TServerThread::DoSaveResult(TServerSession& session) {
    Serve([&] {
        TQueryStatement& statement = UnpackStatement(session);
        TFieldReader& request = Request();
        AnsiString databaseName = request.UnpackText();
        AnsiString tableName = request.UnpackText();
        bool progress = request.UnpackBool();
        CheckRight(session, statement.Database(), drCreate);
        CheckTableName(statement.Database(), tableName);
        // The last argument marks a save: progress then uses the plain callback whatever the
        // statement's kind, where a SELECT would otherwise get the one that can abort.
        SetStatementCallbacks(statement, progress, false, false, true);
        struct TClear {
            TServerThread& Thread;
            TQueryStatement& Statement;
            ~TClear() { Thread.SetStatementCallbacks(Statement, false, false, false); }
        } clear{*this, statement};
        // The destination database is one of the server's, by name, with the user's rights on it.
        statement.SaveResultToTable(databaseName, tableName, progress);
        BeginReply();
    });
}

// --- Results of a SELECT -------------------------------------------------------------------------------

void TServerThread::GrantResultRights(TServerSession& session, TDataCursor& result) {
    TDataDirectory& database = result.Database();
    // A result that is not live lies in the session's temporary folder, whose database carries no name;
    // should that folder be a configured database's, the database keeps its user's rights.
    bool named = !Trim(database.Name()).empty() && !SameText(Trim(database.Name()), "Memory");
    // Names are trimmed and compared without regard to case. Rights are set anew at each prepare
    // and each execute of a SELECT, so a configuration change shows at the next one.
    if (named)
        database.Rights = fServer->Configuration().GetDatabaseRights(session.UserName, database.Name());
    else
        database.Rights = TConfiguration::GetAdminRights();
}

void TServerThread::DropStatementResult(TServerSession& session, TQueryStatement& statement) {
    TDataCursor* result = statement.GetResultTable();
    if (!result)
        return;
    // A prepared statement may still point to a result that the session no longer lists; such a
    // cursor is left alone.
    if (session.Handles.IsStatementResult(result))
        session.Handles.RemoveCursor(result);
}

// Appends to a reply the caller has already begun. The statement must have been prepared as a
// SELECT, with its result open.
void TServerThread::PackStatementResult(TServerSession& session, TQueryStatement& statement) {
    TDataCursor* result = statement.GetResultTable();
    if (!result || !result->Active())
        RaiseInvalidRequest();
    GrantResultRights(session, *result);
    TDataDirectory& database = result->Database();
    // The cursor is filed under the statement's database, not its own, which for a result that is
    // not live is a temporary one. The flag marks it as a statement's result for
    // DropStatementResult.
    Cardinal handle = session.Handles.Add({THandleKind::Cursor, result, &statement.Database(), nullptr,
                                           StatementResultCursor},
                                          std::size_t(fServer->Limits.MaxHandlesPerSession));
    if (handle == 0)
        RaiseInvalidRequest();
    bool live = statement.ResultIsLive;
    if (live) {
        fCodec.PackText(database.Name());
        if (ClientVersion() >= 42400) {
            // A database the session already has open keeps its handle, so the client sees one
            // number for it; a new one is added only when none is found.
            Cardinal databaseHandle = session.Handles.HandleOf(THandleKind::Database, &database);
            if (databaseHandle == 0)
                databaseHandle = session.Handles.Add({THandleKind::Database, &database, &database, nullptr, 0},
                                                     std::size_t(fServer->Limits.MaxHandlesPerSession));
            fCodec.PackCardinal(databaseHandle);
        }
    }
    // The result-set information.
    fCodec.PackCardinal(handle);
    fCodec.PackText(result->TableName());
    fCodec.PackBool(result->Exclusive);
    fCodec.PackBool(result->Temporary);
    fCodec.PackBool(result->LiveResult);
    fCodec.PackBool(result->SourceCursor);
    // The table's information, unless another cursor of the session brought it to the client already.
    Integer index = 0;
    // The lookup fills the index that the next operand uses, so the order matters. A use count of
    // 1 means this result is the table's only user; with 2, another cursor has it open and the
    // table's information is skipped.
    bool first = !live || result->LiveResult != result->SourceCursor ||
                 (database.FindDataTable(result->TableName(), index) && database.Table(index)->ClientUseCount() == 1);
    if (first)
        PackTableInfo(session, *result, !live);
    PackCursorInfo(*result);
    fCodec.PackByte(result->IndexPos());
    // The field list follows only for a live result that is not a single star; the client decides
    // by the same flags whether to read on.
    if (!live || statement.SingleStar)
        return;
    // The result's own fields: computed ones with their expressions.
    bool older = ClientVersion() <= 40500;
    fCodec.PackWord(Word(result->FieldCount()));
    for (Integer position = 1; position <= result->FieldCount(); ++position) {
        TFieldDefinition field = result->GetFieldDefinitionByPos(position);
        // The expression is taken out before the pointer is cleared. Only this local copy is
        // cleared, because the definition is sent as raw bytes and a server address means nothing
        // to the client.
        TExpToken* expression = field.Calculated ? field_mapping::Expression(field) : nullptr;
        field_mapping::SetExpression(field, nullptr);
        fCodec.Pack(&field, FieldDefinitionSize);
        if (!field.Calculated)
            continue;
        std::vector<Byte> packed;
        PackExpressionTokens(expression, packed, older);
        // Only calculated fields carry this length and token block, so the reader must check each
        // definition's flag before expecting one.
        fCodec.PackCardinal(Cardinal(packed.size()));
        fCodec.Pack(packed.data(), Integer(packed.size()));
    }
}

// --- Callbacks of a running statement ----------------------------------------------------------------------

void TServerThread::SetStatementCallbacks(TQueryStatement& statement, bool progress, bool dataLost, bool log,
                                          bool saving) {
    Byte kind = statement.StatementKind;
    // These ranges depend on the order of the kind constants: inserting or moving one changes
    // which statements report progress. The kind is set by the prepare, so callbacks must be
    // chosen after it.
    bool abortProgress = progress && !saving && kind >= skSelect && kind <= skDelete;
    bool plainProgress = progress && (kind == skAlterTable || kind == skCreateIndex ||
                                      (kind >= skOptimizeTable && kind <= skImportTable) || saving);
    bool stepped = progress && kind >= skVerifyTable && kind <= skUpgradeTable;
    bool asking = dataLost && (kind == skAlterTable || kind == skCreateIndex);
    bool logging = log && kind >= skVerifyTable && kind <= skUpgradeTable;
    // Each setter below is called every time, with an empty callback when its condition is off.
    // That is why a call with all flags false clears whatever an earlier call set.
    statement.SetAbortProgressCallback(this, abortProgress ? TAbortProgressCallback([this](void*, Word percent, bool& abort) {
        AbortProgressCallback(percent, abort);
    }) : TAbortProgressCallback());
    statement.SetProgressCallback(this, plainProgress ? TStatementProgressCallback([this](void*, Word percent) {
        ProgressCallback(percent);
    }) : TStatementProgressCallback());
    statement.SetSteppedProgressCallback(
        this, stepped ? TStatementSteppedProgressCallback([this](void*, const AnsiString& step, Word percent) {
            SteppedProgressCallback(step, percent);
        }) : TStatementSteppedProgressCallback());
    statement.SetDataLostCallback(
        this, asking ? TStatementDataLostCallback([this](void*, Byte cause, const AnsiString& context, bool& continueWork,
                                                         bool& stopAsking) {
            // The two answers are both bool references, so swapping them would still compile. The
            // cursor's own data-lost callback receives them in the opposite order.
            DataLostCallback(cause, context, continueWork, stopAsking);
        }) : TStatementDataLostCallback());
    statement.SetLogCallback(this, logging ? TStatementLogCallback([this](void*, const AnsiString& text) {
        LogCallback(text);
    }) : TStatementLogCallback());
}
