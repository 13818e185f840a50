#pragma once
// One parsed SQL statement: its kind, clauses, options and item lists. A statement with sub-selects
// (IN (SELECT ...), INSERT ... SELECT) or merged selects (UNION, INTERSECT, EXCEPT) is a tree of queries:
// each query owns its sub-queries and merge queries. The recursive-descent parser, the preparation and
// the source-table steps are methods of the query; the statement front owns the top query.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/expr/exp_token.h"
#include "engine/sql/sql_items.h"
#include "engine/storage/engine_text.h"
#include "engine/storage/index_format.h"
#include "engine/storage/record_format.h"
#include "platform/rtl/types.h"

class TDataCursor;
class TDataDirectory;
class TDataSession;
class TDataTable;
class TExpressionParser;
class TExpressionVerifier;
class TFilter;
struct TTableStructure;
struct TTextIndexParams;
class TJoin;
class TQueryStatement;
class TSourceTable;
namespace sql_detail {
class TDirectAggregates;
}

// Statement kinds, as the query holds them.
enum TStatementKind : Byte {
    skUnknown = 0,
    skSelect = 1,
    skInsert = 2,
    skUpdate = 3,
    skDelete = 4,
    skCreateTable = 5,
    skAlterTable = 6,
    skEmptyTable = 7,
    skOptimizeTable = 8,
    skExportTable = 9,
    skImportTable = 10,
    skVerifyTable = 11,
    skRepairTable = 12,
    skUpgradeTable = 13,
    skDropTable = 14,
    skRenameTable = 15,
    skCreateIndex = 16,
    skDropIndex = 17,
    skStartTransaction = 18,
    skRollback = 19,
    skCommit = 20,
    skBackup = 21,
    skRestore = 22,
};

// The definition slots of the table statements: fields numbered 1 to 1024, index slot 0 the primary
// index, 1 to 30 secondary indexes, 31 the full-text index.
constexpr Integer IndexDefinitionSlots = 32;
constexpr Integer FullTextIndexSlot = 31;
using TFieldDefinitionSlots = std::array<TFieldDefinition, MaxFieldCount + 1>;
using TIndexDefinitionSlots = std::array<TIndexDefinition, IndexDefinitionSlots>;

// An AND node over two conditions, in the query's parse context.
TExpToken* NewAndExpressionTokens(TDataQuery* query, TExpToken* left, TExpToken* right);

// A set of the 256 character codes.
using TSQLCharSet = TCharSet;

class TDataQuery : public TExpQuery {
public:
    explicit TDataQuery(TQueryStatement* statement);
    ~TDataQuery() override;
    TDataQuery(const TDataQuery&) = delete;
    TDataQuery& operator=(const TDataQuery&) = delete;

    // 1.
    TQueryStatement* Statement;
    TDataQuery* ParentQuery = nullptr;
    // 2.
    TOwnedList<TDataQuery> SubQueries;
    TOwnedList<TDataQuery> MergeQueries;
    // 3.
    bool Selected = false;
    Byte StatementKind = skUnknown;
    bool CreateNoCase = false;
    bool CreateUnique = false;
    bool Parenthesised = false;
    // 4.
    double ExecutionTime = 0;
    // 5.
    bool RequestLive = false;
    Integer RowsAffected = 0;
    Integer MaxRows = -1;
    // 6.
    bool Distinct = false;
    bool HasAggregateExpressionColumns = false;
    bool HasAvg = false;
    bool HasStdDev = false;
    bool HasRunSum = false;
    bool HasExpressionColumns = false;
    bool HasComputedBlobColumns = false;
    bool ScanExpressionPresent = false;
    bool TempScanExpressionPresent = false;
    bool JoinsPresent = false;
    bool NoJoinOptimize = false;
    bool JoinOptimizeCosts = false;
    bool WherePresent = false;
    bool HavingPresent = false;
    bool OrderByPresent = false;
    bool ImplicitOrderBy = false;
    bool LiveOrderBy = false;
    Byte LiveOrderByIndexPos = 0;
    // 7.
    TOwnedList<TOrderByField> OrderByFields;
    bool OrderByNoCase = false;
    bool GroupByPresent = false;
    TOwnedList<TGroupByField> GroupByFields;
    // 8.
    bool SingleRowResult = false;
    bool SimpleFunctionResult = false;
    Byte SimpleFunctionIndexPos = 0;
    bool HavingSeen = false;
    bool LiveResult = false;
    bool SharedResultCursor = false;
    TSubSelectType SubSelectType = stNone;
    TMergeType MergeType = mtNone;
    // 9.
    AnsiString TargetTableName;
    AnsiString NewTableName;
    bool Exclusive = false;
    AnsiString IndexName;
    AnsiString FileName;
    // 10.
    char Delimiter = ',';
    bool WithHeaders = false;
    std::optional<std::vector<AnsiString>> ColumnNames;
    AnsiString DateFormat = "yyyy-mm-dd";
    AnsiString TimeFormat = "hh:mm:ss.zzz ampm";
    char DecimalSeparator = '.';
    bool ForceIndexRebuild = false;
    // 11. The result (or target) database and cursor.
    TDataDirectory* ResultDatabase = nullptr;
    TDataCursor* ResultCursor = nullptr;
    bool HasBlobResultColumns = false;
    // 12.
    TOwnedList<TSourceTable> SourceTables;
    TOwnedList<TSourceTable> ExtraTables;
    std::vector<TSourceTable*> JoinOptimizerTables;
    TOwnedList<TJoinExpression> JoinExpressions;
    TOwnedList<TResultField> ResultFields;
    std::vector<TResultField*> HiddenAggregateFields;
    TOwnedList<TUpdateField> UpdateFields;
    TOwnedList<TUpdateValue> UpdateValues;
    TOwnedList<TCreateField> CreateFields;
    TOwnedList<TCreateIndex> CreateIndexes;
    std::unique_ptr<TCreateIndex> TextIndex;
    // 13.
    Int64 OptimizerRows = 0;
    Int64 OptimizerCost = 0;
    // 14.
    TExpTree WhereExpression;
    TExpTree HavingExpression;
    TExpTree ScanExpression;
    TExpTree TempScanExpression;
    TExpTree SubSelectFilter;
    // 15.
    bool Encrypted = false;
    AnsiString Password;
    Cardinal LocaleID = 0;
    Integer IndexPageSize = 4096;
    Integer BlobBlockSize = 512;
    AnsiString Description;
    Word UserMajorVersion = 1;
    Word UserMinorVersion = 0;
    Integer LastAutoIncValue = -1;
    bool NoBackup = false;
    // 16.
    Integer CommitInterval = 0;
    bool Flush = false;
    bool EncryptedGiven = false;
    bool LocaleGiven = false;
    bool IndexPageSizeGiven = false;
    bool BlobBlockSizeGiven = false;
    bool DescriptionGiven = false;
    bool UserMajorVersionGiven = false;
    bool UserMinorVersionGiven = false;
    bool CommitIntervalGiven = false;
    Integer TopCount = -1;
    bool IfExists = false;
    bool IfNotExists = false;
    // 17.
    std::vector<AnsiString> StopWords;
    bool StopWordsGiven = false;
    TSQLCharSet SpaceChars;
    bool SpaceCharsGiven = false;
    TSQLCharSet IncludeChars;
    bool IncludeCharsGiven = false;
    bool SingleStar = false;
    std::optional<std::vector<AnsiString>> TransactionTables;
    // 18. Allocated by preparation; slot 0 of the field definitions is unused.
    Word FieldDefinitionCount = 0;
    std::unique_ptr<TFieldDefinitionSlots> FieldDefinitions;
    Byte HighestIndexSlot = 0;
    std::unique_ptr<TIndexDefinitionSlots> IndexDefinitions;
    // 19.
    AnsiString StatementText;
    bool SelectIdentity = false;
    bool RestructureNeeded = false;

    // --- Lists -----------------------------------------------------------------------------------
    void FreeSubQueries() { SubQueries.Clear(); }
    void FreeMergeQueries() { MergeQueries.Clear(); }
    void FreeResultTable();
    void FreeResultFields();
    void FreeUpdateFields() { UpdateFields.Clear(); }
    void FreeUpdateValues() { UpdateValues.Clear(); }
    void FreeCreateFields() { CreateFields.Clear(); }
    void FreeCreateIndexes();
    void FreeFieldDefinitions();
    void FreeIndexDefinitions();
    void FreeSourceTables();
    void FreeExtraTables();
    void FreeJoinExpressions() { JoinExpressions.Clear(); }
    void FreeOrderByFields() { OrderByFields.Clear(); }
    void FreeGroupByFields() { GroupByFields.Clear(); }
    void AddSubQuery(TDataQuery* query);
    void AddMergeQuery(TDataQuery* query);

    // --- Context ---------------------------------------------------------------------------------
    TDataSession& GetDataSession() const;
    TDataDirectory& GetDataDirectory() const;
    bool GetGeneratePlan() const;
    Word GetProgressPercent() const;
    TSourceTable* GetMasterSourceTable() const { return SourceTables.First(); }
    // The query's parser and verifier: those of the statement.
    TExpressionParser& Parser() const;
    TExpressionVerifier& Verifier() const;
    [[noreturn]] void ExecuteError(const AnsiString& message) const;
    // Appends a plan line, wrapped at 80 columns; no text appends an empty line.
    void Plan(const AnsiString& text = AnsiString());
    // Asks the session's rights hook for the kind's right on the database; every session is local
    // until the engine serves clients, and a local session has every right.
    void CheckResultRights(TDataDirectory& database);
    // Checks the rights that the preparation checked once more (an execution runs only with them).
    void RecheckRights();
    // The rights the preparation checked, and on which database.
    std::vector<std::pair<TDataDirectory*, TDatabaseRight>> CheckedRights;
    static AnsiString InternalStatementTypeToString(Byte kind);
    static bool StatementKindRight(Byte kind, TDatabaseRight& right);
    // Raises the verifier's general error (error 11949 with the statement context) at a position.
    [[noreturn]] void VerifierError(const AnsiString& text, Integer line, Integer column) const;

    // --- TExpQuery -------------------------------------------------------------------------------
    AnsiString QueryText() const override { return StatementText; }
    void BuildSubSelectFilter(TExpToken* inNode) override;
    Integer GetRecordCount() override;
    TExpSourceTable* AddAutoIncSourceTable(const AnsiString& tableName) override;

    // --- Parsing: queries and data statements ----------------------------------------------------
    void ParseQuery(TDataQuery* parent);
    void ParseTerm();
    void ParseTableName(AnsiString& name);
    void ParseInto();
    void ParseFromItems(const char* const* aliasExclusions, bool updateFrom);
    void ParseJoinLeftParens();
    void ParseJoins(const char* const* aliasExclusions);
    void ParseMerge();
    void ParseWhere();
    void ParseGroupBy();
    void ParseHaving();
    void ParseOrderBy();
    void ParseTop();
    void ParseLocale();
    void ParseEncrypted();
    void ParseNoJoinOptimize();
    void ParseJoinOptimizeCosts();
    void ParseSelectExtensions();
    void ParseCommitInterval();
    void ParseInsertExtensions();
    void ParseUpdateExtensions();
    void ParseDeleteExtensions();
    void ParseSelectQuery();
    void ParseInsertQuery();
    void ParseUpdateQuery();
    void ParseDeleteQuery();
    void ParseStartTransaction();
    void ParseRollbackTransaction();
    void ParseCommitTransaction();
    void ParseSelectColumnExpression(TResultField* column);
    void ParseUpdateColumnExpression(TUpdateField* column);
    void ParseUpdateValueExpression(TUpdateValue* value, TParseOptions options);
    void ParseGroupByFieldExpression(TGroupByField* item);
    void ParseOrderByFieldExpression(TOrderByField* item);
    TExpToken* ParseJoinExpression();
    TExpToken* ParseWhereExpression(bool allowSubSelects);
    TExpToken* ParseHavingExpression();

    // Aggregate columns of the select list.
    void SetupAggregateResultField(TResultField* column, const AnsiString& expressionText);
    void CreateAggregateResultFields(TResultField* column, TExpToken* token);

    // --- Parsing: table, index and maintenance statements ----------------------------------------
    void ParseCreateTableQuery();
    void ParseAlterTableQuery();
    void ParseCreateIndexQuery();
    void ParseDropIndexQuery();
    void ParseEmptyTableQuery();
    void ParseOptimizeTableQuery();
    void ParseExportTableQuery();
    void ParseImportTableQuery();
    void ParseVerifyTableQuery();
    void ParseRepairTableQuery();
    void ParseUpgradeTableQuery();
    void ParseDropTableQuery();
    void ParseRenameTableQuery();
    void ParseIfExists();
    void ParseIfNotExists();
    void ParseCreateTableExtensions();
    void ParseAlterTableExtensions();
    void ParseTextIndex();
    void ParseDescription();
    void ParseIndexPageSize();
    void ParseBlobBlockSize();
    void ParseUserVersion();
    void ParseLastAutoInc();
    void ParseNoBackup();
    void ParseIndexAttributes(TCreateIndex* index);
    void ParseIndexFields(TCreateIndex* index);
    void ParseIndexCompression(TCreateIndex* index);
    void ParseIndexStatistics(TCreateIndex* index);
    void ParseDelimiter();
    void ParseHeaders();
    void ParseFields();
    void ParseFormats();
    void ParseCreateColumnExpression(TCreateField* column, bool typeRequired);
    void ParseCreateColumnAttributes(TCreateField* column);
    AnsiString ParseValidityCheck(TFieldExpressionType kind);
    void ParseCreateIndexFieldExpression(TCreateIndexField* field);
    void ParseCreateStopWordsExpression();
    TSQLCharSet ParseCreateCharSetExpression();
    char ParseDelimiterExpression();
    char ParseDecSeparatorExpression();

    // --- Preparation -----------------------------------------------------------------------------
    void PrepareQuery();
    void PrepareSelectQuery();
    void PrepareInsertQuery();
    void PrepareUpdateQuery();
    void PrepareDeleteQuery();
    void PrepareCreateTableQuery();
    void PrepareCreateIndexQuery();
    void PrepareAlterTableQuery();
    // The one-table statements only set up their target cursor.
    void PrepareTargetTableQuery();

    // --- Execution -------------------------------------------------------------------------------
    // Runs the statement; the result cursor of a SELECT, else none. False only when a SELECT (or one of
    // its sub-queries or merge queries) was aborted through the abort-progress callback.
    bool ExecuteQuery(TDataCursor*& resultCursor);
    void RefreshSourceTables();
    void RefreshExtraTables();
    void ResetForExecution();
    void GenerateHeadingPlan();
    void GenerateFooterPlan();
    void GenerateResultSetPlan();
    void PlanOrderLine(TSourceTable* table, Byte indexPos);
    void GenerateScanPlan();
    void GenerateJoinExecutionPlan();
    // Callbacks passed on to the statement.
    void AbortProgress(Word percentDone, bool& abort);
    void Progress(Word percentDone);
    void SteppedProgress(const AnsiString& step, Word percentDone);
    void DataLost(Byte cause, const AnsiString& contextInfo, bool& continueWork, bool& stopAsking);
    void Log(const AnsiString& message);
    // The progress protocol of the row walks: started with the driving record count, stepped on every
    // new driving record; true when the walk was aborted.
    void StartProgress(Integer recordCount);
    bool StepProgress(Integer physicalRecord, bool everyCall = false);
    void FinishProgress();
    bool Aborted = false;
    // The clock of the execution time (milliseconds, 32 bits that wrap); tests may replace it.
    static std::function<Cardinal()> TickSource;

    // --- WHERE optimiser -------------------------------------------------------------------------
    void AddTempScanTokens(TExpToken* tokens);
    void ReduceWhereExpression();
    void VerifyWhereExpression(bool parametersPending);
    void VerifyScanExpression(bool parametersPending);
    void VerifyHavingExpression(bool boundToResultColumns);
    void ReduceHavingExpression();
    void GenerateWherePlan();
    void EvaluateWhereExpression(bool firstPass);
    // Filters one condition on its table (or leaves it to the scan); the condition's level on the table.
    TOptimizeLevel BuildWhereFilter(bool firstPass, TExpToken* condition, TSourceTable* table);
    void ResetAllSourceFilters();
    bool EvaluateScanExpression();
    bool EvaluateTempScanExpression();
    // The temporary scan's condition as a test of the current record's bytes, made at its first use in an
    // execution, when it compares integer fields of the query's tables with integer constants joined by
    // AND and OR (a range of a field no index serves, tested on every row of a walk). Empty when the
    // condition is of another kind, and then evaluated as a tree.
    struct TPlainScanNode {
        TExpOperator Operator = eoNOTDEFINED; // AND and OR join Left and Right; the others compare
        Integer Left = 0, Right = 0;          // places in fPlainScanTest
        TSourceTable* Table = nullptr;
        Integer Offset = 0; // of the field's null flag in the table's record
        Byte FieldType = 0;
        bool ConstantNull = false;
        Int64 Constant = 0;
        signed char ExactSide = 0;
    };
    std::vector<TPlainScanNode> fPlainScanTest;
    std::vector<TSourceTable*> fPlainScanTables; // the tables whose records the test reads, each once
    enum : Byte { psUnknown, psPlain, psTree } fPlainScanState = psUnknown;
    Integer AddPlainScanNode(const TExpToken* token);
    bool PlainScanTest(Integer node) const;
    bool EvaluateHavingExpression(const Byte* row);
    bool VerifyWhereExpressionFieldData(TExpToken* token);
    bool VerifyHavingExpressionFieldData(TExpToken* token);
    bool VerifyHavingExpressionResultFieldData(TExpToken* token);
    bool EvaluateResultFieldData(const Byte* record, TExpToken* token);
    bool FirstRecordRead();
    bool LastRecordRead();
    bool NextRecordRead();
    bool PriorRecordRead();
    bool RefreshRecordRead();
    // The conditions the first WHERE pass of this execution applied, with their tables and levels.
    struct TWhereCondition {
        TExpToken* Condition;
        TSourceTable* Table;
        TOptimizeLevel Level;
    };
    std::vector<TWhereCondition> fWhereConditions;
    bool fWhereConditionsKept = false;
    // What the parameters' values looked like to the verifier: a WHERE verified for one set of shapes
    // is verified the same for the next run that brings the same ones.
    struct TParameterShape {
        Byte DataType = 0, SubType = 0;
        Integer DataSize = 0, Decimals = 0;
        bool IsNull = false;
        bool operator==(const TParameterShape&) const = default;
    };
    std::vector<TParameterShape> ParameterShapes() const;
    std::optional<std::vector<TParameterShape>> fWhereVerifiedShapes;
    // A WHERE that is one comparison of an indexed field of the single table with a parameter keeps its
    // filter from one run to the next while the parameters keep their shapes: the next run puts the
    // parameter's value into the filter's constant and has the cursor rebuild the filter's records,
    // instead of building, optimising, adding and activating the filter anew. Table and Filter are null
    // while nothing is kept.
    struct TKeptWhereFilter {
        TSourceTable* Table = nullptr;
        const TDataTable* DataTable = nullptr;
        const TFilter* Filter = nullptr;
        Cardinal Handle = 0;
        TExpToken* Constant = nullptr;
        TOptimizeLevel Level = olNone;
        Integer IndexCount = 0;
        std::vector<TParameterShape> Shapes;
    };
    TKeptWhereFilter fKeptWhere;
    void KeepWhereFilter();
    bool ReuseKeptWhereFilter();
    // The running total of the costs of the filters applied in this execution.
    UInt64 FilterCostTotal = 0;
    bool FilterCostTotalSet = false;
    // The filter an IN sub-query keeps on its result cursor; 0 while there is none.
    Cardinal SubSelectFilterHandle = 0;

    // --- Join set-up and order -------------------------------------------------------------------
    void FlipRightOuterJoins();
    void SortJoinOrders();
    void SetJoinOrders();
    void ReduceDefaultJoins();
    void VerifyJoins(bool parametersPending);
    void ReduceJoins();
    void ProcessJoins();
    AnsiString GetJoinsPlan();
    TSourceTable* GetParentTable(TJoinType type, TSourceTable* table) const;
    bool IsTargetOfJoin(TJoin* join, TSourceTable* table) const;
    bool IsTargetOfInnerJoin(TSourceTable* table) const;
    bool IsTargetOfOuterJoin(TJoinType type, TSourceTable* table) const;
    TSourceTable* GetDriverTable(TSourceTable* table) const;
    bool ValidPathExists(TSourceTable* from, TSourceTable* to) const;
    void ReverseJoin(TExpToken* comparison, TSourceTable*& a, TSourceTable*& b);
    void FlipJoins(TJoinType type, TSourceTable* table);
    void FlipJoin(TSourceTable* parent, TSourceTable* child, bool move);
    void UnOptimizeJoins(TSourceTable* table);
    bool CheckJoinOrders();
    bool CanOptimizeJoins();
    TSourceTable* OptimizeJoins();
    TOptimizeLevel CalculateJoinOptimizeLevels();

    // --- Result columns and tables ---------------------------------------------------------------
    void VerifyResultFields();
    void VerifyOrderByFields();
    void VerifyGroupByFields();
    void VerifyDistinctFields();
    void CheckForLiveOrderBy();
    bool CanReturnLiveResult();
    bool CanReturnSingleRowResult() const;
    bool CanReturnSimpleFunctionResult();
    bool SameSourceTable(const AnsiString& tableName) const;
    void SetupLiveMapping();
    void CreateResultTable();
    void VerifyAggregateResultFields(TResultField* column);
    void AddAllResultFields(TSourceTable* table, Integer& position, Integer line, Integer column);
    AnsiString GetUniqueResultName(const AnsiString& sourceName, const AnsiString& alias, Integer columnIndex,
                                   TResultCalculation calculation);
    static AnsiString AppendUniqueFieldID(const AnsiString& base, const AnsiString& number);
    TResultField* FindResultField(bool allowAggregates, const AnsiString& fieldName, Word& resultFieldNumber,
                                  const AnsiString& tableQualifier) const;
    TResultField* FindResultAggregateFieldForExpression(TExpToken* token) const;
    Integer VisibleResultFieldCount() const;
    // Copies the result (the live cursor or the result table) to a new table.
    void SaveResultToTable(const AnsiString& databaseName, const AnsiString& tableName, bool progressWanted);
    bool Grouped = false;
    bool HasAggregateColumns = false;
    bool HasColumnsOutsideAggregates = false;
    bool LiveOrderByExpression = false;
    // Result field number of the intersect mark column; 0 without INTERSECT merges.
    Word IntersectMarkField = 0;

    // --- SELECT execution ------------------------------------------------------------------------
    bool ExecuteSelectQuery();
    bool ExecuteDistinctSelectQuery();
    bool ExecuteGroupedSelectQuery();
    bool ExecuteSingleRowSelectQuery();
    bool ExecuteIdentityQuery();
    void ExecuteMerge();
    void PopulateResultRecord(Byte* record);
    void LookUpColumnFields();
    void EvaluateResultFields(Byte* record);
    void EvaluateAggregateResultFields(Byte* record);
    void FreeSourceBlobs();
    // The source tables' read locks held over a run (see fReadRows).
    void HoldSourceReadLocks();
    void ReleaseSourceReadLocks() noexcept;
    bool HitMaxRows(Integer count) const;
    void AddTopRow(Byte* record);
    void GroupRecords(const Byte* newRecord, Byte* groupRecord);
    void CalculateGroupRecord(Byte* groupRecord);
    bool HavingRecord(const Byte* record);
    void AddMergeIndex(TMergeType mergeType);
    void RemoveMergeIndex();

    // --- Data-changing and table statements ------------------------------------------------------
    void VerifyUpdateFields(bool allowAllColumns);
    void VerifyUpdateValues(bool verify);
    // The values' check of an execution (see VerifyUpdateValues): left out for an INSERT whose values
    // have the types its last full check passed.
    void VerifyExecutionValues();
    void AddAllUpdateFields(TSourceTable* table, Integer& position, Integer line, Integer column);
    void ProcessSubSelectUpdateValues();
    void ExecuteInsertQuery();
    void ExecuteSubSelectInsertQuery();
    void ExecuteUpdateQuery();
    void ExecuteDeleteQuery();
    void ExecuteCreateTableQuery();
    void ExecuteAlterTableQuery();
    void ExecuteEmptyTableQuery();
    void ExecuteOptimizeTableQuery();
    void ExecuteExportTableQuery();
    void ExecuteImportTableQuery();
    void ExecuteVerifyTableQuery();
    void ExecuteRepairTableQuery();
    void ExecuteUpgradeTableQuery();
    void ExecuteDropTableQuery();
    void ExecuteRenameTableQuery();
    void ExecuteCreateIndexQuery();
    void ExecuteDropIndexQuery();

    // --- Source tables ---------------------------------------------------------------------------
    void OpenSourceTables();
    void OpenExtraTables();
    void InitializeSourceRecordBuffers();
    TSourceTable* FindSourceTable(const AnsiString& correlationName) const;
    TSourceTable* FindSourceTableForField(const AnsiString& correlationName, const AnsiString& columnName,
                                          Word& fieldNumber, bool allowEmpty) const;
    void CheckForDuplicateSourceTable(const AnsiString& correlationName, TSourceTable* table);
    void AssignResultTableParams();
    void AddWhereExpressionTokens(TExpToken* tokens);
    void AddScanTokens(TExpToken* tokens);

    // Field callbacks of the verifier and the evaluator.
    bool VerifyExpressionFieldData(TExpToken* token);
    bool EvaluateExpressionFieldData(const Byte* record, TExpToken* token);
    bool EvaluateResetFieldData(const Byte* record, TExpToken* token);

    // --- Joins -----------------------------------------------------------------------------------
    void SetupDefaultJoins();
    void SetupJoinExpressions(bool parametersPending);
    void VerifyJoinExpression(TExpToken* token, bool parametersPending);
    TSourceTable* GetJoinExpressionSourceTable(TExpToken* token, TSourceTable* target);
    bool CheckFieldsJoinOrder(TExpToken* token, Integer joinOrder);
    // Alias analysis: the tables a condition refers to.
    bool ContainsMultipleDataSources(AnsiString& aliases, Integer length, TExpToken* token);
    bool EvaluateAliases(const AnsiString& first, const AnsiString& second, Integer length, AnsiString& aliases);
    bool ContainsJoins(TExpToken* token);

    // The query a token belongs to (its parse context).
    static TDataQuery* QueryOfToken(const TExpToken* token);

private:
    TDataQuery* TopQuery();
    void ParseFromItem(const char* const* aliasExclusions);
    bool ParseTableAlias(TSourceTable* table, const char* const* exclusions);
    TSourceTable* NewSourceTable(bool withPosition);
    void SetContext();
    void ParseMaintenanceTarget();
    void ParseDelimitedTextOptions();
    TCreateIndex* ParseTableKey(bool add, bool redefine);
    // Preparation helpers.
    void AllocateDefinitions();
    void FieldDefinitionFromItem(TFieldDefinition& definition, const TCreateField* item);
    void IndexDefinitionFromItem(TIndexDefinition& definition, const TCreateIndex* item,
                                 const std::vector<const TFieldDefinition*>& fields, bool firstIsFirstColumn);
    void BuildTextIndexDefinition(const std::vector<const TFieldDefinition*>& fields);
    void ApplyRedefine(TFieldDefinition& definition, const TCreateField* item);
    void CloseTargetCursor();

    // Execution helpers.
    bool ExecuteCannedSelect();
    void EmptyResultTable();
    void BuildResultRecord(Byte* record);
    // take gets each result row built; absorb, when given, is offered each row first and answers true
    // when it took the row from the source records itself (the row is then not built). anyOrder: the
    // rows may come in any order (see ReadSourceInFileOrder).
    // direct: the running values behind absorb, which rows read in file order may reach from where
    // they lie (see ReadSourceInFileOrder). place, when given, names the buffer each row is built in
    // (one record long, handed to take), so that a taker gathering rows needs no copy of them.
    bool RunSelectLoop(const std::function<bool(Byte* record)>& take, const std::function<bool()>& absorb = {},
                       bool anyOrder = false, sql_detail::TDirectAggregates* direct = nullptr,
                       const std::function<Byte*()>& place = {});
    bool ReadSourceInFileOrder(const std::function<bool()>& row, sql_detail::TDirectAggregates* direct);
    void StoreColumnValue(TResultField* column, Byte* record, const Byte* value, Byte dataType, Integer dataSize,
                          bool isNull);
    void StoreResultBlob(Word field, Byte* record, const Byte* bytes, Integer length, bool append);
    void TrimResultRows(Integer count);
    void DeleteResultRows(const std::function<bool(const Byte* record)>& doomed);
    void SetRowHash(Byte* record) const;
    void ApplyPendingParameters();
    void PutUpdateValue(TUpdateField* field, TUpdateValue* value, Byte* record, bool update);
    void StartImplicitTransaction(TSourceTable* target);
    void CountChangedRow();
    void FinishChangedRows(bool aborted);
    void RollbackImplicitTransaction();
    bool ReduceNextWhereToken(TExpToken* token);
    bool ReduceNextHavingToken(TExpToken* token);
    void EvaluateNextWhereExpression(bool firstPass, TExpToken* token);
    void PlanFilterLines(const TExpToken* condition, const TFilter* filter, TSourceTable* table);
    void PlanScanLines(const TExpToken* condition, TSourceTable* table, bool outerJoin);
    AnsiString TextFileName() const;
    void StartChangeWalk();
    // keysTogether: a DELETE, whose walk in file order may leave the index keys of the rows it deletes to
    // be removed together (TDataCursor::BeginKeyRemovals).
    void WalkChangedRows(const std::function<bool(TDataCursor& cursor, Byte* row)>& change,
                         bool keysTogether = false);
    void TransferTextFile(bool exporting);
    void PrepareJoins();
    void PrepareHaving();
    void FinishJoins();
    void AppendTokens(TExpTree& tree, bool& present, TExpToken* tokens);
    TTableStructure TableOptions() const;
    TTableStructure DefinedStructure(TTextIndexParams& text, bool& withText) const;
    std::vector<const TFieldDefinition*> TextFileColumns(TDataCursor& cursor);

    // Counters of the parse of one FROM list.
    Integer fSourceNumber = 0;
    Integer fParenCount = 0;
    // Progress of one walk.
    Integer fProgressCount = 0;
    Integer fProgressStep = 0;
    Word fLastPercent = 0;
    Integer fLastPhysical = -1;
    Int64 fProgressReportAt = 0; // see PlanProgressReport
    void PlanProgressReport();
    // The implicit transaction of a data-changing statement.
    TDataDirectory* fTransactionDatabase = nullptr;
    TSourceTable* fTransactionTarget = nullptr;
    bool fImplicitTransaction = false;
    Integer fChangedRows = 0;
    // The cursor whose deletes leave their keys to be removed together; they are removed before each
    // commit of the statement.
    TDataCursor* fKeyRemovals = nullptr;
    // Rows written to the result table in one batch of the table's own (none when the table was in a
    // transaction already): committed every fResultBatchRows rows and at the end.
    TDataTable* fResultBatch = nullptr;
    Integer fResultBatchRows = 0;
    Integer fResultBatchCount = 0;
    void StartResultBatch();
    void DeleteLeftResultRows();
    void StepResultBatch();
    void EndResultBatch(bool failed);
    void CloseResultBatch(bool write);
    // The source tables keep their read locks over a run of the statement (each read would take and
    // release its own, two system calls); every ReadBreak rows the locks are given up and taken again so
    // that writers waiting for them get in.
    static constexpr Integer ReadBreak = 4096;
    Integer fReadRows = 0;
    bool fReadHeld = false;
    void StepSourceReadLocks();
    // The conversion buffer of a value written by INSERT or UPDATE.
    std::vector<Byte> fValueBuffer;
    // What the last full check of an INSERT's values saw, column by column, when every value is a lone
    // parameter or literal: the column's type, the value's type as it came (before a date text turns into
    // a date) and whether it was NULL. DateText marks a text given for a date or time column, which every
    // execution converts again.
    struct TCheckedValue {
        Byte ColumnType = 0;
        Byte ColumnSubType = 0;
        Byte ValueType = 0;
        Byte ValueSubType = 0;
        bool CheckedNull = false;
        bool DateText = false;
    };
    std::vector<TCheckedValue> fCheckedValues;
    bool fValuesChecked = false;
    // Record buffers of the SELECT executors.
    std::vector<Byte> fRow;
    std::vector<Byte> fWorkRow;
    // The last run's row being deleted from the result (DeleteLeftResultRows), kept for the next run.
    std::vector<Byte> fLeftRow;
    // Result rows gathered to be stored together; its bytes are left as they are when it grows, since
    // every row is cleared where it is built.
    std::unique_ptr<Byte[]> fPendingRows;
    std::size_t fPendingSize = 0;
    std::vector<Byte> fFileOrderWindow; // records read in file order
    // Each result column's source and result field definitions while a run builds its rows.
    std::vector<std::pair<const TFieldDefinition*, const TFieldDefinition*>> fColumnFields;
    // Of those, the columns copied as stored (a field of the same type and size, nothing computed): the
    // source table, the null flag's offset in its record and in the result's, the data's size, and
    // whether it is a string; and the places of the other columns among the result fields.
    struct TPlainColumn {
        TSourceTable* Table;
        Integer From;
        Integer To;
        Integer Size;
        bool Text;
    };
    std::vector<TPlainColumn> fPlainColumns;
    std::vector<Integer> fOtherColumns;
    bool fPopulating = false;
    Integer fPopulatedRows = 0;
};
