#pragma once
// The query component: runs the SQL text of an engine database, one statement or a script of statements
// separated by semicolons. Each statement's ":name" markers become parameters; the statement is prepared
// through the engine's statement front, its parameters bound and packed, and executed; when the last
// statement is a SELECT its result is shown as the dataset. Rows affected and execution time are summed
// over the script, errors can be answered per statement (continue, retry, abort), and a detail query
// re-runs when its master moves. TVANTORUpdateSQL applies a dataset's changes with three SQL texts.

#include <memory>

#include "engine/access/vantor_dataset.h"
#include "engine/access/vantor_params.h"

class TQueryStatement;
class TVANTORQuery;

enum TAbortAction { aaContinue, aaRetry, aaAbort };
using TAbortProgressEvent = std::function<void(TObject* sender, Word percentDone, bool& abort)>;
using TAbortErrorEvent = std::function<void(TObject* sender, const std::exception& error, TAbortAction& action)>;

// The statement kind as the component reports it.
enum TSQLStatementType {
    stUnknown,
    stSelect,
    stInsert,
    stUpdate,
    stDelete,
    stCreateTable,
    stCreateIndex,
    stAlterTable,
    stEmptyTable,
    stOptimizeTable,
    stExportTable,
    stImportTable,
    stVerifyTable,
    stRepairTable,
    stUpgradeTable,
    stDropIndex,
    stDropTable,
    stRenameTable,
    stStartTransaction,
    stRollbackTransaction,
    stCommitTransaction,
    stBackup,
    stRestore,
};

// The link through which a detail query follows its master's record.
class TVANTORQueryDataLink : public TDetailDataLink {
public:
    explicit TVANTORQueryDataLink(TVANTORQuery* query) : fQuery(query) {}
    TDataSet* GetDetailDataSet() const override;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void RecordChanged(TField* field) override;

private:
    TVANTORQuery* fQuery;
};

class TVANTORQuery : public TVANTORDBDataSet {
public:
    explicit TVANTORQuery(TComponent* owner = nullptr);
    ~TVANTORQuery() override;

    AnsiString EngineVersion() const { return VANTOREngineVersion; }
    void SetEngineVersion(const AnsiString&) {}

    // --- Text and parameters ---------------------------------------------------------------------
    // Every change of the text closes and unprepares the query and parses its first statement.
    TStrings& SQL() { return *fSQL; }
    // Nothing happens when the lines equal the current text.
    void SetQuery(const TStrings& lines);
    void SetSQLText(const AnsiString& text);
    TVANTORParams& Params() { return *fParams; }
    // Takes the values of same-named parameters; no parameter is added or removed.
    void SetParamsList(const TVANTORParams& value) { fParams->AssignValues(value); }
    TVANTORParam* ParamByName(const AnsiString& name) const { return fParams->ParamByName(name); }
    int GetParamsCount() const { return fParams->Count(); }
    bool ParamCheck() const { return fParamCheck; }
    void SetParamCheck(bool value) { fParamCheck = value; }
    // The current statement with its markers replaced by "?".
    const AnsiString& StatementText() const { return fStatementText; }

    // --- Preparing and running -------------------------------------------------------------------
    // A query prepared by the user stays prepared over Close and ExecSQL.
    void Prepare();
    void UnPrepare();
    void SetPrepare(bool value);
    bool Prepared() const { return fPrepared; }
    // Runs the text; a SELECT as last statement leaves the dataset open on its result.
    void ExecSQL();
    bool RequestLive() const { return fRequestLive; }
    void SetRequestLive(bool value) { fRequestLive = value; }
    Integer MaxRowCount() const { return fMaxRowCount; }
    void SetMaxRowCount(Integer value);
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool value);
    bool GeneratePlan() const { return fGeneratePlan; }
    void SetGeneratePlan(bool value) { fGeneratePlan = value; }
    // The plan text of the last statement run (when GeneratePlan is set).
    TStrings& Plan() { return *fPlan; }
    Integer RowsAffected() const { return fRowsAffected; }
    double ExecutionTime() const { return fExecutionTime; }
    TSQLStatementType GetStatementType() const;
    AnsiString GetTableName() const;
    bool GetResultIsLive() const;
    // Copies the open result into a new table (an empty database name: this query's database).
    void SaveToTable(const AnsiString& databaseName, const AnsiString& tableName);

    // --- Master and detail -----------------------------------------------------------------------
    void SetDataSource(TDataSource* source);
    TDataSource* GetDataSource() const override;
    void GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields) override;
    // Unbound parameters take the values of the master's fields of their names.
    void SetParamsFromCursor();
    // Runs the text again with the master's current values.
    void RefreshParams();

    // --- Provider --------------------------------------------------------------------------------
    void PSExecute() { ExecSQL(); }
    TParams& PSGetParams();
    void PSSetParams(const TParams& params);
    void PSSetCommandText(const AnsiString& text);
    AnsiString PSGetTableName() const;
    // An index over the fields of the text's ORDER BY (owned by the caller), or null.
    std::unique_ptr<TIndexDef> PSGetDefaultOrder() const;

    bool SetDBFlag(int flag, bool value) override;
    void Disconnect() override;

    TAbortProgressEvent OnQueryProgress;
    TProgressEvent OnSaveProgress;
    TNotifyEvent OnGetParams, BeforeExecute, AfterExecute;
    TAbortErrorEvent OnQueryError;

protected:
    TDataCursor* CreateHandle() override;
    bool OwnsHandle() const override { return false; }
    bool GetCanModify() const override;
    void UnPrepareStatement() override { UnPrepare(); }
    bool FieldDefsCurrent() override;
    void FieldDefsMade() override { fFieldDefsMade = true; }
    bool FieldsKeptForReopen() const override { return true; }
    void DefChanged(TDefCollection* sender) override;

private:
    friend class TVANTORQueryDataLink;
    void QueryChanged();
    void ParseParams(bool create);
    bool CreateParamsRule() const;
    void SetPrepared(bool value);
    void FreeStatement();
    // Runs the statements of the text from the parse position; the result cursor of the last statement
    // when it was a SELECT.
    TDataCursor* RunText();
    void AttachCallbacks(bool& progressWanted, bool& dataLostWanted, bool& logWanted, bool& startedTransaction);

    std::unique_ptr<TQueryStatement> fStatement;
    std::unique_ptr<TStringList> fPlan;
    std::unique_ptr<TStringList> fSQL;
    bool fGeneratePlan = false;
    bool fPrepared = false;
    std::unique_ptr<TVANTORParams> fParams;
    std::unique_ptr<TParams> fProviderParams;
    TParamRecord fPacked;
    AnsiString fStatementText;
    // The SQL lines as one text, taken whenever they are parsed.
    AnsiString fText;
    TVANTORParams::TParsePosition fPosition;
    TVANTORParams::TParsePosition fSavedPosition;
    std::unique_ptr<TVANTORQueryDataLink> fDataLink;
    bool fRequestLive = false;
    Integer fMaxRowCount = -1;
    Integer fRowsAffected = 0;
    double fExecutionTime = 0;
    bool fParamCheck = true;
    bool fReadOnly = false;
    // The field definitions were made from a result and nobody changed them since.
    bool fFieldDefsMade = false;
    bool fExecutedCursorFlag = false;
    TDataCursor* fExecutedCursor = nullptr;
};

// ---------------------------------------------------------------------------------------------------
// Update SQL

class TVANTORUpdateSQL : public TVANTORSQLUpdateObject {
public:
    explicit TVANTORUpdateSQL(TComponent* owner = nullptr);
    ~TVANTORUpdateSQL() override;

    TVANTORDataSet* GetDataSet() const override { return fDataSet; }
    void SetDataSet(TVANTORDataSet* dataSet) override { fDataSet = dataSet; }
    TStrings& GetSQL(TUpdateKind kind) override { return *fSQL[kind]; }
    void SetSQL(TUpdateKind kind, const TStrings& lines) { fSQL[kind]->Assign(lines); }
    TStrings& ModifySQL() { return *fSQL[ukModify]; }
    TStrings& InsertSQL() { return *fSQL[ukInsert]; }
    TStrings& DeleteSQL() { return *fSQL[ukDelete]; }

    // The query of that kind, made on first use.
    TVANTORQuery& GetQuery(TUpdateKind kind);
    // Fills the kind's parameters from the dataset's record: "OLD_" names take the old value.
    void SetParams(TUpdateKind kind);
    // Exactly one row must change ("Update failed" otherwise).
    void ExecSQL(TUpdateKind kind);
    void Apply(TUpdateKind kind) override;

private:
    void SQLChanged(TUpdateKind kind);

    TVANTORDataSet* fDataSet = nullptr;
    std::array<TVANTORQuery*, 3> fQueries{};
    std::array<std::unique_ptr<TStringList>, 3> fSQL;
};
