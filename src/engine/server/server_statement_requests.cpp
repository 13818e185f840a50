// The data port's statement requests: a client makes a statement on one of its databases, prepares it
// with SQL text, executes it with its parameter list and frees it. The statement lives in its database,
// so closing the database or removing the session frees it too.

#include <algorithm>

#include "engine/cursor/data_directory.h"
#include "engine/cursor/remote_requests.h"
#include "engine/remote/param_wire.h"
#include "engine/server/data_server.h"
#include "engine/server/server_thread.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"

TQueryStatement& TServerThread::UnpackStatement(TServerSession& session) {
    const THandleEntry* entry = session.Handles.Find(Request().UnpackCardinal(), THandleKind::Statement);
    if (!entry)
        RaiseInvalidRequest();
    return *static_cast<TQueryStatement*>(entry->Object);
}

void TServerThread::DoCreateStatement(TServerSession& session) {
    Serve([&] {
        TDataDirectory& database = UnpackDatabase(session);
        auto statement = std::make_unique<TQueryStatement>(database);
        Cardinal handle = session.Handles.Add({THandleKind::Statement, statement.get(), &database, nullptr, 0},
                                              std::size_t(fServer->Limits.MaxHandlesPerSession));
        if (handle == 0)
            RaiseInvalidRequest();
        statement.release();
        BeginReply();
        fCodec.PackCardinal(handle);
    });
}

void TServerThread::DoPrepareStatement(TServerSession& session) {
    AnsiString logged;
    Serve(
        [&] {
            TQueryStatement& statement = UnpackStatement(session);
            TFieldReader& request = Request();
            Cardinal length = request.UnpackCardinal();
            // The text is read from its own field: a length beyond that field would read past the frame.
            Integer fieldLength = 0;
            const Byte* bytes = request.UnpackView(fieldLength);
            if (!bytes || length > Cardinal(fieldLength))
                RaiseInvalidRequest();
            AnsiString text(reinterpret_cast<const char*>(bytes), length);
            logged = text.substr(0, 255);
            statement.RequestLive = request.UnpackBool();
            Cardinal maxRows = request.UnpackCardinal();
            statement.MaxRows = maxRows == 0xFFFFFFFFu ? -1 : Integer(maxRows);
            Integer line = 1;
            Integer column = 1;
            if (ClientVersion() >= 40900) {
                line = Integer(request.UnpackCardinal());
                column = Integer(request.UnpackCardinal());
            }
            statement.PrepareStatement(text, line, column);
            if (statement.StatementKind == skSelect) {
                // A result cursor over the wire is not served yet; the statement stays unprepared.
                statement.Reset();
                fServer->Engine().RaiseError(VANTOR_REMOTEINVREQUEST, fServer->ServerName, session.UserName,
                                             statement.Database().Name());
            }
            BeginReply();
            fCodec.PackByte(statement.StatementKind);
            fCodec.PackBool(statement.ResultIsLive);
            fCodec.PackBool(statement.SharedResult);
            fCodec.PackBool(statement.SingleStar);
            if (ClientVersion() > 40300)
                fCodec.PackCardinal(Cardinal(statement.ParameterCount));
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
        bool plan = ClientVersion() >= 41100 && request.UnpackBool();
        // The progress, data-lost and log flags: no callback reaches the client yet, so the engine
        // decides without asking, as it does for a client that asked for none.
        request.UnpackBool();
        request.UnpackBool();
        request.UnpackBool();
        TDataCursor* result = nullptr;
        AnsiString planText;
        statement.ExecuteStatement(result, params.Count(), params.Definitions.data(), Integer(params.Record.size()),
                                   params.Record.data(), plan, &planText, false, false, false);
        BeginReply();
        fCodec.PackDouble(statement.ExecutionTime);
        fCodec.PackCardinal(Cardinal(statement.RowsAffected));
        if (plan) {
            fCodec.PackCardinal(Cardinal(planText.size()));
            fCodec.Pack(planText.data(), Integer(planText.size()));
        }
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
        Cardinal handle = Request().UnpackCardinal();
        const THandleEntry* entry = session.Handles.Find(handle, THandleKind::Statement);
        if (!entry)
            RaiseInvalidRequest();
        auto* statement = static_cast<TQueryStatement*>(entry->Object);
        session.Handles.Remove(handle);
        delete statement;
        BeginReply();
    });
}
