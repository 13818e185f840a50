// Execution: sub-queries and merge queries first, then the statement by its kind; the transaction
// statements; the timing, the rows affected and the plan written line by line as the execution goes;
// the progress protocol of the row walks and the callbacks passed on to the statement.

#include <algorithm>
#include <limits>
#include <cmath>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_directory.h"
#include "engine/cursor/data_session.h"
#include "engine/expr/exp_filter.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/open_table.h"
#include "engine/storage/os_layer.h"
#include "platform/rtl/format.h"
#include "platform/rtl/sysutils.h"

namespace {

const AnsiString EqualsRule(80, '=');
const AnsiString HyphenRule(80, '-');

AnsiString TrimTrailing(const AnsiString& text) {
    size_t end = text.find_last_not_of(" \t\r\n");
    return end == AnsiString::npos ? AnsiString() : text.substr(0, end + 1);
}

} // namespace

std::function<Cardinal()> TDataQuery::TickSource = [] { return OSGetTickCount(); };

// --- Callbacks -----------------------------------------------------------------------------------------

void TDataQuery::AbortProgress(Word percentDone, bool& abort) {
    // The program's handler runs with none of the run's read locks held: it may wait for another process
    // that writes these tables.
    if (!fReadHeld || !Statement->HasAbortProgressCallback()) {
        Statement->DoAbortProgress(percentDone, abort);
        return;
    }
    ReleaseSourceReadLocks();
    Statement->DoAbortProgress(percentDone, abort);
    HoldSourceReadLocks();
}

void TDataQuery::Progress(Word percentDone) {
    Statement->DoProgress(percentDone);
}

void TDataQuery::SteppedProgress(const AnsiString& step, Word percentDone) {
    Statement->DoSteppedProgress(step, percentDone);
}

void TDataQuery::DataLost(Byte cause, const AnsiString& contextInfo, bool& continueWork, bool& stopAsking) {
    Statement->DoDataLost(cause, contextInfo, continueWork, stopAsking);
}

void TDataQuery::Log(const AnsiString& message) {
    Statement->DoLog(message);
}

void TDataQuery::StartProgress(Integer recordCount) {
    fProgressCount = 1;
    fProgressStep = recordCount;
    fLastPercent = 0;
    fLastPhysical = -1;
    Aborted = false;
    PlanProgressReport();
}

// The step count at which the percentage done first reaches the last one reported plus the session's
// step: the steps before it report nothing and need not work the percentage out. A step of 0 reports
// every step (the count stays at 0, below every step's).
void TDataQuery::PlanProgressReport() {
    const Int64 total = std::max<Integer>(fProgressStep, 1);
    const Int64 wanted = Int64(fLastPercent) + Int64(GetProgressPercent());
    if (wanted <= Int64(fLastPercent))
        fProgressReportAt = 0;
    else if (wanted > 100)
        fProgressReportAt = std::numeric_limits<Int64>::max();
    else
        fProgressReportAt = (wanted * total + 99) / 100;
}

bool TDataQuery::StepProgress(Integer physicalRecord, bool everyCall) {
    if (!everyCall && physicalRecord == fLastPhysical) return Aborted;
    fLastPhysical = physicalRecord;
    if (Int64(fProgressCount) >= fProgressReportAt) {
        Integer total = std::max<Integer>(fProgressStep, 1);
        Integer percent = Integer(std::min<Int64>(Int64(fProgressCount) * 100 / total, 100));
        if (percent >= Integer(fLastPercent) + Integer(GetProgressPercent())) {
            bool abort = false;
            AbortProgress(Word(percent), abort);
            fLastPercent = Word(percent);
            if (abort) Aborted = true;
        }
        PlanProgressReport();
    }
    ++fProgressCount;
    return Aborted;
}

void TDataQuery::FinishProgress() {
    if (Aborted || fLastPercent == 100) return;
    bool abort = false;
    AbortProgress(100, abort);
    fLastPercent = 100;
}

// --- Source-table housekeeping ---------------------------------------------------------------------------

void TDataQuery::RefreshSourceTables() {
    for (TSourceTable* table : SourceTables)
        if (table->Cursor && table->Cursor->Active()) table->Cursor->Refresh();
    if (!GetGeneratePlan()) return;
    Plan("Tables Involved");
    Plan("---------------");
    Plan();
    for (TSourceTable* table : SourceTables)
        Plan(table->TableName + " (" + table->AliasName + ") table opened " +
             (table->Cursor->Exclusive ? "exclusive" : "shared") + ", has " +
             IntToStr(table->Cursor->GetRecordCount()) + " rows");
    Plan();
}

void TDataQuery::RefreshExtraTables() {
    for (TSourceTable* table : ExtraTables) {
        if (!table->Cursor || !table->Cursor->Active())
            ExecuteError("Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
        table->Cursor->Refresh();
    }
}

void TDataQuery::HoldSourceReadLocks() {
    fReadRows = 0;
    fReadHeld = true;
    for (TSourceTable* table : SourceTables)
        if (table->Cursor && table->Cursor->Active()) table->Cursor->HoldReadLock();
}

void TDataQuery::ReleaseSourceReadLocks() noexcept {
    fReadHeld = false;
    for (TSourceTable* table : SourceTables) {
        try {
            if (table->Cursor) table->Cursor->ReleaseReadLock();
        } catch (...) {
            // A lock that cannot be given up went with its file.
        }
    }
}

void TDataQuery::StepSourceReadLocks() {
    if (++fReadRows % ReadBreak != 0) return;
    for (TSourceTable* table : SourceTables)
        if (table->Cursor) table->Cursor->PauseReadLock();
}

namespace {

struct TSourceReadHold {
    explicit TSourceReadHold(TDataQuery& query) : Query(query) { query.HoldSourceReadLocks(); }
    ~TSourceReadHold() { Query.ReleaseSourceReadLocks(); }
    TSourceReadHold(const TSourceReadHold&) = delete;
    TSourceReadHold& operator=(const TSourceReadHold&) = delete;
    TDataQuery& Query;
};

} // namespace

void TDataQuery::ResetForExecution() {
    fWhereConditions.clear();
    fWhereConditionsKept = false;
    FilterCostTotal = 0;
    FilterCostTotalSet = false;
    // A filter kept for this run stays; the WHERE's first pass takes it up or drops it.
    if (!fKeptWhere.Filter) ResetAllSourceFilters();
    TempScanExpression.reset();
    TempScanExpressionPresent = false;
    fPlainScanTest.clear();
    fPlainScanTables.clear();
    fPlainScanState = psUnknown;
}

// --- Plans -----------------------------------------------------------------------------------------------

void TDataQuery::GenerateHeadingPlan() {
    if (SubSelectType == stNone && MergeType == mtNone) {
        Plan(EqualsRule);
        Plan("SQL statement (Executed with 4.29 Build 4)");
        Plan(EqualsRule);
    } else {
        Plan(HyphenRule);
        Plan(MergeType != mtNone ? GetMergeTypeText(MergeType) + " query" : AnsiString("Sub-query"));
        Plan(HyphenRule);
    }
    Plan();
    Plan(TrimTrailing(StatementText));
    Plan();
}

void TDataQuery::GenerateFooterPlan() {
    if (SubSelectType == stNone && MergeType == mtNone) {
        Plan(EqualsRule);
        Plan(">>>>> " + IntToStr(RowsAffected) + " rows affected in " + FloatToStr(ExecutionTime) +
             " seconds");
        Plan(EqualsRule);
    } else {
        Plan(HyphenRule);
        Plan();
    }
}

void TDataQuery::PlanOrderLine(TSourceTable* table, Byte indexPos) {
    if (indexPos == PhysicalOrder)
        Plan("Result set will be in physical record order for the table " + table->TableName);
    else if (indexPos == 0)
        Plan("Result set will be ordered by the primary index for the table " + table->TableName);
    else
        Plan("Result set will be ordered by the secondary index " +
             table->Cursor->GetIndexDefinition(indexPos).Name() + " for the table " + table->TableName);
    Plan();
}

void TDataQuery::GenerateResultSetPlan() {
    Plan("Result Set Generation");
    Plan("---------------------");
    Plan();
    if (LiveResult) {
        Plan("Result set will be live");
        Plan();
        Plan("Result set will consist of one or more rows");
        Plan();
        TDataCursor* cursor = GetMasterSourceTable()->Cursor;
        PlanOrderLine(GetMasterSourceTable(), cursor->IndexPos());
        return;
    }
    Plan("Result set will be canned");
    Plan();
    if (Grouped && SingleRowResult) {
        Plan("Result set will consist of one grouped row");
        Plan();
    } else if (Grouped) {
        Plan("Result set will consist of one or more grouped rows");
        Plan();
        Plan("Result set will be grouped by the following column(s) using a temporary index:");
        Plan();
        for (const TGroupByField* item : GroupByFields)
            if (item->ColumnPosition >= 1 && item->ColumnPosition <= ResultFields.Count())
                Plan(ResultFields[item->ColumnPosition - 1]->DisplayLabel);
        Plan();
        if (HavingExpression) {
            Plan("The expression:");
            Plan();
            Plan(BuildExpressionLiteral(HavingExpression.get()));
            Plan();
            Plan("will be applied to each grouped row in the result set after the result set is generated");
            Plan();
        }
    } else if (Distinct) {
        Plan("Result set will consist of one or more distinct rows");
        Plan();
        Plan("Duplicate result set rows will be removed using a temporary index on all of the result set "
             "columns");
        Plan();
    } else {
        Plan("Result set will consist of one or more rows");
        Plan();
    }
    if (OrderByPresent && LiveOrderBy) {
        PlanOrderLine(GetMasterSourceTable(), LiveOrderByIndexPos);
    } else if (OrderByPresent && !OrderByFields.Empty()) {
        Plan(OrderByNoCase ? "Result set will be ordered by the following column(s) using a case-insensitive "
                             "temporary index:"
                           : "Result set will be ordered by the following column(s) using a case-sensitive "
                             "temporary index:");
        Plan();
        const TIndexDefinition& primary = ResultCursor->GetIndexDefinition(0);
        for (Integer i = 0; i < CountKeyFields(primary); ++i) {
            Word number = primary.KeyFields[i];
            if (number == RecordIDKeyField || number == RecordHashKeyField) continue;
            if (number < 1 || number > ResultFields.Count()) continue;
            Plan(ResultFields[number - 1]->DisplayLabel + " " +
                 (primary.DescendingFields[i] ? "DESC" : "ASC"));
        }
        Plan();
    } else if (Grouped && !SingleRowResult) {
        Plan("Result set will be ordered by the temporary index created for the grouping");
        Plan();
    }
    if (!MergeQueries.Empty()) {
        Plan("Result set will be merged with another result set by the UNION, INTERSECT, or EXCEPT "
             "operations, and "
             "any distinct merging will use a temporary index");
        Plan();
    }
}

void TDataQuery::GenerateScanPlan() {
    Plan("Scan Expression Execution");
    Plan("-------------------------");
    Plan();
    Plan("The expression:");
    Plan();
    Plan(BuildExpressionLiteral(ScanExpression.get()));
    Plan();
    Plan("is UN-OPTIMIZED and will be applied to each candidate row in the result set as the result set is "
         "generated");
    Plan();
}

void TDataQuery::GenerateJoinExecutionPlan() {
    Plan("Join Execution");
    Plan("--------------");
    Plan();
    if (JoinOptimizeCosts) {
        Plan("Costs ARE being taken into account when executing this join");
        Plan("Remove the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the optimizer to "
             "stop "
             "considering costs when optimizing this join");
    } else {
        Plan("Costs ARE NOT being taken into account when executing this join");
        Plan("Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the optimizer to "
             "consider "
             "costs when optimizing this join");
    }
    Plan();
}

// --- The run ---------------------------------------------------------------------------------------------

void TDataQuery::ApplyPendingParameters() {
    if (Statement->Parameters().empty()) return;
    if (StatementKind == skInsert || StatementKind == skUpdate) VerifyExecutionValues();
    // Verifying binds the tree's types to the parameters' shapes; the same shapes verify the same.
    if (WhereExpression) {
        std::vector<TParameterShape> shapes = ParameterShapes();
        if (!SubQueries.Empty() || !MergeQueries.Empty() || fWhereVerifiedShapes != shapes) {
            fWhereVerifiedShapes.reset();
            VerifyWhereExpression(false);
            fWhereVerifiedShapes = std::move(shapes);
        }
    }
    if (ScanExpression) VerifyScanExpression(false);
    if (StatementKind != skInsert) VerifyJoins(false);
}

bool TDataQuery::ExecuteQuery(TDataCursor*& resultCursor) {
    RecheckRights();
    Cardinal started = TickSource();
    bool plan = GetGeneratePlan();
    if (plan) GenerateHeadingPlan();
    for (TDataQuery* sub : SubQueries) {
        TDataCursor* ignored = nullptr;
        if (!sub->ExecuteQuery(ignored)) return false;
    }
    for (TDataQuery* merge : MergeQueries) {
        TDataCursor* ignored = nullptr;
        if (!merge->ExecuteQuery(ignored)) return false;
    }
    resultCursor = nullptr;
    bool result = true;
    TDataDirectory& database = GetDataDirectory();
    AnsiString databaseName = Statement->GetProperDataDirectoryName();
    switch (StatementKind) {
    case skSelect: {
        TSourceReadHold hold(*this);
        ResetForExecution();
        ApplyPendingParameters();
        RefreshSourceTables();
        RefreshExtraTables();
        if (LiveResult) {
            if (plan) GenerateResultSetPlan();
            if (WherePresent) {
                if (plan) GenerateWherePlan();
                EvaluateWhereExpression(true);
            }
            ResultCursor->SetToBegin();
        } else {
            result = ExecuteCannedSelect();
        }
        RowsAffected = ResultCursor ? ResultCursor->GetRecordCount() : 0;
        resultCursor = ResultCursor;
        Selected = true;
        break;
    }
    case skInsert:
        ResetForExecution();
        ApplyPendingParameters();
        if (SubQueries.Empty()) {
            ExecuteInsertQuery();
        } else {
            RefreshSourceTables();
            RefreshExtraTables();
            ExecuteSubSelectInsertQuery();
        }
        break;
    case skUpdate:
        ResetForExecution();
        ApplyPendingParameters();
        RefreshSourceTables();
        RefreshExtraTables();
        ExecuteUpdateQuery();
        break;
    case skDelete:
        ResetForExecution();
        ApplyPendingParameters();
        RefreshSourceTables();
        RefreshExtraTables();
        ExecuteDeleteQuery();
        break;
    case skCreateTable:
        ExecuteCreateTableQuery();
        break;
    case skAlterTable:
        ExecuteAlterTableQuery();
        break;
    case skEmptyTable:
        ExecuteEmptyTableQuery();
        break;
    case skOptimizeTable:
        ExecuteOptimizeTableQuery();
        break;
    case skExportTable:
        ExecuteExportTableQuery();
        break;
    case skImportTable:
        ExecuteImportTableQuery();
        break;
    case skVerifyTable:
        ExecuteVerifyTableQuery();
        break;
    case skRepairTable:
        ExecuteRepairTableQuery();
        break;
    case skUpgradeTable:
        ExecuteUpgradeTableQuery();
        break;
    case skDropTable:
        ExecuteDropTableQuery();
        break;
    case skRenameTable:
        ExecuteRenameTableQuery();
        break;
    case skCreateIndex:
        ExecuteCreateIndexQuery();
        break;
    case skDropIndex:
        ExecuteDropIndexQuery();
        break;
    case skStartTransaction:
        if (database.InTransaction())
            ExecuteError("Transaction already in progress for " + databaseName + " database");
        database.StartTransaction(false, TransactionTables ? *TransactionTables : std::vector<AnsiString>{});
        break;
    case skRollback:
        if (!database.InTransaction())
            ExecuteError("No transaction in progress for " + databaseName + " database");
        database.RollbackTransaction();
        break;
    case skCommit:
        if (!database.InTransaction())
            ExecuteError("No transaction in progress for " + databaseName + " database");
        database.CommitTransaction(Flush, true);
        break;
    default:
        break;
    }
    Cardinal finished = TickSource();
    ExecutionTime = finished > started ? double(finished - started) / 1000.0 : 0.0;
    if (plan) GenerateFooterPlan();
    return result;
}

bool TDataQuery::ExecuteCannedSelect() {
    bool plan = GetGeneratePlan();
    if (plan) GenerateResultSetPlan();
    EmptyResultTable();
    StartResultBatch();
    try {
        DeleteLeftResultRows();
    } catch (...) {
        EndResultBatch(true);
        throw;
    }
    TDataCursor& result = *ResultCursor;
    if (Distinct)
        result.SetIndexName("Distinct");
    else if (Grouped && !SingleRowResult)
        result.SetIndexName("GroupBy");
    else if (SubSelectType == stSubSelect || MergeType != mtNone)
        result.SetIndexPos(PhysicalOrder);
    else
        result.SetIndexPos(0);
    if (WherePresent) {
        if (plan) GenerateWherePlan();
        EvaluateWhereExpression(true);
    }
    if (JoinsPresent && !(OrderByPresent && LiveOrderBy)) ProcessJoins();
    if (WherePresent) EvaluateWhereExpression(false);
    if (plan) {
        if (ScanExpression) GenerateScanPlan();
        if (JoinsPresent) GenerateJoinExecutionPlan();
    }
    bool completed;
    try {
        if (Grouped && SingleRowResult)
            completed = ExecuteSingleRowSelectQuery();
        else if (Grouped)
            completed = ExecuteGroupedSelectQuery();
        else if (Distinct)
            completed = ExecuteDistinctSelectQuery();
        else if (SelectIdentity)
            completed = ExecuteIdentityQuery();
        else
            completed = ExecuteSelectQuery();
        ExecuteMerge();
    } catch (...) {
        EndResultBatch(true);
        throw;
    }
    EndResultBatch(false);
    // Every change came through this cursor, which followed them: selecting the order and standing
    // before the first row is all the refresh it needs.
    result.SetIndexPos(SubSelectType == stSubSelect ? PhysicalOrder : Byte(0));
    result.SetToBegin();
    return completed;
}

// The result table belongs to the statement and nobody else reads it while it fills: its rows stay in
// the table's buffers and are written together, in steps of about twice the data buffer size, instead of
// each row flushing the one before it. The rows stored so far are kept when the run fails.
//
// A temporary result (no INTO) is private to the statement and deleted with it: its batch stays open
// from one run to the next, so that a statement run again and again with new parameters writes nothing
// for its few rows. The batch is ended (and what it holds written) when the result is saved or
// emptied, and dropped with the table.
void TDataQuery::StartResultBatch() {
    TDataTable* table = ResultCursor->Table();
    if (fResultBatch && fResultBatch == table && table->InTransaction()) return;
    fResultBatch = nullptr;
    if (!table || table->InTransaction()) return;
    table->StartTransaction(true);
    fResultBatch = table;
    TDataEngine& engine = GetDataSession().Engine();
    fResultBatchRows = std::max<Integer>(
        std::min<Integer>(2 * engine.MaxTableDataBufferSize / std::max<Integer>(ResultCursor->RecordSize(), 1),
                          engine.MaxTableDataBufferCount),
        64);
    fResultBatchCount = 0;
}

void TDataQuery::StepResultBatch() {
    if (fResultBatch && ++fResultBatchCount % fResultBatchRows == 0) fResultBatch->CommitTransaction(false, false);
}

void TDataQuery::EndResultBatch(bool failed) {
    TDataTable* table = fResultBatch;
    if (!table) return;
    if (!failed && table->Temporary()) return;
    fResultBatch = nullptr;
    if (!failed) {
        table->CommitTransaction(false, true);
        return;
    }
    try {
        table->CommitTransaction(false, true);
    } catch (...) {
        table->RollbackTransaction();
    }
}

// Ends a batch kept open over runs: written when the rows are wanted on file, else dropped (the rows
// held since the last step go with it).
void TDataQuery::CloseResultBatch(bool write) {
    TDataTable* table = fResultBatch;
    fResultBatch = nullptr;
    if (!table || !table->InTransaction()) return;
    if (!write) {
        table->RollbackTransaction();
        return;
    }
    try {
        table->CommitTransaction(false, true);
    } catch (...) {
        table->RollbackTransaction();
        throw;
    }
}

// A result of a few rows, as a statement run again and again with new parameters leaves it, is cleared
// row by row inside the result batch (DeleteLeftResultRows): emptying the table rewrites and truncates
// its files, which costs more than the few deletions.
constexpr Integer FewResultRows = 64;

void TDataQuery::EmptyResultTable() {
    TDataCursor& cursor = *ResultCursor;
    cursor.DropAllFilters();
    SubSelectFilterHandle = 0;
    cursor.FreeAllBlobs(true);
    cursor.SetIndexPos(0);
    Integer count = cursor.GetRecordCount();
    if (count <= FewResultRows) return;
    // The rows of the open batch are about to go: they are dropped rather than written.
    CloseResultBatch(false);
    cursor.EmptyTable();
}

void TDataQuery::DeleteLeftResultRows() {
    TDataCursor& cursor = *ResultCursor;
    Integer left = cursor.GetRecordCount();
    if (left == 0) return;
    std::vector<Byte>& row = fLeftRow;
    row.resize(size_t(cursor.RecordSize()));
    // Each deletion moves the cursor on: every row is taken from the beginning again, and the walk
    // stops after the rows the table held.
    for (; left > 0; --left) {
        if (cursor.FirstRecord(row.data()) != ResultOK) break;
        cursor.DeleteRecord(row.data(), false);
        StepResultBatch();
    }
}
