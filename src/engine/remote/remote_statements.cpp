// The forwarded half of SQL statements: a statement on a remote database holds only its handle on the
// server and sends create, prepare, execute and free as requests of its session. None of them is sent
// again after a reconnection (the server may have run it already).

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/cursor/remote_requests.h"
#include "engine/cursor/remote_result.h"
#include "engine/cursor/data_cursor.h"
#include "engine/remote/param_wire.h"
#include "engine/remote/remote_session.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_remote_seam.h"
#include "platform/rtl/sysutils.h"

namespace {

// Takes a view of the field's bytes and copies no more than both lengths allow: an announced
// length of 10 over a field of 6 bytes gives 6 characters. A null view gives an empty string.
AnsiString UnpackLongText(TFieldReader& reader, Cardinal length) {
    Integer fieldLength = 0;
    const Byte* bytes = reader.UnpackView(fieldLength);
    if (!bytes)
        return {};
    return AnsiString(reinterpret_cast<const char*>(bytes), std::min<std::size_t>(length, std::size_t(fieldLength)));
}

// The server's callbacks of a running statement, relayed to the statement's own routines; questions
// are answered with what the routines decided.
bool RelayCallback(TQueryStatement& statement, TRemoteLink& link, Word kind) {
    TFieldReader& reply = link.Reply();
    switch (kind) {
    case CallbackProgress:
        statement.DoProgress(reply.UnpackWord());
        return true;
    case CallbackAbortProgress: {
        Word percent = reply.UnpackWord();
        // The flag starts with the value the server sent, so a routine that leaves it alone
        // answers with that value. The answer is a single byte.
        bool abort = reply.UnpackBool();
        statement.DoAbortProgress(percent, abort);
        link.SendCallbackResponse({AnsiString(1, char(abort))});
        return true;
    }
    case CallbackSteppedProgress: {
        // The text is taken in a statement of its own because C++ does not fix the order in which
        // arguments are evaluated, and the percentage comes after the text in the reply.
        AnsiString step = reply.UnpackText();
        statement.DoSteppedProgress(step, reply.UnpackWord());
        return true;
    }
    case CallbackLog:
        statement.DoLog(reply.UnpackText());
        return true;
    case CallbackDataLost:
        // Here the link does the reading and answering itself; the lambda only hands both flags on
        // by reference for the statement to set.
        link.AnswerDataLost([&](Byte cause, const AnsiString& context, bool& continueWork, bool& stopAsking) {
            statement.DoDataLost(cause, context, continueWork, stopAsking);
        });
        return true;
    default:
        // A kind not listed is reported as not handled, with nothing of it unpacked.
        return false;
    }
}

// A request of the statement whose callbacks reach the statement; never sent again after a reconnection.
// With packNext, the request that it packs goes out right behind this one (TRemoteLink::ReceiveNext).
template <class F>
void StatementCall(TQueryStatement& statement, TRemoteLink& link, Word code, F&& pack,
                   const std::function<void()>& packNext = {}) {
    link.CheckForConnection(true);
    link.BeginPack(code);
    // The statement's handle is the first field of each request sent through here; pack adds the
    // fields behind it.
    link.PackCardinal(statement.RemoteHandle());
    pack();
    auto relay = [&](Word kind) { return RelayCallback(statement, link, kind); };
    if (packNext)
        link.SendReceiveWithNext(relay, packNext);
    else
        link.SendReceive(relay, TResend::Never);
    // This comes before any caller unpacks the reply, so an error from the server is not read as
    // result fields.
    link.CheckForException();
}

// Keeps, for each prepared SELECT, the client-side cursor of its result. Prepare makes the entry,
// execute refills the same cursor, and the next prepare or the freeing of the statement removes
// it.
class TWireStatements : public TRemoteStatements {
public:
    Cardinal CreateStatement(TDataDirectory& database) override {
        return database.Session().RunRemote([&](TRemoteLink& link) {
            // There is no statement to relay callbacks to yet, so this goes through the link
            // directly, with the database's handle instead of a statement's.
            link.Call(REQUEST_CREATESTMT, [&] { link.PackCardinal(database.ServerHandle()); }, TResend::Never);
            return link.Reply().UnpackCardinal();
        });
    }

    TRemotePrepareReply PrepareStatement(TQueryStatement& statement, const AnsiString& text, Integer firstLine,
                                         Integer firstColumn) override {
        TDataSession& session = statement.Database().Session();
        // The result of the last prepare goes first: the server lets its own go as it prepares again.
        FreeResult(statement);
        return session.RunRemote([&](TRemoteLink& link) {
            StatementCall(statement, link, REQUEST_PREPARESTMT, [&] {
                // The text travels as its byte length followed by the raw bytes, so the length
                // must go first.
                link.PackCardinal(Cardinal(text.size()));
                link.Pack(text.data(), Integer(text.size()));
                link.PackBool(statement.RequestLive);
                // Any negative limit is sent as the largest Cardinal, 4294967295, while 0 is sent
                // as 0 and 50 as 50.
                link.PackCardinal(statement.MaxRows < 0 ? 0xFFFFFFFFu : Cardinal(statement.MaxRows));
                // The position fields are packed only for servers from 40900 on; both ends must
                // agree on the field count, as nothing in the request marks a field as absent.
                if (session.RemoteEngineVersion >= 40900) {
                    link.PackCardinal(Cardinal(firstLine));
                    link.PackCardinal(Cardinal(firstColumn));
                }
            });
            TFieldReader& reply = link.Reply();
            TRemotePrepareReply result;
            // Each unpack moves the reader on, so these reads must keep the order of the fields in
            // the reply.
            result.StatementKind = reply.UnpackByte();
            result.ResultIsLive = reply.UnpackBool();
            result.SharedResult = reply.UnpackBool();
            result.SingleStar = reply.UnpackBool();
            // The comparison is strict: a server at 40300 sends no count and one at 40301 does.
            // Without it the reply structure keeps its initial count.
            if (session.RemoteEngineVersion > 40300)
                result.ParameterCount = Integer(reply.UnpackCardinal());
            // The rest of a SELECT's reply describes its result table and is consumed by
            // OpenResult; other kinds carry at most a table name.
            if (result.StatementKind == skSelect)
                OpenResult(statement, session, reply, result.ResultIsLive, result.SingleStar);
            else if (session.RemoteEngineVersion >= 40100)
                result.TableName = reply.UnpackText();
            return result;
        });
    }

    TRemoteExecuteReply ExecuteStatement(TQueryStatement& statement, Integer parameterCount,
                                         const TFieldDefinition* parameterDefinitions, Integer parameterRecordSize,
                                         const Byte* parameterRecord, bool generatePlan, bool progressWanted,
                                         bool dataLostWanted, bool logWanted) override {
        struct TBlobs {
            TQueryStatement& Statement;
            // Runs however the execution ends, by return or exception, so the parameter BLOBs
            // handed to the statement serve one execution only.
            ~TBlobs() { Statement.ClearParameterBlobs(); }
        } blobs{statement};
        TParamRecord params;
        if (parameterCount > 0 && parameterDefinitions) {
            if (parameterCount > MaxWireParams)
                statement.ExecuteError("Too many parameters");
            // Definitions and record are copied because the BLOB handles in the record are
            // rewritten below; the caller's own record stays unchanged.
            params.Definitions.assign(parameterDefinitions, parameterDefinitions + parameterCount);
            if (parameterRecord && parameterRecordSize > 0)
                params.Record.assign(parameterRecord, parameterRecord + parameterRecordSize);
            // BLOB values travel after their slots: the statement's copies become the list's own.
            for (Integer i = 0; i < parameterCount; ++i) {
                const TFieldDefinition& definition = params.Definitions[std::size_t(i)];
                if (definition.DataType != ntBlob)
                    continue;
                // Messages count parameters from 1, so index 0 is reported as parameter 1.
                AnsiString position = IntToStr(i + 1);
                // The slot must be known to be large enough and inside the record before a pointer
                // into it is formed.
                if (definition.DataSize < ParamBlobSlotSize || !params.SlotValid(i))
                    statement.ExecuteError("Invalid offset of parameter " + position);
                Byte* slot = params.Record.data() + definition.Offset;
                // A first byte of 0 marks a slot without a BLOB to send; its length and handle are
                // not looked at.
                if (slot[0] == 0)
                    continue;
                Cardinal length = 0;
                Cardinal handle = 0;
                // The slot holds the flag in byte 0, the length in bytes 1 to 4 and the handle in
                // bytes 5 to 8. Neither number is aligned, hence memcpy rather than a cast.
                std::memcpy(&length, slot + 1, 4);
                std::memcpy(&handle, slot + 5, 4);
                const std::vector<Byte>* bytes = statement.ParameterBlob(handle);
                if (!bytes)
                    statement.ExecuteError("Invalid BLOB handle of parameter " + position);
                // The length may be less than what the statement holds, in which case only the
                // leading bytes are sent: 100 of a stored 300, for example. More than is stored
                // would read past the end.
                if (length > bytes->size())
                    statement.ExecuteError("Invalid BLOB length of parameter " + position);
                Cardinal own = params.AddBlob(AnsiString(reinterpret_cast<const char*>(bytes->data()), length));
                // The statement's handle is replaced by the one the parameter list gave out, since
                // the list is what gets packed.
                std::memcpy(slot + 5, &own, 4);
            }
        }
        TDataSession& session = statement.Database().Session();
        // Remembered for the reply, which has plan fields only if a plan was both wanted and asked
        // for in the request.
        bool planSent = generatePlan && session.RemoteEngineVersion >= 41100;
        // A SELECT whose last result was read has its first records read in the same round trip; not
        // when the execution reports progress, whose questions would hold the read back.
        TDataCursor* ahead = statement.StatementKind == skSelect && !progressWanted ? ResultOf(statement) : nullptr;
        // With ahead null, no second request is packed and the execution is an ordinary round
        // trip.
        if (ahead && !WantsRemoteResultReadAhead(*ahead))
            ahead = nullptr;
        return session.RunRemote([&](TRemoteLink& link) {
            StatementCall(
                statement, link, REQUEST_EXECUTESTMT,
                [&] {
                    PackParams(link, params);
                    if (session.RemoteEngineVersion >= 41100)
                        link.PackBool(generatePlan);
                    link.PackBool(progressWanted);
                    link.PackBool(dataLostWanted);
                    link.PackBool(logWanted);
                },
                ahead ? std::function<void()>([&] { PackRemoteResultReadAhead(*ahead, link); })
                      : std::function<void()>());
            // The fields of this reply must all be unpacked before ReceiveNext below moves the
            // link on to the reply of the read.
            TFieldReader& reply = link.Reply();
            TRemoteExecuteReply result;
            result.ExecutionTime = reply.UnpackDouble();
            result.RowsAffected = Integer(reply.UnpackCardinal());
            if (planSent) {
                Cardinal length = reply.UnpackCardinal();
                result.PlanText = UnpackLongText(reply, length);
            }
            if (statement.StatementKind == skSelect) {
                // Looked up again instead of using ahead, which is also null when progress is
                // reported or no read-ahead is wanted. A SELECT without a result from its prepare
                // cannot take the reply.
                TDataCursor* cursor = ResultOf(statement);
                if (!cursor)
                    RaiseBadMessage();
                ResetRemoteResultTable(*cursor, reply);
                // The cursor is lent, not given: it still belongs to fResults and dies with the
                // next prepare or the freeing of the statement.
                result.ResultCursor = cursor;
            }
            if (statement.StatementKind == skStartTransaction && session.RemoteEngineVersion >= 40600) {
                Cardinal count = reply.UnpackCardinal();
                for (Cardinal i = 0; i < count; ++i)
                    result.TransactionTables.push_back(reply.UnpackText());
            }
            // The reply of the read behind the execution follows the execution's.
            if (ahead)
                AcceptRemoteResultReadAhead(*ahead, link, link.ReceiveNext());
            return result;
        });
    }

    void SaveResultToTable(TQueryStatement& statement, const AnsiString& databaseName, const AnsiString& tableName,
                           bool progressWanted) override {
        statement.Database().Session().RunRemote([&](TRemoteLink& link) {
            StatementCall(statement, link, REQUEST_SAVERESULT, [&] {
                link.PackText(databaseName);
                link.PackText(tableName);
                link.PackBool(progressWanted);
            });
        });
    }

    void FreeStatement(TQueryStatement& statement) noexcept override {
        // The local result goes first and in every case, even when the session is no longer
        // connected and no request can be sent.
        FreeResult(statement);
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

private:
    // The client's side of a SELECT's result: the cursor and the database object it lives in, which was
    // opened without asking the server and is closed the same way.
    struct TResult {
        std::unique_ptr<TDataCursor> Cursor;
        // Not owned by this structure: destroying a TResult leaves the database open, so whoever
        // drops one must close it, as FreeResult does.
        TDataDirectory* Database = nullptr;
    };

    void OpenResult(TQueryStatement& statement, TDataSession& session, TFieldReader& reply, bool live,
                    bool singleStar) {
        TDataDirectory* database = nullptr;
        if (live) {
            AnsiString name = reply.UnpackText();
            database = session.OpenDataDirectory(name, "", false, true);
            if (session.RemoteEngineVersion >= 42400) {
                Cardinal handle = reply.UnpackCardinal();
                // A database object that already has a server handle keeps it; the one from the
                // reply is still unpacked, to reach the fields behind it.
                if (database->ServerHandle() == 0)
                    database->SetServerHandle(handle);
            }
        } else {
            database = session.OpenDataDirectory("Remote_Query", "", false, true);
        }
        TResult result;
        result.Database = database;
        try {
            result.Cursor = CreateRemoteResultTable(*database, reply, live, live && !singleStar);
        } catch (...) {
            // The result is not in fResults yet, so FreeResult could not find this database and it
            // has to be closed here.
            session.CloseDataDirectory(database, true);
            throw;
        }
        std::lock_guard<std::mutex> lock(fMutex);
        fResults[&statement] = std::move(result);
    }

    TDataCursor* ResultOf(const TQueryStatement& statement) {
        // The lock covers the lookup only. The returned cursor is used without it, so the same
        // statement must not be prepared again or freed meanwhile.
        std::lock_guard<std::mutex> lock(fMutex);
        auto it = fResults.find(&statement);
        return it == fResults.end() ? nullptr : it->second.Cursor.get();
    }

    void FreeResult(TQueryStatement& statement) noexcept {
        TResult result;
        {
            std::lock_guard<std::mutex> lock(fMutex);
            auto it = fResults.find(&statement);
            if (it == fResults.end())
                return;
            // The entry is moved out under the lock and torn down after it, so closing a database
            // does not hold up other statements. A second call finds nothing and returns.
            result = std::move(it->second);
            fResults.erase(it);
        }
        try {
            // The session is fetched while the cursor still exists, and the cursor goes before the
            // database it lives in.
            TDataSession& session = result.Cursor->Session();
            result.Cursor.reset();
            session.CloseDataDirectory(result.Database, true);
        } catch (...) {
            // Nothing of the result is asked of the server.
        }
    }

    std::mutex fMutex;
    // Keyed by the statement's address, so an entry must be gone before its statement is: a later
    // one at the same address would find the old result.
    std::map<const TQueryStatement*, TResult> fResults;
};

} // namespace

void InstallWireStatements() {
    // Built on the first call and kept until the program ends, as the installed pointer refers to
    // it; further calls install the same object.
    static TWireStatements statements;
    InstallRemoteStatements(&statements);
}
