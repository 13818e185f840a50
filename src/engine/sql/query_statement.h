#pragma once
// One SQL text prepared on a database: the one front through which a statement is prepared and
// executed. On a local session it owns the expression parser, the verifier, the parsed query and the
// "?" parameters and runs everything in the process; on a remote session it holds the statement's handle
// on the server and forwards the work (statement_remote_seam.h). It registers with its database for its
// lifetime.

#include <functional>
#include <memory>
#include <vector>

#include "engine/cursor/directory_statement.h"
#include "engine/expr/exp_token.h"
#include "engine/storage/record_format.h"
#include "platform/rtl/types.h"

class TDataCursor;
class TDataDirectory;
class TDataQuery;
class TDataSession;
class TExpressionParser;
class TExpressionVerifier;

enum TDataLossCause : Byte {
    dlUnknown = 0,
    dlKeyViolation = 1,
    dlValidityCheckFail = 2,
    dlFieldDeletion = 3,
    dlFieldConversion = 4,
};

// The statement's callbacks, each called with the user data given with it.
using TAbortProgressCallback = std::function<void(void* userData, Word percentDone, bool& abort)>;
using TStatementProgressCallback = std::function<void(void* userData, Word percentDone)>;
using TStatementSteppedProgressCallback =
    std::function<void(void* userData, const AnsiString& step, Word percentDone)>;
using TStatementDataLostCallback = std::function<void(
    void* userData, Byte cause, const AnsiString& contextInfo, bool& continueWork, bool& stopAsking)>;
using TStatementLogCallback = std::function<void(void* userData, const AnsiString& message)>;

class TQueryStatement : public TDirectoryStatement, public TExpStatement {
public:
    // On a remote database the server makes the statement (its handle is kept).
    explicit TQueryStatement(TDataDirectory& database);
    ~TQueryStatement() override;

    // Local: frees the query, the parameter list, the parser, the verifier and the plan lines. Remote:
    // frees the statement on the server; nothing raises.
    void Reset() override;
    // Parses and prepares the text; positions in messages count from the first line and column.
    void PrepareStatement(const AnsiString& text, Integer firstLine = 1, Integer firstColumn = 1);
    // Only parses the text (the first steps of a local prepare).
    void ParseStatement(const AnsiString& text, Integer firstLine = 1, Integer firstColumn = 1);
    // Executes the prepared statement with the parameters (parameterCount values, each described by a
    // field definition whose Offset places its null flag in the parameter record, the value following
    // it; a BLOB value is a 32-bit length and a 32-bit handle from AddParameterBlob). The result cursor
    // of a SELECT, else none; the plan text when asked for. False when the run was aborted through the
    // abort-progress callback.
    bool ExecuteStatement(TDataCursor*& resultCursor, Integer parameterCount = 0,
                          const TFieldDefinition* parameterDefinitions = nullptr,
                          Integer parameterRecordSize = 0, const Byte* parameterRecord = nullptr,
                          bool generatePlan = false, AnsiString* planText = nullptr,
                          bool progressWanted = false, bool dataLostWanted = false, bool logWanted = false);
    // Gives the parameter tokens their types and values; every offset and length is checked against the
    // record first (the values may come from a client).
    void SetStatementParameters(Integer parameterCount, const TFieldDefinition* parameterDefinitions,
                                Integer parameterRecordSize, const Byte* parameterRecord);
    // BLOB parameter values are handed over by handle, never by address: the bytes are kept here until
    // ClearParameterBlobs (or the next execution's end).
    Cardinal AddParameterBlob(const Byte* bytes, Integer length);
    const std::vector<Byte>* ParameterBlob(Cardinal handle) const;
    void ClearParameterBlobs();
    // Copies the result into a new table of the named database.
    void SaveResultToTable(const AnsiString& databaseName, const AnsiString& tableName, bool progressWanted);
    // The result cursor of the last execution (none before one, or without a query).
    TDataCursor* GetResultTable() const;

    TDataSession& GetDataSession() const;
    AnsiString GetProperDataDirectoryName() const;
    Word GetProgressPercent() const;
    bool GetIsRemote() const;
    bool GetIsEncrypted() const;
    bool GetConnected() const;
    Int64 GetRemoteEngineVersion() const;
    void SetMaxNumOfRows(Integer rows);
    [[noreturn]] void ExecuteError(const AnsiString& message) const;

    // --- Callbacks -------------------------------------------------------------------------------
    void SetAbortProgressCallback(void* userData, TAbortProgressCallback callback);
    void SetProgressCallback(void* userData, TStatementProgressCallback callback);
    void SetSteppedProgressCallback(void* userData, TStatementSteppedProgressCallback callback);
    void SetDataLostCallback(void* userData, TStatementDataLostCallback callback);
    void SetLogCallback(void* userData, TStatementLogCallback callback);
    // Gives every assigned callback the new user data.
    void CheckCallbacks(void* userData) override;
    void DoAbortProgress(Word percentDone, bool& abort);
    void DoProgress(Word percentDone);
    void DoSteppedProgress(const AnsiString& step, Word percentDone);
    void DoDataLost(Byte cause, const AnsiString& contextInfo, bool& continueWork, bool& stopAsking);
    void DoLog(const AnsiString& message);
    bool HasAbortProgressCallback() const { return bool(fAbortProgress.Function); }

    TExpressionParser& Parser() const { return *fParser; }
    TExpressionVerifier& Verifier() const { return *fVerifier; }
    TDataQuery* Query() const { return fQuery.get(); }
    const std::vector<TExpToken*>& Parameters() const { return fParameters; }
    Cardinal RemoteHandle() const { return fRemoteHandle; }

    Byte StatementKind = 0;
    bool RequestLive = false;
    Integer MaxRows = -1;
    bool ResultIsLive = false;
    bool SharedResult = false;
    bool SingleStar = false;
    AnsiString TableName;
    Integer ParameterCount = 0;
    double ExecutionTime = 0;
    Integer RowsAffected = 0;
    bool GeneratePlan = false;
    // The plan lines of the last execution that asked for a plan.
    std::vector<AnsiString> PlanLines;

    // --- TExpStatement ---------------------------------------------------------------------------
    void AddParameter(TExpToken* token) override { fParameters.push_back(token); }
    TExpQuery* CreateSubQuery(TExpQuery* outerQuery) override;
    void ParseSubQuery(TExpQuery* subQuery, TExpQuery* outerQuery, TExpressionParser& parser) override;

private:
    template <class F> struct TCallback {
        F Function;
        void* UserData = nullptr;
    };
    void SetupParser(const AnsiString& text, Integer firstLine, Integer firstColumn);
    void FreeLocal();

    std::unique_ptr<TExpressionParser> fParser;
    std::unique_ptr<TExpressionVerifier> fVerifier;
    std::unique_ptr<TDataQuery> fQuery;
    // The query went through its whole preparation (a query only parsed, or whose preparation failed,
    // is never run).
    bool fPrepared = false;
    std::vector<TExpToken*> fParameters;
    // Sub-selects open inside one another while a text is parsed.
    Integer fSubQueryDepth = 0;
    Cardinal fRemoteHandle = 0;
    TDataCursor* fRemoteResult = nullptr;
    std::vector<std::vector<Byte>> fParameterBlobs;
    TCallback<TAbortProgressCallback> fAbortProgress;
    TCallback<TStatementProgressCallback> fProgress;
    TCallback<TStatementSteppedProgressCallback> fSteppedProgress;
    TCallback<TStatementDataLostCallback> fDataLost;
    TCallback<TStatementLogCallback> fLog;
};
