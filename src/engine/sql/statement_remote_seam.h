#pragma once
// The forwarded half of an SQL statement: on a session that works against a database server, the
// statement holds only its handle on the server and sends prepare, execute, save and free as requests
// (790 to 830), relaying the server's callbacks to its own while it waits. The remote client implements
// this interface and installs it; until then the built-in stand-in refuses every request with 11308.

#include <vector>

#include "engine/storage/record_format.h"
#include "platform/rtl/types.h"

class TDataCursor;
class TDataDirectory;
class TQueryStatement;

// What the server answers to a prepare.
struct TRemotePrepareReply {
    Byte StatementKind = 0;
    bool ResultIsLive = false;
    bool SharedResult = false;
    bool SingleStar = false;
    Integer ParameterCount = 0;
    // The table the statement names (empty for a SELECT, and from servers before 4.01).
    AnsiString TableName;
};

// What the server answers to an execution.
struct TRemoteExecuteReply {
    double ExecutionTime = 0;
    Integer RowsAffected = 0;
    AnsiString PlanText;
    // A SELECT's result cursor, kept by the forwarded half until the statement is freed.
    TDataCursor* ResultCursor = nullptr;
    // The tables a START TRANSACTION named, for the local transaction state.
    std::vector<AnsiString> TransactionTables;
};

class TRemoteStatements {
public:
    virtual ~TRemoteStatements() = default;
    // REQUEST_CREATESTMT: the statement's handle on the server.
    virtual Cardinal CreateStatement(TDataDirectory& database) = 0;
    // REQUEST_PREPARESTMT with the statement's request-live flag and maximum rows; for a SELECT the
    // remote result table is made again from the reply.
    virtual TRemotePrepareReply PrepareStatement(TQueryStatement& statement, const AnsiString& text,
                                                 Integer firstLine, Integer firstColumn) = 0;
    // REQUEST_EXECUTESTMT with the parameters (BLOB values read through the statement's parameter
    // handles); callbacks of kinds 2 to 6 reach the statement's Do... routines before the reply.
    virtual TRemoteExecuteReply ExecuteStatement(TQueryStatement& statement, Integer parameterCount,
                                                 const TFieldDefinition* parameterDefinitions,
                                                 Integer parameterRecordSize, const Byte* parameterRecord,
                                                 bool generatePlan, bool progressWanted, bool dataLostWanted,
                                                 bool logWanted) = 0;
    // REQUEST_SAVERESULT.
    virtual void SaveResultToTable(TQueryStatement& statement, const AnsiString& databaseName,
                                   const AnsiString& tableName, bool progressWanted) = 0;
    // REQUEST_FREESTMT and the remote result table; never raises, also when the server is gone.
    virtual void FreeStatement(TQueryStatement& statement) noexcept = 0;
};

// The installed forwarded half, or the stand-in that refuses.
TRemoteStatements& RemoteStatements();
void InstallRemoteStatements(TRemoteStatements* statements);
