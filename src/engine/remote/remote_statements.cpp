// The forwarded half of SQL statements: a statement on a remote database holds only its handle on the
// server and sends create, prepare, execute and free as requests of its session. None of them is sent
// again after a reconnection (the server may have run it already).

#include <cstring>

#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/remote_requests.h"
#include "engine/remote/param_wire.h"
#include "engine/remote/remote_session.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_remote_seam.h"

namespace {

AnsiString UnpackLongText(TFieldReader& reader, Cardinal length) {
    Integer fieldLength = 0;
    const Byte* bytes = reader.UnpackView(fieldLength);
    if (!bytes)
        return {};
    return AnsiString(reinterpret_cast<const char*>(bytes), std::min<std::size_t>(length, std::size_t(fieldLength)));
}

class TWireStatements : public TRemoteStatements {
public:
    Cardinal CreateStatement(TDataDirectory& database) override {
        return database.Session().RunRemote([&](TRemoteLink& link) {
            link.Call(REQUEST_CREATESTMT, [&] { link.PackCardinal(database.ServerHandle()); }, TResend::Never);
            return link.Reply().UnpackCardinal();
        });
    }

    TRemotePrepareReply PrepareStatement(TQueryStatement& statement, const AnsiString& text, Integer firstLine,
                                         Integer firstColumn) override {
        TDataSession& session = statement.Database().Session();
        return session.RunRemote([&](TRemoteLink& link) {
            link.Call(
                REQUEST_PREPARESTMT,
                [&] {
                    link.PackCardinal(statement.RemoteHandle());
                    link.PackCardinal(Cardinal(text.size()));
                    link.Pack(text.data(), Integer(text.size()));
                    link.PackBool(statement.RequestLive);
                    link.PackCardinal(statement.MaxRows < 0 ? 0xFFFFFFFFu : Cardinal(statement.MaxRows));
                    if (session.RemoteEngineVersion >= 40900) {
                        link.PackCardinal(Cardinal(firstLine));
                        link.PackCardinal(Cardinal(firstColumn));
                    }
                },
                TResend::Never);
            TFieldReader& reply = link.Reply();
            TRemotePrepareReply result;
            result.StatementKind = reply.UnpackByte();
            result.ResultIsLive = reply.UnpackBool();
            result.SharedResult = reply.UnpackBool();
            result.SingleStar = reply.UnpackBool();
            if (session.RemoteEngineVersion > 40300)
                result.ParameterCount = Integer(reply.UnpackCardinal());
            if (session.RemoteEngineVersion >= 40100)
                result.TableName = reply.UnpackText();
            return result;
        });
    }

    TRemoteExecuteReply ExecuteStatement(TQueryStatement& statement, Integer parameterCount,
                                         const TFieldDefinition* parameterDefinitions, Integer parameterRecordSize,
                                         const Byte* parameterRecord, bool generatePlan, bool progressWanted,
                                         bool dataLostWanted, bool logWanted) override {
        TParamRecord params;
        if (parameterCount > 0 && parameterDefinitions) {
            params.Definitions.assign(parameterDefinitions, parameterDefinitions + parameterCount);
            for (const TFieldDefinition& definition : params.Definitions)
                if (definition.DataType == ntBlob)
                    statement.ExecuteError("BLOB parameters cannot be sent to a database server");
            if (parameterRecord && parameterRecordSize > 0)
                params.Record.assign(parameterRecord, parameterRecord + parameterRecordSize);
        }
        TDataSession& session = statement.Database().Session();
        bool planSent = generatePlan && session.RemoteEngineVersion >= 41100;
        return session.RunRemote([&](TRemoteLink& link) {
            link.Call(
                REQUEST_EXECUTESTMT,
                [&] {
                    link.PackCardinal(statement.RemoteHandle());
                    PackParams(link, params);
                    if (session.RemoteEngineVersion >= 41100)
                        link.PackBool(generatePlan);
                    link.PackBool(progressWanted);
                    link.PackBool(dataLostWanted);
                    link.PackBool(logWanted);
                },
                TResend::Never);
            TFieldReader& reply = link.Reply();
            TRemoteExecuteReply result;
            result.ExecutionTime = reply.UnpackDouble();
            result.RowsAffected = Integer(reply.UnpackCardinal());
            if (planSent) {
                Cardinal length = reply.UnpackCardinal();
                result.PlanText = UnpackLongText(reply, length);
            }
            if (statement.StatementKind == skStartTransaction && session.RemoteEngineVersion >= 40600) {
                Cardinal count = reply.UnpackCardinal();
                for (Cardinal i = 0; i < count; ++i)
                    result.TransactionTables.push_back(reply.UnpackText());
            }
            return result;
        });
    }

    void SaveResultToTable(TQueryStatement&, const AnsiString&, const AnsiString&, bool) override {
        TErrorContexts contexts;
        contexts.Code = VANTOR_REMOTEINVREQUEST;
        throw EVANTOREngineError(contexts);
    }

    void FreeStatement(TQueryStatement& statement) noexcept override {
        try {
            TDataSession& session = statement.Database().Session();
            if (!session.Connected)
                return;
            session.RunRemote([&](TRemoteLink& link) {
                link.Call(REQUEST_FREESTMT, [&] { link.PackCardinal(statement.RemoteHandle()); }, TResend::Never);
            });
        } catch (...) {
            // The server frees the statement with its database or session.
        }
    }
};

} // namespace

void InstallWireStatements() {
    static TWireStatements statements;
    InstallRemoteStatements(&statements);
}
